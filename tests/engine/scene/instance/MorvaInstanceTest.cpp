// The render instance: the per-instance draw-callback table, sub-mesh flags, the per-frame render item and
// its submission, per-frame data and the small answers of its hooks.
#include "tests/engine/scene/mesh/MeshTestFixture.h"

#include "engine/scene/instance/ScriptVolume.h"

#include <cstring>

#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/contact/WorldQuery.h"
#include "tests/engine/scene/instance/ScriptVolumeEventsBase.h"

namespace
{
int DrawA(MorvaEngine::SDrawItem*) { return 1; }
int DrawB(MorvaEngine::SDrawItem*) { return 2; }

class MorvaInstanceTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_pRasterizer = new CRasterizer(16);
    }
    void TearDown() override
    {
        FreeInstanceDrawCallbackTable();
        delete m_pRasterizer;
        AssetTablesTest::TearDown();
    }
    // Mesh h with n sub-meshes, sub-mesh s of material aMaterials[s].
    void MakeMesh(MeshHandle h, const std::vector<int32_t>& aMaterials)
    {
        MeshRecord* p = MeshGetRecord(h);
        ASSERT_NE(nullptr, p);
        p->m_nSubMeshCount = uint32_t(aMaterials.size());
        p->m_aSubMeshes.assign(aMaterials.size(), SubMeshRecord());
        for (size_t s = 0; s < aMaterials.size(); ++s)
        {
            p->m_aSubMeshes[s].m_nMaterial = aMaterials[s];
            p->m_aSubMeshes[s].m_nPassMask = 1;
        }
        p->m_fRadius = 2.0f;
    }
    CRasterizer* m_pRasterizer = nullptr;
};

TEST_F(MorvaInstanceTest, DrawCallbackTableEntriesFollowTheMesh)
{
    MakeMesh(1, {0, 0, 0});
    MakeMesh(2, {0});
    ASSERT_TRUE(InitInstanceDrawCallbackTable(4));
    InitInstanceDrawCallbacks(2, 1);
    SetInstanceDrawCallback(&DrawA, 2, -1); // every sub-mesh
    SetInstanceDrawCallback(&DrawB, 2, 1);
    EXPECT_EQ(&DrawA, GetInstanceDrawCallback(2, 0));
    EXPECT_EQ(&DrawB, GetInstanceDrawCallback(2, 1));
    EXPECT_EQ(&DrawA, GetInstanceDrawCallback(0x7000002, 2)); // high bits are not the slot
    struct SBad
    {
        uint32_t m_nId;
        int32_t m_nSub;
    };
    for (const SBad& b : {SBad{4, 0}, SBad{2, 3}, SBad{2, -1}, SBad{1, 0}})
        EXPECT_EQ(nullptr, GetInstanceDrawCallback(b.m_nId, b.m_nSub)) << b.m_nId << " " << b.m_nSub;
    // Beyond the table: nothing happens.
    SetInstanceDrawCallback(&DrawA, 9, -1);
    SetInstanceDrawCallback(&DrawA, 2, 7);
    EXPECT_EQ(&DrawA, GetInstanceDrawCallback(2, 2));
    // The same sub-mesh count keeps the callbacks; another count starts again.
    UpdateInstanceDrawCallbacks(2, 1);
    EXPECT_EQ(&DrawB, GetInstanceDrawCallback(2, 1));
    UpdateInstanceDrawCallbacks(2, 2);
    EXPECT_EQ(nullptr, GetInstanceDrawCallback(2, 0));
    EXPECT_EQ(nullptr, GetInstanceDrawCallback(2, 1));
    FreeInstanceDrawCallbackTable();
    EXPECT_EQ(0, GetInstanceDrawCallbackTableCount());
    EXPECT_EQ(nullptr, GetInstanceDrawCallback(2, 0));
}

