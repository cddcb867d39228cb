// The owner event: this peer's listeners told at once, the wire form (16-bit id, packed length, payload),
// the other side's listeners told once, and malformed or foreign events dropped before their payload.
#include "tests/net/NetworkTableFixture.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkOwnerEvent.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/WDM2Connection.h"
#include "support/LogCapture.h"

#include <array>

using nettest::CNetworkTableTest;
using Network::CNetworkOwnerEvent;

namespace
{
// One call to the listener, copied so that it can be checked after the call. A null pointer and an
// empty buffer both leave the payload empty, so bNull keeps them apart.
struct SHeard
{
    int32_t nId = 0;
    std::vector<uint8_t> payload;
    bool bNull = false;
    int32_t nLength = 0;
};

class CRecordingListener : public CNetworkOwnerEvent::IListener
{
public:
    void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        SHeard heard{nEventId, {}, pData == nullptr, nLength};
        if (pData)
            heard.payload.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + nLength);
        m_Heard.push_back(heard);
    }
    std::vector<SHeard> m_Heard;
};

class COwnerEventTest : public CNetworkTableTest
{
protected:
    void SetUp() override
    {
        // The owner event is one object for the whole process, so its listeners are saved here and
        // put back in TearDown. The base fixture is set up before the event is attached and given
        // its shared owner.
        CNetworkTableTest::SetUp();
        CNetworkOwnerEvent& event = CNetworkOwnerEvent::Get();
        event.SaveListeners(m_apSaved.data());
        // An array of null pointers empties every slot, so the fixture's listener takes the first
        // one. The slot count in ListenerSlotsAndPayloadSizeAreBounded relies on that.
        event.RestoreListeners(std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners>{}.data());
        event.Reattach(Network::kPeerUnassigned);
        event.SetOwner(Network::kPeerUnassigned);
        ASSERT_TRUE(event.AddListener(&m_Listener));
        // This process plays peer 1. Peer 2 is the other side: what is sent to it is collected
        // with TakeChannelMessages, and Deliver hands in records as if it had sent them.
        SetLocalPeerId(1);
        OpenPeer(2);
        Network::CNetworkSessions::Get().SetPeerPresent(2, true);
    }
    void TearDown() override
    {
        Network::CNetworkSessions::Get().SetPeerPresent(2, false);
        // This must happen before the fixture is destroyed, or the event would keep a pointer to
        // m_Listener after its end.
        CNetworkOwnerEvent::Get().RestoreListeners(m_apSaved.data());
        CNetworkTableTest::TearDown();
    }
    // An event as peer 2 would send it: id, packed length, then the bytes given.
    static std::vector<uint8_t> Record(uint16_t nId, int32_t nLength, const std::vector<uint8_t>& bytes)
    {
        // The id goes low byte first, so 342 (0x156) becomes 0x56, 0x01. The length is taken as
        // given and not from the bytes, which lets a test state one that does not match its
        // payload.
        std::vector<uint8_t> record{uint8_t(nId), uint8_t(nId >> 8)};
        uint8_t aPacked[5];
        const uint32_t n = Network::EncodePackedInt(nLength, aPacked);
        record.insert(record.end(), aPacked, aPacked + n);
        record.insert(record.end(), bytes.begin(), bytes.end());
        return record;
    }
    static bool Deliver(uint8_t nFrom, const std::vector<uint8_t>& record)
    {
        return Network::DeliverChannelMessage(nFrom, "CNetworkOwnerEvent", record.data(), uint32_t(record.size()));
    }

    std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners> m_apSaved{};
    CRecordingListener m_Listener;
};
} // namespace

TEST_F(COwnerEventTest, AnEventWithoutPayloadIsHeardHereAtOnceAndSentAsIdAndAZeroLength)
{
    ASSERT_TRUE(CNetworkOwnerEvent::Get().Send(342, nullptr, 0));
    ASSERT_EQ(m_Listener.m_Heard.size(), 1u) << "told here inside the send, once";
    EXPECT_EQ(m_Listener.m_Heard[0].nId, 342);
    EXPECT_TRUE(m_Listener.m_Heard[0].bNull);
    EXPECT_EQ(m_Listener.m_Heard[0].nLength, 0);
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u);
    // 342 travels as 86 and 1, and the packed zero length is a single 0 byte. No payload follows.
    EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{342 & 0xFF, 342 >> 8, 0}));
}

