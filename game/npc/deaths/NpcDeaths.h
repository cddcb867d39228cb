#pragma once
// The death behaviours (kind 5): when the life reaches 0 (life message 23) the first death behaviour of the
// NPC becomes the active behaviour and stays until the entity is reused. CNpcComponent_DeadAnimMover
// stops the NPC, plays one death animation moved by its root-motion animation, alerts the NPCs around
// towards the killer (or the NPC's own target) and takes the body out of the clickable list. Main thread
// only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/description/NpcComponentRecord.h"

constexpr int32_t kComponentKindDeath = 5;

struct SDeadAnimMoverDesc
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1; // negative: no root motion
    float fSpeed = 1.0f;
    static SDeadAnimMoverDesc FromParams(const SNpcParams& params);
};

class CNpcComponent_DeadAnimMover : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kAlertRadius = 800.0f;
    static constexpr float kLiftCap = 40.0f;
    static constexpr float kMaxAboveGround = 30.0f;
    static constexpr const char* kDebugName = "DEAD";
    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_DeadAnimMover(SNpcParams params);
    const SDeadAnimMoverDesc& GetDesc() const { return m_Desc; }
    // The killing hit as the gameplay half received it.
    const HitInfo& GetKillingHit() const;

private:
    SDeadAnimMoverDesc m_Desc;
};

// Who the NPCs around a death are alerted towards: the killer when it is a player still in the game, else
// the dead NPC's own target (nOwnTarget); -1 for nobody.
int32_t DeathAlertTarget(int32_t nAttackerId, int32_t nOwnTarget);