TEST_F(MorvaInstanceTest, SubMeshFlagsByMaterialId)
{
    const int m0 = MaterialCreate("a"), m1 = MaterialCreate("b"), m2 = MaterialCreate("c");
    const float f7 = 7.0f, f8 = 8.0f;
    ASSERT_TRUE(AddMaterialSemanticValue(EngineSemantic(e_EngineMatIdFromMatFile), m0, &f7));
    ASSERT_TRUE(AddMaterialSemanticValue(EngineSemantic(e_EngineMatIdFromMatFile), m1, &f8));
    MakeMesh(1, {m0, m1, m2, m0});
    CMorvaInstance inst;
    inst.m_nMesh = 1;
    EXPECT_EQ(0, inst.Init());
    ASSERT_EQ(4, inst.GetSubMeshFlagCount());
    inst.SetSubMeshFlag(7.0f, 3, true);
    const uint8_t aExpected[] = {8, 0, 0, 8};
    EXPECT_EQ(0, std::memcmp(aExpected, inst.GetSubMeshFlags(), 4));
    inst.SetSubMeshFlag(99.0f, 0, true); // no material carries it
    EXPECT_EQ(0, std::memcmp(aExpected, inst.GetSubMeshFlags(), 4));
    inst.SetSubMeshFlagAt(2, 0, true);   // material without the semantic, set by index
    inst.SetSubMeshFlag(7.0f, 3, false);
    inst.SetSubMeshFlagAt(9, 0, true);
    const uint8_t aAfter[] = {0, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(aAfter, inst.GetSubMeshFlags(), 4));
    inst.ClearSubMeshFlags();
    EXPECT_EQ(0, inst.GetSubMeshFlags()[2]);
    EXPECT_NE(nullptr, inst.GetAnimPlayer());
}

TEST_F(MorvaInstanceTest, RenderItemIsBuiltAndSubmittedOncePerFrame)
{
    MakeMesh(1, {0, 0});
    CMorvaInstance inst;
    inst.m_nId = 0x1000003;
    inst.m_nMesh = 1;
    inst.m_vPosition = {10, 20, 30};
    inst.m_aScale[1] = 3.0f;
    inst.m_fBoundsMargin = 0.5f;
    ASSERT_EQ(0, inst.Init());
    inst.Update(CMorvaInstance::e_UpdateSubmit);
    RenderRecord* pItem = inst.GetRenderItem();
    ASSERT_NE(nullptr, pItem);
    EXPECT_EQ(0x1000003, pItem->m_nInstanceId);
    EXPECT_EQ(3, pItem->m_nInstanceHandle);
    EXPECT_EQ(1, pItem->m_nMesh);
    EXPECT_FLOAT_EQ(20.0f, pItem->m_vPosition[1]);
    EXPECT_FLOAT_EQ(6.5f, pItem->m_fSphereRadius); // radius x largest scale + margin
    EXPECT_EQ(2, GetSceneGpuRecorder()->GetDrawCount());
    // Again in the same frame: the same item, no second submission.
    inst.Update(CMorvaInstance::e_UpdateSubmit);
    EXPECT_EQ(pItem, inst.GetRenderItem());
    EXPECT_EQ(2, GetSceneGpuRecorder()->GetDrawCount());
    // A hidden sub-mesh stays off the lists; a faded instance is not submitted.
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    inst.SetSubMeshFlagAt(0, 0, true);
    inst.Update(CMorvaInstance::e_UpdateSubmit);
    EXPECT_NE(pItem, inst.GetRenderItem());
    EXPECT_EQ(3, GetSceneGpuRecorder()->GetDrawCount());
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    inst.m_fFade = 1.0f;
    inst.Update(CMorvaInstance::e_UpdateSubmit);
    EXPECT_EQ(3, GetSceneGpuRecorder()->GetDrawCount());
}

// The light mask keeps an instance out of one light's shadow view (it casts no shadow for that light)
// while every camera view and every other light's view still draws it; views outside the lights' are
// never masked.
TEST_F(MorvaInstanceTest, LightMaskTakesTheInstanceOutOfOneLightsShadowViewOnly)
{
    MakeMesh(1, {0});
    CMorvaInstance inst;
    inst.m_nMesh = 1;
    ASSERT_EQ(0, inst.Init());
    const struct
    {
        int32_t m_nView;
        bool m_bMasked;
    } kCases[] = {{10, true}, {17, true}, {31, true}, {9, false}, {0, false}, {-1, false}, {32, false}, {40, false}};
    for (const auto& c : kCases)
    {
        inst.m_nLightMask = ~0u;
        inst.SetLightMaskBit(c.m_nView, false);
        m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
        inst.Update(CMorvaInstance::e_UpdateBuildItem);
        ASSERT_NE(nullptr, inst.GetRenderItem());
        const uint32_t nViews = inst.GetRenderItem()->m_nViewMask;
        const uint32_t nOthers = c.m_bMasked ? ~(1u << c.m_nView) : ~0u;
        EXPECT_EQ(nViews & nOthers, inst.m_nViewMask & nOthers) << "view " << c.m_nView;
        if (c.m_bMasked)
        {
            EXPECT_EQ(nViews & (1u << c.m_nView), 0u) << "view " << c.m_nView;
        }
        EXPECT_NE(nViews & 1u, 0u) << "the camera's view " << c.m_nView;
    }
    // Cleared after this frame's item was built: the item follows at once; set again, the next frame's.
    inst.m_nLightMask = ~0u;
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    inst.Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(inst.GetRenderItem()->m_nViewMask & (1u << 12), 0u);
    inst.SetLightMaskBit(12, false);
    EXPECT_EQ(inst.GetRenderItem()->m_nViewMask & (1u << 12), 0u);
    inst.SetLightMaskBit(12, true);
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    inst.Update(CMorvaInstance::e_UpdateBuildItem);
    EXPECT_NE(inst.GetRenderItem()->m_nViewMask & (1u << 12), 0u);
}

