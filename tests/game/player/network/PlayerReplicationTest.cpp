// A player replicated between two peers: the owner's state packet (its animation record and its
// armour-and-weapon block among the other components' blocks) travels as the peer's entity message to the
// copy, which shows the same equipment and holds the same record; an event that the peer sends to the
// copy's visible object reaches the player's receive operation, and the answer the owner sends back goes
// out to the peer. A packet for the copy from a peer outside the session changes nothing.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "support/LogCapture.h"

#include <cstring>

namespace
{
// The reliable entity message of one packet: count, id, session, type, time stamp, length, payload.
std::vector<uint8_t> ReliableMessage(int32_t nId, int16_t nType, const uint8_t* pPayload, int32_t nLength)
{
    Network::CNetworkStream stream(4096);
    Network::WritePackedInt(stream, 1);
    Network::WritePackedInt(stream, nId);
    Network::WriteValue(stream, uint8_t(1));
    Network::WriteValue(stream, nType);
    Network::WriteValue(stream, -1.0f);
    Network::WriteValue(stream, uint16_t(nLength));
    stream.Write(pPayload, uint32_t(nLength));
    return stream.GetBytes();
}

std::vector<uint8_t> InstanceEventBytes(int32_t nTarget, uint16_t nEvent)
{
    Network::CNetworkStream stream(64);
    const SNetworkInstanceId id{nTarget, 0};
    Network::WriteValue(stream, id);
    Network::WriteValue(stream, nEvent);
    Network::WritePackedInt(stream, 0);
    return stream.GetBytes();
}

class PlayerReplication : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        // The owner stands for the player on its own peer, the copy for the same player on the other.
        m_pOwner = Player(20000);
        m_pCopy = Player(20001, kPeer);
    }
    void TearDown() override
    {
        m_pOwner = m_pCopy = nullptr;
        m_Players.clear();
        m_pGear.reset();
        CPlayerEntityTest::TearDown();
    }
    // The player's component of that class.
    template <class T> static T* Component(CPersonnage* p)
    {
        for (int32_t i = 0; i < p->GetComponentCount(); ++i)
            if (T* pFound = dynamic_cast<T*>(p->GetComponent(i)))
                return pFound;
        return nullptr;
    }
    // One frame of the owner's components, its state packet sent by the peer as the copy's, one frame of
    // the copy.
    void ReplicateFrame()
    {
        m_pOwner->EntityUpdate();
        uint8_t aPacket[CEntityPacketQueue::kMaxPacket];
        int32_t nLength = 0;
        ASSERT_TRUE(m_pOwner->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
        ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable",
                                  ReliableMessage(m_pCopy->GetNetworkId(), kEntityTypePlayer, aPacket, nLength)));
        m_pCopy->EntityUpdate();
    }
    std::unique_ptr<playertest::CGearData> m_pGear;
    CPersonnage* m_pOwner = nullptr;
    CPersonnage* m_pCopy = nullptr;
};

TEST_F(PlayerReplication, TheCopyShowsTheOwnersEquipmentAndHoldsItsAnimationRecord)
{
    CGameComponent_Inventory* pInventory = m_pOwner->GetInventory();
    ASSERT_NE(pInventory, nullptr);
    const int32_t nGun = pInventory->GetInventory().Add(m_pGear->Stack("ID_GUN"), true);
    const int32_t nHelmet = pInventory->GetInventory().Add(m_pGear->Stack("ID_HELMET"), true);
    m_pOwner->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nGun);
    m_pOwner->GetEquipment().SetSlotItem(e_Slot_Helmet, nHelmet);
    m_pOwner->GetEquipment().SetInHands(e_Slot_Weapon_01);
    ReplicateFrame();

    using CSettings = CPersoComponent_ArmorAndWeaponSettings;
    const CSettings* pFrom = Component<CSettings>(m_pOwner);
    const CSettings* pTo = Component<CSettings>(m_pCopy);
    ASSERT_TRUE(pFrom && pTo);
    EXPECT_EQ(std::memcmp(&pTo->Draw()->GetBlock(), &pFrom->Gameplay()->GetBlock(), sizeof(SArmorWeaponBlock)), 0);
    EXPECT_EQ(pTo->Draw()->GetBlock().anItems[e_Slot_Helmet], m_pGear->Def("ID_HELMET"));
    EXPECT_EQ(m_pCopy->GetEquipment().GetInHands(), e_Slot_Weapon_01);

    const auto* pRecordFrom = Component<CPersoComponent_NetworkObject>(m_pOwner);
    const auto* pRecordTo = Component<CPersoComponent_NetworkObject>(m_pCopy);
    ASSERT_TRUE(pRecordFrom && pRecordTo);
    ASSERT_EQ(pRecordTo->Draw()->GetLength(), pRecordFrom->Gameplay()->GetLength());
    EXPECT_EQ(std::memcmp(pRecordTo->Draw()->GetRecord(), pRecordFrom->Gameplay()->GetRecord(),
                          size_t(pRecordFrom->Gameplay()->GetLength())),
              0);
}

