// Triggers, reliable events and switches: firings seen for one tick each, local handling without a session,
// shared triggers sent by whoever fires them, switch edges on both sides, and records that do not read.
#include "tests/net/NetworkTableFixture.h"
#include "net/object/NetworkLayer.h"
#include "net/object/ReliableEvent.h"
#include "support/LogCapture.h"

using nettest::CNetworkTableTest;

namespace
{
class CTestTrigger : public Network::BaseTrigger
{
public:
    // Flag 0 keeps the trigger out of the object table, so each test picks the owner through
    // Register.
    CTestTrigger() : Network::BaseTrigger(0) {}
    void OnEvent() override { ++m_nEvents; }
    int m_nEvents = 0;
};

// Carries one int; OnEvent keeps the value with its sender.
class CTestEvent : public Network::ReliableEvent
{
public:
    CTestEvent() : Network::ReliableEvent(0) {}
    void WritePayload(Network::INetworkBufferOut& out, uint8_t) override { out.WriteInt(m_nValue); }
    void OnEvent() override
    {
        // The sender is noted with the value because it is what tells a local firing from a
        // received one: kPeerNone without a session, 2 for a record from peer 2.
        m_Seen.push_back({GetSender(), m_nValue});
    }
    int32_t m_nValue = 0;
    std::vector<std::pair<uint8_t, int32_t>> m_Seen;

protected:
    bool ReadRecord(Network::INetworkBufferIn& in) override
    {
        // The same field is written and read, so an event can be handed its own record as if
        // another peer had sent it. Returning false for a short read keeps OnEvent from running.
        in.ReadInt(&m_nValue);
        return !in.HasReadFailed();
    }
};

class CTriggerTest : public CNetworkTableTest
{
protected:
    void TearDown() override
    {
        // Several tests mark peer 2 as present and rely on this to undo it. A test that adds
        // another peer has to remove that one itself.
        Network::CNetworkSessions::Get().SetPeerPresent(2, false);
        CNetworkTableTest::TearDown();
    }
    // The registry's tick, as the network tick runs it.
    static void Tick() { Network::TickTriggerRegistry(); }
};
} // namespace

TEST_F(CTriggerTest, ATriggerFiredThreeTimesIsSeenInThreeTicksThenLeavesTheRegistry)
{
    CTestTrigger trigger;
    trigger.Register(Network::kPeerUnassigned);
    // Firings are counted and not merged: each one keeps HasFired true for a tick of its own, so
    // three in a row last for three ticks.
    trigger.Fire(Network::kAllPeers, false);
    trigger.Fire(Network::kAllPeers, false);
    trigger.Fire(Network::kAllPeers, false);
    EXPECT_FALSE(trigger.HasFired()) << "seen from the next tick on";
    // Taken after the firings, while the trigger is still listed, so that the last check can see
    // exactly one entry leave.
    const int32_t nListed = Network::GetTriggerRegistryCount();
    for (int i = 0; i < 3; ++i)
    {
        Tick();
        EXPECT_TRUE(trigger.HasFired()) << "tick " << i;
    }
    // The fourth tick finds no firing left. It clears the fired state and takes the trigger off
    // the registry, which resets its id to -1.
    Tick();
    EXPECT_FALSE(trigger.HasFired());
    EXPECT_EQ(trigger.GetRegistryId(), -1);
    EXPECT_EQ(Network::GetTriggerRegistryCount(), nListed - 1);
}

TEST_F(CTriggerTest, WithoutASessionAnEventIsHandledHereAndNothingIsSent)
{
    // The channel to peer 2 is open, so it is the missing local peer id, not a missing receiver,
    // that keeps the event here.
    OpenPeer(2);
    CTestEvent event;
    event.Register(Network::kPeerUnassigned);
    event.m_nValue = 42;
    event.Fire(Network::kAllPeers, true);
    ASSERT_EQ(event.m_Seen.size(), 1u);
    EXPECT_EQ(event.m_Seen[0], std::make_pair(Network::kPeerNone, 42));
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty());
}

TEST_F(CTriggerTest, AnEventOutsideTheTableIsHandledHereAtOnce)
{
    // Never registered: its owner is nobody, as is this peer offline; it cannot travel, so it must not wait.
    CTestEvent event;
    event.m_nValue = 7;
    event.Fire(Network::kAllPeers, true);
    ASSERT_EQ(event.m_Seen.size(), 1u);
    EXPECT_EQ(event.m_Seen[0].second, 7);
}

TEST_F(CTriggerTest, ASharedEventGoesFromWhicheverPeerFiresItAndIsReadOnTheOtherSide)
{
    SetLocalPeerId(1);
    OpenPeer(2);
    Network::CNetworkSessions::Get().SetPeerPresent(2, true);
    CTestEvent event;
    // kPeerUnassigned makes the event shared: peer 1 may send it and peer 2's firing is accepted,
    // though neither owns it.
    event.Register(Network::kPeerUnassigned);
    event.m_nValue = 7;
    event.Fire(Network::kAllPeers, true);
    ASSERT_EQ(event.m_Seen.size(), 1u) << "after = true: handled here too";
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u);
    // The record is the int alone, four bytes with the lowest first.
    EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{7, 0, 0, 0}));

    // The other side's firing, as received; a record cut short is not handled.
    Network::DeliverChannelMessage(2, "ReliableEvent", sent[0].Bytes.data(), 4);
    ASSERT_EQ(event.m_Seen.size(), 2u);
    EXPECT_EQ(event.m_Seen[1], std::make_pair(uint8_t(2), 7));
    // Two of the four bytes make ReadRecord fail, so the event is logged as dropped and the count
    // stays at two.
    const std::string log = testsupport::CaptureLog([&] { Network::DeliverChannelMessage(2, "ReliableEvent", sent[0].Bytes.data(), 2); });
    EXPECT_EQ(event.m_Seen.size(), 2u);
    EXPECT_NE(log.find("dropped"), std::string::npos);
    // A peer outside the session is not heard.
    Network::DeliverChannelMessage(5, "ReliableEvent", sent[0].Bytes.data(), 4);
    EXPECT_EQ(event.m_Seen.size(), 2u);
}

