// Visible state: position, orientation and further values written from the scene instance and read into
// it on the datagram channel; stale updates dropped by sequence; an empty slot or non-finite values never
// written; an instance-owner event delivered here when its target is this peer, or sent to that peer only.
#include "game/entities/network/NetworkInstanceOwnerEvent.h"
#include "game/entities/network/NetworkVisibleInterface.h"
#include "game/entities/network/PackList.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkSessions.h"
#include "net/NetworkTableFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
CKelvarInstance* s_pInstance = nullptr; // the one instance the lookup knows, id 5

CKelvarInstance* LookUp(int32_t nId)
{
    return (nId & 0xFFFFFF) == 5 ? s_pInstance : nullptr;
}

class CVisibleStateTest : public nettest::CNetworkTableTest
{
protected:
    // The table fixture's set-up and tear-down without its table resets: the objects the entity layer keeps
    // registered for the whole process (its event and replication channels) keep their slots.
    void SetUp() override
    {
        SetNetworkFrameDeltaSource(&nettest::SteppedDeltaSource);
        nettest::SteppedDelta() = 1.0 / 60.0;
        s_pInstance = &m_Instance;
        m_pfnPrevious = CNetworkVisibleInterface::SetInstanceLookup(&LookUp);
        SetLocalPeerId(1);
        OpenPeer(2);
        Network::CNetworkSessions::Get().SetPeerPresent(2, true);
    }
    void TearDown() override
    {
        Network::CNetworkSessions::Get().SetPeerPresent(2, false);
        CNetworkVisibleInterface::SetInstanceLookup(m_pfnPrevious);
        s_pInstance = nullptr;
        for (uint8_t nPeer : m_Opened)
            Network::CloseLoopbackPeer(nPeer);
        SetLocalPeerId(Network::kPeerNone);
        Network::SetCurrentSessionNumber(1);
        ResetNetworkState();
        SetNetworkFrameDeltaSource(nullptr);
    }
    static std::vector<uint8_t> Position(float x, float y, float z)
    {
        std::vector<uint8_t> bytes(12);
        const float a[3] = {x, y, z};
        std::memcpy(bytes.data(), a, 12);
        return bytes;
    }
    CKelvarInstance m_Instance;
    CNetworkVisibleInterface::FInstanceLookup m_pfnPrevious = nullptr;
};
} // namespace

TEST_F(CVisibleStateTest, ThePositionTravelsAndStaleOrForeignUpdatesAreNotWritten)
{
    m_Instance.m_vPosition = SVec3{1.0f, 2.0f, 3.0f};
    CNetworkVisibleInterface visible(5, true, false, false);
    ASSERT_TRUE(visible.IsRegistered()) << "registers at construction";
    EXPECT_EQ(visible.GetPayloadBytes(), 12u);
    visible.Send(Network::kAllPeers, true);
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Bytes, Position(1.0f, 2.0f, 3.0f));

    // Writing made the object ours; from here on it is peer 2's, whose updates it reads.
    EXPECT_EQ(visible.GetOwner(), 1);
    visible.SetOwner(2);
    const int16_t nSlot = visible.GetSlot();
    const uint8_t nSession = visible.GetSessionNumber();
    const std::vector<uint8_t> newer = Position(7.0f, 8.0f, 9.0f), older = Position(-1.0f, -1.0f, -1.0f);
    ASSERT_TRUE(Network::DeliverSlotUpdate(2, 1, nSlot, 255, 5, nSession, newer.data(), 12));
    EXPECT_EQ(m_Instance.m_vPosition, SVec3(7.0f, 8.0f, 9.0f));
    EXPECT_FALSE(Network::DeliverSlotUpdate(2, 1, nSlot, 255, 4, nSession, older.data(), 12)) << "stale";
    EXPECT_EQ(m_Instance.m_vPosition, SVec3(7.0f, 8.0f, 9.0f));

    const std::vector<uint8_t> bad = Position(1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_FALSE(Network::DeliverSlotUpdate(2, 1, nSlot, 255, 6, nSession, bad.data(), 12));
    EXPECT_EQ(m_Instance.m_vPosition, SVec3(7.0f, 8.0f, 9.0f));

    // An object whose instance slot is empty reads the update and writes it nowhere.
    CNetworkVisibleInterface orphan(6, true, false, false);
    const std::string log = testsupport::CaptureLog([&] {
        EXPECT_FALSE(Network::DeliverSlotUpdate(2, 1, orphan.GetSlot(), 255, 1, nSession, newer.data(), 12));
    });
    EXPECT_NE(log.find("empty instance slot"), std::string::npos);
}

