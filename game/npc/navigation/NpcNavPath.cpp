/*
 * Finds ways over the level's Detour navigation mesh: a corner path followed frame by frame, a
 * one-shot query for complete paths, and a random point in a ring around an entity. The follower's
 * Update takes in position and destination, replans when its timer runs out, then advances the
 * corner index that GetCurrentTarget turns into a point to walk to. The one-shot query and the
 * ring pick each have a form taking a query object and a wrapper that gets it from
 * GetLevelNavigation. Plan keeps a partial path, while FindNavPathOn rejects one.
 */
#include "game/npc/navigation/NpcNavPath.h"

#include "engine/foundation/math/Random.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavMeshManager.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kNavMaxPolys = 1024;
constexpr int32_t kNavMaxPoints = 1024;
// Half sizes of the box searched for the nearest polygon: 700 units to each side and 300 up and
// down. A point further than that from the mesh has no polygon.
constexpr float kNavExtents[3] = {700.0f, 300.0f, 700.0f};
constexpr float kRingInner = 2000.0f;
constexpr float kRingOuter = 2800.0f;
constexpr float kRingStep = 2000.0f;
constexpr float kBuildingClearance = 2000.0f;
constexpr int32_t kMaxBuildings = 2048;
constexpr float kUnreachableLength = 1000000000.0f;

// Squared distance with the height left out, so callers compare it with squared limits.
float NavHorizontal2(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}
} // namespace

// A manager is returned only when it has both a query and a mesh, so callers use GetQuery()
// without testing it again.
CNavMeshManager* GetLevelNavigation()
{
    CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
    CNavMeshManager* pManager = pGrid ? &pGrid->GetNavMeshManager() : nullptr;
    return pManager && pManager->GetQuery() && pManager->HasNavigation() ? pManager : nullptr;
}

void SetNpcNavFilter(dtQueryFilter& filter)
{
    SetQueryFilterNpcCosts(filter);
}

void SetUnderwaterNavFilter(dtQueryFilter& filter)
{
    // Detour accepts a polygon that has at least one included flag and no excluded one. Any flag
    // is enough here unless bit 0, 2 or 4 (0x15) is set; a polygon without flags is refused.
    filter.setIncludeFlags(0xFFFF);
    filter.setExcludeFlags(0x15);
}

// ---------------------------------------------------------------------------------------------------------

CNpcNavPath::CNpcNavPath()
{
    Clear();
}

// The zero timer makes the next Update plan at once, as it subtracts the frame time and then tests
// for zero or less. The underwater choice survives a clear.
void CNpcNavPath::Clear()
{
    m_nCount = 0;
    m_nIndex = 0;
    m_fReplanTimer = 0.0f;
}

void CNpcNavPath::Plan()
{
    CNavMeshManager* pNavigation = GetLevelNavigation();
    m_nIndex = 0;
    if (!pNavigation)
    {
        // Without a mesh the destination becomes the single corner, so the NPC heads straight for
        // it.
        std::memcpy(m_afCorners[0], m_aDestination, sizeof(m_aDestination));
        m_nCount = 1;
        return;
    }
    dtQueryFilter filter;
    if (m_bUnderwater)
        SetUnderwaterNavFilter(filter);
    else
        SetNpcNavFilter(filter);
    dtNavMeshQuery& query = *pNavigation->GetQuery();
    dtPolyRef nStart = 0, nEnd = 0;
    float aStart[3], aEnd[3];
    query.findNearestPoly(m_aPosition, kNavExtents, &filter, &nStart, aStart);
    query.findNearestPoly(m_aDestination, kNavExtents, &filter, &nEnd, aEnd);
    dtPolyRef anPath[kNavMaxPolys];
    int nPath = 0;
    float afPoints[kNavMaxPoints * 3];
    int nPoints = 0;
    // If either end has no polygon nearby, no point is produced and the count becomes 0;
    // GetCurrentTarget then answers with the destination itself.
    if (nStart && nEnd)
    {
        // The status is not looked at: for an unreachable end Detour returns the path to the
        // polygon closest to it, and the NPC follows that.
        query.findPath(nStart, nEnd, aStart, aEnd, &filter, anPath, &nPath, kNavMaxPolys);
        if (nPath > 0)
            query.findStraightPath(aStart, aEnd, anPath, nPath, afPoints, nullptr, nullptr, &nPoints, kNavMaxPoints);
    }
    // Only the first 16 points are kept. Point 0 is the start snapped to the mesh, which Update
    // normally steps past in the same call because the NPC already stands there.
    m_nCount = std::min(nPoints, kMaxCorners);
    std::memcpy(m_afCorners, afPoints, size_t(m_nCount) * 3 * sizeof(float));
}