TEST_F(COwnerEventTest, TheOtherSideHearsThePayloadAndAnIdAbove65535AsItsLow16Bits)
{
    const uint8_t aPayload[3] = {7, 8, 9};
    ASSERT_TRUE(CNetworkOwnerEvent::Get().Send(70000, aPayload, 3));
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u);
    // 70000 is 65536 + 4464, so the id on the wire is 4464. The length and the three payload bytes
    // are not affected.
    EXPECT_EQ(sent[0].Bytes, Record(70000 & 0xFFFF, 3, {7, 8, 9}));

    // The send above has already told this listener. Clearing it leaves only what the delivery
    // adds.
    m_Listener.m_Heard.clear();
    ASSERT_TRUE(Deliver(2, sent[0].Bytes));
    ASSERT_EQ(m_Listener.m_Heard.size(), 1u);
    EXPECT_EQ(m_Listener.m_Heard[0].nId, 70000 & 0xFFFF);
    EXPECT_EQ(m_Listener.m_Heard[0].payload, (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(COwnerEventTest, MalformedOrForeignEventsAreDroppedBeforeTheirPayloadAndLogged)
{
    // Each record breaks one rule: 1537 is one past the largest payload, -1 is no length, 8 bytes
    // are promised where 3 follow, and one byte is half an id. The last record is well formed, so
    // only its sender, peer 5, can cause the refusal.
    const struct
    {
        const char* pCase;
        uint8_t nFrom;
        std::vector<uint8_t> record;
    } cases[] = {
        {"length 1537", 2, Record(342, 1537, std::vector<uint8_t>(1537, 1))},
        {"length -1", 2, Record(342, -1, {1, 2, 3, 4})},
        {"payload cut short", 2, Record(342, 8, {1, 2, 3})},
        {"id cut short", 2, {0x56}},
        {"a peer not connected", 5, Record(342, 0, {})},
    };
    for (const auto& c : cases)
    {
        m_Listener.m_Heard.clear();
        // A drop has to show in three ways: the delivery returns false, no listener is called, and
        // the log names the event.
        const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(Deliver(c.nFrom, c.record)) << c.pCase; });
        EXPECT_TRUE(m_Listener.m_Heard.empty()) << c.pCase;
        EXPECT_NE(log.find("CNetworkOwnerEvent"), std::string::npos) << c.pCase;
    }
    // The largest payload passes.
    ASSERT_TRUE(Deliver(2, Record(342, 1536, std::vector<uint8_t>(1536, 4))));
    ASSERT_EQ(m_Listener.m_Heard.size(), 1u);
    EXPECT_EQ(m_Listener.m_Heard[0].nLength, 1536);
}

TEST_F(COwnerEventTest, ListenerSlotsAndPayloadSizeAreBounded)
{
    // One more listener than there are free slots, since the fixture's own already holds one. The
    // last of them must be refused.
    std::vector<CRecordingListener> others(CNetworkOwnerEvent::kMaxListeners);
    int32_t nTaken = 0;
    for (CRecordingListener& other : others)
        nTaken += CNetworkOwnerEvent::Get().AddListener(&other) ? 1 : 0;
    EXPECT_EQ(nTaken, CNetworkOwnerEvent::kMaxListeners - 1) << "the first slot holds the fixture's";
    const std::vector<uint8_t> big(CNetworkOwnerEvent::kMaxPayload + 1, 0);
    // The size is checked before anything else happens: neither the listener here nor peer 2 gets
    // any part of a payload that is one byte too long.
    EXPECT_FALSE(CNetworkOwnerEvent::Get().Send(1, big.data(), int32_t(big.size())));
    EXPECT_TRUE(m_Listener.m_Heard.empty());
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty());
    ASSERT_TRUE(CNetworkOwnerEvent::Get().Send(1, nullptr, 0));
    EXPECT_EQ(others[0].m_Heard.size(), 1u);
    // Indexes 0 to kMaxListeners - 2 were accepted, so this is the last listener with a slot and
    // others.back() is the one without.
    EXPECT_EQ(others[CNetworkOwnerEvent::kMaxListeners - 2].m_Heard.size(), 1u);
    EXPECT_TRUE(others.back().m_Heard.empty()) << "refused";
}

TEST_F(COwnerEventTest, AConnectionHearsOwnerEventsWhileItExistsAndAListenerIsListedOnce)
{
    // Adding a listener again succeeds but takes no second slot. The count of three at the end of
    // the test would be higher if it did.
    EXPECT_TRUE(CNetworkOwnerEvent::Get().AddListener(&m_Listener)) << "already listed";
    {
        // The connection listens from its construction to its destruction without being added
        // here. The inner block ends its life before the last event is sent.
        Network::CWDM2Connection connection(4);
        // -1 means that no event has been heard yet.
        EXPECT_EQ(connection.GetLastOwnerEventId(), -1);
        ASSERT_TRUE(CNetworkOwnerEvent::Get().Send(342, nullptr, 0));
        EXPECT_EQ(connection.GetOwnerEventsHeard(), 1);
        EXPECT_EQ(connection.GetLastOwnerEventId(), 342);
        ASSERT_TRUE(Deliver(2, Record(17, 0, {})));
        EXPECT_EQ(connection.GetOwnerEventsHeard(), 2) << "a peer's event too";
        EXPECT_EQ(connection.GetLastOwnerEventId(), 17);
    }
    // The connection has gone: the next event reaches the remaining listeners only (no stale slot).
    ASSERT_TRUE(CNetworkOwnerEvent::Get().Send(5, nullptr, 0));
    // The three events are 342 sent here, 17 delivered from peer 2 and 5 sent after the connection
    // has gone.
    ASSERT_EQ(m_Listener.m_Heard.size(), 3u) << "the fixture's listener once per event";
    EXPECT_EQ(m_Listener.m_Heard[2].nId, 5);
}
