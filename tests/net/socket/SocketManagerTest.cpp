// The socket managers' records: the plain manager's datagram ports and polls, the Steam manager's pending
// requests, message limits and connections by user id, and the 64-record table.
#include "net/socket/Socket.h"
#include "net/socket/SocketManagerPC.h"
#include "net/socket/SocketManagerSteam.h"
#include "support/LogCapture.h"
#include "platform/socket/SocketPC.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

TEST(SocketManagerPC, ADatagramSocketMadeFromAStreamMovesItsPortUpWhenBothAreEqual)
{
    Network::Socket listener, client, server;
    // Port 0 leaves the choice to the system, so the test cannot collide with a port in use;
    // GetLocalPort then tells the client where to connect.
    ASSERT_TRUE(listener.Create(0));
    ASSERT_TRUE(listener.Listen("127.0.0.1"));
    ASSERT_TRUE(client.Create(0));
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.GetLocalPort()));
    // The wait ends as soon as the connection is pending; the minute is only a ceiling. Accept
    // then fills server, the stream that the datagram socket is made from.
    ASSERT_TRUE(listener.Poll(60000));
    ASSERT_TRUE(listener.Accept(server));
    Network::SocketUDP datagram;
    const uint16_t nPort = uint16_t(listener.GetLocalPort() + 10);
    // The same port is passed twice to force the equal case. With a listener on 50000, both
    // arguments are 50010 and the datagram socket ends up on 50011.
    ASSERT_TRUE(datagram.CreateFrom(server, nPort, nPort));
    EXPECT_EQ(datagram.GetLocalPort(), nPort + 1);
    EXPECT_EQ(datagram.GetMaxMessageSize(), Network::kDatagramMaxMessage);
    EXPECT_EQ(server.GetMaxMessageSize(), 0u) << "streams have no limit";
}

TEST(SocketManagerPC, AListenerWhoseBindIsRefusedFailsAndLogsTheAddressAndTheCause)
{
    // A listener told to bind an address this machine does not have (192.0.2.1, kept for documentation): its
    // bind is refused, the refusal is logged with the address, the port and the system's words, and it never
    // listens on an address and port of the system's choice. Nothing is sent anywhere.
    Network::Socket listener;
    ASSERT_TRUE(listener.Create(4242));
    // Starts as true so that the check below passes only if Listen really returned false.
    bool bListening = true;
    const std::string log = testsupport::CaptureLog([&] { bListening = listener.Listen("192.0.2.1"); });
    EXPECT_FALSE(bListening);
    char aCause[128];
    // The expected cause comes from the platform's own text for this error, since the wording
    // differs between systems.
    PlatformSocketErrorText(EADDRNOTAVAIL, aCause, sizeof(aCause));
    EXPECT_NE(log.find(std::string("a stream socket cannot bind 192.0.2.1:4242: ") + aCause), std::string::npos) << log;
    EXPECT_NE(log.find("listening on 192.0.2.1 failed"), std::string::npos) << log;
    EXPECT_EQ(listener.GetLocalPort(), 0) << "no port of the system's choice";
}

TEST(SocketManagerPC, APollWithNoOpenSocketStillPollsAndConnectOutsideCreatedDoesNothing)
{
    Network::SocketManagerPC manager;
    EXPECT_TRUE(manager.Poll());
    EXPECT_EQ(manager.GetLastPollCount(), 0u);
    // A record can be taken without a socket object, which lets these tests drive the manager by
    // index alone.
    const int32_t nIndex = manager.RegisterSocket(nullptr);
    ASSERT_GE(nIndex, 0);
    // The record is registered but no stream or datagram socket was created for it, so Connect
    // reports success, opens nothing and leaves the state as it was.
    EXPECT_TRUE(manager.Connect(nIndex, "127.0.0.1", 1)) << "state 1: true and nothing done";
    EXPECT_EQ(manager.GetState(nIndex), Network::e_SocketRegistered);
    manager.UnregisterSocket(nIndex);
}

