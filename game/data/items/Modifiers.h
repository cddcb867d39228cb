#pragma once
// What weapon modules, armour, potions and skill steps apply (weapon modifier values and the gameplay
// modifier), and the difficulty modifiers of the world description. Absent attributes keep their
// defaults, and so do values that do not parse.
#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

// The player-stat names, by position (0 "DamageReduction" ... 45 "WaterMoveSpeedMultiplier").
constexpr int kPlayerStatCount = 46;
const char* GetPlayerStatName(int nStat); // null outside 0 to 45

struct SWeaponModifierValues
{
    // On the "AccurateShootValues" child.
    float fDisplayTimeMultiplier = 1.0f;
    float fCursorSpeedMultiplier = 1.0f;
    float fPercentAccurateShootMultiplier = 1.0f;
    float fPercentBadShootMultiplier = 1.0f;
    float fCriticDamageMultiplier = 1.0f;
    float fCriticStoppingPowerMultiplier = 1.0f;
    float fRecoilTimeMultiplier = 1.0f;
    float fCriticPenetrationMultiplier = 1.0f;
    // On the "WeaponModifierValues" element itself.
    float fMeleeDamageMultiplier = 1.0f;
    float fFireDamageMultiplier = 1.0f;
    float fNoiseMultiplier = 1.0f;
    float fDeploymentTimeMultiplier = 1.0f;
    float fScatteringAngleMultiplier = 1.0f;
    float fFireRateMultiplier = 1.0f;
    int32_t nMagazineCapacityAddition = 0;
    float fReloadingTimeMultiplier = 1.0f;
    float fDurabilityMultiplier = 1.0f;
    float fDOTTimeMultiplier = 1.0f;
    float fDOTMultiplier = 1.0f;
    float fExplosiveRadiusMultiplier = 1.0f;
    float fCombustibleConsumptionPerSecondMultiplier = 1.0f;
    int32_t nNbMaxCombustibleVolumeAddition = 0;
    float fCombustibleConsumptionPerShotMultiplier = 1.0f;
    float fStoppingPowerMultiplier = 1.0f;
    float fMeleeStoppingPowerMultiplier = 1.0f;
    float fPenetrationPowerMultiplier = 1.0f;
    bool bAutoFire = false;
};
// Reads the "WeaponModifierValues" child of the parent; nothing when it is absent.
void ReadWeaponModifierValues(SWeaponModifierValues& values, const tinyxml2::XMLElement* pParent);

struct SStatBonus
{
    int32_t nStat = 0;
    float fValue = 0.0f;
};

struct SGameplayModifier
{
    float fEffectTime = 0.0f;
    float fCooldownTime = 0.0f;
    float fThirstDuration = 0.0f;
    float fHungerDuration = 0.0f;
    float fHeal = 0.0f;
    float fStoppingPower = 1.0f;
    float fReviveHealth = 0.0f;
    SWeaponModifierValues weaponModifiers;
    std::vector<SStatBonus> statBonuses; // ordered by stat, each stat at most once

    // The value of the first bonus of that stat; false when there is none.
    bool FindStatBonus(int32_t nStat, float& fValue) const;
};
// Reads the "GameplayModifier" child of the parent; nothing when it is absent.
void ReadGameplayModifier(SGameplayModifier& modifier, const tinyxml2::XMLElement* pParent);

struct SDifficultyModifiers
{
    float fNpcLifePercentPerAdditionalPlayer = 0.0f;
    float fLifePercentAfterRevive = 50.0f;
    float fXPMultiplier = 1.0f;
    float fNpcResistanceMultiplier = 1.0f;
    float fNpcDamageMultiplier = 1.0f;
    float fXPLossPercentPerDeath = 1.0f;
    bool bHudOnPickableObjects = true;
};
// The six floats are required in order: the first one absent or unparsable shows "error reading xml :
// not found %s" and ends the reading (the rest keep their defaults); the HUD flag is read only after all
// six. The record is used whatever the result.
bool ReadDifficultyModifiers(SDifficultyModifiers& record, const tinyxml2::XMLElement* pElement);

// A bool attribute as the data readers take it: an integer (non-zero true) or "true" / "false"; any
// other text, or none, leaves the value.
void ReadBoolAttribute(const tinyxml2::XMLElement* pElement, const char* pName, bool& bValue);
