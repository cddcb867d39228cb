/*
 * Builds, steps and frees a level's navigation: the Detour mesh, its query, the tile cache with
 * its obstacles, and a crowd with a debug agent. CreateNavigation comes first, then tiles are
 * added from outside, then InitCrowd; from there Update drives the cache and the crowd. Item
 * meshes become obstacles through ComputeConvexHull and AddConvexObstacle, which queues requests
 * that cache updates carry into the mesh. Replacing the mesh clears m_bCrowdReady first, so that
 * the crowd is not stepped on a freed one.
 */
#include "game/levels/navigation/NavMeshManager.h"

#include <cmath>
#include <new>
#include <utility>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/navigation/ItemTransform.h"
#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/TileCacheServices.h"

namespace
{
constexpr float kNearDuplicate = 0.0001f; // squared XZ distance
constexpr float kDebugAgentLift = 10.0f;
// Half sizes of the search box: a target finds ground up to 2000 units above or below it.
const float kDebugExtents[3] = {100.0f, 2000.0f, 100.0f};

float DistanceSqrXZ(const float* a, const float* b)
{
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

// The turn of b against a around the pivot, truncated toward zero.
int64_t Turn(const float* pv, const float* pa, const float* pb)
{
    // This is twice the signed area of the triangle in XZ: pivot (0, 0), a (10, 0) and b (0, 10)
    // give 100, and swapping a and b gives -100. Results between -1 and 1 become 0, so nearly
    // straight points count as straight.
    const double v = double(pb[2] - pv[2]) * double(pa[0] - pv[0]) - double(pa[2] - pv[2]) * double(pb[0] - pv[0]);
    return int64_t(v);
}

void SwapPoints(float* p, int32_t a, int32_t b)
{
    for (int32_t k = 0; k < 3; ++k)
        std::swap(p[a * 3 + k], p[b * 3 + k]);
}
} // namespace

// Detour passes a polygon that shares a flag with the include mask and none with the exclude mask,
// so one without flags does not pass. Area costs stay as the filter has them.
void SetQueryFilterDefaultFlags(dtQueryFilter& filter)
{
    filter.setIncludeFlags(0xFFFF);
    filter.setExcludeFlags(e_NavFlagCampBuilding | e_NavFlagCampDoor | 0x01);
}

// Camp doors are passable here but dear: against ground at Detour's default cost of 1, crossing 10
// units of door weighs as much as a 500-unit walk.
void SetQueryFilterNpcCosts(dtQueryFilter& filter)
{
    filter.setIncludeFlags(0xFFFF);
    filter.setExcludeFlags(0x01);
    filter.setAreaCost(e_NavAreaCampDoor, 50.0f);
    filter.setAreaCost(e_NavAreaTwoWayLink, 10.0f);
}

void SetQueryFilterNoTwoWayLinks(dtQueryFilter& filter)
{
    filter.setIncludeFlags(0xFFFF);
    filter.setExcludeFlags(e_NavFlagTwoWayLink | e_NavFlagCampDoor | 0x01);
}

CNavMeshManager::CNavMeshManager()
    : m_pAllocator(std::make_unique<LinearAllocator>(kAllocatorCapacity)),
      m_pCompressor(std::make_unique<FastLZCompressor>()),
      m_pMeshProcess(std::make_unique<MeshProcess>()),
      m_pOffMesh(std::make_unique<SOffMeshConnections>()),
      m_pReachable(std::make_unique<SReachableItemIndex>())
{
}

// The tile cache was given raw pointers to the allocator, compressor and mesh process, so it is
// released while those members still exist.
CNavMeshManager::~CNavMeshManager()
{
    FreeNavigation();
}

void CNavMeshManager::FreeQuery()
{
    dtFreeNavMeshQuery(m_pQuery);
    m_pQuery = nullptr;
}

// Afterwards m_pNavMesh and m_pTileCache are null, which makes Update and the obstacle methods
// return early. The off-mesh connections and reachable items are kept.
void CNavMeshManager::FreeNavigation()
{
    // The crowd's own query refers to the mesh: it is not stepped again until the next InitCrowd.
    m_bCrowdReady = false;
    CLockedNavMesh::Free(m_pNavMesh);
    m_pNavMesh = nullptr;
    FreeQuery();
    m_pTileCache.reset();
}

// Makes navigation without tiles, step by step, and names the step that failed. What was made
// before that stays in the members until FreeNavigation or the next call replaces it.
CNavMeshManager::ECreateResult CNavMeshManager::CreateNavigation(const dtNavMeshParams& mesh,
                                                                 const dtTileCacheParams& tiles)
{
    m_bCrowdReady = false;
    CLockedNavMesh::Free(m_pNavMesh);
    m_pNavMesh = CLockedNavMesh::Allocate();
    if (!m_pNavMesh)
        return e_CreateNoMesh;
    if (dtStatusFailed(m_pNavMesh->InitLocked(&mesh)))
        return e_CreateMeshInit;
    m_pTileCache.reset(new (std::nothrow) CNavTileCache());
    if (!m_pTileCache)
        return e_CreateNoTileCache;
    if (dtStatusFailed(m_pTileCache->Init(tiles, m_pAllocator.get(), m_pCompressor.get(), m_pMeshProcess.get())))
        return e_CreateTileCacheInit;
    FreeQuery();
    m_pQuery = dtAllocNavMeshQuery();
    if (!m_pQuery)
        return e_CreateNoQuery;
    if (dtStatusFailed(m_pQuery->init(m_pNavMesh, kQueryNodes)))
        return e_CreateQueryInit;
    return e_CreateOk;
}

// Call this once the tiles are in, since addAgent places the debug agent on a nearby polygon.
// Initialising the crowd again discards its agents, so the old agent index is dropped too.
void CNavMeshManager::InitCrowd()
{
    if (!m_pNavMesh)
        return;
    m_bCrowdReady = m_Crowd.init(kMaxCrowdAgents, kMaxCrowdAgentRadius, m_pNavMesh);
    m_nDebugAgent = -1;
    if (!m_bCrowdReady)
        return;
    SetQueryFilterNpcCosts(*m_Crowd.getEditableFilter(0));
    const float fRadius = float(m_nAgentRadius);
    m_AgentParams = {};
    m_AgentParams.radius = fRadius;
    m_AgentParams.height = 180.0f;
    m_AgentParams.maxAcceleration = 3000.0f;
    m_AgentParams.maxSpeed = 750.0f;
    // The ranges scale with the radius: 30 gives a collision query range of 90 and a path
    // optimization range of 210.
    m_AgentParams.collisionQueryRange = 3.0f * fRadius;
    m_AgentParams.pathOptimizationRange = 7.0f * fRadius;
    m_AgentParams.separationWeight = 2.0f;
    m_AgentParams.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    m_AgentParams.obstacleAvoidanceType = 3;
    m_AgentParams.queryFilterType = 0;
    m_nDebugAgent = m_Crowd.addAgent(m_afDebugStart, &m_AgentParams);
}

// The cache goes first, so the crowd moves over the mesh as this step's tile work left it.
void CNavMeshManager::Update(float fDt)
{
    if (!m_pNavMesh)
        return;
    if (m_pTileCache)
        m_pTileCache->Update(fDt, m_pNavMesh);
    if (m_bCrowdReady)
        m_Crowd.update(fDt, nullptr);
}

// Cuts the count without simplifying the shape: the first kMaxHullPoints corners are used and the
// rest ignored.
int32_t CNavMeshManager::LimitHullPoints(const float* pPosition, int32_t nCount) const
{
    if (nCount <= kMaxHullPoints)
        return nCount;
    MessageBoxPrintf("NavMesh obstacle error : the convex hull has too many points (Position : {%0.3f, %0.3f, %0.3f})",
                     double(pPosition[0]), double(pPosition[1]), double(pPosition[2]));
    LogPrintf("Navigation obstacle of %d points at (%0.3f, %0.3f, %0.3f): the first %d are used\n", nCount,
              double(pPosition[0]), double(pPosition[1]), double(pPosition[2]), kMaxHullPoints);
    return kMaxHullPoints;
}

// Queues an obstacle and, when the request queue is full, flushes it within the call and tries
// again, so a call can take long.
dtStatus CNavMeshManager::AddConvexObstacle(const float* pPosition, const float* pHull, int32_t nCount,
                                            float fHeight, uint8_t nArea, dtObstacleRef* pRef)
{
    if (!m_pTileCache)
        return DT_FAILURE;
    nCount = LimitHullPoints(pPosition, nCount);
    dtStatus status = m_pTileCache->AddObstacle(pPosition, pHull, nCount, fHeight, nArea, pRef);
    // A full request queue is emptied by the flush; a queue the flush cannot empty ends the retries.
    while (dtStatusDetail(status, DT_BUFFER_TOO_SMALL))
    {
        const int32_t nBefore = m_pTileCache->GetRequestCount();
        FlushObstacleRequests();
        if (m_pTileCache->GetRequestCount() >= nBefore)
            break;
        status = m_pTileCache->AddObstacle(pPosition, pHull, nCount, fHeight, nArea, pRef);
    }
    return status;
}

// Makes one attempt without flushing, so a full queue comes back to the caller as a status; the
// area is fixed to e_NavAreaNone.
dtStatus CNavMeshManager::AddConvexObstacleOnce(const float* pPosition, const float* pHull, int32_t nCount,
                                                float fHeight, dtObstacleRef* pRef)
{
    if (!m_pTileCache)
        return DT_FAILURE;
    nCount = LimitHullPoints(pPosition, nCount);
    return m_pTileCache->AddObstacle(pPosition, pHull, nCount, fHeight, e_NavAreaNone, pRef);
}

// Flattens the vertices, which lie four floats apart, onto XZ and finds their outline with a
// Graham scan, then pushes the corners outwards and stores them in record, which owns the new
// array. Pass a fresh record, because its Y range is widened from the values it already holds.
dtStatus CNavMeshManager::ComputeConvexHull(SConvexObstacle& record, const float* pVertices, int32_t nVertexCount,
                                            const float* pRotation, const float* pPosition,
                                            const float* pScale) const
{
    if (nVertexCount <= 0 || !pVertices)
        return DT_FAILURE | DT_INVALID_PARAM;
    std::unique_ptr<float[]> pPoints(new float[size_t(nVertexCount) * 3]);
    for (int32_t i = 0; i < nVertexCount; ++i)
    {
        float* p = &pPoints[size_t(i) * 3];
        TransformItemVertex(&pVertices[i * 4], pRotation, pPosition, pScale, p);
        record.fLowestY = dtMin(record.fLowestY, p[1]);
        record.fHighestY = dtMax(record.fHighestY, p[1]);
        p[1] = 0.0f;
    }
    float* p = pPoints.get();
    int32_t n = nVertexCount;
    // Pivot: the smallest X, then the smaller Z.
    int32_t nPivot = 0;
    // With the leftmost point as pivot, the others span no more than a half turn around it, so the
    // sign of Turn can order them.
    for (int32_t i = 1; i < n; ++i)
    {
        if (p[i * 3] < p[nPivot * 3] || (p[i * 3] == p[nPivot * 3] && p[i * 3 + 2] < p[nPivot * 3 + 2]))
            nPivot = i;
    }
    SwapPoints(p, 0, nPivot);
    // Near duplicates go.
    for (int32_t i = 1; i < n;)
    {
        // A dropped point changes places with the last one and n shrinks; i stays, because the
        // point now in its place is untested. The pivot in slot 0 is compared against but not
        // dropped.
        if (DistanceSqrXZ(&p[i * 3], p) < kNearDuplicate)
        {
            SwapPoints(p, i, --n);
            continue;
        }
        for (int32_t j = i + 1; j < n;)
        {
            if (DistanceSqrXZ(&p[j * 3], &p[i * 3]) < kNearDuplicate)
                SwapPoints(p, j, --n);
            else
                ++j;
        }
        ++i;
    }
    // Angular order around the pivot.
    for (int32_t a = 1; a + 1 < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if (Turn(p, &p[a * 3], &p[b * 3]) < 0)
                SwapPoints(p, a, b);
    // Scan.
    std::unique_ptr<float[]> pHull(new float[size_t(n) * 3]);
    float* h = pHull.get();
    int32_t nHull = 0;
    for (int32_t i = 0; i < n && i < 2; ++i)
    {
        dtVcopy(&h[nHull * 3], &p[i * 3]);
        ++nHull;
    }
    for (int32_t c = 2; c < n; ++c)
    {
        const float* pc = &p[c * 3];
        for (;;)
        {
            if (nHull < 2)
            {
                dtVcopy(&h[nHull++ * 3], pc);
                break;
            }
            // pp and pq are the last two corners kept. A positive turn adds pc. A negative one
            // means pq lies inside the outline, so it is dropped and pc is tried against the
            // corner before. On a straight line the farther point stays: from (0, 0), pq (5, 0)
            // gives way to pc (9, 0).
            const float* pp = &h[(nHull - 2) * 3];
            float* pq = &h[(nHull - 1) * 3];
            const int64_t nTurn = Turn(pp, pq, pc);
            if (nTurn > 0)
            {
                dtVcopy(&h[nHull++ * 3], pc);
                break;
            }
            if (nTurn < 0)
            {
                --nHull;
                continue;
            }
            if (DistanceSqrXZ(pp, pc) > DistanceSqrXZ(pp, pq))
                dtVcopy(pq, pc);
            break;
        }
    }
    // Down to the lowest Y, then out by the agent radius from the centroid.
    float cx = 0.0f, cz = 0.0f;
    for (int32_t i = 0; i < nHull; ++i)
    {
        h[i * 3 + 1] = record.fLowestY;
        cx += h[i * 3];
        cz += h[i * 3 + 2];
    }
    // nHull is at least 1: the pivot is copied first, and a corner is dropped only when two or
    // more are there.
    cx /= float(nHull);
    cz /= float(nHull);
    const float fRadius = float(m_nAgentRadius);
    for (int32_t i = 0; i < nHull; ++i)
    {
        const float dx = h[i * 3] - cx;
        const float dz = h[i * 3 + 2] - cz;
        const float fLength = std::sqrt(dx * dx + dz * dz);
        // Moves the corner fRadius away from the average: (100, 100) around (0, 0) with radius 50
        // goes to about (135.4, 135.4). A corner at the centre itself has no direction and stays,
        // which also avoids dividing by zero.
        if (fLength > 0.0f)
        {
            h[i * 3] += dx / fLength * fRadius;
            h[i * 3 + 2] += dz / fLength * fRadius;
        }
    }
    record.pHull.reset(new float[size_t(nHull) * 3]);
    for (int32_t i = 0; i < nHull * 3; ++i)
        record.pHull[size_t(i)] = h[i];
    record.nHullCount = nHull;
    return DT_SUCCESS;
}

// Adds an obstacle for each node flagged as one, except those also marked as sphere, capsule or
// box and those whose hull fails. The references are not kept; RemoveObstacleAt can look such
// obstacles up by position.
void CNavMeshManager::AddMeshObstacles(int32_t nMesh, const float* pPosition, const float* pRotation,
                                       const float* pScale, uint8_t nArea)
{
    const CpuMeshHandle hCpu = MeshGetCpuMesh(nMesh);
    if (hCpu < 0)
        return;
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hCpu));
    for (int32_t i = 0; i < nNodes; ++i)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, i);
        if (!(nFlags & e_CpuNodeObstacle) || (nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
            continue;
        SConvexObstacle record;
        dtVcopy(record.afPosition, pPosition);
        if (dtStatusFailed(ComputeConvexHull(record, CpuMeshGetNodeVertices(hCpu, i),
                                             int32_t(CpuMeshGetNodeVertexCount(hCpu, i)), pRotation, pPosition,
                                             pScale)))
            continue;
        AddConvexObstacle(record.afPosition, record.pHull.get(), record.nHullCount,
                          record.fHighestY - record.fLowestY, nArea, nullptr);
    }
}

