// The player's equipment slots: the in-hands slot, paired weapon and ammunition slots, leg pieces shared
// between a stack and its vanity slot, weapon cycling, attach points, ammunition loading, the random
// starting equipment and the "carry_slots" element of the character save.
#include "game/player/weapons/PersoEquipment.h"

#include "game/data/database/NameTables.h"
#include "../PlayerItemsFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <string>

namespace
{
using playertest::CGearData;

// Fixture with an item database, an inventory and the equipment under test, with no player around
// them. Its helper and data are public because the case lambdas reach them through a plain
// reference to this class, which protected access would not allow from a derived test.
class PersoEquipment : public ::testing::Test
{
public:
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.IsLoaded());
        // Bound to the inventory only, with no player. Slots hold handles into this bag, so a test
        // can change the bag behind the equipment's back and see how it reacts.
        m_equipment.Bind(nullptr, &m_bag);
    }
public:
    // Returns the inventory handle, which is the value the slot setters expect.
    int32_t Add(const char* pName, uint32_t nCount = 1) { return m_bag.Add(m_data.Stack(pName, nCount), true); }

    CGearData m_data;
    SInventory m_bag{64};
    // Declared after the bag so that it is destroyed first, while the inventory it points to still
    // exists.
    CPersoEquipment m_equipment;
};

