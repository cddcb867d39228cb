// Ground contact on world polygons and instance nodes, and the swept moves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/scene/contact/GroundContact.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/SweptMove.h"
#include "engine/scene/world/WorldFile.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/contact/MobileFixture.h"
#include "tests/engine/scene/instance/TestInstances.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{
struct SMessage
{
    int32_t m_nMessage, m_nObject, m_nArgument;
    bool operator==(const SMessage& o) const
    {
        return m_nMessage == o.m_nMessage && m_nObject == o.m_nObject && m_nArgument == o.m_nArgument;
    }
};
std::vector<SMessage> s_aMessages;
void RecordMessage(int32_t nMessage, int32_t nObject, int32_t nArgument)
{
    s_aMessages.push_back({nMessage, nObject, nArgument});
}

// A world over [-200, 200]^3 with the given floors, an instance table, a frame and recorded script messages.
// Instances placed in the world's table belong to the world, which destroys them.
class GroundContact : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_aMessages.clear();
        SetGroundScriptHandler(&RecordMessage);
        m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
        ResetWorldQueries();
        ClearDynamicInstances();
    }
    void TearDown() override
    {
        SetGroundScriptHandler(nullptr);
        ClearDynamicInstances();
        m_pWorld.reset();
    }
    void MakeWorld(CWorldBuilder& builder)
    {
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->LoadFromData(builder.Build(), "test"); // false for a world without polygons
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
    }
    // A box lift of half size 10 whose top is at y = fTop, its only bone a script volume of object 300.
    CInstance_Polygonal& AddLift(float fTop, int32_t nId)
    {
        auto* pLift = new CInstance_Polygonal;
        CInstance_Polygonal& lift = *pLift;
        SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
        pSkin->m_nScriptVolumeCount = 1;
        pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
        PlaceInstance(lift, pSkin, {0, fTop - 10.0f, 0}, nId);
        lift.m_pVolumeScriptIds = new int32_t[1]{300};
        EXPECT_TRUE(m_pWorld->PlaceInstance(nId, &lift));
        EXPECT_TRUE(AddDynamicInstance(&lift));
        return lift;
    }
    CWorldBuilder FlatBuilder()
    {
        CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
        builder.AddFloor(0.0f, -150, 150, -150, 150);
        return builder;
    }
    // The floor of a pit 100 below the lifts: far enough to be in the air above it.
    CWorldBuilder PitBuilder()
    {
        CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
        builder.AddFloor(-100.0f, -150, 150, -150, 150);
        return builder;
    }
    CRasterizer m_raster{2048};
    std::unique_ptr<CKelvarWorld> m_pWorld;
};
} // namespace

TEST_F(GroundContact, StandsWithinTheToleranceOfAFloor)
{
    CWorldBuilder builder = FlatBuilder();
    MakeWorld(builder);
    SGroundContact contact;
    contact.Reset();
    EXPECT_TRUE(contact.Update({5, 0.1f, 5}, 0.0f, 0, nullptr));
    EXPECT_EQ(contact.m_nState, e_GroundContact_Free);
    EXPECT_NEAR(contact.m_vWorldPoint.y, 0.0f, 1e-5f);
    EXPECT_EQ(contact.m_pInstance, nullptr);

    contact.m_vWorldNormal = {1, 0, 0};
    EXPECT_FALSE(contact.Update({5, 0.3f, 5}, 0.0f, 0, nullptr));
    EXPECT_EQ(contact.m_vWorldNormal, SVec3(0, 1, 0)); // cleared

    // The height offset raises the standing point; a probe along the given direction finds the floor too.
    EXPECT_TRUE(contact.Update({5, 30.1f, 5}, 30.0f, 0, nullptr));
    SVec3 vDown(0, 1, 0);
    EXPECT_TRUE(contact.Update({5, 0.5f, 5}, 0.0f, 0, &vDown));
    EXPECT_NEAR(contact.m_vWorldPoint.y, 0.0f, 1e-5f);
}