void CNpcNavPath::Update(const float* pPosition3, const float* pDestination3)
{
    std::memcpy(m_aPosition, pPosition3, sizeof(m_aPosition));
    std::memcpy(m_aDestination, pDestination3, sizeof(m_aDestination));
    m_fReplanTimer -= GetGameFrameTime();
    if (m_fReplanTimer <= 0.0f)
    {
        // While the NPC is within 200 units horizontally of a corner that is not the last, and
        // over 100 above it, the path is kept. With the corner at height 100 and the NPC at 250,
        // 150 units away, no new plan replaces it. The timer restarts all the same, so the next
        // try comes half a second later.
        const bool bHeld = m_nIndex < m_nCount - 1 &&
                           NavHorizontal2(m_aPosition, m_afCorners[m_nIndex]) < kHoldDistance * kHoldDistance &&
                           m_aPosition[1] > m_afCorners[m_nIndex][1] + kHoldHeight;
        if (!bHeld && m_bReplanning)
            Plan();
        m_fReplanTimer = kReplanPeriod;
    }
    float aTarget[3];
    GetCurrentTarget(aTarget);
    // The index stops at the last corner, where the target is the destination, so a moving
    // destination is still followed between plans.
    if (m_nCount > 0 && NavHorizontal2(m_aPosition, aTarget) < kReachDistance * kReachDistance)
        m_nIndex = std::min(m_nIndex + 1, m_nCount - 1);
    // Near a step the 20-unit reach is relaxed to 60. At 50 units from a corner whose successor is
    // 70 higher or lower, the NPC already aims for the successor. This runs after the reach test,
    // so one update can advance two corners.
    if (m_nIndex < m_nCount - 1 &&
        NavHorizontal2(m_aPosition, m_afCorners[m_nIndex]) <= kStepSkipDistance * kStepSkipDistance &&
        std::fabs(m_afCorners[m_nIndex][1] - m_afCorners[m_nIndex + 1][1]) > kStepSkipHeight)
        ++m_nIndex;
}

void CNpcNavPath::GetCurrentTarget(float* pOut3) const
{
    if (m_nCount <= 0 || m_nIndex >= m_nCount - 1)
        std::memcpy(pOut3, m_aDestination, sizeof(m_aDestination));
    else
        std::memcpy(pOut3, m_afCorners[m_nIndex], sizeof(m_aDestination));
}

// ---------------------------------------------------------------------------------------------------------

bool FindNavPathOn(dtNavMeshQuery& query, const float* pFrom3, const float* pTo3, float* pLength, float* pCorners3,
                   int32_t* pCount, int32_t nCapacity, const dtQueryFilter* pFilter)
{
    dtQueryFilter npc;
    SetNpcNavFilter(npc);
    const dtQueryFilter& filter = pFilter ? *pFilter : npc;
    dtPolyRef nStart = 0, nEnd = 0;
    float aStart[3], aEnd[3];
    // Detour reports success even when no polygon lies in the box and then leaves the reference 0,
    // so the references are tested besides the status.
    if (dtStatusFailed(query.findNearestPoly(pFrom3, kNavExtents, &filter, &nStart, aStart)) ||
        dtStatusFailed(query.findNearestPoly(pTo3, kNavExtents, &filter, &nEnd, aEnd)) || !nStart || !nEnd)
        return false;
    dtPolyRef anPath[kNavMaxPolys];
    int nPath = 0;
    const dtStatus status = query.findPath(nStart, nEnd, aStart, aEnd, &filter, anPath, &nPath, kNavMaxPolys);
    // Detour sets the partial, out-of-nodes and buffer details alongside success, so the success
    // bit alone would let an incomplete path through.
    if (!dtStatusSucceed(status) || dtStatusDetail(status, DT_PARTIAL_RESULT) ||
        dtStatusDetail(status, DT_OUT_OF_NODES) || dtStatusDetail(status, DT_BUFFER_TOO_SMALL) || nPath <= 0)
        return false;
    float afPoints[kNavMaxPoints * 3];
    int nPoints = 0;
    query.findStraightPath(aStart, aEnd, anPath, nPath, afPoints, nullptr, nullptr, &nPoints, kNavMaxPoints);
    if (nPoints <= 0)
        return false;
    if (pCorners3 && pCount)
    {
        // A negative capacity copies nothing. The length below still covers the whole path: with
        // 10 points and room for 4, 4 are copied and all 9 segments are added. It runs between the
        // snapped ends, not the points passed in.
        const int32_t n = std::min(std::max(nCapacity, 0), nPoints);
        std::memcpy(pCorners3, afPoints, size_t(n) * 3 * sizeof(float));
        *pCount = n;
    }
    if (pLength)
    {
        float fLength = 0.0f;
        for (int i = 1; i < nPoints; ++i)
            fLength += dtVdist(&afPoints[3 * (i - 1)], &afPoints[3 * i]);
        *pLength = fLength;
    }
    return true;
}

