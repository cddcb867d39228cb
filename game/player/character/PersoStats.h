#pragma once
// CPersoStats: the player's stat calculator over the fixed table of 46 character stats (their keys, their
// defaults, whether bonuses multiply or add, how the screens show them), and the hunger and thirst effects
// on the player's numbers. It keeps nothing but its player: every answer is computed afresh. The bonuses of
// worn equipment, potions and skills join GetStat with the equipment slots and the potion and skill
// components. Main thread only.
#include <cstdint>

class CGameEntity;
class CPersonnage;
class SInventory;
struct SObjectRecord;
struct SWeaponModifierValues;
struct SWeaponValues;

enum EPersoStat : int32_t
{
    e_PersoStat_DamageReduction = 0,
    e_PersoStat_DefenseStoppingPower = 1,
    e_PersoStat_HungerJaugeMultiplier = 2,
    e_PersoStat_ExtremeHungerEffectMultiplier = 3,
    e_PersoStat_DrinkJaugeMultiplier = 4,
    e_PersoStat_ExtremeDrinkEffectMultiplier = 5,
    e_PersoStat_SprintSpeed = 6,
    e_PersoStat_SprintDuration = 7,
    e_PersoStat_StaminaBar = 8,
    e_PersoStat_StaminaRecoverSpeed = 9,
    e_PersoStat_LackOfStaminaReduceEffect = 10,
    e_PersoStat_Stamina0_CanClimb = 11,
    e_PersoStat_Stamina0_CanCombo = 12,
    e_PersoStat_LastStandPossibility = 13,
    e_PersoStat_ZombiePresenceDistance = 16,
    e_PersoStat_HealingIngestedBonus = 17,
    e_PersoStat_BonusXPLastChance = 18,
    e_PersoStat_PicklockPossibility = 19,
    e_PersoStat_PicklockSpeed = 20,
    e_PersoStat_RevivingTime = 23,
    e_PersoStat_RevivingHealth = 24,
    e_PersoStat_BonusXPHelpingTeammate = 25,
    e_PersoStat_Life15_MeleeDamageBoost = 26,
    e_PersoStat_Life15_AccurateShotsDamageBoost = 27,
    e_PersoStat_MaxCrafts = 36,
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

// The fields of an item's modifier block ("WeaponModifierValues"), in their order.
enum EItemModifier : int32_t
{
    e_Modifier_DisplayTime = 0,
    e_Modifier_CursorSpeed = 1,
    e_Modifier_PercentAccurateShoot = 2,
    e_Modifier_PercentBadShoot = 3,
    e_Modifier_CriticDamage = 4,
    e_Modifier_CriticStoppingPower = 5,
    e_Modifier_RecoilTime = 6,
    e_Modifier_CriticPenetration = 7,
    e_Modifier_MeleeDamage = 8,
    e_Modifier_FireDamage = 9,
    e_Modifier_Noise = 10,
    e_Modifier_DeploymentTime = 11,
    e_Modifier_ScatteringAngle = 12,
    e_Modifier_FireRate = 13,
    e_Modifier_MagazineCapacityAddition = 14, // integer: summed by GetItemCapacity
    e_Modifier_ReloadingTime = 15,
    e_Modifier_Durability = 16,
    e_Modifier_DOTTime = 17,
    e_Modifier_DOT = 18,
    e_Modifier_ExplosiveRadius = 19,
    e_Modifier_CombustiblePerSecond = 20,
    e_Modifier_NbMaxCombustibleVolumeAddition = 21, // integer
    e_Modifier_CombustiblePerShot = 22,
    e_Modifier_StoppingPower = 23,
    e_Modifier_MeleeStoppingPower = 24,
    e_Modifier_PenetrationPower = 25,
    e_Modifier_AutoFire = 26, // bool
    e_Modifier_Count = 27,
};
// Field k of a modifier block as a float (the integer and bool fields converted).
float GetModifierField(const SWeaponModifierValues& values, int32_t nField);

// What an item or stat question is about. Every field has its default; a caller passes none (all
// defaults) or a filled one.
struct SStatQuery
{
    static constexpr int32_t kModules = 5;
    int32_t nHandle = -1;            // inventory handle of the item, -1: the item in the player's hands
    bool bIncludeEquipment = true;
    bool bIncludeModules = true;
    bool bIncludeSkills = true;      // GetStat only
    bool bHasModules = false;        // anModules given (else the weapon stack's own)
    int16_t anModules[kModules] = {-1, -1, -1, -1, -1};
    const SInventory* pInventory = nullptr; // null: the player's own
    int32_t nDatabaseItem = -1;      // the item to ask about when no stack is named
};

class CPersoStats
{
public:
    static constexpr int32_t kGaugeHunger = 0;
    static constexpr int32_t kGaugeThirst = 1;
    static constexpr int32_t kGaugeCount = 2;
    static constexpr int32_t kMessageSkillLevels = 123; // fills {step, progress} bytes per skill of the database
    static constexpr int32_t kMaxSkills = 1024;
    static constexpr float kLowLifeRatio = 0.15f;

