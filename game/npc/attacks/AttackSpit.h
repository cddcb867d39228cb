#pragma once
// CGameComponent_AttackSpit ("Behavior_Attack_Spit", kind 3): the NPC closes in on its perception's target,
// stops, turns to it (leading a player who runs more than 250 units away) and spits a stream of drops that
// sweeps forward over "lengthAttack" units: one drop per 40 units of the stream's travel (1500 units a
// second) from its spit bone, each aimed further ahead and thrown higher. The drops fly on every peer; the
// NPC's simulating peer turns the landed ones into ground puddles of the attack's type, damage, stopping
// power and duration. A 12-byte block {float enter time, int32 state, uint8 spit counter, 3 reserved} lets
// every peer run the same stream. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SSpitAttackDesc
{
    static constexpr int32_t kMaxBoneName = 39;
    int32_t nAnim = 0;
    float fDistAttack = 0.0f;     // units
    float fLengthAttack = 0.0f;   // units of the stream
    int32_t nType = 1;            // 0 acid, 1 glue, 2 alien transform
    float fTimeExhausted = 0.0f;  // seconds of recovery
    float fGroundDuration = 0.0f; // seconds of the puddles
    float fDamage = 0.0f;         // before the level's factor
    float fStoppingPower = 0.0f;
    float fStartSpit = 0.0f;      // seconds from the animation's start to the first drop
    char szSpitBone[kMaxBoneName + 1] = {};
    float fCooldownTime = 0.0f;
    static SSpitAttackDesc FromParams(const SNpcParams& params);
};

// The replicated block of the spit attack (a record, see NpcStateBlock.h).
struct SSpitAttackBlock
{
    static constexpr int32_t kBytes = 12;
    float fEnterTime = -100000.0f; // engine clock
    int32_t nState = 3;
    uint8_t nSpits = 0;            // +1 per enter, wrapping
    uint8_t aReserved[3] = {0, 0, 0};

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, fEnterTime), Get(in, nState), Get(in, nSpits), Get(in, aReserved);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Spit attack"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, fEnterTime), Put(out, nState), Put(out, nSpits), Put(out, aReserved);
    }
    bool IsValid() const; // a state of the attack's, a finite enter time
};
static_assert(sizeof(SSpitAttackBlock) == 12);

class CGameComponent_AttackSpit : public CGameComponent, public CNpcComponentRecord
{
public:
    enum EState : int32_t
    {
        e_StateDecide = 1,
        e_StateChase = 2,
        e_StateRecover = 3,
        e_StateSpit = 4,
    };
    static constexpr float kStreamSpeed = 1500.0f;   // units of travel a second
    static constexpr float kDropSpacing = 40.0f;     // units of travel between two drops
    static constexpr float kAimAhead = 100.0f;       // the target point runs this far ahead of the travel
    static constexpr float kSourceAhead = 20.0f;
    static constexpr float kNoBoneLift = 160.0f;     // without a spit bone the drops leave this high
    static constexpr float kLowSpeed = -300.0f;      // upward speed at the start of the stream
    static constexpr float kSpeedRange = 1300.0f;    // added over the stream
    static constexpr float kLeadDistance = 250.0f;   // a player farther than this is led
    static constexpr float kLead = 300.0f;           // units ahead of a moving player
    static constexpr float kRecheckSeconds = 0.3f;
    static constexpr int32_t kSpitSound = 707;
    static constexpr const char* kDebugName = "ATTACK_SPIT";

    explicit CGameComponent_AttackSpit(SNpcParams params);
    const SSpitAttackDesc& GetDesc() const { return m_Desc; }
    int32_t GetState() const;
    // The point aimed at: the target's position, 300 units ahead along a player's facing when the player
    // moves and stands more than 250 units away (horizontally only).
    static void LeadAim(const float* pNpc3, const float* pTarget3, bool bPlayer, bool bMoving, const float* pFacing3,
                        float* pOut3);
    // The drops' stream: the drop launched at that travel (units) goes to the point travel + 100 ahead,
    // thrown up at travel / length x 1300 - 300.
    static float DropUpSpeed(float fTravel, float fLength);
    // The drops launched by the draw half since the last reset.
    int32_t GetDropsLaunched() const;

private:
    class CGameplayClass;
    class CDrawClass;
    SSpitAttackDesc m_Desc;
};
