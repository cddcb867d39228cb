#pragma once
// CGameComponent_Attack_Explode ("Behavior_Attack_Explode", kind 3, at most one per NPC): a kamikaze. It
// closes in on its target as the melee attack does, plays one animation (with optional root motion) and
// then kills itself with a hit of overwhelming damage (kind 15, itself as the attacker); the explosion and
// its area damage come from the NPC's death behaviour. A camp building or trap as the target hands over
// to the obstacle attack instead; a target lost, even during the animation, hands over to the idle
// behaviour. One replicated int: the state, so every peer plays the animation.
// Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SExplodeAttackDesc
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1; // negative: no root motion
    float fDistAttack = 0.0f;
    float fAnimSpeed = 1.0f;
    static SExplodeAttackDesc FromParams(const SNpcParams& params);
};

// The replicated block: the state (a record, see NpcStateBlock.h).
struct SExplodeAttackBlock
{
    static constexpr int32_t kBytes = 4;
    int32_t nState = 1; // CGameComponent_Attack_Explode::EState

    void ReadFields(LittleEndian::CReader& in) { NetworkRecord::Get(in, nState); }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Explode attack"); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nState); }
    bool IsValid() const { return nState >= 1 && nState <= 4; } // decide .. done
};

class CGameComponent_Attack_Explode : public CGameComponent, public CNpcComponentRecord
{
public:
    enum EState : int32_t
    {
        e_ExplodeDecide = 1,
        e_ExplodeChase = 2,
        e_ExplodeExploding = 3,
        e_ExplodeDone = 4,
    };
    static constexpr uint8_t kSelfHitKind = 15;
    static constexpr float kSelfHitDamage = 1e10f;
    static constexpr const char* kDebugName = "ATTACK_EXPLODE";
    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Attack_Explode(SNpcParams params);
    int32_t GetState() const;

private:
    SExplodeAttackDesc m_Desc;
};
