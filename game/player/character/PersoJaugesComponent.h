#pragma once
// CPersoComponent_Jauges: the player's hunger and thirst gauges, the first component of the player entity
// (gameplay half only, not replicated). Each gauge is a fraction from 1 (full) to 0 (empty) that drains
// with play time over its total time (tuning 128 for hunger, 131 for thirst) stretched by the player's
// HungerJaugeMultiplier or DrinkJaugeMultiplier; food and drink refill it through message 149. While a
// gauge is empty the player loses 1 % of its maximum life a second per empty gauge, but starvation alone
// never takes the player below 5 % of its maximum. The values are saved with the character as the
// "jauges" element. Main thread only.
#include <cstdint>

#include "game/player/character/PersoComponents.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

enum EJauge : int32_t
{
    e_Jauge_Hunger = 0,
    e_Jauge_Thirst = 1,
    e_Jauge_Count = 2,
};

struct SJauge
{
    float fTotalTime = 0.0f; // seconds from full to empty at a multiplier of 1
    float fValue = 1.0f;     // 0..1
    int32_t nKind = e_Jauge_Hunger;
    CPersonnage* pPlayer = nullptr; // not owned
};

// Message 149's payload: the gauge (0 hunger, 1 thirst; others ignored) and the amount added.
struct SJaugeAdd
{
    int32_t nJauge = e_Jauge_Hunger;
    float fAmount = 0.0f;
};

class CPersoComponent_Jauges : public CPersoComponent
{
public:
    static constexpr int32_t kMessageGet = 148; // float[2] out: hunger, thirst
    static constexpr int32_t kMessageAdd = 149; // SJaugeAdd
    static constexpr int32_t kTuningHungerTime = 128; // "Perso Jauge manger temps total"
    static constexpr int32_t kTuningThirstTime = 131; // "Perso Jauge boire temps total"
    static constexpr float kDamageFraction = 0.01f;   // of the maximum life, per empty gauge and tick
    static constexpr float kDamageFloor = 0.05f;      // of the maximum life
    static constexpr float kDamageTick = 1.0f;        // seconds
    static constexpr const char* kElement = "jauges";

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CPersonnage* pPlayer) : m_pPlayer(pPlayer) { CGameplayClass::Reset(); }
        // Both gauges full with their total times from the tuning values; the damage timer at 0.
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // Adds to gauge 0 or 1, the value kept in 0..1; other gauges are ignored.
        void Add(int32_t nJauge, float fAmount);
        // A gauge's value (1 for an index outside 0..1).
        float GetValue(int32_t nJauge) const;
        void SetValue(int32_t nJauge, float fValue);
        const SJauge& GetJauge(int32_t nJauge) const { return m_aJauges[nJauge]; }
        float GetDamageTimer() const { return m_fDamageTimer; }
        // The "jauges" element as the parent's last child (the document's when the parent is null).
        void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const;
        // Reads the values of the first "jauges" child; without one nothing changes. A value that is not a
        // finite number in 0..1 is clamped into it (a non-number counts as empty) and logged.
        void Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent);

    private:
        SJauge m_aJauges[e_Jauge_Count];
        float m_fDamageTimer = 0.0f;
        CPersonnage* m_pPlayer; // not owned
    };

    explicit CPersoComponent_Jauges(CPersonnage* pPlayer);
    CGameplayClass* GetGauges() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
