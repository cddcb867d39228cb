// The connection protocol between processes: this test is the host; it starts this test binary again as
// the joining players. Over the plain sockets (each process on a loopback address of its own, with the
// fixed ports) and over the Steam stand-in's hub (players named by their Steam ids): the joiner reaches
// e_Ok with owner id 1, keep-alives measure round trips both ways, and a killed joiner is dropped with its
// owner id freed. Over the hub a third player joins and links with the second by itself (full mesh). A
// joiner of another protocol version is kicked with e_Version and shown its error. The waits end on what
// they wait for; their limit only ends a hung peer.
#include "tests/net/HubProcess.h"
#include "tests/net/NetworkTableFixture.h"
#include "engine/foundation/debug/Log.h"
#include "net/lobby/FriendHelper.h"
#include "net/lobby/MatchMaking.h"
#include "net/session/NetworkCampParams.h"
#include "net/session/NetworkRights.h"
#include "net/object/NetworkLayer.h"
#include "net/socket/SocketManagerPC.h"
#include "net/connection/WDM2Connection.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"
#include "support/LoopbackAddress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
using Network::CWDM2Connection;

constexpr const char* kProtocolPeerFlag = "--rookfield_protocol_peer=";
constexpr uint64_t kHostSteamId = 7001, kFirstSteamId = 7002, kSecondSteamId = 7003;
constexpr const char* kFirstPersona = "Joiner Ada";
constexpr double kProtocolFrame = 0.005; // network seconds per frame: 16 s of connecting are 3,200 frames
constexpr auto kHungProtocolPeer = std::chrono::seconds(120);
const Network::SCampParams kHostCamp{1, 25, 4, 2};

// The players of the rights run: two joiners, one after the other, each with its own web id, Steam id and
// rights on the cloud-save service.
struct SRightsPlayer
{
    const char* szRole;
    int32_t nWebId;
    uint64_t nSteamId;
    uint32_t nRights;
};
const SRightsPlayer kRightsPlayers[] = {{"rights-a", 11, 7011, 0x00F}, {"rights-b", 12, 7012, 0x0F0}};

// The host's rights service: answers at once, with the rights of the player of that web id.
class CRightsServiceOfTheRun final : public Network::IRightsService
{
public:
    uint32_t GetSaveId() const override { return 3; }
    bool RequestPlayerRights(int32_t nWebId) override
    {
        m_nWebId = nWebId;
        m_Asked.push_back(nWebId);
        return true;
    }
    bool IsCompleted() const override { return true; }
    int32_t GetStatus() const override { return 200; }
    bool ReadAnswer(Network::SRightsAnswer& answer) const override
    {
        for (const SRightsPlayer& player : kRightsPlayers)
            if (player.nWebId == m_nWebId)
            {
                answer = Network::SRightsAnswer{};
                answer.nPlatformId = player.nSteamId;
                answer.bRead = answer.bWrite = true;
                answer.nCategory = Network::kCategoryCustom;
                answer.nRights = player.nRights;
                return true;
            }
        return false;
    }
    std::string GetBody() const override { return "{}"; }
    void Release() override {}
    int32_t m_nWebId = -1;
    std::vector<int32_t> m_Asked;
};

double ProtocolFrameSource()
{
    return kProtocolFrame;
}

// The hosted game's lobby: three integer properties and a binary one.
const int32_t kLobbyInts[] = {5, -1, 21};
const uint8_t kLobbyBin[] = {0x00, 0x10, 0x83, 0xFF};

// What a room's lobby told this process.
class CRoomRecorder : public MatchMaking::Room::EventManager
{
public:
    void OnEnter(MatchMaking::Room::InternalInfoRoom&) override { ++m_nEntered; }
    void OnMemberEntered(MatchMaking::Room::InternalInfoRoom&, const MatchMaking::User::MemberInfoSteam& member) override
    {
        m_nMemberEntered = member.GetId();
    }
    void OnMemberAddress(MatchMaking::Room::InternalInfoRoom&, uint64_t nId, bool, const char* pAddress, int32_t,
                         int32_t) override
    {
        m_nAddressId = nId;
        m_sAddress = pAddress;
    }
    int m_nEntered = 0;
    uint64_t m_nMemberEntered = 0, m_nAddressId = 0;
    std::string m_sAddress;
};

