#include "engine/render/frame/handoff/FrameRenderer.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/draw/TextDrawList.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// Sections of "PerfRaster_Counter" that the hand-off measures: "Whole Frame" from one hand-off to the
// next, "Gameplay" from a hand-off to the end of the next frame's update and menus (the next hand-off's
// start).
constexpr const char* kSectionGameplay = "Gameplay";
constexpr const char* kSectionWholeFrame = "Whole Frame";

// Main thread.
CKelvarSemaphore* s_pStart = nullptr;     // maximum 1, at 0 between frames
CKelvarSemaphore* s_pDone = nullptr;      // maximum 1, signalled while the drawing side is idle
bool s_bDoneHeld = false;                 // this frame has taken done already (HoldRenderedFrame)
std::unique_ptr<CRenderingThread> s_pWorker;
CKelvarThread* s_pThread = nullptr;       // "RenderingThread", runs s_pWorker
int s_nPresents = 0;
double s_fWholeFrameSeconds = 0.0;       // the last frame's sections, read at its hand-off
double s_fGameplaySeconds = 0.0;

// Single-threaded, after the present: the inline draw of the snapshot (it unmaps the dynamic buffer and
// resets the frame arena at its end), then the next frame begins: with one draw-list slot that empties
// the lists just drawn, so it comes only after the draw.
void DrawFrameInline(const SRenderSnapshot& snapshot)
{
    CRenderingThread::DrawSnapshot(snapshot);
    // Without the renderer's draw lists (the engine modules stopped before them) no inline draw ended the
    // frame: the frame arena is reset here, once, as the draw would have.
    if (!snapshot.pDrawList)
        if (MorvaEngine::CMixedAllocator* pFrame = MorvaEngine::GetFrameArena())
            pFrame->Reset();
    BeginRenderFrame(true);
}

// Seconds of a section; 0 when no stopwatch holds it.
double SectionSeconds(const CPerfCounterSet& counters, const char* szSection)
{
    for (int i = 0; i < counters.GetCount(); ++i)
        if (counters.GetName(i) && std::strcmp(counters.GetName(i), szSection) == 0)
            return counters.GetSeconds(i);
    return 0.0;
}

// Ends "Whole Frame", reads both sections ("Gameplay" was ended at the start of the hand-off) and begins
// both again.
void RestartFrameSections(CPerfCounterSet* pCounters)
{
    if (!pCounters)
        return;
    pCounters->Stop(kSectionWholeFrame);
    s_fWholeFrameSeconds = SectionSeconds(*pCounters, kSectionWholeFrame);
    s_fGameplaySeconds = SectionSeconds(*pCounters, kSectionGameplay);
    pCounters->Start(kSectionWholeFrame);
    pCounters->Start(kSectionGameplay);
}
} // namespace

void InstallRenderHandOff(bool bMultiThreaded)
{
    SetMultiThreadedRendering(bMultiThreaded);
    InstallFrameEngineModules();
}

void StartRenderHandOff()
{
    DrawList::EnableLock();
    BeginRenderFrame(false);
}

bool CreateRenderingThread(RenderSuspendHook pSuspendHook, void* pUser)
{
    StopRenderingThread();
    if (!CRenderingThread::CreateSemaphores(&s_pStart, &s_pDone))
    {
        LogPrintf("The rendering thread's semaphores could not be made: frames are drawn inline\n");
        return false;
    }
    if (!IsMultiThreadedRendering())
        return true;
    s_pWorker = std::make_unique<CRenderingThread>(s_pStart, s_pDone);
    s_pWorker->SetSuspendHook(pSuspendHook, pUser);
    s_pThread = CKelvarThread::Create(CRenderingThread::kStackSize, CRenderingThread::kThreadName);
    s_pWorker->SetThread(s_pThread);
    s_pThread->Start();
    return true;
}

void StopRenderingThread()
{
    if (s_pWorker)
    {
        // The worker ends after the frame it draws; a worker waiting for a frame is woken by one release.
        s_pWorker->RequestStop();
        s_pStart->Release();
        s_pThread->Join();
        s_pWorker->SetThread(nullptr);
        CKelvarThread::Destroy(s_pThread);
        s_pThread = nullptr;
        s_pWorker.reset();
    }
    delete s_pStart;
    delete s_pDone;
    s_pStart = s_pDone = nullptr;
    s_bDoneHeld = false;
}

CRenderingThread* GetRenderingThread()
{
    return s_pWorker.get();
}

void HoldRenderedFrame()
{
    if (s_bDoneHeld || !s_pDone)
        return;
    s_pDone->Wait();
    s_bDoneHeld = true;
}

void HandOffFrame(const SFrameHandOff& frame)
{
    CPerfCounterSet* pCounters = CPerfCounterSet::Find("PerfRaster_Counter");
    if (pCounters)
        pCounters->Stop(kSectionGameplay);
    // The rendering thread has finished the previous snapshot once done is taken: from here to the
    // release of start, the snapshot and the frame arena belong to this thread.
    HoldRenderedFrame();
    s_bDoneHeld = false;

    FrameStopwatchLap();
    PrepareRendererHandOff(); // the lights and their volumes join the frame's draw lists

    // The job records live in the frame arena: every job has run before it moves on.
    if (g_pJobManager)
        g_pJobManager->WaitAll();
    // The frame's text joins its draw lists, each screen's at the mark its drawing left (its vertices go
    // into the frame's dynamic buffer now, while the drawing side is idle).
    if (frame.pText)
        SubmitTextDrawList(*frame.pText);
    // Threaded, the arena moves to its other sub-buffer, so the published draw lists stay intact while
    // they are drawn; the rendering thread is still idle, so the next frame's slot and dynamic buffer are
    // taken before it starts.
    SRenderSnapshot local;
    SRenderSnapshot& snapshot = s_pWorker ? s_pWorker->Snapshot() : local;
    if (s_pWorker)
    {
        RestartFrameSections(pCounters);
        snapshot = HandOffRenderFrame();
        BeginRenderFrame(true);
    }
    else
    {
        snapshot = SnapshotRenderFrame();
    }
    snapshot.nFrame = frame.nFrame;
    snapshot.fGameTime = frame.fGameTime;
    snapshot.pfnSceneFlush = GetLevelSceneFlush();
    PresentFrame(frame.pDisplay, frame.nSyncInterval);

    if (s_pWorker)
    {
        s_pStart->Release();
    }
    else
    {
        DrawFrameInline(snapshot);
        if (s_pDone)
            s_pDone->Release();
        RestartFrameSections(pCounters);
    }
}

void WaitForRenderedFrame()
{
    if (s_pDone && !s_bDoneHeld)
    {
        s_pDone->Wait();
        s_pDone->Release();
    }
}

void PresentFrame(CDisplay* pDisplay, int nSyncInterval)
{
    if (!pDisplay)
        return;
    ++s_nPresents;
    pDisplay->Present();
    if (nSyncInterval > 0)
    {
        // The memory device does not wait for a blank: pace the frames at 60 Hz here.
        using namespace std::chrono;
        const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60.0));
        const auto now = steady_clock::now().time_since_epoch();
        std::this_thread::sleep_until(steady_clock::time_point((now / period + 1) * period));
    }
}

int GetPresentCount()
{
    return s_nPresents;
}

double GetWholeFrameSeconds()
{
    return s_fWholeFrameSeconds;
}

double GetGameplaySeconds()
{
    return s_fGameplaySeconds;
}
