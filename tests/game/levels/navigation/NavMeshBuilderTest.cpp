/*
 * Checks how an item's mesh turns into input for the navigation build. A CPU mesh with four nodes
 * is put together, added with a turn, a scale and an offset, and the builder's vertices, indices
 * and obstacle volumes are compared with values worked out by hand. The same builder then takes
 * the item again, refuses an unknown mesh and is cleared.
 */
#include "game/levels/navigation/NavMeshBuilder.h"

#include "game/levels/CpuMeshFixture.h"

using NavMeshBuilderTest = levelstest::CCpuMeshTest;

TEST_F(NavMeshBuilderTest, ItemGeometryGivesTrianglesAndVolumes)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    using levelstest::AddFilledNode;
    // A quad, a face indexing past the node's five vertices, and a triangle.
    ASSERT_EQ(AddFilledNode(h, "nav_floor", {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0, 5, 0, 20}, {4, 3, 3},
                            {0, 1, 2, 3, 0, 1, 9, 1, 2, 4}),
              0);
    ASSERT_EQ(AddFilledNode(h, "obs_crate", {0, 0, 0, 0, 50, 10, 10, 0, 10, 10, 50, 0}, {4}, {0, 1, 2, 3}), 1);
    ASSERT_EQ(CpuMeshAddNode(h, "sphere_obs_ball", levelstest::NodeRecord(1, 1, 1)), 2);
    ASSERT_EQ(AddFilledNode(h, "col_wall", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}), 3);
    const int32_t nMesh = AddMesh(h);
    ASSERT_GE(nMesh, 0);

    CNavMeshManager manager;
    CNavMeshBuilder builder(manager);
    const float rotation[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float position[3] = {100, 5, 200};
    const float scale[3] = {2, 1, 2};
    ASSERT_TRUE(builder.AddItemGeometry(nMesh, position, rotation, scale, true, true));
    ASSERT_EQ(builder.GetVertexCount(), 5);
    // The quad 0 1 2 3 splits along its 1-3 diagonal into 0 1 3 and 1 2 3. Index 9 in the second
    // face has no vertex, so that face alone is dropped.
    ASSERT_EQ(builder.GetTriangleCount(), 3) << "the quad's two and the triangle; the bad face is skipped";
    const int32_t* t = builder.GetTriangles();
    const int32_t expected[9] = {0, 1, 3, 1, 2, 3, 1, 2, 4};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(t[i], expected[i]) << i;
    // Vertex 2 (10, 0, 10): scaled (20, 0, 20), its x row turns to -z and z row to +x.
    const float* v = &builder.GetVertices()[6];
    EXPECT_FLOAT_EQ(v[0], 100 + 20);
    EXPECT_FLOAT_EQ(v[1], 5);
    EXPECT_FLOAT_EQ(v[2], 200 - 20);
    ASSERT_EQ(builder.GetConvexVolumeCount(), 1) << "only the plain obstacle node";
    const SConvexVolume& volume = builder.GetConvexVolume(0);
    EXPECT_EQ(volume.nHullCount, 4);
    // The node's heights of 0 and 50 are scaled by 1 and moved up by 5.
    EXPECT_FLOAT_EQ(volume.fLowestY, 5.0f);
    EXPECT_FLOAT_EQ(volume.fHighestY, 55.0f);

    // A second item's indices follow the first's vertices.
    ASSERT_TRUE(builder.AddItemGeometry(nMesh, position, rotation, scale, true, false));
    // Index 9 opens the fourth triangle: the node's vertex 0 is now 5, after the first item's five
    // vertices. With the last argument false the volume count stays at 1.
    EXPECT_EQ(builder.GetTriangles()[9], 5);
    EXPECT_EQ(builder.GetConvexVolumeCount(), 1);
    EXPECT_FALSE(builder.AddItemGeometry(nMesh + 1, position, rotation, scale, true, true));
    builder.Clear();
    EXPECT_EQ(builder.GetTriangleCount(), 0);
    EXPECT_FALSE(builder.BuildTiledNavigation()) << "nothing to build";
}
