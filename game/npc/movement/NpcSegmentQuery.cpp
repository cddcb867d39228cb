/*
 * Turns the world's segment query, which answers through the global WorldQueryResult, into a hit
 * record owned by the caller, and finds the lowest bottom among the sector boxes. The record is
 * first filled with the values for no hit, so an early return still leaves it usable.
 */
#include "game/npc/movement/NpcSegmentQuery.h"

#include <algorithm>

#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/instances/MorvaInstanceEntity.h"

bool QueryNpcSegment(const float* pFrom3, const float* pTo3, SNpcSegmentHit* pOut)
{
    *pOut = SNpcSegmentHit();
    for (int i = 0; i < 3; ++i)
        pOut->aPoint[i] = pTo3[i];
    if (!g_pKelvarWorld)
        return false;
    // The result is shared by all queries, so it is emptied first; otherwise the state of an
    // earlier query could be read as a hit.
    WorldQueryResult = SWorldQueryResult();
    WorldQueryResult.m_fHitDistance = 1e30f;
    g_pKelvarWorld->QuerySegment(SVec3(pFrom3[0], pFrom3[1], pFrom3[2]), SVec3(pTo3[0], pTo3[1], pTo3[2]));
    const SWorldQueryResult& r = WorldQueryResult;
    if (r.m_nHitState != e_WorldHit_Polygon && r.m_nHitState != e_WorldHit_Instance)
        return false;
    float f = r.m_fHitDistance;
    // The distance serves as a fraction of the segment: 0.25 between x = 0 and x = 10 gives the
    // point x = 2.5.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    pOut->bHit = true;
    pOut->fFraction = f;
    for (int i = 0; i < 3; ++i)
    {
        pOut->aNormal[i] = r.m_vHitPlane[i];
        pOut->aPoint[i] = pFrom3[i] + (pTo3[i] - pFrom3[i]) * f;
    }
    if (r.m_nHitState == e_WorldHit_Instance)
    {
        pOut->bInstance = true;
        pOut->pEntity = GetEntityOfInstance(g_pKelvarWorld->GetInstance(r.m_nHitInstance));
    }
    return true;
}

bool GetNpcWorldBottom(float* pOutY)
{
    if (!g_pKelvarWorld || g_pKelvarWorld->GetSectorCount() <= 0)
        return false;
    float fBottom = g_pKelvarWorld->GetSector(0).m_afBox[2];
    for (int32_t i = 1; i < g_pKelvarWorld->GetSectorCount(); ++i)
        fBottom = std::min(fBottom, g_pKelvarWorld->GetSector(i).m_afBox[2]);
    *pOutY = fBottom;
    return true;
}
