// Two built games on the sample camp over loopback: this test runs the host as "+direct_start" starts it,
// and starts this test binary again as a second game that joins it with "+direct_join <the host's address>".
// Both reach the connected state with owner ids 0 (the host) and 1 (the joiner), the keep-alives measure
// round trips both ways, each game plays the camp with its own player standing in it, and both games'
// session tables put the two players in the same session. Both games step their frames by a fixed time;
// the waits end on what they wait for, the clock limit only ends a hung peer.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/session/GameSession.h"
#include "net/NetworkLayer.h"
#include "net/NetworkObject.h"
#include "net/NetworkSessions.h"
#include "net/WDM2Connection.h"
#include "platform/FileSystem.h"
#include "platform/ProcessPC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

using namespace apptest;

namespace directjoin
{
using Network::CWDM2Connection;

constexpr const char* kHostFlag = "--rookfield_direct_host=";
constexpr auto kHungGame = std::chrono::seconds(240);
constexpr int32_t kRunWidth = 320, kRunHeight = 180;
// Frames both players stay in view of each other before a game ends.
constexpr int32_t kFramesTogether = 60;
// Frames the joining game plays at most (30 s of its stepped time) waiting for that.
constexpr int32_t kJoinerFramesInPlay = 900;

// The host's address given to the joining game; empty in the host's own process.
std::string HostAddressFlag()
{
    const size_t nFlag = std::strlen(kHostFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kHostFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

// What one game saw of the session, sampled each frame in play.
struct SDirectRunView
{
    uint32_t nState = CWDM2Connection::e_None;
    uint8_t nOwner = Network::kPeerNone;
    uint32_t nTogether = 0;    // owners the session tables place in this game's present session
    bool bRoundTrip = false;   // a keep-alive answer came back from the other game
    int32_t nFramesTogether = 0; // frames in a row connected with both owners in the session
    int32_t nMostTogether = 0;   // the longest such run
    int32_t nLeastPlayersTogether = -1; // the fewest player characters in the game session meanwhile
};

// Samples the session after a frame in play.
void Sample(SDirectRunView& view)
{
    CWDM2Connection& connection = Network::GetLocalConnection();
    view.nState = connection.GetState();
    view.nOwner = GetLocalPeerId();
    view.nTogether = 0;
    const int32_t nSession = Network::GetCurrentSessionNumber();
    for (uint8_t nOwner = 0; nOwner < 2; ++nOwner)
        if (const Network::SSessionPlayer* pRecord = Network::CNetworkSessions::Get().FindPresentRecord(nOwner))
            view.nTogether |= nSession > 0 && pRecord->info.nSession == nSession ? 1u << nOwner : 0u;
    for (uint32_t nSlot = 0; nSlot < connection.GetSlotCount(); ++nSlot)
        view.bRoundTrip = view.bRoundTrip || connection.GetPeerLink(nSlot).afRoundTrips[0] > 0.0f;
    const bool bTogether = view.nState == CWDM2Connection::e_Ok && view.nTogether == 3u && view.bRoundTrip;
    view.nFramesTogether = bTogether ? view.nFramesTogether + 1 : 0;
    view.nMostTogether = std::max(view.nMostTogether, view.nFramesTogether);
    const CGameSession* pSession = CGameSession::Get();
    const int32_t nPlayers = pSession ? pSession->GetPlayerCount() : 0;
    if (bTogether)
        view.nLeastPlayersTogether = view.nLeastPlayersTogether < 0 ? nPlayers : std::min(view.nLeastPlayersTogether, nPlayers);
}

bool InPlay(CMainGame& game)
{
    const CGameSession* pSession = CGameSession::Get();
    return game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
           pSession->GetPlayerCount() > 0;
}

// Both games' common checks on the run's log: the handshake's lines and where each player stood.
void ExpectSharedLogLines(const std::string& log)
{
    for (const char* pLine : {"WriteConnect", "ReadConnect", "WriteFirstConnection", "ReadFirstConnectionReceived OK",
                              "Player 0 stands at ("})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

class DirectJoinRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        m_run.emplace(szData, kRunWidth, kRunHeight, "memory");
        ASSERT_TRUE(m_run->IsReady());
    }
    void TearDown() override { m_run.reset(); }

    std::optional<CSampleCampRun> m_run;
    CSteppedTimeSource m_clock{1.0 / 30.0};
};

TEST_F(DirectJoinRun, AJoiningGameReachesTheHostsSessionWithOwnerIdsZeroAndOne)
{
    SGameStartup& startup = m_run->Startup();
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sHost = std::string(kHostFlag) + OwnLoopbackAddress();
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    SDirectRunView view;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        // The host plays on until the joiner has seen enough and gone.
        if (nJoinerExit != -2 || std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (joiner)
            Sample(view);
        // In play: the host is listening; the second game starts now.
        if (!joiner && InPlay(game))
            joiner.emplace([&] {
                const char* aArgs[] = {"--gtest_filter=DirectJoinRun.DISABLED_JoiningGame",
                                       "--gtest_also_run_disabled_tests", sHost.c_str()};
                nJoinerExit = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
            });
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's own checks";
    EXPECT_EQ(view.nOwner, 0);
    // Connected, both owners in the host's session and the joiner answering the host's keep-alives.
    EXPECT_GE(view.nMostTogether, 1) << "owners in the session " << view.nTogether << ", round trip " << view.bRoundTrip;
    ExpectSharedLogLines(log);
    for (const char* pLine : {"InitForHosting GetNewOwnerID()", "ReadConnect GetNewOwnerID()", "WriteInit", "ReadReady",
                              "CNetworkSessions :: Player 1 Join session"})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

TEST_F(DirectJoinRun, DISABLED_JoiningGame)
{
    const std::string sHost = HostAddressFlag();
    ASSERT_FALSE(sHost.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    SDirectRunView view;
    SDirectRunView atConnect;
    bool bConnected = false;
    int32_t nFramesInPlay = 0;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!InPlay(game))
            return;
        Sample(view);
        if (++nFramesInPlay >= kJoinerFramesInPlay)
            game.RequestQuit();
        if (!bConnected)
        {
            bConnected = true;
            atConnect = view;
        }
        if (view.nFramesTogether >= kFramesTogether)
            game.RequestQuit();
    };
    const int nResult = m_run->Play();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(atConnect.nState, uint32_t(CWDM2Connection::e_Ok)) << "connected before play";
    EXPECT_EQ(atConnect.nOwner, 1);
    EXPECT_GE(view.nFramesTogether, kFramesTogether) << "owners in the session " << view.nTogether << ", round trip "
                                                     << view.bRoundTrip;
    EXPECT_GE(view.nLeastPlayersTogether, 1);
    ExpectSharedLogLines(log);
    for (const char* pLine : {"ReadInit", "ReadInit ReserveOwnerID(owner: 1)", "WriteReady", "ended e_Ok",
                              "joining the host at "})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}
} // namespace directjoin
