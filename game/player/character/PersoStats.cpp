/*
 * Works out the player's stats and the values of the item he holds or a query names, by folding
 * bonuses from worn armour, weapon modules, running potions and skill levels into a base value.
 * Stats start from a table row, item values from the item's record once Resolve has completed the
 * query. The ForEach helpers visit one source each and hand its modifiers to a callback, so the
 * getters differ only in how they combine them. Hunger and thirst then worsen some results through
 * GetGaugePenalty. Nothing is cached: each call walks its sources again.
 */
#include "game/player/character/PersoStats.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/items/Inventory.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoJaugesComponent.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kTuningWeightLimit = 146;      // "Poids, limite par defaut"
// A percentage; GetGaugeDeficit scales it by 0.01 before comparing it with a gauge's fill.
constexpr int32_t kTuningGaugeThreshold = 127;   // "Perso Jauge pourcentage commence appliquer modificateurs"
constexpr int32_t kTuningStaminaRecover = 107;   // "Perso Stamina, temps recover"
// This tuning value and the two below are multipliers reached in full at an empty gauge; 1 means
// no effect. GetGaugePenalty blends towards them.
constexpr int32_t kTuningHungerStaminaRecover = 130; // "Perso Jauge manger 0 vitesse recover stamina"
constexpr int32_t kTuningHungerMelee = 129;   // "Perso Jauge manger 0 damage melée multiplicateur"
constexpr int32_t kTuningThirstDisplay = 132; // "Perso Jauge boire 0 temps apparition critique multiplicateur"
// The equipment slots whose armour counts: the real slots and the last-stand pair, never the vanity ones.
constexpr int32_t kCountedSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30, 31};

// The row's position is the stat's number, so the table must keep the order of the stat
// enumeration. The flag decides whether bonuses multiply the default or are added to it.
struct SStatRow
{
    const char* pName;
    float fDefault;
    bool bMultiplicative;
    int32_t nDisplay;
};

constexpr bool kMult = true;
constexpr bool kAdd = false;
// Main thread: WeightBonus's default is set from the tuning values when a player's stats are made.
SStatRow s_aStats[e_PersoStat_Count] = {
    {"DamageReduction", 1.0f, kMult, 0},
    {"DefenseStoppingPower", 1.0f, kMult, 0},
    {"HungerJaugeMultiplier", 1.0f, kMult, 0},
    {"ExtremeHungerEffectMultiplier", 1.0f, kMult, 0},
    {"DrinkJaugeMultiplier", 1.0f, kMult, 0},
    {"ExtremeDrinkEffectMultiplier", 1.0f, kMult, 0},
    {"SprintSpeed", 1.0f, kMult, 0},
    {"SprintDuration", 1.0f, kMult, 0},
    {"StaminaBar", 1.0f, kMult, 0},
    {"StaminaRecoverSpeed", 1.0f, kMult, 0},
    {"LackOfStaminaReduceEffect", 1.0f, kMult, 0},
    {"Stamina0_CanClimb", 0.0f, kAdd, 1},
    {"Stamina0_CanCombo", 0.0f, kAdd, 1},
    {"LastStandPossibility", 0.0f, kAdd, 1},
    {"LastStandDurationMultiplier", 1.0f, kMult, 0},
    {"LastStandFireRate", 1.0f, kMult, 0},
    {"ZombiePresenceDistance", 3.0f, kAdd, 2},
    {"HealingIngestedBonus", 1.0f, kMult, 0},
    {"BonusXPLastChance", 1.0f, kMult, 0},
    {"PicklockPossibility", 0.0f, kAdd, 1},
    {"PicklockSpeed", 1.0f, kMult, 0},
    {"LootBonus", 1.0f, kMult, 0},
    {"RevivingDamageReduction", 1.0f, kMult, 0},
    {"RevivingTime", 1.0f, kMult, 0},
    {"RevivingHealth", 1.0f, kMult, 0},
    {"BonusXPHelpingTeammate", 1.0f, kMult, 0},
    {"Life15_MeleeDamageBoost", 1.0f, kMult, 0},
    {"Life15_AccurateShotsDamageBoost", 1.0f, kMult, 0},
    {"DamageBoost_Bow", 1.0f, kMult, 0},
    {"DamageBoost_Crossbow", 1.0f, kMult, 0},
    {"DamageBoost_Handgun", 1.0f, kMult, 0},
    {"DamageBoost_Machinegun", 1.0f, kMult, 0},
    {"DamageBoost_Shotgun", 1.0f, kMult, 0},
    {"DamageBoost_Rifle", 1.0f, kMult, 0},
    {"DamageBoost_Explosive", 1.0f, kMult, 0},
    {"ThreatJaugeImpact", 1.0f, kMult, 0},
    {"MaxCrafts", 1.0f, kAdd, 3},
    {"CraftWeaponMeleeTime", 1.0f, kMult, 0},
    {"CraftWeaponBowTime", 1.0f, kMult, 0},
    {"CraftWeaponCrossbowTime", 1.0f, kMult, 0},
    {"CraftWeaponHandgunTime", 1.0f, kMult, 0},
    {"CraftWeaponMachinegunTime", 1.0f, kMult, 0},
    {"CraftWeaponRifleTime", 1.0f, kMult, 0},
    {"CraftWeaponShotgunTime", 1.0f, kMult, 0},
    {"WeightBonus", 1.0f, kAdd, 4},
    {"WaterMoveSpeedMultiplier", 1.0f, kMult, 0},
};

