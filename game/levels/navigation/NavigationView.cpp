// The editor's two readers of a built navigation: the reachability map, which paints the ground a path
// reaches from the spawns into the level map's triangles, and the navigation view over the 3D scene. Every
// tile lookup is a reader section of the mesh's lock; the searches and the drawing run outside it.
#include "game/levels/navigation/NavMeshBuilder.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavTileCache.h"
#include "platform/dialog/MessageBox.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>

namespace
{
constexpr uint32_t kAgentColour = 0x0000FFFF;
constexpr uint32_t kReachableColour = 0x00FF2020;
constexpr uint32_t kStartColour = 0x00FFFF00;
constexpr uint32_t kTargetColour = 0x00FF00FF;
constexpr uint32_t kPathColour = 0x00FF0000;
// Capacities of the static path buffers in DrawNavigation. Detour cuts a longer path to them and
// still reports success, so the drawn line can end before the target.
constexpr int32_t kMaxStraightPoints = 1024;
constexpr int32_t kMaxPathPolys = 1024;

// All flags in, none out, every area costing 1.
void DefaultFilter(dtQueryFilter& filter)
{
    // Detour's filter wants at least one common bit between the polygon's flags and the include
    // mask, so a polygon with flags 0 stays impassable even with every bit set here.
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
    // With one cost for all areas the search weighs distance alone, and no area is preferred or
    // avoided.
    for (int i = 0; i < DT_MAX_AREAS; ++i)
        filter.setAreaCost(i, 1.0f);
}

// The tile at that index with its reference base, looked up in a reader section; null when it has no header.
const dtMeshTile* LockedTile(CLockedNavMesh& mesh, int32_t i, dtPolyRef* pBase)
{
    // The section covers the lookup alone. Callers read the tile's arrays after it has ended, so
    // the tile must stay in place until they are done with it.
    mesh.BeginRead();
    // getTile has a private non-const overload in dtNavMesh. The const reference selects the
    // public one.
    const dtNavMesh& constMesh = mesh;
    const dtMeshTile* pTile = constMesh.getTile(i);
    // A free slot in the tile array has no header, so callers must expect null for indices below
    // getMaxTiles().
    const bool bHeader = pTile && pTile->header;
    *pBase = bHeader ? mesh.getPolyRefBase(pTile) : 0;
    mesh.EndRead();
    return bHeader ? pTile : nullptr;
}

// Corner k of detail triangle t of polygon p: a polygon vertex or a detail vertex.
const float* DetailCorner(const dtMeshTile& tile, const dtPoly& poly, const dtPolyDetail& detail, const unsigned char* t,
                          int k)
{
    // Indices below vertCount name the polygon's own vertices, and the rest count on into the
    // detail vertices. With vertCount 4, index 2 is the polygon's third vertex and index 5 is
    // detail vertex vertBase + 1.
    if (t[k] < poly.vertCount)
        return &tile.verts[poly.verts[t[k]] * 3];
    return &tile.detailVerts[(detail.vertBase + (t[k] - poly.vertCount)) * 3];
}

SVec3 Point(const float* p)
{
    return SVec3{p[0], p[1], p[2]};
}
} // namespace

