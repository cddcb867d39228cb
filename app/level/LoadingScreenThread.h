#pragma once
// The "LoadResource" thread: while the main thread loads a level, it draws a loading screen every 10 ms
// (the screen's quads through the process's sprite batch, its text through the fonts' recorder, which
// it empties each turn, one loading frame presented on the display each turn) and keeps the network and
// the HTTP clients ticking. The two threads hand over through the loader flags. The thread draws on the
// immediate context under its lock (GetImmediateContextLock), taken without waiting: while the main thread
// holds it (the close releasing render objects, a load without a deferred context to record on) a turn
// ticks the services and draws nothing. The level load itself records on the deferred context.
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/foundation/threads/Thread.h"
#include "game/fx/screen/LoadingOverlay.h"
#include "game/fx/screen/LoadingScreen.h"
#include "game/fx/screen/LogoSequence.h"

// The loader flags. Each is written by one side and read by the other; atomics, no lock.
struct SLoaderFlags
{
    std::atomic<bool> bBusy{false};        // loader: its loading screen still runs
    std::atomic<bool> bLoaderDone{true};   // loader: it has left its loop (cleared by its starter)
    std::atomic<bool> bLoadDone{true};     // main thread: the level load finished (cleared by the starter)
    std::atomic<bool> bFirstLoad{false};   // set for the start-up screen, cleared by the loader at its end
};
SLoaderFlags& GetLoaderFlags();
// True while the loader has not left its loop.
bool IsLoaderRunning();

namespace QCM
{
class CQCMLoadingScreen;
}

// The level loading screen with the loading quiz: shown while the level loads, released once it is
// loaded, busy until it has faded out. It runs on the loading-screen thread only.
class CQuizLoadingScreen : public ILoadingScreen
{
public:
    CQuizLoadingScreen();
    ~CQuizLoadingScreen() override;
    bool IsRunning() const override;
    void Reset() override;
    bool Update(float fSeconds, bool bLoadDone) override;
    void Draw() override;
    QCM::CQCMLoadingScreen& GetQuiz() { return *m_pQuiz; }

private:
    QCM::CQCMLoadingScreen* m_pQuiz;
    bool m_bShown = false;
};

class CThreadResourceLoader : public CKelvarThreadWorker
{
public:
    static constexpr uint32_t kStackSize = 0x80000;
    static constexpr uint32_t kTickMilliseconds = 10;

    CThreadResourceLoader();
    ~CThreadResourceLoader() override;
    CThreadResourceLoader(const CThreadResourceLoader&) = delete;
    CThreadResourceLoader& operator=(const CThreadResourceLoader&) = delete;

    // The screens drawn for the start-up and for level loads (null: the start-up logos and the loading
    // overlay the loader keeps, the process's from its construction).
    void SetScreens(ILoadingScreen* pStartup, ILoadingScreen* pLevel);
    // Starts the loop on the "LoadResource" thread (a previous run is joined first). When no thread can be
    // started, the flags are left as the loop's end leaves them, so the load does not wait for it. While the
    // thread runs, replication is paused (it ticks the network while the main thread builds and destroys
    // the load's network objects, which it must leave alone): the start-up's run as well as a level load's.
    void Start();
    // Waits until the thread has ended, and lifts the pause its start raised.
    void Join();
    void Run() override;
    // Called on the loading thread after each loading frame it drew, with the screen of the run; empty:
    // nothing. Set it while no loader runs. A loading frame is presented at the start of the next one, so
    // the display's presented picture at a call (CDisplay::SaveLastFramePng, the swap chain's frame image)
    // is the frame drawn at the previous call, with the screen as it was then.
    static void SetPresentedFrameHook(std::function<void(const ILoadingScreen&)> hook);
    // The step each turn gives the loading screens: 0 (the start value), the real time since the last turn,
    // at most 0.1 s; above 0, that fixed step (tests and recorded runs, whose presentations then last a
    // number of turns, not seconds). The services the thread ticks keep the real time either way.
    static void SetScreenStep(float fSeconds);
    static float GetScreenStep();
    // Ends the loop at its next look (process exit).
    void RequestStop() override { m_bStop.store(true); }

    std::atomic<int32_t> m_nFrames{0};       // loading-screen frames run, all runs
    std::atomic<int32_t> m_nDrawnFrames{0};  // of those, frames drawn and presented on the display
    std::atomic<float> m_fScreenSeconds{0.0f}; // time given to the loading screens' updates, all runs
    CLogoSequence& GetLogos() { return m_Logos; }
    CLoadingOverlay& GetOverlay() { return m_Overlay; }

private:
    CKelvarThread* m_pThreadObject = nullptr;
    ILoadingScreen* m_pStartup = nullptr;
    ILoadingScreen* m_pLevel = nullptr;
    CLogoSequence m_Logos;
    CLoadingOverlay m_Overlay;
    std::atomic<bool> m_bStop{false};
    bool m_bPausesReplication = false; // main thread: Start raised a replication pause that Join lifts
};
