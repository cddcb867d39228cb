// Two peers in two processes: this test is the host; it starts this test binary again as the client. Each
// peer owns two objects (one on the stream channel, one on the datagrams) and every object replicates to
// the other side through the connections, their buffer threads and the object tables; each side writes
// back the highest value it saw, so both know the other reads them. Then the client kills itself in the
// middle of its stream: the host drops it and runs on. Once over the plain sockets, on two loopback
// addresses with the fixed ports, and once over the Steam stand-in's hub. The waits end on what they wait
// for; their limit only ends a hung peer.
#include "tests/net/NetworkTableFixture.h"
#include "net/connection/BaseConnection.h"
#include "net/object/NetworkLayer.h"
#include "net/socket/SocketManagerPC.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/steam/SteamPC.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"
#include "platform/socket/SocketPC.h"
#include "support/LoopbackAddress.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* kPeerFlag = "--rookfield_net_peer=";
constexpr uint16_t kStreamPort = 4242, kDatagramPort = 4243, kClientDatagramRemote = 4244;
constexpr uint64_t kHostUser = 1001, kClientUser = 1002;
constexpr int32_t kReplicatedValue = 40; // values each side must see of the other's stream object
constexpr auto kHungPeer = std::chrono::seconds(120);

// An object owned by one peer: its counter, and the highest counter it saw of the other peer's object
// on the same channel.
class CCounter : public Network::NetworkObject
{
public:
    CCounter(uint8_t nOwner, uint32_t nChannel) : Network::NetworkObject(1, nOwner), m_nChannel(nChannel) {}
    bool WantsWrite() const override { return IsRegistered() && GetOwner() == GetLocalPeerId(); }
    uint32_t GetChannel() const override { return m_nChannel; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    const char* GetName() const override { return "CCounter"; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t) override { out.WriteInt(m_nValue).WriteInt(m_nSeen); }
    void ReadPayload(Network::INetworkBufferIn& in, uint8_t, float, bool) override
    {
        int32_t nValue = 0, nSeen = 0;
        in.ReadInt(&nValue).ReadInt(&nSeen);
        if (in.HasReadFailed())
            return;
        m_nValue = nValue;
        m_nSeen = nSeen;
    }
    uint32_t m_nChannel;
    int32_t m_nValue = 0, m_nSeen = 0;
};

class CTestConnection : public Network::BaseConnection
{
public:
    using Network::BaseConnection::BaseConnection;
    std::atomic<int> m_nConnected{0}, m_nAccepted{0}, m_nDisconnected{0}, m_nFailed{0};

protected:
    // As the connection protocol does once a peer is ready: replication on, a session starts.
    void OnPeerConnected(uint32_t, Network::INetworkBufferIn*, Network::INetworkBufferOut*) override
    {
        ++m_nConnected;
        SetNetworkState(1, 1);
        ResetReplication();
    }
    void OnPeerAccepted(uint32_t) override
    {
        ++m_nAccepted;
        SetNetworkState(1, 1);
        ResetReplication();
    }
    void OnAllDisconnected() override {}
    void OnClosed() override {}
    void OnPeerDisconnected(uint32_t) override { ++m_nDisconnected; }
    void OnUpdate() override {}
    void OnConnectFailed(uint32_t) override { ++m_nFailed; }
};

struct SPeerArguments
{
    std::string sMode, sHost, sClient;
    uint16_t nHubPort = 0;
};

bool ParsePeerArguments(SPeerArguments* pOut)
{
    const size_t nFlag = std::strlen(kPeerFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kPeerFlag) == 0)
        {
            // mode,host,client,hubport
            std::string rest = arg.substr(nFlag);
            std::string parts[4];
            for (int i = 0; i < 4; ++i)
            {
                const size_t nComma = rest.find(',');
                parts[i] = rest.substr(0, nComma);
                rest = nComma == std::string::npos ? "" : rest.substr(nComma + 1);
            }
            pOut->sMode = parts[0];
            pOut->sHost = parts[1];
            pOut->sClient = parts[2];
            pOut->nHubPort = uint16_t(std::strtoul(parts[3].c_str(), nullptr, 10));
            return true;
        }
    return false;
}

// Both processes build the same objects in the same order, so they share their slots.
struct SPeerObjects
{
    CCounter hostStream{0, 0}, hostDatagram{0, 1}, clientStream{1, 0}, clientDatagram{1, 1};
};

