// The player's stats and item values from the item records: worn armour (never the vanity slots),
// running potions whatever the query leaves out, learnt skill levels, weapon modules, the low-life boosts,
// the sustained damage of a firearm, and the stamina bar a worn piece gives.
#include "game/player/character/PersoStats.h"

#include "game/entities/entity/GameComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoStamina.h"
#include "game/player/character/Personnage.h"
#include "../PlayerItemsFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>

namespace
{
using playertest::CGearData;

// The skills component's answer to message 123: one level byte per skill of the database.
class CSkillLevels : public CGC_GameplayInterface
{
public:
    // Only the first byte is written, so the level belongs to the first skill of the database and
    // the bytes of the others stay as the caller set them. A null or empty payload is left alone.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == CPersoStats::kMessageSkillLevels && pPayload && nLength >= 1)
            static_cast<uint8_t*>(pPayload)[0] = nLevel;
    }
    uint8_t nLevel = 0;
};

// The item records are declared before the player, so they are loaded before it is built and are
// destroyed after it. The tests keep that order because the player's items refer to those records.
class PersoStats : public ::testing::Test
{
protected:
    // A missing record set or a refused component ends the test here, before a stat is read. The
    // skills component goes in as a generic one and answers through its message, so a test changes
    // a learnt level just by writing nLevel.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.IsLoaded());
        m_pSkills = new CSkillLevels;
        ASSERT_GE(m_player.AddComponent(new CGameComponent(e_ComponentKind_Generic, m_pSkills, nullptr)), 0);
    }
    SInventory& Bag() { return m_player.GetInventory()->GetInventory(); }
    // The result is the inventory handle, which is what the equipment slots and
    // SStatQuery::nHandle take, not the database index.
    int32_t Add(const char* pName, uint32_t nCount = 1) { return Bag().Add(m_data.Stack(pName, nCount), true); }
    // GetBuffs gives a const view, but the tests have to start, update and reset potions, hence
    // the const_cast. The result is null when the player has no potion component, so callers check
    // it first.
    CPersoComponent_Potion::CGameplayClass* Potions()
    {
        auto* p = dynamic_cast<CPersoComponent_Potion*>(m_player.GetComponent(m_player.FindComponentIndex(e_ComponentKind_Potion)));
        return p ? const_cast<CPersoComponent_Potion::CGameplayClass*>(p->GetBuffs()) : nullptr;
    }
    const CPersoStats& Stats() const { return *m_player.GetStats(); }

    CGearData m_data;
    CPersonnage m_player;
    CSkillLevels* m_pSkills = nullptr; // owned by the player
};

// The same legging goes first into a vanity slot and then into a real one, so the only thing that
// changes between the checks is the kind of slot.
TEST_F(PersoStats, OnlyArmourInRealSlotsCounts)
{
    const int32_t nBat = Add("ID_BAT");
    const int32_t nLegging = Add("ID_LEGGING");
    m_player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, nBat);
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction), 1.0f);
    EXPECT_FLOAT_EQ(Stats().GetItemValue2(), 10.0f) << "the bat's melee damage as stored";

    m_player.GetEquipment().SetSlotItem(e_Slot_Vanity_Left_Leg, nLegging);
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction), 1.0f) << "vanity slots never count";
    EXPECT_FLOAT_EQ(Stats().GetItemValue2(), 10.0f);

    m_player.GetEquipment().SetSlotItem(e_Slot_Left_Leg, nLegging);
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction), 0.5f);
    // The bat's 10 times the legging's 3 gives 30. The legging is still in its vanity slot too,
    // and that second place adds nothing.
    EXPECT_FLOAT_EQ(Stats().GetItemValue2(), 30.0f) << "the legging's melee multiplier";
    SStatQuery bare;
    // Leaving the equipment out drops the legging but not the bat: the melee damage goes back to
    // 10, not to 0.
    bare.bIncludeEquipment = false;
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction, &bare), 1.0f);
    EXPECT_FLOAT_EQ(Stats().GetItemValue2(&bare), 10.0f);

    // The worn StaminaBar of 2 halves every charge.
    m_player.GetStaminaGauge()->Consume(0.5f);
    // Consume only books the charge, so the result is read as pending: 0.5 / 2 = 0.25. The gauge's
    // own value would not show it before the next Update.
    EXPECT_FLOAT_EQ(m_player.GetStaminaGauge()->GetPending(), 0.25f);
}

