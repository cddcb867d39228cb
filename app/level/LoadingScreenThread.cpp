// The "LoadResource" thread and its loading screens.
#include "app/level/LoadingScreenThread.h"

#include <algorithm>
#include <cmath>

#include "engine/media/sound/SoundManager.h"

#include "app/startup/GameMain.h"
#include "app/level/LoadingQuiz.h"
#include "app/MainGame.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkState.h"
#include "net/session/NetworkRights.h"
#include "online/account/FadeSlot.h"
#include "online/account/AccountManager.h"
#include "online/http/HttpClient.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/popups/WarningManager.h"

namespace
{
SLoaderFlags s_Flags;
std::function<void(const ILoadingScreen&)> s_PresentedFrameHook; // set while no loader runs
std::atomic<float> s_fScreenStep{0.0f}; // 0: real time
constexpr float kMaxLoaderStep = 0.1f; // seconds

// The text the loading screen draws: the fonts draw into the game's text list (a recorder), which the main
// thread leaves alone while a level loads. Null when the fonts draw elsewhere or nowhere.
CFontDrawRecorder* LoadingFrameText()
{
    return dynamic_cast<CFontDrawRecorder*>(GetFontDrawTarget());
}

// A loading frame's start: the sprite batch empty, the frame's dynamic geometry open for the screen's
// quads (when this thread holds the immediate context) and the text of the previous loading frame gone.
// The batch to draw, or null without a display (servers, headless runs) or without the immediate context:
// then nothing is drawn.
CSpriteBatch* BeginLoadingFrame(bool bHoldsContext)
{
    if (CFontDrawRecorder* pText = LoadingFrameText())
        pText->Clear();
    CSpriteBatch* pBatch = GetDisplay() ? GetSpriteBatch() : nullptr;
    if (!pBatch)
        return nullptr;
    pBatch->Reset();
    if (!bHoldsContext)
        return nullptr;
    DynamicGeometry::BeginFrame();
    return pBatch;
}

// The loading frame's end: the screen's text after its quads, the batch drawn in its order and the frame
// presented.
void EndLoadingFrame(CSpriteBatch* pBatch)
{
    if (!pBatch)
        return;
    if (const CFontDrawRecorder* pText = LoadingFrameText())
        pBatch->QueueText(*pText);
    DrawLoadingFrame(pBatch->GetDrawPointers(), pBatch->GetCount());
}
} // namespace

SLoaderFlags& GetLoaderFlags()
{
    return s_Flags;
}

bool IsLoaderRunning()
{
    return !s_Flags.bLoaderDone.load();
}

CQuizLoadingScreen::CQuizLoadingScreen() : m_pQuiz(new QCM::CQCMLoadingScreen()) {}

CQuizLoadingScreen::~CQuizLoadingScreen()
{
    delete m_pQuiz;
}

bool CQuizLoadingScreen::IsRunning() const
{
    return m_pQuiz->GetState() != ErrorViewer::CFadeCommandStateMachine::e_Idle;
}

void CQuizLoadingScreen::Reset()
{
    m_pQuiz->Reset();
    m_bShown = false;
}

bool CQuizLoadingScreen::Update(float fSeconds, bool bLoadDone)
{
    if (!m_bShown)
    {
        m_pQuiz->Show();
        m_bShown = true;
    }
    if (bLoadDone)
        m_pQuiz->Release();
    m_pQuiz->PollKeyboard();
    const bool bBusy = m_pQuiz->Update(fSeconds) != ErrorViewer::CFadeCommandStateMachine::e_Idle;
    if (!bBusy)
        m_bShown = false;
    return bBusy;
}

void CQuizLoadingScreen::Draw()
{
    m_pQuiz->Draw();
}

CThreadResourceLoader::CThreadResourceLoader()
{
    m_pThreadObject = CKelvarThread::Create(kStackSize, "LoadResource");
    SetThread(m_pThreadObject);
}

CThreadResourceLoader::~CThreadResourceLoader()
{
    RequestStop();
    Join();
    SetThread(nullptr);
    CKelvarThread::Destroy(m_pThreadObject);
}

void CThreadResourceLoader::SetPresentedFrameHook(std::function<void(const ILoadingScreen&)> hook)
{
    s_PresentedFrameHook = std::move(hook);
}

void CThreadResourceLoader::SetScreenStep(float fSeconds)
{
    s_fScreenStep.store(std::isfinite(fSeconds) && fSeconds > 0.0f ? std::min(fSeconds, kMaxLoaderStep) : 0.0f);
}

float CThreadResourceLoader::GetScreenStep()
{
    return s_fScreenStep.load();
}

void CThreadResourceLoader::SetScreens(ILoadingScreen* pStartup, ILoadingScreen* pLevel)
{
    m_pStartup = pStartup;
    m_pLevel = pLevel;
}