class ConnectionTwoProcesses : public nettest::CNetworkTableTest
{
protected:
    void SetUp() override
    {
        CNetworkTableTest::SetUp();
        SetMaxBytesPerSecond(0x40000);
        SetDeltaBetweenUpdates(0.0f);
    }
    void TearDown() override
    {
        Network::GetSocketManagerPCImpl().SetBindAddress(0);
        SelectSocketManager(e_SocketManagerPlain);
        SteamApiShutdown();
        CNetworkTableTest::TearDown();
    }
    // One frame of a peer: Steam's callbacks, the tick, the connection, each owned counter moving on.
    static void Frame(CTestConnection& connection, SPeerObjects& objects, uint8_t nLocal)
    {
        SteamApiRunCallbacks();
        NetworkTick(true);
        connection.Update();
        CCounter* apMine[2] = {nLocal == 0 ? &objects.hostStream : &objects.clientStream,
                               nLocal == 0 ? &objects.hostDatagram : &objects.clientDatagram};
        const CCounter* apTheirs[2] = {nLocal == 0 ? &objects.clientStream : &objects.hostStream,
                                       nLocal == 0 ? &objects.clientDatagram : &objects.hostDatagram};
        for (int c = 0; c < 2; ++c)
        {
            ++apMine[c]->m_nValue;
            apMine[c]->m_nSeen = std::max(apMine[c]->m_nSeen, apTheirs[c]->m_nValue);
        }
        PlatformSleep(1);
    }
    void RunHost(const std::string& sMode);
    void RunClient(const SPeerArguments& args);
};

// Starts the hub and reads its port from the file it writes; 0 when it did not start.
uint16_t StartHub(const testsupport::CTempRunFolder& folder, std::thread* pThread)
{
    char sFolder[4096];
    if (!PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
        return 0;
    static std::string s_sProgram, s_sPortFile;
    s_sProgram = std::string(sFolder) + "../../tools/steam_hub/rookfield_steam_hub";
    s_sPortFile = folder.File("hub.port");
    *pThread = std::thread([] {
        const char* aArgs[] = {"--port-file", s_sPortFile.c_str()};
        RunProgramAndWait(s_sProgram.c_str(), aArgs, 2);
    });
    uint16_t nPort = 0;
    testwait::WaitUntil([&] {
        std::ifstream file(s_sPortFile);
        unsigned nRead = 0;
        if (file >> nRead)
            nPort = uint16_t(nRead);
        return nPort != 0;
    });
    return nPort;
}
} // namespace

namespace
{
// Ends the hub: one quit frame.
void StopHub(uint16_t nPort)
{
    const int nSocket = PlatformSocketCreateStream();
    uint32_t nAddress = 0;
    PlatformSocketParseAddress("127.0.0.1", &nAddress);
    if (PlatformSocketConnectNumeric(nSocket, nAddress, nPort))
    {
        const uint8_t aQuit[5] = {1, 0, 0, 0, e_HubQuit};
        PlatformSocketSend(nSocket, aQuit, 5);
    }
    PlatformSocketClose(nSocket);
}

bool Hung(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > kHungPeer;
}
} // namespace