dtStatus CNavMeshManager::ChangeObstacleArea(dtObstacleRef nRef, uint8_t nArea)
{
    if (!m_pTileCache)
        return DT_FAILURE;
    return m_pTileCache->ChangeObstacleArea(nRef, nArea);
}

dtStatus CNavMeshManager::RemoveObstacle(dtObstacleRef nRef)
{
    if (!m_pTileCache)
        return DT_FAILURE;
    return m_pTileCache->RemoveObstacle(nRef);
}

// Asks for the removal of the first obstacle closer than about 0.03 units, the square root of
// 0.001. The search covers the whole slot range, so empty slots have to be passed over.
dtStatus CNavMeshManager::RemoveObstacleAt(const float* pPoint)
{
    if (!m_pTileCache || m_pTileCache->GetObstacleCount() <= 0)
        return DT_FAILURE;
    for (int32_t i = 0; i < m_pTileCache->GetObstacleExtent(); ++i)
    {
        const SNavObstacle* pObstacle = m_pTileCache->GetObstacle(i);
        if (pObstacle->nState != e_NavObstacleEmpty && dtVdistSqr(pObstacle->afPosition, pPoint) < 0.001f)
            return RemoveObstacle(m_pTileCache->GetObstacleRef(pObstacle));
    }
    return DT_FAILURE;
}

