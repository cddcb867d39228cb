#pragma once
// CGameComponent_Attack_Rush ("Behavior_Attack_Rush", kind 3): a charge. Once the NPC sees its target it
// stops, winds up, starts running (the start animation's root motion), runs in a straight line at a fixed
// speed 350 units past where the target stood, turning towards it only while it would take to reach it, and
// hits every character its moving sphere touches at most once per charge (event 111 shows the hit on every
// peer); then it plays the end animation and recovers. Without a line of sight it chases. While it charges
// (states 4 to 8) hits on it carry a stopping power of 0.1. A 16-byte block lets every peer play the same
// animations. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SRushAttackDesc
{
    float fSpeed = 200.0f;         // units per second
    int32_t nWaitAnims = 0;        // wind-up (+0), wind-up loop (+1)
    float fWaitBeforeRush = 0.1f;  // shortest wind-up, seconds
    int32_t nRushAnims = 0;        // start (+0), run loop (+1), hit while running (+2), end (+3)
    int32_t nStartMover = -1;
    int32_t nEndMover = -1;
    int32_t nEndHitAnim = -1;
    int32_t nEndHitMover = -1;
    float fDamage = 1.0f;
    float fStoppingPower = 1.0f;
    bool bHitOtherNpcs = false;
    float fCooldown = 0.0f;
    static SRushAttackDesc FromParams(const SNpcParams& params);
};

struct SRushBlock
{
    int32_t nState = 3;
    uint8_t nRushCounter = 0;
    uint8_t bTargetHit = 0;
    uint8_t aPad[2] = {};
    float fTimer = 0.0f;
    float fEnterTime = -10000000.0f;
};
static_assert(sizeof(SRushBlock) == 16, "the rush block is 16 bytes");

class CGameComponent_Attack_Rush : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventRushHit = 111; // no payload
    static constexpr uint8_t kHitKind = 15;
    static constexpr float kPastTarget = 350.0f;   // units run past the target's position
    static constexpr float kSightLift = 15.0f;
    static constexpr float kSphereFront = 20.0f;
    static constexpr float kSphereUp = 50.0f;
    static constexpr float kSphereRadius = 30.0f;
    static constexpr float kChargeStoppingPower = 0.1f;
    static constexpr float kStartTurnSpeed = 10.0f; // radians per second
    static constexpr float kRunTurnSpeed = 1.0f;
    static constexpr const char* kDebugName = "ATTACK_RUSH";
    enum ERushState : int32_t
    {
        e_RushDecide = 1,
        e_RushChase = 2,
        e_RushRecover = 3,
        e_RushWindUp = 4,
        e_RushStart = 6,
        e_RushRun = 7,
        e_RushEnd = 8,
    };

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Attack_Rush(SNpcParams params);
    const SRushAttackDesc& GetDesc() const { return m_Desc; }
    const SRushBlock& GetBlock() const;
    int32_t GetState() const;
    float GetTimer() const;
    // The run's length for a target h units away (horizontally) at the end of the start phase: its
    // duration (seconds) and the time it turns towards the target.
    static float RunTime(float h, float fSpeed) { return fSpeed > 0.0f ? (h + kPastTarget) / fSpeed : 0.0f; }
    static float TurnTime(float h, float fSpeed) { return fSpeed > 0.0f ? h / fSpeed : 0.0f; }

private:
    SRushAttackDesc m_Desc;
};
