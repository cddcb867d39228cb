/*
 * Checks segment collision, per-frame posing, hit lists and debug drawing against one hand-built
 * box whose answers can be worked out on paper. A render record ties the box to a single bone
 * matrix and a bounding sphere. Collision calls fill a list ordered by t, the fraction of the way
 * along the segment, which the tests flatten to plain numbers. Posed vertices are kept under the
 * frame number, so a new pose shows only after the frame counter moves.
 */
#include <cstring>
#include <vector>

#include "engine/scene/mesh/PosedCpuMesh.h"
#include "engine/scene/world/Rasterizer.h"
#include "MeshTestFixture.h"

namespace
{
const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Indices into kCorners, counter-clockwise seen from outside. Face f belongs to row f of kPlanes,
// so both tables must keep the same order.
const uint16_t kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
// Outward normal and distance, with n.p + d = 0 on the face: for z = 1 the second row gives 1 * 1
// - 1 = 0.
const float kPlanes[6][4] = {{0, 0, -1, -1}, {0, 0, 1, -1}, {0, -1, 0, -1}, {0, 1, 0, -1}, {-1, 0, 0, -1}, {1, 0, 0, -1}};

class PosedCpuMeshTest : public AssetTablesTest
{
protected:
    // A closed box node bound to bone 0; bReversed runs every face the other way round.
    CpuMeshHandle MakeBox(bool bReversed, const char* szName = "poly_col_box")
    {
        const CpuMeshHandle h = CpuMeshAllocHandle();
        SCpuMeshNodeRecord r{};
        r.m_nVertexCount = 8;
        r.m_nInfluences = 1;
        r.m_nFaceCount = 6;
        r.m_nCornerCount = 24;
        const int32_t n = CpuMeshAddNode(h, szName, r);
        EXPECT_EQ(n, 0);
        SCpuMeshNode* p = CpuMeshGet(h)->m_apNodes[n];
        // The node's arrays are reached by byte offsets from the node's own start, read back after
        // it was added with its counts.
        uint8_t* b = reinterpret_cast<uint8_t*>(p);
        auto* pVertices = reinterpret_cast<float*>(b + p->m_nVerticesOffset);
        for (int v = 0; v < 8; ++v)
        {
            std::memcpy(pVertices + v * 4, kCorners[v], 12);
            pVertices[v * 4 + 3] = 1.0f;
            reinterpret_cast<uint16_t*>(b + p->m_nBoneNumbersOffset)[v] = 0;
            reinterpret_cast<float*>(b + p->m_nBoneWeightsOffset)[v] = 1.0f;
        }
        for (int f = 0; f < 6; ++f)
        {
            b[p->m_nFaceSizesOffset + f] = 4;
            reinterpret_cast<uint16_t*>(b + p->m_nFaceStartsOffset)[f] = uint16_t(f * 4);
            // 3 - k turns face 1 from 4, 5, 6, 7 into 7, 6, 5, 4; the planes below stay the same
            // for both windings.
            for (int k = 0; k < 4; ++k)
                reinterpret_cast<uint16_t*>(b + p->m_nFaceIndicesOffset)[f * 4 + k] = kFaces[f][bReversed ? 3 - k : k];
            std::memcpy(reinterpret_cast<float*>(b + p->m_nFacePlanesOffset) + f * 4, kPlanes[f], 16);
        }
        return h;
    }
    RenderRecord Record(CpuMeshHandle h)
    {
        RenderRecord r;
        r.m_nCpuMesh = h;
        // The record points at the fixture's matrix, so a later change of m_aBone reaches it,
        // while the sphere centre below is taken once, at this call.
        r.m_pBoneMatrices = m_aBone;
        r.m_nBoneMatrixCount = 1;
        r.m_fSphereRadius = 3;
        r.m_vSphereCentre[0] = m_aBone[3];
        return r;
    }
    static std::vector<float> Ts(const HitList* p)
    {
        std::vector<float> a;
        for (const HitEntry* e = p ? p->m_pFirst : nullptr; e; e = e->m_pNext)
            a.push_back(e->m_fT);
        return a;
    }
    // A bone carrying the box to x = 10.
    float m_aBone[12] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
};
} // namespace

