#pragma once
// CGameComponent_Attack_Melee ("Behavior_Attack_Melee", kind 3): the NPC closes in on its perception's
// target (walk and run locomotion), turns to it, plays one attack animation with optional root motion,
// tests one hit sphere at a set time of the strike and queues a melee hit (kind 15) for every character
// the sphere touches, then stands for a while and hands over to its idle behaviour. A 12-byte block
// {float enter time, int32 state, uint8 strike counter, 3 reserved} lets the presentation half play the
// same animations on every peer. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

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
    static constexpr int32_t kBytes = 12; // a record, see NpcStateBlock.h
    float fEnterTime = -100000.0f; // engine clock
    int32_t nState = 3;
    uint8_t nStrikes = 0;          // +1 per strike, wrapping
    uint8_t aReserved[3] = {0, 0, 0};

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, fEnterTime), Get(in, nState), Get(in, nStrikes), Get(in, aReserved);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Melee attack"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, fEnterTime), Put(out, nState), Put(out, nStrikes), Put(out, aReserved);
    }
    bool IsValid() const; // a state of the attack's, a finite enter time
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
    static constexpr float kSightHeight = 115.0f;   // the line of sight runs this high above both
    static constexpr float kTurnRate = 1000.0f;     // radians a second: faces the target within a frame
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

// The walking attack's settings ("Behavior_Attack_HierarchyUp").
struct SMeleeWalkingDesc
{
    static constexpr int32_t kMaxBoneName = 63;
    int32_t nAnim = 0;
    float fDistAttack = 0.0f;   // units: the upper-body attack plays nearer than this
    float fDistStopWalk = 0.0f; // units: the walk stops nearer than this while the target stands
    char szStartBone[kMaxBoneName + 1] = {}; // the attack plays on this bone and those below it; empty: none
    static SMeleeWalkingDesc FromParams(const SNpcParams& params);
};

// CGameComponent_Attack_MeleeWalking ("Behavior_Attack_HierarchyUp", kind 3): the NPC keeps walking after
// its target and, while the target is near, blends a looping attack animation onto its upper body (the bones
// from a named bone down). It deals no damage itself. One replicated byte: bit 0 walking, bit 1 attacking.
// It stays active until the target is lost (then its idle behaviour takes over) or another component
// switches the behaviour; it never refuses to be chosen (message 41).
class CGameComponent_Attack_MeleeWalking : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kRestartWalkSlack = 10.0f; // the walk starts again beyond dist stop walk + this
    static constexpr float kStopAttackSlack = 20.0f;  // the attack row fades beyond dist attack + this
    static constexpr float kMovingAmount = 0.2f;      // a character moving more than this is walking away
    static constexpr float kBlendRate = 4.0f;         // weight a second: the row fades over 0.25 s
    static constexpr int32_t kAttackRow = 1;
    static constexpr uint8_t kWalkingBit = 1;
    static constexpr uint8_t kAttackingBit = 2;
    static constexpr const char* kDebugName = "ATTACK_MELEE_WALKING";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Attack_MeleeWalking(SNpcParams params);

    const SMeleeWalkingDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's replicated byte, and the presentation half's attack-row weight and start bone.
    uint8_t GetFlags() const;
    float GetAttackWeight() const;
    int32_t GetStartBone() const;

private:
    SMeleeWalkingDesc m_Desc;
};

// Whether nothing of the world lies between the two points, both raised by the sight height.
bool NpcHasLineOfSight(const float* pFrom3, const float* pTo3);