TEST_F(GroundContact, LiftScriptVolumeSendsEnterStayLeave)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    CInstance_Polygonal& lift = AddLift(0.0f, 3);
    SGroundContact contact;
    contact.Reset();

    ASSERT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, 9, nullptr));
    EXPECT_EQ(contact.m_nState, e_GroundContact_OnNode);
    EXPECT_EQ(contact.m_pInstance, &lift);
    EXPECT_TRUE(contact.Update({1, 0.1f, 0}, 0.0f, 9, nullptr));
    EXPECT_TRUE(contact.Update({2, 0.1f, 0}, 0.0f, 9, nullptr));
    EXPECT_FALSE(contact.Update({50, 0.1f, 0}, 0.0f, 9, nullptr)); // off the lift, nothing below
    EXPECT_FALSE(contact.Update({60, 0.1f, 0}, 0.0f, 9, nullptr));
    const std::vector<SMessage> expected = {
        {e_GroundScript_Enter, 300, 9}, {e_GroundScript_Stay, 300, 9}, {e_GroundScript_Stay, 300, 9},
        {e_GroundScript_Leave, 300, 9}};
    EXPECT_EQ(s_aMessages, expected);
    EXPECT_EQ(contact.m_nScriptObject, -1);
}

TEST_F(GroundContact, HeldContactKeepsItsAttachmentButStillSendsMessages)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    AddLift(0.0f, 3);
    SGroundContact contact;
    contact.Reset();
    contact.m_nState = e_GroundContact_Held;
    EXPECT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, 1, nullptr));
    EXPECT_EQ(contact.m_pInstance, nullptr); // not attached
    EXPECT_EQ(contact.m_nState, e_GroundContact_Held);
    EXPECT_FALSE(contact.Update({50, 0.1f, 0}, 0.0f, 1, nullptr));
    EXPECT_EQ(contact.m_nState, e_GroundContact_Held); // not cleared
    ASSERT_EQ(s_aMessages.size(), 2u);
    EXPECT_EQ(s_aMessages[0].m_nMessage, e_GroundScript_Enter);
    EXPECT_EQ(s_aMessages[1].m_nMessage, e_GroundScript_Leave);
}

TEST_F(GroundContact, DisplacementFollowsTheNodeStoodOn)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);

    // Render instance: its placement is the node frame.
    CMorvaInstance& platform = *new CMorvaInstance;
    platform.m_aPosition[0] = 10;
    platform.m_aScale[0] = platform.m_aScale[1] = platform.m_aScale[2] = 2.0f;
    ASSERT_TRUE(m_pWorld->PlaceInstance(4, &platform));
    SGroundContact contact;
    contact.Reset();
    const float aPlane[4] = {0, 1, 0, 0};
    contact.Attach(&platform, 0, {12, 0, 3}, aPlane);
    contact.m_nState = e_GroundContact_OnNode;
    SVec3 d;
    contact.GetDisplacement(&d);
    EXPECT_NEAR(Length(d), 0.0f, 1e-5f);
    platform.m_aPosition[1] += 2.0f;
    contact.GetDisplacement(&d);
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    EXPECT_NEAR(d.y, 2.0f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);

    // Skinned lift attached by Update: the node's matrix of the next frame.
    CInstance_Polygonal& lift = AddLift(0.0f, 3);
    SGroundContact riding;
    riding.Reset();
    ASSERT_TRUE(riding.Update({1, 0.1f, 1}, 0.0f, 0, nullptr));
    lift.m_vPosition.y += 2.0f;
    m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    riding.GetDisplacement(&d);
    EXPECT_NEAR(d.y, 2.0f, 1e-4f);
    EXPECT_NEAR(d.x, 0.0f, 1e-4f);
}