TEST_F(MorvaInstanceTest, WithoutAMeshNothingIsBuiltOrQueried)
{
    CMorvaInstance inst;
    inst.m_nMesh = -1;
    inst.m_nSector = 0;
    inst.Update(CMorvaInstance::e_UpdateSubmit | CMorvaInstance::e_UpdateBuildItem);
    EXPECT_EQ(nullptr, inst.GetRenderItem());
    EXPECT_EQ(0u, inst.ComputeViewMask());
    EXPECT_FALSE(inst.BeginQuery({0, 0, 0}));
    // A mesh without collision data answers no query either.
    MakeMesh(1, {0});
    inst.m_nMesh = 1;
    EXPECT_FALSE(inst.BeginQuery({0, 0, 0}));
}

TEST_F(MorvaInstanceTest, FrameDataIsOneBlockPerFrameAlignedToTheStride)
{
    CMorvaInstance inst;
    uint8_t* a = static_cast<uint8_t*>(inst.AllocFrameData(4, 48));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 48);
    std::memset(a, 0xAB, 4 * 48); // the reserved region holds the records
    EXPECT_EQ(a, inst.AllocFrameData(2, 48));
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    EXPECT_NE(a, inst.AllocFrameData(4, 48));
    EXPECT_EQ(nullptr, inst.AllocFrameData(4, 0));
    EXPECT_EQ(nullptr, inst.AllocFrameData(-1, 16));
}

TEST_F(MorvaInstanceTest, OwnerParameterAndBones)
{
    CMorvaInstance inst;
    bool bFlag = false;
    float fValue = 0;
    EXPECT_TRUE(inst.GetOwnerParameter(&bFlag, &fValue, false));
    EXPECT_TRUE(bFlag);
    EXPECT_FLOAT_EQ(0.2f, fValue);
    EXPECT_FALSE(inst.GetOwnerParameter(&bFlag, &fValue, true));
    inst.m_nMesh = -1;
    EXPECT_EQ(-1, inst.FindBone("Bip01"));
    MakeMesh(1, {0});
    inst.m_nMesh = 1; // no hierarchy
    EXPECT_EQ(-1, inst.FindBone("Bip01"));
    EXPECT_EQ(-1, inst.FindBone(nullptr));
}
} // namespace