bool InTable(int32_t nStat)
{
    return nStat >= 0 && nStat < e_PersoStat_Count;
}
} // namespace

// The default written here sits in the table shared by all players, so creating another player's
// stats sets it again for everyone. Until the first construction the table's own value stands.
CPersoStats::CPersoStats(CPersonnage* pPlayer) : m_pPlayer(pPlayer)
{
    const float fLimit = CFileVar::GetValue(kTuningWeightLimit);
    s_aStats[e_PersoStat_WeightBonus].fDefault = fLimit;
    // Written as a negated comparison so that a value that is not a number is reported too.
    if (!(fLimit > 0.0f))
        LogPrintf("CPersoStats: the weight limit (tuning %d) is %g; anything carried overloads\n", kTuningWeightLimit,
                  fLimit);
}

const char* CPersoStats::GetStatName(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].pName : nullptr;
}

int32_t CPersoStats::GetStatTextId(int32_t nStat)
{
    // The name texts have consecutive ids in the order of the table, so inserting a stat shifts
    // the text of those after it.
    return InTable(nStat) ? kFirstStatNameText + nStat : -1;
}

float CPersoStats::GetStatDefault(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].fDefault : 0.0f;
}

bool CPersoStats::IsStatMultiplicative(int32_t nStat)
{
    return InTable(nStat) && s_aStats[nStat].bMultiplicative;
}

int32_t CPersoStats::GetStatDisplayKind(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].nDisplay : -1;
}

int32_t CPersoStats::FindStat(const char* pName)
{
    // A null name fails the loop condition at once and falls through to -1.
    for (int32_t i = 0; pName && i < e_PersoStat_Count; ++i)
        if (std::strcmp(s_aStats[i].pName, pName) == 0)
            return i;
    return -1;
}