uint32_t s_nShownText = 0;
void RecordShownText(uint32_t nText)
{
    s_nShownText = nText;
}

// What a joining process is asked to do: mode (sockets or steam), its role (join, version, second), the
// host's address, its own address, the hub's port.
struct SProtocolPeer
{
    std::string sMode, sRole, sHost, sSelf;
    uint16_t nHubPort = 0;
};

bool ParseProtocolPeer(SProtocolPeer* pOut)
{
    const size_t nFlag = std::strlen(kProtocolPeerFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kProtocolPeerFlag) == 0)
        {
            std::string rest = arg.substr(nFlag);
            std::string parts[5];
            for (std::string& part : parts)
            {
                const size_t nComma = rest.find(',');
                part = rest.substr(0, nComma);
                rest = nComma == std::string::npos ? "" : rest.substr(nComma + 1);
            }
            *pOut = SProtocolPeer{parts[0], parts[1], parts[2], parts[3], uint16_t(std::strtoul(parts[4].c_str(), nullptr, 10))};
            return true;
        }
    return false;
}

bool HungSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > kHungProtocolPeer;
}

// A joining process started by the host test, and its exit code once it ends (-2 while it runs).
class CPeerProcess
{
public:
    CPeerProcess(const std::string& sMode, const std::string& sRole, const std::string& sHost, const std::string& sSelf,
                 uint16_t nHubPort)
    {
        char sFolder[4096];
        PlatformGetExecutableFolder(sFolder, sizeof(sFolder));
        m_sProgram = std::string(sFolder) + "test_net";
        m_sPeer = std::string(kProtocolPeerFlag) + sMode + "," + sRole + "," + sHost + "," + sSelf + "," +
                  std::to_string(nHubPort);
        m_Thread = std::thread([this] {
            const char* aArgs[] = {"--gtest_filter=ProtocolTwoProcesses.DISABLED_JoiningPeer",
                                   "--gtest_also_run_disabled_tests", m_sPeer.c_str()};
            m_nExitCode = RunProgramAndWait(m_sProgram.c_str(), aArgs, 3);
        });
    }
    ~CPeerProcess()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    bool Running() const { return m_nExitCode == -2; }
    int Wait()
    {
        if (m_Thread.joinable())
            m_Thread.join();
        return m_nExitCode;
    }

private:
    std::string m_sProgram, m_sPeer;
    std::atomic<int> m_nExitCode{-2};
    std::thread m_Thread;
};