// Only the owner's peer writes what the others see: this peer's own object, or another peer's, takes no
// third peer's update; a shared object takes everybody's.
TEST_F(CVisibleStateTest, AnUpdateFromAPeerThatDoesNotOwnTheObjectIsRefused)
{
    OpenPeer(3);
    struct SCase
    {
        uint8_t nOwner, nSender;
        bool bTaken;
    };
    const SCase aCases[] = {
        {1, 2, false},                         // ours: another peer's update
        {2, 2, true},  {2, 3, false},          // peer 2's: its own, then a third peer's
        {Network::kPeerUnassigned, 3, true},   // shared
    };
    uint8_t nSequence = 1;
    for (const SCase& c : aCases)
    {
        m_Instance.m_vPosition = SVec3{1.0f, 2.0f, 3.0f};
        CNetworkVisibleInterface visible(5, true, false, false);
        visible.SetOwner(c.nOwner);
        const std::vector<uint8_t> moved = Position(7.0f, 8.0f, 9.0f);
        std::string log;
        bool bTaken = false;
        log = testsupport::CaptureLog([&] {
            bTaken = Network::DeliverSlotUpdate(c.nSender, 1, visible.GetSlot(), c.nSender, nSequence++,
                                                visible.GetSessionNumber(), moved.data(), 12);
        });
        EXPECT_EQ(bTaken, c.bTaken) << "owner " << int(c.nOwner) << ", sender " << int(c.nSender);
        EXPECT_EQ(m_Instance.m_vPosition, c.bTaken ? SVec3(7.0f, 8.0f, 9.0f) : SVec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(log.find("refused") != std::string::npos, !c.bTaken) << log;
        EXPECT_EQ(visible.GetOwner(), c.nOwner) << "the writer took nothing";
    }
}

TEST_F(CVisibleStateTest, WithoutFlagsOrInstanceOnlyThePackListTravels)
{
    CNetworkVisibleInterface empty(5, false, false, false);
    EXPECT_EQ(empty.GetPayloadBytes(), 0u);
    empty.Send(Network::kAllPeers, true);
    std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u) << "an empty update still travels";
    EXPECT_TRUE(sent[0].Bytes.empty());
    empty.SetOwner(2); // peer 2's from here on
    EXPECT_TRUE(Network::DeliverSlotUpdate(2, 1, empty.GetSlot(), 255, 1, empty.GetSessionNumber(), nullptr, 0));

    int32_t nField = 0x01020304;
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nField, 4, &node);
    CNetworkVisibleInterface none(-1, true, true, true);
    none.AttachPackList(&list);
    EXPECT_EQ(none.GetPayloadBytes(), 4u);
    none.Send(Network::kAllPeers, true);
    sent = Network::TakeChannelMessages(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    const uint8_t aIn[4] = {9, 0, 0, 0};
    none.SetOwner(2);
    ASSERT_TRUE(Network::DeliverSlotUpdate(2, 1, none.GetSlot(), 255, 1, none.GetSessionNumber(), aIn, 4));
    EXPECT_EQ(nField, 9);
}

TEST_F(CVisibleStateTest, AnInstanceOwnerEventGoesOnlyToItsTargetsPeer)
{
    CNetworkInstanceOwnerEvent& event = CNetworkInstanceOwnerEvent::Get();
    event.Reattach(Network::kPeerUnassigned);
    event.SetOwner(Network::kPeerUnassigned);
    OpenPeer(3);
    Network::CNetworkSessions::Get().SetPeerPresent(3, true);
    // This peer's own player: delivered here, nothing sent.
    EXPECT_TRUE(event.Send(1, 40, nullptr));
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty());
    EXPECT_TRUE(Network::TakeChannelMessages(3).empty());
    // Peer 3's player: only peer 3 hears it (id, packed length 0).
    EXPECT_TRUE(event.Send(3, 41, nullptr));
    EXPECT_TRUE(Network::TakeChannelMessages(2).empty());
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{41, 0, 0}));
    // An owner nobody holds is not sent.
    EXPECT_FALSE(event.Send(9, 42, nullptr));
    // A payload length out of range from a peer is dropped.
    const uint8_t aBad[4] = {41, 0, 0x81, 0x01}; // length -1
    EXPECT_FALSE(Network::DeliverChannelMessage(2, "CNetworkInstanceOwnerEvent", aBad, 4));
    Network::CNetworkSessions::Get().SetPeerPresent(3, false);
}