// Maps a modifier number to its field so that one routine, ItemModifier, can fold any of them. An
// unknown number gives 1, which is neutral in a product. The two integer additions and the
// auto-fire flag come back as floats; GetItemCapacity and IsAutoFire read their fields directly
// instead.
float GetModifierField(const SWeaponModifierValues& v, int32_t nField)
{
    switch (nField)
    {
    case e_Modifier_DisplayTime: return v.fDisplayTimeMultiplier;
    case e_Modifier_CursorSpeed: return v.fCursorSpeedMultiplier;
    case e_Modifier_PercentAccurateShoot: return v.fPercentAccurateShootMultiplier;
    case e_Modifier_PercentBadShoot: return v.fPercentBadShootMultiplier;
    case e_Modifier_CriticDamage: return v.fCriticDamageMultiplier;
    case e_Modifier_CriticStoppingPower: return v.fCriticStoppingPowerMultiplier;
    case e_Modifier_RecoilTime: return v.fRecoilTimeMultiplier;
    case e_Modifier_CriticPenetration: return v.fCriticPenetrationMultiplier;
    case e_Modifier_MeleeDamage: return v.fMeleeDamageMultiplier;
    case e_Modifier_FireDamage: return v.fFireDamageMultiplier;
    case e_Modifier_Noise: return v.fNoiseMultiplier;
    case e_Modifier_DeploymentTime: return v.fDeploymentTimeMultiplier;
    case e_Modifier_ScatteringAngle: return v.fScatteringAngleMultiplier;
    case e_Modifier_FireRate: return v.fFireRateMultiplier;
    case e_Modifier_MagazineCapacityAddition: return static_cast<float>(v.nMagazineCapacityAddition);
    case e_Modifier_ReloadingTime: return v.fReloadingTimeMultiplier;
    case e_Modifier_Durability: return v.fDurabilityMultiplier;
    case e_Modifier_DOTTime: return v.fDOTTimeMultiplier;
    case e_Modifier_DOT: return v.fDOTMultiplier;
    case e_Modifier_ExplosiveRadius: return v.fExplosiveRadiusMultiplier;
    case e_Modifier_CombustiblePerSecond: return v.fCombustibleConsumptionPerSecondMultiplier;
    case e_Modifier_NbMaxCombustibleVolumeAddition: return static_cast<float>(v.nNbMaxCombustibleVolumeAddition);
    case e_Modifier_CombustiblePerShot: return v.fCombustibleConsumptionPerShotMultiplier;
    case e_Modifier_StoppingPower: return v.fStoppingPowerMultiplier;
    case e_Modifier_MeleeStoppingPower: return v.fMeleeStoppingPowerMultiplier;
    case e_Modifier_PenetrationPower: return v.fPenetrationPowerMultiplier;
    case e_Modifier_AutoFire: return v.bAutoFire ? 1.0f : 0.0f;
    default: return 1.0f;
    }
}

// ---- the sources of bonuses ----

template <class F> void CPersoStats::ForEachArmour(F f) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!m_pPlayer || !pData)
        return;
    const CPersoEquipment& equipment = m_pPlayer->GetEquipment();
    const SInventory* pInventory = equipment.GetInventory();
    for (int32_t nSlot : kCountedSlots)
    {
        // A slot stores an inventory handle, not an item: the handle leads to the stack and the
        // stack's definition to the record. A break anywhere in that chain skips the slot.
        const SItemStack* pStack = pInventory ? pInventory->GetItem(equipment.GetSlotItem(nSlot)) : nullptr;
        const SObjectRecord* pRecord = pStack ? pData->GetObjectRecord(pStack->nDefinition) : nullptr;
        // The record's armour part is only meaningful for this kind, so other items in a counted
        // slot give nothing.
        if (pRecord && pRecord->nKind == e_ItemArmor)
            f(pRecord->armor);
    }
}

// Expects a query that Resolve has completed, because Resolve fills the module list and switches
// modules off when there is none. Negative entries are empty module places.
template <class F> void CPersoStats::ForEachModule(const SResolved& r, F f)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!r.query.bIncludeModules || !pData)
        return;
    for (int16_t nModule : r.query.anModules)
        if (const SObjectRecord* pModule = nModule >= 0 ? pData->GetObjectRecord(nModule) : nullptr)
            f(pModule->module);
}

template <class F> void CPersoStats::ForEachPotion(F f) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The index stays -1 without a player or game data, which leaves the component and the buffs
    // null in turn. The loop below therefore runs only when the data pointer is valid and needs no
    // check of its own.
    const int32_t n = m_pPlayer && pData ? m_pPlayer->FindComponentIndex(e_ComponentKind_Potion) : -1;
    const auto* pPotions = n >= 0 ? dynamic_cast<const CPersoComponent_Potion*>(m_pPlayer->GetComponent(n)) : nullptr;
    const CPersoComponent_Potion::CGameplayClass* pBuffs = pPotions ? pPotions->GetBuffs() : nullptr;
    for (int32_t i = 0; pBuffs && i < pBuffs->GetCount(); ++i)
    {
        const SPotionBuff& buff = pBuffs->GetBuff(i);
        // A buff that has run out may still occupy its place in the list, so only running ones
        // with an item count.
        const SObjectRecord* pRecord = buff.IsRunning() && buff.nItem >= 0 ? pData->GetObjectRecord(buff.nItem) : nullptr;
        if (pRecord)
            f(pRecord->potion);
    }
}