// Tests every ground polygon with a path search from each spawn and hands the detail triangles of
// the reached ones to pfnAdd. The result counts accepted triangles over all spawns, so ground
// reached from two spawns is added and counted twice.
int32_t CNavMeshBuilder::BuildReachabilityMap(const std::vector<SVec3>& spawns, FAddMapTriangle pfnAdd, void* pMap)
{
    CLockedNavMesh* pMesh = m_Manager.GetNavMesh();
    dtNavMeshQuery* pQuery = m_Manager.GetQuery();
    if (!pMesh || !pQuery || !pfnAdd)
        return 0;
    dtQueryFilter filter;
    DefaultFilter(filter);
    // Half extents of the search box: 1 unit sideways but 100 up and down, so a spawn may float
    // above the ground yet must stand almost exactly over the mesh.
    static const float kExtents[3] = {1.0f, 100.0f, 1.0f};
    int32_t nPainted = 0;
    bool bFullLogged = false;
    for (const SVec3& spawn : spawns)
    {
        const float afSpawn[3] = {spawn.x, spawn.y, spawn.z};
        dtPolyRef nStart = 0;
        float afNearest[3];
        // nStart stays 0 when no polygon touches the box. That spawn is reported and skipped, and
        // the others still run.
        pQuery->findNearestPoly(afSpawn, kExtents, &filter, &nStart, afNearest);
        if (!nStart)
        {
            MessageBoxPrintf("The spawn point used for the map creation can't be found. Make sure it's on the nav mesh, "
                             "not too far from the ground.");
            continue;
        }
        pMesh->BeginRead();
        const int32_t nMaxTiles = pMesh->getMaxTiles();
        pMesh->EndRead();
        // Reset for each spawn, unlike bFullLogged: the next spawn tries the map again, but the
        // message is logged once per call.
        bool bFull = false;
        for (int32_t i = 0; i < nMaxTiles && !bFull; ++i)
        {
            dtPolyRef nBase = 0;
            const dtMeshTile* pTile = LockedTile(*pMesh, i, &nBase);
            if (!pTile)
                continue;
            for (int32_t p = 0; p < pTile->header->polyCount && !bFull; ++p)
            {
                const dtPoly& poly = pTile->polys[p];
                // Link polygons have no detail mesh, so they must be skipped before detailMeshes
                // is indexed with p.
                if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                    continue;
                // Any point of the polygon would do as target: the references decide what is
                // reached, and the position only feeds the search's cost and estimate.
                const float* pTarget = &pTile->verts[poly.verts[0] * 3];
                // One entry is enough because only the status is used. A path cut short by the
                // buffer still counts as success in Detour.
                dtPolyRef path[1];
                int nPath = 0;
                // The base reference has polygon index 0 in its low bits, so or-ing p in gives the
                // full reference.
                const dtStatus status =
                    pQuery->findPath(nStart, nBase | dtPolyRef(p), afSpawn, pTarget, &filter, path, &nPath, 1);
                // When the target can't be reached, Detour succeeds with the path to the closest
                // polygon and sets DT_PARTIAL_RESULT. Without this second test, cut-off islands
                // would be painted as reachable.
                if (dtStatusFailed(status) || dtStatusDetail(status, DT_PARTIAL_RESULT))
                    continue;
                const dtPolyDetail& detail = pTile->detailMeshes[p];
                for (int32_t j = 0; j < detail.triCount; ++j)
                {
                    // A detail triangle takes four bytes: three corner indices, then edge flags
                    // that are not used here.
                    const unsigned char* t = &pTile->detailTris[(detail.triBase + j) * 4];
                    if (!pfnAdd(pMap, DetailCorner(*pTile, poly, detail, t, 0), DetailCorner(*pTile, poly, detail, t, 1),
                                DetailCorner(*pTile, poly, detail, t, 2)))
                    {
                        // The break leaves only the triangle loop. The flag ends the polygon and
                        // tile loops through their conditions.
                        bFull = true;
                        if (!bFullLogged)
                            LogPrintf("Reachability map: the map mesh is full, painting stops for this spawn\n");
                        bFullLogged = true;
                        break;
                    }
                    ++nPainted;
                }
            }
        }
    }
    return nPainted;
}

