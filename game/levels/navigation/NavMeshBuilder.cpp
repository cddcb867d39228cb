/*
 * Turns the geometry of placed items into a tiled navigation mesh. AddItemGeometry and
 * AddTriangles gather the input; BuildTiledNavigation sizes a grid from its bounds, has the
 * manager create mesh and tile cache, rasterises each grid cell into compressed layers and then
 * builds the mesh tiles from the cache. The link search runs during rasterisation, so the
 * manager's link table is filled before any mesh tile is built. The input stays after a build and
 * keeps growing until ReleaseData or Clear.
 */
#include "game/levels/navigation/NavMeshBuilder.h"

#include <cmath>
#include <cstring>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/Recast.h>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/instances/MeshNodeTriangles.h"
#include "game/levels/navigation/BuildContext.h"
#include "game/levels/navigation/ItemTransform.h"
#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavMeshFile.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/TileCacheServices.h"

namespace
{
constexpr int32_t kMaxTileBits = 14;

// Frees the temporary Recast data of one tile's rasterisation.
struct SRasterData
{
    // Each pointer is null until its stage has run, so an early return at any stage frees just
    // what exists.
    rcHeightfield* pSolid = nullptr;
    unsigned char* pTriAreas = nullptr;
    rcCompactHeightfield* pChf = nullptr;
    rcHeightfieldLayerSet* pLayers = nullptr;
    ~SRasterData()
    {
        rcFreeHeightField(pSolid);
        delete[] pTriAreas;
        rcFreeCompactHeightfield(pChf);
        rcFreeHeightfieldLayerSet(pLayers);
    }
};
} // namespace

CNavMeshBuilder::CNavMeshBuilder(CNavMeshManager& manager) : m_Manager(manager)
{
    // The index is an ENavArea value. Ground and the values without a colour of their own stay
    // white.
    for (uint32_t& n : m_anAreaColours)
        n = 0x00FFFFFF;
    m_anAreaColours[0] = 0x00000000;
    m_anAreaColours[2] = 0x00107070;
    m_anAreaColours[3] = 0x00FF00FF;
    m_anAreaColours[4] = 0x00FFFF00;
    m_anAreaColours[5] = 0x00E04088;
}

CNavMeshBuilder::~CNavMeshBuilder() = default;

void CNavMeshBuilder::ReleaseData()
{
    m_Vertices.clear();
    m_Triangles.clear();
    // The counts must drop together with the arrays, because the build tests and passes on the
    // counts, not the vector sizes.
    m_nVertices = 0;
    m_nTriangles = 0;
    m_Volumes.clear();
}

void CNavMeshBuilder::Clear()
{
    ReleaseData();
    m_Manager.FreeNavigation();
}

void CNavMeshBuilder::AddTriangles(const float* pVertices, int32_t nVertexCount, const int32_t* pTriangles,
                                   int32_t nTriangleCount)
{
    // Taken before the append, since the given indices start at 0 for each call: with 100 vertices
    // stored, triangle 0, 1, 2 becomes 100, 101, 102.
    const int32_t nBase = m_nVertices;
    m_Vertices.insert(m_Vertices.end(), pVertices, pVertices + size_t(nVertexCount) * 3);
    for (int32_t i = 0; i < nTriangleCount * 3; ++i)
        m_Triangles.push_back(pTriangles[i] + nBase);
    m_nVertices += nVertexCount;
    m_nTriangles += nTriangleCount;
}

SConvexVolume& CNavMeshBuilder::AddConvexVolume()
{
    // Each volume has its own allocation, so a returned reference survives later growth of the
    // list, but not ReleaseData.
    m_Volumes.push_back(std::make_unique<SConvexVolume>());
    return *m_Volumes.back();
}