// Asks the entity for its skill levels by message instead of reading a player's component, so it
// works on whatever entity answers. The callback gets one modifier set per learnt skill, that of
// the current level; lower levels are not added on top, so each step's record has to hold the
// whole bonus.
template <class F> void CPersoStats::ForEachSkillLevel(CGameEntity* pEntity, F f)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The count is capped because the reply buffer below has a fixed size.
    const int32_t nSkills = pData ? std::min(pData->GetSkillCount(), kMaxSkills) : 0;
    if (!pEntity || nSkills == 0)
        return;
    // Two bytes per skill: its step, then its progress towards the next one.
    uint8_t anEntries[2 * kMaxSkills];
    // Cleared first so that an entity which does not answer the message reads as having every
    // skill at level 0.
    std::memset(anEntries, 0, static_cast<size_t>(2 * nSkills));
    pEntity->SendGameplayMessage(kMessageSkillLevels, anEntries, 2 * nSkills);
    for (int32_t i = 0; i < nSkills; ++i)
    {
        const uint8_t nLevel = anEntries[2 * i];
        const SSkillRecord* pSkill = nLevel > 0 ? pData->GetSkill(i) : nullptr;
        if (!pSkill || pSkill->steps.empty())
            continue;
        // A level beyond the skill's records uses its last one.
        const size_t nStep = std::min(static_cast<size_t>(nLevel), pSkill->steps.size()) - 1;
        // Levels count from 1 and records from 0: with five steps, level 3 uses index 2 and level
        // 9 uses index 4.
        f(pSkill->steps[nStep].modifier);
    }
}

// ---- stats ----

float CPersoStats::GetStat(int32_t nStat, const SStatQuery* pQuery) const
{
    if (!InTable(nStat))
        return 0.0f;
    // A missing query means the default flags, the same as passing a freshly made one.
    const SStatQuery query = pQuery ? *pQuery : SStatQuery{};
    const bool bMultiply = s_aStats[nStat].bMultiplicative;
    float fValue = s_aStats[nStat].fDefault;
    auto combine = [&](const SGameplayModifier& modifier) {
        float fBonus = 0.0f;
        if (modifier.FindStatBonus(nStat, fBonus))
            fValue = bMultiply ? fValue * fBonus : fValue + fBonus;
    };
    if (query.bIncludeEquipment)
        ForEachArmour(combine);
    // Potions have no flag in the query: running ones count in every stat, unlike armour and
    // skills.
    ForEachPotion(combine);
    if (query.bIncludeSkills)
    {
        // A multiplicative row multiplies by the default times the skills' product; an additive one adds.
        const float fSkills = GetStatWithSkills(nStat, m_pPlayer);
        // The skills' value already contains the default. An additive row must take it off again:
        // default 3, armour 1 and skills 2 give 4 + (5 - 3) = 6. A multiplicative row does not,
        // which changes nothing while those defaults are 1: armour 1.2 and skills 1.5 give 1.8.
        fValue = bMultiply ? fValue * fSkills : fValue + (fSkills - s_aStats[nStat].fDefault);
    }
    return fValue;
}

// The default combined with the skill levels alone, without armour or potions. It takes the entity
// as an argument, so it can be asked about one other than this object's player. Without an entity
// the result is the plain default.
float CPersoStats::GetStatWithSkills(int32_t nStat, CGameEntity* pEntity)
{
    if (!InTable(nStat))
        return 0.0f;
    const bool bMultiply = s_aStats[nStat].bMultiplicative;
    float fValue = s_aStats[nStat].fDefault;
    ForEachSkillLevel(pEntity, [&](const SGameplayModifier& modifier) {
        float fBonus = 0.0f;
        if (modifier.FindStatBonus(nStat, fBonus))
            fValue = bMultiply ? fValue * fBonus : fValue + fBonus;
    });
    return fValue;
}

// ---- item values ----

