/*
 * Checks how obstacles change a tiled navigation mesh at run time, from the manager's calls down
 * to the tile cache, the rebuild allocator and the hull calculation. The corridor tests queue a
 * request, flush it so that the touched tiles are rebuilt, then judge the mesh by whether a path
 * still gets through and by how many polygons an area has. Adding, changing or removing an
 * obstacle does not alter the mesh by itself, so path checks have to follow a flush or enough
 * updates. The strip test drives the cache without a manager in order to see the state after a
 * single update.
 */
#include "game/levels/navigation/NavMeshManager.h"

#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/TileCacheServices.h"
#include "game/levels/navigation/NavFixture.h"
#include "game/levels/LevelsTestSupport.h"

#include <recastnavigation/DetourAlloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using navtest::CCorridorTest;
using navtest::SBoxHull;

namespace
{
// A wall across the corridor (beyond its sides), in tile 0.
const SBoxHull kWall(560.0f, -50.0f, 620.0f, 350.0f, -20.0f);

// Brings the mesh level with every queued request, so that the path checks after it see the
// result. The assertion is fatal only inside this helper: a failure returns from here, and the
// calling test carries on.
void Flush(CNavMeshManager& manager)
{
    manager.FlushObstacleRequests();
    ASSERT_TRUE(manager.GetTileCache()->IsUpToDate());
}
} // namespace

TEST(NavMeshManagerTest, WithoutNavigationEveryObstacleOperationFails)
{
    CNavMeshManager manager;
    const float at[3] = {};
    dtObstacleRef ref = 0;
    // The plain failure bit is compared exactly, so a detail bit such as DT_INVALID_PARAM would
    // fail the test. The hull and references look plausible on purpose: the missing navigation has
    // to be the reason for the refusal.
    EXPECT_EQ(manager.AddConvexObstacle(at, kWall.afPoints, 4, 50.0f, 5, &ref), DT_FAILURE);
    EXPECT_EQ(manager.AddConvexObstacleOnce(at, kWall.afPoints, 4, 50.0f, &ref), DT_FAILURE);
    EXPECT_EQ(manager.ChangeObstacleArea(1, 2), DT_FAILURE);
    EXPECT_EQ(manager.RemoveObstacle(1), DT_FAILURE);
    EXPECT_EQ(manager.RemoveObstacleAt(at), DT_FAILURE);
    // Both calls have to cope with there being no tile cache, and neither may create a navigation
    // as a side effect.
    manager.Update(0.1f);
    manager.FlushObstacleRequests();
    EXPECT_FALSE(manager.HasNavigation());
}

TEST_F(CCorridorTest, BuildMakesAConnectedCorridorWithItsStatistics)
{
    EXPECT_TRUE(Reaches(m_DefaultFilter));
    EXPECT_GT(CountPolys(e_NavAreaGround), 0);
    EXPECT_EQ(CountPolys(e_NavAreaBuiltWalkable), 0) << "built polygons become ground";
    // Two layers (one per tile): the raw figure grows by 16,440 bytes per layer, in kilobytes of 1,000.
    EXPECT_FLOAT_EQ(m_fRawKb, 2 * 16.44f);
    EXPECT_GT(m_fCompressedKb, 0.0f);
    EXPECT_LT(m_fCompressedKb, m_fRawKb);
    EXPECT_EQ(m_Manager.GetDebugAgentIndex(), 0) << "the crowd has its debug agent";
}

TEST_F(CCorridorTest, AreaZeroObstacleCutsThePathUntilRemoved)
{
    // The reference returned here stays the key to the obstacle until its removal has been
    // processed. The path is checked before and after removal, which shows that the rebuild
    // restores the ground from the stored layer.
    dtObstacleRef ref = 0;
    ASSERT_TRUE(dtStatusSucceed(
        m_Manager.AddConvexObstacle(kWall.afCentre, kWall.afPoints, 4, 100.0f, e_NavAreaNone, &ref)));
    Flush(m_Manager);
    EXPECT_FALSE(Reaches(m_NpcFilter));
    const SNavObstacle* pObstacle = m_Manager.GetTileCache()->GetObstacleByRef(ref);
    ASSERT_NE(pObstacle, nullptr);
    EXPECT_EQ(pObstacle->nState, e_NavObstacleProcessed);

    ASSERT_TRUE(dtStatusSucceed(m_Manager.RemoveObstacle(ref)));
    Flush(m_Manager);
    EXPECT_TRUE(Reaches(m_NpcFilter));
    // The slot is free again under a new salt: the old reference is stale and its second removal is dropped.
    EXPECT_EQ(m_Manager.GetTileCache()->GetObstacleByRef(ref), nullptr);
    // Success here means only that the request was accepted. The slot number is still in range,
    // and the outdated salt matters when the request is processed, so the path must stay open
    // after the flush.
    EXPECT_TRUE(dtStatusSucceed(m_Manager.RemoveObstacle(ref)));
    Flush(m_Manager);
    EXPECT_TRUE(Reaches(m_NpcFilter));
}