// Works within the call until the cache is up to date or the passes run out, so requests can
// remain; AddConvexObstacle compares GetRequestCount for that reason. The updates pass zero time.
void CNavMeshManager::FlushObstacleRequests()
{
    if (!m_pTileCache)
        return;
    // Each pass turns the queued requests into tile work and rebuilds up to the update queue's 128 tiles;
    // requests whose tiles did not fit wait for the next pass.
    for (int32_t nPass = 0; nPass <= CNavTileCache::kRequestQueue && !m_pTileCache->IsUpToDate(); ++nPass)
    {
        for (int32_t i = 0; i <= CNavTileCache::kUpdateQueue; ++i)
            m_pTileCache->Update(0.0f, m_pNavMesh);
    }
}

void CNavMeshManager::MoveDebugAgentTo(float* pTarget, bool bSnapTarget)
{
    if (m_nDebugAgent < 0 || !m_bCrowdReady)
        return;
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    dtPolyRef nRef = 0;
    float afNearest[3] = {pTarget[0], pTarget[1], pTarget[2]};
    m_Crowd.getNavMeshQuery()->findNearestPoly(pTarget, kDebugExtents, &filter, &nRef, afNearest);
    if (bSnapTarget && nRef)
        dtVcopy(pTarget, afNearest);
    m_Crowd.requestMoveTarget(m_nDebugAgent, nRef, afNearest);
    dtVcopy(pTarget, afNearest);
}