bool FindNavPath(const float* pFrom3, const float* pTo3, float* pLength, float* pCorners3, int32_t* pCount,
                 int32_t nCapacity, const dtQueryFilter* pFilter)
{
    // The failure values are written first, so each early return leaves a length of 1e9 and a
    // count of 0.
    if (pLength)
        *pLength = kUnreachableLength;
    if (pCount)
        *pCount = 0;
    CNavMeshManager* pNavigation = GetLevelNavigation();
    if (!pNavigation)
        return false;
    float fLength = kUnreachableLength;
    if (!FindNavPathOn(*pNavigation->GetQuery(), pFrom3, pTo3, pLength ? &fLength : nullptr, pCorners3, pCount,
                       nCapacity, pFilter))
    {
        if (pCount)
            *pCount = 0;
        return false;
    }
    if (pLength)
        *pLength = fLength;
    return true;
}

// ---------------------------------------------------------------------------------------------------------

int32_t GatherRingNavPoints(dtNavMeshQuery& query, const float* pCentre3, int32_t nRing, const float* pAvoid3,
                            int32_t nAvoid, float* pOut3, int32_t nCapacity)
{
    const dtNavMesh* pMesh = query.getAttachedNavMesh();
    if (!pMesh || nRing < 0 || !pOut3 || nCapacity <= 0)
        return 0;
    dtQueryFilter filter;
    SetNpcNavFilter(filter);
    dtPolyRef nStart = 0;
    float aNearest[3];
    if (dtStatusFailed(query.findNearestPoly(pCentre3, kNavExtents, &filter, &nStart, aNearest)) || !nStart)
        return 0;
    // Ring 0 spans 2000 to 2800 units, ring 1 4000 to 4800, ring 2 6000 to 6800; the gaps between
    // rings belong to none.
    const float fInner = kRingInner + kRingStep * float(nRing);
    const float fOuter = kRingOuter + kRingStep * float(nRing);
    // A breadth-first walk over the portals within the outer radius; polygons entered through a portal at
    // least the inner radius away are the candidates.
    dtPolyRef anVisited[kNavMaxPolys];
    // The visited array is also the queue: entries before nHead are expanded, those from nHead to
    // nVisited wait. The start polygon is never a candidate, and each other polygon adds at most
    // one, so the candidate buffer cannot overflow.
    int32_t nVisited = 0, nHead = 0;
    float afCandidates[kNavMaxPolys * 3];
    int32_t nCandidates = 0;
    anVisited[nVisited++] = nStart;
    while (nHead < nVisited)
    {
        const dtPolyRef nRef = anVisited[nHead++];
        const dtMeshTile* pTile = nullptr;
        const dtPoly* pPoly = nullptr;
        if (dtStatusFailed(pMesh->getTileAndPolyByRef(nRef, &pTile, &pPoly)))
            continue;
        for (unsigned int l = pPoly->firstLink; l != DT_NULL_LINK; l = pTile->links[l].next)
        {
            const dtLink& link = pTile->links[l];
            const dtPolyRef nNext = link.ref;
            if (!nNext || std::find(anVisited, anVisited + nVisited, nNext) != anVisited + nVisited)
                continue;
            const dtMeshTile* pNextTile = nullptr;
            const dtPoly* pNextPoly = nullptr;
            // The filter's flags are tested by hand because the walk reads the mesh directly; area
            // costs play no part. Detour marks links from the ground to an off-mesh connection
            // with edge 0xff, so the edge test skips them and keeps the vertex lookup in range.
            if (dtStatusFailed(pMesh->getTileAndPolyByRef(nNext, &pNextTile, &pNextPoly)) ||
                !(pNextPoly->flags & filter.getIncludeFlags()) || (pNextPoly->flags & filter.getExcludeFlags()) || link.edge >= pPoly->vertCount)
                continue;
            const float* va = &pTile->verts[pPoly->verts[link.edge] * 3];
            // The modulo closes the outline: edge 4 of a five-sided polygon runs from vertex 4 to
            // vertex 0.
            const float* vb = &pTile->verts[pPoly->verts[(link.edge + 1) % pPoly->vertCount] * 3];
            float t = 0.0f;
            const float d2 = dtDistancePtSegSqr2D(pCentre3, va, vb, t);
            // A polygon refused here is not marked visited, so a nearer edge may still lead into
            // it later.
            if (d2 > fOuter * fOuter || nVisited >= kNavMaxPolys)
                continue;
            anVisited[nVisited++] = nNext;
            // Marked before this test, polygons entered inside the inner radius are still walked
            // through to reach the ring, but give no candidate.
            if (d2 < fInner * fInner || pNextPoly->vertCount < 3)
                continue;
            const float* v0 = &pNextTile->verts[pNextPoly->verts[0] * 3];
            const float* v1 = &pNextTile->verts[pNextPoly->verts[1] * 3];
            const float* v2 = &pNextTile->verts[pNextPoly->verts[2] * 3];
            const float u = RandomFloat(), v = RandomFloat();
            // The square root spreads the points evenly over the triangle of the first three
            // vertices. The weights add up to 1: u = 0.25 and v = 0.5 give 0.5, 0.25 and 0.25.
            // Only the entry edge was measured, so the point itself may lie outside the ring.
            const float s = std::sqrt(u);
            float* p = &afCandidates[3 * nCandidates++];
            for (int k = 0; k < 3; ++k)
                p[k] = (1.0f - s) * v0[k] + s * (1.0f - v) * v1[k] + s * v * v2[k];
        }
    }
    for (int32_t i = 0; i < nCandidates;)
    {
        bool bNear = false;
        for (int32_t b = 0; b < nAvoid && !bNear; ++b)
            bNear = dtVdistSqr(&afCandidates[3 * i], &pAvoid3[3 * b]) < kBuildingClearance * kBuildingClearance;
        if (bNear)
        {
            // The last candidate fills the gap and i stays put, so the moved one is tested too.
            --nCandidates;
            std::memcpy(&afCandidates[3 * i], &afCandidates[3 * nCandidates], 3 * sizeof(float));
        }
        else
            ++i;
    }
    const int32_t nKept = std::min(nCandidates, nCapacity);
    std::memcpy(pOut3, afCandidates, size_t(nKept) * 3 * sizeof(float));
    return nKept;
}