TEST_F(CCorridorTest, AreaObstaclesKeepWalkablePolygonsOfTheirArea)
{
    struct Case
    {
        uint8_t nArea;
        bool bDefaultPasses;
        bool bNpcPasses;
    };
    // Unlike area 0, these areas leave polygons behind, and the query filter decides who may cross
    // them: the default filter is stopped by both, the NPC filter by neither.
    const Case cases[] = {{e_NavAreaCampBuilding, false, true}, {e_NavAreaCampDoor, false, true}};
    for (const Case& c : cases)
    {
        dtObstacleRef ref = 0;
        ASSERT_TRUE(
            dtStatusSucceed(m_Manager.AddConvexObstacle(kWall.afCentre, kWall.afPoints, 4, 100.0f, c.nArea, &ref)));
        Flush(m_Manager);
        EXPECT_GT(CountPolys(c.nArea), 0) << int(c.nArea);
        EXPECT_EQ(Reaches(m_DefaultFilter), c.bDefaultPasses) << int(c.nArea);
        EXPECT_EQ(Reaches(m_NpcFilter), c.bNpcPasses) << int(c.nArea);
        // An area change keeps the touched tiles and rebuilds them with the new area.
        ASSERT_TRUE(dtStatusSucceed(m_Manager.ChangeObstacleArea(ref, e_NavAreaGround)));
        // The obstacle is still there after this flush but now marks its cells as ground, so the
        // old area's count falls to zero and even the default filter passes. Removing it
        // afterwards gives the next case a clean corridor.
        Flush(m_Manager);
        EXPECT_EQ(CountPolys(c.nArea), 0) << int(c.nArea);
        EXPECT_TRUE(Reaches(m_DefaultFilter)) << int(c.nArea);
        ASSERT_TRUE(dtStatusSucceed(m_Manager.RemoveObstacle(ref)));
        Flush(m_Manager);
    }
}

TEST_F(CCorridorTest, ObstacleAboveTheGroundLeavesTheCellsAlone)
{
    // Same footprint as kWall, but its base is at 200 instead of -20. Only the height differs, so
    // an open path shows that cells are matched by height as well as by their position in the
    // plane.
    const SBoxHull high(560.0f, -50.0f, 620.0f, 350.0f, 200.0f);
    ASSERT_TRUE(dtStatusSucceed(
        m_Manager.AddConvexObstacle(high.afCentre, high.afPoints, 4, 100.0f, e_NavAreaNone, nullptr)));
    Flush(m_Manager);
    EXPECT_TRUE(Reaches(m_NpcFilter));
}

TEST_F(CCorridorTest, ALayerLeftWithoutPolygonsLosesItsTile)
{
    // The hull starts in tile 0 and runs past the corridor's end and sides, so no walkable cell of
    // tile 1 survives. The rebuild must then take the old tile out of the mesh, or paths would go
    // on using its polygons.
    const SBoxHull all(600.0f, -100.0f, 1300.0f, 400.0f, -20.0f);
    ASSERT_NE(m_Manager.GetNavMesh()->getTileAt(1, 0, 0), nullptr);
    ASSERT_TRUE(
        dtStatusSucceed(m_Manager.AddConvexObstacle(all.afCentre, all.afPoints, 4, 100.0f, e_NavAreaNone, nullptr)));
    Flush(m_Manager);
    EXPECT_EQ(m_Manager.GetNavMesh()->getTileAt(1, 0, 0), nullptr);
    EXPECT_FALSE(Reaches(m_NpcFilter));
}

