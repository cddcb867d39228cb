// Stream sockets over the loopback address: a listening socket takes a connection, bytes travel both
// ways in order, a closed peer reads as the end, and connections that cannot be made fail plainly.
#include "net/socket/Socket.h"
#include "SocketPair.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <string>

namespace
{
// Waits (with a limit only a hung system reaches) for the socket's next data and reads it.
int32_t SocketTestRead(Network::Socket& socket, void* pBuffer, int32_t nSize)
{
    if (!socket.Poll(60000) || !socket.IsReadable())
        return -1;
    return socket.Read(pBuffer, nSize);
}

TEST(NetworkSocket, BytesTravelBothWaysInOrderOverLoopback)
{
    SSocketPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_TRUE(pair.client.WriteAll("hello", 5));
    char aBuffer[16] = {};
    int32_t nAt = 0;
    while (nAt < 5)
    {
        const int32_t n = SocketTestRead(pair.server, aBuffer + nAt, int32_t(sizeof(aBuffer)) - nAt);
        ASSERT_GT(n, 0);
        nAt += n;
    }
    EXPECT_EQ(std::string(aBuffer, 5), "hello");

    ASSERT_TRUE(pair.server.WriteAll("ok", 2));
    nAt = 0;
    while (nAt < 2)
    {
        const int32_t n = SocketTestRead(pair.client, aBuffer + nAt, int32_t(sizeof(aBuffer)) - nAt);
        ASSERT_GT(n, 0);
        nAt += n;
    }
    EXPECT_EQ(std::string(aBuffer, 2), "ok");
}

TEST(NetworkSocket, AClosedPeerReadsAsTheEndAndWritesFailWithoutASignal)
{
    SSocketPair pair;
    ASSERT_TRUE(pair.Open());
    pair.client.Shutdown();
    EXPECT_FALSE(pair.client.IsOpen());
    char c = 0;
    EXPECT_EQ(SocketTestRead(pair.server, &c, 1), 0);
    // Writing into a closed connection fails in the end; the process is never stopped by a signal.
    bool bFailed = false;
    for (int i = 0; i < 64 && !bFailed; ++i)
        bFailed = !pair.server.WriteAll("x", 1);
    EXPECT_TRUE(bFailed);
}

TEST(NetworkSocket, ACloseReturnsWhileThePeerKeepsSending)
{
    SSocketPair pair;
    ASSERT_TRUE(pair.Open());
    // The peer sends without end; only the closed connection stops it.
    std::atomic<bool> bPeerStopped{false};
    std::thread peer([&] {
        std::vector<char> block(4096, 'x');
        while (pair.client.WriteAll(block.data(), int32_t(block.size())))
        {
        }
        bPeerStopped = true;
    });
    std::string log = testsupport::CaptureLog([&] { pair.server.Close(); });
    EXPECT_FALSE(pair.server.IsOpen());
    EXPECT_NE(log.find("the peer still sends at the close"), std::string::npos) << log;
    peer.join();
    EXPECT_TRUE(bPeerStopped.load()) << "the peer's connection was closed under it";
}

TEST(NetworkSocket, NoPendingConnectionAcceptsNothing)
{
    Network::Socket listener, into;
    ASSERT_TRUE(listener.Create(0));
    ASSERT_TRUE(listener.Listen("127.0.0.1"));
    EXPECT_FALSE(listener.Accept(into));
    EXPECT_FALSE(into.IsOpen());
}

TEST(NetworkSocket, ConnectionsThatCannotBeMadeFailWithALogLine)
{
    // A port nobody listens on: a listener is opened and closed to find one.
    uint16_t nFreePort = 0;
    {
        Network::Socket probe;
        ASSERT_TRUE(probe.Create(0));
        ASSERT_TRUE(probe.Listen("127.0.0.1"));
        nFreePort = probe.GetLocalPort();
    }
    const struct
    {
        const char* pAddress;
        uint16_t nPort;
    } cases[] = {{"127.0.0.1", nFreePort}, {"not an address", 80}, {"", 80}, {nullptr, 80}};
    for (const auto& c : cases)
    {
        Network::Socket socket;
        ASSERT_TRUE(socket.Create(0));
        const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(socket.Connect(c.pAddress, c.nPort)); });
        EXPECT_NE(log.find("connecting to"), std::string::npos) << (c.pAddress ? c.pAddress : "(null)");
    }
    Network::Socket never;
    EXPECT_TRUE(never.Connect("127.0.0.1", nFreePort)) << "a socket never created: nothing to do";
    EXPECT_FALSE(never.IsOpen());
    EXPECT_FALSE(never.Poll(0));
}
} // namespace