TEST_F(GroundContact, RenderInstancePartFollowsItsPosedNode)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    // Collision part 0 (node 0 of the CPU mesh) is moved by bone 1; the skeleton record keeps node world matrices as
    // three rows of four floats.
    const int32_t nMesh = MeshWithCollisionNode();
    const SCpuMeshNode* pNode = CpuMeshGetNode(MeshGetCpuMesh(nMesh), 0);
    ASSERT_NE(pNode, nullptr);
    const uint16_t nBone = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(const_cast<SCpuMeshNode*>(pNode)) + pNode->m_nBoneNumbersOffset, &nBone,
                sizeof(nBone));
    float aBones[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,   // node 0 at the origin
                        0, 0, 1, 10, 0, 1, 0, 50, -1, 0, 0, 0}; // node 1: turned about y, at (10, 50, 0)
    CMorvaInstance& platform = *new CMorvaInstance;
    platform.m_nMesh = nMesh;
    platform.m_pBoneMatrices = aBones;
    platform.m_nMatrixCount = 2;
    ASSERT_TRUE(m_pWorld->PlaceInstance(4, &platform));
    SGroundContact contact;
    contact.Reset();
    const float aPlane[4] = {0, 1, 0, -50};
    contact.Attach(&platform, 0, {11, 50, 0}, aPlane);
    contact.m_nState = e_GroundContact_OnNode;
    EXPECT_NEAR(contact.m_vLocalPoint.x, 0.0f, 1e-5f); // one unit along the node's turned x axis
    EXPECT_NEAR(Length(contact.m_vLocalPoint), 1.0f, 1e-5f);
    platform.m_aPosition[1] = 100.0f; // the placement alone does not move a posed node
    aBones[19] += 2.0f;               // the node rises by 2
    SVec3 d;
    contact.GetDisplacement(&d);
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    EXPECT_NEAR(d.y, 2.0f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);
    platform.m_pBoneMatrices = nullptr; // the stack array goes before the world destroys the instance
    platform.m_nMatrixCount = 0;
}

namespace
{
// A platform whose top at y = 0 answers ground queries as part 0, with the plane facing up.
class CPlatform : public CMorvaInstance
{
public:
    void FindGround(const SVec3& vPoint, uint32_t nIdArg) override
    {
        SWorldQueryResult& r = WorldQueryResult;
        if (vPoint.y < 0.0f || vPoint.y >= r.m_fHitDistance || vPoint.x < -10.0f || vPoint.x > 10.0f)
            return;
        r.m_nHitState = e_WorldHit_Instance;
        r.m_fHitDistance = vPoint.y;
        r.m_nHitInstance = static_cast<int32_t>(nIdArg & 0xFFFF);
        r.m_nHitPart = 0;
        r.m_vHitPlane[0] = 0;
        r.m_vHitPlane[1] = 1;
        r.m_vHitPlane[2] = 0;
        r.m_vHitPlane[3] = 0;
    }
};
int32_t PartScript(const CMorvaInstance&, int32_t nPart)
{
    return 500 + nPart;
}
} // namespace

TEST_F(GroundContact, RenderInstancePolygonScriptVolumeSendsMessages)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    const int32_t nMesh = MeshWithCollisionNode();
    auto* pNode = const_cast<SCpuMeshNode*>(CpuMeshGetNode(MeshGetCpuMesh(nMesh), 0));
    ASSERT_NE(pNode, nullptr);
    CPlatform& platform = *new CPlatform;
    platform.m_nId = 6;
    platform.m_nMesh = nMesh;
    ASSERT_TRUE(m_pWorld->PlaceInstance(6, &platform));
    ASSERT_TRUE(AddDynamicInstance(&platform));
    SGroundContact contact;
    contact.Reset();

    // Not a script volume, or no lookup: standing sends nothing.
    SetRenderPartScriptLookup(&PartScript);
    EXPECT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, 4, nullptr));
    EXPECT_EQ(contact.m_pInstance, &platform);
    EXPECT_TRUE(s_aMessages.empty());

    pNode->m_nFlags |= e_CpuNodePolygonScript;
    EXPECT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, 4, nullptr));
    EXPECT_TRUE(contact.Update({1, 0.1f, 0}, 0.0f, 4, nullptr));
    EXPECT_FALSE(contact.Update({50, 0.1f, 0}, 0.0f, 4, nullptr));
    const std::vector<SMessage> expected = {
        {e_GroundScript_Enter, 500, 4}, {e_GroundScript_Stay, 500, 4}, {e_GroundScript_Leave, 500, 4}};
    EXPECT_EQ(s_aMessages, expected);
    pNode->m_nFlags &= ~e_CpuNodePolygonScript;
    SetRenderPartScriptLookup(nullptr);
}