class ProtocolTwoProcesses : public nettest::CNetworkTableTest
{
protected:
    void SetUp() override
    {
        CNetworkTableTest::SetUp();
        SetNetworkFrameDeltaSource(&ProtocolFrameSource);
        CWDM2Connection::SetStartMenuErrorHandler(&RecordShownText);
        // Each process steps its own network time frame by frame, so on a loaded machine one may live
        // seconds of it while another lives one: the silence drop stays off (a lost peer is noticed by
        // its closed link), or a slow peer would be dropped for the machine's speed.
        CWDM2Connection::KeepAliveSwitch() = false;
    }
    void TearDown() override
    {
        CWDM2Connection::SetStartMenuErrorHandler(nullptr);
        CWDM2Connection::NetworkVersion() = Network::kProtocolVersion;
        CWDM2Connection::KeepAliveSwitch() = true;
        Network::CNetworkCampParams::Get().Reset();
        Network::CNetworkSessions::Get() = Network::CNetworkSessions{};
        Network::GetSocketManagerPCImpl().SetBindAddress(0);
        SelectSocketManager(e_SocketManagerPlain);
        MatchMaking::Room::ResetRequests();
        SteamApiShutdown();
        CNetworkTableTest::TearDown();
    }
    static void Frame(CWDM2Connection& connection)
    {
        SteamApiRunCallbacks();
        connection.Update();
        NetworkTick(true);
        PlatformSleep(2);
    }
    // This user's recent players as the hub keeps them (what was recorded before the request included).
    static std::vector<uint64_t> RecentPlayers(CWDM2Connection& connection, std::chrono::steady_clock::time_point start)
    {
        std::vector<uint64_t> recent;
        if (!SteamRequestPlayedWith())
            return recent;
        while (!HungSince(start) && !SteamGetPlayedWith(&recent))
            Frame(connection);
        return recent;
    }
    // Chooses the transport of this process: Steam over the hub as that user, or sockets on that address.
    static bool UseTransport(const std::string& sMode, const std::string& sAddress, uint16_t nHubPort, uint64_t nUser)
    {
        if (sMode == "steam")
        {
            if (!SteamConfigureLoopback("127.0.0.1", nHubPort, nUser) || !SteamApiInit())
                return false;
            SelectSocketManager(e_SocketManagerSteam);
            return true;
        }
        return Network::GetSocketManagerPCImpl().SetBindAddressText(sAddress.c_str());
    }
    // The update's debug lines with one joiner (owner 1 on slot 0): the clock, its ping, its two channels
    // and the staleness rows of the two owners.
    static void ExpectDebugLinesOfOneJoiner(CWDM2Connection& connection)
    {
        ScreenLogReset(true);
        connection.Update();
        std::vector<std::string> lines;
        for (const char* pLine = ScreenLogNext(); pLine; pLine = ScreenLogNext())
            lines.emplace_back(pLine);
        ScreenLogReset(true);
        const auto count = [&](const std::string& sStart, const std::string& sPart) {
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind(sStart, 0) == 0 && line.find(sPart) != std::string::npos;
            });
        };
        const Network::SPeerLink& link = connection.GetPeerLink(0);
        char sPing[96];
        std::snprintf(sPing, sizeof(sPing), ") : ping %0.00fms (min: %0.00fms max: %0.00fms) isLoading(0) lastUpdate: ",
                      double(link.roundTrips.fCloseMean) * 1000.0, double(link.roundTrips.fCloseMin) * 1000.0,
                      double(link.roundTrips.fCloseMax) * 1000.0);
        EXPECT_EQ(count("Network::Clock: ", ""), 1);
        EXPECT_EQ(count("Owner 1 (", sPing), 1) << "the joiner's ping";
        EXPECT_EQ(count("Owner 1 (", ") : [0] average compression "), 1) << "its stream";
        EXPECT_EQ(count("Owner 1 (", ") : [1] average compression "), 1) << "its datagrams";
        const std::regex row("(-?[0-9]+\\.[0-9]{3} )+");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return std::regex_match(line, row); }), 2)
            << "a staleness row per owner in use";
    }
    void RunHost(const std::string& sMode);
    void RunJoiner(const SProtocolPeer& peer);
    void RunRightsJoiner(const SProtocolPeer& peer);
};