void CPersoStats::Resolve(const SStatQuery* pQuery, SResolved& r) const
{
    r.query = pQuery ? *pQuery : SStatQuery{};
    SStatQuery& q = r.query;
    const CGameDataXML* pData = CGameDataXML::Get();
    const CPersoEquipment* pEquipment = m_pPlayer ? &m_pPlayer->GetEquipment() : nullptr;
    if (!q.pInventory)
        q.pInventory = pEquipment ? pEquipment->GetInventory() : nullptr;
    r.pInventory = q.pInventory;
    // Only a query that names neither a stack nor a database item falls back to the item in hands.
    if (q.nHandle == -1 && q.nDatabaseItem < 0 && pEquipment)
        q.nHandle = pEquipment->GetSlotItem(pEquipment->GetInHands());
    const SItemStack* pStack = r.pInventory ? r.pInventory->GetItem(q.nHandle) : nullptr;
    r.bHasStack = pStack != nullptr;
    // Modules given by the caller win over those fitted to the weapon, which allows a value to be
    // computed for a fitting the weapon does not have. With neither, modules are switched off so
    // that ForEachModule does not read an unfilled list.
    if (!q.bHasModules)
    {
        if (pStack && pStack->nKind == e_StackWeapon)
        {
            for (int32_t i = 0; i < SStatQuery::kModules; ++i)
                q.anModules[i] = pStack->state.weapon.aModules[i];
            q.bHasModules = true;
        }
        else
            q.bIncludeModules = false;
    }
    r.pRecord = nullptr;
    // A stack found in the inventory takes precedence over a database item named in the same
    // query. With neither, record 0 stands in, so empty hands still have weapon values.
    if (pData)
        r.pRecord = pStack ? pData->GetObjectRecord(pStack->nDefinition)
                    : q.nDatabaseItem >= 0 ? pData->GetObjectRecord(q.nDatabaseItem)
                                           : pData->GetObjectRecord(0);
}

// The product of one modifier field over modules, armour, potions and skills, 1 when no source
// applies. Only modules and armour obey the query's flags here; potions and skills are always
// included. A single source holding 0 makes the whole result 0, so a getter that divides by it has
// to check.
float CPersoStats::ItemModifier(const SResolved& r, int32_t nField) const
{
    float m = 1.0f;
    ForEachModule(r, [&](const SWeaponModifierValues& module) { m *= GetModifierField(module, nField); });
    if (r.query.bIncludeEquipment)
        ForEachArmour([&](const SGameplayModifier& armour) { m *= GetModifierField(armour.weaponModifiers, nField); });
    ForEachPotion([&](const SGameplayModifier& potion) { m *= GetModifierField(potion.weaponModifiers, nField); });
    float fSkills = 1.0f;
    ForEachSkillLevel(m_pPlayer, [&](const SGameplayModifier& level) {
        fSkills *= GetModifierField(level.weaponModifiers, nField);
    });
    return fSkills * m;
}

float CPersoStats::GetItemModifier(const SStatQuery* pQuery, int32_t nField) const
{
    SResolved r;
    Resolve(pQuery, r);
    return ItemModifier(r, nField);
}

// Without a player or a positive maximum, life counts as full, which also avoids dividing by 0.
float CPersoStats::LifeRatio() const
{
    if (!m_pPlayer || !(m_pPlayer->GetMaxLife() > 0.0f))
        return 1.0f;
    return m_pPlayer->GetLife() / m_pPlayer->GetMaxLife();
}

namespace
{
// The record's weapon values, or the defaults without a record.
const SWeaponValues& WeaponOf(const SObjectRecord* pRecord)
{
    // Static because a reference to it is returned and must outlive the call.
    static const SWeaponValues s_Defaults;
    return pRecord ? pRecord->weapon : s_Defaults;
}
} // namespace

// The common form of an item value: one field of the record's weapon values, chosen by member
// pointer, times the matching modifier product. Getters with an extra rule, such as a gauge
// penalty or a low-life boost, call Resolve and ItemModifier themselves.
float CPersoStats::ScaledValue(const SStatQuery* pQuery, float SWeaponValues::*pField, int32_t nModifier) const
{
    SResolved r;
    Resolve(pQuery, r);
    return WeaponOf(r.pRecord).*pField * ItemModifier(r, nModifier);
}

float CPersoStats::GetItemValue6(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fNoiseMultiplier, e_Modifier_Noise);
}

float CPersoStats::GetItemValue12(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fReloadingTime, e_Modifier_ReloadingTime);
}

float CPersoStats::GetItemValue21(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fStoppingPowerMultiplier, e_Modifier_StoppingPower);
}

float CPersoStats::GetItemValue22(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fMeleeStoppingPower, e_Modifier_MeleeStoppingPower);
}

float CPersoStats::GetItemValue23(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fMeleePenetrationPower, e_Modifier_PenetrationPower);
}

float CPersoStats::GetItemValue24(const SStatQuery* pQuery) const
{
    // Shares its modifier with GetItemValue23, so one penetration bonus raises both; only the base
    // field differs.
    return ScaledValue(pQuery, &SWeaponValues::fPenetrationMultiplier, e_Modifier_PenetrationPower);
}