    // Sets the default of WeightBonus to the default carrying limit of the tuning values.
    explicit CPersoStats(CPersonnage* pPlayer);

    // The effective value of stat 0..45 (0 outside the table): the default combined with the worn armour
    // (slots 0..14, 30, 31; unless the query leaves equipment out), the running potions (always) and the
    // learnt skills (unless the query leaves skills out).
    float GetStat(int32_t nStat, const SStatQuery* pQuery = nullptr) const;
    // The default combined with the skills of that entity alone (camp entities).
    static float GetStatWithSkills(int32_t nStat, CGameEntity* pEntity);

    // Product of one modifier-block field over the item's modules, the worn armour, the running potions
    // and the learnt skills.
    float GetItemModifier(const SStatQuery* pQuery, int32_t nField) const;
    float GetItemValue2(const SStatQuery* pQuery = nullptr) const;  // melee damage
    float GetItemValue3(const SStatQuery* pQuery = nullptr) const;  // fire damage multiplier
    float GetItemValue6(const SStatQuery* pQuery = nullptr) const;  // noise multiplier
    float GetItemValue9(const SStatQuery* pQuery = nullptr) const;  // time between bullets
    int32_t GetItemCapacity(const SStatQuery* pQuery = nullptr) const; // magazine capacity
    float GetItemValue12(const SStatQuery* pQuery = nullptr) const; // reloading time
    float GetItemValue21(const SStatQuery* pQuery = nullptr) const; // stopping power multiplier
    float GetItemValue22(const SStatQuery* pQuery = nullptr) const; // melee stopping power
    float GetItemValue23(const SStatQuery* pQuery = nullptr) const; // melee penetration power
    float GetItemValue24(const SStatQuery* pQuery = nullptr) const; // penetration multiplier
    float GetItemValue28(const SStatQuery* pQuery = nullptr) const; // melee stamina
    float GetItemValue37(const SStatQuery* pQuery = nullptr) const; // critical display time
    float GetItemValue41(const SStatQuery* pQuery = nullptr) const; // critical damage multiplier
    float GetItemValue42(const SStatQuery* pQuery = nullptr) const; // critical stopping power multiplier
    float GetItemValue44(const SStatQuery* pQuery = nullptr) const; // critical penetration multiplier
    float GetModifier44(const SStatQuery* pQuery = nullptr) const;  // deployment time multiplier
    bool IsAutoFire(const SStatQuery* pQuery = nullptr) const;
    // Damage a second over a magazine and its reload, for a query naming an inventory item; 0 for any
    // other query and for a weapon with neither loaded nor compatible ammunition.
    float GetSustainedDamage(const SStatQuery* pQuery) const;

    // The table, by index (null, 0 or -1 outside it).
    static const char* GetStatName(int32_t nStat);
    // The text id of the stat's display name (the names follow one another in stat order from
    // kFirstStatNameText); -1 outside the table.
    static constexpr int32_t kFirstStatNameText = 0x1024C00;
    static int32_t GetStatTextId(int32_t nStat);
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
    // A query with its defaults resolved: the stack, the record, the modules and the inventory.
    struct SResolved
    {
        SStatQuery query; // anModules and bIncludeModules settled
        const SInventory* pInventory = nullptr;
        const SObjectRecord* pRecord = nullptr;
        bool bHasStack = false;
    };
    // The modifier values of each included module; the modifier of each worn armour piece, each running
    // potion, each learnt skill level.
    template <class F> static void ForEachModule(const SResolved& r, F f);
    template <class F> void ForEachArmour(F f) const;
    template <class F> void ForEachPotion(F f) const;
    template <class F> static void ForEachSkillLevel(CGameEntity* pEntity, F f);
    void Resolve(const SStatQuery* pQuery, SResolved& out) const;
    float ItemModifier(const SResolved& r, int32_t nField) const;
    // The record's weapon value times the modifier of that field.
    float ScaledValue(const SStatQuery* pQuery, float SWeaponValues::*pField, int32_t nModifier) const;
    float LifeRatio() const;
    float GetGaugeFill(int32_t nGauge) const;
    CPersonnage* m_pPlayer; // not owned
};
