// The owner event between two test processes over a loopback socket: each peer's event reaches the other
// peer's listeners once, with its payload.
#include "tests/net/NetworkTableFixture.h"
#include "tests/net/TwoProcessesLink.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkOwnerEvent.h"
#include "net/session/NetworkSessions.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"

#include <array>
#include <atomic>
#include <thread>

using namespace twoprocesses;
using Network::CNetworkOwnerEvent;

namespace
{
// Both processes use these two ids with the roles swapped: what is local in one is the other peer
// in the second.
constexpr uint8_t kFirstPeer = 1, kSecondPeer = 2;
constexpr int32_t kEventId = 342;

class CHeardListener : public CNetworkOwnerEvent::IListener
{
public:
    void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        // Only the test's own event with a four-byte payload counts, so the number of values is
        // the number of times it was heard.
        if (nEventId != kEventId || nLength != 4 || !pData)
            return;
        int32_t nValue = 0;
        // Copied because the payload is plain bytes and need not be aligned for an int32_t.
        std::memcpy(&nValue, pData, 4);
        m_Values.push_back(nValue);
    }
    std::vector<int32_t> m_Values;
};

class OwnerEventTwoProcesses : public nettest::CNetworkTableTest
{
protected:
    // The part of a set-up that depends on which peer the process plays, so each test body calls
    // it once it knows. The listeners already present are saved and replaced by this fixture's
    // one.
    void JoinAs(uint8_t nLocal, uint8_t nOther)
    {
        CNetworkOwnerEvent& event = CNetworkOwnerEvent::Get();
        event.SaveListeners(m_apSaved.data());
        event.RestoreListeners(std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners>{}.data());
        event.Reattach(Network::kPeerUnassigned);
        event.SetOwner(Network::kPeerUnassigned);
        event.AddListener(&m_Listener);
        SetLocalPeerId(nLocal);
        OpenPeer(nOther);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        // From here on TearDown knows that there is something to undo.
        m_nOther = nOther;
    }
    void TearDown() override
    {
        // 255 means that JoinAs never ran, as when the second peer's test is skipped. Restoring
        // then would replace the real listeners with the empty m_apSaved.
        if (m_nOther != 255)
        {
            Network::CNetworkSessions::Get().SetPeerPresent(m_nOther, false);
            CNetworkOwnerEvent::Get().RestoreListeners(m_apSaved.data());
        }
        CNetworkTableTest::TearDown();
    }
    static void SendValue(int32_t nValue)
    {
        CNetworkOwnerEvent::Get().Send(kEventId, &nValue, 4);
    }
    std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners> m_apSaved{};
    CHeardListener m_Listener;
    uint8_t m_nOther = 255;
};
} // namespace

TEST_F(OwnerEventTwoProcesses, EachPeersEventReachesTheOtherPeersListenersOnce)
{
    JoinAs(kFirstPeer, kSecondPeer);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    // The other process runs the disabled test below, chosen by its full name. The names must stay
    // in step if either the fixture or the test is renamed.
    bool bConnected = peer.Start(link, "test_net", "OwnerEventTwoProcesses.DISABLED_SecondPeerProcess");
    if (bConnected)
    {
        SendValue(11);
        bConnected = link.Flush(kSecondPeer);
    }
    // The second peer reports what its listener heard, then sends its own event.
    while (bConnected && !Expired(peer.m_End) && (link.m_Reports.empty() || m_Listener.m_Values.size() < 2))
        bConnected = link.Pump(kSecondPeer, 100);
    // The wait above ends when both the report and the second value are in, when the deadline
    // passes or when the link drops. A lost message therefore shows up as a failed check here and
    // not as a hang.
    EXPECT_EQ(peer.Finish(link), 0) << "the other peer's own checks";
    ASSERT_EQ(link.m_Reports.size(), 1u);
    // A report is two bytes: how many values the other listener heard, then the first of them.
    EXPECT_EQ(link.m_Reports[0], (std::vector<uint8_t>{1, 11})) << "heard once, with its payload";
    EXPECT_EQ(m_Listener.m_Values, (std::vector<int32_t>{11, 22})) << "its own at once, the other's once";
}

// The second peer's side, run only by the test above in a process of its own.
TEST_F(OwnerEventTwoProcesses, DISABLED_SecondPeerProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    // Without a port there is no first peer to connect to. The skip comes before JoinAs, so the
    // process-wide event is left untouched.
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kSecondPeer, kFirstPeer);
    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    while (bConnected && !Expired(end) && m_Listener.m_Values.empty())
        bConnected = link.Pump(kFirstPeer, 100);
    // Anything more that arrives would be heard twice.
    for (int i = 0; i < 5 && bConnected; ++i)
        bConnected = link.Pump(kFirstPeer, 20);
    ASSERT_FALSE(m_Listener.m_Values.empty());
    // The report goes before this peer's own event and holds the count taken after the extra
    // pumps, so a second copy of 11 would arrive as {2, 11}.
    ASSERT_TRUE(link.SendReport({uint8_t(m_Listener.m_Values.size()), uint8_t(m_Listener.m_Values[0])}));
    SendValue(22);
    ASSERT_TRUE(link.Flush(kFirstPeer));
    // Stay on the link until the first peer closes it or the deadline passes, so that it can still
    // read the report and the event before this process ends.
    while (link.Pump(kFirstPeer, 100) && !Expired(end))
    {
    }
}
