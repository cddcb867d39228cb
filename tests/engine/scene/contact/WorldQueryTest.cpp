/*
 * Checks the downward ground query and the segment query of a world, and which instances these
 * queries are offered to. Results are read from the global WorldQueryResult after each query.
 * Recording instances note the hook that was called and its id argument: hook 0 for segments, hook
 * 1 for ground. Instances reach a query through references in the visited cells, through the
 * gathered dynamic list, or through the mobile list, which has to be set up before instances are
 * linked into it. Random segments and points on tile borders are compared with a plain test of the
 * world's polygons.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"
#include "tests/engine/scene/instance/TestInstances.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/engine/scene/contact/MobileFixture.h"

namespace
{

// The mobile list and the m_bMobileTests switch are global and outlive a test. SetUp therefore
// empties the list and turns the switch on again, and TearDown empties the list before m_world is
// destroyed.
class WorldQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWorldQueries(2048);
        FreeMobileInstances();
        WorldQueryResult.m_bMobileTests = true;
    }
    void TearDown() override
    {
        FreeMobileInstances();
        ResetWorldQueries();
    }

    void Load(const SWorldFileData& data) { ASSERT_TRUE(m_world.LoadFromData(data, "test")); }

    CKelvarWorld m_world{nullptr};
};

} // namespace

// ---- ground ----

TEST_F(WorldQueryTest, GroundOfFlatFloor)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    const int nFloor = builder.AddFloor(10, 0, 100, 0, 100);
    Load(builder.Build());
    // The query looks straight down from the point. Its direction has length 1, so the hit
    // distance is in world units: 35 - 10 = 25.
    m_world.FindGroundHeight({50, 35, 50});
    const SWorldQueryResult& r = WorldQueryResult;
    EXPECT_EQ(r.m_nHitState, e_WorldHit_Polygon);
    EXPECT_FLOAT_EQ(r.m_fHitDistance, 25);
    EXPECT_FLOAT_EQ(r.m_fGroundHeight, 10);
    EXPECT_EQ(r.m_nHitPolygon, nFloor);
    EXPECT_EQ(r.m_nHitCell, 0);
    EXPECT_EQ(r.m_vSegmentDirection, SVec3(0, -1, 0));
    EXPECT_EQ(r.m_vSegmentStart, SVec3(50, 35, 50));
    EXPECT_FLOAT_EQ(r.m_vHitPlane[1], 1);
    // The plane is stored as a normal and an offset with normal * p + d = 0, so an upward floor at
    // height 10 has d = -10.
    EXPECT_FLOAT_EQ(r.m_vHitPlane[3], -10);
}

TEST_F(WorldQueryTest, GroundPicksBetweenCloseFloors)
{
    struct SCase
    {
        float m_fLower;
        float m_fExpected;
    };
    // The highest floor does not win in every case. One listed later and 0.05 lower is taken in
    // place of the floor at 10, while one a whole unit lower is not.
    for (const SCase& c : {SCase{9.95f, 9.95f}, SCase{9.0f, 10.0f}})
    {
        CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
        builder.AddFloor(10, 0, 100, 0, 100);
        builder.AddFloor(c.m_fLower, 0, 100, 0, 100); // listed later
        // Each round loads its world into the same m_world, in place of the one before.
        Load(builder.Build());
        m_world.FindGroundHeight({50, 50, 50});
        EXPECT_NEAR(WorldQueryResult.m_fGroundHeight, c.m_fExpected, 1e-4) << c.m_fLower;
    }
}

TEST_F(WorldQueryTest, GroundBelowEveryFloorAndThroughCells)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 4, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    Load(builder.Build());

    // The point is already below the floor. With nothing found, the state is Incomplete, cell and
    // polygon are -1, and the ground height is the point's own y, so callers have to check the
    // state before they use the height.
    m_world.FindGroundHeight({50, 5, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Incomplete);
    EXPECT_EQ(WorldQueryResult.m_nHitCell, -1);
    EXPECT_EQ(WorldQueryResult.m_nHitPolygon, -1);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fGroundHeight, 5);

    m_world.FindGroundHeight({50, 95, 50}); // three cells above the floor's cell
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fGroundHeight, 10);
    // The cells are 25 tall, so y = 95 lies in cell 3 and the floor in cell 0. The visited list
    // keeps the order of the walk: 3, 2, 1, 0.
    EXPECT_EQ(GetVisitedCellCount(), 4);
    EXPECT_EQ(GetVisitedCell(0), 3);
    EXPECT_EQ(GetVisitedCell(3), 0);
}

// Points over shared edges and corners of a grid of floor tiles, and just beside the grid, find the
// floor as testing every tile does; points a little off the grid find none.
TEST_F(WorldQueryTest, GroundOnTileEdgesAndCorners)
{
    CWorldBuilder builder({0, -100, 0}, {120, 100, 120}, 3, 2, 3);
    // Heights run through 0, 1 and 2, so two tiles that share an edge differ in height and a wrong
    // choice on the border shows in the result.
    for (int ix = 0; ix < 12; ++ix)
        for (int iz = 0; iz < 12; ++iz)
            builder.AddFloor(static_cast<float>((ix + iz) % 3), ix * 10.0f, ix * 10.0f + 10.0f, iz * 10.0f,
                             iz * 10.0f + 10.0f);
    Load(builder.Build());
    // Tiles are 10 wide and cells 40, so 40 and 80 are borders of both, 10 is a border between
    // tiles only and 55 is inside a tile. The values just beside 40 and 120 test rounding at a
    // border.
    const float afCoordinates[] = {0.0f, 10.0f, 39.99999f, 40.0f, 40.00001f, 55.0f, 80.0f, 119.99999f, 120.0f};
    for (float x : afCoordinates)
        for (float z : afCoordinates)
        {
            const SVec3 point(x, 50, z);
            // The expected height is that of the highest tile over or under which the point lies.
            // For an upward floor, -m_fD is the height. Tiles differ by at least 1, too much for
            // the choice between close floors to matter.
            float fHighest = -1e30f;
            for (int32_t n = 0; n < m_world.GetPolygonCount(); ++n)
                if (m_world.PointOverPolygon(m_world.GetPolygon(n), point))
                    fHighest = std::max(fHighest, -m_world.GetPolygon(n).m_fD);
            m_world.FindGroundHeight(point);
            ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << x << " " << z;
            EXPECT_FLOAT_EQ(WorldQueryResult.m_fGroundHeight, fHighest) << x << " " << z;
        }
    // These points are outside the world's box as well as off the tiles, by as little as 0.01.
    for (const SVec3& point : {SVec3(-0.01f, 50, 5), SVec3(5, 50, 120.01f), SVec3(-1, 50, -1)})
    {
        m_world.FindGroundHeight(point);
        EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Incomplete) << point.x << " " << point.z;
    }
}

// Without a loaded world the query must still end, and it returns the point's own y as the ground
// height.
TEST_F(WorldQueryTest, GroundOnEmptyWorld)
{
    m_world.FindGroundHeight({1, 2, 3});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Incomplete);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fGroundHeight, 2);
}

// ---- segments ----

TEST_F(WorldQueryTest, SegmentCases)
{
    // wall facing -x at x 150, in the second of three cells along x
    CWorldBuilder builder({0, 0, 0}, {300, 100, 100}, 3, 1, 1);
    const int nWall = builder.AddWallFacingMinusX(150, 0, 100, 0, 100);
    Load(builder.Build());
    struct SCase
    {
        const char* m_pName;
        SVec3 m_vStart, m_vEnd;
        int32_t m_nState;
        float m_fDistance;
    };
    // The distance is a fraction of the segment, so the diagonal gives (150 - 100) / (200 - 100) =
    // 0.5. Ending exactly on the wall, a fraction of 1, is no hit, and neither is coming from
    // behind. Only the zero-length segment is Incomplete; leaving the world is a plain miss.
    const SCase aCases[] = {
        {"hits the wall in front", {50, 50, 50}, {250, 50, 50}, e_WorldHit_Polygon, 0.5f},
        {"start equals end", {50, 50, 50}, {50, 50, 50}, e_WorldHit_Incomplete, 0},
        {"starts behind the wall", {250, 50, 50}, {50, 50, 50}, e_WorldHit_None, 0},
        {"ends exactly on the wall", {50, 50, 50}, {150, 50, 50}, e_WorldHit_None, 0},
        {"ends short of the wall", {50, 50, 50}, {140, 50, 50}, e_WorldHit_None, 0},
        {"passes beside the wall", {50, 50, 150}, {250, 50, 150}, e_WorldHit_None, 0},
        {"leaves the world", {50, 50, 50}, {50, 500, 50}, e_WorldHit_None, 0},
        {"diagonal hit", {100, 20, 20}, {200, 80, 80}, e_WorldHit_Polygon, 0.5f},
    };
    for (const SCase& c : aCases)
    {
        m_world.QuerySegment(c.m_vStart, c.m_vEnd);
        const SWorldQueryResult& r = WorldQueryResult;
        EXPECT_EQ(r.m_nHitState, c.m_nState) << c.m_pName;
        if (c.m_nState == e_WorldHit_Polygon)
        {
            EXPECT_NEAR(r.m_fHitDistance, c.m_fDistance, 1e-5) << c.m_pName;
            EXPECT_EQ(r.m_nHitPolygon, nWall) << c.m_pName;
            // The wall at x = 150 is in cell 1, from 100 to 200, although the segments start in or
            // at the edge of other ground: the cell reported is that of the hit.
            EXPECT_EQ(r.m_nHitCell, 1) << c.m_pName;
            EXPECT_FLOAT_EQ(r.m_vHitPlane[0], -1) << c.m_pName;
            EXPECT_EQ(r.m_vSegmentStart, c.m_vStart) << c.m_pName;
            // The direction is stored as end minus start without being normalised, which is what
            // makes the hit distance a fraction.
            EXPECT_EQ(r.m_vSegmentDirection, c.m_vEnd - c.m_vStart) << c.m_pName;
        }
    }
    // A miss must clear the cell as well; the hit just before this query left it at 1.
    m_world.QuerySegment({50, 50, 50}, {50, 500, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitCell, -1);
}

TEST_F(WorldQueryTest, SegmentTakesNearestAcrossCells)
{
    // two walls facing -x, the far one listed first; the segment starts two cells away
    CWorldBuilder builder({0, 0, 0}, {400, 100, 100}, 4, 1, 1);
    builder.AddWallFacingMinusX(350, 0, 100, 0, 100);
    const int nNear = builder.AddWallFacingMinusX(250, 0, 100, 0, 100);
    Load(builder.Build());
    // The wall at 250 wins over the one at 350 although it is listed second. The walk ends in cell
    // 2, where it is hit, so cell 3 with the far wall is not visited and the count is 3.
    m_world.QuerySegment({10, 50, 50}, {390, 50, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_EQ(WorldQueryResult.m_nHitPolygon, nNear);
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 240.0f / 380.0f, 1e-5);
    EXPECT_EQ(GetVisitedCellCount(), 3);
}

// This test accepts one direction through the polygon, while SegmentCrossesPolygon accepts both.
TEST_F(WorldQueryTest, RayCrossesPolygonWinding)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    Load(builder.Build());
    const WorldPolygon& floor = m_world.GetPolygon(0);
    EXPECT_TRUE(RayCrossesPolygon(m_world, floor, {50, 50, 50}, {0, -1, 0}));
    EXPECT_FALSE(RayCrossesPolygon(m_world, floor, {150, 50, 50}, {0, -1, 0}));
    EXPECT_FALSE(RayCrossesPolygon(m_world, floor, {50, 50, 50}, {0, 1, 0})); // against the winding
}

TEST_F(WorldQueryTest, SegmentAgreesWithTestingEveryPolygon)
{
    Load(RandomCellWorld(5, 6, 500.0f, 7));
    CTestRandom random(12345);
    auto next = [&random]() { return random.Next(); };
    int nHits = 0;
    for (int i = 0; i < 400; ++i)
    {
        const SVec3 start(next() * 500, next() * 500, next() * 500);
        const SVec3 end(next() * 500, next() * 500, next() * 500);
        // The brute-force search leaves -1 here when the segment meets no polygon.
        int32_t nExpected = -1;
        const float fExpected = BruteForceSegment(m_world, start, end, &nExpected);
        m_world.QuerySegment(start, end);
        if (nExpected < 0)
        {
            EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None) << i;
            continue;
        }
        ++nHits;
        ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << i;
        EXPECT_EQ(WorldQueryResult.m_nHitPolygon, nExpected) << i;
        EXPECT_NEAR(WorldQueryResult.m_fHitDistance, fExpected, 1e-5) << i;
    }
    // Without a minimum number of hits, a run in which both methods found nothing would pass too.
    EXPECT_GT(nHits, 40);
}

// ---- instances ----

TEST_F(WorldQueryTest, InstanceHooksGetTheirIdArguments)
{
    CWorldBuilder builder({0, 0, 0}, {200, 100, 100}, 2, 1, 1);
    builder.AddFloor(10, 0, 200, 0, 100);
    SWorldFileData data = builder.Build();
    Load(data);
    m_world.InitInstanceTable(8);
    m_world.SetInstanceCount(0);
    auto* pReferenced = new CRecordingInstance({50, 50, 50});
    auto* pOther = new CRecordingInstance({150, 50, 50});
    auto* pDynamic = new CRecordingInstance({50, 50, 50});
    for (CKelvarInstance* p : {static_cast<CKelvarInstance*>(pReferenced), static_cast<CKelvarInstance*>(pOther),
                               static_cast<CKelvarInstance*>(pDynamic)})
        m_world.AddInstance(p);
    // The low 16 bits are the table slot. The hook receives the whole reference, upper half
    // included, as its id argument.
    m_world.GetCell(0).AddInstanceReference(0x00030000u | 0);
    m_world.GetCell(1).AddInstanceReference(0x00030000u | 1);
    m_world.GetCell(0).AddInstanceReference(0x0003FFFFu); // slot outside the table: skipped
    // The flag and the active list must be set before GatherDynamicInstances, which collects from
    // them.
    pDynamic->m_nFlags = e_InstanceKind_Skinned | e_InstanceFlag_Dynamic;
    m_world.m_pActiveList = pDynamic;
    GatherDynamicInstances(m_world);
    EXPECT_EQ(GetDynamicInstanceCount(), 1);

    const uint32_t nStampBefore = GetInstanceQueryStamp();
    // The ground query stays in cell 0, so the instance referenced from cell 1 is not asked. The
    // dynamic instance is asked without any cell reference.
    m_world.FindGroundHeight({50, 50, 50});
    EXPECT_EQ(GetInstanceQueryStamp(), nStampBefore + 1);
    ASSERT_EQ(pReferenced->m_aCalls.size(), 1u);
    EXPECT_EQ(pReferenced->m_aCalls[0].m_nHook, 1);
    EXPECT_EQ(pReferenced->m_aCalls[0].m_nIdArg, 0x00030000u);
    EXPECT_TRUE(pOther->m_aCalls.empty()); // its cell was not visited
    ASSERT_EQ(pDynamic->m_aCalls.size(), 1u);
    // A dynamic instance has no reference to pass on, so its id is 0xFFFF in the upper half with
    // its slot, here 2, in the lower.
    EXPECT_EQ(pDynamic->m_aCalls[0].m_nIdArg, 0xFFFF0002u);

    m_world.QuerySegment({50, 50, 50}, {150, 50, 50}); // visits both cells
    EXPECT_EQ(pReferenced->CountCalls(0), 1);
    EXPECT_EQ(pOther->CountCalls(0), 1);
    EXPECT_EQ(pDynamic->CountCalls(0), 1);
    // Both lists point at the instance, so they are cleared before the world is destroyed.
    ClearDynamicInstances();
    m_world.m_pActiveList = nullptr;
}

TEST_F(WorldQueryTest, MobileInstances)
{
    m_world.InitInstanceTable(8); // the empty world: every instance lands in floor zone 0
    m_world.SetInstanceCount(0);
    const int32_t nMesh = MeshWithCollisionNode();

    auto* pNear = new CRecordingMorvaInstance({100, 50, 50});
    auto* pSkipped = new CRecordingMorvaInstance({100, 50, 50});
    auto* pBeyondEnd = new CRecordingMorvaInstance({260, 50, 50});
    auto* pNoMesh = new CRecordingMorvaInstance({100, 50, 50});
    CRecordingMorvaInstance* apAll[] = {pNear, pSkipped, pBeyondEnd, pNoMesh};
    for (CRecordingMorvaInstance* p : apAll)
    {
        p->m_nMesh = nMesh;
        p->m_vBoundsCentre = p->m_vPosition;
        p->m_fBoundsRadius = 20;
        m_world.AddInstance(p);
        // Linking gives the instance its floor zone, without which queries skip it, as the end of
        // this test shows.
        p->LinkToCell();
    }
    // The mesh is taken away before the list is filled, because admission looks at the mesh. The
    // NoCollision flag does not keep pSkipped out of the list: it is counted among the three and
    // passed over by the queries.
    pNoMesh->m_nMesh = -1;
    pSkipped->m_nFlags |= e_InstanceFlag_NoCollision;

    CMorvaInstance* apList[] = {pNear, pSkipped, pBeyondEnd, pNoMesh};
    InitMobileInstances(10, apList, 4);
    EXPECT_EQ(GetMobileInstanceCount(), 3); // the one without a mesh is not admitted

    // The sphere of pBeyondEnd covers x from 240 to 280 and the segment stops at 230. An endless
    // ray would have touched it.
    m_world.QuerySegment({0, 50, 50}, {230, 50, 50}); // touches pBeyondEnd's sphere only past its end
    EXPECT_EQ(pNear->CountCalls(0), 1);
    EXPECT_EQ(pNear->m_aCalls[0].m_nIdArg, 0xFFFF0000u);
    // Bounds are refreshed as part of the query, and a skipped instance is not even refreshed.
    EXPECT_EQ(pNear->m_nBoundsUpdates, 1u);
    EXPECT_TRUE(pSkipped->m_aCalls.empty());
    EXPECT_EQ(pSkipped->m_nBoundsUpdates, 0u);
    EXPECT_TRUE(pBeyondEnd->m_aCalls.empty());

    // Seen from above, the point is about 7 from the centre of pNear, within its radius of 20, and
    // 155 from pBeyondEnd.
    m_world.FindGroundHeight({105, 80, 55});
    EXPECT_EQ(pNear->CountCalls(1), 1);
    EXPECT_EQ(pBeyondEnd->CountCalls(1), 0);

    // switched off: no mobile instance is offered the query
    WorldQueryResult.m_bMobileTests = false;
    m_world.QuerySegment({0, 50, 50}, {230, 50, 50});
    // The count is still 1 from the first query, so the query just made added no call.
    EXPECT_EQ(pNear->CountCalls(0), 1);
    WorldQueryResult.m_bMobileTests = true;

    // an instance with no floor zone is skipped
    pNear->m_nFloorZone = -1;
    m_world.QuerySegment({0, 50, 50}, {230, 50, 50});
    EXPECT_EQ(pNear->CountCalls(0), 1);
}

TEST_F(WorldQueryTest, MobileListAddAndRemove)
{
    const int32_t nMesh = MeshWithCollisionNode();
    CMorvaInstance a, b, c, none;
    for (CMorvaInstance* p : {&a, &b, &c})
        p->m_nMesh = nMesh;
    // The list starts empty with room for three.
    InitMobileInstances(3, nullptr, 0);
    EXPECT_TRUE(m_world.AddMobileInstance(&a, false));
    EXPECT_TRUE(m_world.AddMobileInstance(&a, true)); // present: not added again
    EXPECT_EQ(GetMobileInstanceCount(), 1);
    EXPECT_FALSE(m_world.AddMobileInstance(&none, false)); // no collision node
    EXPECT_TRUE(m_world.AddMobileInstance(&b, false));
    EXPECT_TRUE(m_world.AddMobileInstance(&c, false));
    // The instance is already listed, yet the call returns false because there is no room left.
    EXPECT_FALSE(m_world.AddMobileInstance(&c, false)); // full

    EXPECT_TRUE(m_world.RemoveMobileInstance(&a));
    // The last entry moves into the gap, so c takes the place of a. Removal changes the order, and
    // an index into the list does not stay valid across it.
    EXPECT_EQ(GetMobileInstance(0), &c);
    EXPECT_EQ(GetMobileInstanceCount(), 2);
    EXPECT_FALSE(m_world.RemoveMobileInstance(&a));
}

// An instance placed after the level's load: linked where it stands into its sector and the moving instances
// (segment queries offer it the test), placed again elsewhere it is there once, and unlinked it is in neither.
TEST_F(WorldQueryTest, APlacedInstanceIsLinkedWhereItStandsAndLeavesOnUnlink)
{
    CWorldBuilder builder({0, 0, 0}, {400, 100, 100}, 2, 1, 1);
    builder.AddFloor(10, 0, 400, 0, 100);
    Load(builder.Build());
    m_world.InitInstanceTable(8);
    m_world.SetInstanceCount(0);
    InitMobileInstances(4, nullptr, 0);
    auto* pPlaced = new CRecordingMorvaInstance({100, 50, 50});
    pPlaced->m_nMesh = MeshWithCollisionNode();
    pPlaced->m_vBoundsCentre = pPlaced->m_vPosition;
    pPlaced->m_fBoundsRadius = 20;
    m_world.AddInstance(pPlaced);
    // Counts how often the sector's list holds pPlaced. Stopping at 8 ends the walk if a wrong
    // link made the list run in a circle through that instance.
    const auto sectorHolds = [&](int32_t nSector) {
        int32_t n = 0;
        for (CKelvarInstance* p = m_world.GetSector(nSector).m_pInstances; p && n < 8; p = p->m_pNextInSector)
            n += p == pPlaced;
        return n;
    };
    // Runs a segment query and returns how many segment calls it added, so that earlier queries do
    // not matter.
    const auto offered = [&](const SVec3& a, const SVec3& b) {
        const int32_t nBefore = pPlaced->CountCalls(0);
        m_world.QuerySegment(a, b);
        return pPlaced->CountCalls(0) - nBefore;
    };

    ASSERT_TRUE(m_world.LinkPlacedInstance(pPlaced));
    const int32_t nFirst = pPlaced->m_nSector;
    ASSERT_GE(nFirst, 0);
    EXPECT_NE(pPlaced->m_nFloorZone, -1);
    EXPECT_EQ(sectorHolds(nFirst), 1);
    EXPECT_EQ(GetMobileInstanceCount(), 1);
    EXPECT_EQ(offered({0, 50, 50}, {200, 50, 50}), 1);

    // Placed again at the far end, looked up there: still listed once, in the sector it now stands in.
    const SVec3 far(300, 50, 50);
    // The bounds centre moves and m_vPosition stays at x = 100. The sector therefore has to come
    // from the point passed to LinkPlacedInstance, and the segment test from the bounds.
    pPlaced->m_vBoundsCentre = far;
    ASSERT_TRUE(m_world.LinkPlacedInstance(pPlaced, &far));
    EXPECT_EQ(pPlaced->m_nSector, m_world.FindSector(far));
    EXPECT_EQ(sectorHolds(pPlaced->m_nSector), 1);
    // The old and the new point may fall into the same sector, and then there is no old sector to
    // check.
    if (nFirst != pPlaced->m_nSector)
    {
        EXPECT_EQ(sectorHolds(nFirst), 0);
    }
    EXPECT_EQ(GetMobileInstanceCount(), 1);
    // The bounds now cover x from 280 to 320, so the segment that ends at 200 no longer meets
    // them.
    EXPECT_EQ(offered({0, 50, 50}, {200, 50, 50}), 0);
    EXPECT_EQ(offered({200, 50, 50}, {400, 50, 50}), 1);

    m_world.UnlinkPlacedInstance(pPlaced);
    EXPECT_EQ(pPlaced->m_nSector, -1);
    EXPECT_EQ(pPlaced->m_nFloorZone, -1);
    EXPECT_EQ(sectorHolds(m_world.FindSector(far)), 0);
    EXPECT_EQ(GetMobileInstanceCount(), 0);
    EXPECT_EQ(offered({200, 50, 50}, {400, 50, 50}), 0);
    m_world.UnlinkPlacedInstance(pPlaced); // in neither: nothing happens
    EXPECT_EQ(GetMobileInstanceCount(), 0);

    // Without collision nodes it stands in its sector only.
    pPlaced->m_nMesh = -1;
    // False means that the instance is not in the mobile list. It has still been linked into its
    // sector and has to be unlinked again.
    EXPECT_FALSE(m_world.LinkPlacedInstance(pPlaced, &far));
    EXPECT_EQ(sectorHolds(pPlaced->m_nSector), 1);
    EXPECT_EQ(GetMobileInstanceCount(), 0);
    m_world.UnlinkPlacedInstance(pPlaced);
}

// An instance taken out of the world leaves the mobile instances with it, whether it was placed or listed at
// the level's start: no later query reads it (its owner may destroy it at once).
TEST_F(WorldQueryTest, AReleasedInstanceLeavesTheMobileInstances)
{
    CWorldBuilder builder({0, 0, 0}, {400, 100, 100}, 2, 1, 1);
    builder.AddFloor(10, 0, 400, 0, 100);
    Load(builder.Build());
    m_world.InitInstanceTable(8);
    m_world.SetInstanceCount(0);
    const int32_t nMesh = MeshWithCollisionNode();
    auto* pPlaced = new CRecordingMorvaInstance({100, 50, 50});
    auto* pListed = new CRecordingMorvaInstance({100, 50, 50});
    for (CRecordingMorvaInstance* p : {pPlaced, pListed})
    {
        p->m_nMesh = nMesh;
        p->m_vBoundsCentre = p->m_vPosition;
        p->m_fBoundsRadius = 20;
        m_world.AddInstance(p);
    }
    CMorvaInstance* const apListed[1] = {pListed};
    // The list has to be set up before LinkPlacedInstance, which adds to it. One instance is
    // listed here and the other is added later, so both ways in are covered.
    InitMobileInstances(4, apListed, 1);
    ASSERT_TRUE(m_world.LinkPlacedInstance(pPlaced));
    pListed->LinkToCell();
    ASSERT_EQ(GetMobileInstanceCount(), 2);

    for (CRecordingMorvaInstance* p : {pPlaced, pListed})
    {
        m_world.ReleaseInstance(p);
        // The counts are taken after the release, so that only what the next query adds is
        // compared.
        const int32_t nCalls = p->CountCalls(0);
        const uint32_t nBoundsUpdates = p->m_nBoundsUpdates;
        m_world.QuerySegment({0, 50, 50}, {200, 50, 50});
        EXPECT_EQ(p->CountCalls(0), nCalls);
        EXPECT_EQ(p->m_nBoundsUpdates, nBoundsUpdates) << "the query does not even read it";
    }
    EXPECT_EQ(GetMobileInstanceCount(), 0);
    // A second release must leave the list alone. It is still valid to pass the pointer, since the
    // instances are deleted only after this.
    m_world.ReleaseInstance(pPlaced); // released again: nothing happens
    EXPECT_EQ(GetMobileInstanceCount(), 0);
    delete pPlaced; // out of the world's table, they are their owner's to destroy
    delete pListed;
}