TEST_F(PlayerReplication, OnlyThePeerThatOwnsAPlayerSpeaksForIt)
{
    using CSettings = CPersoComponent_ArmorAndWeaponSettings;
    const int32_t nHelmet = m_pOwner->GetInventory()->GetInventory().Add(m_pGear->Stack("ID_HELMET"), true);
    m_pOwner->GetEquipment().SetSlotItem(e_Slot_Helmet, nHelmet);
    m_pOwner->EntityUpdate();
    uint8_t aPacket[CEntityPacketQueue::kMaxPacket];
    int32_t nLength = 0;
    ASSERT_TRUE(m_pOwner->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    // The peer sends a state for the player this peer owns, and another session peer one for the copy
    // that peer 2 owns: both are refused, neither player changes.
    Network::CScriptedPeer third(5);
    const struct
    {
        const Network::CScriptedPeer* pFrom;
        CPersonnage* pTarget;
    } cases[] = {{m_pPeer.get(), m_pOwner}, {&third, m_pCopy}};
    for (const auto& c : cases)
    {
        const SArmorWeaponBlock before = Component<CSettings>(c.pTarget)->Draw()->GetBlock();
        const std::string log = testsupport::CaptureLog([&] {
            c.pFrom->Send("CEntity_NetworkReliable",
                          ReliableMessage(c.pTarget->GetNetworkId(), kEntityTypePlayer, aPacket, nLength));
            c.pTarget->EntityUpdate();
        });
        EXPECT_NE(log.find("dropped"), std::string::npos) << int(c.pFrom->GetPeer());
        EXPECT_EQ(std::memcmp(&Component<CSettings>(c.pTarget)->Draw()->GetBlock(), &before, sizeof(before)), 0);
    }
    EXPECT_EQ(Component<CSettings>(m_pCopy)->Draw()->GetBlock().anItems[e_Slot_Helmet], -1);
}

TEST_F(PlayerReplication, AnEventRoundTripsThroughTheVisibleObjects)
{
    // The peer stuns the player this peer owns: the receive operation runs on the owner, which answers
    // with event 123 to its visible object here and on the peer.
    const int32_t nOwnerVisible = m_pOwner->GetPersoVisible()->GetNetworkInstanceId().nIndex;
    ASSERT_TRUE(m_pPeer->Send("CNetworkInstanceEvent", InstanceEventBytes(nOwnerVisible, CPersonnage::e_Receive_Stun)));
    EXPECT_FLOAT_EQ(m_pOwner->GetStunTimer(), 4.0f);
    EXPECT_EQ(m_pOwner->GetPersoVisible()->GetBodyEffect(), CPersoVisibleInterface::e_BodyOn);
    bool bAnswered = false;
    for (const Network::SChannelMessage& m : m_pPeer->Receive())
        bAnswered = bAnswered || m.Bytes == InstanceEventBytes(nOwnerVisible, CPersoVisibleInterface::e_EventBodyEffectStart);
    EXPECT_TRUE(bAnswered);

    // The same stun for the copy: the owner group does not run here, so no timer and no answer.
    const int32_t nCopyVisible = m_pCopy->GetPersoVisible()->GetNetworkInstanceId().nIndex;
    ASSERT_TRUE(m_pPeer->Send("CNetworkInstanceEvent", InstanceEventBytes(nCopyVisible, CPersonnage::e_Receive_Stun)));
    EXPECT_FLOAT_EQ(m_pCopy->GetStunTimer(), 0.0f);
    EXPECT_EQ(m_pCopy->GetPersoVisible()->GetBodyEffect(), CPersoVisibleInterface::e_BodyOff);
    EXPECT_TRUE(m_pPeer->Receive().empty());

    // A peer outside the session is not heard.
    const std::vector<uint8_t> stun = InstanceEventBytes(nOwnerVisible, CPersonnage::e_Receive_Stun);
    const std::string log = testsupport::CaptureLog([&] {
        EXPECT_FALSE(Network::DeliverChannelMessage(9, "CNetworkInstanceEvent", stun.data(), uint32_t(stun.size())));
    });
    EXPECT_NE(log.find("peer 9"), std::string::npos);
}
} // namespace