void ConnectionTwoProcesses::RunHost(const std::string& sMode)
{
    const testsupport::CTempRunFolder folder;
    std::thread hub;
    uint16_t nHubPort = 0;
    const std::string sHost = testsupport::ProcessLoopbackAddress(1), sClient = testsupport::ProcessLoopbackAddress(2);
    if (sMode == "steam")
    {
        nHubPort = StartHub(folder, &hub);
        ASSERT_NE(nHubPort, 0);
        ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", nHubPort, kHostUser));
        ASSERT_TRUE(SteamApiInit());
        SelectSocketManager(e_SocketManagerSteam);
    }
    else
        ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText(sHost.c_str()));
    SetLocalPeerId(0);
    SPeerObjects objects;
    {
        CTestConnection connection(4);
        ASSERT_TRUE(connection.Listen(kStreamPort, kDatagramPort));

        char sFolder[4096];
        ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
        const std::string sProgram = std::string(sFolder) + "test_net";
        const std::string sPeer = kPeerFlag + sMode + "," + sHost + "," + sClient + "," + std::to_string(nHubPort);
        const char* aArgs[] = {"--gtest_filter=ConnectionTwoProcesses.DISABLED_ClientPeer",
                               "--gtest_also_run_disabled_tests", sPeer.c_str()};
        std::atomic<int> nExitCode{-2}; // written by the waiting thread
        std::thread client([&] { nExitCode = RunProgramAndWait(sProgram.c_str(), aArgs, 3); });

        // Both directions on the stream, and datagrams each way.
        const auto start = std::chrono::steady_clock::now();
        while (!Hung(start) && nExitCode == -2 &&
               !(objects.hostStream.m_nSeen >= kReplicatedValue && objects.clientStream.m_nSeen >= kReplicatedValue &&
                 objects.hostDatagram.m_nSeen > 0 && objects.clientDatagram.m_nSeen > 0))
            Frame(connection, objects, 0);
        EXPECT_EQ(connection.m_nAccepted, 1);
        EXPECT_GE(objects.hostStream.m_nSeen, kReplicatedValue) << "the client's stream object reached the host";
        EXPECT_GE(objects.clientStream.m_nSeen, kReplicatedValue) << "the host's stream object reached the client";
        EXPECT_GT(objects.hostDatagram.m_nSeen, 0) << "datagrams from the client";
        EXPECT_GT(objects.clientDatagram.m_nSeen, 0) << "datagrams from the host";

        // The client kills itself in the middle of its stream: the host drops it and goes on.
        while (!Hung(start) && connection.m_nDisconnected == 0)
            Frame(connection, objects, 0);
        EXPECT_EQ(connection.m_nDisconnected, 1);
        EXPECT_FALSE(connection.IsPeerActive(0));
        // Over the hub, what the client sent just before it died may still reach the listener as a new
        // session, which the host takes and then drops in turn: the layer goes off once no peer is left.
        while (!Hung(start) && IsNetworkActive() && connection.m_nDisconnected < connection.m_nAccepted)
            Frame(connection, objects, 0);
        EXPECT_FALSE(IsNetworkActive()) << "the last peer went";
        EXPECT_TRUE(connection.IsListening());
        const int32_t nValue = objects.hostStream.m_nValue;
        for (int i = 0; i < 10; ++i)
            Frame(connection, objects, 0);
        EXPECT_EQ(objects.hostStream.m_nValue, nValue + 10) << "the host runs on";
        client.join();
        EXPECT_EQ(nExitCode, -1) << "the client did not end normally: it was killed";
    }
    if (hub.joinable())
    {
        StopHub(nHubPort);
        hub.join();
    }
}

void ConnectionTwoProcesses::RunClient(const SPeerArguments& args)
{
    if (args.sMode == "steam")
    {
        ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", args.nHubPort, kClientUser));
        ASSERT_TRUE(SteamApiInit());
        SelectSocketManager(e_SocketManagerSteam);
    }
    else
        ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText(args.sClient.c_str()));
    SetLocalPeerId(1);
    SPeerObjects objects;
    CTestConnection connection(1);
    Network::SAddress host;
    host.SetText(args.sMode == "steam" ? std::to_string(kHostUser).c_str() : args.sHost.c_str());
    ASSERT_TRUE(connection.Connect(host, kStreamPort, kDatagramPort, kClientDatagramRemote));
    EXPECT_FALSE(connection.Connect(host, kStreamPort, kDatagramPort, kClientDatagramRemote)) << "one slot only";
    const auto start = std::chrono::steady_clock::now();
    while (!Hung(start) && connection.m_nFailed == 0 && connection.m_nDisconnected == 0 &&
           !(objects.clientStream.m_nSeen >= kReplicatedValue && objects.hostStream.m_nSeen >= kReplicatedValue &&
             objects.clientDatagram.m_nSeen > 0 && objects.hostDatagram.m_nSeen > 0))
        Frame(connection, objects, 1);
    // Mid-stream: a few more frames of writing, then the process dies without closing anything.
    for (int i = 0; i < 5; ++i)
        Frame(connection, objects, 1);
    std::raise(SIGKILL);
}

TEST_F(ConnectionTwoProcesses, ObjectsReplicateBothWaysOverSocketsAndAKilledPeerIsDropped)
{
    RunHost("sockets");
}

TEST_F(ConnectionTwoProcesses, ObjectsReplicateBothWaysOverTheHubAndAKilledPeerIsDropped)
{
    RunHost("steam");
}

TEST_F(ConnectionTwoProcesses, DISABLED_ClientPeer)
{
    SPeerArguments args;
    ASSERT_TRUE(ParsePeerArguments(&args));
    RunClient(args);
}
