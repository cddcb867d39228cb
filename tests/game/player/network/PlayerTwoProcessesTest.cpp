// A player replicated between two processes over real loopback sockets. The test is the peer that owns
// player 20000 (peer 0); it starts this test binary again as peer 2, which owns player 20001. Each peer
// sends its own player's full state through the entity layer's reliable object and the channel queues,
// and the bytes cross a TCP connection on 127.0.0.1 through the connection's network buffers (each
// channel message one buffer message: its object's name and its bytes). The copy of peer 2's
// player here shows peer 2's equipment, and peer 2 reports what its copy of our player shows: the same
// armour-and-weapon block and animation record as the owner's. The waits end on the awaited message;
// their time limit only ends a hung peer.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoComponents.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "net/socket/NetworkBuffer.h"
#include "net/socket/Socket.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "tests/net/TwoProcessesLink.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
constexpr uint8_t kTwoProcessesOwnerPeer = 0;
constexpr uint8_t kTwoProcessesOtherPeer = 2;
constexpr int32_t kTwoProcessesOwnerPlayer = 20000;
constexpr int32_t kTwoProcessesOtherPlayer = 20001;
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

class PlayerTwoProcesses : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pPeer.reset(); // the other peer is a process here
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
    }
    void TearDown() override
    {
        if (m_nLoopback != Network::kPeerNone)
            Network::CloseLoopbackPeer(m_nLoopback);
        m_Players.clear();
        m_pGear.reset();
        CPlayerEntityTest::TearDown();
    }
    // The session as peer nLocal sees it: peer 0 holds the roles, the other peer is present.
    void JoinAs(uint8_t nLocal, uint8_t nOther)
    {
        JoinSession(kTwoProcessesOwnerPeer);
        SetLocalPeerId(nLocal);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        Network::OpenLoopbackPeer(nOther); // what the table writes for the other peer waits there
        m_nLoopback = nOther;
    }
    template <class T> static T* Component(CPersonnage* p)
    {
        for (int32_t i = 0; i < p->GetComponentCount(); ++i)
            if (T* pFound = dynamic_cast<T*>(p->GetComponent(i)))
                return pFound;
        return nullptr;
    }
    // Gives the player the item in the slot and takes the slot in hands, or only equips it.
    void Equip(CPersonnage* pPlayer, const char* pItem, int32_t nSlot, bool bInHands)
    {
        const int32_t nIndex = pPlayer->GetInventory()->GetInventory().Add(m_pGear->Stack(pItem), true);
        pPlayer->GetEquipment().SetSlotItem(nSlot, nIndex);
        if (bInHands)
            pPlayer->GetEquipment().SetInHands(nSlot);
    }
    // The player's full state queued for the other peer through the reliable object and written to its
    // channel.
    static void QueueFullState(CPersonnage* pPlayer, uint8_t nTo)
    {
        pPlayer->EntityUpdate();
        uint8_t aPacket[CEntityPacketQueue::kMaxPacket];
        int32_t nLength = 0;
        ASSERT_TRUE(pPlayer->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
        CEntity_NetworkReliable::Get().Queue(aPacket, nLength, pPlayer, 1u << nTo, false);
        Network::WriteNetworkObjects();
    }
    // What a copy shows: its armour-and-weapon block, its in-hands slot and its animation record.
    static std::vector<uint8_t> CopyReport(CPersonnage* pCopy)
    {
        std::vector<uint8_t> report(sizeof(SArmorWeaponBlock) + 4);
        const auto* pSettings = Component<CPersoComponent_ArmorAndWeaponSettings>(pCopy);
        const auto* pRecord = Component<CPersoComponent_NetworkObject>(pCopy);
        if (!pSettings || !pRecord)
            return {};
        std::memcpy(report.data(), &pSettings->Draw()->GetBlock(), sizeof(SArmorWeaponBlock));
        const int32_t nInHands = pCopy->GetEquipment().GetInHands();
        std::memcpy(report.data() + sizeof(SArmorWeaponBlock), &nInHands, 4);
        const uint8_t* pBytes = static_cast<const uint8_t*>(pRecord->Draw()->GetRecord());
        report.insert(report.end(), pBytes, pBytes + pRecord->Draw()->GetLength());
        return report;
    }
    // The same view of the owner's own state.
    static std::vector<uint8_t> OwnerReport(CPersonnage* pOwner)
    {
        std::vector<uint8_t> report(sizeof(SArmorWeaponBlock) + 4);
        const auto* pSettings = Component<CPersoComponent_ArmorAndWeaponSettings>(pOwner);
        const auto* pRecord = Component<CPersoComponent_NetworkObject>(pOwner);
        if (!pSettings || !pRecord)
            return {};
        std::memcpy(report.data(), &pSettings->Gameplay()->GetBlock(), sizeof(SArmorWeaponBlock));
        const int32_t nInHands = pOwner->GetEquipment().GetInHands();
        std::memcpy(report.data() + sizeof(SArmorWeaponBlock), &nInHands, 4);
        const uint8_t* pBytes = static_cast<const uint8_t*>(pRecord->Gameplay()->GetRecord());
        report.insert(report.end(), pBytes, pBytes + pRecord->Gameplay()->GetLength());
        return report;
    }
    // One frame of the copies' time: the engine clock moves and the copy takes what arrived.
    static void CopyFrame(CPersonnage* pCopy)
    {
        SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
        pCopy->EntityUpdate();
    }

    std::unique_ptr<playertest::CGearData> m_pGear;
    uint8_t m_nLoopback = Network::kPeerNone;
};

