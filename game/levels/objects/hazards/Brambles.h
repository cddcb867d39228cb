#pragma once
// CRonces: a bramble patch. Its reset joins the level's list; it is hidden once stopped until the level
// load shows every patch of the list. A shown patch is stepped with the world's active instances: living
// characters pushing through it tear bits off (a hit every kHitPeriod while one stands inside, the burst
// raised by the health left), a burning item lying within kCatchRadius sets it on fire, and a burning
// patch throws black bits and smoke for kBurnTime seconds, then is burnt away (hidden). Main thread.
#include <cstdint>

#include "game/levels/instances/GameObject.h"

// What a patch asks of the effects, installed by them; a null member shows nothing.
struct SBrambleEffects
{
    void (*pfnHitBurst)(const float* pPoint3) = nullptr;
    void (*pfnFlames)(const float* pPoint3, float fScale, float fDuration, float fFadeTime, float fDelay) = nullptr;
    void (*pfnAsh)(const float* pPoint3) = nullptr;
    void (*pfnSmoke)(const float* pPoint3, float fStrength) = nullptr;
};
const SBrambleEffects& GetBrambleEffects();
void SetBrambleEffects(const SBrambleEffects& effects);

class CRonces : public CInstance_Game
{
public:
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 42;
    static constexpr uint32_t kMsgHide = 470;

    static constexpr int32_t kHealth = 3;
    static constexpr float kTouchRadius = 90.0f;  // horizontal reach of the patch, beyond the character's own
    static constexpr float kTouchHeight = 200.0f; // characters between its base and this far above
    static constexpr float kHitPeriod = 0.5f;     // seconds between hits while a character is inside
    static constexpr float kBitsStep = 40.0f;     // the burst rises this much per point of health (plus one)
    static constexpr float kCatchRadius = 150.0f; // a burning item this close sets the patch on fire
    static constexpr float kBurnTime = 8.5f;      // then the patch is burnt away
    static constexpr float kFullSmokeTime = 3.0f; // smoke at full strength, then fading to none at kBurnTime
    static constexpr float kBurnStep = 0.1f;      // ash and smoke are thrown this often
    static constexpr int32_t kFlamePoints = 5;
    static constexpr float kFlameSpacing = 50.0f;
    static constexpr float kFlameJitter = 25.0f;
    static constexpr float kFlameFade = 1.5f;
    static constexpr float kFlameDurationStep = 1.5f; // each point higher burns this much shorter
    static constexpr float kFlameMinDuration = 1.0f;  // points whose flames would not outlast it get none

    enum EState : int32_t
    {
        e_Standing = 0,
        e_Burning = 1,
        e_BurntAway = 2,
    };

    ~CRonces() override;
    const char* GetClassName() const override { return "CRonces"; }
    // Base reset, then joins the list and the world's stepped instances; kind 9 subtype 42, seen in every
    // view; full health, standing.
    void Reset() override;
    // Base stop, then hidden.
    void StopAnimation() override;
    // 470 hides the engine instance and rebuilds its draw callbacks; answers false. Others: the base's.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // The frame's step (game frame time): burning, catching fire, characters pushing through.
    void Update() override;

    // A character tore through: one point of health less (not below 0) and a burst of bits.
    void Hit();
    // Catches fire: flames up its height; nothing when it burns already or is burnt away.
    void SetOnFire();
    EState GetState() const { return m_eState; }
    int32_t GetHealth() const { return m_nHealth; }
    float GetBurnTime() const { return m_fBurnTime; }

    // Every patch of the list becomes visible, its engine instance too.
    static void ShowAll();
    static int32_t GetCount();
    // The level's patches, newest first: the first one (null when none) and the one after this.
    static CRonces* GetFirst();
    CRonces* GetNext() const { return m_pNext; }

private:
    void Burn(float dt);
    bool IsCharacterInside() const;

    CRonces* m_pNext = nullptr; // the level's list
    bool m_bListed = false;
    EState m_eState = e_Standing;
    int32_t m_nHealth = kHealth;
    float m_fHitTimer = 0.0f;
    float m_fBurnTime = 0.0f;
    float m_fBurnStepTimer = 0.0f;
};