float CPersoStats::GetItemValue42(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fCriticStoppingPowerMultiplier, e_Modifier_CriticStoppingPower);
}

float CPersoStats::GetItemValue44(const SStatQuery* pQuery) const
{
    return ScaledValue(pQuery, &SWeaponValues::fCriticPenetrationMultiplier, e_Modifier_CriticPenetration);
}

float CPersoStats::GetItemValue2(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    // Hunger weakens melee damage here, on top of the item's own modifiers.
    float f = WeaponOf(r.pRecord).fMeleeDamage * ItemModifier(r, e_Modifier_MeleeDamage) *
              GetGaugePenalty(kGaugeHunger, kTuningHungerMelee);
    // The completed query is passed on so that the boost follows the same equipment and skill
    // flags as the rest of the value.
    if (LifeRatio() <= kLowLifeRatio)
        f *= GetStat(e_PersoStat_Life15_MeleeDamageBoost, &r.query);
    return f;
}

float CPersoStats::GetItemValue3(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    const SWeaponValues& w = WeaponOf(r.pRecord);
    float f = w.fFireDamageMultiplier * ItemModifier(r, e_Modifier_FireDamage);
    // The record itself names the stat that boosts its damage; a negative number means no stat
    // applies.
    if (w.nDamageStat >= 0)
        f *= GetStat(w.nDamageStat, &r.query);
    return f;
}

float CPersoStats::GetItemValue9(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    const float fRate = ItemModifier(r, e_Modifier_FireRate);
    // The modifier is a rate and the value a time, so it divides: 0.2 between bullets at a rate of
    // 1.25 becomes 0.16. A rate of 0 leaves the record's time unchanged.
    return fRate != 0.0f ? WeaponOf(r.pRecord).fTimeBetweenBullets / fRate : WeaponOf(r.pRecord).fTimeBetweenBullets;
}

// Sums where ItemModifier would multiply: a magazine of 30 with a module adding 10 and a skill
// adding 5 holds 45. The sources and the flags they obey are otherwise the same, so a new source
// of bonuses has to be added in both places.
int32_t CPersoStats::GetItemCapacity(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    int32_t n = WeaponOf(r.pRecord).nMagazineCapacity;
    ForEachModule(r, [&](const SWeaponModifierValues& module) { n += module.nMagazineCapacityAddition; });
    auto add = [&](const SGameplayModifier& m) { n += m.weaponModifiers.nMagazineCapacityAddition; };
    if (r.query.bIncludeEquipment)
        ForEachArmour(add);
    ForEachPotion(add);
    ForEachSkillLevel(m_pPlayer, add);
    return n;
}

float CPersoStats::GetItemValue28(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    // The record's value as it stands; no bonus source changes it.
    return WeaponOf(r.pRecord).fMeleeStamina;
}

float CPersoStats::GetItemValue37(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    // Thirst acts on this time through the display tuning value, as hunger does on melee damage.
    return WeaponOf(r.pRecord).fAccurateDisplayTime * ItemModifier(r, e_Modifier_DisplayTime) *
           GetGaugePenalty(kGaugeThirst, kTuningThirstDisplay);
}

float CPersoStats::GetItemValue41(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    float f = WeaponOf(r.pRecord).fCriticDamageMultiplier * ItemModifier(r, e_Modifier_CriticDamage);
    if (LifeRatio() <= kLowLifeRatio)
        f *= GetStat(e_PersoStat_Life15_AccurateShotsDamageBoost, &r.query);
    return f;
}

float CPersoStats::GetModifier44(const SStatQuery* pQuery) const
{
    // The number in the method's name is not a modifier number; the field read is the deployment
    // time.
    return GetItemModifier(pQuery, e_Modifier_DeploymentTime);
}

bool CPersoStats::IsAutoFire(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    bool bAutoFire = WeaponOf(r.pRecord).bAutoFire;
    // One module is enough to turn it on and none can turn it off. Armour, potions and skills are
    // not asked.
    ForEachModule(r, [&](const SWeaponModifierValues& module) { bAutoFire = bAutoFire || module.bAutoFire; });
    return bAutoFire;
}