TEST_F(CCorridorTest, RequestQueueLimits)
{
    CNavTileCache& cache = *m_Manager.GetTileCache();
    for (int32_t i = 0; i < CNavTileCache::kRequestQueue; ++i)
        ASSERT_TRUE(dtStatusSucceed(m_Manager.AddConvexObstacleOnce(kWall.afCentre, kWall.afPoints, 4, 10.0f, nullptr)));
    // Once the queue is full, the Once variant reports it instead of flushing. The change request
    // below gets the same answer, so callers have to be ready to try again after an update.
    EXPECT_EQ(m_Manager.AddConvexObstacleOnce(kWall.afCentre, kWall.afPoints, 4, 10.0f, nullptr),
              DT_FAILURE | DT_BUFFER_TOO_SMALL);
    EXPECT_EQ(m_Manager.ChangeObstacleArea(1, 2), DT_FAILURE | DT_BUFFER_TOO_SMALL);
    // The flushing add makes room and succeeds.
    dtObstacleRef ref = 0;
    EXPECT_TRUE(dtStatusSucceed(m_Manager.AddConvexObstacle(kWall.afCentre, kWall.afPoints, 4, 10.0f, 5, &ref)));
    // The flush emptied the full queue before the new request went in, which leaves just that one
    // waiting.
    EXPECT_EQ(cache.GetRequestCount(), 1);
    Flush(m_Manager);
    // Each accepted add took a slot of its own: those that filled the queue plus the flushing one
    // make 65, so valid slots run from 0 to 64.
    EXPECT_EQ(cache.GetObstacleExtent(), 65);
    EXPECT_EQ(m_Manager.ChangeObstacleArea(0, 2), DT_SUCCESS);
    EXPECT_EQ(cache.GetRequestCount(), 0) << "reference 0 queues nothing";
    // The low 16 bits of a reference are the slot and the bits above them the salt. Slots 65 and
    // 70 both lie past the extent, so they are refused at once instead of being queued, whatever
    // the salt.
    EXPECT_EQ(m_Manager.ChangeObstacleArea(65, 2), DT_FAILURE | DT_INVALID_PARAM);
    EXPECT_EQ(m_Manager.RemoveObstacle(1u << 16 | 70), DT_FAILURE | DT_INVALID_PARAM);
}

// The rebuild's allocator hands out aligned blocks (the tile cache builds structures with pointers in
// them), refuses what does not fit, however large, and starts again at each reset.
TEST(LinearAllocatorTest, BlocksAreAlignedWithinTheCapacity)
{
    LinearAllocator allocator(100);
    const auto aligned = [](const void* p) { return reinterpret_cast<uintptr_t>(p) % LinearAllocator::kAlignment == 0; };
    void* p0 = allocator.alloc(3);
    void* p1 = allocator.alloc(5);
    ASSERT_TRUE(p0 && p1);
    EXPECT_TRUE(aligned(p0) && aligned(p1));
    // Three bytes use up a whole alignment step, so the second block starts exactly one step after
    // the first.
    EXPECT_EQ(static_cast<unsigned char*>(p1) - static_cast<unsigned char*>(p0), ptrdiff_t(LinearAllocator::kAlignment));
    EXPECT_EQ(allocator.alloc(100), nullptr);
    // A size this large would wrap around if it were rounded up or added to the top before the
    // comparison, and would then seem to fit.
    EXPECT_EQ(allocator.alloc(SIZE_MAX), nullptr);
    const size_t nTop = allocator.GetTop();
    allocator.reset();
    // The peak outlives the reset and equals the top before it, so the two refused requests did
    // not count towards it.
    EXPECT_EQ(allocator.GetPeak(), nTop);
    EXPECT_EQ(allocator.alloc(100), p0) << "the whole buffer again";
}