namespace
{
// A three-bone chain root -> arm -> hand with identity bind poses, posed at their rest translations.
class MorvaInstanceBonesTest : public MorvaInstanceTest
{
protected:
    void SetUp() override
    {
        MorvaInstanceTest::SetUp();
        static const char* const s_apNames[] = {"root", "arm", "hand"};
        static const int32_t s_aNodes[3][2] = {{0, -1}, {1, 0}, {2, 1}};
        SHierarchyDescription desc{3, s_apNames, 3, s_aNodes};
        const int nHierarchy = RegisterHierarchy(desc);
        ASSERT_GE(nHierarchy, 0);
        float aIdentity[36] = {};
        for (int b = 0; b < 3; ++b)
            aIdentity[b * 12 + 0] = aIdentity[b * 12 + 5] = aIdentity[b * 12 + 10] = 1.0f;
        SMeshRecordDesc mesh;
        mesh.m_nHierarchy = nHierarchy;
        mesh.m_nBoneCount = 3;
        mesh.m_pBoneTransforms = aIdentity;
        mesh.m_pInverseBindPose = aIdentity;
        m_nMesh = MeshAddRecord(mesh);
        ASSERT_GE(m_nMesh, 0);
        for (int b = 0; b < 3; ++b)
        {
            std::memcpy(m_aBones + b * 12, aIdentity, 12 * sizeof(float));
            m_aBones[b * 12 + 3] = float(b); // x translation
        }
        m_inst.m_nMesh = m_nMesh;
        m_inst.m_pBoneMatrices = m_aBones;
        m_inst.m_pSkinMatrices = m_aSkin;
        m_inst.m_nMatrixCount = 3;
    }
    void TearDown() override
    {
        m_inst.m_pBoneMatrices = m_inst.m_pSkinMatrices = nullptr;
        MorvaInstanceTest::TearDown();
    }
    float X(int b) const { return m_aBones[b * 12 + 3]; }
    int32_t m_nMesh = -1;
    float m_aBones[36] = {};
    float m_aSkin[36] = {};
    CMorvaInstance m_inst;
};

TEST_F(MorvaInstanceBonesTest, SetBoneMatrixMovesTheBoneAndItsDescendants)
{
    EXPECT_EQ(2, m_inst.FindBone("hand"));
    float aMove[12] = {1, 0, 0, 12, 0, 1, 0, 0, 0, 0, 1, 0};
    m_inst.SetBoneMatrix(2, aMove); // a leaf: only itself
    EXPECT_FLOAT_EQ(0.0f, X(0));
    EXPECT_FLOAT_EQ(1.0f, X(1));
    EXPECT_FLOAT_EQ(12.0f, X(2));
    aMove[3] = 5.0f;
    m_inst.SetBoneMatrix(0, aMove); // the root: the whole skeleton
    EXPECT_FLOAT_EQ(5.0f, X(0));
    EXPECT_FLOAT_EQ(6.0f, X(1));
    EXPECT_FLOAT_EQ(17.0f, X(2));
    EXPECT_FLOAT_EQ(17.0f, m_aSkin[2 * 12 + 3]); // skinning follows (identity bind pose)
    float aSkin[12];
    ASSERT_TRUE(m_inst.GetBoneSkinMatrix(aSkin, 1));
    EXPECT_FLOAT_EQ(6.0f, aSkin[3]);
    EXPECT_FALSE(m_inst.GetBoneSkinMatrix(aSkin, 3));
    m_inst.SetBoneMatrix(7, aMove); // outside: nothing
    EXPECT_FLOAT_EQ(5.0f, X(0));
}
} // namespace

