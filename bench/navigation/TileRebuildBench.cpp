// A navigation tile rebuilt under an obstacle by the tile cache (decompress the stored layer, paint the
// obstacle, regions, contours, polygon mesh, Detour tile data) against Recast's own pipeline building the
// same tile with the same obstacle from the triangles (rasterise to Detour tile data).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/NavTileCache.h"

namespace
{
// The tile is 640 units wide in 64 quads, so each quad is 10 units and STerrain makes 65 * 65 =
// 4,225 vertices and 8,192 triangles.
constexpr int32_t kQuads = 64;
constexpr float kSpan = 640.0f;

// Rolling ground over one tile: (kQuads + 1)^2 vertices, two triangles per quad.
struct STerrain
{
    std::vector<float> verts;
    std::vector<int32_t> tris;
    STerrain()
    {
        for (int32_t z = 0; z <= kQuads; ++z)
            for (int32_t x = 0; x <= kQuads; ++x)
            {
                const float fx = float(x) * kSpan / kQuads;
                const float fz = float(z) * kSpan / kQuads;
                // Heights stay within 20 units of zero and slopes well under 45 degrees, so
                // steepness makes no triangle unwalkable.
                verts.insert(verts.end(), {fx, 20.0f * std::sin(fx * 0.01f) * std::cos(fz * 0.013f), fz});
            }
        for (int32_t z = 0; z < kQuads; ++z)
            for (int32_t x = 0; x < kQuads; ++x)
            {
                // a is the quad's corner and b the vertex one row further in z. Quad 0 gives a =
                // 0, b = 65 and triangles 0, 65, 66 and 0, 66, 1. This winding points the normals
                // up, which rcMarkWalkableTriangles needs to see ground.
                const int32_t a = z * (kQuads + 1) + x, b = a + kQuads + 1;
                tris.insert(tris.end(), {a, b, b + 1, a, b + 1, a + 1});
            }
    }
};

// An 80 by 240 footprint whose base at -50 lies below the lowest ground; 200 units of height take
// it to 150, above the highest.
const float kHull[] = {280, -50, 200, 360, -50, 200, 360, -50, 440, 280, -50, 440};
const float kHullCentre[] = {320, -50, 320};

void TileCacheRebuild(benchmark::State& state)
{
    STerrain terrain;
    CNavMeshManager manager;
    CNavMeshBuilder builder(manager);
    builder.AddTriangles(terrain.verts.data(), int32_t(terrain.verts.size() / 3), terrain.tris.data(),
                         int32_t(terrain.tris.size() / 3));
    if (!builder.BuildTiledNavigation())
    {
        state.SkipWithError("build failed");
        return;
    }
    // Queued and flushed ahead of the loop, so only the tile rebuild is timed.
    manager.AddConvexObstacle(kHullCentre, kHull, 4, 200.0f, 2, nullptr);
    manager.FlushObstacleRequests();
    CNavTileCache& cache = *manager.GetTileCache();
    const dtCompressedTileRef nRef = cache.GetTileRef(cache.GetTileAt(0, 0, 0));
    for (auto _ : state)
    {
        if (dtStatusFailed(cache.BuildNavMeshTile(nRef, manager.GetNavMesh())))
            state.SkipWithError("rebuild failed");
    }
}
BENCHMARK(TileCacheRebuild)->Unit(benchmark::kMicrosecond);

void RecastPipeline(benchmark::State& state)
{
    STerrain terrain;
    const int32_t nVerts = int32_t(terrain.verts.size() / 3);
    const int32_t nTris = int32_t(terrain.tris.size() / 3);
    float bmin[3], bmax[3];
    rcCalcBounds(terrain.verts.data(), nVerts, bmin, bmax);
    rcConfig cfg = {};
    cfg.cs = CNavMeshBuilder::kCellSize;
    cfg.ch = CNavMeshBuilder::kCellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    // Height and climb count cells of cfg.ch, the radius cells of cfg.cs. The tile parameters
    // further down repeat them in world units: 40, 8 and 3 cells match 200, 40 and 30 at a cell
    // height of 5 and a cell size of 10.
    cfg.walkableHeight = 40;
    cfg.walkableClimb = 8;
    cfg.walkableRadius = 3;
    cfg.maxEdgeLen = 80;
    cfg.maxSimplificationError = 1.2f;
    cfg.minRegionArea = 81;
    cfg.mergeRegionArea = 625;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = CNavMeshBuilder::kTileCells;
    cfg.borderSize = CNavMeshBuilder::kBorderCells;
    // The border surrounds the tile on all four sides, so the bounds below grow by the same number
    // of cells in x and z, while y keeps the terrain's own range.
    cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
    cfg.detailSampleDist = 70.0f;
    cfg.detailSampleMaxError = 20.0f;
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    cfg.bmin[0] -= float(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] -= float(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = bmin[0] + kSpan + float(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] = bmin[2] + kSpan + float(cfg.borderSize) * cfg.cs;
    // False turns off Recast's logging and timers, keeping them out of the measurement.
    rcContext ctx(false);
    std::vector<unsigned char> areas(static_cast<size_t>(nTris));
    for (auto _ : state)
    {
        rcHeightfield* pSolid = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *pSolid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        // rcMarkWalkableTriangles only sets the walkable ones and leaves the rest untouched, so
        // the reused array must be cleared each time.
        std::memset(areas.data(), 0, areas.size());
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, terrain.verts.data(), nVerts, terrain.tris.data(), nTris,
                                areas.data());
        rcRasterizeTriangles(&ctx, terrain.verts.data(), nVerts, terrain.tris.data(), areas.data(), nTris, *pSolid,
                             cfg.walkableClimb);
        // Runs before the ledge filter, because it can make spans walkable again and would
        // otherwise undo that filter's result.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *pSolid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *pSolid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *pSolid);
        rcCompactHeightfield* pChf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *pSolid, *pChf);
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *pChf);
        // Only spans still walkable after erosion take area 2. They stay walkable, but regions do
        // not cross a change of area, so the obstacle gets polygons of its own.
        rcMarkConvexPolyArea(&ctx, kHull, 4, -50.0f, 150.0f, 2, *pChf);
        // The watershed partitioning in rcBuildRegions reads these distances, so they come first,
        // and after the areas are final.
        rcBuildDistanceField(&ctx, *pChf);
        rcBuildRegions(&ctx, *pChf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* pContours = rcAllocContourSet();
        rcBuildContours(&ctx, *pChf, cfg.maxSimplificationError, cfg.maxEdgeLen, *pContours);
        rcPolyMesh* pMesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *pContours, cfg.maxVertsPerPoly, *pMesh);
        rcPolyMeshDetail* pDetail = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&ctx, *pMesh, *pChf, cfg.detailSampleDist, cfg.detailSampleMaxError, *pDetail);
        // rcBuildPolyMesh leaves the flags at zero, and a Detour filter passes no polygon without
        // a matching flag.
        for (int32_t i = 0; i < pMesh->npolys; ++i)
            pMesh->flags[i] = 0x02;
        dtNavMeshCreateParams params = {};
        // The parameters borrow these arrays, so both meshes must live until dtCreateNavMeshData
        // has copied them into the tile.
        params.verts = pMesh->verts;
        params.vertCount = pMesh->nverts;
        params.polys = pMesh->polys;
        params.polyAreas = pMesh->areas;
        params.polyFlags = pMesh->flags;
        params.polyCount = pMesh->npolys;
        params.nvp = pMesh->nvp;
        params.detailMeshes = pDetail->meshes;
        params.detailVerts = pDetail->verts;
        params.detailVertsCount = pDetail->nverts;
        params.detailTris = pDetail->tris;
        params.detailTriCount = pDetail->ntris;
        params.walkableHeight = 200.0f;
        params.walkableRadius = 30.0f;
        params.walkableClimb = 40.0f;
        // The contour step has already taken the border off these bounds, unlike cfg.bmin and
        // cfg.bmax.
        rcVcopy(params.bmin, pMesh->bmin);
        rcVcopy(params.bmax, pMesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* pData = nullptr;
        int nData = 0;
        if (!dtCreateNavMeshData(&params, &pData, &nData))
            state.SkipWithError("tile data failed");
        // Detour allocated the tile data, so dtFree releases it; the Recast objects go back
        // through their own free functions, inside the timed loop like their allocation.
        dtFree(pData);
        rcFreePolyMeshDetail(pDetail);
        rcFreePolyMesh(pMesh);
        rcFreeContourSet(pContours);
        rcFreeCompactHeightfield(pChf);
        rcFreeHeightField(pSolid);
    }
}
BENCHMARK(RecastPipeline)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