TEST_F(CTriggerTest, AnOwnedTriggerIsSentOnlyByItsOwner)
{
    SetLocalPeerId(1);
    OpenPeer(2);
    CTestTrigger trigger;
    // Peer 2 owns the trigger while this process is peer 1, so firing it here sends nothing. After
    // SetOwner(1) the same call sends one message.
    trigger.Register(2);
    trigger.Fire(Network::kAllPeers, false);
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty()) << "peer 2 owns it";
    trigger.SetOwner(1);
    trigger.Fire(Network::kAllPeers, false);
    EXPECT_EQ(Network::TakeChannelMessages(2).size(), 1u);
}

TEST_F(CTriggerTest, AnEventOnePeerOwnsIsHeardFromThatPeerOnly)
{
    SetLocalPeerId(1);
    OpenPeer(2);
    OpenPeer(3);
    // Both peers are in the session, so ownership is the only thing that can decide between their
    // otherwise identical records.
    Network::CNetworkSessions::Get().SetPeerPresent(2, true);
    Network::CNetworkSessions::Get().SetPeerPresent(3, true);
    CTestEvent event;
    event.Register(3);
    const uint8_t aRecord[4] = {9, 0, 0, 0};
    const std::string log = testsupport::CaptureLog([&] {
        EXPECT_FALSE(Network::DeliverChannelMessage(2, "ReliableEvent", aRecord, 4));
    });
    EXPECT_TRUE(event.m_Seen.empty());
    EXPECT_NE(log.find("event from peer 2, the event is peer 3's, dropped"), std::string::npos) << log;
    EXPECT_TRUE(Network::DeliverChannelMessage(3, "ReliableEvent", aRecord, 4));
    ASSERT_EQ(event.m_Seen.size(), 1u);
    EXPECT_EQ(event.m_Seen[0], std::make_pair(uint8_t(3), 9));
    // TearDown removes only peer 2.
    Network::CNetworkSessions::Get().SetPeerPresent(3, false);
}

TEST_F(CTriggerTest, SwitchEdgesShowForOneTickOnBothSides)
{
    SetLocalPeerId(1);
    OpenPeer(2);
    Network::ReliableSwitch owned;
    owned.SetOwner(1);
    // A switch starts off, so this is no change: it neither sends a message nor makes an edge.
    owned.Set(false);
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty()) << "its present state: nothing sent";
    EXPECT_FALSE(owned.IsSwitchingOn() || owned.IsSwitchingOff());

    owned.Set(true);
    EXPECT_TRUE(owned.GetState());
    EXPECT_TRUE(owned.IsSwitchingOn()) << "the owner sees its edge at once";
    const std::vector<Network::SChannelMessage> on = Network::TakeChannelMessages(2);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].Bytes, (std::vector<uint8_t>{1}));
    Tick();
    EXPECT_FALSE(owned.IsSwitchingOn()) << "the edge lasts until the next tick";

    // The replica: on, then off, both before a tick: one edge per tick.
    Network::ReliableSwitch replica;
    replica.SetOwner(2);
    const uint8_t aOn[1] = {1}, aOff[1] = {0};
    // Both changes come from the owner and arrive before any tick. They are held and applied one
    // per tick, so a quick on and off is still seen as two edges and does not cancel out.
    Network::DeliverSlotUpdate(2, 0, replica.GetSlot(), 2, 0, replica.GetSessionNumber(), aOn, 1);
    Network::DeliverSlotUpdate(2, 0, replica.GetSlot(), 2, 0, replica.GetSessionNumber(), aOff, 1);
    // Nothing is applied on arrival. The replica's state changes in the tick, unlike the owner's,
    // which changes inside Set.
    EXPECT_FALSE(replica.GetState());
    Tick();
    EXPECT_TRUE(replica.IsSwitchingOn());
    EXPECT_TRUE(replica.GetState());
    Tick();
    EXPECT_TRUE(replica.IsSwitchingOff());
    EXPECT_FALSE(replica.GetState());
    Tick();
    EXPECT_FALSE(replica.IsSwitchingOn() || replica.IsSwitchingOff());

    // Another peer's change, or one without its value, sets nothing.
    Network::CNetworkSessions::Get().SetPeerPresent(3, true);
    const std::string log = testsupport::CaptureLog([&] {
        Network::DeliverSlotUpdate(3, 0, replica.GetSlot(), 2, 0, replica.GetSessionNumber(), aOn, 1);
        Network::DeliverSlotUpdate(2, 0, replica.GetSlot(), 2, 0, replica.GetSessionNumber(), aOn, 0);
    });
    Network::CNetworkSessions::Get().SetPeerPresent(3, false);
    // A change wrongly held from either update would be applied by this tick.
    Tick();
    EXPECT_FALSE(replica.GetState());
    EXPECT_FALSE(replica.IsSwitchingOn()) << "no change is pending";
    EXPECT_NE(log.find("ReliableSwitch: change from peer 3, the switch is peer 2's, dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("ReliableSwitch: change from peer 2 cut short, dropped"), std::string::npos) << log;
}