void ProtocolTwoProcesses::RunHost(const std::string& sMode)
{
    const testsupport::CTempRunFolder folder;
    std::unique_ptr<nettest::CHubProcess> pHub;
    uint16_t nHubPort = 0;
    if (sMode == "steam")
    {
        pHub = std::make_unique<nettest::CHubProcess>(folder);
        nHubPort = pHub->GetPort();
        ASSERT_NE(nHubPort, 0);
    }
    const std::string sHost = sMode == "steam" ? std::to_string(kHostSteamId) : testsupport::ProcessLoopbackAddress(1);
    ASSERT_TRUE(UseTransport(sMode, testsupport::ProcessLoopbackAddress(1), nHubPort, kHostSteamId));
    {
        CWDM2Connection connection(4);
        connection.SetMaxPlayers(8);
        connection.InitForHosting(0, sMode == "steam" ? kHostSteamId : 0);
        ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));
        ASSERT_EQ(GetLocalPeerId(), Network::kPeerNone) << "offline until a peer links";
        const auto start = std::chrono::steady_clock::now();
        // Over the hub the game is announced in a public lobby.
        CRoomRecorder room;
        int32_t nLobbyStatus = 0;
        if (sMode == "steam")
        {
            const MatchMaking::SBinProperty bin{kLobbyBin, sizeof(kLobbyBin)};
            MatchMaking::Room::SCreateParams params;
            params.nMaxMembers = 4;
            params.pInt = kLobbyInts;
            params.nInt = 3;
            params.pBin = &bin;
            params.nBin = 1;
            params.pEvents = &room;
            ASSERT_TRUE(MatchMaking::Room::Create(params, &nLobbyStatus));
            EXPECT_EQ(nLobbyStatus, 1);
            while (!HungSince(start) && nLobbyStatus == 1)
                Frame(connection);
            ASSERT_EQ(nLobbyStatus, 2);
            EXPECT_EQ(room.m_nEntered, 1) << "the host entered the lobby it made";
            ASSERT_NE(MatchMaking::Room::GetSession(0), nullptr);
            EXPECT_EQ(MatchMaking::Room::GetSession(0)->GetOwnerMember(), MatchMaking::Room::GetSession(0)->GetLocalMember());
        }

        // A joiner of another version is kicked and goes; its owner id is given back.
        {
            CPeerProcess version(sMode, "version", sHost, testsupport::ProcessLoopbackAddress(4), nHubPort);
            while (!HungSince(start) && version.Running())
                Frame(connection);
            EXPECT_EQ(version.Wait(), 0) << "the joiner saw e_Version and its error text";
        }
        while (!HungSince(start) && connection.GetActiveCount() != 0)
            Frame(connection);
        EXPECT_EQ(connection.GetOwnerCount(), 1u) << "only the host's owner id is left";
        // Over the hub, a joiner whose Connect names another player's Steam id is dropped unadmitted.
        if (sMode == "steam")
        {
            CPeerProcess forged(sMode, "forged", sHost, testsupport::ProcessLoopbackAddress(5), nHubPort);
            while (!HungSince(start) && forged.Running())
                Frame(connection);
            EXPECT_EQ(forged.Wait(), 0) << "the forged joiner never reached e_Ok";
            while (!HungSince(start) && connection.GetActiveCount() != 0)
                Frame(connection);
            EXPECT_EQ(connection.GetOwnerCount(), 1u) << "no owner id went to the forged joiner";
        }

        // A joiner reaches e_Ok with owner id 1, keep-alives run; over the hub a second one joins it.
        CPeerProcess first(sMode, "join", sHost, testsupport::ProcessLoopbackAddress(2), nHubPort);
        while (!HungSince(start) && first.Running() && !(connection.GetOwnerCount() == 2u && connection.GetPeerLink(0).roundTrips.fCloseMean > 0.0f))
            Frame(connection);
        EXPECT_EQ(connection.GetOwnerCount(), 2u);
        EXPECT_EQ(GetLocalPeerId(), 0) << "the host's owner id";
        if (sMode == "steam")
        {
            EXPECT_EQ(room.m_nMemberEntered, kFirstSteamId) << "the joiner entered the lobby";
            EXPECT_EQ(room.m_sAddress, std::to_string(kFirstSteamId)) << "its address is its decimal Steam id";
            // Sessions are taken from the lobby's members, not from a user outside it.
            EXPECT_TRUE(MatchMaking::Room::AcceptsSessionFrom(kFirstSteamId));
            EXPECT_FALSE(MatchMaking::Room::AcceptsSessionFrom(kSecondSteamId + 9));
            // Its persona name, as the hub tells it (a size over 64 is taken as 64).
            while (!HungSince(start) && SteamRequestUserInformation(kFirstSteamId))
                Frame(connection);
            char sName[100] = {};
            uint16_t aGlyphs[100] = {};
            EXPECT_TRUE(FriendHelper::GetFriendName(kFirstSteamId, aGlyphs, 100, sName));
            EXPECT_STREQ(sName, kFirstPersona);
            EXPECT_FALSE(FriendHelper::GetFriendName(0, nullptr, 64, sName)) << "no user";
        }
        EXPECT_TRUE(connection.IsOwnerUsed(1));
        EXPECT_GT(connection.GetPeerLink(0).roundTrips.fCloseMean, 0.0f) << "a round trip to the joiner was measured";
        ExpectDebugLinesOfOneJoiner(connection);
        // The HOST placed the joiner in its camp session, after itself.
        Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        while (!HungSince(start) && !sessions.FindPresentRecord(1))
            Frame(connection);
        ASSERT_NE(sessions.FindPresentRecord(1), nullptr);
        EXPECT_EQ(sessions.FindPresentRecord(1)->info.nSession, sessions.FindPresentRecord(0)->info.nSession);
        EXPECT_EQ(sessions.FindPresentRecord(1)->nConnectNumber, 2u);
        EXPECT_TRUE(sessions.LocalPlayerHasRole(Network::CNetworkSessions::e_RoleHost));
        // The host's camp settings reach the joiner.
        Network::CNetworkCampParams::Get().SetParams(kHostCamp);
        if (sMode == "steam")
        {
            CPeerProcess second(sMode, "second", sHost, testsupport::ProcessLoopbackAddress(3), nHubPort);
            while (!HungSince(start) && second.Running() && connection.GetOwnerCount() < 3u)
                Frame(connection);
            EXPECT_EQ(connection.GetOwnerCount(), 3u);
            while (!HungSince(start) && second.Running())
                Frame(connection);
            EXPECT_EQ(second.Wait(), 0) << "the second joiner linked with the first by itself";
            // The players admitted are the host's recent players, in the order they came; the refused and
            // the forged ones are not.
            EXPECT_EQ(RecentPlayers(connection, start), (std::vector<uint64_t>{kFirstSteamId, kSecondSteamId}));
        }
        // The first joiner kills itself: the host drops it and frees its owner id.
        while (!HungSince(start) && first.Running())
            Frame(connection);
        EXPECT_EQ(first.Wait(), -1) << "the joiner was killed";
        while (!HungSince(start) && connection.GetOwnerCount() != 1u)
            Frame(connection);
        EXPECT_EQ(connection.GetOwnerCount(), 1u);
        EXPECT_EQ(connection.GetState(), CWDM2Connection::e_Ok) << "the host runs on";
        EXPECT_EQ(sessions.FindPresentRecord(1), nullptr) << "the lost player left the session tables";
    }
    SteamApiShutdown();
}