bool CNavMeshBuilder::AddItemGeometry(int32_t nMesh, const float* pPosition, const float* pRotation,
                                      const float* pScale, bool bNavigation, bool bObstacles)
{
    const CpuMeshHandle hCpu = MeshGetCpuMesh(nMesh);
    const int32_t nNodes = hCpu < 0 ? 0 : int32_t(CpuMeshGetNodeCount(hCpu));
    if (nNodes == 0)
        return false;
    for (int32_t nNode = 0; nNode < nNodes; ++nNode)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, nNode);
        const float* pSource = CpuMeshGetNodeVertices(hCpu, nNode);
        const int32_t nVerts = int32_t(CpuMeshGetNodeVertexCount(hCpu, nNode));
        // A node with both flags becomes triangles when bNavigation is set and is considered as an
        // obstacle only when it is not.
        if ((nFlags & e_CpuNodeNavigation) && bNavigation)
        {
            if (!pSource)
                continue;
            std::vector<float> verts(size_t(nVerts) * 3);
            // Source vertices are four floats apart, the transformed ones three.
            for (int32_t i = 0; i < nVerts; ++i)
                TransformItemVertex(&pSource[i * 4], pRotation, pPosition, pScale, &verts[size_t(i) * 3]);
            std::vector<int32_t> tris;
            // Triangles are collected locally and handed over only when the walk succeeds, so a
            // false result adds nothing of this node.
            if (!ForEachNodeTriangle(hCpu, nNode, "Navigation", [&](int32_t a, int32_t b, int32_t c) {
                    tris.insert(tris.end(), {a, b, c});
                }))
                continue;
            AddTriangles(verts.data(), nVerts, tris.data(), int32_t(tris.size() / 3));
        }
        else if ((nFlags & e_CpuNodeObstacle) && bObstacles &&
                 !(nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
        {
            // The volume joins the list before its hull is known. When the hull fails it stays
            // there, and RasterizeTileLayers marks only volumes with hull points.
            SConvexVolume& volume = AddConvexVolume();
            dtVcopy(volume.afPosition, pPosition);
            if (dtStatusFailed(m_Manager.ComputeConvexHull(volume, pSource, nVerts, pRotation, pPosition, pScale)))
                continue;
            dtObstacleRef nRef = 0;
            m_Manager.AddConvexObstacle(volume.afPosition, volume.pHull.get(), volume.nHullCount,
                                        volume.fHighestY - volume.fLowestY, volume.nArea, &nRef);
        }
    }
    return true;
}