TEST(NavTileCacheTest, RequestsWaitUntilTheirTilesFitTheUpdateQueue)
{
    // A strip of 160 flat layers; twenty obstacles of eight touched tiles each would overflow the update
    // queue of 128: the later requests wait instead of losing their tiles.
    constexpr int32_t kTiles = 160;
    dtTileCacheParams params = {};
    params.cs = 10.0f;
    params.ch = 5.0f;
    params.width = 64;
    params.height = 64;
    params.walkableHeight = 200.0f;
    params.walkableRadius = 3.0f;
    params.walkableClimb = 40.0f;
    params.maxSimplificationError = 1.2f;
    params.maxTiles = kTiles * 4;
    params.maxObstacles = 64;
    LinearAllocator allocator(CNavMeshManager::kAllocatorCapacity);
    FastLZCompressor compressor;
    MeshProcess process;
    CNavTileCache cache;
    ASSERT_EQ(cache.Init(params, &allocator, &compressor, &process), DT_SUCCESS);
    // Each layer is 64 by 64 cells at height 0, all walkable. The connection byte has one bit per
    // neighbour: 1 for x - 1, 2 for z + 1, 4 for x + 1 and 8 for z - 1. The corner cell (0, 0)
    // gets 2 | 4 = 6 and an inner cell 15; border cells have no bit for the side that leaves the
    // tile.
    std::vector<unsigned char> heights(64 * 64, 0), areas(64 * 64, e_NavAreaBuiltWalkable), cons(64 * 64, 0);
    for (int32_t z = 0; z < 64; ++z)
        for (int32_t x = 0; x < 64; ++x)
            cons[size_t(z * 64 + x)] = uint8_t((x > 0 ? 1 : 0) | (z < 63 ? 2 : 0) | (x < 63 ? 4 : 0) | (z > 0 ? 8 : 0));
    for (int32_t t = 0; t < kTiles; ++t)
    {
        dtTileCacheLayerHeader header = {};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = t;
        // A tile is 64 cells of 10 units, 640 in all, so tile 3 spans x 1920 to 2560. These bounds
        // have to agree with the mesh's tile size set further down.
        header.bmin[0] = float(t) * 640.0f;
        header.bmax[0] = header.bmin[0] + 640.0f;
        header.bmax[1] = 10.0f;
        header.bmax[2] = 640.0f;
        header.width = header.height = 64;
        header.maxx = header.maxy = 63;
        unsigned char* pData = nullptr;
        int nSize = 0;
        ASSERT_EQ(dtBuildTileCacheLayer(&compressor, &header, heights.data(), areas.data(), cons.data(), &pData, &nSize),
                  DT_SUCCESS);
        // The flag hands the compressed data over to the cache, which frees it, so the test must
        // not free pData itself.
        ASSERT_EQ(cache.AddTile(pData, nSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr), DT_SUCCESS);
    }
    dtNavMeshParams meshParams = {};
    meshParams.tileWidth = meshParams.tileHeight = 640.0f;
    // In Detour's 32-bit polygon references, 1024 tiles take 10 bits and 4096 polygons 12, which
    // leaves the 10 salt bits that Detour needs as a minimum.
    meshParams.maxTiles = 1024;
    meshParams.maxPolys = 4096;
    CLockedNavMesh* pMesh = CLockedNavMesh::Allocate();
    ASSERT_EQ(pMesh->InitLocked(&meshParams), DT_SUCCESS);
    for (int32_t t = 0; t < kTiles; ++t)
    {
        // Each tile must exist before the obstacles arrive; otherwise its absence at the end would
        // prove nothing.
        ASSERT_EQ(cache.BuildNavMeshTilesAt(t, 0, pMesh), DT_SUCCESS);
        ASSERT_NE(pMesh->getTileAt(t, 0, 0), nullptr);
    }
    dtObstacleRef refs[20] = {};
    for (int32_t i = 0; i < 20; ++i)
    {
        // Each hull covers eight tiles less one unit at both ends, so that it does not touch the
        // neighbouring tiles. For i = 1 it runs from 5121 to 10239, which is tiles 8 to 15.
        const navtest::SBoxHull hull(float(i * 8) * 640.0f + 1.0f, -10.0f, float(i * 8 + 8) * 640.0f - 1.0f, 650.0f,
                                     -20.0f);
        ASSERT_EQ(cache.AddObstacle(hull.afCentre, hull.afPoints, 4, 100.0f, 0, &refs[i]), DT_SUCCESS);
    }
    cache.Update(0.0f, pMesh);
    // Sixteen requests of eight tiles make 128, exactly the queue's size, so four of the twenty
    // wait. The same update then rebuilds one tile, which leaves 127.
    EXPECT_EQ(cache.GetRequestCount(), 4) << "sixteen requests fill the queue";
    EXPECT_EQ(cache.GetUpdateCount(), 127);
    // The limit turns a stalled queue into failed checks below instead of an endless loop; 160
    // tiles at one per update stay far below 1000.
    for (int32_t n = 0; n < 1000 && !cache.IsUpToDate(); ++n)
        cache.Update(0.0f, pMesh);
    for (dtObstacleRef ref : refs)
    {
        const SNavObstacle* pObstacle = cache.GetObstacleByRef(ref);
        ASSERT_NE(pObstacle, nullptr);
        EXPECT_EQ(pObstacle->nTouched, 8);
        EXPECT_EQ(pObstacle->nState, e_NavObstacleProcessed);
    }
    // Every tile under an obstacle was rebuilt: no walkable tile is left in the mesh.
    for (int32_t t = 0; t < kTiles; ++t)
        EXPECT_EQ(pMesh->getTileAt(t, 0, 0), nullptr) << t;
    CLockedNavMesh::Free(pMesh);
}

