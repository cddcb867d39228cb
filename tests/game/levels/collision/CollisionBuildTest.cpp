/*
 * Builds collision worlds from triangles and checks the result at three depths: the split search
 * and box helpers on hand-made polygons, the tables of the built SWorldFileData, and a saved file
 * loaded into CKelvarWorld and queried. AddRoom makes closed rooms out of wall quads, and AddQuad
 * winds their triangles so that they face the inside. SplitTestLists prepares the sorted lists
 * that the split search and the tree build take. Queries leave their answer in the shared
 * WorldQueryResult, so it has to be read before the next query runs.
 */
#include "game/levels/collision/CollisionBuild.h"

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFile.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/levels/CpuMeshFixture.h"
#include "game/levels/LevelsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
// Two triangles of a quad whose open side faces the point.
void AddQuad(CCollisionBuilder& builder, const float* p0, const float* p1, const float* p2, const float* p3,
             const float* pInside, int32_t nZone)
{
    // The normal of (p0, p1, p2) is (p2 - p1) x (p0 - p1), not normalized because only its sign
    // against the inside point counts. For a floor quad (0,0,0), (0,0,s), (s,0,s) it is (0, s*s,
    // 0), pointing up into the room, so the corner order is kept.
    const float u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float w[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const float side = n[0] * (pInside[0] - p0[0]) + n[1] * (pInside[1] - p0[1]) + n[2] * (pInside[2] - p0[2]);
    if (side > 0)
    {
        builder.AddTriangle(p0, p1, p2, nZone);
        builder.AddTriangle(p0, p2, p3, nZone);
    }
    else
    {
        // Swapping the last two corners of each triangle turns its normal round; the quad is still
        // cut along the p0-p2 diagonal.
        builder.AddTriangle(p0, p2, p1, nZone);
        builder.AddTriangle(p0, p3, p2, nZone);
    }
}

// A closed box room, each wall split in n x n quads (zone = the wall).
void AddRoom(CCollisionBuilder& builder, float fSize, float fHeight, int32_t n)
{
    // The room's centre lies strictly inside all six walls, so the side test in AddQuad cannot
    // come out as zero.
    const float inside[3] = {fSize * 0.5f, fHeight * 0.5f, fSize * 0.5f};
    const float ext[3] = {fSize, fHeight, fSize};
    int32_t nZone = 0;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // The two other axes in cyclic order span the wall. The zone is axis * 2 + side: 0 and 1
        // are the walls at x = 0 and x = fSize, 2 the floor, 3 the ceiling, 4 and 5 the walls in
        // z.
        const int32_t a = (axis + 1) % 3, b = (axis + 2) % 3;
        for (int32_t side = 0; side < 2; ++side, ++nZone)
        {
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j)
                {
                    float p[4][3];
                    const int32_t di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        p[k][axis] = side ? ext[axis] : 0.0f;
                        // Walls that meet compute their common edge points with the same
                        // expression, so these points are equal and the builder can share them.
                        p[k][a] = ext[a] * float(i + di[k]) / float(n);
                        p[k][b] = ext[b] * float(j + dj[k]) / float(n);
                    }
                    AddQuad(builder, p[0], p[1], p[2], p[3], inside, nZone);
                }
        }
    }
}

// Sets up the world queries and catches message boxes, both of which are process-wide and are put
// back in TearDown. Tests that write no file and ask no query use plain TEST instead.
class CollisionBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWorldQueries(2048);
        SetMessageBoxHandler(&m_boxes);
        // The process id keeps runs side by side apart. Tests of one process reuse the same name,
        // which works because TearDown removes the folder.
        m_folder = std::filesystem::temp_directory_path() / ("colbuild" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        ResetWorldQueries();
        // The handler must go before the fixture does, or the process would keep a pointer to a
        // dead m_boxes.
        SetMessageBoxHandler(nullptr);
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
    levelstest::CBoxes m_boxes;
};
} // namespace