TEST(SocketManagerPC, The65thSocketIsRefusedAndABadBindAddressIsKeptOut)
{
    Network::SocketManagerPC manager;
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < Network::kSocketRecords; ++i)
        indices.push_back(manager.RegisterSocket(nullptr));
    // Free records are handed out in rising order from an empty table, so the last index is one
    // below the record count.
    EXPECT_EQ(indices.back(), Network::kSocketRecords - 1);
    const std::string log = testsupport::CaptureLog([&] { EXPECT_EQ(manager.RegisterSocket(nullptr), -1); });
    EXPECT_NE(log.find("64"), std::string::npos);
    // 300 does not fit in one part of an IPv4 address. The refused text leaves the bind address at
    // 0, and the valid one after it is still taken.
    EXPECT_FALSE(manager.SetBindAddressText("127.0.0.300"));
    EXPECT_EQ(manager.GetBindAddress(), 0u);
    EXPECT_TRUE(manager.SetBindAddressText("127.0.0.2"));
    EXPECT_NE(manager.GetBindAddress(), 0u);
}

TEST(SocketManagerSteam, The33rdPendingRequestDropsTheOldestAndConnectedUsersAskNothing)
{
    // Both Steam tests reach their manager through this accessor instead of building their own, so
    // each must unregister its records at the end or they would stay taken for later tests.
    Network::SocketManagerSteam& manager = Network::GetSocketManagerSteamImpl();
    const int32_t nListener = manager.RegisterSocket(nullptr);
    const int32_t nStream = manager.RegisterSocket(nullptr);
    ASSERT_GE(nStream, 0);
    ASSERT_TRUE(manager.CreateStream(nListener, 0));
    // Success is 0 here, unlike the true that Listen of a plain socket returns.
    ASSERT_EQ(manager.Listen(nListener), 0);
    // The queue holds 32 requests. The 33rd pushes out user 1, which leaves users 2 to 33 waiting
    // in order of arrival.
    for (uint64_t nUser = 1; nUser <= 33; ++nUser)
        manager.OnSessionRequest(nUser);
    EXPECT_EQ(manager.GetPendingCount(nListener), 32u);
    EXPECT_TRUE(manager.IsReadable(nListener));
    // Accept takes the oldest waiting request, user 2, and binds it to the stream's record; 32 - 1
    // = 31 remain.
    ASSERT_TRUE(manager.Accept(nListener, nStream));
    EXPECT_EQ(manager.GetRemote(nStream), 2u) << "user 1 was dropped";
    EXPECT_EQ(manager.GetPendingCount(nListener), 31u);
    // A user who already has a connection is not queued again, so the count stays at 31.
    manager.OnSessionRequest(2);
    EXPECT_EQ(manager.GetPendingCount(nListener), 31u) << "user 2 is connected";
    EXPECT_EQ(manager.GetMaxMessageSize(nStream), Network::kSteamStreamMaxMessage);
    manager.UnregisterSocket(nStream);
    manager.UnregisterSocket(nListener);
}

TEST(SocketManagerSteam, ConnectTakesTheDecimalUserIdWithoutTraffic)
{
    Network::SocketManagerSteam& manager = Network::GetSocketManagerSteamImpl();
    const int32_t nIndex = manager.RegisterSocket(nullptr);
    ASSERT_TRUE(manager.CreateDatagram(nIndex, 0));
    EXPECT_EQ(manager.GetMaxMessageSize(nIndex), Network::kSteamDatagramMaxMessage);
    // The address text is the peer's user id in decimal. The id needs more than 32 bits, so the
    // comparison below also shows that it is kept whole.
    ASSERT_TRUE(manager.Connect(nIndex, "76561197960287930", 0));
    EXPECT_EQ(manager.GetRemote(nIndex), 76561197960287930ull);
    // The record counts as open and writable straight after Connect, with no answer from the peer
    // needed.
    EXPECT_TRUE(manager.IsOpen(nIndex));
    EXPECT_TRUE(manager.IsWritable(nIndex));
    manager.Close(nIndex); // no reader: returns at once
    EXPECT_FALSE(manager.IsOpen(nIndex));
    manager.UnregisterSocket(nIndex);
}
