// A game joining another over loopback goes through the session flow as the direct join starts it (every
// local player to the camp quest, then the join the flow retries): the HOST's session tables move it through
// transit into the HOST's camp session, so each game counts the other's player in its own session. This
// test is the host; it starts this test binary again as the joining game. Each process steps its own
// network time; the waits end on what they wait for, their limit only ends a hung peer.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/session/SessionFlowServices.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/database/XmlDataSets.h"
#include "game/levels/level/RaidInfo.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"
#include "net/socket/SocketManagerPC.h"
#include "net/connection/WDM2Connection.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using Network::CNetworkSessions;
using Network::CWDM2Connection;

constexpr const char* kJoiningGameFlag = "--rookfield_joining_game=";
constexpr auto kHungGame = std::chrono::seconds(120);
constexpr double kGameNetworkFrame = 0.005;

double GameNetworkFrame()
{
    return kGameNetworkFrame;
}

bool HungSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > kHungGame;
}

// The joining game's command line value: "<host address>,<own address>"; false without one.
bool ParseJoiningGame(std::string* pHost, std::string* pSelf)
{
    const size_t nFlag = std::strlen(kJoiningGameFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kJoiningGameFlag) == 0)
        {
            const std::string rest = arg.substr(nFlag);
            const size_t nComma = rest.find(',');
            if (nComma == std::string::npos)
                return false;
            *pHost = rest.substr(0, nComma);
            *pSelf = rest.substr(nComma + 1);
            return true;
        }
    return false;
}

class SessionJoinTwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        m_nBindBefore = Network::GetSocketManagerPCImpl().GetBindAddress();
        ResetNetworkLayerRecord();
        CRaidInfo::Get().Reset();
        SRaidRecord camp;
        camp.sRaidId = "RAID_CAMP";
        camp.sLevelPath = "Raids/Camp/Camp/save.xml";
        CRaidInfo::Get().AddRaid(camp, true, false);
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false);
        ASSERT_TRUE(m_pGame->Init());
        m_pData = std::make_unique<CGameDataXML>();
        GetGameDataQuests().SetGameData(m_pData.get());
        SetNetworkFrameDeltaSource(&GameNetworkFrame);
        // A slow machine must not drop a peer for its speed: a lost peer is noticed by its closed link.
        CWDM2Connection::KeepAliveSwitch() = false;
    }
    void TearDown() override
    {
        m_pGame.reset();
        GetGameDataQuests().SetGameData(nullptr);
        m_pData.reset();
        CWDM2Connection::KeepAliveSwitch() = true;
        SetNetworkFrameDeltaSource(nullptr);
        Network::GetSocketManagerPCImpl().SetBindAddress(m_nBindBefore);
        ResetNetworkLayerRecord();
        CRaidInfo::Get().Reset();
    }
    static void Frame()
    {
        SteamApiRunCallbacks();
        Network::GetLocalConnection().Update();
        NetworkTick(true);
        PlatformSleep(2);
    }
    static CNetworkSessions& Sessions() { return CNetworkSessions::Get(); }
    // The owner's present session, -1 without a record.
    static int32_t PresentSession(uint8_t nOwner)
    {
        const Network::SSessionPlayer* pRecord = Sessions().FindPresentRecord(nOwner);
        return pRecord ? pRecord->info.nSession : -1;
    }

    std::unique_ptr<CMainGame> m_pGame;
    std::unique_ptr<CGameDataXML> m_pData;
    uint32_t m_nBindBefore = 0; // this process's own loopback address
};