bool PickRandomNavPointOn(dtNavMeshQuery& query, const float* pCentre3, int32_t nRing, const float* pAvoid3,
                          int32_t nAvoid, float* pOut3)
{
    static float s_afCandidates[kNavMaxPolys * 3]; // main thread
    const int32_t nCandidates = GatherRingNavPoints(query, pCentre3, nRing, pAvoid3, nAvoid, s_afCandidates, kNavMaxPolys);
    if (nCandidates <= 0)
        return false;
    std::memcpy(pOut3, &s_afCandidates[3 * RandomInt(nCandidates)], 3 * sizeof(float));
    return true;
}

bool PickRandomNavPoint(float* pOut3, int32_t nEntityId, int32_t nRing)
{
    CGameEntity* pReference = nullptr;
    if (nEntityId < 0)
    {
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        // Takes the first player simulated on this peer; without one there is no centre and the
        // pick fails.
        for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount() && !pReference; ++i)
            if (CGameEntity* p = pPlayers->GetPlayer(i); p && p->IsSimulatedHere())
                pReference = p;
    }
    else if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pReference = pManager->FindByNetworkId(nEntityId);
    if (!pReference)
        return false;
    CNavMeshManager* pNavigation = GetLevelNavigation();
    if (!pNavigation)
        return false;
    SEntityPosition position;
    pReference->GetPosition(&position);
    const float aCentre[3] = {position.x, position.y, position.z};
    static float s_afBuildings[kMaxBuildings * 3]; // main thread
    int32_t nBuildings = 0;
    if (const CBuildingLoader* pLoader = CBuildingLoader::Get())
    {
        static CGameEntity* s_apBuildings[kMaxBuildings]; // main thread
        // The cap keeps the loop inside the buffer even if the count returned were larger. Without
        // a loader the list stays empty and no candidate is dropped.
        const int32_t nListed = std::min(pLoader->GetBuildings(s_apBuildings, kMaxBuildings), kMaxBuildings);
        for (int32_t i = 0; i < nListed; ++i)
            if (s_apBuildings[i] && s_apBuildings[i]->GetEntityType() == kEntityTypeCampBuilding)
            {
                SEntityPosition p;
                s_apBuildings[i]->GetPosition(&p);
                s_afBuildings[3 * nBuildings] = p.x;
                s_afBuildings[3 * nBuildings + 1] = p.y;
                s_afBuildings[3 * nBuildings + 2] = p.z;
                ++nBuildings;
            }
    }
    return PickRandomNavPointOn(*pNavigation->GetQuery(), aCentre, nRing, s_afBuildings, nBuildings, pOut3);
}
