// The peer slots of a connection over loopback sockets: a full connection refuses one more, waiting peers
// are accepted one per update, a peer whose datagram socket closes is dropped once and takes the network
// state with it, and a connection being destroyed tells the protocol nothing.
#include "net/connection/BaseConnection.h"
#include "tests/net/NetworkTableFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Network::BaseConnection;

// The protocol's side: each event as a line "<event> <slot>".
class CRecordingConnection final : public BaseConnection
{
public:
    explicit CRecordingConnection(uint32_t nSlots, std::vector<std::string>* pEvents)
        : BaseConnection(nSlots), m_pEvents(pEvents)
    {
    }
    ~CRecordingConnection() override = default;

protected:
    void OnPeerConnected(uint32_t nSlot, Network::INetworkBufferIn*, Network::INetworkBufferOut*) override
    {
        Add("connected", nSlot);
    }
    void OnAllDisconnected() override { Add("all disconnected", 0); }
    void OnClosed() override { Add("closed", 0); }
    void OnPeerAccepted(uint32_t nSlot) override { Add("accepted", nSlot); }
    void OnPeerDisconnected(uint32_t nSlot) override { Add("disconnected", nSlot); }
    void OnUpdate() override {}
    void OnConnectFailed(uint32_t nSlot) override { Add("failed", nSlot); }

private:
    void Add(const char* pEvent, uint32_t nSlot) { m_pEvents->push_back(std::string(pEvent) + " " + std::to_string(nSlot)); }
    std::vector<std::string>* m_pEvents;
};

class BaseConnectionTest : public nettest::CNetworkTableTest
{
protected:
    // Updates (polling the sockets first) until the predicate holds; the limit only a hung system reaches.
    template <typename F>
    bool UpdateUntil(BaseConnection& connection, F done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < limit)
        {
            SocketPoll();
            connection.Update();
            std::this_thread::yield();
        }
        return done();
    }
    std::vector<std::string> m_hostEvents, m_joinerEvents;
};

TEST_F(BaseConnectionTest, WaitingPeersAreAcceptedOnePerUpdateAndAFullConnectionRefusesAnother)
{
    CRecordingConnection host(2, &m_hostEvents);
    ASSERT_TRUE(host.Listen(0, 0));
    const uint16_t nPort = host.GetListenPort();
    ASSERT_NE(nPort, 0);
    CRecordingConnection joiner(2, &m_joinerEvents);
    Network::SAddress address;
    address.SetText("127.0.0.1");
    ASSERT_TRUE(joiner.Connect(address, nPort, 0, 0));
    ASSERT_TRUE(joiner.Connect(address, nPort, 0, 0));
    EXPECT_FALSE(joiner.Connect(address, nPort, 0, 0)) << "both slots are active";
    ASSERT_TRUE(UpdateUntil(joiner, [&] { return m_joinerEvents.size() == 2; }));
    // The two workers may end in either order.
    std::sort(m_joinerEvents.begin(), m_joinerEvents.end());
    EXPECT_EQ(m_joinerEvents, (std::vector<std::string>{"connected 0", "connected 1"}));
    EXPECT_TRUE(IsNetworkActive());

    // Both peers wait on the listening socket: one update accepts the first, the next update the second.
    ASSERT_TRUE(UpdateUntil(host, [&] { return !m_hostEvents.empty(); }));
    EXPECT_EQ(m_hostEvents, (std::vector<std::string>{"accepted 0"}));
    EXPECT_EQ(host.GetActiveCount(), 1u);
    ASSERT_TRUE(UpdateUntil(host, [&] { return m_hostEvents.size() == 2; }));
    EXPECT_EQ(m_hostEvents[1], "accepted 1");
    EXPECT_EQ(host.GetActiveCount(), 2u);
}

TEST_F(BaseConnectionTest, APeerWhoseDatagramSocketClosesIsDroppedOnceAndTheLastTakesTheNetworkStateWithIt)
{
    CRecordingConnection host(2, &m_hostEvents);
    ASSERT_TRUE(host.Listen(0, 0));
    CRecordingConnection joiner(1, &m_joinerEvents);
    Network::SAddress address;
    address.SetText("127.0.0.1");
    ASSERT_TRUE(joiner.Connect(address, host.GetListenPort(), 0, 0));
    ASSERT_TRUE(UpdateUntil(joiner, [&] { return !m_joinerEvents.empty(); }));
    ASSERT_TRUE(UpdateUntil(host, [&] { return !m_hostEvents.empty(); }));
    ASSERT_TRUE(IsNetworkActive());

    // The host's datagram socket of that peer ends while its stream stays open. It is shut, not closed:
    // the slot's reader thread still reads it, and a closed handle could be reused under that read.
    host.GetPeerSocket(0, 1)->Shutdown();
    ASSERT_TRUE(UpdateUntil(host, [&] { return m_hostEvents.size() >= 2; }));
    host.Update();
    EXPECT_EQ(m_hostEvents, (std::vector<std::string>{"accepted 0", "disconnected 0"}));
    EXPECT_FALSE(host.IsPeerActive(0));
    EXPECT_EQ(host.GetActiveCount(), 0u);
    EXPECT_FALSE(IsNetworkActive());
    EXPECT_FALSE(IsReplicationOn());
}

TEST_F(BaseConnectionTest, ADestroyedConnectionTellsTheProtocolNothing)
{
    {
        CRecordingConnection host(2, &m_hostEvents);
        ASSERT_TRUE(host.Listen(0, 0));
        CRecordingConnection joiner(1, &m_joinerEvents);
        Network::SAddress address;
        address.SetText("127.0.0.1");
        ASSERT_TRUE(joiner.Connect(address, host.GetListenPort(), 0, 0));
        ASSERT_TRUE(UpdateUntil(joiner, [&] { return !m_joinerEvents.empty(); }));
        ASSERT_TRUE(UpdateUntil(host, [&] { return !m_hostEvents.empty(); }));
        m_hostEvents.clear();
        m_joinerEvents.clear();
    }
    EXPECT_TRUE(m_hostEvents.empty());
    EXPECT_TRUE(m_joinerEvents.empty());
}
} // namespace
