/*
 * Builds a small skeleton and a CPU mesh whose node names mark physics shapes and joints, then
 * checks the description that PhysicsBodyRegistry derives from them. A test adds its nodes first,
 * then the mesh record, and only then asks the registry, because an entry is built once per mesh
 * and later nodes would not reach it. The CPU mesh, mesh record and material tables are shared
 * global state, which the fixture resets around each test. Content errors arrive as message boxes,
 * which are captured as text. Two tests go on to build physics engine objects from an entry.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "platform/dialog/MessageBox.h"
#include "PhysicsTestUtil.h"

using namespace physics_test;

namespace
{
// Stands in for the message box: it keeps the text and answers OK at once, so a test can compare
// the wording and does not wait for a user.
class CMessageCapture : public IMessageBoxHandler
{
public:
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_asTexts.emplace_back(pText);
        return e_AnswerOk;
    }
    std::vector<std::string> m_asTexts;
};

// Skeleton: 0 root, 1 bone_a (under root), 2 bone_b (under bone_a), 3 bone_c (under root).
// Rest frames are pure translations: bone_a at y 10, bone_b at y 30, bone_c at x 50.
class PhysicsRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        ASSERT_TRUE(InitNameDictionary(16, 256));
        InitCpuMeshTable(16);
        // With the records cleared, mesh indices start at 0 again; the test of badly linked joints
        // counts its mesh keys from 0 and depends on that.
        MeshClearRecords();
        ClearMaterialSemanticValues();
        SetMessageBoxHandler(&m_capture);
        SetMessageBoxesEnabled(true);

        static const char* const s_apNames[] = {"root", "bone_a", "bone_b", "bone_c"};
        // Pairs of node and parent. The root's parent, 99, is outside the four nodes and so stands
        // for no parent.
        static const int32_t s_anNodes[][2] = {{0, 99}, {1, 0}, {2, 1}, {3, 0}};
        SHierarchyDescription desc{4, s_apNames, 4, s_anNodes};
        m_nHierarchy = RegisterHierarchy(desc);
        ASSERT_GE(m_nHierarchy, 0);
        m_nCpu = CpuMeshAllocHandle();
        ASSERT_GE(m_nCpu, 0);
        m_pRegistry = new PhysicsBodyRegistry();
    }

    void TearDown() override
    {
        delete m_pRegistry;
        // The handler is a member of this fixture, so it must be unregistered before the fixture
        // is destroyed.
        SetMessageBoxHandler(nullptr);
        FreeCpuMeshTable();
        MeshClearRecords();
        ClearMaterialSemanticValues();
    }

    // The mesh record over the CPU mesh and skeleton; returns the mesh index.
    int32_t AddMesh()
    {
        const float aOrigins[4][3] = {{0, 0, 0}, {0, 10, 0}, {0, 30, 0}, {50, 0, 0}};
        float afRest[4 * 12], afInvBind[4 * 12];
        for (int b = 0; b < 4; ++b)
        {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                {
                    // These matrices are three rows of four with the translation in the fourth
                    // column, at index r * 4 + 3.
                    afRest[b * 12 + r * 4 + c] = r == c ? 1.0f : 0.0f;
                    afInvBind[b * 12 + r * 4 + c] = r == c ? 1.0f : 0.0f;
                }
            for (int r = 0; r < 3; ++r)
            {
                afRest[b * 12 + r * 4 + 3] = aOrigins[b][r];
                // The rest frames have no rotation, so the inverse bind pose is just the negated
                // origin: bone_b at y 30 gets -30.
                afInvBind[b * 12 + r * 4 + 3] = -aOrigins[b][r];
            }
        }
        SMeshRecordDesc desc;
        desc.m_nCpuMesh = m_nCpu;
        desc.m_nHierarchy = m_nHierarchy;
        desc.m_nBoneCount = 4;
        desc.m_pBoneTransforms = afRest;
        desc.m_pInverseBindPose = afInvBind;
        return MeshAddRecord(desc);
    }

    static SCpuMeshNodeRecord Primitive(uint32_t nBone, uint32_t nOtherBone, float x, float y, float z)
    {
        SCpuMeshNodeRecord record;
        // Clearing the record leaves the sizes of the shapes a node does not use at 0; the Add
        // helpers then fill in only their own shape.
        std::memset(&record, 0, sizeof record);
        record.m_anBones[0] = nBone;
        record.m_anBones[1] = nOtherBone;
        record.m_afBoneWeights[0] = 1.0f;
        record.m_vPosition[0] = x;
        record.m_vPosition[1] = y;
        record.m_vPosition[2] = z;
        const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(record.m_mBoxAxes, axes, sizeof axes);
        return record;
    }

    // The y is in model space, not relative to the bone, and the half axis runs along x. For a
    // capsule on bone_a, y 10 is therefore the bone's own origin.
    void AddCapsule(const char* pName, uint32_t nBone, float y, float fHalf, float fRadius)
    {
        SCpuMeshNodeRecord r = Primitive(nBone, 0, 0, y, 0);
        r.m_vCapsuleHalfAxis[0] = fHalf;
        r.m_fCapsuleRadius = fRadius;
        ASSERT_GE(CpuMeshAddNode(m_nCpu, pName, r), 0);
    }

    // The half extents are in units 100 times larger than those of the position: 0.1 becomes 10 in
    // the registry entry, while a y of 30 stays 30.
    void AddBox(const char* pName, uint32_t nBone, float y, float hx, float hy, float hz)
    {
        SCpuMeshNodeRecord r = Primitive(nBone, 0, 0, y, 0);
        r.m_vBoxHalfExtents[0] = hx;
        r.m_vBoxHalfExtents[1] = hy;
        r.m_vBoxHalfExtents[2] = hz;
        ASSERT_GE(CpuMeshAddNode(m_nCpu, pName, r), 0);
    }

    void AddSphere(const char* pName, uint32_t nBone, float fRadius)
    {
        SCpuMeshNodeRecord r = Primitive(nBone, 0, 0, 0, 0);
        r.m_fSphereRadius = fRadius;
        ASSERT_GE(CpuMeshAddNode(m_nCpu, pName, r), 0);
    }

    // A joint is a sphere node that names two bones. Their order here need not be the order of the
    // bodies in the joint, and the material can supply limits.
    void AddJoint(const char* pName, uint32_t nFirst, uint32_t nSecond, uint32_t nMaterial = 0)
    {
        SCpuMeshNodeRecord r = Primitive(nFirst, nSecond, 0, 0, 0);
        r.m_nMaterial = nMaterial;
        r.m_fSphereRadius = 2.0f;
        ASSERT_GE(CpuMeshAddNode(m_nCpu, pName, r), 0);
    }

    // The usual fixture: a capsule on bone_a, two boxes on bone_b, a knee joint between them.
    void AddLeg()
    {
        AddCapsule("capsule_phy_thigh", 1, 10, 10, 3);
        AddBox("box_phy_shin", 2, 30, 0.1f, 0.2f, 0.3f);
        AddBox("box_phy_foot", 2, 40, 0.1f, 0.1f, 0.1f);
        AddJoint("sphere_phyjoint_knee", 2, 1);
        AddSphere("col_wall", 0, 5);            // not a physics node
        AddSphere("sphere_physical", 0, 5);     // "sphere_phy" without the underscore: not one either
    }

    CMessageCapture m_capture;
    int m_nHierarchy = -1;
    int32_t m_nCpu = -1;
    PhysicsBodyRegistry* m_pRegistry = nullptr;
};
} // namespace

TEST_F(PhysicsRegistry, MeshNodesGiveBodiesPrimitivesAndJoints)
{
    AddLeg();
    const int32_t nMesh = AddMesh();
    const int32_t nSlot = m_pRegistry->FindOrCreateForMesh(nMesh, 0x42);
    ASSERT_EQ(nSlot, 0);
    EXPECT_EQ(m_pRegistry->FindOrCreateForMesh(nMesh, 0x43), 0);  // built once per mesh
    EXPECT_EQ(m_pRegistry->GetCount(), 1);
    const SPhysicsMeshDesc* pEntry = m_pRegistry->GetEntry(nSlot);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_nKey, nMesh);
    EXPECT_EQ(pEntry->m_nRegistryIndex, 0);
    ASSERT_EQ(pEntry->GetBodyCount(), 2);
    ASSERT_EQ(pEntry->GetJointCount(), 1);
    EXPECT_TRUE(m_capture.m_asTexts.empty());

    const SPhysicsBodyDesc& thigh = pEntry->m_aBodies[0];
    const SPhysicsBodyDesc& shin = pEntry->m_aBodies[1];
    EXPECT_EQ(thigh.m_nNode, 1);
    EXPECT_EQ(shin.m_nNode, 2);
    EXPECT_FLOAT_EQ(thigh.m_vRestOrigin[1], 10.0f);
    EXPECT_FLOAT_EQ(shin.m_vRestOrigin[1], 30.0f);
    ASSERT_EQ(thigh.m_aCapsules.size(), 1u);
    // The capsule centre at y 10 less bone_a's origin at y 10 gives 0, and the half axis of 10
    // puts the ends at x 10 and -10.
    EXPECT_FLOAT_EQ(thigh.m_aCapsules[0].m_vEnd1[0], 10.0f);  // in the bone's space
    EXPECT_FLOAT_EQ(thigh.m_aCapsules[0].m_vEnd1[1], 0.0f);
    EXPECT_FLOAT_EQ(thigh.m_aCapsules[0].m_vEnd2[0], -10.0f);
    EXPECT_FLOAT_EQ(thigh.m_aCapsules[0].m_fRadius, 3.0f);
    ASSERT_EQ(shin.m_aBoxes.size(), 2u);
    EXPECT_FLOAT_EQ(shin.m_aBoxes[0].m_vHalfExtents[0], 10.0f);
    EXPECT_FLOAT_EQ(shin.m_aBoxes[0].m_vHalfExtents[2], 30.0f);
    // Box centres are relative to bone_b at y 30, so the shin at 30 lands on 0 and the foot at 40
    // on 10.
    EXPECT_FLOAT_EQ(shin.m_aBoxes[0].m_vCentre[1], 0.0f);
    EXPECT_FLOAT_EQ(shin.m_aBoxes[1].m_vCentre[1], 10.0f);
    // No bone name marks a mass centre here, and bone_a's parent, the root, has no body, so the
    // thigh is the topmost one.
    EXPECT_EQ(pEntry->m_nMassCentreBody, 0);

    const SPhysicsJointDesc& knee = pEntry->m_aJoints[0];
    // The knee node lists bone 2 before bone 1, yet body A is the thigh: the two sides are put in
    // skeleton order.
    EXPECT_EQ(knee.m_nBodyA, 0);  // nearer the root
    EXPECT_EQ(knee.m_nBodyB, 1);
    EXPECT_EQ(knee.m_nKind, 0);
    // Bone_b at y 30 less bone_a at y 10 gives 20.
    EXPECT_FLOAT_EQ(knee.m_vFrameAOrigin[1], 20.0f);  // bone_b seen from bone_a
    EXPECT_FLOAT_EQ(knee.m_afLimits[0], -kPhysicsDefaultJointLimit);

    // The physics object built from it: the two boxes make a compound of mass 2, and an
    // entry with joints collides with the static level only.
    auto* pEngine = static_cast<MorvaEngine::CPhysicsEngineImpl*>(MorvaEngine::CPhysicsEngine::Create());
    const float pos[3] = {0, 100, 0};
    auto* pObject = static_cast<MorvaEngine::CPhysicsMeshDataImpl*>(
        pEngine->CreateMeshData(m_pRegistry->GetEntry(nSlot), pos, Identity9(), nullptr, nullptr));
    ASSERT_EQ(pObject->GetBodyCount(), 2);
    EXPECT_EQ(pObject->GetJointCount(), 1);
    EXPECT_FALSE(pObject->GetBody(0)->m_bCompound);
    EXPECT_TRUE(pObject->GetBody(1)->m_bCompound);
    EXPECT_FLOAT_EQ(pObject->GetBody(1)->m_fMass, 2.0f);
    EXPECT_EQ(pObject->GetCollisionMask(), 2);
    float p[3];
    pObject->GetPosition(1, p);
    // The object stands at y 100 and the shin's bone rests at y 30, which gives 130.
    EXPECT_NEAR(p[1], 130.0f, 1e-3f);
    delete pEngine;
}

TEST_F(PhysicsRegistry, JointsThatDoNotLinkTwoBodiesAreReportedAndFallBack)
{
    const struct
    {
        uint32_t m_nFirst;
        uint32_t m_nSecond;
        const char* m_pMessage;
    } aCases[] = {
        {2, 3, "Le Joint sphere_phyjoint_x: n'est pas reli\xEF\xBF\xBD \xEF\xBF\xBD 2 parents physiques"},
        {1, 1, "Le Joint sphere_phyjoint_x de l'instance 7: a 2 parents identiques"},
        // Neither bone has a body: both indices are -1, so the two are "identical".
        {0, 3, "Le Joint sphere_phyjoint_x de l'instance 7: a 2 parents identiques"},
    };
    // Each case adds one mesh record, so this counter equals the index that AddMesh returns. The
    // registry lives on through all the cases, so a repeated key would return the entry of an
    // earlier case.
    int32_t nMeshKey = 0;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_pMessage);
        // The CPU mesh table is rebuilt so that nodes of the previous case do not end up in this
        // one.
        FreeCpuMeshTable();
        InitCpuMeshTable(16);
        m_nCpu = CpuMeshAllocHandle();
        AddCapsule("capsule_phy_thigh", 1, 10, 10, 3);
        AddBox("box_phy_shin", 2, 30, 0.1f, 0.2f, 0.3f);
        AddJoint("sphere_phyjoint_x", c.m_nFirst, c.m_nSecond);
        AddMesh();
        // The messages are raised while the entry is built, so the list has to be emptied before
        // the lookup below. The 7 passed there is the instance number that appears in the texts.
        m_capture.m_asTexts.clear();
        const SPhysicsMeshDesc* pEntry = m_pRegistry->GetEntry(m_pRegistry->FindOrCreateForMesh(nMeshKey++, 7));
        ASSERT_NE(pEntry, nullptr);
        ASSERT_EQ(pEntry->GetJointCount(), 1);
        ASSERT_FALSE(m_capture.m_asTexts.empty());
        EXPECT_EQ(m_capture.m_asTexts[0], c.m_pMessage);
        // Both ends fall back to the mass centre body. The joint stays in the list, so the joint
        // count is still 1, but it connects a body to itself.
        EXPECT_EQ(pEntry->m_aJoints[0].m_nBodyA, pEntry->m_nMassCentreBody);
        EXPECT_EQ(pEntry->m_aJoints[0].m_nBodyB, pEntry->m_nMassCentreBody);

        // The fall-back joint links nothing: the object builds and steps without a constraint.
        auto* pEngine = static_cast<MorvaEngine::CPhysicsEngineImpl*>(MorvaEngine::CPhysicsEngine::Create());
        const float pos[3] = {0, 0, 0};
        MorvaEngine::CPhysicsMeshData* pObject = pEngine->CreateMeshData(pEntry, pos, Identity9(), nullptr, nullptr);
        pObject->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagDynamic, true);
        // Switching the joint off and on again goes through the calls that could create a
        // constraint, and the frame then steps the world; the constraint count must still be 0.
        pObject->DisableJoint(0);
        pObject->EnableJoint(0);
        Frame(pEngine);
        EXPECT_EQ(pEngine->GetWorld()->getNumConstraints(), 0);
        delete pEngine;
    }
}

TEST_F(PhysicsRegistry, JointLimitsFromMaterialsAndGameCode)
{
    AddLeg();
    // Material limits are in degrees and are read when the entry is built, so they must be set
    // before the first lookup of the mesh.
    SetMaterialSemanticFloat(5, e_SemanticRotationXLimitMax, 90.0f);
    SetMaterialSemanticFloat(5, e_SemanticRotationZLimitMin, -45.0f);
    AddJoint("sphere_spring_phyjoint_ankle", 2, 1, 5);
    const int32_t nMesh = AddMesh();
    // This call also builds the entry, as nothing has looked the mesh up before. It replaces only
    // limits that still have the default value.
    SPhysicsMeshDesc* pEntry = SetPhysicsJointLimitsForMesh(m_pRegistry, nMesh, 1, 0.5f);
    ASSERT_NE(pEntry, nullptr);
    ASSERT_EQ(pEntry->GetJointCount(), 2);
    const SPhysicsJointDesc& knee = pEntry->m_aJoints[0];
    const SPhysicsJointDesc& ankle = pEntry->m_aJoints[1];
    // The name with "spring" in it gives kind 1, where the plain knee joint has kind 0.
    EXPECT_EQ(ankle.m_nKind, 1);
    // Limits come in pairs, the lower at the even index and the upper at the odd one, so 0.5 turns
    // into -0.5 and 0.5.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(knee.m_afLimits[i], (i % 2) ? 0.5f : -0.5f) << i;
    // 90 degrees is expected as 1.57, not as half of pi: 1.570796 would miss the tolerance of
    // 1e-5. In the same way -45 degrees gives -0.785.
    EXPECT_NEAR(ankle.m_afLimits[1], 1.57f, 1e-5f);   // from the material, kept
    EXPECT_NEAR(ankle.m_afLimits[2], -0.785f, 1e-5f); // lower Z
    EXPECT_FLOAT_EQ(ankle.m_afLimits[0], -0.5f);
    // A second call finds no default left and changes nothing.
    SetPhysicsJointLimitsForMesh(m_pRegistry, nMesh, 1, 0.25f);
    EXPECT_FLOAT_EQ(knee.m_afLimits[0], -0.5f);
}

TEST_F(PhysicsRegistry, MassCentreFromMarkedBonesOrTheTopmostAncestor)
{
    // Bodies on bone_b (node 2) and on bone_a (node 1): body 0 is bone_a, its parent has no body.
    AddBox("box_phy_b", 2, 30, 0.1f, 0.1f, 0.1f);
    AddBox("box_phy_a", 1, 10, 0.1f, 0.1f, 0.1f);
    const SPhysicsMeshDesc* pEntry = m_pRegistry->GetEntry(m_pRegistry->FindOrCreateForMesh(AddMesh(), 0));
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_aBodies[0].m_nNode, 1);
    EXPECT_EQ(pEntry->m_nMassCentreBody, 0);

    // A skeleton whose bone name marks the mass centre.
    static const char* const s_apNames[] = {"hips", "spine", "box_phy_massCentre_pelvis"};
    static const int32_t s_anNodes[][2] = {{0, 99}, {1, 0}, {2, 0}};
    const int nMarked = RegisterHierarchy(SHierarchyDescription{3, s_apNames, 3, s_anNodes});
    ASSERT_GE(nMarked, 0);
    const int32_t nCpu = CpuMeshAllocHandle();
    // The marked pelvis, node 2, is added first but becomes body 1, as the spine is node 1. The
    // expected mass centre thus differs from body 0, so a result of 0 would show that the mark was
    // ignored.
    for (uint32_t nBone : {2u, 1u})
    {
        SCpuMeshNodeRecord r = Primitive(nBone, 0, 0, 0, 0);
        r.m_fSphereRadius = 4.0f;
        ASSERT_GE(CpuMeshAddNode(nCpu, nBone == 2 ? "sphere_phy_pelvis" : "sphere_phy_spine", r), 0);
    }
    SMeshRecordDesc desc;
    desc.m_nCpuMesh = nCpu;
    desc.m_nHierarchy = nMarked;
    const SPhysicsMeshDesc* pMarked = m_pRegistry->GetEntry(m_pRegistry->FindOrCreateForMesh(MeshAddRecord(desc), 0));
    ASSERT_NE(pMarked, nullptr);
    ASSERT_EQ(pMarked->GetBodyCount(), 2);
    EXPECT_EQ(pMarked->m_aBodies[0].m_nNode, 1);
    EXPECT_EQ(pMarked->m_nMassCentreBody, 1);  // the marked bone's body, not body 0
}

TEST_F(PhysicsRegistry, BadContentIsClampedOrRefused)
{
    AddSphere("sphere_phy_zero", 1, 0.0f);         // radius 0: clamped
    // One half extent is negative and one is zero; all three must come out above 0.
    AddBox("box_phy_flat", 2, 30, 0.1f, -0.2f, 0.0f);
    AddSphere("sphere_phy_nobone", 9, 5.0f);       // a bone the skeleton does not have: left out
    const SPhysicsMeshDesc* pEntry = m_pRegistry->GetEntry(m_pRegistry->FindOrCreateForMesh(AddMesh(), 0));
    ASSERT_NE(pEntry, nullptr);
    ASSERT_EQ(pEntry->GetBodyCount(), 2);
    EXPECT_GT(pEntry->m_aBodies[0].m_aSpheres[0].m_fRadius, 0.0f);
    for (float f : pEntry->m_aBodies[1].m_aBoxes[0].m_vHalfExtents)
        EXPECT_GT(f, 0.0f);

    // A mesh without a CPU mesh gets an entry without bodies.
    SMeshRecordDesc none;
    const SPhysicsMeshDesc* pEmpty = m_pRegistry->GetEntry(m_pRegistry->FindOrCreateForMesh(MeshAddRecord(none), 0));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->GetBodyCount(), 0);

    // The registry holds 256 meshes; the next one is refused.
    for (int32_t nKey = 1000; m_pRegistry->GetCount() < PhysicsBodyRegistry::kMaxEntries; ++nKey)
        ASSERT_GE(m_pRegistry->FindOrCreateForMesh(nKey, 0), 0);
    EXPECT_EQ(m_pRegistry->FindOrCreateForMesh(5000, 0), -1);
    // With the registry full no entry can be made, so the limits call has to pass the refusal on
    // as null.
    EXPECT_EQ(SetPhysicsJointLimitsForMesh(m_pRegistry, 5000, 0, 0.5f), nullptr);
    EXPECT_EQ(m_pRegistry->GetEntry(-1), nullptr);
    EXPECT_EQ(m_pRegistry->GetEntry(PhysicsBodyRegistry::kMaxEntries), nullptr);
}

TEST_F(PhysicsRegistry, InstancesAreKeyedByTheirMesh)
{
    AddLeg();
    CMorvaInstance instance;
    // The mesh index is what keys the entry. The instance's own number, 3, differs from it, so
    // using the wrong one would show in the comparison below.
    instance.m_nMesh = AddMesh();
    instance.m_nId = 3;
    const int32_t nSlot = m_pRegistry->FindOrCreate(&instance);
    ASSERT_GE(nSlot, 0);
    EXPECT_EQ(m_pRegistry->GetEntry(nSlot)->m_nKey, instance.m_nMesh);
    // Setting limits through the instance must find the entry made above and return that same
    // pointer, not build a second one.
    EXPECT_EQ(SetPhysicsJointLimits(m_pRegistry, &instance, 0.942f), m_pRegistry->GetEntry(nSlot));
}