void CNavMeshBuilder::DrawNavigation(int32_t nMode, const SVec3& vEye, float fDt)
{
    // Runs before the mode test, so the manager is updated each frame even while the view is off.
    m_Manager.Update(fDt);
    CLockedNavMesh* pMesh = m_Manager.GetNavMesh();
    if (nMode == 0 || !pMesh)
        return;
    // A square around the eye in plan. Height is ignored, so floors far above or below the eye are
    // drawn too.
    const auto near = [&](const float* p) {
        return std::fabs(p[0] - vEye.x) < kViewRange && std::fabs(p[2] - vEye.z) < kViewRange;
    };
    // The debug agent where it stands.
    const int32_t nAgent = m_Manager.GetDebugAgentIndex();
    if (nAgent >= 0)
        if (const dtCrowdAgent* pAgent = m_Manager.GetCrowd().getAgent(nAgent); pAgent && pAgent->active)
            DrawDebugSphere(Point(pAgent->npos), float(m_Manager.m_nAgentRadius), kAgentColour, false);
    // The reachable-item entries.
    const SReachableItemIndex& index = m_Manager.GetReachableItems();
    const SVec3 aHalf[3] = {SVec3{10.0f, 0.0f, 0.0f}, SVec3{0.0f, 10.0f, 0.0f}, SVec3{0.0f, 0.0f, 10.0f}};
    // The second bound keeps e inside aEntries even when a cell's count is above its capacity.
    for (const SReachableItemCell& cell : index.aCells)
        for (uint16_t e = 0; e < cell.nCount && e < SReachableItemCell::kMaxEntries; ++e)
            if (near(cell.aEntries[e].afPosition))
                DrawDebugBox(Point(cell.aEntries[e].afPosition), aHalf, kReachableColour, true);
    // The links and the ground polygons.
    pMesh->BeginRead();
    const int32_t nMaxTiles = pMesh->getMaxTiles();
    pMesh->EndRead();
    for (int32_t i = 0; i < nMaxTiles; ++i)
    {
        dtPolyRef nBase = 0;
        const dtMeshTile* pTile = LockedTile(*pMesh, i, &nBase);
        if (!pTile)
            continue;
        for (int32_t p = 0; p < pTile->header->polyCount; ++p)
        {
            const dtPoly& poly = pTile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
            {
                const float* a = &pTile->verts[poly.verts[0] * 3];
                const float* b = &pTile->verts[poly.verts[1] * 3];
                if (!near(a) || !near(b))
                    continue;
                // Detour puts the link polygons after the ground polygons, in the order of
                // offMeshCons. With offMeshBase 40, polygon 42 is connection 2.
                const int32_t nCon = p - pTile->header->offMeshBase;
                const bool bBoth = nCon >= 0 && nCon < pTile->header->offMeshConCount &&
                                   (pTile->offMeshCons[nCon].flags & DT_OFFMESH_CON_BIDIR);
                // Link colours go by direction and not by the polygon's area: entry 4 for both
                // ways, entry 3 for one way.
                const uint32_t nColour = m_anAreaColours[bBoth ? 4 : 3];
                DrawDebugLine(Point(a), Point(b), nColour, nColour, false);
                continue;
            }
            const dtPolyDetail& detail = pTile->detailMeshes[p];
            // Detour areas have six bits, so the index lies in 0 to 63.
            const uint32_t nColour = m_anAreaColours[poly.getArea() & 63];
            // Area 1 is drawn at the mesh's own height and other areas 5 units above it, so their
            // edges don't coincide where they meet.
            const float fRaise = poly.getArea() == 1 ? 0.0f : 5.0f;
            for (int32_t j = 0; j < detail.triCount; ++j)
            {
                const unsigned char* t = &pTile->detailTris[(detail.triBase + j) * 4];
                const float* c[3] = {DetailCorner(*pTile, poly, detail, t, 0), DetailCorner(*pTile, poly, detail, t, 1),
                                     DetailCorner(*pTile, poly, detail, t, 2)};
                // One far corner drops the whole triangle, as nothing is clipped at the range.
                if (!near(c[0]) || !near(c[1]) || !near(c[2]))
                    continue;
                // k = 2 wraps round to corner 0 and closes the triangle. An edge shared by two
                // triangles is drawn twice.
                for (int k = 0; k < 3; ++k)
                {
                    const float* a = c[k];
                    const float* b = c[(k + 1) % 3];
                    DrawDebugLine(SVec3{a[0], a[1] + fRaise, a[2]}, SVec3{b[0], b[1] + fRaise, b[2]}, nColour, nColour,
                                  nMode == 2);
                }
            }
        }
    }
    // The debug agent's ends and the straight path between them.
    const float* pStart = m_Manager.GetDebugAgentStart();
    const float* pTarget = m_Manager.GetDebugAgentTarget();
    // Both ends are drawn before the search, so they show even when no path is found.
    DrawDebugSphere(Point(pStart), 75.0f, kStartColour, false);
    DrawDebugSphere(Point(pTarget), 75.0f, kTargetColour, false);
    if (dtNavMeshQuery* pQuery = m_Manager.GetQuery())
    {
        dtQueryFilter filter;
        DefaultFilter(filter);
        static const float kExtents[3] = {700.0f, 300.0f, 700.0f};
        dtPolyRef nFrom = 0, nTo = 0;
        float afFrom[3], afTo[3];
        pQuery->findNearestPoly(pStart, kExtents, &filter, &nFrom, afFrom);
        pQuery->findNearestPoly(pTarget, kExtents, &filter, &nTo, afTo);
        static dtPolyRef s_aPath[kMaxPathPolys]; // main thread; no allocation per frame
        static float s_afStraight[kMaxStraightPoints * 3];
        int nPath = 0, nStraight = 0;
        // The order matters: findStraightPath needs the corridor and the count that findPath has
        // just written. Partial results are accepted here, unlike in the reachability map, so for
        // an unreachable target the line leads to the closest point the search got to.
        if (nFrom && nTo && dtStatusSucceed(pQuery->findPath(nFrom, nTo, afFrom, afTo, &filter, s_aPath, &nPath, kMaxPathPolys)) &&
            nPath > 0 &&
            dtStatusSucceed(pQuery->findStraightPath(afFrom, afTo, s_aPath, nPath, s_afStraight, nullptr, nullptr,
                                                     &nStraight, kMaxStraightPoints)))
            for (int k = 0; k + 1 < nStraight; ++k)
                DrawDebugLine(Point(&s_afStraight[3 * k]), Point(&s_afStraight[3 * k + 3]), kPathColour, kPathColour, true);
    }
    // The build's figures.
    DrawDebugText(0.02f, 0.70f, 8.0f, 0xFFFFFF, "NavMesh : Poly : %d / Vertices : %d / Temps : %0.3f s", m_nTriangles,
                  m_nVertices, double(m_fBuildTime));
    DrawDebugText(0.02f, 0.72f, 8.0f, 0xFFFFFF, "NavMesh memory usage : %0.3f kB", double(m_fNavMemoryKb));
    DrawDebugText(0.02f, 0.74f, 8.0f, 0xFFFFFF, "Cache memory usage : %0.3f kB (compressed) / %0.3f kB (raw)",
                  double(m_fCompressedMemoryKb), double(m_fRawMemoryKb));
    // The cache can be null, in which case the capacity shows as 0.
    const CNavTileCache* pCache = m_Manager.GetTileCache();
    DrawDebugText(0.02f, 0.76f, 8.0f, 0xFFFFFF, "Obstacles : %d / %d", GetConvexVolumeCount(),
                  pCache ? pCache->GetObstacleCount() : 0);
}
