#pragma once
// CGameComponent_Attack_Melee ("Behavior_Attack_Melee", kind 3): the NPC closes in on its perception's
// target (walk and run locomotion), turns to it, plays one attack animation with optional root motion,
// tests one hit sphere at a set time of the strike and queues a melee hit (kind 15) for every character
// the sphere touches, then stands for a while and hands over to its idle behaviour. A 12-byte block
// {float enter time, int32 state, uint8 strike counter, 3 reserved} lets the presentation half play the
// same animations on every peer. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

constexpr int32_t kComponentKindAttack = 3;

// The melee attack's settings, read once from its description element.
struct SMeleeAttackDesc
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1;          // negative: no root motion
    float fDistAttack = 0.0f;         // units
    float fAnimSpeed = 1.0f;
    float fIdleTimeAfterAttack = 0.3f; // seconds
    float fHitTime = -1.0f;           // seconds into the strike; negative: never
    float fHitDistFront = 0.0f;       // units ahead of the NPC
    float fHitDistUp = 0.0f;          // units above the NPC
    float fHitRadius = 20.0f;
    float fDamage = 0.0f;
    float fStoppingPower = 2.0f;
    float fTimeRunResetAttack = 10.0f; // seconds of chase before the choice is made again
    bool bHitOtherNpc = false;        // the NPC's own team can be hit
    float fCooldownTime = 0.0f;       // seconds after an enter during which it may not be chosen
    static SMeleeAttackDesc FromParams(const SNpcParams& params);
};

// The replicated block of the melee attack.
struct SMeleeAttackBlock
{
    float fEnterTime = -100000.0f; // engine clock
    int32_t nState = 3;
    uint8_t nStrikes = 0;          // +1 per strike, wrapping
    uint8_t aReserved[3] = {0, 0, 0};
};
static_assert(sizeof(SMeleeAttackBlock) == 12);

// Gameplay messages of the attacks.
enum EAttackMessage : int32_t
{
    e_MsgPendingMeleeHit = 44, // {uint8 answered, int32 target id}: a strike whose hit is still to come
};

class CGameComponent_Attack_Melee : public CGameComponent, public CNpcComponentRecord
{
public:
    enum EState : int32_t
    {
        e_StateDecide = 1,
        e_StateChase = 2,
        e_StateRecover = 3,
        e_StateStrike = 4,
    };
    static constexpr float kDecideSlack = 30.0f;    // a strike starts at once within dist attack + this
    static constexpr float kSightHeight = 115.0f;   // the line of sight runs this high above both
    static constexpr float kTurnRate = 1000.0f;     // radians a second: faces the target within a frame
    static constexpr float kLiftCap = 40.0f;
    static constexpr float kMaxAboveGround = 30.0f;
    static constexpr uint8_t kHitKind = 15;
    static constexpr const char* kDebugName = "ATTACK_MELEE";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Attack_Melee(SNpcParams params);

    const SMeleeAttackDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's state (EState) and the strikes started.
    int32_t GetState() const;
    uint8_t GetStrikeCount() const;

private:
    SMeleeAttackDesc m_Desc;
};

// Whether nothing of the world lies between the two points, both raised by the sight height.
bool NpcHasLineOfSight(const float* pFrom3, const float* pTo3);
