/*
 * Reads modifier blocks from XML attributes into plain structs: weapon multipliers, gameplay
 * modifiers with player stat bonuses, and difficulty values. ReadGameplayModifier hands its own
 * element to ReadWeaponModifierValues, so a weapon block can sit inside a gameplay modifier or
 * directly under another parent. These two treat their input as optional and keep what the struct
 * already holds, whereas ReadDifficultyModifiers fails when one of its float attributes cannot be
 * read. Stat bonuses are stored by number, and the name table links those numbers to the attribute
 * names.
 */
#include "game/data/items/Modifiers.h"

#include "game/data/database/DataMessage.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace
{
// A stat's number is its position here, so "DamageReduction" is 0 and "SprintSpeed" is 6.
// Reordering the names would change what stored numbers mean. The table must also hold
// kPlayerStatCount names: with fewer, the remaining entries would be null pointers, which
// ReadGameplayModifier would pass on as attribute names.
constexpr const char* kPlayerStatNames[kPlayerStatCount] = {
    "DamageReduction",       "DefenseStoppingPower",     "HungerJaugeMultiplier",
    "ExtremeHungerEffectMultiplier", "DrinkJaugeMultiplier", "ExtremeDrinkEffectMultiplier",
    "SprintSpeed",           "SprintDuration",           "StaminaBar",
    "StaminaRecoverSpeed",   "LackOfStaminaReduceEffect", "Stamina0_CanClimb",
    "Stamina0_CanCombo",     "LastStandPossibility",     "LastStandDurationMultiplier",
    "LastStandFireRate",     "ZombiePresenceDistance",   "HealingIngestedBonus",
    "BonusXPLastChance",     "PicklockPossibility",      "PicklockSpeed",
    "LootBonus",             "RevivingDamageReduction",  "RevivingTime",
    "RevivingHealth",        "BonusXPHelpingTeammate",   "Life15_MeleeDamageBoost",
    "Life15_AccurateShotsDamageBoost", "DamageBoost_Bow", "DamageBoost_Crossbow",
    "DamageBoost_Handgun",   "DamageBoost_Machinegun",   "DamageBoost_Shotgun",
    "DamageBoost_Rifle",     "DamageBoost_Explosive",    "ThreatJaugeImpact",
    "MaxCrafts",             "CraftWeaponMeleeTime",     "CraftWeaponBowTime",
    "CraftWeaponCrossbowTime", "CraftWeaponHandgunTime", "CraftWeaponMachinegunTime",
    "CraftWeaponRifleTime",  "CraftWeaponShotgunTime",   "WeightBonus",
    "WaterMoveSpeedMultiplier"};

// The query writes only on success, so a missing or unreadable attribute leaves the caller's
// default in place. The readers below rely on this instead of checking results.
void ReadFloat(const tinyxml2::XMLElement* p, const char* pName, float& fValue)
{
    p->QueryFloatAttribute(pName, &fValue);
}
} // namespace

// Null for a number outside the table, so callers must test the result before using it as text.
const char* GetPlayerStatName(int nStat)
{
    return nStat >= 0 && nStat < kPlayerStatCount ? kPlayerStatNames[nStat] : nullptr;
}

// Accepts exactly "true" or "false", case included, or a whole decimal number: "0" gives false and
// "2" gives true. Other text, such as "True" or "1x", leaves the value unchanged, as does a null
// element or a missing attribute.
void ReadBoolAttribute(const tinyxml2::XMLElement* pElement, const char* pName, bool& bValue)
{
    const char* pText = pElement ? pElement->Attribute(pName) : nullptr;
    if (!pText)
        return;
    if (std::strcmp(pText, "true") == 0)
        bValue = true;
    else if (std::strcmp(pText, "false") == 0)
        bValue = false;
    else
    {
        char* pEnd = nullptr;
        const long n = std::strtol(pText, &pEnd, 10);
        // The first test rejects text without a leading number, the second rejects anything left
        // after it.
        if (pEnd != pText && *pEnd == '\0')
            bValue = n != 0;
    }
}