// Without a lookup, the script object of a polygon script volume part is the instance's own per-node id
// (the level gives it); a node id of -1, or no ids at all, is no script volume.
TEST_F(GroundContact, RenderInstanceOwnScriptVolumeIdsNameTheScriptObject)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    const int32_t nMesh = MeshWithCollisionNode();
    auto* pNode = const_cast<SCpuMeshNode*>(CpuMeshGetNode(MeshGetCpuMesh(nMesh), 0));
    ASSERT_NE(pNode, nullptr);
    CPlatform& platform = *new CPlatform;
    platform.m_nId = 6;
    platform.m_nMesh = nMesh;
    ASSERT_TRUE(m_pWorld->PlaceInstance(6, &platform));
    ASSERT_TRUE(AddDynamicInstance(&platform));
    pNode->m_nFlags |= e_CpuNodePolygonScript;
    const struct
    {
        const char* m_pName;
        std::vector<int32_t> m_aIds; // per CPU-mesh node; empty: none given
        std::vector<SMessage> m_aExpected;
    } aCases[] = {
        {"node 0 names object 7", {7}, {{e_GroundScript_Enter, 7, 4}, {e_GroundScript_Stay, 7, 4}, {e_GroundScript_Leave, 7, 4}}},
        {"node 0 names none", {-1}, {}},
        {"no ids", {}, {}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_pName);
        s_aMessages.clear();
        platform.m_pScriptVolumeIds = c.m_aIds.empty() ? nullptr : c.m_aIds.data();
        SGroundContact contact;
        contact.Reset();
        EXPECT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, 4, nullptr));
        EXPECT_TRUE(contact.Update({1, 0.1f, 0}, 0.0f, 4, nullptr));
        EXPECT_FALSE(contact.Update({50, 0.1f, 0}, 0.0f, 4, nullptr));
        EXPECT_EQ(s_aMessages, c.m_aExpected);
    }
    platform.m_pScriptVolumeIds = nullptr;
    pNode->m_nFlags &= ~e_CpuNodePolygonScript;
}

namespace
{
CMorvaInstance* s_pResolved = nullptr;
CMorvaInstance* Resolve(uint32_t nSlot)
{
    return nSlot == 9 ? s_pResolved : nullptr;
}
} // namespace

TEST_F(GroundContact, RenderInstanceOfTheLevelTableIsResolvedEachTime)
{
    CWorldBuilder builder = PitBuilder();
    MakeWorld(builder);
    CPlatform platform; // kept by the level's table, not the world's
    platform.m_nId = 9;
    platform.m_nSector = 0;
    ASSERT_TRUE(AddDynamicInstance(&platform));
    s_pResolved = &platform;
    SetMorvaInstanceResolver(&Resolve);

    SGroundContact contact;
    contact.Reset();
    ASSERT_TRUE(contact.Update({2, 0.1f, 0}, 0.0f, 0, nullptr));
    EXPECT_EQ(contact.m_pInstance, &platform);
    EXPECT_EQ(contact.m_nState, e_GroundContact_OnNode);
    platform.m_aPosition[1] = 3.0f;
    SVec3 d;
    contact.GetDisplacement(&d);
    EXPECT_NEAR(d.y, 3.0f, 1e-5f);

    // Gone from the level's table: the contact lets go without reading it.
    s_pResolved = nullptr;
    contact.GetDisplacement(&d);
    EXPECT_EQ(d, SVec3(0, 0, 0));
    EXPECT_EQ(contact.m_pInstance, nullptr);
    SetMorvaInstanceResolver(nullptr);
    ClearDynamicInstances();
}

TEST_F(GroundContact, InstanceGoneSinceAttachIsNeverRead)
{
    CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
    MakeWorld(builder);
    auto* pPlatform = new CMorvaInstance;
    ASSERT_TRUE(m_pWorld->PlaceInstance(4, pPlatform));
    SGroundContact contact;
    contact.Reset();
    const float aPlane[4] = {0, 1, 0, 0};
    contact.Attach(pPlatform, 0, {0, 0, 0}, aPlane);
    contact.m_nState = e_GroundContact_OnNode;

    // Replaced in its slot by another instance (the table now answers with the newcomer).
    CMorvaInstance other;
    other.m_nId = 4;
    contact.m_pInstance = &other; // what Attach would have kept had it attached to the newcomer
    contact.m_nInstanceId = 4;
    SVec3 d(9, 9, 9);
    contact.GetDisplacement(&d); // table holds pPlatform at slot 4, not `other`
    EXPECT_EQ(d, SVec3(0, 0, 0));
    EXPECT_EQ(contact.m_pInstance, nullptr);
    EXPECT_EQ(contact.m_nState, e_GroundContact_Free);

    // Destroyed with its world: the contact clears itself without touching it.
    contact.Attach(pPlatform, 0, {0, 0, 0}, aPlane);
    contact.m_nState = e_GroundContact_OnNode;
    m_pWorld.reset();
    contact.GetDisplacement(&d);
    EXPECT_EQ(d, SVec3(0, 0, 0));
    EXPECT_EQ(contact.m_pInstance, nullptr);
}