namespace
{
// A render instance at x = 10 whose mesh's CPU mesh is a closed 2 x 2 x 2 collision box.
class MorvaInstanceQueryTest : public MorvaInstanceTest
{
protected:
    void SetUp() override
    {
        MorvaInstanceTest::SetUp();
        static const float s_aCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        static const uint16_t s_aFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
        static const float s_aPlanes[6][4] = {{0, 0, -1, -1}, {0, 0, 1, -1}, {0, -1, 0, -1},
                                              {0, 1, 0, -1},  {-1, 0, 0, -1}, {1, 0, 0, -1}};
        const CpuMeshHandle h = CpuMeshAllocHandle();
        SCpuMeshNodeRecord r{};
        r.m_nVertexCount = 8;
        r.m_nInfluences = 1;
        r.m_nFaceCount = 6;
        r.m_nCornerCount = 24;
        ASSERT_EQ(0, CpuMeshAddNode(h, "poly_col_box", r));
        SCpuMeshNode* p = CpuMeshGet(h)->m_apNodes[0];
        uint8_t* b = reinterpret_cast<uint8_t*>(p);
        auto* pVertices = reinterpret_cast<float*>(b + p->m_nVerticesOffset);
        for (int v = 0; v < 8; ++v)
        {
            std::memcpy(pVertices + v * 4, s_aCorners[v], 12);
            pVertices[v * 4 + 3] = 1.0f;
            reinterpret_cast<uint16_t*>(b + p->m_nBoneNumbersOffset)[v] = 0;
            reinterpret_cast<float*>(b + p->m_nBoneWeightsOffset)[v] = 1.0f;
        }
        for (int f = 0; f < 6; ++f)
        {
            b[p->m_nFaceSizesOffset + f] = 4;
            reinterpret_cast<uint16_t*>(b + p->m_nFaceStartsOffset)[f] = uint16_t(f * 4);
            for (int k = 0; k < 4; ++k)
                reinterpret_cast<uint16_t*>(b + p->m_nFaceIndicesOffset)[f * 4 + k] = s_aFaces[f][k];
            std::memcpy(reinterpret_cast<float*>(b + p->m_nFacePlanesOffset) + f * 4, s_aPlanes[f], 16);
        }
        SMeshRecordDesc desc;
        desc.m_nCpuMesh = h;
        const MeshHandle nMesh = MeshAddRecord(desc);
        ASSERT_GE(nMesh, 0);
        MeshGetRecord(nMesh)->m_fRadius = 3.0f;
        m_inst.m_nId = 5;
        m_inst.m_nMesh = nMesh;
        m_inst.m_nSector = 0;
        m_inst.m_vPosition = {10, 0, 0};
        m_inst.m_pSkinMatrices = m_aBone;
        m_inst.m_nMatrixCount = 1;
        ResetWorldQueries();
    }
    void TearDown() override
    {
        m_inst.m_pSkinMatrices = nullptr;
        MorvaInstanceTest::TearDown();
    }
    void NewQuery() { m_inst.m_nQueryStamp = GetInstanceQueryStamp() + 1; }
    float m_aBone[12] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
    CMorvaInstance m_inst;
};

TEST_F(MorvaInstanceQueryTest, SegmentAndGroundHitTheCollisionNodeOncePerQuery)
{
    NewQuery();
    m_inst.CollideSegment({10, 0.2f, 5}, {10, 0.2f, -5}, 0x00010007);
    SWorldQueryResult& r = WorldQueryResult;
    EXPECT_EQ(e_WorldHit_Instance, r.m_nHitState);
    EXPECT_NEAR(0.4f, r.m_fHitDistance, 1e-5f);
    EXPECT_EQ(7, r.m_nHitInstance);
    EXPECT_EQ(0, r.m_nHitPart);
    EXPECT_FLOAT_EQ(1.0f, r.m_vHitPlane[2]);
    // The same query again: the instance is not tested twice.
    r.m_nHitState = e_WorldHit_None;
    m_inst.CollideSegment({10, 0.2f, 5}, {10, 0.2f, -5}, 0x00010007);
    EXPECT_EQ(e_WorldHit_None, r.m_nHitState);
    // A nearer polygon hit already recorded is kept.
    NewQuery();
    r.m_nHitState = e_WorldHit_Polygon;
    r.m_fHitDistance = 0.1f;
    m_inst.CollideSegment({10, 0.2f, 5}, {10, 0.2f, -5}, 7);
    EXPECT_EQ(e_WorldHit_Polygon, r.m_nHitState);
    // Ground: the drop from the point to the top of the box.
    NewQuery();
    ResetWorldQueries();
    m_inst.FindGround({10.5f, 5, 0}, 7);
    EXPECT_EQ(e_WorldHit_Instance, r.m_nHitState);
    EXPECT_NEAR(4.0f, r.m_fHitDistance, 0.1f);
    // Out of queries: nothing.
    NewQuery();
    ResetWorldQueries();
    m_inst.m_nFlags |= e_InstanceFlag_NoCollision;
    m_inst.FindGround({10.5f, 5, 0}, 7);
    EXPECT_EQ(e_WorldHit_None, r.m_nHitState);
}
} // namespace

