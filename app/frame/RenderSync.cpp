#include "app/frame/RenderSync.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/render/frame/DrawList.h"
#include "engine/render/frame/FrameHandoff.h"
#include "engine/render/frame/RenderingThread.h"

namespace
{
CKelvarSemaphore* s_pRenderDone = nullptr; // main thread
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

void HandOffFrame(bool bThreaded)
{
    if (!bThreaded)
    {
        SnapshotRenderFrame();
        return;
    }
    HandOffRenderFrame();
    // The rendering thread is still idle: the next frame's slot and dynamic buffer are taken now.
    BeginRenderFrame(true);
}

void DrawInlineFrame(const SRenderSnapshot& snapshot)
{
    CRenderingThread::DrawSnapshot(snapshot);
    // Without the renderer's draw lists (the engine modules stopped before them) no inline draw ended the
    // frame: the frame arena is reset here, once, as the draw would have.
    if (!DrawList::Get())
        if (MorvaEngine::CMixedAllocator* pFrame = MorvaEngine::GetFrameArena())
            pFrame->Reset();
    BeginRenderFrame(true);
}

CKelvarSemaphore* GetRenderDoneSemaphore()
{
    return s_pRenderDone;
}

void SetRenderDoneSemaphore(CKelvarSemaphore* pSemaphore)
{
    s_pRenderDone = pSemaphore;
}

void WaitForRenderedFrame()
{
    if (s_pRenderDone)
    {
        s_pRenderDone->Wait();
        s_pRenderDone->Release();
    }
}