TEST_F(PosedCpuMeshTest, SegmentThroughABoxGivesTwoHitsNearestFirst)
{
    RenderRecord r = Record(MakeBox(false));
    // z runs from 5 to -5 over a length of 10, so the faces at z = 1 and z = -1 are met at t = 4 /
    // 10 and 6 / 10.
    const float S[3] = {10, 0.2f, 5}, E[3] = {10, 0.2f, -5};
    HitList* pList = nullptr;
    EXPECT_EQ(CollideSegmentWithRecord(S, E, &r, &pList, nullptr, true, false), 2);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->m_pOwner, &r);
    const std::vector<float> t = Ts(pList);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0], 0.4f, 1e-5f);
    EXPECT_NEAR(t[1], 0.6f, 1e-5f);
    EXPECT_NEAR(pList->m_pFirst->m_vPoint[2], 1.0f, 1e-5f);
    EXPECT_NEAR(pList->m_pFirst->m_vPlane[2], 1.0f, 1e-5f); // the +z face, posed
    EXPECT_EQ(pList->m_pFirst->m_nFace, 1);
    EXPECT_EQ(pList->m_pFirst->m_aValues[0], -1);

    // Starting and ending inside: one hit at the start, face -1.
    const float S2[3] = {10.5f, 0, 0}, E2[3] = {9.5f, 0.2f, 0.1f};
    HitList* pInside = nullptr;
    EXPECT_EQ(CpuMeshCollideSegment(&r, S2, E2, 1.0f, &pInside, nullptr, false), 1);
    ASSERT_EQ(Ts(pInside).size(), 1u);
    EXPECT_EQ(pInside->m_pFirst->m_fT, 0.0f);
    EXPECT_EQ(pInside->m_pFirst->m_nFace, -1);

    // One-sided: a face is crossed from one side only, so either winding keeps one of the two faces.
    RenderRecord reversed = Record(MakeBox(true));
    HitList* pA = nullptr;
    HitList* pB = nullptr;
    const int32_t nA = CollideSegmentWithRecord(S, E, &r, &pA, nullptr, false, true);
    const int32_t nB = CollideSegmentWithRecord(S, E, &reversed, &pB, nullptr, false, true);
    // The first call counted 2 on one box; a sum of 2 with nA at 1 shows that each winding gives
    // exactly one.
    EXPECT_EQ(nA + nB, 2);
    EXPECT_EQ(nA, 1);
}

TEST_F(PosedCpuMeshTest, PosingHappensOncePerFrame)
{
    CRasterizer rasterizer(16);
    rasterizer.m_nFrameCounter = 5;
    RenderRecord r = Record(MakeBox(false));
    const float* p = GetPosedVertices(&r, 0);
    ASSERT_NE(p, nullptr);
    // Corner 0 has x = -1, plus the bone's 10.
    EXPECT_FLOAT_EQ(p[0], 9.0f);
    EXPECT_EQ(r.m_nPoseStamp, 5);
    m_aBone[3] = 20; // moved within the frame: the pose of this frame stays
    EXPECT_FLOAT_EQ(GetPosedVertices(&r, 0)[0], 9.0f);
    rasterizer.m_nFrameCounter = 6;
    EXPECT_FLOAT_EQ(GetPosedVertices(&r, 0)[0], 19.0f);
    // Plane 5, fourth value: the unposed distance -1 less the 20 moved along the normal.
    EXPECT_NEAR(GetPosedPlanes(&r, 0)[4 * 5 + 3], -21.0f, 1e-5f); // +x face at x = 21
    // A bone number beyond the record's matrices poses as identity.
    r.m_nBoneMatrixCount = 0;
    // Without a new frame number the pose kept from frame 6, at 19, would come back.
    rasterizer.m_nFrameCounter = 7;
    EXPECT_FLOAT_EQ(GetPosedVertices(&r, 0)[0], -1.0f);
}

