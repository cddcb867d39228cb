#include "game/npc/attacks/SideHit.h"

#include "engine/scene/world/SceneVector.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"

void FillSideHit(HitInfo& hit, uint8_t nKind, int32_t nAttackerId, float fDamage, float fStoppingPower, const SVec3& c,
                 const float* p, const float* q, const float* side)
{
    hit.m_nHitKind = nKind;
    hit.m_nAttackerId = nAttackerId;
    hit.m_fDamage = fDamage;
    hit.m_vImpactPoint[0] = c.x, hit.m_vImpactPoint[1] = c.y, hit.m_vImpactPoint[2] = c.z;
    const float fSign = (q[0] - p[0]) * side[0] + (q[2] - p[2]) * side[2] > 0.0f ? 1.0f : -1.0f;
    for (int k = 0; k < 3; ++k)
        hit.m_vImpulse[k] = side[k] * fSign;
    hit.m_nHitId = NextHitId();
    hit.m_fStoppingPower = fStoppingPower;
}