TEST_F(CollisionBuildTest, BoxRoomWorldLoadsAndAnswersQueries)
{
    CCollisionBuilder builder;
    AddRoom(builder, 1000.0f, 300.0f, 4); // 6 x 32 triangles: split, with clusters
    ASSERT_EQ(builder.GetPolygonCount(), 192);
    std::string sGel;
    // The folder camp.v2 was never made, so the file cannot be opened: Save answers false and
    // shows one box. The dot in the folder name also checks that only the file's own extension is
    // replaced by .gel.
    EXPECT_FALSE(builder.Save((m_folder / "camp.v2" / "level.xml").string().c_str(), &sGel));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], (m_folder / "camp.v2" / "level.gel").string() +
                                    " can't be accessed, it may be a read-only file. The collisions can't be saved.");
    ASSERT_TRUE(builder.Save((m_folder / "level.xml").string().c_str(), &sGel));
    EXPECT_EQ(sGel, (m_folder / "level.gel").string());

    SWorldFileData data;
    ASSERT_TRUE(builder.Build(data));
    std::string sError;
    ASSERT_TRUE(ValidateWorldFile(data, sError)) << sError;
    // Six walls of 5 x 5 points give 150. Each of the 12 edges has 5 points that two walls count,
    // so 60 come off; the 8 corners, counted three times and taken off three times, are added
    // back: 98.
    EXPECT_EQ(data.m_aVertices.size(), 6u * 25u - 12u * 5u + 8u) << "corners and edges shared between walls";
    ASSERT_EQ(data.m_aZoneEnds.size(), 6u);
    // Zone ends are running totals of polygons: each wall has 4 x 4 quads, so 32 triangles, and
    // the ends go from 32 to 192.
    EXPECT_EQ(data.m_aZoneEnds[0], 32);
    EXPECT_EQ(data.m_aZoneEnds[5], 192);
    EXPECT_GT(data.m_aCells.size(), 1u);
    EXPECT_GE(data.m_aSectors.size(), 1u);
    // A cell on the room's -x side has no neighbour there.
    bool bOuter = false;
    // Index 0 of the box is the cell's lowest x and link 0 is the face on that side. One cell at x
    // = 0 without a neighbour is enough here; a later test checks every face.
    for (const SWorldFileCell& cell : data.m_aCells)
        if (cell.m_afBox[0] == 0.0f)
            bOuter = bOuter || cell.m_anFaceLinks[0] == WORLD_NO_CELL;
    EXPECT_TRUE(bOuter);

    CKelvarWorld world{nullptr};
    // Load gets the path without an extension, while the file on disk is level.gel.
    ASSERT_TRUE(world.Load((m_folder / "level").string().c_str()));
    EXPECT_EQ(world.GetPolygonCount(), 192);
    // The points lie at different heights and places, one of them 10 units from two walls, yet the
    // ground under each is the floor at height 0.
    for (const SVec3& at : {SVec3{500, 150, 500}, SVec3{120, 280, 830}, SVec3{990, 10, 10}})
    {
        world.FindGroundHeight(at);
        EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << at.x;
        EXPECT_NEAR(WorldQueryResult.m_fGroundHeight, 0.0f, 1e-3f) << at.x;
    }
    // The segment is 1000 long and meets the wall x = 1000 after 900, so the hit distance is a
    // fraction of the segment: 0.9.
    world.QuerySegment(SVec3{100, 100, 500}, SVec3{1100, 100, 500});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 0.9f, 1e-3f);
    // Both ends are inside the closed, convex room, so nothing can be hit.
    world.QuerySegment(SVec3{100, 100, 500}, SVec3{900, 200, 400});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None);
}

TEST_F(CollisionBuildTest, SmallLevelsStillGetASplitRootAndACluster)
{
    // A room has 12 * n * n triangles. Even the smallest must give a file that passes validation,
    // with at least one tree node and one sector.
    for (int32_t n : {1, 2})
    {
        CCollisionBuilder builder;
        AddRoom(builder, 200.0f, 100.0f, n); // 12 or 48 triangles
        SWorldFileData data;
        ASSERT_TRUE(builder.Build(data));
        std::string sError;
        EXPECT_TRUE(ValidateWorldFile(data, sError)) << n << ": " << sError;
        EXPECT_GE(data.m_aTree.size(), 1u);
        EXPECT_GE(data.m_aSectors.size(), 1u);
    }
    // With no triangles there is nothing to build, and Build says so by returning false.
    CCollisionBuilder empty;
    SWorldFileData data;
    EXPECT_FALSE(empty.Build(data));
}

