// The "LoadResource" thread's hand-over with the loading thread: a load that is over before the thread
// begins still gets its screen's whole fade-out.
#include "app/level/LoadingScreenThread.h"

#include "app/AppTestSupport.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkState.h"
#include "online/account/AccountManager.h"
#include "online/account/SaveXMLManager.h"
#include "platform/process/CallTrace.h"
#include "ui/framework/popups/WarningManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/text/FontDrawTarget.h"

namespace
{
// Busy for a number of updates once the load is done. Its counters are read after the join.
class CFadingScreen : public ILoadingScreen
{
public:
    explicit CFadingScreen(int nAfter) : m_nAfter(nAfter) {}
    bool IsRunning() const override { return m_bRunning.load(); }
    void Reset() override { m_nResets.fetch_add(1); }
    bool Update(float, bool bLoadDone) override
    {
        m_bRunning.store(true);
        if (!bLoadDone && m_bEndLoadOnLook)
        {
            // The load ends just after the screen looked, and the screen is idle while a load runs.
            GetLoaderFlags().bLoadDone.store(true);
            return false;
        }
        if (bLoadDone && m_nAfter.fetch_sub(1) <= 0)
        {
            m_bRunning.store(false);
            return false;
        }
        if (bLoadDone)
            m_nAfterLoad.fetch_add(1);
        return true;
    }
    void Draw() override {}
    std::atomic<int> m_nAfterLoad{0};
    std::atomic<int> m_nResets{0};
    bool m_bEndLoadOnLook = false; // set before the thread starts

private:
    std::atomic<int> m_nAfter;
    std::atomic<bool> m_bRunning{false};
};

// One run of the loader with the flags as the starter leaves them (busy cleared, the loader not done).
void RunLoader(CThreadResourceLoader& loader, bool bFirstLoad, bool bLoadDone)
{
    SLoaderFlags& flags = GetLoaderFlags();
    flags.bFirstLoad.store(bFirstLoad);
    flags.bBusy.store(false);
    flags.bLoaderDone.store(false);
    flags.bLoadDone.store(bLoadDone);
    loader.Start();
    loader.Join();
}

// One run of the loader with the level screen.
void RunLevelLoad(ILoadingScreen& level, bool bLoadDone)
{
    CThreadResourceLoader loader;
    loader.SetScreens(nullptr, &level);
    RunLoader(loader, false, bLoadDone);
}

TEST(LoadingScreenThread, LoadOverBeforeTheThreadBeginsStillFadesOut)
{
    SLoaderFlags& flags = GetLoaderFlags();
    for (const bool bFirstLoad : {false, true})
    {
        CFadingScreen startup(3);
        CFadingScreen level(4);
        CThreadResourceLoader loader;
        loader.SetScreens(&startup, &level);
        // The load already over.
        RunLoader(loader, bFirstLoad, true);
        CFadingScreen& shown = bFirstLoad ? startup : level;
        CFadingScreen& other = bFirstLoad ? level : startup;
        EXPECT_EQ(shown.m_nAfterLoad.load(), bFirstLoad ? 3 : 4) << bFirstLoad;
        EXPECT_EQ(other.m_nAfterLoad.load(), 0) << bFirstLoad;
        EXPECT_EQ(level.m_nResets.load(), bFirstLoad ? 0 : 1) << "a level screen starts afresh";
        EXPECT_FALSE(IsLoaderRunning());
        EXPECT_FALSE(flags.bFirstLoad.load());
        EXPECT_FALSE(flags.bBusy.load());
        EXPECT_GE(loader.m_nFrames.load(), bFirstLoad ? 4 : 5);
    }
}

TEST(LoadingScreenThread, LoadEndingJustAfterTheScreensLookStillFadesOut)
{
    CFadingScreen level(2);
    level.m_bEndLoadOnLook = true;
    RunLevelLoad(level, false);
    EXPECT_EQ(level.m_nAfterLoad.load(), 2) << "the loop ends only once the screen was told the load is done";
    EXPECT_FALSE(IsLoaderRunning());
}

// The text a loading screen draws each turn goes into the fonts' recorder, which each turn starts empty:
// it holds the last frame's text only, however long the load.
TEST(LoadingScreenThread, EachLoadingFrameStartsWithoutThePreviousFramesText)
{
    class CTextScreen : public CFadingScreen
    {
    public:
        using CFadingScreen::CFadingScreen;
        void Draw() override
        {
            if (IFontDrawTarget* pTarget = GetFontDrawTarget())
                pTarget->NewCommand(SFontDrawCommand{}, 6);
            m_nDraws.fetch_add(1);
        }
        std::atomic<int> m_nDraws{0};
    };
    CFontDrawRecorder text(64); // room for ten frames' text
    SetFontDrawTarget(&text);
    CTextScreen level(20);
    RunLevelLoad(level, true);
    SetFontDrawTarget(nullptr);
    EXPECT_GE(level.m_nDraws.load(), 20);
    EXPECT_EQ(text.Commands().size(), 1u);
    EXPECT_EQ(text.GetRefusedCount(), 0u);
}

// Busy while the load runs; its second look ends the load, its third (load done) ends the loop: three turns.
class CThreeTurnScreen : public ILoadingScreen
{
public:
    bool IsRunning() const override { return false; }
    void Reset() override {}
    bool Update(float, bool bLoadDone) override
    {
        TraceCall("screen update");
        if (++m_nLooks == 2)
            GetLoaderFlags().bLoadDone.store(true);
        return !bLoadDone;
    }
    void Draw() override { TraceCall("screen draw"); }

private:
    int m_nLooks = 0; // loader thread
};

TEST(LoadingScreenThread, EachTurnTicksTheServicesThenDrawsTheScreenAndItsOverlays)
{
    MatchMaking::Room::SetSession(7);
    MatchMaking::Room::GetSession()->m_nPeers = 2;
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const int32_t frameSteps = saves.m_nFrameSteps;
    const int32_t accountUpdates = CAccountManager::Get().GetUpdateCount();
    const int32_t kind1 = ErrorViewer::GetWarningManager().GetUpdateCount(1);
    const int32_t kind2 = ErrorViewer::GetWarningManager().GetUpdateCount(2);
    std::vector<std::string> calls;
    {
        apptest::CRecorder recorder;
        CThreeTurnScreen level;
        CThreadResourceLoader loader;
        loader.SetScreens(nullptr, &level);
        RunLoader(loader, false, false);
        EXPECT_EQ(loader.m_nFrames.load(), 3);
        calls = recorder.Calls();
    }
    MatchMaking::Room::GetSession()->m_nPeers = 0;
    MatchMaking::Room::SetSession(0);

    const std::vector<std::string> names = {
        "SteamAPI_RunCallbacks",          "NetworkTick",       "SaveHTTP::Update",
        "CNetworkRights::UpdateRequests", "CAccountManager::Update", "CWDM2Connection::Update",
        "CSaveXMLManagerPC::FrameStep",   "screen update",       "screen draw",
        "PeerOverlay",                    "CWarningManager::UpdateOne"};
    std::vector<std::string> got;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(got),
                 [&names](const std::string& call) { return std::find(names.begin(), names.end(), call) != names.end(); });
    std::vector<std::string> turn(names.begin(), names.end());
    turn.push_back("CWarningManager::UpdateOne"); // kinds 1 and 2
    std::vector<std::string> expected = turn;     // the room's peers show while the load runs
    for (int i = 0; i < 2; ++i)                   // once the load is done they do not
        for (const std::string& call : turn)
            if (call != "PeerOverlay")
                expected.push_back(call);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(saves.m_nFrameSteps, frameSteps + 3);
    EXPECT_EQ(CAccountManager::Get().GetUpdateCount(), accountUpdates + 3);
    EXPECT_EQ(ErrorViewer::GetWarningManager().GetUpdateCount(1), kind1 + 3);
    EXPECT_EQ(ErrorViewer::GetWarningManager().GetUpdateCount(2), kind2 + 3);
}