void CThreadResourceLoader::Start()
{
    m_bStop.store(false);
    // Raised before the thread's first tick; a run started again without a join keeps its one pause.
    if (m_pThreadObject && !m_bPausesReplication)
    {
        PauseReplication();
        m_bPausesReplication = true;
    }
    if (m_pThreadObject)
        m_pThreadObject->Start();
    if (m_pThreadObject && m_pThreadObject->IsStarted())
        return;
    if (m_bPausesReplication)
    {
        ResumeReplication();
        m_bPausesReplication = false;
    }
    // No thread: the load goes on without its screen, and nobody waits for a loop that never runs.
    LogPrintf("The loading screen thread could not be started\n");
    s_Flags.bBusy.store(false);
    s_Flags.bFirstLoad.store(false);
    s_Flags.bLoaderDone.store(true);
}

void CThreadResourceLoader::Join()
{
    if (m_pThreadObject)
        m_pThreadObject->Join();
    if (m_bPausesReplication)
    {
        ResumeReplication();
        m_bPausesReplication = false;
    }
}

void CThreadResourceLoader::Run()
{
    // 1: the screen of this run.
    const bool bFirst = s_Flags.bFirstLoad.load();
    ILoadingScreen* pScreen = bFirst ? (m_pStartup ? m_pStartup : &m_Logos) : (m_pLevel ? m_pLevel : &m_Overlay);
    if (!bFirst && !pScreen->IsRunning())
        pScreen->Reset();
    // The sounds keep playing (and fading) under the loading screen.
    CSoundManager* pSound = g_pSoundManager;
    if (pSound)
        pSound->SetLoaderFrameState();

    // 2: until the load is done and the screen has finished (at least one frame: the screen shows even
    // for a load that was over before the thread began).
    double last = GetPerfTimeSeconds();
    bool bLoadDone = false;
    bool bBusy = true;
    do
    {
        const double now = GetPerfTimeSeconds();
        float dt = static_cast<float>(now - last);
        last = now;
        if (!(dt > 0.0f))
            dt = 0.0f;
        if (dt > kMaxLoaderStep)
            dt = kMaxLoaderStep;
        AdvanceEngineTime(dt);
        SleepMs(static_cast<float>(kTickMilliseconds));
        // The services the frame loop ticks, which does not run while a load runs: the loader's start
        // and its done flag hand them over. The account manager, the save manager and the sound manager,
        // which the level load also steps, take their own locks; the network layer and the local
        // connection, which the start-up opens while its loading screen runs, the network step lock.
        TickSteamCallbacks();
        {
            std::lock_guard<std::mutex> network(GetNetworkStepLock());
            // The frame loop stands still meanwhile: its last frame delta is no measure of this turn.
            NetworkTickBy(dt, true);
            SaveHTTP::Update();
            Network::CNetworkRights::Get().UpdateRequests();
            CAccountManager::Get().Update();
            Network::GetLocalConnection().Update();
        }
        for (CHttpClient* pClient : {g_pSaveHttpClient, g_pStatsHttpClient, g_pTwitchHttpClient})
            if (pClient)
                pClient->Update(dt);
        // The main thread may stop every sound meanwhile (the menu level's load): both go through the
        // sound manager's frame lock.
        if (pSound)
            pSound->Update(dt);
        CSaveXMLManagerPC::Get().FrameStep();
        // The immediate context and the device layer's drawing state are this thread's for the frame,
        // unless the main thread holds them (a close releasing render objects, a load without a deferred
        // context): then this turn draws nothing and presents nothing.
        std::unique_lock<std::mutex> immediate(GetImmediateContextLock(), std::try_to_lock);
        CSpriteBatch* pBatch = BeginLoadingFrame(immediate.owns_lock());
        // The loop ends on what the screen was told: a load that ends after this look still gets its
        // fade-out on the next turn.
        bLoadDone = s_Flags.bLoadDone.load();
        // Under a fixed step (tests) the screens move only on turns that may draw: a close holding the
        // context for long would otherwise run a whole fade through turns nobody sees.
        const float fFixedStep = s_fScreenStep.load();
        const float fScreenStep = fFixedStep > 0.0f ? (immediate.owns_lock() ? fFixedStep : 0.0f) : dt;
        bBusy = pScreen->Update(fScreenStep, bLoadDone);
        m_fScreenSeconds.store(m_fScreenSeconds.load() + fScreenStep);
        s_Flags.bBusy.store(bBusy);
        pScreen->Draw();
        // Over the screen: the peers of the room, the warnings of kinds 1 and 2.
        PeerOverlay();
        ErrorViewer::GetWarningManager().UpdateOne(dt, false, ErrorViewer::e_WarningSaveInProgress);
        ErrorViewer::GetWarningManager().UpdateOne(dt, false, ErrorViewer::e_WarningHomeButtonDisabled);
        EndLoadingFrame(pBatch);
        if (immediate.owns_lock())
            immediate.unlock();
        m_nFrames.fetch_add(1);
        if (pBatch)
            m_nDrawnFrames.fetch_add(1);
        if (pBatch && s_PresentedFrameHook)
            s_PresentedFrameHook(*pScreen);
    } while (!(bLoadDone && !bBusy) && !m_bStop.load());
    // 3: the loader is done: idle, past its first load.
    s_Flags.bBusy.store(false);
    s_Flags.bFirstLoad.store(false);
    s_Flags.bLoaderDone.store(true);
}
