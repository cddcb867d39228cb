/*
 * Gives tests known numbers by writing tuning values and item data to files in a temporary folder
 * and reading them back through the regular loaders. GearWorld only describes the items; they take
 * effect once the description is written and loaded, which CGearData does, and a test may add its
 * own items first. CGearData then turns item names into indexes and stacks. CTuningScope and
 * CGearData do their work in the constructor and only record whether it succeeded, so check
 * IsLoaded before relying on either.
 */
#pragma once
// A small game database of the player's gear for the equipment and stats tests: weapons with their bones
// and ammunition, leg and chest armour with stat bonuses and modifier values, potions and a skill with two
// levels, written through the world-description writer and loaded as the process's database.
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/items/Inventory.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace playertest
{
// Tuning values written to a file and loaded; the defaults come back at the end.
class CTuningScope
{
public:
    // Starts from the values in force, so indexes that are not listed keep theirs; if an index is
    // listed twice, the later value wins. Each index must lie between 0 and kCount - 1.
    explicit CTuningScope(std::initializer_list<std::pair<int, float>> values)
    {
        float af[CFileVar::kCount];
        for (int i = 0; i < CFileVar::kCount; ++i)
            af[i] = CFileVar::GetValue(i);
        for (const auto& [n, f] : values)
            af[n] = f;
        const std::string path = m_Run.File("Tuning.dat");
        m_bLoaded = WriteTuningFile(path.c_str(), af) && CFileVar::Load(path.c_str());
    }
    // Returns to the defaults, not to the values found at construction, so the end of an inner
    // scope also drops what an outer one had set.
    ~CTuningScope() { CFileVar::ResetToDefaults(); }
    bool IsLoaded() const { return m_bLoaded; }

private:
    testsupport::CTempRunFolder m_Run;
    bool m_bLoaded = false;
};

// Builds a new description on every call, so a caller can change its copy without affecting other
// tests.
inline SWorldDescriptionData GearWorld()
{
    SWorldDescriptionData world;
    SSkillData skill{"ID_SKILL_TOUGH", "SKILL_TYPE_CHARACTER"};
    // The three step lists run in parallel, one entry per level: level 1 costs 1 and gives 0.9 and
    // 1.5, level 2 costs 2 and gives 0.8 and 2.
    skill.stepCosts = {1, 2};
    skill.stepStatBonuses = {{{"DamageReduction", 0.9f}, {"MaxCrafts", 1.0f}}, {{"DamageReduction", 0.8f}, {"MaxCrafts", 2.0f}}};
    skill.stepModifiers = {{{"MeleeDamageMultiplier", 1.5f}}, {{"MeleeDamageMultiplier", 2.0f}}};
    world.skills = {skill};

    SItemData bat{"ID_BAT", "", "Weapon"};
    bat.sAnimSet = "ANIMSET_BAT";
    bat.slots = {"SLOT_WEAPON_01"};
    bat.nLevelMin = 0;
    bat.nLevelMax = 10;
    bat.weaponBones = {"SK_Weapon_Slot_Back_L", "SK_Weapon_Slot_Back_R"};
    bat.weaponValues = {{"MeleeDamage", 10.0f}, {"MeleeStamina", 12.0f}, {"CriticDamageMultiplier", 2.0f}};
    SItemData gun{"ID_GUN", "", "Weapon"};
    gun.sAnimSet = "ANIMSET_GUN";
    // Shares the first slot with the bat and the second with the rifle, so tests can make weapons
    // compete for either.
    gun.slots = {"SLOT_WEAPON_01", "SLOT_WEAPON_02"};
    gun.nLevelMin = 1;
    gun.nLevelMax = 10;
    gun.sWeaponType = "WEAPON_TYPE_SHOTGUN";
    // Ammunition and modules are linked by name, so these strings must match the names of the
    // items defined below.
    gun.compatibleAmmunition = {"ID_SHELLS"};
    gun.compatibleModules = {"ID_DRUM"};
    gun.weaponBones = {"SK_Weapon_Slot_Back_L"};
    gun.weaponValues = {{"FireDamageMultiplier", 2.0f}, {"MagazineCapacity", 6.0f}, {"ReloadingTime", 2.0f},
                        {"TimeBetweenBullets", 0.5f}};
    SItemData rifle{"ID_RIFLE", "", "Weapon"};
    rifle.sAnimSet = "ANIMSET_GUN";
    rifle.slots = {"SLOT_WEAPON_02"};
    rifle.nLevelMin = 0;
    rifle.nLevelMax = 10;
    SItemData grenade{"ID_GRENADE", "", "Weapon"};
    grenade.sAnimSet = "ANIMSET_GUN";
    grenade.slots = {"SLOT_WEAPON_GRENADE"};
    SItemData shells{"ID_SHELLS", "", "Ammunition"};
    shells.fDamage = 5.0f;
    SItemData drum{"ID_DRUM", "", "WeaponModule"};
    // Both modifiers concern values the gun has, its magazine capacity and its fire damage.
    drum.modifiers = {{"MagazineCapacityAddition", 4.0f}, {"FireDamageMultiplier", 1.5f}};
    SItemData legging{"ID_LEGGING", "", "Armor"};
    // One definition fits both legs, so the same item can be tried in either slot.
    legging.slots = {"SLOT_ARMOR_LEFT_LEG", "SLOT_ARMOR_RIGHT_LEG"};
    legging.nLevelMin = 0;
    legging.nLevelMax = 10;
    // DamageReduction and MeleeDamageMultiplier also appear on the skill and the potion, with
    // different numbers each time, so a result shows which sources were counted. Keep them
    // distinct when editing.
    legging.statBonuses = {{"DamageReduction", 0.5f},
                           {"StaminaBar", 2.0f},
                           {"Life15_MeleeDamageBoost", 2.0f},
                           {"Life15_AccurateShotsDamageBoost", 3.0f}};
    legging.modifiers = {{"MeleeDamageMultiplier", 3.0f}};
    SItemData helmet{"ID_HELMET", "", "Armor"};
    helmet.slots = {"SLOT_ARMOR_HELMET"};
    // Starts at level 1, like the gun, whereas the bat, the rifle and the legging start at 0.
    helmet.nLevelMin = 1;
    helmet.nLevelMax = 10;
    helmet.statBonuses = {{"ZombiePresenceDistance", 2.0f}};
    SItemData potion{"ID_POTION", "", "Potion"};
    potion.statBonuses = {{"DamageReduction", 0.25f}};
    potion.modifiers = {{"MeleeDamageMultiplier", 5.0f}};
    SItemData backpack{"ID_BAG", "", "Backpack"}; // not armour: its bonuses never count
    backpack.slots = {"SLOT_BACKPACK"};
    world.items = {bat, gun, rifle, grenade, shells, drum, legging, helmet, potion, backpack};
    return world;
}

// The gear database as the process's one for the fixture's life.
class CGearData
{
public:
    CGearData()
    {
        const std::string path = m_folder.File("WDM2_Test.xml");
        // Loading is attempted only if the file was written, and m_bLoaded is true only when both
        // succeed.
        m_bLoaded = WriteWorldDescription(path.c_str(), GearWorld()) && m_data.LoadWorldDescription(path.c_str());
    }
    bool IsLoaded() const { return m_bLoaded; }
    int32_t Def(const char* pName) const { return m_data.FindObjectIndexByName(pName); }
    // Picks the stack type from the loaded record: ID_BAT gives a weapon stack, ID_POTION a plain
    // one. A definition without a record also gives a plain stack.
    SItemStack Stack(const char* pName, uint32_t nCount = 1) const
    {
        const int32_t nDef = Def(pName);
        const SObjectRecord* pRecord = m_data.GetObjectRecord(nDef);
        return MakeItemStack(nDef, nCount, pRecord && pRecord->nKind == e_ItemWeapon ? e_StackWeapon : e_StackPlain);
    }

private:
    // Declared before the database, so it is destroyed after it.
    testsupport::CTempRunFolder m_folder;
    CGameDataXML m_data;
    bool m_bLoaded = false;
};
} // namespace playertest