TEST_F(PersoEquipment, SlotRulesHoldInEachCase)
{
    const struct
    {
        const char* pCase;
        std::function<void(PersoEquipment&, CPersoEquipment&)> run;
    } cases[] = {
        {"a weapon in slot 10 goes in hands; emptying slot 10 leaves nothing in hands",
         [](PersoEquipment& t, CPersoEquipment& e) {
             // Nothing was in hands, so the newly filled weapon slot is taken in hands, and the
             // selected ammunition slot follows as its pair.
             e.SetSlotItem(e_Slot_Weapon_02, t.Add("ID_RIFLE"));
             EXPECT_EQ(e.GetInHands(), e_Slot_Weapon_02);
             EXPECT_EQ(e.GetSelectedAmmoSlot(), e_Slot_Ammo_02);
             e.SetSlotItem(e_Slot_Weapon_02, -1);
             EXPECT_EQ(e.GetInHands(), -1);
             EXPECT_EQ(e.GetSelectedAmmoSlot(), -1);
         }},
        {"removing the weapon of slot 9 also empties slot 12",
         [](PersoEquipment& t, CPersoEquipment& e) {
             const int32_t nGun = t.Add("ID_GUN");
             t.Add("ID_SHELLS", 20);
             e.SetSlotItem(e_Slot_Weapon_01, nGun);
             // The caller never names the shells: loading searches the bag for ammunition that
             // fits the gun and puts it into the paired slot.
             ASSERT_TRUE(e.LoadAmmunition(e_Slot_Weapon_01));
             ASSERT_NE(e.GetSlotItem(e_Slot_Ammo_01), -1);
             // One call by handle has three effects: the weapon slot, its ammunition slot and the
             // hands all end up empty.
             e.RemoveItem(nGun);
             EXPECT_EQ(e.GetSlotItem(e_Slot_Weapon_01), -1);
             EXPECT_EQ(e.GetSlotItem(e_Slot_Ammo_01), -1);
             EXPECT_EQ(e.GetInHands(), -1);
         }},
        {"two leg pieces of one stack; at one left, slot 6 takes the piece kept in slot 21",
         [](PersoEquipment& t, CPersoEquipment& e) {
             const int32_t nPair = t.Add("ID_LEGGING", 2);
             const int32_t nSpare = t.Add("ID_LEGGING", 1);
             e.SetSlotItem(e_Slot_Left_Leg, nPair);
             e.SetSlotItem(e_Slot_Right_Leg, nPair);
             e.SetSlotItem(e_Slot_Vanity_Right_Leg, nSpare);
             e.RebalancePairs();
             EXPECT_EQ(e.GetSlotItem(e_Slot_Right_Leg), nPair) << "a stack of 2 fills both";
             // One piece can no longer fill two legs. The left leg keeps the stack, and the right
             // leg takes the spare from its vanity slot, which is emptied because the piece moves
             // rather than being copied.
             t.m_bag.Remove(nPair, 1);
             e.RebalancePairs();
             EXPECT_EQ(e.GetSlotItem(e_Slot_Left_Leg), nPair);
             EXPECT_EQ(e.GetSlotItem(e_Slot_Right_Leg), nSpare);
             EXPECT_EQ(e.GetSlotItem(e_Slot_Vanity_Right_Leg), -1);
         }},
        {"cycling with only slot 11 filled reaches it from 9; with none the cycle ends on an empty slot",
         [](PersoEquipment& t, CPersoEquipment& e) {
             e.SetInHands(e_Slot_Weapon_01);
             e.NextWeapon();
             EXPECT_EQ(e.GetInHands(), e_Slot_Weapon_01) << "three steps over empty slots: 10, 11, 9";
             e.PreviousWeapon();
             EXPECT_EQ(e.GetInHands(), e_Slot_Weapon_01) << "back the other way: 11, 10, 9";
             const int32_t nGrenade = t.Add("ID_GRENADE");
             e.SetSlotItem(e_Slot_Grenade, nGrenade);
             // Set back to 9 explicitly, so the next step starts from a known slot whatever
             // filling slot 11 did to the hands. From 9 the cycle passes the empty 10 and stops at
             // 11.
             e.SetInHands(e_Slot_Weapon_01);
             e.NextWeapon();
             EXPECT_EQ(e.GetInHands(), e_Slot_Grenade);
             e.SetInHands(-1);
             e.PreviousWeapon();
             EXPECT_EQ(e.GetInHands(), e_Slot_Grenade) << "from nothing, previous starts at 10";
         }},
        {"a slot whose item left the inventory is empty after the update",
         [](PersoEquipment& t, CPersoEquipment& e) {
             const int32_t nHelmet = t.Add("ID_HELMET");
             e.SetSlotItem(e_Slot_Helmet, nHelmet);
             // A count of -1 takes the whole stack. The equipment is not told, so its slot still
             // holds the old handle until Update() finds that the item is gone.
             t.m_bag.Remove(nHelmet, -1);
             e.Update(0.1f);
             EXPECT_EQ(e.GetSlotItem(e_Slot_Helmet), -1);
         }},
        {"a slot's record is the definition of the stack it holds, never the record its handle would index",
         [](PersoEquipment& t, CPersoEquipment& e) {
             // The bat and the gun go in first to push the bag's handle away from its definition
             // index. If the two were equal, mixing them up would go unnoticed, hence the
             // assertion below.
             t.Add("ID_BAT");
             t.Add("ID_GUN");
             const int32_t nBag = t.Add("ID_BAG");
             e.SetSlotItem(e_Slot_Backpack, nBag);
             ASSERT_NE(nBag, t.m_data.Def("ID_BAG")) << "the handle is no definition index";
             const SObjectRecord* pRecord = e.GetSlotRecord(e_Slot_Backpack);
             ASSERT_NE(pRecord, nullptr);
             EXPECT_EQ(pRecord->sId, "ID_BAG");
             EXPECT_EQ(e.GetSlotRecord(e_Slot_Helmet), nullptr) << "an empty slot";
             t.m_bag.Remove(nBag, -1);
             // No Update() has run since the removal, so the lookup itself must cope with a handle
             // that leads nowhere.
             EXPECT_EQ(e.GetSlotRecord(e_Slot_Backpack), nullptr) << "a stale handle";
             EXPECT_EQ(e.GetSlotRecord(32), nullptr);
         }},
        {"slots outside 0..31 are ignored by the setters and answer -1",
         [](PersoEquipment& t, CPersoEquipment& e) {
             // A real item is used here, so only the slot number can be the reason for the
             // refusal.
             e.SetSlotItem(32, t.Add("ID_HELMET"));
             e.SetSlotItem(-1, 0);
             e.SetInHands(32);
             e.SetSlotVisible(40, false);
             EXPECT_EQ(e.GetSlotItem(32), -1);
             EXPECT_EQ(e.GetSlotItem(-1), -1);
             EXPECT_EQ(e.GetInHands(), -1);
             EXPECT_FALSE(e.IsSlotVisible(40));
             // Empty slots store -1 themselves, so a plain search for -1 would wrongly report the
             // first empty slot.
             EXPECT_EQ(e.FindSlotOfItem(-1), -1) << "an empty slot holds no item";
         }},
    };
    for (const auto& c : cases)
    {
        // Names the running case in every failure message. A fatal assertion inside a case leaves
        // only its lambda, so the remaining cases still run.
        SCOPED_TRACE(c.pCase);
        // Both are emptied together, since handles left in the slots would otherwise point into a
        // bag that no longer holds their items.
        m_bag.Reset();
        m_equipment.Reset();
        c.run(*this, m_equipment);
    }
}