void ProtocolTwoProcesses::RunJoiner(const SProtocolPeer& peer)
{
    const uint64_t nSelf = peer.sRole == "second"    ? kSecondSteamId
                           : peer.sRole == "version" ? kSecondSteamId + 1
                           : peer.sRole == "forged"  ? kSecondSteamId + 2
                                                     : kFirstSteamId;
    ASSERT_TRUE(UseTransport(peer.sMode, peer.sSelf, peer.nHubPort, nSelf));
    if (peer.sRole == "version")
        CWDM2Connection::NetworkVersion() = Network::kProtocolVersion - 1;
    CWDM2Connection connection(4);
    connection.SetMaxPlayers(8);
    // The forged joiner is one hub user and names another in its identity.
    const uint64_t nNamed = peer.sRole == "forged" ? kFirstSteamId : nSelf;
    connection.InitForJoining(0, peer.sMode == "steam" ? nNamed : 0);
    ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));
    std::string sHostAddress = peer.sHost;
    if (peer.sMode == "steam" && peer.sRole == "join")
    {
        ASSERT_TRUE(SteamSetPersonaName(kFirstPersona));
    }
    const auto start = std::chrono::steady_clock::now();
    CRoomRecorder room;
    if (peer.sMode == "steam" && peer.sRole == "join")
    {
        // The host's lobby is found by its first integer property (5) with each comparison.
        struct SSearchCase
        {
            uint32_t nComparison;
            int32_t nValue;
            bool bFound;
        };
        const SSearchCase aCases[] = {{0, 5, true}, {1, 5, false}, {2, 6, true}, {2, 5, false}, {3, 5, true},
                                      {4, 5, false}, {4, 4, true}, {5, 5, true}, {5, 6, false}};
        uint64_t nLobby = 0;
        for (const SSearchCase& c : aCases)
        {
            MatchMaking::Room::SearchRoom search;
            const MatchMaking::SIntFilter filters[] = {{c.nComparison, 0, c.nValue}, {0, 2, 21}};
            search.AddIntFilters(filters, 2);
            ASSERT_TRUE(search.StartSearch());
            while (!HungSince(start) && search.IsSearching())
                Frame(connection);
            EXPECT_EQ(search.GetResultCount(), c.bFound ? 1 : 0) << "comparison " << c.nComparison << " with " << c.nValue;
            if (search.GetResultCount() == 1)
            {
                nLobby = search.GetResult(0)->GetId();
                EXPECT_EQ(search.GetResult(0)->GetIntProperty(1), -1);
                EXPECT_EQ(search.GetResult(0)->GetMemberLimit(), 4);
            }
        }
        ASSERT_NE(nLobby, 0u);
        int32_t nStatus = 0;
        ASSERT_TRUE(MatchMaking::Room::Join(MatchMaking::Room::SJoinParams{nLobby, &room}, &nStatus));
        while (!HungSince(start) && nStatus == 1)
            Frame(connection);
        ASSERT_EQ(nStatus, 2);
        EXPECT_EQ(room.m_nEntered, 1);
        const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
        ASSERT_NE(pRoom, nullptr);
        EXPECT_EQ(pRoom->GetNumMembers(), 2);
        EXPECT_EQ(pRoom->GetIntProperty(2), 21);
        const MatchMaking::SBinProperty bin = pRoom->GetBinProperty(0);
        ASSERT_EQ(bin.nLength, sizeof(kLobbyBin));
        EXPECT_EQ(std::memcmp(bin.pData, kLobbyBin, sizeof(kLobbyBin)), 0);
        // The owner's address is its decimal Steam id: the connection is made to it.
        EXPECT_EQ(room.m_nAddressId, kHostSteamId);
        sHostAddress = room.m_sAddress;
    }
    else if (peer.sMode == "steam")
    {
        // Every other player over the hub enters the host's lobby first: a game in a lobby takes sessions
        // from its members only.
        // The host's lobby shows in searches once the hub holds its data, which the host sets after the
        // lobby is made: search again until it shows.
        MatchMaking::Room::SearchRoom search;
        const MatchMaking::SIntFilter filter{0, 0, 5};
        do
        {
            search.AddIntFilters(&filter, 1); // each search takes its own filters
            ASSERT_TRUE(search.StartSearch());
            while (!HungSince(start) && search.IsSearching())
                Frame(connection);
        } while (!HungSince(start) && search.GetResultCount() == 0);
        ASSERT_EQ(search.GetResultCount(), 1);
        int32_t nStatus = 0;
        ASSERT_TRUE(MatchMaking::Room::Join(MatchMaking::Room::SJoinParams{search.GetResult(0)->GetId(), &room}, &nStatus));
        while (!HungSince(start) && nStatus == 1)
            Frame(connection);
        ASSERT_EQ(nStatus, 2);
    }
    ASSERT_TRUE(connection.Connect(sHostAddress.c_str(), Network::kProtocolStreamPort, Network::kProtocolDatagramPort,
                                   Network::kProtocolDatagramRemote));
    auto connecting = [&] {
        return connection.GetState() == CWDM2Connection::e_ConnectingHost ||
               connection.GetState() == CWDM2Connection::e_ConnectingPeers;
    };
    while (!HungSince(start) && connecting())
        Frame(connection);
    if (peer.sRole == "version")
    {
        EXPECT_EQ(connection.GetState(), CWDM2Connection::e_Version);
        EXPECT_EQ(s_nShownText, CWDM2Connection::kTextKickVersion);
        return; // the process ends: the host sees the link go
    }
    if (peer.sRole == "forged")
    {
        EXPECT_NE(connection.GetState(), CWDM2Connection::e_Ok) << "the host dropped the link";
        return;
    }
    ASSERT_EQ(connection.GetState(), CWDM2Connection::e_Ok);
    if (peer.sRole == "second")
    {
        // Owner ids 0 and 1 are known, and the first joiner linked with us or we with it.
        EXPECT_EQ(GetLocalPeerId(), 2);
        while (!HungSince(start) && connection.CountReadyPlayers() < 3)
            Frame(connection);
        EXPECT_EQ(connection.CountReadyPlayers(), 3) << "the host and the first joiner";
        EXPECT_NE(CWDM2Connection::GetPlayerInfo(1), nullptr);
        // The HOST's tables name all three, the HOST holding every role.
        Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        uint8_t aOwners[4] = {};
        while (!HungSince(start) && sessions.GetPresentOwners(aOwners, 4) < 3)
            Frame(connection);
        EXPECT_EQ(sessions.GetPresentOwners(aOwners, 4), 3);
        EXPECT_EQ(sessions.GetRoleOwner(Network::CNetworkSessions::e_RoleDispatch), 0);
        EXPECT_FALSE(sessions.LocalPlayerHasRole(Network::CNetworkSessions::e_RoleHost));
        return;
    }
    EXPECT_EQ(GetLocalPeerId(), 1);
    // The HOST's session tables arrive: it holds the roles, we are its second player.
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    while (!HungSince(start) && !sessions.FindPresentRecord(1))
        Frame(connection);
    ASSERT_NE(sessions.FindPresentRecord(1), nullptr);
    EXPECT_EQ(sessions.GetTableRoleOwner(Network::CNetworkSessions::e_RoleHost), 0);
    EXPECT_EQ(sessions.GetRoleOwner(Network::CNetworkSessions::e_RoleGameplayValidator), 0);
    EXPECT_FALSE(sessions.LocalPlayerHasRole(Network::CNetworkSessions::e_RoleHost));
    EXPECT_EQ(sessions.GetLocalConnectNumber(), 2u);
    // The host answers our keep-alives: a round trip, and the clock follows the host's.
    while (!HungSince(start) && connection.GetPeerLink(0).roundTrips.fCloseMean <= 0.0f)
        Frame(connection);
    EXPECT_GT(connection.GetPeerLink(0).roundTrips.fCloseMean, 0.0f);
    Network::CNetworkCampParams& camp = Network::CNetworkCampParams::Get();
    while (!HungSince(start) && !camp.HasReceived())
        Frame(connection);
    ASSERT_TRUE(camp.HasReceived()) << "the host's camp settings";
    EXPECT_EQ(camp.GetReceivedParams().nPublic, kHostCamp.nPublic);
    EXPECT_EQ(camp.GetReceivedParams().nFriendlyFirePercent, kHostCamp.nFriendlyFirePercent);
    EXPECT_EQ(camp.GetReceivedParams().nMaxPlayers, kHostCamp.nMaxPlayers);
    EXPECT_EQ(Network::CNetworkCampParams::GetParams().nDefaultRights, kHostCamp.nDefaultRights);
    if (peer.sMode == "steam")
    {
        const std::vector<uint64_t> recent = RecentPlayers(connection, start);
        EXPECT_NE(std::find(recent.begin(), recent.end(), kHostSteamId), recent.end()) << "played with the host";
        EXPECT_EQ(std::find(recent.begin(), recent.end(), kFirstSteamId), recent.end()) << "never with itself";
    }
    // Over the hub, stay until the second joiner has come (three owners) and either our link with it is up
    // (three ready players) or it has gone again (it ends as soon as it sees us ready, which may come first):
    // our link dropped, or, when it went before our link knew it, the HOST's tables no longer list it. Then die
    // mid-game: on a busy machine the link takes longer than a few frames after it is known.
    if (peer.sMode == "steam")
    {
        bool bSecondKnown = false, bSecondListed = false;
        while (!HungSince(start))
        {
            bSecondKnown = bSecondKnown || connection.GetOwnerCount() >= 3u;
            const bool bListed = sessions.FindPresentRecord(2) != nullptr;
            bSecondListed = bSecondListed || bListed;
            const bool bSecondGone = connection.GetOwnerCount() < 3u || (bSecondListed && !bListed);
            if (bSecondKnown && (connection.CountReadyPlayers() >= 3 || bSecondGone))
                break;
            Frame(connection);
        }
    }
    for (int i = 0; i < 50; ++i)
        Frame(connection);
    if (::testing::Test::HasFailure())
        return;
    std::raise(SIGKILL);
}
// A joiner of the rights run: reaches e_Ok as owner 1, waits until the host's rights for it arrive, and
// leaves (the process ends and the host sees the link go).
void ProtocolTwoProcesses::RunRightsJoiner(const SProtocolPeer& peer)
{
    const SRightsPlayer* pSelf = nullptr;
    for (const SRightsPlayer& player : kRightsPlayers)
        if (peer.sRole == player.szRole)
            pSelf = &player;
    ASSERT_NE(pSelf, nullptr);
    ASSERT_TRUE(UseTransport(peer.sMode, peer.sSelf, peer.nHubPort, pSelf->nSteamId));
    CWDM2Connection connection(4);
    connection.SetMaxPlayers(8);
    connection.InitForJoining(pSelf->nWebId, pSelf->nSteamId);
    ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));
    ASSERT_TRUE(connection.Connect(peer.sHost.c_str(), Network::kProtocolStreamPort, Network::kProtocolDatagramPort,
                                   Network::kProtocolDatagramRemote));
    const auto start = std::chrono::steady_clock::now();
    while (!HungSince(start) && (connection.GetState() == CWDM2Connection::e_ConnectingHost ||
                                 connection.GetState() == CWDM2Connection::e_ConnectingPeers))
        Frame(connection);
    ASSERT_EQ(connection.GetState(), CWDM2Connection::e_Ok) << "the host admitted us";
    EXPECT_EQ(GetLocalPeerId(), 1);
    Network::CNetworkRights& rights = Network::CNetworkRights::Get();
    const auto learnt = [&] {
        const Network::CNetworkRights::SRecord* pRecord = rights.FindRecord(1);
        return pRecord && pRecord->bLoaded && pRecord->nRights == pSelf->nRights;
    };
    while (!HungSince(start) && !learnt())
        Frame(connection);
    EXPECT_TRUE(learnt()) << "our own rights, as the host fetched them";
    EXPECT_TRUE(rights.HasRight(1, pSelf->nRights == 0x00F ? 0 : 4));
    EXPECT_FALSE(rights.HasRight(1, pSelf->nRights == 0x00F ? 4 : 0));
}
} // namespace