TEST(SplitTreeTest, VerticesShareWithinATenth)
{
    // The points a and d are fGap apart, b and e are equal, c and f are far from the rest. At 0.09
    // a and d become one vertex, leaving 4; at 0.1 they stay apart, leaving 5, so the limit itself
    // no longer joins.
    for (float fGap : {0.09f, 0.1f})
    {
        CCollisionBuilder builder;
        const float a[3] = {0, 0, 0}, b[3] = {0, 0, 100}, c[3] = {100, 0, 0};
        const float d[3] = {fGap, 0, 0}, e[3] = {0, 0, 100}, f[3] = {-100, 0, 100};
        builder.AddTriangle(a, b, c, 0);
        builder.AddTriangle(d, e, f, 0);
        SWorldFileData data;
        ASSERT_TRUE(builder.Build(data));
        // 0.095 lies between the two gaps, so the choice of the expected count does not hang on
        // how 0.1 is rounded.
        EXPECT_EQ(data.m_aVertices.size(), fGap < 0.095f ? 4u : 5u) << fGap;
    }
}

TEST(SplitTreeTest, BoxHelpers)
{
    SBounds box;
    const float v[6] = {0, 10, 0, 10, 0, 10};
    std::memcpy(box.v, v, sizeof v);
    SBounds copy = box;
    EXPECT_TRUE(BoundsEqual(box, copy));
    // The next float above 10 is the smallest possible change, so the comparison is exact and has
    // no tolerance.
    copy.v[3] = std::nextafter(10.0f, 11.0f);
    EXPECT_FALSE(BoundsEqual(box, copy));
    CVertex p;
    p.x = 11;
    p.y = -1;
    p.z = 5;
    // x is above its maximum and y below its minimum while z is within, so exactly two bits are
    // set.
    EXPECT_EQ(BoxOutCode(p, box), 32 | 4);
    CPlane planes[6];
    MakeBoxPlanes(box, planes);
    // Every corner has x above 10, so clipping leaves nothing and the answer is false.
    const CPolygone outside({CVertex{11, 1, 1}, CVertex{12, 1, 9}, CVertex{15, 9, 1}});
    EXPECT_FALSE(ClipPolygonToBox(outside, planes));
    // All three corners are outside the box although the middle of the triangle is inside. A test
    // of the corners alone would miss it; clipping has to find the part that remains.
    const CPolygone crossing({CVertex{-5, 5, 5}, CVertex{15, 5, 5}, CVertex{5, 5, 15}});
    EXPECT_TRUE(ClipPolygonToBox(crossing, planes));
    // The dot in Camp.v2 belongs to a folder and must stay, whether or not the file name has an
    // extension of its own.
    EXPECT_EQ(MakeWorldFilePath("Raids/Camp.v2/level.xml"), "Raids/Camp.v2/level.gel");
    EXPECT_EQ(MakeWorldFilePath("Raids/Camp.v2/level"), "Raids/Camp.v2/level.gel");
}

using CollisionMeshTest = levelstest::CCpuMeshTest;