TEST_F(CCorridorTest, RemoveObstacleAtIgnoresFreeSlots)
{
    dtObstacleRef ref = 0;
    ASSERT_TRUE(dtStatusSucceed(m_Manager.AddConvexObstacle(kWall.afCentre, kWall.afPoints, 4, 100.0f, 0, &ref)));
    Flush(m_Manager);
    EXPECT_EQ(m_Manager.RemoveObstacleAt(m_afFrom), DT_FAILURE);
    EXPECT_EQ(m_Manager.RemoveObstacleAt(kWall.afCentre), DT_SUCCESS);
    Flush(m_Manager);
    EXPECT_TRUE(Reaches(m_NpcFilter));
    // The slot is free by now, so a search by position must not match it through what it held
    // before.
    EXPECT_EQ(m_Manager.RemoveObstacleAt(kWall.afCentre), DT_FAILURE) << "where a former obstacle stood";
}

namespace
{
int32_t s_nPermanent = 0;
// Counts only requests with the permanent hint; temporary ones are served but not counted.
void* CountingAlloc(size_t nSize, dtAllocHint hint)
{
    if (hint == DT_ALLOC_PERM)
        ++s_nPermanent;
    return std::malloc(nSize);
}
// Has to be the partner of malloc, because blocks that Detour's default allocator took before the
// switch may be freed here, and blocks from CountingAlloc may be freed after the defaults return.
void PlainFree(void* p)
{
    std::free(p);
}
} // namespace

TEST_F(CCorridorTest, ATileRebuildTakesOnePermanentAllocation)
{
    ASSERT_TRUE(dtStatusSucceed(m_Manager.AddConvexObstacle(kWall.afCentre, kWall.afPoints, 4, 100.0f, 2, nullptr)));
    CNavTileCache& cache = *m_Manager.GetTileCache();
    // Reset just before the switch, so that the count covers the single update and nothing from
    // the corridor's construction.
    s_nPermanent = 0;
    dtAllocSetCustom(CountingAlloc, PlainFree);
    m_Manager.Update(0.0f); // the request becomes tile work and its one tile is rebuilt
    dtAllocSetCustom(nullptr, nullptr);
    EXPECT_TRUE(cache.IsUpToDate());
    EXPECT_EQ(s_nPermanent, 1);
    EXPECT_GT(CountPolys(e_NavAreaCampDoor), 0);
}

class NavHullTest : public levelstest::CDataFolderTest
{
protected:
    NavHullTest() : levelstest::CDataFolderTest("navhull") {}
    CNavMeshManager m_Manager;
    const float m_afIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float m_afOne[3] = {1, 1, 1};
};