TEST_F(PersoEquipment, WeaponsTakeAFreeBoneAndAmmunitionWithinThePlayersLevel)
{
    // The bat names both back bones: with both free the second wins; the gun names the first.
    m_equipment.SetSlotItem(e_Slot_Weapon_01, Add("ID_BAT"));
    EXPECT_EQ(m_equipment.GetAttachPoint(e_Slot_Weapon_01), FindWeapon3DBone("SK_Weapon_Slot_Back_R"));
    m_equipment.SetSlotItem(e_Slot_Weapon_02, Add("ID_GUN"));
    // The bat has taken the other back bone, so both weapons find a place without a clash.
    EXPECT_EQ(m_equipment.GetAttachPoint(e_Slot_Weapon_02), FindWeapon3DBone("SK_Weapon_Slot_Back_L"));
    m_equipment.SetSlotItem(e_Slot_Grenade, Add("ID_GRENADE"));
    EXPECT_EQ(m_equipment.GetAttachPoint(e_Slot_Grenade), CPersoEquipment::kDefaultAttachPoint) << "no bone";

    // No compatible ammunition: nothing loads. A weapon stack's bullets show on its ammunition slot.
    EXPECT_FALSE(m_equipment.LoadAmmunition(e_Slot_Weapon_02));
    EXPECT_FALSE(m_equipment.LoadAmmunition(e_Slot_LastStandWeapon)) << "no weapon";
    const int32_t nShells = Add("ID_SHELLS", 12);
    EXPECT_TRUE(m_equipment.LoadAmmunition(e_Slot_Weapon_02));
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Ammo_02), nShells);
    // The loaded count comes from the state of the weapon paired with the ammunition slot, not
    // from the stack of 12 shells, which is why it reads 4 here.
    m_bag.GetItem(m_equipment.GetSlotItem(e_Slot_Weapon_02))->state.weapon.nBullets = 4;
    EXPECT_EQ(m_equipment.GetLoadedAmmoCount(e_Slot_Ammo_02), 4);
    m_bag.GetItem(m_equipment.GetSlotItem(e_Slot_Weapon_02))->state.weapon.nBullets = -3;
    // A negative count is answered as 0, so callers never see fewer than no bullets.
    EXPECT_EQ(m_equipment.GetLoadedAmmoCount(e_Slot_Ammo_02), 0);
    // Slot 9 holds the bat, for which nothing was loaded, so its ammunition slot also answers 0.
    EXPECT_EQ(m_equipment.GetLoadedAmmoCount(e_Slot_Ammo_01), 0);

    // The in-hands animation set is the record's, or the held one while its timer runs.
    m_equipment.SetInHands(e_Slot_Weapon_01);
    const int32_t nBatSet = m_equipment.GetInHandsAnimSet();
    // The hold must start while the bat is still in hands, because it keeps the set of that
    // moment.
    m_equipment.HoldAnimSet(0.5f);
    m_equipment.SetInHands(-1);
    EXPECT_EQ(m_equipment.GetInHandsAnimSet(), nBatSet);
    // A step of 0.6 s outlasts the 0.5 s hold, so the empty hands show through and the set becomes
    // 0.
    m_equipment.Update(0.6f);
    EXPECT_EQ(m_equipment.GetInHandsAnimSet(), 0);
}

