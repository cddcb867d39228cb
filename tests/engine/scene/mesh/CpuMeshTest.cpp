/*
 * Tests a table of CPU meshes whose nodes are added by name and count record. The name of a node
 * decides its flags, and the flags in turn decide which data is posed and whether the node is a
 * primitive shape. The tests cover those flags, the memory layout of a node, the primitives, the
 * limits and the release of meshes that belong to a level. A handle from CpuMeshAllocHandle is
 * touched by CpuMeshGet or by adding a node before the next one is allocated. The fixture creates
 * the arenas before the table and starts with level mode off.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/mesh/CpuMesh.h"

namespace
{

class CpuMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MorvaEngine::CreateMainArena(4 << 20);
        MorvaEngine::CreateLevelArena(4 << 20);
        InitCpuMeshTable(8, 32);
        SetCpuMeshLevelMode(false);
    }
    void TearDown() override { FreeCpuMeshTable(); }

    // Everything but the four counts is zero, so base flags, attributes, material and shape data
    // count only where a test sets them.
    static SCpuMeshNodeRecord Record(uint32_t nV, uint32_t nB, uint32_t nF, uint32_t nC)
    {
        SCpuMeshNodeRecord record;
        std::memset(&record, 0, sizeof record);
        record.m_nVertexCount = nV;
        record.m_nInfluences = nB;
        record.m_nFaceCount = nF;
        record.m_nCornerCount = nC;
        return record;
    }
};

} // namespace

TEST_F(CpuMeshTest, NodeNamesGiveFlags)
{
    struct SCase
    {
        const char* m_pName;
        uint32_t m_nFlags;
    };
    // The expected flags are written as sums of what each part of a name adds. "script" gives 0x80
    // beside "vol" but 0x100 beside "col". The prefix "vol_" is enough on its own, while
    // "Col_wall" and "colwall" give nothing because case and underscore matter.
    const SCase aCases[] = {
        {"col_wall", 0x7},
        {"poly_col_wall", 0x7},
        {"convex_vol_script_door", 0x3 | 0x80},
        {"poly_col_script_lift", 0x7 | 0x100},
        {"sphere_ao_x", 0x10 | 0x1},
        {"box_trigger_a", 0x40 | 0x1000},
        {"house_main", 0x800},
        {"sphere_phy_arm", 0x10},
        {"ao_shadow", 0x1},
        {"nav_floor", 0x200},
        {"capsule_obs_pillar", 0x20 | 0x400},
        {"vol_", 0x3},
        {"Col_wall", 0},
        {"", 0},
        {"colwall", 0},
    };
    const CpuMeshHandle h = CpuMeshAllocHandle();
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(CpuMeshFlagsFromName(c.m_pName), c.m_nFlags) << c.m_pName;
        const int32_t n = CpuMeshAddNode(h, c.m_pName, Record(3, 1, 1, 3));
        ASSERT_GE(n, 0);
        EXPECT_EQ(CpuMeshGetNodeFlags(h, n), c.m_nFlags) << c.m_pName;
        EXPECT_STREQ(CpuMeshGetNodeName(h, n), c.m_pName);
    }
    // The mesh keeps the union of its nodes' flags; the 0x3 and 0x1 cases are already contained in
    // 0x7.
    EXPECT_EQ(CpuMeshGetFlags(h), 0x7u | 0x80 | 0x100 | 0x10 | 0x40 | 0x1000 | 0x800 | 0x200 | 0x20 | 0x400);
}

TEST_F(CpuMeshTest, BaseFlagsAndAttributesCombine)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    SCpuMeshNodeRecord record = Record(3, 1, 1, 3);
    record.m_nBaseFlags = 0x8000;
    record.m_nAttributes = 0x5;
    record.m_nMaterial = 77;
    ASSERT_EQ(CpuMeshAddNode(h, "nav_a", record), 0);
    record.m_nAttributes = 0x30;
    ASSERT_EQ(CpuMeshAddNode(h, "plain", record), 1);
    // The base flags 0x8000 are joined with the 0x200 that "nav" gives.
    EXPECT_EQ(CpuMeshGetNodeFlags(h, 0), 0x8200u);
    // Attributes are gathered over the whole mesh: 0x5 and 0x30 make 0x35.
    EXPECT_EQ(CpuMeshGetAttributes(h), 0x35u);
    EXPECT_EQ(CpuMeshGetNodeMaterial(h, 1), 77u);
    EXPECT_EQ(CpuMeshGetNodeCount(h), 2u);
}

TEST_F(CpuMeshTest, BlockLayout)
{
    uint32_t anOffsets[7];
    uint64_t nTotal = 0;
    CpuMeshNodeLayout(3, 2, 1, 3, anOffsets, &nTotal);
    // Face sizes start at 88 and vertices at 144. Three vertices of 16 bytes end at 192, where the
    // planes start, and one plane of 16 bytes ends the block at 208.
    const uint32_t anExpected[7] = {88, 90, 96, 98, 112, 144, 192};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(anOffsets[i], anExpected[i]) << i;
    EXPECT_EQ(nTotal, 208u);

    const CpuMeshHandle h = CpuMeshAllocHandle();
    ASSERT_EQ(CpuMeshAddNode(h, "col_a", Record(3, 2, 1, 3)), 0);
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, 0);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pNode) % 16, 0u);
    EXPECT_EQ(pNode->m_nVerticesOffset, 144u);
    EXPECT_EQ(pNode->m_nFacePlanesOffset, 192u);
    EXPECT_EQ(pNode->m_nFaceSizesOffset, 88u);
    EXPECT_EQ(pNode->m_nTriangleCount, 1u);
    // Holds because the node itself starts on a 16-byte boundary and 144 is a multiple of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CpuMeshGetNodeVertices(h, 0)) % 16, 0u);
}

TEST_F(CpuMeshTest, PosedBufferOffsets)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    CpuMeshAddNode(h, "col_a", Record(4, 1, 2, 8));  // vertices and planes posed
    CpuMeshAddNode(h, "nav_b", Record(10, 1, 5, 15)); // neither
    CpuMeshAddNode(h, "ao_c", Record(6, 1, 3, 9));    // vertices only
    CpuMeshAddNode(h, "vol_d", Record(2, 1, 1, 3));
    // An offset sums the earlier nodes that pose such data, 16 bytes an element: vertices 4 from
    // col_a and 6 from ao_c give 160, while planes come from col_a alone, 2 giving 32. The 10
    // vertices and 5 faces of nav_b are skipped.
    EXPECT_EQ(CpuMeshGetNode(h, 3)->m_nPosedVertexOffset, 16u * (4 + 6));
    EXPECT_EQ(CpuMeshGetNode(h, 3)->m_nPosedPlaneOffset, 16u * 2);
    // Equal to the offset of node 3, since ao_c adds no planes.
    EXPECT_EQ(CpuMeshGetNode(h, 2)->m_nPosedPlaneOffset, 16u * 2);
}

TEST_F(CpuMeshTest, Primitives)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    SCpuMeshNodeRecord record = Record(99, 7, 99, 99); // counts replaced for primitives
    const float afPosition[3] = {1, 2, 3};
    std::memcpy(record.m_vPosition, afPosition, sizeof afPosition);
    const float afAxes[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(record.m_mBoxAxes, afAxes, sizeof afAxes);
    const float afHalf[3] = {4, 5, 6};
    std::memcpy(record.m_vBoxHalfExtents, afHalf, sizeof afHalf);
    record.m_fSphereRadius = 2.5f;
    record.m_vCapsuleHalfAxis[1] = 10;
    record.m_fCapsuleRadius = 3;
    record.m_anBones[0] = 0x10007; // kept in 16 bits
    record.m_afBoneWeights[0] = 1;

    ASSERT_EQ(CpuMeshAddNode(h, "box_trigger_a", record), 0);
    EXPECT_EQ(CpuMeshGetNodeVertexCount(h, 0), 4u);
    EXPECT_EQ(CpuMeshGetNodeFaceCount(h, 0), 1u);
    float afTransform[12];
    CpuMeshGetNodeTransform(afTransform, h, 0);
    // The rows of the axes become the columns of this 3x4 matrix, and the position (1, 2, 3) fills
    // the last column.
    const float afExpected[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(afTransform[i], afExpected[i]) << i;
    float afFour[4];
    CpuMeshGetNodeShapeParams(afFour, h, 0);
    EXPECT_EQ(afFour[0], 4);
    EXPECT_EQ(afFour[1], 5);
    EXPECT_EQ(afFour[2], 6);
    EXPECT_EQ(afFour[3], 0);
    CpuMeshGetNodeAxis(afFour, h, 0);
    EXPECT_EQ(afFour[1], 1);
    // A direction has 0 in the fourth component, while the position read further down has 1.
    EXPECT_EQ(afFour[3], 0);
    // 0x10007 cut to its low 16 bits is 7.
    EXPECT_EQ(CpuMeshGetNodeBoneNumbers(h, 0)[12], 7);
    EXPECT_EQ(CpuMeshGetNodeBoneWeights(h, 0)[12], 1);

    ASSERT_EQ(CpuMeshAddNode(h, "sphere_phy_arm", record), 1);
    EXPECT_EQ(CpuMeshGetNodeRadius(h, 1), 2.5f);
    CpuMeshGetNodePosition(afFour, h, 1);
    EXPECT_EQ(afFour[2], 3);
    EXPECT_EQ(afFour[3], 1);

    ASSERT_EQ(CpuMeshAddNode(h, "capsule_x", record), 2);
    // A capsule is stored as two end points, the centre plus and minus the half axis: in y, 2 + 10
    // = 12 and 2 - 10 = -8. Vertices are four floats apart, so index 5 is the y of the second one.
    const float* pVertices = CpuMeshGetNodeVertices(h, 2);
    EXPECT_EQ(pVertices[1], 12);
    EXPECT_EQ(pVertices[5], -8);
    EXPECT_EQ(CpuMeshGetNodeRadius(h, 2), 3);
    CpuMeshGetNodeTransform(afTransform, h, 2); // two vertices only: the missing axes read as zeros
    EXPECT_EQ(afTransform[4], -8);               // X column: vertex 1
    EXPECT_EQ(afTransform[1], 0);
    EXPECT_EQ(afTransform[6], 0);
    EXPECT_EQ(afTransform[7], 12);               // position column: vertex 0
    // The buffer still holds the sphere's position with x = 1, so the 0 shows that a bad index
    // clears the output.
    CpuMeshGetNodePosition(afFour, h, 9); // no such node
    EXPECT_EQ(afFour[0], 0);
}

TEST_F(CpuMeshTest, HandlesWrapAndAreChecked)
{
    EXPECT_EQ(CpuMeshAllocHandle(), 0);
    CpuMeshGet(0);
    EXPECT_EQ(CpuMeshAllocHandle(), 1);
    CpuMeshGet(1);
    EXPECT_EQ(CpuMeshAllocHandle(), 2);
    CpuMeshGet(2);

    // Eight slots make 0 to 7 valid. Outside that range, or for a node that does not exist, the
    // getters answer null or 0 and adding gives -1.
    EXPECT_EQ(CpuMeshGet(-1), nullptr);
    EXPECT_EQ(CpuMeshGet(8), nullptr);
    EXPECT_EQ(CpuMeshGetNodeCount(100), 0u);
    EXPECT_EQ(CpuMeshGetNodeName(0, 5), nullptr);
    EXPECT_EQ(CpuMeshAddNode(-1, "col_a", Record(3, 1, 1, 3)), -1);
    EXPECT_EQ(CpuMeshAddNode(0, nullptr, Record(3, 1, 1, 3)), -1);
    EXPECT_EQ(CpuMeshGetNodeFlags(0, -1), 0u);

    // the level's meshes go at a level close; their slots are found again once the search wraps
    RecordCpuMeshLevelStart(); // highest used: 2
    SetCpuMeshLevelMode(true);
    for (int i = 0; i < 5; ++i)
        CpuMeshGet(CpuMeshAllocHandle()); // 3..7
    EXPECT_EQ(CpuMeshGetUsedCount(), 8);
    EXPECT_EQ(CpuMeshAllocHandle(), -1); // full
    ReleaseLevelCpuMeshes();
    EXPECT_EQ(CpuMeshGetUsedCount(), 3);
    // The arena is reset only after the release, so the slots have let go of the level's meshes
    // before its memory is reused.
    MorvaEngine::GetLevelArena()->Reset();
    const CpuMeshHandle h = CpuMeshAllocHandle();
    // The search need not begin at the first free slot, so the test asks only that the kept slots
    // 0 to 2 are not handed out.
    EXPECT_GE(h, 3);
    EXPECT_EQ(CpuMeshGetNodeCount(h), 0u); // a released handle reads as a new empty record
}

TEST_F(CpuMeshTest, NodeLimitAndOversizedNodes)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    for (uint32_t i = 0; i < static_cast<uint32_t>(kCpuMeshMaxNodes); ++i)
        ASSERT_EQ(CpuMeshAddNode(h, "n", Record(1, 1, 1, 1)), static_cast<int32_t>(i));
    EXPECT_EQ(CpuMeshAddNode(h, "n", Record(1, 1, 1, 1)), -1); // the 257th
    EXPECT_EQ(CpuMeshGetNodeCount(h), static_cast<uint32_t>(kCpuMeshMaxNodes));

    const CpuMeshHandle h2 = CpuMeshAllocHandle();
    // With counts this large a size computed in 32 bits would wrap to something small, so the node
    // must be refused.
    EXPECT_EQ(CpuMeshAddNode(h2, "col_huge", Record(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)), -1);
    // The vertices alone need 2^20 times 16 bytes, 16 MiB, against an arena of 4 MiB.
    EXPECT_EQ(CpuMeshAddNode(h2, "col_big", Record(1u << 20, 4, 1u << 20, 3u << 20)), -1); // past the arena

    const std::string sLong(400, 'x');
    // Index 0 shows that the two refused nodes left no trace in the mesh.
    ASSERT_EQ(CpuMeshAddNode(h2, sLong.c_str(), Record(1, 1, 1, 1)), 0);
    EXPECT_EQ(std::strlen(CpuMeshGetNodeName(h2, 0)), kCpuMeshNodeNameMax);
}

TEST_F(CpuMeshTest, FollowsLevelResourceSwitch)
{
    // The switch is global, so its state is saved here and put back at the end.
    const bool bWas = IsLevelResourceMode();
    CpuMeshGet(CpuMeshAllocHandle()); // slot 0 before the level
    SetLevelResourceMode(true);
    EXPECT_TRUE(IsCpuMeshLevelMode());
    const CpuMeshHandle h = CpuMeshAllocHandle();
    CpuMeshGet(h);
    ReleaseLevelCpuMeshes();
    // No level start is recorded here by hand: turning the switch on must mark it, so that the
    // mesh in slot 0 survives.
    EXPECT_EQ(CpuMeshGetUsedCount(), 1);
    SetLevelResourceMode(false);
    EXPECT_FALSE(IsCpuMeshLevelMode());
    SetLevelResourceMode(bWas);
    // Restoring the switch may turn mesh level mode on again, so it is set to off explicitly
    // afterwards.
    SetCpuMeshLevelMode(false);
}
