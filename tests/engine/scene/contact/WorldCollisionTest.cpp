/*
 * Checks how spheres, upright bodies and oriented boxes meet a world's polygons and instances, and
 * how polygons are clipped by planes. The world tests build a small world from floors and walls or
 * use an empty one, run a query and read the answer from the global WorldQueryResult. The next
 * query overwrites that result, so expectations have to follow their query directly. Spheres and
 * upright bodies are also compared with a plain loop over the world's polygons. A world has to be
 * loaded before its cells are given instance references, because loading is what creates the
 * cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "tests/engine/scene/instance/TestInstances.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/engine/scene/contact/MobileFixture.h"

namespace
{

// gtest builds a new fixture for each test, so m_world starts out unloaded, but the query state
// and the mobile-instance list are global. SetUp renews both so that no listed instance of an
// earlier test is offered a query here.
class WorldCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWorldQueries(2048);
        FreeMobileInstances();
    }
    void TearDown() override { ResetWorldQueries(); }

    // ASSERT_TRUE needs a function that returns void, and on failure it leaves Load, not the test
    // that called it.
    void Load(const SWorldFileData& data) { ASSERT_TRUE(m_world.LoadFromData(data, "test")); }
    // Compares the push left by the latest query, axis by axis, with a tolerance of 1e-4 because
    // the contacts are computed in float. pWhat names the case in the failure text.
    void ExpectPush(const SVec3& expected, const char* pWhat)
    {
        EXPECT_NEAR(WorldQueryResult.m_vPushOut.x, expected.x, 1e-4) << pWhat;
        EXPECT_NEAR(WorldQueryResult.m_vPushOut.y, expected.y, 1e-4) << pWhat;
        EXPECT_NEAR(WorldQueryResult.m_vPushOut.z, expected.z, 1e-4) << pWhat;
    }

    CKelvarWorld m_world{nullptr};
};

// An instance that reports a contact the way instance hooks do: state 3 and a push.
class CObstacleInstance : public CRecordingInstance
{
public:
    using CRecordingInstance::CRecordingInstance;
    // The base call comes first so that CountCalls(2) counts misses as well as contacts. The
    // contact is that of a ball of radius 1 at m_vPosition: with r = 10, a centre 10 away touches
    // (10 < 11) and one 11 away does not. The hook writes the hit state itself, so a test can tell
    // an instance contact from a polygon contact.
    bool CollideSphere(const SVec3& c, float r, SVec3* pPositive, SVec3* pNegative, uint32_t nIdArg) override
    {
        CRecordingInstance::CollideSphere(c, r, pPositive, pNegative, nIdArg);
        if (Length(c - m_vPosition) >= r + 1.0f)
            return false;
        WorldQueryResult.m_nHitState = e_WorldHit_Instance;
        return true;
    }
};

const float IDENTITY_ROTATION[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

// ---- spheres ----

TEST_F(WorldCollisionTest, SphereOverFloor)
{
    CWorldBuilder builder({-500, -100, -500}, {500, 400, 500}, 2, 2, 2);
    const int nFloor = builder.AddFloor(0, -500, 500, -500, 500);
    Load(builder.Build());
    struct SCase
    {
        const char* m_pName;
        float m_fHeight;
        bool m_bContact;
        float m_fPushY;
    };
    // A contact needs the centre more than 0.001 above the plane and less than the radius away
    // from it. The push lifts the sphere until it just touches: 10 - 4 = 6, and 10 - 0.002 =
    // 9.998. At exactly 10 nothing is reported, and from below the floor does not count.
    const SCase aCases[] = {
        {"4 above", 4, true, 6},
        {"just above 0.001", 0.002f, true, 9.998f},
        {"at 0.001", 0.001f, false, 0},
        {"on the plane", 0, false, 0},
        {"below", -3, false, 0},
        {"10 above", 10, false, 0},
        {"15 above", 15, false, 0},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(m_world.CollideSphere({30, c.m_fHeight, 30}, 10, false), c.m_bContact) << c.m_pName;
        // The state and the push are checked on misses too, which shows that a query clears what
        // the contact before it left behind.
        EXPECT_EQ(WorldQueryResult.m_nHitState, c.m_bContact ? e_WorldHit_Polygon : e_WorldHit_None) << c.m_pName;
        ExpectPush({0, c.m_fPushY, 0}, c.m_pName);
        if (c.m_bContact)
        {
            EXPECT_EQ(WorldQueryResult.m_nHitPolygon, nFloor);
        }
    }
}

TEST_F(WorldCollisionTest, SphereBetweenFacingWallsIsNotPushedAlongTheirAxis)
{
    // From x = 48 both walls are 8 away, so they push by +2 and -2 and the sum is zero. The query
    // still returns true: a zero push does not mean that nothing was touched.
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    builder.AddWallFacingPlusX(40, 0, 100, 0, 100);
    builder.AddWallFacingMinusX(56, 0, 100, 0, 100);
    Load(builder.Build());
    EXPECT_TRUE(m_world.CollideSphere({48, 50, 50}, 10, false));
    ExpectPush({0, 0, 0}, "facing walls");
    EXPECT_TRUE(m_world.CollideSphere({45, 50, 50}, 10, false)); // 5 from the first, 11 from the second
    ExpectPush({5, 0, 0}, "one wall");
}

// Beyond the edge, the push points away from the nearest point of the edge and not along the
// floor's normal. The second centre is about 11.3 from the edge (the root of 8 * 8 + 8 * 8),
// outside the radius of 10.
TEST_F(WorldCollisionTest, SphereBesideFloorEdgeIsPushedFromTheEdge)
{
    CWorldBuilder builder({0, 0, 0}, {200, 100, 200}, 1, 1, 1);
    builder.AddFloor(50, 0, 100, 0, 200); // edge along z at x = 100
    Load(builder.Build());
    // centre 4 beyond the edge and 3 above the floor: 5 from the edge point (100, 50, 100)
    EXPECT_TRUE(m_world.CollideSphere({104, 53, 100}, 10, false));
    // The offset from the edge point is (4, 3, 0) with length 5, so the missing 10 - 5 = 5 is
    // applied along (0.8, 0.6, 0).
    ExpectPush({4, 3, 0}, "edge push");
    // 8 beyond and 8 above: farther than the radius from the edge
    EXPECT_FALSE(m_world.CollideSphere({108, 58, 100}, 10, false));
}

TEST_F(WorldCollisionTest, SphereInstancesAndNewPass)
{
    CWorldBuilder builder({0, 0, 0}, {200, 100, 100}, 2, 1, 1);
    builder.AddFloor(0, 0, 200, 0, 100);
    Load(builder.Build());
    m_world.InitInstanceTable(4);
    m_world.SetInstanceCount(0);
    auto* pObstacle = new CObstacleInstance({105, 50, 50});
    m_world.AddInstance(pObstacle);
    // The low 16 bits of a reference are the slot in the instance table, and the first instance
    // added takes slot 0. Only cell 1, from x = 100 to 200, refers to the instance, so it is found
    // when that cell is gathered and not otherwise.
    m_world.GetCell(1).AddInstanceReference(0xFFFF0000u);
    // The two pushes lie on different axes to show that they are added: (3, 0, 0) + (0, 0, -2).
    // The floor is 50 below the sphere and contributes nothing.
    pObstacle->m_vPushPositive = SVec3(3, 0, 0);
    pObstacle->m_vPushNegative = SVec3(0, 0, -2);

    // Passing true as the last argument of CollideSphere starts a new pass and raises the counter
    // by one. The second query passes false and leaves it as it was.
    const int32_t nPass = WorldQueryResult.m_nPassCounter;
    // the sphere reaches into cell 1 from cell 0
    EXPECT_TRUE(m_world.CollideSphere({95, 50, 50}, 10, true));
    EXPECT_EQ(WorldQueryResult.m_nPassCounter, nPass + 1);
    EXPECT_EQ(pObstacle->CountCalls(2), 1);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    ExpectPush({3, 0, -2}, "instance push");

    m_world.CollideSphere({20, 50, 50}, 10, false); // cell 1 is not gathered
    EXPECT_EQ(pObstacle->CountCalls(2), 1);
    EXPECT_EQ(WorldQueryResult.m_nPassCounter, nPass + 1);
}

// The list of hit instances stops at 16 entries, but the push is still gathered from all 20
// contacts. No world is loaded: mobile instances are tested from their own list.
TEST_F(WorldCollisionTest, MobileHitListHoldsSixteen)
{
    const int32_t nMesh = MeshWithCollisionNode();
    m_world.InitInstanceTable(32);
    m_world.SetInstanceCount(0);
    std::vector<CMorvaInstance*> apInstances;
    for (int i = 0; i < 20; ++i)
    {
        auto* p = new CRecordingMorvaInstance({0, 0, 0});
        // The mesh has to be set before InitMobileInstances, which admits an instance by its
        // mesh's collision node.
        p->m_nMesh = nMesh;
        p->m_fBoundsRadius = 5;
        p->m_bContact = true;
        // Instance i pushes by i along x, so the result shows whether the four contacts past the
        // list's end took part: the largest push is 19, where the first 16 alone would give 15.
        p->m_vPushPositive = SVec3(static_cast<float>(i), 0, 0);
        m_world.AddInstance(p);
        p->LinkToCell();
        apInstances.push_back(p);
    }
    InitMobileInstances(32, apInstances.data(), 20);
    ASSERT_EQ(GetMobileInstanceCount(), 20);
    EXPECT_TRUE(m_world.CollideSphere({0, 0, 0}, 10, false));
    EXPECT_EQ(WorldQueryResult.m_nMobileHitCount, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(WorldQueryResult.m_anMobileHits[i], i);
    ExpectPush({19, 0, 0}, "later contacts still push");

    EXPECT_TRUE(m_world.CollideEllipsoid({0, 0, 0}, 25, 82.5f, 41.25f, false));
    EXPECT_EQ(WorldQueryResult.m_nMobileHitCount, 16);
    // The list points at the instances, and TearDown of this fixture does not empty it, so it is
    // emptied here while they still exist.
    FreeMobileInstances();
}

TEST_F(WorldCollisionTest, SphereGatherFollowsSplitFaces)
{
    // 2 x 1 x 2 cells; cell 0's x-max face is split by a local tree between cells 2 and 3
    CWorldBuilder builder({0, 0, 0}, {200, 100, 200}, 2, 1, 2);
    builder.AddFloor(10, 0, 200, 0, 200);
    SWorldFileData data = builder.Build();
    // A leaf is stored as -1 minus its cell, so -3 stands for cell 2 and -4 for cell 3, which
    // leaves the numbers from 0 up free for nodes.
    data.m_aCells[0].m_aLocalTree = {WorldNode{2, -1, -50.0f, -1 - 2, -1 - 3}};
    // The face now leads to node 0 of the local tree. Both changes go into the data before Load,
    // since the world is made from it there.
    data.m_aCells[0].m_anFaceLinks[e_Face_XMax] = 0;
    Load(data);
    // The sphere reaches 5 past x = 100, so the gather has to leave cell 0 through the split face.
    // The start cell is listed first, then cell 2; cell 3 on the other side of the split does not
    // join.
    m_world.GatherCellsSphere({95, 50, 50}, 10, -1);
    ASSERT_EQ(GetVisitedCellCount(), 2);
    EXPECT_EQ(GetVisitedCell(0), 0);
    EXPECT_EQ(GetVisitedCell(1), 2);
    m_world.GatherCellsSphere({100, 50, 100}, 30, -1); // reaches every cell
    EXPECT_EQ(GetVisitedCellCount(), 4);
}

// TraceSegmentCells accepts a polygon from behind as well, where QuerySegment passes through it.
TEST_F(WorldCollisionTest, TraceSegmentCellsHitsEitherSide)
{
    CWorldBuilder builder({0, 0, 0}, {300, 100, 100}, 3, 1, 1);
    const int nWall = builder.AddWallFacingMinusX(150, 0, 100, 0, 100);
    Load(builder.Build());
    m_world.TraceSegmentCells({50, 50, 50}, {250, 50, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_EQ(WorldQueryResult.m_nHitPolygon, nWall);
    // The distance is a fraction of the segment, not a length: (150 - 50) / (250 - 50) = 0.5.
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 0.5f, 1e-6);
    m_world.TraceSegmentCells({250, 50, 50}, {50, 50, 50}); // from behind
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_EQ(WorldQueryResult.m_nHitCell, 1);
    // This segment stops 10 short of the wall and ends as None, a full trace without a hit. The
    // zero-length one after it ends as Incomplete, so callers can tell the two apart.
    m_world.TraceSegmentCells({250, 50, 50}, {160, 50, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None);
    m_world.TraceSegmentCells({250, 50, 50}, {250, 50, 50});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Incomplete);
}

// ---- upright bodies ----

TEST_F(WorldCollisionTest, UprightOverFloorCrossingAxisInLowerSlab)
{
    CWorldBuilder builder({-500, -200, -500}, {500, 400, 500}, 1, 1, 1);
    builder.AddFloor(0, -500, 500, -500, 500);
    Load(builder.Build());
    // centre 20 above the floor: the floor crosses the axis inside the lower slab (down 41.25)
    EXPECT_TRUE(m_world.CollideEllipsoid({0, 20, 0}, 25, 82.5f, 41.25f, false));
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    ExpectPush({0, 0, 0}, "axis inside");
    // At height 50 the floor is out of reach, since the body extends only 41.25 down. At -20 the
    // upper part, 82.5 tall, passes through the floor, yet the centre is on its back side and it
    // does not count.
    EXPECT_FALSE(m_world.CollideEllipsoid({0, 50, 0}, 25, 82.5f, 41.25f, false));
    EXPECT_FALSE(m_world.CollideEllipsoid({0, -20, 0}, 25, 82.5f, 41.25f, false)); // behind the plane
}

TEST_F(WorldCollisionTest, UprightBesideWall)
{
    CWorldBuilder builder({-500, -200, -500}, {500, 400, 500}, 1, 1, 1);
    // a wall facing +x at x = 0 that only reaches up to y = 80 (centre at 100): its nearest
    // points lie 20 below the centre, where the frustum's radius is 25 + 11.25 * (-20 / 41.25)
    builder.AddWallFacingPlusX(0, -200, 80, -300, 300);
    Load(builder.Build());
    const float fDown = 41.25f, r = 25.0f;
    // The lower slab narrows from r at the centre's height to 13.75 at its foot. At 20 below the
    // centre that leaves 25 - 11.25 * 20 / 41.25, about 19.55, and the wall is 15 away, so the
    // push is about 4.55 and not 10.
    const float fRadiusAtTop = r + (r - 13.75f) * (-20.0f) / fDown;
    EXPECT_TRUE(m_world.CollideEllipsoid({15, 100, 0}, r, 82.5f, fDown, false));
    ExpectPush({fRadiusAtTop - 15, 0, 0}, "frustum");

    // beside the cylinder part: a full-height wall
    CWorldBuilder tall({-500, -200, -500}, {500, 400, 500}, 1, 1, 1);
    // This wall also covers the centre's own height, where the full radius applies: 25 - 15 = 10.
    tall.AddWallFacingPlusX(0, -200, 400, -300, 300);
    Load(tall.Build());
    EXPECT_TRUE(m_world.CollideEllipsoid({15, 100, 0}, r, 82.5f, fDown, false));
    ExpectPush({10, 0, 0}, "cylinder");
}

TEST_F(WorldCollisionTest, UprightTransformMovesPolygons)
{
    CWorldBuilder builder({-500, -200, -500}, {500, 400, 500}, 1, 1, 1);
    builder.AddWallFacingPlusX(0, -200, 400, -300, 300);
    Load(builder.Build());
    // Nine numbers of rotation come first, here the identity, then the three of the translation.
    const float afShift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0}; // moves the wall to x = 100
    // With the wall moved to x = 100, a centre at 15 is behind it and 85 away. A centre at 115 is
    // 15 in front of it, which gives the push 25 - 15 = 10.
    EXPECT_FALSE(m_world.CollideEllipsoid({15, 100, 0}, 25, 82.5f, 41.25f, false, afShift));
    EXPECT_TRUE(m_world.CollideEllipsoid({115, 100, 0}, 25, 82.5f, 41.25f, false, afShift));
    ExpectPush({10, 0, 0}, "moved wall");
    // the polygon itself is unchanged
    EXPECT_TRUE(m_world.CollideEllipsoid({15, 100, 0}, 25, 82.5f, 41.25f, false));
}

// Spheres and upright bodies among many small polygons of every orientation (cells of more polygons than
// one bounds group) give the contacts and pushes of testing every polygon of the world.
TEST_F(WorldCollisionTest, VolumesAgreeWithTestingEveryPolygon)
{
    Load(RandomCellWorld(4, 20, 400.0f, 11));
    CTestRandom random(777);
    auto next = [&random]() { return random.Next(); };
    // The expected push is the sum of the two halves gathered by add. A failing ASSERT_EQ leaves
    // only the lambda, so the push comparison is skipped for that volume and the loop goes on.
    auto expectAgreement = [&](bool bContact, bool bExpected, SVec3 positive, SVec3 negative, int i) {
        ASSERT_EQ(bContact, bExpected) << i;
        const SVec3 expected = positive + negative;
        EXPECT_FLOAT_EQ(WorldQueryResult.m_vPushOut.x, expected.x) << i;
        EXPECT_FLOAT_EQ(WorldQueryResult.m_vPushOut.y, expected.y) << i;
        EXPECT_FLOAT_EQ(WorldQueryResult.m_vPushOut.z, expected.z) << i;
    };
    // Pushes are combined per axis as the largest positive and the smallest negative one, not as a
    // total. Pushes of 3, 5 and -2 along x give 5 - 2 = 3, so several polygons of one surface do
    // not push the body several times over.
    auto add = [](SVec3& positive, SVec3& negative, const SVec3& p, const SVec3& n) {
        for (int a = 0; a < 3; ++a)
        {
            positive[a] = std::max(positive[a], p[a]);
            negative[a] = std::min(negative[a], n[a]);
        }
    };
    int nSphereContacts = 0, nUprightContacts = 0;
    for (int i = 0; i < 300; ++i)
    {
        // With next() between 0 and 1, centres run from 40 to 360 and radii from 15 to 40, so the
        // sphere stays between 0 and 400 on each axis.
        const SVec3 c(40 + next() * 320, 40 + next() * 320, 40 + next() * 320);
        const float r = 15.0f + next() * 25.0f;
        SVec3 positive, negative;
        bool bExpected = false;
        for (int32_t n = 0; n < m_world.GetPolygonCount(); ++n)
        {
            SVec3 p, q;
            if (CollidePolygonSphere(m_world, m_world.GetPolygon(n), c, r, &p, &q))
            {
                add(positive, negative, p, q);
                bExpected = true;
            }
        }
        nSphereContacts += bExpected;
        expectAgreement(m_world.CollideSphere(c, r, false), bExpected, positive, negative, i);

        const float fUp = 20.0f + next() * 30.0f, fDown = 20.0f + next() * 30.0f;
        // The sums are shared with the sphere part above and must be cleared, or its pushes would
        // count for the upright body.
        positive = negative = SVec3();
        bExpected = false;
        for (int32_t n = 0; n < m_world.GetPolygonCount(); ++n)
        {
            SVec3 p, q;
            if (CollidePolygonUpright(m_world, m_world.GetPolygon(n), nullptr, c, r, fUp, fDown, &p, &q))
            {
                add(positive, negative, p, q);
                bExpected = true;
            }
        }
        nUprightContacts += bExpected;
        expectAgreement(m_world.CollideEllipsoid(c, r, fUp, fDown, false), bExpected, positive, negative, i);
    }
    // Agreement on misses alone would prove little, so a minimum number of contacts is required of
    // both shapes.
    EXPECT_GT(nSphereContacts, 30);
    EXPECT_GT(nUprightContacts, 30);
}

// ---- oriented boxes ----

TEST_F(WorldCollisionTest, OrientedBoxEdgesAndFill)
{
    CWorldBuilder builder({0, 0, 0}, {400, 200, 200}, 2, 1, 1);
    builder.AddWallFacingMinusX(300, 0, 200, 0, 200);
    Load(builder.Build());
    // The sizes are half extents: 290 + 20 reaches past the wall at x = 300, while 250 + 20 = 270
    // in the next line does not.
    EXPECT_EQ(CollideOrientedBox(m_world, {290, 100, 100}, IDENTITY_ROTATION, {20, 20, 20}), e_WorldHit_Polygon);
    EXPECT_EQ(CollideOrientedBox(m_world, {250, 100, 100}, IDENTITY_ROTATION, {20, 20, 20}), e_WorldHit_None);
    // rotated a quarter turn about y: the long side now reaches the wall
    const float afQuarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    // The turn lays the half extent of 60 along x, so the box spans 190 to 310 and crosses the
    // wall.
    EXPECT_EQ(CollideOrientedBox(m_world, {250, 100, 100}, afQuarter, {10, 10, 60}), e_WorldHit_Polygon);

    // an obstacle instance inside a box whose edges cross nothing is found by the sphere fill
    m_world.InitInstanceTable(2);
    m_world.SetInstanceCount(0);
    auto* pObstacle = new CObstacleInstance({100, 100, 100});
    m_world.AddInstance(pObstacle);
    m_world.GetCell(0).AddInstanceReference(0xFFFF0000u);
    // The box spans 70 to 130 and the instance sits at its centre, far from the wall, so the
    // polygon tests find nothing and the state has to come from the instance's own hook.
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {30, 30, 30}), e_WorldHit_Instance);
    EXPECT_GT(pObstacle->CountCalls(2), 0);
}

TEST_F(WorldCollisionTest, OrientedBoxDegenerateSizes)
{
    CWorldBuilder builder({0, 0, 0}, {400, 200, 200}, 1, 1, 1);
    builder.AddWallFacingMinusX(300, 0, 200, 0, 200);
    Load(builder.Build());
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {0, 0, 0}), e_WorldHit_None);
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {20, 0, 20}), e_WorldHit_None);
    // NaN compares false with any number, so a test such as "size <= 0" would let it through. That
    // is why it has a case of its own beside zero and negative sizes.
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {NAN, 20, 20}), e_WorldHit_None);
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {-5, 20, 20}), e_WorldHit_None);
    // a thin, huge box: too many spheres to fill, refused after its edges
    EXPECT_EQ(CollideOrientedBox(m_world, {100, 100, 100}, IDENTITY_ROTATION, {1, 90, 90}), e_WorldHit_None);
}

TEST_F(WorldCollisionTest, SegmentCrossesPolygonEitherWinding)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    Load(builder.Build());
    const WorldPolygon& floor = m_world.GetPolygon(0);
    // The last argument is a direction and not a reach: it has length 1, yet the floor 40 below
    // still counts. The second call crosses from the other side, and the third passes outside at x
    // = 150.
    EXPECT_TRUE(SegmentCrossesPolygon(m_world, floor, {50, 50, 50}, {0, -1, 0}));
    EXPECT_TRUE(SegmentCrossesPolygon(m_world, floor, {50, 0, 50}, {0, 1, 0}));
    EXPECT_FALSE(SegmentCrossesPolygon(m_world, floor, {150, 0, 50}, {0, 1, 0}));
}

// ---- clipping ----

TEST(ClipPolygonByPlanes, Cases)
{
    SClipPolygon square;
    square.m_nCount = 4;
    const float aafSquare[4][4] = {{0, 0, 0, 7}, {10, 0, 0, 7}, {10, 10, 0, 7}, {0, 10, 0, 7}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            square.m_afVertices[i][c] = aafSquare[i][c];
    square.m_anAttributes[2] = 0xABCD;

    struct SCase
    {
        const char* m_pName;
        std::vector<std::array<float, 4>> m_aPlanes;
        int32_t m_nCount;
    };
    // A plane (a, b, c, d) keeps the points with ax + by + cz + d >= 0. So {1, 0, 0, -5} keeps x
    // from 5 to 10, and {-1, -1, 0, 5} keeps the triangle under x + y = 5. An empty plane set
    // gives an empty polygon and not a copy of the input.
    const SCase aCases[] = {
        {"through the middle", {{1, 0, 0, -5}}, 4},
        {"one corner left", {{-1, -1, 0, 5}}, 3},
        {"nothing left", {{1, 0, 0, -20}}, 0},
        {"no planes", {}, 0},
        {"everything kept", {{1, 0, 0, 5}}, 4},
        {"two planes", {{1, 0, 0, -5}, {0, 1, 0, -5}}, 4},
    };
    for (const SCase& c : aCases)
    {
        SClipPlaneSet planes;
        planes.m_nCount = static_cast<int32_t>(c.m_aPlanes.size());
        // A vector of std::array<float, 4> is read as rows of four floats, which relies on the
        // arrays lying back to back. The set only points at the planes, so the case must outlive
        // the call.
        planes.m_pPlanes = reinterpret_cast<const float(*)[4]>(c.m_aPlanes.data());
        SClipPolygon out;
        ClipPolygonByPlanes(planes, square, out);
        EXPECT_EQ(out.m_nCount, c.m_nCount) << c.m_pName;
        // The attributes are carried over even when no vertex is left.
        EXPECT_EQ(out.m_anAttributes[2], 0xABCDu) << c.m_pName;
        for (int32_t i = 0; i < out.m_nCount; ++i)
            for (const auto& plane : c.m_aPlanes)
                EXPECT_GE(plane[0] * out.m_afVertices[i][0] + plane[1] * out.m_afVertices[i][1] + plane[3], -1e-4)
                    << c.m_pName;
    }
}

TEST(ClipPolygonByPlanes, OutputNeverExceedsCapacity)
{
    SClipPolygon full;
    full.m_nCount = CLIP_POLYGON_MAX_VERTICES;
    for (int i = 0; i < CLIP_POLYGON_MAX_VERTICES; ++i)
    {
        const float a = 6.2831853f * static_cast<float>(i) / CLIP_POLYGON_MAX_VERTICES;
        full.m_afVertices[i][0] = std::cos(a);
        full.m_afVertices[i][1] = std::sin(a);
    }
    // Each plane shaves a thin sliver off the unit circle. Cutting off a single corner puts two
    // vertices in its place, so a polygon that is already full would grow past its capacity.
    const float aafPlanes[3][4] = {{1, 0.01f, 0, 0.999f}, {-1, 0.01f, 0, 0.999f}, {0.01f, 1, 0, 0.999f}};
    SClipPlaneSet planes{3, aafPlanes};
    SClipPolygon out;
    ClipPolygonByPlanes(planes, full, out);
    EXPECT_LE(out.m_nCount, CLIP_POLYGON_MAX_VERTICES);
    EXPECT_GE(out.m_nCount, 3);
}

namespace
{
// A four-vertex polygon in the plane x = 100 whose vertices zigzag far above and below the body: clipping
// it to the body's slabs alternates in and out at each plane, more vertices than a convex polygon gives.
// The clip keeps to its buffers, and the query still answers with a finite push.
TEST_F(WorldCollisionTest, ZigzagPolygonNeverOverrunsTheClipBuffers)
{
    CWorldBuilder builder({0, -200, 0}, {200, 300, 200}, 1, 1, 1);
    builder.AddPolygon({{100, 150, 95}, {100, -50, 100}, {100, 150, 105}, {100, -50, 110}});
    Load(builder.Build());
    // The body spans y from 8.75 to 132.5, so the vertices at 150 and -50 lie beyond both ends and
    // all four edges cross it from end to end. The plane is 10 from the centre, within the radius
    // of 25.
    const SVec3 centre(90, 50, 102);
    EXPECT_TRUE(m_world.CollideEllipsoid(centre, 25, 82.5f, 41.25f, true));
    const SVec3& push = WorldQueryResult.m_vPushOut;
    // Such a polygon has no single right push to compare with, so the test asks only for finite
    // numbers.
    EXPECT_TRUE(std::isfinite(push.x) && std::isfinite(push.y) && std::isfinite(push.z));
}
} // namespace
