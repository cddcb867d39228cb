#pragma once
// The hit reactions (kind 4): when a hit leaves the NPC alive (life message 22) a reaction takes over as the
// active behaviour for the length of its animation, then hands back to the idle behaviour.
// CNpcComponent_HitMover plays one reaction, moved by its root-motion animation, the NPC turned to where
// the push came from; a 1-byte counter lets every peer's presentation half play it. Both reactions answer
// the penetration query (message 29). Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// The reaction's settings, read once from "Behavior_HitMover".
struct SHitMoverDesc
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1; // negative: no root motion
    float fSpeed = 1.0f;
    float fPenetrationPower = 1.0f;
    static SHitMoverDesc FromParams(const SNpcParams& params);
};

class CNpcComponent_HitMover : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr const char* kDebugName = "HIT WITH MOVER";
    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_HitMover(SNpcParams params);
    const SHitMoverDesc& GetDesc() const { return m_Desc; }
    // Reactions started (wrapping), and the reaction time left on the gameplay half.
    uint8_t GetCounter() const;
    float GetRemaining() const;

private:
    SHitMoverDesc m_Desc;
};

// The strength class of a hit against the NPC's stopping power: -1 no reaction (no damage and no stopping
// power), 0 at most the NPC's (upper-body flinch), 1 up to three times it (slowed), 2 above (full stop).
int32_t ClassifyHitStrength(float fDamage, float fHitStoppingPower, float fNpcStoppingPower);