TEST_F(ProtocolTwoProcesses, PlayersJoinOverSocketsAndALostOneIsDropped)
{
    RunHost("sockets");
}

TEST_F(ProtocolTwoProcesses, PlayersJoinOverTheHubInAFullMeshAndALostOneIsDropped)
{
    RunHost("steam");
}

// Three peers over sockets: the host, joiner A, who leaves, then joiner B, who is given A's owner id. A's
// rights go with him; B's own are fetched from the service, B is admitted (Init) and learns them.
TEST_F(ProtocolTwoProcesses, ALeaversRightsGoWithHimAndTheNextJoinerIsAdmittedOnHisOwn)
{
    ASSERT_TRUE(UseTransport("sockets", testsupport::ProcessLoopbackAddress(1), 0, kHostSteamId));
    CRightsServiceOfTheRun service;
    Network::CNetworkRights& rights = Network::CNetworkRights::Get();
    rights.Reset();
    rights.SetRightsService(&service);
    {
        CWDM2Connection connection(4);
        connection.SetMaxPlayers(8);
        connection.InitForHosting(0, kHostSteamId);
        ASSERT_TRUE(connection.Listen(Network::kProtocolStreamPort, Network::kProtocolDatagramPort));
        const auto start = std::chrono::steady_clock::now();
        const auto frame = [&] {
            Frame(connection);
            rights.Update();
        };
        int nAddress = 6;
        for (const SRightsPlayer& player : kRightsPlayers)
        {
            CPeerProcess joiner("sockets", player.szRole, testsupport::ProcessLoopbackAddress(1),
                                testsupport::ProcessLoopbackAddress(nAddress++), 0);
            const auto admitted = [&] {
                const Network::CNetworkRights::SRecord* pRecord = rights.FindRecord(1);
                return pRecord && pRecord->bLoaded && pRecord->nRights == player.nRights;
            };
            while (!HungSince(start) && joiner.Running() && !(connection.GetOwnerCount() == 2u && admitted()))
                frame();
            EXPECT_TRUE(admitted()) << player.szRole << " holds owner id 1 with his own rights";
            EXPECT_EQ(service.m_Asked.empty() ? -1 : service.m_Asked.back(), player.nWebId)
                << "the service was asked for " << player.szRole << "'s rights";
            while (!HungSince(start) && joiner.Running())
                frame();
            EXPECT_EQ(joiner.Wait(), 0) << player.szRole << " was admitted and learnt his rights";
            while (!HungSince(start) && connection.GetOwnerCount() != 1u)
                frame();
            EXPECT_EQ(connection.GetOwnerCount(), 1u);
            EXPECT_EQ(rights.FindRecord(1), nullptr) << player.szRole << "'s rights left with him";
        }
    }
    rights.SetRightsService(nullptr);
    rights.Reset();
    SteamApiShutdown();
}

TEST_F(ProtocolTwoProcesses, DISABLED_JoiningPeer)
{
    SProtocolPeer peer;
    ASSERT_TRUE(ParseProtocolPeer(&peer));
    if (peer.sRole.rfind("rights", 0) == 0)
        RunRightsJoiner(peer);
    else
        RunJoiner(peer);
}