// Without a crowd the point is just stored, and InitCrowd places the agent there. Otherwise the
// agent is removed and added anew, so its index may change. The Y of pPoint is not used.
void CNavMeshManager::SetDebugAgentStart(const float* pPoint)
{
    m_afDebugStart[0] = pPoint[0];
    m_afDebugStart[1] = kDebugAgentLift;
    m_afDebugStart[2] = pPoint[2];
    if (m_nDebugAgent < 0 || !m_bCrowdReady)
        return;
    m_Crowd.removeAgent(m_nDebugAgent);
    m_nDebugAgent = m_Crowd.addAgent(m_afDebugStart, &m_AgentParams);
    float afTarget[3];
    dtVcopy(afTarget, m_afDebugTarget);
    MoveDebugAgentTo(afTarget, false);
    dtVcopy(m_afDebugStart, afTarget);
}

// Chains the walks: the previous target becomes the start, then the lifted point the new target.
// The order matters, because SetDebugAgentStart still reads the old m_afDebugTarget.
void CNavMeshManager::SetDebugAgentTarget(const float* pPoint)
{
    float afPrevious[3];
    dtVcopy(afPrevious, m_afDebugTarget);
    SetDebugAgentStart(afPrevious);
    m_afDebugTarget[0] = pPoint[0];
    m_afDebugTarget[1] = pPoint[1] + kDebugAgentLift;
    m_afDebugTarget[2] = pPoint[2];
    MoveDebugAgentTo(m_afDebugTarget, true);
}
