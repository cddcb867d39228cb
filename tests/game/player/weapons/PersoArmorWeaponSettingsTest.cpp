// The armour-and-weapon settings block: the owner fills it from its equipment (a weapon held by the
// last-stand slot is not shown on the back as well, hidden slots show nothing, modules travel with their
// weapon); the block travels as bytes; a remote copy answers the item of each slot, takes the in-hands
// slot and the aim code (an index outside the codes draws as a firearm); the wire offsets hold.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/character/PersoComponents.h"

#include <cstddef>
#include <cstring>

namespace
{
class PersoArmorWeaponSettings : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        m_pOwner = Player(20000);
        m_pRemote = Player(20001, kPeer);
        ASSERT_FALSE(m_pRemote->IsSimulatedHere());
    }
    void TearDown() override
    {
        m_pOwner = m_pRemote = nullptr;
        m_Players.clear();
        m_pGear.reset();
        CPlayerEntityTest::TearDown();
    }
    static CPersoComponent_ArmorAndWeaponSettings* Settings(CPersonnage* p)
    {
        return dynamic_cast<CPersoComponent_ArmorAndWeaponSettings*>(
            p->GetComponent(p->FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings)));
    }
    int32_t Give(const char* pName)
    {
        return m_pOwner->GetInventory()->GetInventory().Add(m_pGear->Stack(pName), true);
    }
    // The owner's block as its state packet carries it, read by the remote copy.
    void Replicate()
    {
        CPersoComponent_ArmorAndWeaponSettings* pFrom = Settings(m_pOwner);
        CPersoComponent_ArmorAndWeaponSettings* pTo = Settings(m_pRemote);
        pFrom->Gameplay()->Update();
        uint8_t aBytes[sizeof(SArmorWeaponBlock)];
        ASSERT_EQ(pFrom->Gameplay()->WriteState(aBytes), int32_t(sizeof(aBytes)));
        ASSERT_EQ(pTo->Draw()->ReadState(aBytes, int32_t(sizeof(aBytes))), int32_t(sizeof(aBytes)));
    }
    int16_t AskSlot(CPersonnage* p, int32_t nSlot)
    {
        CPersoComponent_ArmorAndWeaponSettings::SSlotItemQuery q;
        q.nSlot = nSlot;
        p->SendDrawMessage(CPersoComponent_ArmorAndWeaponSettings::kMessageSlotItem, &q, sizeof(q));
        return q.nItem;
    }

    std::unique_ptr<playertest::CGearData> m_pGear;
    CPersonnage* m_pOwner = nullptr;
    CPersonnage* m_pRemote = nullptr;
};

TEST_F(PersoArmorWeaponSettings, TheOwnersEquipmentReachesTheRemoteCopy)
{
    ASSERT_NE(Settings(m_pOwner), nullptr);
    const int32_t nGun = Give("ID_GUN");
    const int32_t nHelmet = Give("ID_HELMET");
    const int32_t nBat = Give("ID_BAT");
    CPersoEquipment& equipment = m_pOwner->GetEquipment();
    equipment.SetSlotItem(e_Slot_Weapon_01, nGun);
    equipment.SetSlotItem(e_Slot_Weapon_02, nBat);
    equipment.SetSlotItem(e_Slot_Helmet, nHelmet);
    equipment.SetInHands(e_Slot_Weapon_01);
    Replicate();
    const SArmorWeaponBlock& b = Settings(m_pRemote)->Draw()->GetBlock();
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Weapon_01), m_pGear->Def("ID_GUN"));
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Weapon_02), m_pGear->Def("ID_BAT"));
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Helmet), m_pGear->Def("ID_HELMET"));
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Chest), -1);
    EXPECT_EQ(AskSlot(m_pRemote, 32), -1) << "a slot outside the 32 answers nothing";
    EXPECT_EQ(b.nInHands, e_Slot_Weapon_01);
    EXPECT_EQ(b.GetAimCode(), m_pOwner->GetAimCodeIndex());
    EXPECT_EQ(b.anModules[0][0], -1) << "a weapon without modules";
    EXPECT_EQ(b.nAnim, -1) << "no weapon mesh: no animation";

    // The weapon held by the last-stand slot is not shown on the back as well; a hidden slot shows
    // nothing.
    equipment.SetSlotItem(e_Slot_LastStandWeapon, nGun);
    equipment.SetSlotVisible(e_Slot_Helmet, false);
    Replicate();
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Weapon_01), -1);
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_LastStandWeapon), m_pGear->Def("ID_GUN"));
    EXPECT_EQ(AskSlot(m_pRemote, e_Slot_Helmet), -1);
}

TEST_F(PersoArmorWeaponSettings, TheRemoteCopyTakesTheHandsAndTheAimCodeAnUnknownCodeDrawsAsAFirearm)
{
    CPersoComponent_ArmorAndWeaponSettings::CDrawClass& draw = *Settings(m_pRemote)->Draw();
    const struct
    {
        uint8_t nCode;
        int32_t nExpected;
    } cases[] = {{e_AimCode_Longbow, e_AimCode_Longbow}, {e_AimCode_Mine, e_AimCode_Mine},
                 {4, e_AimCode_FireArms}, {31, e_AimCode_FireArms}, {e_AimCode_Melee, e_AimCode_Melee}};
    for (const auto& c : cases)
    {
        SArmorWeaponBlock& b = draw.GetBlock();
        b.nAimCodeAndCounter = uint8_t(c.nCode | (b.nAimCodeAndCounter & 0xE0));
        b.nInHands = e_Slot_Weapon_02;
        b.anItems[e_Slot_Helmet] = 30000; // outside the game database: shows nothing, breaks nothing
        draw.Update();
        EXPECT_EQ(m_pRemote->GetAimCodeIndex(), c.nExpected) << int(c.nCode);
        EXPECT_EQ(m_pRemote->GetEquipment().GetInHands(), e_Slot_Weapon_02);
    }
    draw.GetBlock().nInHands = 100; // not a slot: the hands stay as they are
    draw.Update();
    EXPECT_EQ(m_pRemote->GetEquipment().GetInHands(), e_Slot_Weapon_02);
}

TEST(PersoArmorWeaponBlock, TheBlockKeepsItsWireOffsets)
{
    EXPECT_EQ(offsetof(SArmorWeaponBlock, anModules), 64u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, nAttachPoint9), 94u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, nInHands), 96u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, nAimCodeAndCounter), 98u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, nAnim), 100u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, bAnimLoop), 104u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, nQueuedAnim), 106u);
    EXPECT_EQ(offsetof(SArmorWeaponBlock, bQueuedLoop), 110u);
}
} // namespace
