/*
 * Answers stat questions from a table indexed by stat number, and turns gauge levels and stamina
 * into factors and times for the player. Constructing a calculator writes the tuned carrying limit
 * into the shared table. A hunger or thirst penalty starts with the gauge levels asked of the
 * player by message, becomes a deficit below a threshold, and is then scaled by a stat and a
 * tuning value.
 */
#include "game/player/PersoStats.h"

#include "game/data/TuningFile.h"
#include "game/player/Personnage.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kTuningWeightLimit = 146;      // "Poids, limite par defaut"
constexpr int32_t kTuningGaugeThreshold = 127;   // "Perso Jauge pourcentage commence appliquer modificateurs"
constexpr int32_t kTuningStaminaRecover = 107;   // "Perso Stamina, temps recover"
constexpr int32_t kTuningHungerStaminaRecover = 130; // "Perso Jauge manger 0 vitesse recover stamina"

// A row's position is its stat number, so rows must keep the order of EPersoStat: "WeightBonus"
// has to stay at 44. A missing row would leave a null name at the end for FindStat to compare.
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

// The write reaches the one static table, so it changes the default that every calculator and the
// static lookups report. The tuning value is read at construction only, while the gauge and
// stamina formulas read theirs on each call.
CPersoStats::CPersoStats(CPersonnage* pPlayer) : m_pPlayer(pPlayer)
{
    s_aStats[e_PersoStat_WeightBonus].fDefault = CFileVar::GetValue(kTuningWeightLimit);
}

const char* CPersoStats::GetStatName(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].pName : nullptr;
}

float CPersoStats::GetStatDefault(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].fDefault : 0.0f;
}

bool CPersoStats::IsStatMultiplicative(int32_t nStat)
{
    return InTable(nStat) && s_aStats[nStat].bMultiplicative;
}

// Outside the table the answer is -1, because 0 is itself a display kind.
int32_t CPersoStats::GetStatDisplayKind(int32_t nStat)
{
    return InTable(nStat) ? s_aStats[nStat].nDisplay : -1;
}

// A linear search for an exact, case-sensitive match. A null name ends the loop before its first
// comparison and gives -1.
int32_t CPersoStats::FindStat(const char* pName)
{
    for (int32_t i = 0; pName && i < e_PersoStat_Count; ++i)
        if (std::strcmp(s_aStats[i].pName, pName) == 0)
            return i;
    return -1;
}

// The penalty and recovery formulas read their stats through this call rather than from the table,
// so a change here reaches them too.
float CPersoStats::GetStat(int32_t nStat) const
{
    return GetStatDefault(nStat);
}

float CPersoStats::GetGaugeFill(int32_t nGauge) const
{
    // The gauge component fills in how full each gauge is (0..1); without one the gauges count as full.
    float afFill[kGaugeCount] = {1.0f, 1.0f};
    // The array is preset to full, so a gauge that no receiver fills in still reads 1 and brings
    // no penalty.
    if (m_pPlayer)
        m_pPlayer->SendGameplayMessage(kMessageGauges, afFill, sizeof(afFill));
    return nGauge >= 0 && nGauge < kGaugeCount ? afFill[nGauge] : 1.0f;
}

float CPersoStats::GetGaugeDeficit(int32_t nGauge) const
{
    // The tuning value is a percentage: 50 gives a threshold of 0.5, and a gauge at 0.25 then has
    // a deficit of 1 - 0.25 / 0.5 = 0.5.
    const float fThreshold = CFileVar::GetValue(kTuningGaugeThreshold) * 0.01f;
    // A threshold of 0 or less means no deficit at any level, and the test keeps the division
    // below away from zero.
    if (!(fThreshold > 0.0f))
        return 0.0f;
    return 1.0f - std::min(1.0f, GetGaugeFill(nGauge) / fThreshold);
}

float CPersoStats::GetGaugePenalty(int32_t nGauge, int32_t nTuning) const
{
    float d = GetGaugeDeficit(nGauge);
    // Any gauge other than hunger takes the drink multiplier.
    d *= GetStat(nGauge == kGaugeHunger ? e_PersoStat_ExtremeHungerEffectMultiplier
                                        : e_PersoStat_ExtremeDrinkEffectMultiplier);
    // Stops a negative multiplier from turning the penalty into a bonus. There is no upper limit:
    // a multiplier above 1 can carry the factor past the tuning value.
    d = std::max(d, 0.0f);
    // Blends from 1 towards the tuning value: with a tuning value of 0.6 and a deficit of 0.5 the
    // factor is 0.8.
    return (CFileVar::GetValue(nTuning) - 1.0f) * d + 1.0f;
}

float CPersoStats::GetStaminaPenalty(float fFactor) const
{
    // With a factor of 0.5, a stat of 1 keeps it at 0.5, a stat of 0.5 softens it to 0.75, and a
    // stat of 0 cancels it.
    return GetStat(e_PersoStat_LackOfStaminaReduceEffect) * (fFactor - 1.0f) + 1.0f;
}

float CPersoStats::GetStaminaRecoverTime() const
{
    // Both divisors act as speeds, so they must not be 0: a base of 10 seconds with a hunger
    // factor of 0.5 and a speed stat of 1 takes 20 seconds.
    return CFileVar::GetValue(kTuningStaminaRecover) / GetGaugePenalty(kGaugeHunger, kTuningHungerStaminaRecover) /
           GetStat(e_PersoStat_StaminaRecoverSpeed);
}