TEST_F(CollisionMeshTest, CollisionNodesGiveTrianglesInFaceOrder)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    using levelstest::AddFilledNode;
    // Four vertices and three faces: the quad 0 1 2 3, a triangle naming vertex 7, which does not
    // exist, and the triangle 2 1 0. The bad face must be skipped without shifting the indices
    // read for the face after it.
    ASSERT_EQ(AddFilledNode(h, "col_floor", {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0}, {4, 3, 3},
                            {0, 1, 2, 3, 0, 1, 7, 2, 1, 0}),
              0);
    // The total of 3 below is used up by col_floor, so neither this node nor the next adds
    // triangles, although the next has "col" inside its name.
    ASSERT_EQ(AddFilledNode(h, "nav_floor", {0, 0, 0, 0, 0, 10, 10, 0, 10}, {3}, {0, 1, 2}), 1);
    ASSERT_EQ(CpuMeshAddNode(h, "box_col_crate", levelstest::NodeRecord(4, 1, 4)), 2);
    const int32_t nMesh = AddMesh(h);
    CCollisionBuilder builder;
    // A vertex is scaled, turned by the rotation (identity here) and by the parent, and then moved
    // by the position. The position itself is not turned: x = 100 arrives unchanged in the
    // results.
    const float position[3] = {100, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, scale[3] = {2, 1, 2};
    const float parent[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(builder.AddMeshCollision(nMesh, position, rotation, scale, parent, 0), 3)
        << "a quad's two, the bad face skipped, the triangle";
    SWorldFileData data;
    ASSERT_TRUE(builder.Build(data));
    ASSERT_EQ(data.m_aPolygons.size(), 3u);
    // Vertex 3 (10, 0, 0): scaled (20, 0, 0), then the parent's x row turns it to -z.
    auto at = [&](int32_t p, int32_t k) { return data.m_aVertices[size_t(data.m_aPolygons[size_t(p)].m_aVertices[size_t(k)])].m_vPosition; };
    EXPECT_EQ(at(0, 2), SVec3(100, 0, -20)) << "(i0, i1, i3)";
    EXPECT_EQ(at(1, 0), at(0, 1)) << "(i1, i2, i3)";
    EXPECT_EQ(at(1, 2), SVec3(100, 0, -20));
    // Vertex 2 (10, 0, 10) is scaled to (20, 0, 20); the parent's x row gives (0, 0, -20) and its
    // z row (20, 0, 0), and the position adds 100 in x.
    EXPECT_EQ(at(2, 0), SVec3(120, 0, -20)) << "the triangle (2, 1, 0)";
}

namespace
{
SBounds SplitTestBox()
{
    SBounds box;
    const float v[6] = {0, 100, 0, 100, 0, 100};
    std::memcpy(box.v, v, sizeof v);
    return box;
}

// Sorted lists over the given polygons, as the collision build hands them to the split search.
void SplitTestLists(const std::vector<CPolygone>& polygons, SortedList lists[3])
{
    // The pointers lead into the caller's vector, which must stay alive and unchanged while they
    // are in use.
    std::vector<const CPolygone*> pointers;
    for (const CPolygone& p : polygons)
        pointers.push_back(&p);
    MakeSortedLists(pointers, lists);
}
} // namespace

TEST(SplitTreeTest, TrianglesInTheSplitPlaneTakeTheSideOfTheirNormal)
{
    const SBounds box = SplitTestBox();
    // A triangle in the plane x = 50 (facing +x or -x) and one wholly above it, from 60 to 80.
    const CPolygone above({CVertex{60, 0, 0}, CVertex{80, 0, 10}, CVertex{70, 10, 0}});
    struct SCase
    {
        std::vector<CVertex> inPlane;
        double fExpectedSplit;
    };
    const SCase cases[] = {
        // Facing +x: below the split at 50, so 50 already parts the two (first of equal costs).
        {{CVertex{50, 10, 0}, CVertex{50, 0, 10}, CVertex{50, 0, 0}}, 50.0},
        // Facing -x: above the split at 50 with the other one, so only 60 parts them.
        {{CVertex{50, 0, 0}, CVertex{50, 0, 10}, CVertex{50, 10, 0}}, 60.0},
    };
    for (const SCase& c : cases)
    {
        const std::vector<CPolygone> polygons = {CPolygone(c.inPlane), above};
        SortedList lists[3];
        SplitTestLists(polygons, lists);
        SSplitChoice best;
        ASSERT_TRUE(FindBestSplit(lists[0], 0, box, best)) << c.fExpectedSplit;
        // The expected splits are ends of polygons taken over unchanged, so they can be compared
        // exactly. In both cases one polygon ends up below the split and one above.
        EXPECT_EQ(best.x, c.fExpectedSplit) << "normal x " << polygons[0].m_Plane.n[0];
        EXPECT_EQ(best.l, 1);
        EXPECT_EQ(best.u, 1);
    }
}

TEST(SplitTreeTest, PolygonsOverlappingExactlyAlongAnAxisGiveNoSplitThere)
{
    // Both polygons span x from 20 to 80, so no plane across x parts them. Along y they span 0 to
    // 10 and 50 to 60, which leaves a gap for a split.
    const std::vector<CPolygone> polygons = {
        CPolygone({CVertex{20, 0, 0}, CVertex{80, 0, 10}, CVertex{50, 10, 0}}),
        CPolygone({CVertex{20, 50, 50}, CVertex{80, 50, 60}, CVertex{50, 60, 50}}),
    };
    SortedList lists[3];
    SplitTestLists(polygons, lists);
    SSplitChoice best;
    EXPECT_FALSE(FindBestSplit(lists[0], 0, SplitTestBox(), best));
    EXPECT_TRUE(FindBestSplit(lists[1], 1, SplitTestBox(), best)) << "they part along y";
}

TEST(SplitTreeTest, SixteenPolygonsMakeOneCellAndSeventeenAreSplit)
{
    for (int32_t n : {16, 17})
    {
        // Small triangles side by side along x, each in its own slice.
        std::vector<CPolygone> polygons;
        for (int32_t i = 0; i < n; ++i)
        {
            // Polygon i covers x from 2 + 5i to 4 + 5i, so the first two cover 2 to 4 and 7 to 9.
            // A split in a gap cuts no polygon, and the last of 17 ends at 84, still inside the
            // box.
            const float x = 2.0f + float(i) * 5.0f;
            polygons.emplace_back(std::vector<CVertex>{CVertex{x, 0, 0}, CVertex{x + 2, 0, 2}, CVertex{x + 1, 2, 0}});
        }
        SortedList lists[3];
        SplitTestLists(polygons, lists);
        const std::unique_ptr<COctreeNode> pRoot = BuildSplitTree(lists, SplitTestBox(), 16, 256);
        ASSERT_TRUE(pRoot);
        if (n == 16)
            EXPECT_EQ(CountCells(*pRoot), 1) << "no split tried at the cell limit";
        else
            EXPECT_GE(CountCells(*pRoot), 2) << "over the limit a valid split is taken";
    }
}

TEST_F(CollisionBuildTest, OnlyCellFacesOnTheLevelsBoundaryLinkToNothing)
{
    CCollisionBuilder builder;
    AddRoom(builder, 400.0f, 200.0f, 4); // 192 triangles: several cells
    SWorldFileData data;
    ASSERT_TRUE(builder.Build(data));
    ASSERT_GE(data.m_aCells.size(), 2u);
    ASSERT_FALSE(data.m_aZoneEnds.empty());
    EXPECT_EQ(data.m_aZoneEnds.back(), int32_t(data.m_aPolygons.size())) << "the last zone ends the polygons";
    // Each range starts inside out, so the first cell's box always replaces it.
    float afLevel[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    for (const SWorldFileCell& cell : data.m_aCells)
        for (int32_t a = 0; a < 3; ++a)
        {
            afLevel[a * 2] = std::min(afLevel[a * 2], cell.m_afBox[a * 2]);
            afLevel[a * 2 + 1] = std::max(afLevel[a * 2 + 1], cell.m_afBox[a * 2 + 1]);
        }
    int32_t nOuter = 0, nInner = 0;
    for (size_t c = 0; c < data.m_aCells.size(); ++c)
        for (int32_t f = 0; f < 6; ++f)
        {
            const SWorldFileCell& cell = data.m_aCells[c];
            // Face f of a cell lies at m_afBox[f], lowest and highest per axis in turn. The
            // level's bounds are copied from these same values, so exact equality is right.
            const bool bOuter = cell.m_afBox[f] == afLevel[f];
            (bOuter ? nOuter : nInner)++;
            if (bOuter)
                EXPECT_EQ(cell.m_anFaceLinks[f], WORLD_NO_CELL) << "cell " << c << " face " << f;
            else
                EXPECT_NE(cell.m_anFaceLinks[f], WORLD_NO_CELL) << "cell " << c << " face " << f;
        }
    // Both kinds of face must have occurred, otherwise one half of the check above would have
    // passed without testing anything.
    EXPECT_GT(nOuter, 0);
    EXPECT_GT(nInner, 0);
}
