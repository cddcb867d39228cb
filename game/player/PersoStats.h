#pragma once
// CPersoStats: the player's stat calculator over the fixed table of 46 character stats (their keys, their
// defaults, whether bonuses multiply or add, how the screens show them), and the hunger and thirst effects
// on the player's numbers. It keeps nothing but its player: every answer is computed afresh. The bonuses of
// worn equipment, potions and skills join GetStat with the equipment slots and the potion and skill
// components. Main thread only.
#include <cstdint>

class CPersonnage;

enum EPersoStat : int32_t
{
    e_PersoStat_DamageReduction = 0,
    e_PersoStat_ExtremeHungerEffectMultiplier = 3,
    e_PersoStat_ExtremeDrinkEffectMultiplier = 5,
    e_PersoStat_SprintSpeed = 6,
    e_PersoStat_SprintDuration = 7,
    e_PersoStat_StaminaBar = 8,
    e_PersoStat_StaminaRecoverSpeed = 9,
    e_PersoStat_LackOfStaminaReduceEffect = 10,
    e_PersoStat_Life15_MeleeDamageBoost = 26,
    e_PersoStat_Life15_AccurateShotsDamageBoost = 27,
    e_PersoStat_WeightBonus = 44,
    e_PersoStat_WaterMoveSpeedMultiplier = 45,
    e_PersoStat_Count = 46,
};

// How the character screens show a stat.
enum EStatDisplay : int32_t
{
    e_StatDisplay_Factor = 0,   // "%.1f"
    e_StatDisplay_Ability = 1,  // the name alone
    e_StatDisplay_Distance = 2, // "+%.1fm"
    e_StatDisplay_Count = 3,    // "%.0f", the default added to the bonus
    e_StatDisplay_Amount = 4,   // "%.0f"
};

class CPersoStats
{
public:
    static constexpr int32_t kGaugeHunger = 0;
    static constexpr int32_t kGaugeThirst = 1;
    static constexpr int32_t kGaugeCount = 2;
    static constexpr int32_t kMessageGauges = 148; // fills how full each gauge is (0..1)

    // Sets the default of WeightBonus to the default carrying limit of the tuning values.
    explicit CPersoStats(CPersonnage* pPlayer);

    // The effective value of stat 0..45; 0 outside the table.
    float GetStat(int32_t nStat) const;

    // The table, by index (null, 0 or -1 outside it).
    static const char* GetStatName(int32_t nStat);
    static float GetStatDefault(int32_t nStat);
    static bool IsStatMultiplicative(int32_t nStat);
    static int32_t GetStatDisplayKind(int32_t nStat);
    // The index of the stat of that key, -1 when none.
    static int32_t FindStat(const char* pName);

    // 0 while the gauge is at or above the threshold of tuning 127, rising to 1 at an empty gauge.
    float GetGaugeDeficit(int32_t nGauge) const;
    // The factor of the tuning value at an empty gauge, 1 at or above the threshold.
    float GetGaugePenalty(int32_t nGauge, int32_t nTuning) const;
    // How far an empty-stamina factor departs from 1, scaled by LackOfStaminaReduceEffect.
    float GetStaminaPenalty(float fFactor) const;
    // Seconds for an empty stamina gauge to refill.
    float GetStaminaRecoverTime() const;

private:
    float GetGaugeFill(int32_t nGauge) const;
    CPersonnage* m_pPlayer; // not owned
};