TEST_F(PersoStats, RunningPotionsCountWhateverTheQueryLeavesOut)
{
    m_player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, Add("ID_BAT"));
    CPersoComponent_Potion::CGameplayClass* pPotions = Potions();
    ASSERT_NE(pPotions, nullptr);
    ASSERT_TRUE(pPotions->Start(m_data.Def("ID_POTION")));
    SStatQuery bare;
    bare.bIncludeEquipment = false;
    bare.bIncludeModules = false;
    bare.bIncludeSkills = false;
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction, &bare), 0.25f);
    EXPECT_FLOAT_EQ(Stats().GetItemValue2(&bare), 50.0f);

    // The effect ends at the next update (no effect time given): nothing counts any more.
    pPotions->Update();
    EXPECT_EQ(pPotions->GetCount(), 0);
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction, &bare), 1.0f);
}

// The skill has two levels. Level 0 means not learnt and leaves the base values; level 9 gives the
// same as level 2, so a level beyond the record neither reads past it nor drops the bonus.
TEST_F(PersoStats, ASkillBeyondItsLevelsUsesItsLastOne)
{
    m_player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, Add("ID_BAT"));
    const struct
    {
        uint8_t nLevel;
        float fReduction;
        float fCrafts;
        float fMelee;
    } cases[] = {{0, 1.0f, 1.0f, 10.0f}, {1, 0.9f, 2.0f, 15.0f}, {2, 0.8f, 3.0f, 20.0f}, {9, 0.8f, 3.0f, 20.0f}};
    for (const auto& c : cases)
    {
        // No update is run between this and the checks, so the stats have to ask for the level at
        // each read instead of keeping an earlier answer.
        m_pSkills->nLevel = c.nLevel;
        EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_DamageReduction), c.fReduction) << int(c.nLevel);
        EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_MaxCrafts), c.fCrafts) << int(c.nLevel);
        EXPECT_FLOAT_EQ(Stats().GetItemValue2(), c.fMelee) << int(c.nLevel);
        // The static form takes the player as an argument and must agree with the member form at
        // each level.
        EXPECT_FLOAT_EQ(CPersoStats::GetStatWithSkills(e_PersoStat_MaxCrafts, &m_player), c.fCrafts);
    }
    SStatQuery noSkills;
    noSkills.bIncludeSkills = false;
    // The level is still 9 here, so the base value of 1 shows that the query's flag is what leaves
    // the skill out.
    EXPECT_FLOAT_EQ(Stats().GetStat(e_PersoStat_MaxCrafts, &noSkills), 1.0f);
    m_pSkills->nLevel = 0;
}

// The bound itself counts as low life: 15.5 keeps a melee damage of 30 (the bat's 10 times the
// legging's 3), while 15.0 doubles it to 60 and raises the critical value from 2 to 6.
TEST_F(PersoStats, LowLifeBoostsApplyAtFifteenPercentAndBelow)
{
    m_player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, Add("ID_BAT"));
    m_player.GetEquipment().SetSlotItem(e_Slot_Left_Leg, Add("ID_LEGGING"));
    const struct
    {
        float fLife;
        float fMelee;
        float fCritical;
    } cases[] = {{100.0f, 30.0f, 2.0f}, {15.5f, 30.0f, 2.0f}, {15.0f, 60.0f, 6.0f}, {1.0f, 60.0f, 6.0f}};
    for (const auto& c : cases)
    {
        m_player.RefillLife();
        // From a full gauge the change is the wanted life minus the maximum, for example 15 - 100
        // = -85 with a maximum of 100. Without the refill the losses of the earlier rows would add
        // up.
        m_player.AddLife(c.fLife - m_player.GetMaxLife(), false);
        ASSERT_FLOAT_EQ(m_player.GetLife(), c.fLife);
        EXPECT_FLOAT_EQ(Stats().GetItemValue2(), c.fMelee) << c.fLife;
        EXPECT_FLOAT_EQ(Stats().GetItemValue41(), c.fCritical) << c.fLife;
    }
    m_player.RefillLife();
}