TEST_F(GroundContact, FacingFollowsTheSurface)
{
    SGroundContact contact;
    contact.Reset();
    contact.m_vWorldNormal = {0, 0.6f, 0.8f};
    contact.AlignFacing({0, 0, 1});
    EXPECT_NEAR(Dot(contact.m_vWorldFacing, contact.m_vWorldNormal), 0.0f, 1e-5f);
    EXPECT_NEAR(Length(contact.m_vWorldFacing), 1.0f, 1e-5f);
    EXPECT_LT(contact.m_vWorldFacing.y, 0.0f);
    SContactFrame frame;
    contact.GetFrame(&frame);
    EXPECT_EQ(frame.m_vAxis[0], Cross(frame.m_vAxis[1], frame.m_vAxis[2]));

    // A wall (normal nearly horizontal) leaves the facing unchanged.
    const SVec3 before = contact.m_vWorldFacing;
    contact.m_vWorldNormal = {1, 0.005f, 0};
    contact.AlignFacing({0, 0, -1});
    EXPECT_EQ(contact.m_vWorldFacing, before);
}

TEST_F(GroundContact, SweepToTheSamePointRunsOneSubStep)
{
    CWorldBuilder builder = FlatBuilder();
    MakeWorld(builder);
    CRecordingInstance& probe = *new CRecordingInstance({0, 0, 0});
    probe.m_nId = 5;
    ASSERT_TRUE(m_pWorld->PlaceInstance(5, &probe));
    ASSERT_TRUE(AddDynamicInstance(&probe));
    SVec3 out;
    EXPECT_FALSE(SweepMoveWithCollision(*m_pWorld, &out, {0, 0, 0}, {0, 0, 0}, 20.0f, 0.0f, 5.0f, false));
    EXPECT_EQ(probe.CountCalls(2), 1);
    EXPECT_NEAR(out.y, 0.0f, 1e-4f);

    // Ten units in steps of 4: floor(10 / 4) + 1 = 3 sub-steps; a zero step cannot loop forever.
    probe.m_aCalls.clear();
    SweepMoveWithCollision(*m_pWorld, &out, {0, 0, 0}, {10, 0, 0}, 20.0f, 0.0f, 4.0f, false);
    EXPECT_EQ(probe.CountCalls(2), 3);
    EXPECT_NEAR(out.x, 10.0f, 1e-4f);
    probe.m_aCalls.clear();
    SweepMoveWithCollision(*m_pWorld, &out, {0, 0, 0}, {10, 0, 0}, 20.0f, 0.0f, 0.0f, false);
    EXPECT_LE(probe.CountCalls(2), 4096);
}

TEST_F(GroundContact, SweepIsPushedAndKeptAboveTheGround)
{
    CWorldBuilder builder = FlatBuilder();
    MakeWorld(builder);
    CRecordingInstance& pusher = *new CRecordingInstance({0, 0, 0});
    pusher.m_nId = 5;
    pusher.m_bContact = true;
    pusher.m_vPushPositive = {0, 3, 1};
    ASSERT_TRUE(m_pWorld->PlaceInstance(5, &pusher));
    ASSERT_TRUE(AddDynamicInstance(&pusher));
    SVec3 out;
    EXPECT_TRUE(SweepMoveWithCollision(*m_pWorld, &out, {0, 0, 0}, {0, 0, 0}, 20.0f, 0.0f, 5.0f, false));
    EXPECT_NEAR(out.y, 0.0f, 1e-4f); // the push's y is not applied
    EXPECT_GT(out.z, 0.0f);
    EXPECT_TRUE(SweepMoveWithCollision(*m_pWorld, &out, {0, 0, 0}, {0, 0, 0}, 20.0f, 0.0f, 5.0f, true));
    EXPECT_GT(out.y, 0.0f);
    // Starting below the floor ends on it.
    pusher.m_bContact = false;
    EXPECT_FALSE(SweepMoveWithCollision(*m_pWorld, &out, {0, -0.5f, 0}, {0, -0.5f, 0}, 20.0f, 0.0f, 5.0f, false));
    EXPECT_NEAR(out.y, 0.0f, 1e-4f);
}