// Average damage over a whole magazine including its reload, for comparing weapons. Unlike the
// other getters it needs an explicit query and a stack that exists, and gives 0 otherwise.
float CPersoStats::GetSustainedDamage(const SStatQuery* pQuery) const
{
    SResolved r;
    Resolve(pQuery, r);
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pQuery || !r.bHasStack || !r.pRecord || !pData)
        return 0.0f;
    // The ammunition loaded in the weapon, else the first compatible one the record lists.
    const SItemStack* pStack = r.pInventory->GetItem(r.query.nHandle);
    const SObjectRecord* pAmmo = pStack->nKind == e_StackWeapon && pStack->state.weapon.nAmmo >= 0
                                     ? pData->GetObjectRecord(pStack->state.weapon.nAmmo)
                                     : nullptr;
    // Once a record is found the remaining entries are passed over; an entry whose record is
    // missing lets the search go on.
    for (const SCompatibleEntry& entry : r.pRecord->weapon.compatibleAmmunition)
        if (!pAmmo && entry.nIndex >= 0)
            pAmmo = pData->GetObjectRecord(entry.nIndex);
    if (!pAmmo)
        return 0.0f;
    const float fCapacity = static_cast<float>(GetItemCapacity(&r.query));
    // One cycle is a reload plus a full magazine fired: 2 for reloading and 30 shots at 0.1 make
    // 5. With a damage factor of 1 and ammunition of 20, the result is 20 * 30 / 5 = 120.
    const float fTime = GetItemValue12(&r.query) + GetItemValue9(&r.query) * fCapacity;
    if (!(fTime > 0.0f))
        return 0.0f;
    return GetItemValue3(&r.query) * pAmmo->ammunition.fDamage * fCapacity / fTime;
}

float CPersoStats::GetGaugeFill(int32_t nGauge) const
{
    // The gauge component fills in how full each gauge is (0..1); without one the gauges count as full.
    float afFill[kGaugeCount] = {1.0f, 1.0f};
    if (m_pPlayer)
        m_pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afFill, sizeof(afFill));
    // A gauge number outside the table also reads as full, so it brings no penalty.
    return nGauge >= 0 && nGauge < kGaugeCount ? afFill[nGauge] : 1.0f;
}

// How far a gauge has sunk below the threshold: 0 at or above it, 1 when empty. With a threshold
// of 50 percent, a fill of 0.2 gives 1 - 0.2 / 0.5 = 0.6. A threshold of 0 or less switches the
// gauge effects off and avoids the division.
float CPersoStats::GetGaugeDeficit(int32_t nGauge) const
{
    const float fThreshold = CFileVar::GetValue(kTuningGaugeThreshold) * 0.01f;
    if (!(fThreshold > 0.0f))
        return 0.0f;
    return 1.0f - std::min(1.0f, GetGaugeFill(nGauge) / fThreshold);
}

float CPersoStats::GetGaugePenalty(int32_t nGauge, int32_t nTuning) const
{
    float d = GetGaugeDeficit(nGauge);
    d *= GetStat(nGauge == kGaugeHunger ? e_PersoStat_ExtremeHungerEffectMultiplier
                                        : e_PersoStat_ExtremeDrinkEffectMultiplier);
    // A negative stat must not turn the penalty into a bonus.
    d = std::max(d, 0.0f);
    // Blends from 1 to the tuning value by the deficit: a deficit of 0.6 with a tuning value of
    // 0.5 gives 0.7. If the player's stat halves the effect, the deficit becomes 0.3 and the
    // result 0.85.
    return (CFileVar::GetValue(nTuning) - 1.0f) * d + 1.0f;
}

float CPersoStats::GetStaminaPenalty(float fFactor) const
{
    // The stat scales the distance of the factor from 1: at 1 the factor applies in full, at 0 not
    // at all, and at 0.5 a factor of 0.8 softens to 0.9.
    return GetStat(e_PersoStat_LackOfStaminaReduceEffect) * (fFactor - 1.0f) + 1.0f;
}

// The time an empty stamina gauge takes to fill, which CPersoStamina::Update turns into a share
// per frame. Both divisors are speeds, so a smaller one lengthens the time: 10 with a hunger
// penalty of 0.5 and a recover speed of 1.25 gives 16.
float CPersoStats::GetStaminaRecoverTime() const
{
    return CFileVar::GetValue(kTuningStaminaRecover) / GetGaugePenalty(kGaugeHunger, kTuningHungerStaminaRecover) /
           GetStat(e_PersoStat_StaminaRecoverSpeed);
}