TEST_F(NavHullTest, HullDropsDuplicatesAndCollinearPointsAndGrowsByTheAgentRadius)
{
    // A 100-unit square with a duplicate corner, a near duplicate and a point on an edge, stride 4.
    const float verts[] = {0, 5, 0, 0, 100, 5, 0, 0, 100, 5, 100, 0, 0, 5, 100, 0, 0, 5, 0, 0,
                           0.005f, 5, 0.005f, 0, 50, 5, 0, 0, 50, 7, 50, 0};
    const float at[3] = {1000, 0, 2000};
    SConvexObstacle record;
    // The eighth point lies inside the square: it adds no corner but still raises the highest y to
    // 7. Hull points themselves are put at the lowest y, 5.
    ASSERT_EQ(m_Manager.ComputeConvexHull(record, verts, 8, m_afIdentity, at, m_afOne), DT_SUCCESS);
    ASSERT_EQ(record.nHullCount, 4);
    EXPECT_FLOAT_EQ(record.fLowestY, 5.0f);
    EXPECT_FLOAT_EQ(record.fHighestY, 7.0f);
    // Each corner moves 30 units outward along its diagonal, which is about 21.21 on each axis.
    // Seen from the centre at (1050, 2050), the corners therefore lie about 71.21 away in x and in
    // z.
    const float fOut = 30.0f / std::sqrt(2.0f);
    for (int32_t i = 0; i < 4; ++i)
    {
        const float* p = &record.pHull[size_t(i) * 3];
        EXPECT_FLOAT_EQ(p[1], 5.0f);
        EXPECT_NEAR(std::fabs(p[0] - 1050.0f), 50.0f + fOut, 1e-3f);
        EXPECT_NEAR(std::fabs(p[2] - 2050.0f), 50.0f + fOut, 1e-3f);
    }
    SConvexObstacle none;
    EXPECT_EQ(m_Manager.ComputeConvexHull(none, verts, 0, m_afIdentity, at, m_afOne), DT_FAILURE | DT_INVALID_PARAM);
}

TEST_F(NavHullTest, MeshBelowGroundReachesUpToZeroAndRotationAndScaleApply)
{
    const float verts[] = {0, -50, 0, 0, 10, -40, 0, 0, 0, -30, 10, 0};
    // Scale comes first, then the rows are weighted by the coordinates: (10, -40, 0) becomes (20,
    // -40, 0) and then (0, -40, -20).
    const float rotation[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0}; // x row to -z
    const float scale[3] = {2, 1, 2};
    const float at[3] = {0, 0, 0};
    SConvexObstacle record;
    ASSERT_EQ(m_Manager.ComputeConvexHull(record, verts, 3, rotation, at, scale), DT_SUCCESS);
    EXPECT_FLOAT_EQ(record.fLowestY, -50.0f);
    // The highest vertex is at -30, but a mesh that lies wholly below zero is extended up to 0.
    EXPECT_FLOAT_EQ(record.fHighestY, 0.0f);
    EXPECT_EQ(record.nHullCount, 3);
    float fMinZ = 1e9f;
    for (int32_t i = 0; i < 3; ++i)
        fMinZ = std::min(fMinZ, record.pHull[size_t(i) * 3 + 2]);
    EXPECT_LT(fMinZ, -20.0f) << "the point at x = 10 (scaled 20) turns to z = -20, then grows outward";
}

TEST_F(NavHullTest, SeventeenPointsShowTheMessageAndUseSixteen)
{
    CNavMeshManager& manager = m_Manager;
    CNavMeshBuilder builder(manager);
    navtest::AddGround(builder, 0, 0, 600, 600, 0);
    ASSERT_TRUE(builder.BuildTiledNavigation());
    // Three floats per point here, unlike the stride of four that ComputeConvexHull reads. All 17
    // points lie on a circle, so none can be dropped as collinear and the limit of 16 is really
    // exceeded.
    float hull[17 * 3];
    for (int32_t i = 0; i < 17; ++i)
    {
        const float a = float(i) * 6.2831853f / 17.0f;
        hull[i * 3] = 300.0f + 100.0f * std::cos(a);
        hull[i * 3 + 1] = -10.0f;
        hull[i * 3 + 2] = 300.0f + 100.0f * std::sin(a);
    }
    const float at[3] = {300.0f, -10.0f, 300.0f};
    dtObstacleRef ref = 0;
    ASSERT_TRUE(dtStatusSucceed(manager.AddConvexObstacle(at, hull, 17, 50.0f, 0, &ref)));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "NavMesh obstacle error : the convex hull has too many points (Position : {300.000, "
                                "-10.000, 300.000})");
    // Too many points is reported but is not a failure: the obstacle is added with 16 of them. Its
    // slot can be read before any flush.
    EXPECT_EQ(manager.GetTileCache()->GetObstacleByRef(ref)->nHullCount, 16);
}
