/*
 * Builds sideways hits and deals them to the characters a sphere overlaps. StrikeSideHits walks
 * the list of characters, filters out those that are exempt or already struck, tests the overlap,
 * then fills the hit in place in the queue or in a local copy. The struck list belongs to the
 * caller and carries over between calls, so it has to be cleared when a new strike begins.
 */
#include "game/npc/attacks/SideHit.h"

#include <algorithm>

#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/npc/character/GameEntityCharacter.h"

void FillSideHit(HitInfo& hit, uint8_t nKind, int32_t nAttackerId, float fDamage, float fStoppingPower, const SVec3& c,
                 const float* p, const float* q, const float* side)
{
    hit.m_nHitKind = nKind;
    hit.m_nAttackerId = nAttackerId;
    hit.m_fDamage = fDamage;
    hit.m_vImpactPoint[0] = c.x, hit.m_vImpactPoint[1] = c.y, hit.m_vImpactPoint[2] = c.z;
    // With p at the origin, side (1, 0, 0) and q at x = -2, the dot product is -2 and the impulse
    // becomes (-1, 0, 0). A product of exactly 0 also takes the negative sign.
    const float fSign = (q[0] - p[0]) * side[0] + (q[2] - p[2]) * side[2] > 0.0f ? 1.0f : -1.0f;
    for (int k = 0; k < 3; ++k)
        hit.m_vImpulse[k] = side[k] * fSign;
    hit.m_nHitId = NextHitId();
    hit.m_fStoppingPower = fStoppingPower;
}

bool SStruckList::Contains(int32_t nId) const
{
    // nStruck counts on past kMax, so the search is capped: after 20 strikes it covers all 16
    // slots, not 20.
    const int32_t n = std::min(nStruck, kMax);
    return std::find(anIds, anIds + n, nId) != anIds + n;
}

void SStruckList::Add(int32_t nId)
{
    // The slots form a ring: the 17th id goes to slot 0 and replaces the oldest.
    anIds[nStruck % kMax] = nId;
    ++nStruck;
}

void StrikeSideHits(CGameEntity_Character& npc, const SVec3& c, const float* p, const float* side,
                    const SSideStrike& strike, SStruckList& struck,
                    const std::function<void(CCharacterMessage& struckOne, bool bHitMade)>& onStruck)
{
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
        if (!pOther || pOther == &npc || (!strike.bHitNpcs && pOther->GetEntityType() != kEntityTypePlayer))
            continue;
        const int32_t nId = pOther->GetNetworkId();
        if (struck.Contains(nId))
            continue;
        float q[3];
        pOther->GetPosition(q);
        // Start and end of the sweep are the same point, which makes this a plain overlap test of
        // a resting sphere.
        if (!SweptSphereCapsuleTest(c, c, strike.fRadius, SVec3(q[0], q[1], q[2]), pOther->GetRadius(), pOther->GetHeight()))
            continue;
        HitInfo local;
        // Null here means that the queue is full; the local hit serves only when there is no queue
        // at all.
        HitInfo* pHit = pQueue ? pQueue->Push(&npc, pOther) : &local;
        if (pHit)
        {
            FillSideHit(*pHit, strike.nKind, npc.GetNetworkId(), strike.fDamage, strike.fStoppingPower, c, p, q, side);
            if (!pQueue)
                QueueOrSendHit(pOther, local);
        }
        // A hit the full queue lost still counts: one hit a character per strike.
        struck.Add(nId);
        onStruck(*pOther, pHit != nullptr);
    }
}