bool CNavMeshBuilder::BuildTiledNavigation()
{
    // Leaves before the manager is touched, so navigation it already has survives a call without
    // input.
    if (m_nVertices == 0 || m_nTriangles == 0)
        return false;
    rcCalcBounds(m_Vertices.data(), m_nVertices, m_afBoundsMin, m_afBoundsMax);
    int32_t nGw = 0, nGh = 0;
    rcCalcGridSize(m_afBoundsMin, m_afBoundsMax, kCellSize, &nGw, &nGh);
    // Rounds up so that a partly covered edge still gets a tile: an extent of 6,650 is 665 cells,
    // and (665 + 63) / 64 gives 11 tiles.
    const int32_t nTw = (nGw + kTileCells - 1) / kTileCells;
    const int32_t nTh = (nGh + kTileCells - 1) / kTileCells;

    rcConfig cfg = {};
    cfg.cs = kCellSize;
    cfg.ch = kCellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    // From here the agent is measured in cells. Height rounds up and climb rounds down, so
    // rounding never admits a lower ceiling or a higher step: 200 / 5 gives 40 and 40 / 5 gives 8.
    // The radius is cut to whole cells, so 45 would give 4.
    cfg.walkableHeight = int32_t(std::ceil(kAgentHeight / kCellHeight));
    cfg.walkableClimb = int32_t(std::floor(kAgentClimb / kCellHeight));
    cfg.walkableRadius = int32_t(float(m_Manager.m_nAgentRadius) / kCellSize);
    cfg.maxEdgeLen = 80;
    cfg.maxSimplificationError = 1.2f;
    cfg.minRegionArea = 81;
    cfg.mergeRegionArea = 625;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = kTileCells;
    cfg.borderSize = kBorderCells;
    // The border on both sides makes 64 + 2 * 16 = 96 cells, which lets the filters and the
    // erosion see geometry beyond the tile's edge.
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = 70.0f;
    cfg.detailSampleMaxError = 20.0f;
    rcVcopy(cfg.bmin, m_afBoundsMin);
    rcVcopy(cfg.bmax, m_afBoundsMax);

    dtTileCacheParams tcparams = {};
    rcVcopy(tcparams.orig, m_afBoundsMin);
    tcparams.cs = kCellSize;
    tcparams.ch = kCellHeight;
    tcparams.width = kTileCells;
    tcparams.height = kTileCells;
    tcparams.walkableHeight = kAgentHeight;
    tcparams.walkableRadius = float(cfg.walkableRadius);
    tcparams.walkableClimb = kAgentClimb;
    tcparams.maxSimplificationError = cfg.maxSimplificationError;
    // Room for four layers per grid cell on average. The pool is shared, so one cell may use more
    // while the total lasts.
    tcparams.maxTiles = nTw * nTh * 4;
    tcparams.maxObstacles = kMaxObstacles;

    dtNavMeshParams params = {};
    rcVcopy(params.orig, m_afBoundsMin);
    params.tileWidth = float(kTileCells) * kCellSize;
    params.tileHeight = float(kTileCells) * kCellSize;
    // Tile and polygon indices share 22 bits of a reference, so more tiles mean fewer polygons in
    // each. A 10 x 10 grid asks for 400 tiles, rounded up to 512: 9 bits, leaving 13 for 8,192
    // polygons. The cap of 14 bits keeps at least 256 polygons per tile.
    const int32_t nTileBits = rcMin(int32_t(dtIlog2(dtNextPow2(uint32_t(nTw * nTh * 4)))), kMaxTileBits);
    params.maxTiles = 1 << nTileBits;
    params.maxPolys = 1 << (22 - nTileBits);

    BuildContext ctx;
    ctx.resetTimers();
    ctx.startTimer(RC_TIMER_TOTAL);
    // Indexed by the result of CreateNavigation, so the entries must keep the order of
    // ECreateResult.
    static const char* const s_apMessages[] = {
        nullptr,
        "buildTiledNavigation: Could not allocate navmesh.",
        "buildTiledNavigation: Could not init navmesh.",
        "buildTiledNavigation: Could not allocate tile cache.",
        "buildTiledNavigation: Could not init tile cache.",
        "buildTiledNavigation: Could not allocate navmesh query.",
        "buildTiledNavigation: Could not init Detour navmesh query",
    };
    const CNavMeshManager::ECreateResult result = m_Manager.CreateNavigation(params, tcparams);
    if (result != CNavMeshManager::e_CreateOk)
    {
        ctx.log(RC_LOG_ERROR, "%s", s_apMessages[result]);
        return false;
    }

    ctx.resetTimers();
    // BuildOffMeshLinks adds to this table, so it has to be emptied before the first tile or links
    // of an earlier build would remain.
    m_Manager.GetOffMeshConnections().nCount = 0;
    m_Manager.GetMeshProcess()->SetConnections(&m_Manager.GetOffMeshConnections());
    m_fNavMemoryKb = 0.0f;
    m_fCompressedMemoryKb = 0.0f;
    m_fRawMemoryKb = 0.0f;
    CNavTileCache* pCache = m_Manager.GetTileCache();
    for (int32_t y = 0; y < nTh; ++y)
    {
        for (int32_t x = 0; x < nTw; ++x)
        {
            STileCacheData aTiles[kMaxLayers];
            const int32_t n = RasterizeTileLayers(ctx, x, y, cfg, aTiles, kMaxLayers);
            for (int32_t i = 0; i < n; ++i)
            {
                // With DT_COMPRESSEDTILE_FREE_DATA the cache owns the data once it accepts the
                // tile. After a refusal it is still ours and is freed below; the other layers
                // carry on.
                if (dtStatusFailed(
                        pCache->AddTile(aTiles[i].pData, aTiles[i].nSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
                {
                    dtFree(aTiles[i].pData);
                    continue;
                }
                m_fCompressedMemoryKb += float(aTiles[i].nSize);
                m_fRawMemoryKb += float(TileCacheLayerBufferSize);
            }
        }
    }

    // Times only the mesh building from cached layers, not the rasterisation above. The result is
    // in milliseconds.
    ctx.startTimer(RC_TIMER_TOTAL);
    for (int32_t y = 0; y < nTh; ++y)
        for (int32_t x = 0; x < nTw; ++x)
            pCache->BuildNavMeshTilesAt(x, y, m_Manager.GetNavMesh());
    ctx.stopTimer(RC_TIMER_TOTAL);
    m_fBuildTime = float(ctx.getAccumulatedTime(RC_TIMER_TOTAL)) * 0.001f;

    const dtNavMesh* pMesh = m_Manager.GetNavMesh();
    for (int32_t i = 0; i < pMesh->getMaxTiles(); ++i)
    {
        const dtMeshTile* pTile = pMesh->getTile(i);
        // getMaxTiles counts slots, not tiles in use; a slot without a header is empty.
        if (pTile->header)
            m_fNavMemoryKb += float(pTile->dataSize);
    }
    // The sums were in bytes until here, and a Kb is 1,000 of them.
    m_fNavMemoryKb *= 0.001f;
    m_fCompressedMemoryKb *= 0.001f;
    m_fRawMemoryKb *= 0.001f;
    m_Manager.InitCrowd();
    return true;
}

// Works through Recast's stages for one grid cell, each needing the result of the one before. A
// failure at any stage returns 0 and leaves the caller nothing to free; BuildTiledNavigation then
// simply adds no layers for that cell.
int32_t CNavMeshBuilder::RasterizeTileLayers(rcContext& ctx, int32_t nTx, int32_t nTy, const rcConfig& cfg,
                                             STileCacheData* pLayers, int32_t nMaxLayers)
{
    rcConfig tcfg = cfg;
    const float fTile = float(cfg.tileSize) * cfg.cs;
    const float fBorder = float(cfg.borderSize) * cfg.cs;
    // Widens the tile by the border in x and z; the height range stays that of the whole input.
    // With the origin at 0, tile 1 spans 640 to 1280 and is rasterised from 480 to 1440, which is
    // the 96 cells of cfg.width.
    tcfg.bmin[0] = cfg.bmin[0] + float(nTx) * fTile - fBorder;
    tcfg.bmin[2] = cfg.bmin[2] + float(nTy) * fTile - fBorder;
    tcfg.bmax[0] = cfg.bmin[0] + float(nTx + 1) * fTile + fBorder;
    tcfg.bmax[2] = cfg.bmin[2] + float(nTy + 1) * fTile + fBorder;

    SRasterData rd;
    rd.pSolid = rcAllocHeightfield();
    if (!rd.pSolid)
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'solid'.");
        return 0;
    }
    if (!rcCreateHeightfield(&ctx, *rd.pSolid, tcfg.width, tcfg.height, tcfg.bmin, tcfg.bmax, tcfg.cs, tcfg.ch))
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Could not create solid heightfield.");
        return 0;
    }
    // The zeros matter: rcMarkWalkableTriangles sets only the triangles flat enough to walk on and
    // leaves the others as they were. Every tile goes through all triangles, and the rasteriser
    // clips them to the tile's bounds.
    rd.pTriAreas = new unsigned char[size_t(m_nTriangles)]();
    rcMarkWalkableTriangles(&ctx, tcfg.walkableSlopeAngle, m_Vertices.data(), m_nVertices, m_Triangles.data(),
                            m_nTriangles, rd.pTriAreas);
    if (!rcRasterizeTriangles(&ctx, m_Vertices.data(), m_nVertices, m_Triangles.data(), rd.pTriAreas, m_nTriangles,
                              *rd.pSolid, tcfg.walkableClimb))
        return 0;
    // This filter makes small steps within the climb walkable again, so it runs before the two
    // that take away ledges and spans without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, tcfg.walkableClimb, *rd.pSolid);
    rcFilterLedgeSpans(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *rd.pSolid);
    rcFilterWalkableLowHeightSpans(&ctx, tcfg.walkableHeight, *rd.pSolid);

    rd.pChf = rcAllocCompactHeightfield();
    if (!rd.pChf)
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'chf'.");
        return 0;
    }
    if (!rcBuildCompactHeightfield(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *rd.pSolid, *rd.pChf))
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Could not build compact data.");
        return 0;
    }
    if (!rcErodeWalkableArea(&ctx, tcfg.walkableRadius, *rd.pChf))
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Could not erode.");
        return 0;
    }
    // Marking after the erosion means this step adds no agent radius around a volume. Area 0, the
    // default of SConvexVolume, is not walkable, so such a volume cuts its footprint out of the
    // layers.
    for (const auto& pVolume : m_Volumes)
    {
        if (pVolume->nHullCount > 0)
            rcMarkConvexPolyArea(&ctx, pVolume->pHull.get(), pVolume->nHullCount, pVolume->fLowestY,
                                 pVolume->fHighestY, pVolume->nArea, *rd.pChf);
    }
    rd.pLayers = rcAllocHeightfieldLayerSet();
    if (!rd.pLayers)
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'lset'.");
        return 0;
    }
    if (!rcBuildHeightfieldLayers(&ctx, *rd.pChf, tcfg.borderSize, tcfg.walkableHeight, *rd.pLayers))
    {
        ctx.log(RC_LOG_ERROR, "buildNavigation: Could not build heighfield layers.");
        return 0;
    }

    STileCacheData aBuilt[kMaxLayers];
    int32_t nBuilt = 0;
    // Layers past the 32nd are dropped, as aBuilt has no room for them.
    const int32_t nLayers = rcMin(rd.pLayers->nlayers, int32_t(kMaxLayers));
    for (int32_t i = 0; i < nLayers; ++i)
    {
        const rcHeightfieldLayer& layer = rd.pLayers->layers[i];
        dtTileCacheLayerHeader header = {};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = nTx;
        header.ty = nTy;
        header.tlayer = i;
        dtVcopy(header.bmin, layer.bmin);
        dtVcopy(header.bmax, layer.bmax);
        // Recast returns layers without the border, here 64 x 64 cells, so sizes and cell bounds
        // fit the header's byte fields.
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        STileCacheData& tile = aBuilt[nBuilt];
        if (dtStatusFailed(dtBuildTileCacheLayer(m_Manager.GetCompressor(), &header, layer.heights, layer.areas,
                                                 layer.cons, &tile.pData, &tile.nSize)))
        {
            // One layer that cannot be compressed discards those already made, so the tile is not
            // cached with a layer missing.
            for (int32_t k = 0; k < nBuilt; ++k)
                dtFree(aBuilt[k].pData);
            return 0;
        }
        ++nBuilt;
        // Has to run here, while rd still holds the two heightfields; they are freed when this
        // method returns.
        BuildOffMeshLinks(tile.pData, tile.nSize, *rd.pSolid, *rd.pChf, tcfg);
    }
    int32_t nOut = 0;
    for (int32_t i = 0; i < nBuilt; ++i)
    {
        // Ownership passes to the caller with the copied pointer, and layers beyond its limit are
        // freed at once. BuildTiledNavigation offers 32 slots, so none is left over there.
        if (nOut < nMaxLayers)
            pLayers[nOut++] = aBuilt[i];
        else
            dtFree(aBuilt[i].pData);
    }
    return nOut;
}

void CNavMeshBuilder::Reload(const char* pPath)
{
    // The gathered triangles and volumes go as well, so a build after a reload needs its geometry
    // added again.
    Clear();
    m_Manager.LoadNavMesh(pPath);
}

bool CNavMeshBuilder::SaveNavMeshFile(const char* pPath)
{
    return WriteNavMeshFile(m_Manager, pPath);
}
