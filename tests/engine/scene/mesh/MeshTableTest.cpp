/*
 * Tests of the mesh table without mesh files: descriptions are filled in by hand, passed to the
 * setters, and read back through the accessors or through the draws and buffers that the GPU
 * recorder kept. The header goes in before the sub-meshes, because it sets the count that their
 * numbers are checked against. The table, the pending buffer list and the recorder are global, so
 * the test that changes the recorder's view mask sets it back. The last test covers just the
 * matrix-to-quaternion conversion.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/MeshStream.h"
#include "MeshTestFixture.h"

namespace
{
using MeshTableTest = AssetTablesTest;

// -1 marks an element as unused; a test then gives slot numbers to the ones it needs. 0 cannot
// serve for that, since it is the position's slot.
SMeshLodDesc LodDesc(int32_t nSubMesh)
{
    SMeshLodDesc d;
    d.m_nSubMesh = nSubMesh;
    for (int32_t& n : d.m_aSlots)
        n = -1;
    return d;
}
} // namespace

TEST_F(MeshTableTest, RecordsAreMadeOnFirstUseAndHandlesChecked)
{
    EXPECT_EQ(MeshGetSubMeshCount(5), 0u);
    EXPECT_EQ(MeshGetCpuMesh(5), -1);
    EXPECT_EQ(MeshGetHierarchy(5), -1);
    EXPECT_NE(MeshGetRecord(5), nullptr);
    EXPECT_EQ(MeshGetSubMeshIndexCount(-1, 0), 0u);
    // Outside the table: no record, a log line.
    const int nLogs = GetAssetLogCount();
    // The table was set up for 64 records, numbered 0 to 63, so 64 is the first number refused.
    EXPECT_EQ(MeshGetRecord(64), nullptr);
    EXPECT_EQ(MeshGetSubMeshMaterial(1000, 0), -1);
    EXPECT_GT(GetAssetLogCount(), nLogs);
    // The same counts again only reset the counters.
    RenderRecord record;
    record.m_nViewMask = 1;
    MeshSubmitDraw(5, &record, 1, nullptr);
    EXPECT_EQ(MeshGetDrawCounter(5), 1);
    ASSERT_TRUE(InitMeshTable(64, 4));
    EXPECT_EQ(MeshGetDrawCounter(5), 0);
    EXPECT_NE(MeshGetRecord(5), nullptr);
    EXPECT_EQ(MeshGetAuxTable()[3], -1);
}

TEST_F(MeshTableTest, SubMeshDescriptions)
{
    SMeshHeader header;
    header.m_nSubMeshCount = 2;
    header.m_fRadius = 8;
    ASSERT_TRUE(MeshSetHeader(1, header));
    EXPECT_FLOAT_EQ(MeshGetRecord(1)->m_fRadiusQuarter, 2.0f);

    SMeshLodDesc d = LodDesc(0);
    d.m_aSlots[0] = 0;
    d.m_aSlots[1] = 9;
    // Both elements get the same bias, so the different biases read back below come from their
    // slots, 0 and 9.
    const float aBias[2][4] = {{2.25f, -0.75f, 1.0f, 0}, {2.25f, -0.75f, 1.0f, 0}};
    std::memcpy(d.m_aBias[0], aBias[0], 16);
    std::memcpy(d.m_aBias[1], aBias[1], 16);
    d.m_aScale[1][0] = 3.0f;
    const uint32_t aPairs[1][2] = {{30, 10}};
    d.m_nLodCount = 1;
    d.m_pLodPairs = aPairs;
    ASSERT_TRUE(MeshSetSubMeshFromLod(1, d));
    float scale[4], bias[4];
    MeshGetSubMeshBounds(1, 0, scale, bias);
    EXPECT_FLOAT_EQ(bias[0], 2.25f); // positions keep their bias
    MeshGetSubMeshBounds2(1, 0, scale, bias);
    EXPECT_FLOAT_EQ(scale[0], 3.0f);
    EXPECT_FLOAT_EQ(bias[0], 0.25f); // texture coordinates keep the fractional part
    // The whole part is taken off with floor: -0.75 - (-1) = 0.25. Cutting off the digits before
    // the point would have left -0.75.
    EXPECT_FLOAT_EQ(bias[1], 0.25f);
    EXPECT_EQ(MeshGetSubMeshTriangleCount(1, 0, 0), 10);
    EXPECT_EQ(MeshGetSubMeshVertexCount(1, 0, 0), 30);
    EXPECT_EQ(MeshGetSubMeshTriangleCountA(1, 0, 0), 0);

    // A sub-mesh number equal to the count changes nothing.
    SMeshLodDesc beyond = LodDesc(2);
    EXPECT_FALSE(MeshSetSubMeshFromLod(1, beyond));
    EXPECT_EQ(MeshGetSubMeshCount(1), 2u);

    // A packed sub-mesh without entries answers the defaults.
    SMeshPackedDesc packed;
    packed.m_nSubMesh = 1;
    packed.m_nLastTriangleA = 40;
    ASSERT_TRUE(MeshSetSubMeshFromPacked(1, packed));
    EXPECT_EQ(MeshGetSubMeshFirstVertex(1, 1, 0), 0);
    EXPECT_EQ(MeshGetSubMeshVertexCount(1, 1, 0), 128000);
    const uint32_t aEntries[1][8] = {{0, 5, 1, 2, 3, 4, 6, 7}};
    packed.m_nEntryCount = 1;
    packed.m_pEntries = aEntries;
    ASSERT_TRUE(MeshSetSubMeshFromPacked(1, packed));
    EXPECT_EQ(MeshGetSubMeshFirstTriangleA(1, 1, 0), 36);
    EXPECT_EQ(MeshGetSubMeshVertexCountA(1, 1, 0), 2);
    EXPECT_EQ(MeshGetSubMeshFirstVertex(1, 1, 0), 6);
}

TEST_F(MeshTableTest, DrawsCullOnlyRigidSubMeshes)
{
    SMeshHeader header;
    header.m_nSubMeshCount = 3;
    ASSERT_TRUE(MeshSetHeader(2, header));
    const int32_t aRigid[1] = {1}, aSkinned[2] = {0, 1};
    for (int s = 0; s < 3; ++s)
    {
        SMeshPackedDesc d;
        d.m_nSubMesh = s;
        d.m_nPassMask = s == 2 ? 2u : 1u;
        // One palette entry means the sub-mesh follows a single bone and can be culled by where
        // that bone puts it; two make it skinned.
        d.m_pPalette = s == 0 ? aRigid : aSkinned;
        d.m_nPaletteSize = s == 0 ? 1 : 2;
        d.m_vExtents[0] = d.m_vExtents[1] = d.m_vExtents[2] = 1;
        ASSERT_TRUE(MeshSetSubMeshFromPacked(2, d));
    }
    // Two matrices of three rows by four: bone 0 is the identity, bone 1 is moved 100 along x
    // (float 12 + 3).
    const float aBones[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
    RenderRecord record;
    record.m_nViewMask = 3;
    record.m_pBoneMatrices = aBones;
    record.m_nBoneMatrixCount = 2;
    record.m_fFarCull = 50;
    CSceneGpuRecorder* pGpu = GetSceneGpuRecorder();
    // Stands for the result of the box test: view 0 is cleared, so a mask of 3 comes down to 2.
    pGpu->m_nViewMask = 0xFFFFFFFE;
    // Pass mask 1 leaves out sub-mesh 2, whose mask is 2, so two of the three are drawn.
    MeshSubmitDraw(2, &record, 1, nullptr);
    // Sub-mesh 0 sits at x = 100: beyond the far distance for view 0, and the box test clears bit 0 too.
    ASSERT_EQ(pGpu->GetDrawCount(), 2);
    EXPECT_EQ(pGpu->GetDraw(0)->m_nSubMesh, 0);
    EXPECT_EQ(pGpu->GetDraw(0)->m_nViewMask, 2u);
    EXPECT_FLOAT_EQ(pGpu->GetDraw(0)->m_vCentre[0], 100.0f);
    EXPECT_EQ(pGpu->GetDraw(1)->m_nSubMesh, 1);
    EXPECT_EQ(pGpu->GetDraw(1)->m_nViewMask, 3u); // skinned: never culled
    const uint8_t aHidden[3] = {1, 0, 0};
    pGpu->Clear();
    // Pass mask 3 admits all three sub-meshes and the hidden flag takes out sub-mesh 0, so the
    // count is two again for another reason.
    MeshSubmitDraw(2, &record, 3, aHidden);
    EXPECT_EQ(pGpu->GetDrawCount(), 2);
    pGpu->m_nViewMask = 0xFFFFFFFF;
}

TEST_F(MeshTableTest, PendingBuffersAndLevelRelease)
{
    SMeshHeader header;
    header.m_nSubMeshCount = 1;
    SMeshLodDesc d = LodDesc(0);
    d.m_aSlots[0] = 0;
    d.m_nSourceStride = 16;
    const uint32_t aPairs[1][2] = {{4, 2}};
    d.m_nLodCount = 1;
    d.m_pLodPairs = aPairs;
    ASSERT_TRUE(MeshSetupStreams(3, header));
    ASSERT_TRUE(MeshSetupSubMeshStreams(3, d, false));
    uint8_t* p = MeshRequestVertexBuffer(3, 0, 0);
    ASSERT_NE(p, nullptr);
    // A second request for the same buffer gets the same memory and adds a reference instead of a
    // second pending entry.
    EXPECT_EQ(MeshRequestVertexBuffer(3, 0, 0), p);
    EXPECT_EQ(MeshGetPendingCount(), 1);
    EXPECT_EQ(MeshGetPendingReferences(p), 2);
    ASSERT_TRUE(MeshFlushPendingBuffers());
    EXPECT_EQ(MeshGetPendingCount(), 0);
    SMeshVertexStream s;
    ASSERT_TRUE(MeshGetVertexStream(3, 0, 0, 0, &s));
    EXPECT_EQ(s.m_nStride, 16u);
    EXPECT_EQ(GetSceneGpuRecorder()->FindBuffer(s.m_pBuffer)->m_nCount, 4u);
    EXPECT_EQ(MeshRequestVertexBuffer(3, 0, 0), nullptr); // uploaded: no CPU memory left

    // The pending list refuses its 33rd entry.
    header.m_nSubMeshCount = 33;
    // The flush above emptied the list, so the first 32 requests fit and the last is the one
    // refused.
    ASSERT_TRUE(MeshSetupStreams(4, header));
    int nRefused = 0;
    for (int i = 0; i < 33; ++i)
    {
        SMeshLodDesc e = d;
        e.m_nSubMesh = i;
        ASSERT_TRUE(MeshSetupSubMeshStreams(4, e, false));
        nRefused += MeshRequestVertexBuffer(4, i, 0) ? 0 : 1;
    }
    EXPECT_EQ(nRefused, 1);
    EXPECT_EQ(MeshGetPendingCount(), 32);
    MeshFlushPendingBuffers();

    // Level release forgets the meshes from the level start on.
    SMeshRecordDesc desc;
    const MeshHandle hKeep = MeshAddRecord(desc);
    MeshBeginLevel();
    const MeshHandle hLevel = MeshAddRecord(desc);
    EXPECT_GT(hLevel, hKeep);
    MeshSetName(hLevel, "level");
    MeshReleaseLevelMeshes();
    EXPECT_EQ(MeshGetName(hLevel), nullptr);
    EXPECT_NE(MeshGetRecord(hKeep), nullptr);
}

TEST_F(MeshTableTest, MatrixToQuaternionCases)
{
    struct SCase
    {
        float m_aAxis[3];
        float m_fAngle;
    };
    // The cases make different parts of the quaternion the largest: w at 0.5, x at 3.0, y at 3.1,
    // z at 3.14159. Near pi w is almost 0 (cos 1.5 is about 0.07), so a method that divides by w
    // would lose precision there.
    const SCase aCases[] = {{{0, 0, 1}, 0.5f}, {{1, 0, 0}, 3.0f}, {{0, 1, 0}, 3.1f}, {{0, 0, 1}, 3.14159f}, {{0.6f, 0.8f, 0}, 2.0f}};
    for (const SCase& c : aCases)
    {
        const float x = c.m_aAxis[0], y = c.m_aAxis[1], z = c.m_aAxis[2];
        const float s = std::sin(c.m_fAngle / 2), w = std::cos(c.m_fAngle / 2);
        const float q[4] = {x * s, y * s, z * s, w};
        // Row-major rotation of the quaternion.
        const float m[9] = {1 - 2 * (q[1] * q[1] + q[2] * q[2]), 2 * (q[0] * q[1] - q[2] * q[3]), 2 * (q[0] * q[2] + q[1] * q[3]),
                            2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[0] * q[0] + q[2] * q[2]), 2 * (q[1] * q[2] - q[0] * q[3]),
                            2 * (q[0] * q[2] - q[1] * q[3]), 2 * (q[1] * q[2] + q[0] * q[3]), 1 - 2 * (q[0] * q[0] + q[1] * q[1])};
        float r[4];
        MatrixToQuaternion(r, m);
        // q and -q are the same rotation, so the sign of the dot product decides whether r is
        // flipped before comparing.
        const float fSign = r[3] * q[3] + r[0] * q[0] + r[1] * q[1] + r[2] * q[2] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i] * fSign, q[i], 1e-4f) << c.m_fAngle;
    }
}