TEST_F(PersoStats, FirearmValuesFollowTheirModulesAndAmmunition)
{
    const int32_t nGun = Add("ID_GUN");
    Add("ID_SHELLS", 30);
    SStatQuery gun;
    gun.nHandle = nGun;
    EXPECT_EQ(Stats().GetItemCapacity(&gun), 6);
    // Damage 2 x shell 5 x 6 rounds over 2 s of reload and 6 x 0.5 s of firing.
    EXPECT_FLOAT_EQ(Stats().GetSustainedDamage(&gun), 12.0f);

    // A module slot holds the database index of the module, narrowed to 16 bits, and not an
    // inventory handle.
    Bag().GetItem(nGun)->state.weapon.aModules[0] = static_cast<int16_t>(m_data.Def("ID_DRUM"));
    EXPECT_EQ(Stats().GetItemCapacity(&gun), 10);
    EXPECT_FLOAT_EQ(Stats().GetItemValue3(&gun), 3.0f);
    // The drum raises both the damage and the rounds: 3 x 5 x 10 = 150 over 2 + 10 x 0.5 = 7
    // seconds, about 21.4.
    EXPECT_FLOAT_EQ(Stats().GetSustainedDamage(&gun), 3.0f * 5.0f * 10.0f / 7.0f);
    SStatQuery noModules = gun;
    noModules.bIncludeModules = false;
    // The drum is still fitted; only the query ignores it.
    EXPECT_EQ(Stats().GetItemCapacity(&noModules), 6);

    // Without loaded or compatible ammunition, or without an inventory item, no sustained damage.
    SStatQuery rifle;
    // The bag holds shells only, which the rifle can't use, so its sustained damage is 0 rather
    // than a value worked out without ammunition.
    rifle.nHandle = Add("ID_RIFLE");
    EXPECT_FLOAT_EQ(Stats().GetSustainedDamage(&rifle), 0.0f);
    EXPECT_FLOAT_EQ(Stats().GetSustainedDamage(nullptr), 0.0f);
    SStatQuery byRecord;
    byRecord.nDatabaseItem = m_data.Def("ID_GUN");
    EXPECT_FLOAT_EQ(Stats().GetSustainedDamage(&byRecord), 0.0f);
    EXPECT_EQ(Stats().GetItemCapacity(&byRecord), 6) << "the record alone answers the item values";
}
// Saving writes the potion's name, so loading has to look it up again among the records, and a
// name that is no longer there must not stop the rest of the list.
TEST_F(PersoStats, RunningPotionsAreSavedByNameAndLoadedBack)
{
    CPersoComponent_Potion::CGameplayClass* pPotions = Potions();
    ASSERT_NE(pPotions, nullptr);
    ASSERT_TRUE(pPotions->Start(m_data.Def("ID_POTION")));
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    m_player.SaveCharacterElements(doc, pCharacter);
    const tinyxml2::XMLElement* pBuff = pCharacter->FirstChildElement("buffs")->FirstChildElement("b");
    ASSERT_NE(pBuff, nullptr);
    EXPECT_STREQ(pBuff->Attribute("item"), "ID_POTION");
    EXPECT_EQ(pBuff->IntAttribute("status"), SPotionBuff::kRunning);

    // An unknown potion and 70 more entries than the list holds: the known ones up to 64, in order.
    tinyxml2::XMLElement* pBuffs = pCharacter->FirstChildElement("buffs");
    tinyxml2::XMLElement* pUnknown = doc.NewElement("b");
    pUnknown->SetAttribute("item", "ID_NO_SUCH_POTION");
    // Placed first, the unknown potion would push the others back by one if it took a place in the
    // list.
    pBuffs->InsertFirstChild(pUnknown);
    for (int i = 0; i < 70; ++i)
    {
        tinyxml2::XMLElement* p = pBuffs->InsertNewChildElement("b");
        p->SetAttribute("item", "ID_POTION");
        p->SetAttribute("status", SPotionBuff::kCooldown);
        p->SetAttribute("time", float(i));
    }
    // Emptying the list first means that what is counted afterwards came from the document.
    pPotions->Reset();
    m_player.LoadCharacterElements(doc, pCharacter);
    ASSERT_EQ(pPotions->GetCount(), CPersoComponent_Potion::kMaxBuffs);
    EXPECT_EQ(pPotions->GetBuff(0).nItem, m_data.Def("ID_POTION"));
    EXPECT_EQ(pPotions->GetBuff(0).nStatus, SPotionBuff::kRunning);
    EXPECT_EQ(pPotions->GetBuff(1).nStatus, SPotionBuff::kCooldown);
    // Place 0 is the potion saved as running and place 1 the added entry with time 0, so place 63
    // holds time 62. The entries with times 63 to 69 no longer fit.
    EXPECT_FLOAT_EQ(pPotions->GetBuff(63).fTime, 62.0f);
}
} // namespace