TEST_F(PlayerTwoProcesses, EachPeersCopyShowsTheOwnersStateAcrossLoopbackSockets)
{
    JoinAs(kTwoProcessesOwnerPeer, kTwoProcessesOtherPeer);
    CPersonnage* pOwner = Player(kTwoProcessesOwnerPlayer);
    CPersonnage* pCopy = Player(kTwoProcessesOtherPlayer, kTwoProcessesOtherPeer);
    Equip(pOwner, "ID_GUN", e_Slot_Weapon_01, true);
    Equip(pOwner, "ID_HELMET", e_Slot_Helmet, false);

    const auto* pCopySettings = Component<CPersoComponent_ArmorAndWeaponSettings>(pCopy);
    ASSERT_NE(pCopySettings, nullptr);

    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_player", "PlayerTwoProcesses.DISABLED_RemotePeerProcess");
    if (bConnected)
    {
        QueueFullState(pOwner, kTwoProcessesOtherPeer);
        bConnected = link.Flush(kTwoProcessesOtherPeer);
    }
    // Waits for the other peer's report on its copy and for its own player's state on our copy.
    while (bConnected && !Expired(peer.m_End) &&
           (link.m_Reports.empty() || pCopySettings->Draw()->GetBlock().anItems[e_Slot_Weapon_01] == -1))
    {
        bConnected = link.Pump(kTwoProcessesOtherPeer, 100);
        CopyFrame(pCopy);
    }
    EXPECT_EQ(peer.Finish(link), 0) << "the other peer's own checks";
    ASSERT_EQ(link.m_Reports.size(), 1u);

    // Peer 2's copy of our player shows exactly the owner's block, hands and record.
    const std::vector<uint8_t> expected = OwnerReport(pOwner);
    ASSERT_GT(expected.size(), sizeof(SArmorWeaponBlock) + 4) << "the owner has an animation record";
    EXPECT_EQ(link.m_Reports[0], expected);
    // Our copy of peer 2's player shows what peer 2 equipped.
    EXPECT_EQ(pCopySettings->Draw()->GetBlock().anItems[e_Slot_Weapon_01], m_pGear->Def("ID_BAT"));
    EXPECT_EQ(pCopySettings->Draw()->GetBlock().anItems[e_Slot_Helmet], -1);
    EXPECT_EQ(pCopy->GetEquipment().GetInHands(), e_Slot_Weapon_01);
}

// Peer 2's side, run only by the test above in a process of its own.
TEST_F(PlayerTwoProcesses, DISABLED_RemotePeerProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kTwoProcessesOtherPeer, kTwoProcessesOwnerPeer);
    CPersonnage* pCopy = Player(kTwoProcessesOwnerPlayer, kTwoProcessesOwnerPeer);
    CPersonnage* pOwn = Player(kTwoProcessesOtherPlayer, kTwoProcessesOtherPeer);
    Equip(pOwn, "ID_BAT", e_Slot_Weapon_01, true);

    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    QueueFullState(pOwn, kTwoProcessesOwnerPeer);
    ASSERT_TRUE(link.Flush(kTwoProcessesOwnerPeer));

    const auto* pSettings = Component<CPersoComponent_ArmorAndWeaponSettings>(pCopy);
    ASSERT_NE(pSettings, nullptr);
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    while (bConnected && !Expired(end) && pSettings->Draw()->GetBlock().anItems[e_Slot_Helmet] == -1)
    {
        bConnected = link.Pump(kTwoProcessesOwnerPeer, 100);
        CopyFrame(pCopy);
    }
    EXPECT_EQ(pSettings->Draw()->GetBlock().anItems[e_Slot_Helmet], m_pGear->Def("ID_HELMET"));
    EXPECT_EQ(pSettings->Draw()->GetBlock().anItems[e_Slot_Weapon_01], m_pGear->Def("ID_GUN"));
    ASSERT_TRUE(link.SendReport(CopyReport(pCopy)));
    // Stays until the owner's peer closes the connection.
    while (link.Pump(kTwoProcessesOwnerPeer, 100) && !Expired(end))
        CopyFrame(pCopy);
}
} // namespace