void ReadWeaponModifierValues(SWeaponModifierValues& v, const tinyxml2::XMLElement* pParent)
{
    const tinyxml2::XMLElement* p = pParent ? pParent->FirstChildElement("WeaponModifierValues") : nullptr;
    if (!p)
        return;
    // These values sit in a nested element of their own; the ones further down are attributes of
    // "WeaponModifierValues" itself.
    if (const tinyxml2::XMLElement* a = p->FirstChildElement("AccurateShootValues"))
    {
        ReadFloat(a, "DisplayTimeMultiplier", v.fDisplayTimeMultiplier);
        ReadFloat(a, "CursorSpeedMultiplier", v.fCursorSpeedMultiplier);
        ReadFloat(a, "PercentAccurateShootMultiplier", v.fPercentAccurateShootMultiplier);
        ReadFloat(a, "PercentBadShootMultiplier", v.fPercentBadShootMultiplier);
        ReadFloat(a, "CriticDamageMultiplier", v.fCriticDamageMultiplier);
        ReadFloat(a, "CriticStoppingPowerMultiplier", v.fCriticStoppingPowerMultiplier);
        ReadFloat(a, "RecoilTimeMultiplier", v.fRecoilTimeMultiplier);
        ReadFloat(a, "CriticPenetrationMultiplier", v.fCriticPenetrationMultiplier);
    }
    ReadFloat(p, "MeleeDamageMultiplier", v.fMeleeDamageMultiplier);
    ReadFloat(p, "FireDamageMultiplier", v.fFireDamageMultiplier);
    ReadFloat(p, "NoiseMultiplier", v.fNoiseMultiplier);
    ReadFloat(p, "DeploymentTimeMultiplier", v.fDeploymentTimeMultiplier);
    ReadFloat(p, "ScatteringAngleMultiplier", v.fScatteringAngleMultiplier);
    ReadFloat(p, "FireRateMultiplier", v.fFireRateMultiplier);
    // Integers are queried directly, with the same effect as ReadFloat: failure keeps the old
    // value.
    p->QueryIntAttribute("MagazineCapacityAddition", &v.nMagazineCapacityAddition);
    ReadFloat(p, "ReloadingTimeMultiplier", v.fReloadingTimeMultiplier);
    ReadFloat(p, "DurabilityMultiplier", v.fDurabilityMultiplier);
    ReadFloat(p, "DOTTimeMultiplier", v.fDOTTimeMultiplier);
    ReadFloat(p, "DOTMultiplier", v.fDOTMultiplier);
    ReadFloat(p, "ExplosiveRadiusMultiplier", v.fExplosiveRadiusMultiplier);
    ReadFloat(p, "CombustibleConsumptionPerSecondMultiplier", v.fCombustibleConsumptionPerSecondMultiplier);
    p->QueryIntAttribute("NbMaxCombustibleVolumeAddition", &v.nNbMaxCombustibleVolumeAddition);
    ReadFloat(p, "CombustibleConsumptionPerShotMultiplier", v.fCombustibleConsumptionPerShotMultiplier);
    ReadFloat(p, "StoppingPowerMultiplier", v.fStoppingPowerMultiplier);
    ReadFloat(p, "MeleeStoppingPowerMultiplier", v.fMeleeStoppingPowerMultiplier);
    ReadFloat(p, "PenetrationPowerMultiplier", v.fPenetrationPowerMultiplier);
    ReadBoolAttribute(p, "AutoFire", v.bAutoFire);
}

// Returns the first match and leaves fValue untouched when the stat has no bonus, so a caller can
// preset its own default.
bool SGameplayModifier::FindStatBonus(int32_t nStat, float& fValue) const
{
    for (const SStatBonus& bonus : statBonuses)
        if (bonus.nStat == nStat)
        {
            fValue = bonus.fValue;
            return true;
        }
    return false;
}

void ReadGameplayModifier(SGameplayModifier& m, const tinyxml2::XMLElement* pParent)
{
    const tinyxml2::XMLElement* p = pParent ? pParent->FirstChildElement("GameplayModifier") : nullptr;
    if (!p)
        return;
    ReadFloat(p, "EffectTime", m.fEffectTime);
    ReadFloat(p, "CooldownTime", m.fCooldownTime);
    ReadFloat(p, "ThirstDuration", m.fThirstDuration);
    ReadFloat(p, "HungerDuration", m.fHungerDuration);
    ReadFloat(p, "Heal", m.fHeal);
    ReadFloat(p, "StoppingPower", m.fStoppingPower);
    ReadFloat(p, "ReviveHealth", m.fReviveHealth);
    // Passes p, not pParent: the weapon block is looked up inside "GameplayModifier".
    ReadWeaponModifierValues(m.weaponModifiers, p);
    // Tries each known stat name and stores only those present, in rising stat order. A stat
    // written as 0 is therefore stored and found by FindStatBonus, while an absent one is not.
    // Entries are appended, so reading into a modifier that already has bonuses would keep the old
    // ones in front, and those would win the lookup.
    for (int i = 0; i < kPlayerStatCount; ++i)
    {
        float fValue = 0.0f;
        if (p->QueryFloatAttribute(kPlayerStatNames[i], &fValue) == tinyxml2::XML_SUCCESS)
            m.statBonuses.push_back(SStatBonus{i, fValue});
    }
}

// Stops at the first failure, so fields earlier in the table may already be overwritten when it
// returns false.
bool ReadDifficultyModifiers(SDifficultyModifiers& r, const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    // Pairs each required attribute with the member it fills, so a new required float needs only
    // one more row here.
    const struct
    {
        const char* pName;
        float SDifficultyModifiers::*pField;
    } kFields[] = {
        {"NpcLifePercentPerAdditionalPlayer", &SDifficultyModifiers::fNpcLifePercentPerAdditionalPlayer},
        {"LifepercentPlayerAfterRevivedByAnotherPlayer", &SDifficultyModifiers::fLifePercentAfterRevive},
        {"XPMultiplier", &SDifficultyModifiers::fXPMultiplier},
        {"NpcResistanceMultiplier", &SDifficultyModifiers::fNpcResistanceMultiplier},
        {"NpcDamageMultiplier", &SDifficultyModifiers::fNpcDamageMultiplier},
        {"XPLossPercentPerDeath", &SDifficultyModifiers::fXPLossPercentPerDeath},
    };
    for (const auto& field : kFields)
    {
        float fValue = 0.0f;
        // An attribute that is present but not a number ends the read in the same way as a missing
        // one.
        if (pElement->QueryFloatAttribute(field.pName, &fValue) != tinyxml2::XML_SUCCESS)
        {
            DataMessage("error reading xml : not found %s", field.pName);
            return false;
        }
        r.*field.pField = fValue;
    }
    // Optional, unlike the floats above: without it the flag keeps its value and the read still
    // succeeds.
    ReadBoolAttribute(pElement, "HUD_onPickableObjects", r.bHudOnPickableObjects);
    return true;
}
