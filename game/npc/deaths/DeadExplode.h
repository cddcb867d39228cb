#pragma once
// CNpcComponent_DeadExplode ("Behavior_Dead_Explode", a death behaviour of kind 5): the killing blow makes
// the body burst. The killed message sends event 117 with the killing hit to the simulating peer, which
// switches to the first death behaviour; its Enter sends event 118, on which every listed character within
// the outer radius takes an explosion hit (kind 9) with a linear fall-off from the inner radius. Every
// peer's presentation stops the body's animation, launches the ragdoll, splashes 30 blood decals, shakes
// the camera and plays the explosion sound; the ragdoll freezes 5 seconds later. Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SDeadExplodeDesc
{
    float fPartsStartSpeed = 0.0f; // "PhysicPartsStartSpeed"
    float fDamage = 0.0f;          // "hitDamage": to players
    float fNpcDamage = 1.0f;       // "hitNpcDamage" (the player damage when absent): to NPCs
    float fInnerRadius = 1.0f;     // "hitRadiusDamageMax": full damage closer than this, world units
    float fOuterRadius = 2.0f;     // "hitRadiusDamage0": no damage from this distance on
    float fStoppingPower = 1000.0f;
    float fAlertRadius = -1.0f;    // "soundGameplayRadius": 0 or less for no alert
    int32_t nSoundId = -1;         // "soundExplosionID"
    int32_t nSoundCount = 0;       // "soundExplosionNb": consecutive sound ids to choose from
    static SDeadExplodeDesc FromParams(const SNpcParams& params);
};

class CNpcComponent_DeadExplode : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventExplodeKill = 117;   // the killing HitInfo, to the simulating peer
    static constexpr uint16_t kEventExplodeDamage = 118; // no payload, to the simulating peer
    static constexpr int32_t kDrawLaunchRagdoll = 112;   // SLaunchRecord
    static constexpr int32_t kDrawFreezeRagdoll = 114;   // no payload
    static constexpr float kFreezeDelay = 5.0f;          // seconds after Enter
    static constexpr int32_t kBloodDecals = 30;
    static constexpr const char* kDebugName = "DEAD EXPLODE";
    class CGameplayClass;
    class CDrawClass;

    explicit CNpcComponent_DeadExplode(SNpcParams params);
    const SDeadExplodeDesc& GetDesc() const { return m_Desc; }
    const HitInfo& GetKillingHit() const;
    // The explosion's fall-off at distance d: 1 closer than the inner radius, falling linearly to 0 at
    // the outer radius; negative (no hit) from the outer radius on. An outer radius not above the inner
    // one hits within the inner radius only, at full strength.
    static float FallOff(const SDeadExplodeDesc& desc, float fDistance);
    // The area damage on the simulating peer (event 118): one queued hit per listed character in range.
    void ApplyExplosionDamage();
    bool IsFreezePending() const;

private:
    SDeadExplodeDesc m_Desc;
};
