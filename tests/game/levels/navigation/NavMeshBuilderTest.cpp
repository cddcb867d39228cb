#include "game/levels/navigation/NavMeshBuilder.h"

#include "engine/foundation/MixedAllocator.h"
#include "engine/scene/CpuMesh.h"
#include "engine/scene/MeshTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
SCpuMeshNodeRecord Record(uint32_t nV, uint32_t nF, uint32_t nC)
{
    SCpuMeshNodeRecord record;
    std::memset(&record, 0, sizeof record);
    record.m_nVertexCount = nV;
    record.m_nInfluences = 1;
    record.m_nFaceCount = nF;
    record.m_nCornerCount = nC;
    return record;
}

// Fills a node's vertices (x, y, z each), face sizes and indices.
void FillNode(CpuMeshHandle h, int32_t nNode, const std::vector<float>& xyz, const std::vector<uint8_t>& sizes,
              const std::vector<uint16_t>& indices)
{
    auto* pVerts = const_cast<float*>(CpuMeshGetNodeVertices(h, nNode));
    for (size_t i = 0; i < xyz.size() / 3; ++i)
    {
        std::memcpy(&pVerts[i * 4], &xyz[i * 3], 3 * sizeof(float));
        pVerts[i * 4 + 3] = 1.0f;
    }
    std::memcpy(const_cast<uint8_t*>(CpuMeshGetNodeFaceSizes(h, nNode)), sizes.data(), sizes.size());
    std::memcpy(const_cast<uint16_t*>(CpuMeshGetNodeIndices(h, nNode)), indices.data(), indices.size() * 2);
}

class NavMeshBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MorvaEngine::CreateMainArena(4 << 20);
        ASSERT_TRUE(InitCpuMeshTable(8, 32));
        SetCpuMeshLevelMode(false);
        ASSERT_TRUE(InitMeshTable(16, 4));
    }
    void TearDown() override
    {
        MeshReleaseTable();
        FreeCpuMeshTable();
    }
    CNavMeshManager m_Manager;
};
} // namespace

TEST_F(NavMeshBuilderTest, ItemGeometryGivesTrianglesAndVolumes)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    // A quad, a face indexing past the node's five vertices, and a triangle.
    ASSERT_EQ(CpuMeshAddNode(h, "nav_floor", Record(5, 3, 10)), 0);
    FillNode(h, 0, {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0, 5, 0, 20}, {4, 3, 3}, {0, 1, 2, 3, 0, 1, 9, 1, 2, 4});
    ASSERT_EQ(CpuMeshAddNode(h, "obs_crate", Record(4, 1, 4)), 1);
    FillNode(h, 1, {0, 0, 0, 0, 50, 10, 10, 0, 10, 10, 50, 0}, {4}, {0, 1, 2, 3});
    ASSERT_EQ(CpuMeshAddNode(h, "sphere_obs_ball", Record(1, 1, 1)), 2);
    ASSERT_EQ(CpuMeshAddNode(h, "col_wall", Record(3, 1, 3)), 3);
    SMeshRecordDesc desc;
    desc.m_nCpuMesh = h;
    const int32_t nMesh = MeshAddRecord(desc);
    ASSERT_GE(nMesh, 0);

    CNavMeshBuilder builder(m_Manager);
    const float rotation[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float position[3] = {100, 5, 200};
    const float scale[3] = {2, 1, 2};
    ASSERT_TRUE(builder.AddItemGeometry(nMesh, position, rotation, scale, true, true));
    ASSERT_EQ(builder.GetVertexCount(), 5);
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
    EXPECT_FLOAT_EQ(volume.fLowestY, 5.0f);
    EXPECT_FLOAT_EQ(volume.fHighestY, 55.0f);

    // A second item's indices follow the first's vertices.
    ASSERT_TRUE(builder.AddItemGeometry(nMesh, position, rotation, scale, true, false));
    EXPECT_EQ(builder.GetTriangles()[9], 5);
    EXPECT_EQ(builder.GetConvexVolumeCount(), 1);
    EXPECT_FALSE(builder.AddItemGeometry(nMesh + 1, position, rotation, scale, true, true));
    builder.Clear();
    EXPECT_EQ(builder.GetTriangleCount(), 0);
    EXPECT_FALSE(builder.BuildTiledNavigation()) << "nothing to build";
}