TEST_F(PersoEquipment, StartingEquipmentFillsSlotsTwoToNineAndNeverTen)
{
    Add("ID_RIFLE");  // slot 10 only
    Add("ID_HELMET"); // level 1
    const int32_t nBat = Add("ID_BAT");
    Add("ID_LEGGING", 2);
    m_equipment.EquipStartingItems();
    // The rifle fits slot 10 alone, which the starting equipment leaves out, so it stays in the
    // bag although it could be carried.
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Weapon_02), -1);
    EXPECT_NE(m_equipment.GetSlotItem(e_Slot_Helmet), -1);
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Weapon_01), nBat);
    // The bat also ends up in hands, with no separate call to select it.
    EXPECT_EQ(m_equipment.GetInHands(), e_Slot_Weapon_01);
    EXPECT_NE(m_equipment.GetSlotItem(e_Slot_Left_Leg), -1);
    // The bag offers no chest piece, so the slot simply stays empty.
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Chest), -1);
}

TEST_F(PersoEquipment, CarrySlotsRoundTripAndAGoneItemLoadsEmpty)
{
    const int32_t nGun = Add("ID_GUN");
    const int32_t nHelmet = Add("ID_HELMET");
    const int32_t nLegging = Add("ID_LEGGING", 2);
    m_equipment.SetSlotItem(e_Slot_Weapon_01, nGun);
    m_equipment.SetSlotItem(e_Slot_Helmet, nHelmet);
    m_equipment.SetSlotItem(e_Slot_Vanity_Left_Leg, nLegging);
    // Visibility belongs to the slot, not to the item: the check after loading finds it still
    // hidden although the helmet is gone.
    m_equipment.SetSlotVisible(e_Slot_Helmet, false);
    m_equipment.SetSlotItem(e_Slot_LastStandWeapon, nGun); // never saved

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    m_equipment.Save(doc, pCharacter);
    const tinyxml2::XMLElement* pSlots = pCharacter->FirstChildElement("carry_slots");
    ASSERT_NE(pSlots, nullptr);
    // Slots are saved by name and items by identifier. Handles are valid only for the bag that
    // gave them out, so they would mean nothing after a reload.
    EXPECT_STREQ(pSlots->Attribute("in_hands"), "e_Slot_Weapon_01");
    EXPECT_STREQ(pSlots->FirstChildElement("e_Slot_Helmet")->Attribute("object"), "ID_HELMET");
    // An empty slot is still written, with an empty object name, so the save has one child for
    // each named slot, as the count below confirms.
    EXPECT_STREQ(pSlots->FirstChildElement("e_Slot_Face")->Attribute("object"), "");
    int nChildren = 0;
    for (const tinyxml2::XMLElement* p = pSlots->FirstChildElement(); p; p = p->NextSiblingElement())
        ++nChildren;
    EXPECT_EQ(nChildren, CPersoEquipment::kNamedSlots);

    // Loaded into a fresh bag where the helmet no longer exists.
    m_bag.Reset();
    m_equipment.Reset();
    // The items must be in the bag before Load(), which looks each saved identifier up there and
    // takes the new handle.
    const int32_t nGunAgain = Add("ID_GUN");
    const int32_t nLeggingAgain = Add("ID_LEGGING", 2);
    m_equipment.Load(pCharacter);
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Weapon_01), nGunAgain);
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Vanity_Left_Leg), nLeggingAgain);
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Helmet), -1);
    EXPECT_FALSE(m_equipment.IsSlotVisible(e_Slot_Helmet));
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_LastStandWeapon), -1);
    EXPECT_EQ(m_equipment.GetInHands(), e_Slot_Weapon_01);
    EXPECT_EQ(m_equipment.GetAttachPoint(e_Slot_Weapon_01), FindWeapon3DBone("SK_Weapon_Slot_Back_L"));

    // Hand-edited saves: an in-hands name that is no slot, and no element at all.
    pCharacter->FirstChildElement("carry_slots")->SetAttribute("in_hands", "e_Slot_Nowhere");
    m_equipment.Load(pCharacter);
    EXPECT_EQ(m_equipment.GetInHands(), -1);
    // This deletes the slots element itself, so pSlots must not be used from here on.
    pCharacter->DeleteChildren();
    m_equipment.Load(pCharacter);
    // A save without the element still clears the slots, so the gun from the previous load does
    // not remain.
    EXPECT_EQ(m_equipment.GetSlotItem(e_Slot_Weapon_01), -1);
}
} // namespace