TEST_F(GroundContact, StepMoveSnapsOnlyToGroundFlatterThanTheLimit)
{
    // A slope rising towards -x whose normal has y = 0.6, and a flat floor far to the side.
    CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
    builder.AddPolygon({{-30, 40, -150}, {-30, 40, 150}, {30, -40, 150}, {30, -40, -150}});
    builder.AddFloor(0.0f, 100, 190, -150, 150);
    MakeWorld(builder);
    const struct
    {
        SVec3 m_vStart;
        float m_fLimit;
        float m_fExpectedY;
    } cases[] = {
        {{0, 0.5f, 0}, -2.0f, 0.5f},   // slope steeper than 0.7: stays
        {{0, 0.5f, 0}, 0.5f, 0.0f},    // a lower limit lets it snap
        {{150, 0.5f, 0}, -2.0f, 0.0f}, // flat floor snaps
    };
    for (const auto& c : cases)
    {
        SVec3 out;
        EXPECT_EQ(StepMoveCharacter(*m_pWorld, &out, c.m_vStart, c.m_vStart + SVec3(0, 0, 10), 20.0f, 100.0f, 40.0f,
                                    4.0f, nullptr, c.m_fLimit),
                  0);
        EXPECT_NEAR(out.y, c.m_fExpectedY, 1e-3f) << c.m_vStart.x << " " << c.m_fLimit;
        EXPECT_NEAR(out.z, c.m_vStart.z + 10.0f, 1e-3f);
    }
}

TEST_F(GroundContact, StepMoveClimbsALowStepAndDescendsOntoTheGround)
{
    CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
    builder.AddFloor(0.0f, -150, 0, -150, 150);
    builder.AddFloor(5.0f, 0, 150, -150, 150);
    MakeWorld(builder);
    SVec3 out;
    StepMoveCharacter(*m_pWorld, &out, {-20, 0, 0}, {20, 0, 0}, 20.0f, 100.0f, 10.0f, 5.0f, nullptr, -2.0f);
    EXPECT_NEAR(out.x, 20.0f, 1e-3f);
    EXPECT_NEAR(out.y, 5.0f, 1e-3f);
    // A move down ends on the ground rather than below it.
    StepMoveCharacter(*m_pWorld, &out, {-50, 30, 0}, {-50, -20, 0}, 20.0f, 100.0f, 10.0f, 5.0f, nullptr, -2.0f);
    EXPECT_NEAR(out.y, 0.0f, 1e-3f);
}

TEST_F(GroundContact, StepMoveStopsUnderACeilingAndAtAWall)
{
    CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
    builder.AddFloor(0.0f, -150, 150, -150, 150);
    builder.AddCeiling(120.0f, 50, 150, -150, 150);
    builder.AddWallFacingPlusX(-50.0f, 0, 150, -150, 150);
    MakeWorld(builder);
    SVec3 out;
    // Rising under the ceiling: the head (100 above the feet) stays 11 below it.
    StepMoveCharacter(*m_pWorld, &out, {100, 0, 0}, {100, 60, 0}, 20.0f, 100.0f, 10.0f, 5.0f, nullptr, -2.0f);
    EXPECT_LE(out.y + 100.0f, 120.0f - 11.0f + 1e-3f);
    // Walking into the wall: pushed back out of it.
    StepMoveCharacter(*m_pWorld, &out, {-20, 0, 0}, {-60, 0, 0}, 20.0f, 100.0f, 10.0f, 5.0f, nullptr, -2.0f);
    EXPECT_GT(out.x, -50.0f);
}