namespace
{
TEST_F(MorvaInstanceQueryTest, SphereIsPushedOutOfTheCollisionNodeOncePerQuery)
{
    SVec3 pos, neg;
    NewQuery();
    EXPECT_FALSE(m_inst.CollideSphere({100, 0, 0}, 1.0f, &pos, &neg, 7)); // beyond the bounds
    NewQuery();
    EXPECT_FALSE(m_inst.CollideSphere({12.5f, 0, 0}, 1.0f, &pos, &neg, 7)); // near, not touching
    NewQuery();
    ResetWorldQueries();
    ASSERT_TRUE(m_inst.CollideSphere({11.5f, 0, 0}, 1.0f, &pos, &neg, 7));
    EXPECT_NEAR(pos.x, 0.5f, 1e-4f);
    EXPECT_NEAR(pos.y, 0.0f, 1e-4f);
    EXPECT_NEAR(neg.x, 0.0f, 1e-4f);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    // The same query: not tested again.
    EXPECT_FALSE(m_inst.CollideSphere({11.5f, 0, 0}, 1.0f, &pos, &neg, 7));
    // Against the corner from below and behind: both parts widen.
    NewQuery();
    ASSERT_TRUE(m_inst.CollideSphere({11.3f, -1.3f, 0}, 1.0f, &pos, &neg, 7));
    EXPECT_GT(pos.x, 0.0f);
    EXPECT_LT(neg.y, 0.0f);
}

TEST_F(MorvaInstanceQueryTest, UprightBodyCollidesAsAnEllipsoid)
{
    SVec3 pos, neg;
    NewQuery();
    // Radius 1, 1 up and 2 down: an ellipsoid of vertical half height 1.5 centred 0.5 below the point.
    ASSERT_TRUE(m_inst.CollideEllipsoid({10, 2.5f, 0}, 1.0f, 1.0f, 2.0f, &pos, &neg, 7, nullptr));
    EXPECT_NEAR(pos.y, 0.5f, 1e-3f);
    NewQuery();
    EXPECT_FALSE(m_inst.CollideEllipsoid({10, 3.6f, 0}, 1.0f, 1.0f, 2.0f, &pos, &neg, 7, nullptr));
    NewQuery();
    EXPECT_FALSE(m_inst.CollideEllipsoid({10, 2.5f, 0}, 0.0f, 1.0f, 2.0f, &pos, &neg, 7, nullptr)); // no volume
}

TEST_F(MorvaInstanceQueryTest, NodeTransformsNeedABoneAndSpringAdapterReadsTheItem)
{
    float out[3];
    const float p[3] = {1, 2, 3};
    EXPECT_FALSE(m_inst.TransformByNode(p, out, 0)); // the node names no bone of the mesh
    EXPECT_FALSE(m_inst.TransformByNodeInverse(p, out, 7));

    CMorvaSpringOwner owner(&m_inst);
    EXPECT_EQ(owner.GetSpringPosition(), SVec3(10, 0, 0));
    EXPECT_EQ(owner.GetSpringBoneMatrix(0), nullptr); // no current bone matrices
    m_inst.Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(m_inst.GetRenderItem(), nullptr);
    EXPECT_EQ(owner.GetRenderItemFrame(), uint32_t(m_inst.m_nBuildFrame));
    EXPECT_EQ(owner.GetSkinningMatrixAt(0), m_aBone);
    EXPECT_EQ(owner.GetSkinningMatrixAt(48), nullptr); // past the one matrix
    EXPECT_EQ(owner.GetSkinningMatrixAt(5), nullptr);  // not on a matrix
}
} // namespace

namespace
{
struct SRecordingVolumeEvents : CScriptVolumeEventsBase
{
    int m_nPosted = 0;
    bool m_bContains = false;
    int32_t m_nLastObject = -1, m_nLastMover = -1;
    // A render instance's volume posts a player entry, never the skinned volumes' event 101.
    void PostEvent(int32_t, int32_t, int32_t, int32_t) override { ++m_nOtherPosts; }
    bool QueryEvent(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool Contains(int32_t, int32_t) override { return m_bContains; }
    void PostPersoEnter(int32_t nObject, int32_t nMover) override
    {
        ++m_nPosted, m_nLastObject = nObject, m_nLastMover = nMover;
    }
    bool PersoEnterPending(int32_t, int32_t) override { return m_nPosted > 0; } // entry pending
    int m_nOtherPosts = 0;
    bool EnteredAfterLeft(int32_t, int32_t) override { return false; }
    bool LeftAfterEntered(int32_t, int32_t) override { return false; }
    void Stamp(int32_t, int32_t, int32_t) override {}
};

TEST_F(MorvaInstanceQueryTest, ScriptVolumeEntryIsPostedOnceForAMover)
{
    CpuMeshGet(MeshGetCpuMesh(m_inst.m_nMesh))->m_apNodes[0]->m_nFlags |= e_CpuNodeConvexScript;
    const int32_t aIds[1] = {42};
    m_inst.m_pScriptVolumeIds = aIds;
    SRecordingVolumeEvents events;
    SetScriptVolumeEvents(&events);
    CKelvarInstance mover;
    mover.m_nId = 9;
    NewQuery();
    EXPECT_EQ(m_inst.TestScriptVolumes({10.5f, 0, 0}, &mover), 1);
    EXPECT_EQ(events.m_nPosted, 1);
    EXPECT_EQ(events.m_nLastObject, 42);
    EXPECT_EQ(events.m_nLastMover, 9);
    // Pending entry: not posted again; outside the volume: nothing.
    NewQuery();
    EXPECT_EQ(m_inst.TestScriptVolumes({10.5f, 0, 0}, &mover), 1);
    NewQuery();
    EXPECT_EQ(m_inst.TestScriptVolumes({11.5f, 0, 0}, &mover), 0);
    EXPECT_EQ(events.m_nPosted, 1);
    // Already inside by the script machine's record: not entered again.
    events.m_nPosted = 0;
    events.m_bContains = true;
    NewQuery();
    m_inst.TestScriptVolumes({10.5f, 0, 0}, &mover);
    EXPECT_EQ(events.m_nPosted, 0);
    EXPECT_EQ(events.m_nOtherPosts, 0);
    SetScriptVolumeEvents(nullptr);
    m_inst.m_pScriptVolumeIds = nullptr;
}
} // namespace

namespace
{
TEST_F(MorvaInstanceBonesTest, TransformByNodeUsesTheBoneNamedLikeTheNode)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    SCpuMeshNodeRecord r{};
    r.m_nVertexCount = 1;
    r.m_nInfluences = 1;
    ASSERT_EQ(0, CpuMeshAddNode(h, "arm", r));
    ASSERT_EQ(1, CpuMeshAddNode(h, "no_such_bone", r));
    MeshGetRecord(m_nMesh)->m_nCpuMesh = h;
    // Bone 1's skinning matrix: a quarter turn about z, then (5, 6, 7).
    const float aTurn[12] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};
    std::memcpy(m_aSkin + 12, aTurn, sizeof(aTurn));
    const float p[3] = {1, 2, 3};
    float out[3], back[3];
    ASSERT_TRUE(m_inst.TransformByNode(p, out, 0));
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[1], 7.0f);
    EXPECT_FLOAT_EQ(out[2], 10.0f);
    ASSERT_TRUE(m_inst.TransformByNodeInverse(out, back, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], p[i], 1e-5f);
    EXPECT_FALSE(m_inst.TransformByNode(p, out, 1)); // a node named like no bone
    EXPECT_FALSE(m_inst.TransformByNode(p, out, 5)); // no such node
}
} // namespace