TEST_F(SessionJoinTwoProcesses, AJoiningGameIsPlacedInTheHostsCampSessionThroughTheTables)
{
    // Both games take the fixed ports on their own loopback addresses; another program holding one of
    // them on every address leaves nothing to test.
    for (const int n : {1, 2})
        if (const std::string sTaken = apptest::GamePortTakenAt(testsupport::ProcessLoopbackAddress(n)); !sTaken.empty())
            GTEST_SKIP() << sTaken;
    ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText(testsupport::ProcessLoopbackAddress(1).c_str()));
    CWDM2Connection& connection = Network::GetLocalConnection();
    connection.SetMaxPlayers(8);
    connection.InitForHosting();
    ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));

    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sPeer = std::string(kJoiningGameFlag) + testsupport::ProcessLoopbackAddress(1) + "," + testsupport::ProcessLoopbackAddress(2);
    std::atomic<int> nExitCode{-2};
    std::thread joiner([&] {
        const char* aArgs[] = {"--gtest_filter=SessionJoinTwoProcesses.DISABLED_JoiningGame",
                               "--gtest_also_run_disabled_tests", sPeer.c_str()};
        nExitCode = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
    });
    const auto start = std::chrono::steady_clock::now();
    // The joiner is admitted into the camp session, moves out of it while its request is answered
    // (transit, session 0) and is placed back in the HOST's session by its join.
    bool bTransit = false, bPlaced = false;
    uint32_t nPeersInSession = 0;
    while (!HungSince(start) && nExitCode == -2)
    {
        Frame();
        const int32_t nJoiner = PresentSession(1);
        bTransit = bTransit || nJoiner == 0;
        if (bTransit && !bPlaced && nJoiner > 0)
        {
            bPlaced = nJoiner == PresentSession(0);
            nPeersInSession = Sessions().GetSessionPeerMask();
        }
    }
    joiner.join();
    EXPECT_EQ(nExitCode, 0) << "the joining game's own checks";
    EXPECT_EQ(GetLocalPeerId(), 0);
    EXPECT_TRUE(bTransit) << "the joiner's move reached the HOST's tables";
    EXPECT_TRUE(bPlaced) << "its join placed it in the HOST's session";
    EXPECT_NE(nPeersInSession, 0u) << "the HOST counts the joiner's player in its session";
    EXPECT_TRUE(Sessions().LocalPlayerHasRole(CNetworkSessions::e_RoleHost));
    EXPECT_GT(Network::GetCurrentSessionNumber(), 0);
}

TEST_F(SessionJoinTwoProcesses, DISABLED_JoiningGame)
{
    std::string sHost, sSelf;
    ASSERT_TRUE(ParseJoiningGame(&sHost, &sSelf)) << "run by the host test";
    ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText(sSelf.c_str()));
    CWDM2Connection& connection = Network::GetLocalConnection();
    connection.SetMaxPlayers(8);
    connection.InitForJoining();
    ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));
    ASSERT_TRUE(connection.Connect(sHost.c_str(), Network::kProtocolStreamPort, Network::kProtocolDatagramPort,
                                   Network::kProtocolDatagramRemote));
    const auto start = std::chrono::steady_clock::now();
    const auto connecting = [&] {
        return connection.GetState() == CWDM2Connection::e_ConnectingHost ||
               connection.GetState() == CWDM2Connection::e_ConnectingPeers;
    };
    while (!HungSince(start) && connecting())
        Frame();
    ASSERT_EQ(connection.GetState(), CWDM2Connection::e_Ok);
    ASSERT_EQ(GetLocalPeerId(), 1);
    while (!HungSince(start) && PresentSession(0) <= 0)
        Frame();
    const int32_t nHostSession = PresentSession(0);
    ASSERT_GT(nHostSession, 0) << "the HOST's tables arrived";

    // As the direct join starts: every local player to the camp quest, then the flow's join.
    CMainGame& game = *m_pGame;
    ASSERT_TRUE(game.StartQuestSession(CNetworkSessions::kAllLocalPlayers, static_cast<int32_t>(GetDefaultQuestId()), 1, 4));
    EXPECT_TRUE(Sessions().IsJoinNeeded());
    const auto placed = [&] {
        return !Sessions().IsJoinNeeded() && PresentSession(1) == nHostSession && Network::GetCurrentSessionNumber() == nHostSession;
    };
    while (!HungSince(start) && !placed())
    {
        game.RetryJoin(0.02f);
        Frame();
    }
    ASSERT_TRUE(placed()) << "present " << PresentSession(1) << ", current " << int(Network::GetCurrentSessionNumber());
    EXPECT_NE(Sessions().GetSessionPeerMask(), 0u) << "the HOST's player is in our session";
    EXPECT_EQ(Sessions().GetRoleOwner(CNetworkSessions::e_RoleHost), 0);
    EXPECT_FALSE(Sessions().LocalPlayerHasRole(CNetworkSessions::e_RoleHost)) << "the join took no role of the HOST's";
    EXPECT_FALSE(Sessions().LocalPlayerHasRole(CNetworkSessions::e_RoleDispatch));
    // Until the HOST has sent what it applied, the frames go on; then the process ends and the link goes.
    for (int i = 0; i < 50; ++i)
        Frame();
}
} // namespace