TEST_F(PosedCpuMeshTest, HitListCapacities)
{
    auto Insert = [](HitList& list, std::initializer_list<float> ts) {
        for (float t : ts)
        {
            HitEntry h{};
            h.m_fT = t;
            HitListInsert(&list, h, nullptr);
        }
    };
    // The nearest hit, t = 1, arrives second, first and last, and must survive each time.
    for (const std::vector<float>& order : {std::vector<float>{5, 1, 3}, std::vector<float>{1, 3, 5}, std::vector<float>{3, 5, 1}})
    {
        HitList one;
        one.m_nCapacity = 1;
        for (float t : order)
            Insert(one, {t});
        EXPECT_EQ(Ts(&one), std::vector<float>({1}));
    }
    HitList three;
    three.m_nCapacity = 3;
    Insert(three, {5, 1, 3});
    // The list is full and 6 lies beyond its last hit, so it is dropped; 2 below goes in and
    // pushes 5 out.
    Insert(three, {6});
    EXPECT_EQ(Ts(&three), std::vector<float>({1, 3, 5}));
    Insert(three, {2});
    EXPECT_EQ(Ts(&three), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(three.m_nCount, 3u);
    // Equal t: the new hit goes after the one already there; a bump buffer that runs out adds nothing.
    uint8_t aBuffer[sizeof(HitEntry) * 2 + 16];
    // Room for two entries; the 16 spare bytes are too few for a third, so t = 1 is lost although
    // it would have come first.
    SHitAllocator bump{nullptr, aBuffer, aBuffer + sizeof(aBuffer)};
    HitList open;
    for (float t : {2.0f, 2.0f, 1.0f})
    {
        HitEntry h{};
        h.m_fT = t;
        // The count at insertion numbers the hits 0 and 1, which tells the two with equal t apart.
        h.m_nNode = int32_t(open.m_nCount);
        HitListInsert(&open, h, &bump);
    }
    EXPECT_EQ(Ts(&open), std::vector<float>({2, 2}));
    EXPECT_EQ(open.m_pFirst->m_nNode, 0);
}

TEST_F(PosedCpuMeshTest, BoundingSphereHits)
{
    RenderRecord r;
    r.m_fSphereRadius = 2;
    const float S[3] = {-5, 0, 0}, E[3] = {5, 0, 0};
    HitList* pList = nullptr;
    EXPECT_EQ(CollideSegmentWithRecord(S, E, &r, &pList, nullptr, false, false), 2);
    // The sphere spans x = -2 to 2, met after 3 and 7 of the segment's 10 units.
    EXPECT_EQ(Ts(pList), std::vector<float>({0.3f, 0.7f}));
    EXPECT_EQ(pList->m_pFirst->m_nNode, -1);
    EXPECT_FLOAT_EQ(pList->m_pFirst->m_vPlane[0], 2.0f);
    HitList* pNearest = nullptr;
    EXPECT_EQ(CollideSegmentWithRecord(S, E, &r, &pNearest, nullptr, false, true), 1);
    // -1 tells a check that could not be made from 0, which is a miss.
    EXPECT_EQ(CollideSegmentWithRecord(S, E, &r, &pNearest, nullptr, true, false), -1); // no CPU mesh
    const float Far[3] = {-5, 9, 0}, Far2[3] = {5, 9, 0};
    EXPECT_EQ(CollideSegmentWithRecord(Far, Far2, &r, &pList, nullptr, false, false), 0);
    RenderRecord none;
    EXPECT_EQ(CollideSegmentWithRecord(S, E, &none, &pList, nullptr, false, false), 0);
}

TEST_F(PosedCpuMeshTest, DebugDrawingFollowsTheDebugValue)
{
    // Static so that the sink's lambda reaches it without a capture; cleared because it outlives
    // one run of the test.
    static std::vector<SCpuMeshDebugMesh> s_meshes;
    s_meshes.clear();
    SetCpuMeshDebugSink([](const SCpuMeshDebugMesh& mesh, int) { s_meshes.push_back(mesh); });
    RenderRecord r = Record(MakeBox(false));
    DrawCpuMeshDebug(&r, 0);
    EXPECT_TRUE(s_meshes.empty()); // no debug value
    const float fHalf = 0.5f, fFull = 1.0f;
    AddGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes), &fHalf);
    DrawCpuMeshDebug(&r, 0);
    EXPECT_TRUE(s_meshes.empty()); // a collision node needs 0.9
    AddGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes), &fFull);
    DrawCpuMeshDebug(&r, 0);
    ASSERT_EQ(s_meshes.size(), 1u);
    // Each four-cornered face becomes two triangles: 6 * 2 * 3 indices, over 8 positions of four
    // floats.
    EXPECT_EQ(s_meshes[0].m_aIndices.size(), 6u * 6u);
    EXPECT_EQ(s_meshes[0].m_aPositions.size(), 32u);
    EXPECT_LE(s_meshes[0].m_aColours[0], 0.5f);
    SetCpuMeshDebugSink(nullptr);
}