// The thread ticks the network while the main thread builds and destroys the load's network objects: each
// of its turns, the start-up's as well as a level load's, runs with replication paused, and the join lifts
// the pause again.
TEST(LoadingScreenThread, EveryTurnRunsWithReplicationPausedUntilTheJoin)
{
    class CPauseScreen : public CFadingScreen
    {
    public:
        using CFadingScreen::CFadingScreen;
        bool Update(float fSeconds, bool bLoadDone) override
        {
            m_nTurns.fetch_add(1);
            if (!IsReplicationPaused())
                m_nUnpausedTurns.fetch_add(1);
            return CFadingScreen::Update(fSeconds, bLoadDone);
        }
        std::atomic<int> m_nTurns{0};
        std::atomic<int> m_nUnpausedTurns{0};
    };
    ASSERT_FALSE(IsReplicationPaused());
    for (const bool bFirstLoad : {true, false})
    {
        CPauseScreen startup(2);
        CPauseScreen level(2);
        CThreadResourceLoader loader;
        loader.SetScreens(&startup, &level);
        RunLoader(loader, bFirstLoad, true);
        const CPauseScreen& shown = bFirstLoad ? startup : level;
        EXPECT_GE(shown.m_nTurns.load(), 3) << bFirstLoad;
        EXPECT_EQ(shown.m_nUnpausedTurns.load(), 0) << bFirstLoad;
        EXPECT_FALSE(IsReplicationPaused()) << bFirstLoad;
    }
}

TEST(LoadingScreenThread, NetworkStepsWaitForTheStartUpsNetworkStart)
{
    // The start-up opens its session under the network step lock while its loading screen runs: the
    // screen's turns wait for it and go on afterwards.
    SLoaderFlags& flags = GetLoaderFlags();
    CFadingScreen startup(0);
    CThreadResourceLoader loader;
    loader.SetScreens(&startup, nullptr);
    flags.bFirstLoad.store(true);
    flags.bBusy.store(false);
    flags.bLoaderDone.store(false);
    flags.bLoadDone.store(false);
    {
        std::lock_guard<std::mutex> network(GetNetworkStepLock());
        loader.Start();
        SleepMs(30.0f);
        EXPECT_EQ(loader.m_nFrames.load(), 0) << "no turn steps the network while the start-up does";
        flags.bLoadDone.store(true);
    }
    loader.Join();
    EXPECT_GE(loader.m_nFrames.load(), 1);
    EXPECT_FALSE(IsLoaderRunning());
}
} // namespace