namespace
{
TEST_F(MorvaInstanceBonesTest, RenderItemBuildStepsTheSpringChains)
{
    EXPECT_FALSE(m_inst.HasSpringChains());
    CSpringChainSet* pChains = m_inst.GetSpringChains();
    ASSERT_NE(pChains, nullptr);
    EXPECT_EQ(pChains, m_inst.GetSpringChains());
    pChains->m_fTimeStep = -1.0f;
    m_inst.Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(m_inst.GetRenderItem(), nullptr);
    EXPECT_FLOAT_EQ(pChains->m_fTimeStep, g_pRasterizer ? g_pRasterizer->m_fFrameTime : 0.0f);
    // The adapter reads the instance's bones.
    EXPECT_EQ(m_inst.GetSpringOwner()->GetSpringBoneMatrix(1), m_aBones + 12);
    EXPECT_EQ(m_inst.GetSpringOwner()->GetSpringBoneMatrix(3), nullptr);
}
} // namespace

namespace
{
TEST_F(MorvaInstanceQueryTest, RayIsTheLongSegmentAlongItsDirection)
{
    SWorldQueryResult& r = WorldQueryResult;
    struct SRay
    {
        SVec3 m_vDirection;
        bool m_bHit;
    };
    // Towards the box from 4 units away, away from it, and no direction at all.
    for (const SRay& c : {SRay{{0, 0, -1}, true}, SRay{{0, 0, 1}, false}, SRay{{0, 0, 0}, false}})
    {
        NewQuery();
        ResetWorldQueries();
        m_inst.CollideRay({10, 0.2f, 5}, c.m_vDirection, 0x00010007);
        EXPECT_EQ(c.m_bHit ? e_WorldHit_Instance : e_WorldHit_None, r.m_nHitState) << c.m_vDirection.z;
        if (c.m_bHit)
        {
            EXPECT_NEAR(4.0f / 1000000.0f, r.m_fHitDistance, 1e-7f); // a fraction of the long segment
            EXPECT_EQ(7, r.m_nHitInstance);
            EXPECT_FLOAT_EQ(1.0f, r.m_vHitPlane[2]);
        }
    }
    // Once per query, like the other queries.
    NewQuery();
    ResetWorldQueries();
    m_inst.CollideRay({10, 0.2f, 5}, {0, 0, -1}, 7);
    ResetWorldQueries();
    m_inst.CollideRay({10, 0.2f, 5}, {0, 0, -1}, 7);
    EXPECT_EQ(e_WorldHit_None, r.m_nHitState);
}

// Bounds from the animation player: the mesh sphere (radius 1 about the model origin) carried by three bone
// skinning matrices at x = 0, 1 and 2.
TEST_F(MorvaInstanceBonesTest, BoundsFollowThePoseOncePerFrameAndOtherwiseStayAsSet)
{
    // Without a skeleton there is no pose: the bounds stay as the caller set them.
    ASSERT_EQ(0, m_inst.Init());
    m_inst.m_vBoundsCentre = {5, 5, 5};
    m_inst.m_fBoundsRadius = 9.0f;
    m_inst.UpdateBounds();
    EXPECT_EQ(SVec3(5, 5, 5), m_inst.m_vBoundsCentre);
    EXPECT_EQ(9.0f, m_inst.m_fBoundsRadius);
    EXPECT_EQ(1u, m_inst.m_nBoundsUpdates);

    SAnimSkeleton skeleton;
    skeleton.m_nNodeCount = 3;
    m_inst.m_pSkeleton = &skeleton;
    std::memcpy(m_aSkin, m_aBones, sizeof(m_aSkin));
    m_inst.CAnimPlayerOwner::m_fBoundsRadius = 1.0f;
    m_inst.m_fBoundsMargin = 0.5f;
    m_inst.UpdateBounds();
    EXPECT_EQ(SVec3(1, 0, 0), m_inst.m_vBoundsCentre);
    EXPECT_FLOAT_EQ(2.5f, m_inst.m_fBoundsRadius); // 1 to the outer bones, their radius 1, the margin
    // Once per frame: a new pose counts from the next frame on.
    m_aSkin[2 * 12 + 3] = 6.0f;
    m_inst.UpdateBounds();
    EXPECT_FLOAT_EQ(2.5f, m_inst.m_fBoundsRadius);
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    m_inst.UpdateBounds();
    EXPECT_EQ(SVec3(3, 0, 0), m_inst.m_vBoundsCentre);
    EXPECT_FLOAT_EQ(4.5f, m_inst.m_fBoundsRadius);
    EXPECT_EQ(4u, m_inst.m_nBoundsUpdates);

    // The render item of a later frame takes the pose the player builds at the instance's position (the
    // rest pose here: every bone at the placement).
    m_inst.m_vPosition = {20, 0, 0};
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    m_inst.Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(nullptr, m_inst.GetRenderItem());
    EXPECT_FLOAT_EQ(20.0f, m_inst.GetRenderItem()->m_vSphereCentre[0]);
    EXPECT_FLOAT_EQ(1.5f, m_inst.GetRenderItem()->m_fSphereRadius);
    m_inst.m_pSkeleton = nullptr;
}

// An instance whose owner gave it no skeleton takes its mesh's own, and its render item then poses the mesh's
// nodes (at rest without an animation: each node where its parent chain places it, here every one where the
// instance stands); an owner's skeleton is kept; a mesh without a hierarchy has none (rigid bones).
TEST_F(MorvaInstanceBonesTest, AnInstanceWithoutASkeletonTakesItsMeshsOwnAndIsPosed)
{
    float aBones[36] = {}, aSkin[36] = {};
    CMorvaInstance inst;
    inst.m_nMesh = m_nMesh;
    ASSERT_EQ(0, inst.Init());
    inst.m_pBoneMatrices = aBones;
    inst.m_pSkinMatrices = aSkin;
    inst.m_nMatrixCount = 3;
    EXPECT_EQ(nullptr, inst.m_pSkeleton);
    ASSERT_TRUE(inst.UseMeshSkeleton());
    ASSERT_NE(nullptr, inst.m_pSkeleton);
    EXPECT_EQ(3, inst.m_pSkeleton->m_nNodeCount);
    EXPECT_TRUE(inst.UseMeshSkeleton()) << "built once";
    inst.m_vPosition = {20, 0, 0};
    m_pRasterizer->AdvanceFrame(1.0f / 30, 1.0f / 30);
    inst.Update(CMorvaInstance::e_UpdateBuildItem);
    for (int b = 0; b < 3; ++b)
        EXPECT_FLOAT_EQ(20.0f, aBones[b * 12 + 3]) << "node " << b << " posed at the placement";

    SAnimSkeleton owners;
    owners.m_nNodeCount = 3;
    CMorvaInstance owned;
    owned.m_nMesh = m_nMesh;
    owned.m_pSkeleton = &owners;
    EXPECT_TRUE(owned.UseMeshSkeleton());
    EXPECT_EQ(&owners, owned.m_pSkeleton);
    owned.m_pSkeleton = nullptr;

    CMorvaInstance plain;
    EXPECT_FALSE(plain.UseMeshSkeleton());
    EXPECT_EQ(nullptr, plain.m_pSkeleton);
    inst.m_pBoneMatrices = inst.m_pSkinMatrices = nullptr;
}
} // namespace
