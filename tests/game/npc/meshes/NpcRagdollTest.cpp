// The mesh ragdolls: a multiple mesh's body is driven by its ragdoll for 5 s from the first frame after the
// launch, then keeps the pose it fell in; a second launch does not relaunch it before a stop; its root is the
// character's position once the physics run. A physics mesh does no bone work out of view, and a freeze asked
// for there is carried out at once.
#include "game/npc/meshes/NpcMeshes.h"

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/meshes/NpcRagdoll.h"
#include "game/npc/movement/MovementSteps.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kRagdollNpcId = 300;
constexpr int32_t kRagdollNpcType = 1000;

// Two bodies on bones 1 and 2 (the first the root); the test moves them. The switches are recorded.
class CFakeBodies : public MorvaEngine::CPhysicsMeshData
{
public:
    int GetBodyCount() override { return 2; }
    void GetPosition(int n, float* p) override { std::memcpy(p, afAt[n], 12); }
    void GetRotation(int, float* r) override
    {
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(r, id, sizeof(id));
    }
    void SetPosition(int n, const float* p) override { std::memcpy(afAt[n], p, 12); }
    void SetFlagAll(int nFlag, bool bOn) override
    {
        if (nFlag == e_FlagDynamic)
        {
            bDynamic = bOn;
            nLaunches += bOn ? 1 : 0;
        }
    }
    float afAt[2][3] = {{0, 0, 0}, {0, 0, 0}};
    bool bDynamic = true;
    int nLaunches = 0;
};

class CRagdollTestCharacter : public CCharacterMessage
{
public:
    CRagdollTestCharacter() { SetEntityType(kRagdollNpcType); }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 0, pOut[1] = 0, pOut[2] = 1; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

class NpcRagdollTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetGameFrameTime(0.1f);
        m_Desc.m_aBodies.resize(2);
        m_Desc.m_aBodies[0].m_nNode = 1;
        m_Desc.m_aBodies[1].m_nNode = 2;
        m_Desc.m_nMassCentreBody = 0;
        for (int32_t b = 0; b < 3; ++b)
        {
            const float m[12] = {1, 0, 0, 10.0f * float(b), 0, 1, 0, 100.0f, 0, 0, 1, 0};
            std::memcpy(&m_afBones[12 * b], m, sizeof(m));
            std::memcpy(&m_afSkin[12 * b], m, sizeof(m));
        }
    }
    void TearDown() override
    {
        m_pManager.reset();
        m_Npc.reset();
        EntityLayerTest::TearDown();
    }
    CNpcMeshComponent* Build(CNpcMeshComponent* pMesh)
    {
        auto pBody = std::make_unique<CMorvaInstance>();
        pBody->m_pBoneMatrices = m_afBones;
        pBody->m_pSkinMatrices = m_afSkin;
        pBody->m_nMatrixCount = 3;
        m_pBody = pBody.get();
        pMesh->AdoptBody(0, std::move(pBody));
        pMesh->GetRagdoll(0)->Adopt(&m_Desc, &m_Bodies);
        m_Npc = std::make_unique<CRagdollTestCharacter>();
        m_Npc->AddComponent(pMesh);
        m_pPool->AddEntity(m_Npc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kRagdollNpcId, kRagdollNpcType);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kRagdollNpcType, kRagdollNpcId), m_Npc.get());
        m_Npc->SetStateChanged();
        m_pMesh = pMesh;
        return pMesh;
    }
    void Frame() { m_pMesh->GetDraw()->Update(); }
    void Launch()
    {
        SLaunchRecord record;
        m_Npc->SendDrawMessage(e_DrawMeshRagdollLaunch, &record, int32_t(sizeof(record)));
    }
    float BoneX(int32_t nBone) const { return m_afBones[12 * nBone + 3]; }

    float m_afBones[36] = {};
    float m_afSkin[36] = {};
    SPhysicsMeshDesc m_Desc;
    CFakeBodies m_Bodies;
    std::unique_ptr<CRagdollTestCharacter> m_Npc;
    CMorvaInstance* m_pBody = nullptr;
    CNpcMeshComponent* m_pMesh = nullptr;
};

SNpcParams RagdollMultipleParams()
{
    SNpcParams params;
    SNpcParams mesh;
    mesh.SetText("file", "walker.cmh");
    params.List("meshes").push_back(mesh);
    return params;
}
} // namespace

TEST_F(NpcRagdollTest, AMultipleMeshFallsForFiveSecondsThenKeepsItsPoseAndIsNotRelaunchedBeforeAStop)
{
    Build(new CGameComponent_MeshMultiple(RagdollMultipleParams()));
    EXPECT_TRUE(m_pMesh->HasRagdoll());
    EXPECT_FALSE(m_Bodies.bDynamic) << "switched off until a death launches it";
    Launch();
    EXPECT_TRUE(m_pMesh->IsRagdollRunning());
    EXPECT_FLOAT_EQ(m_pMesh->GetRagdollTimer(), 5.0f);
    float aAt[3] = {-1.0f, -1.0f, -1.0f};
    m_Npc->SendDrawMessage(e_DrawMeshPosition, aAt, 12);
    EXPECT_FLOAT_EQ(aAt[0], -1.0f) << "no answer before the first physics frame";

    Frame(); // the bodies take their bones' pose and are thrown
    EXPECT_TRUE(m_Bodies.bDynamic);
    EXPECT_EQ(m_Bodies.nLaunches, 1);
    EXPECT_FLOAT_EQ(m_Bodies.afAt[1][0], 20.0f) << "the second body starts on bone 2";
    Launch();
    EXPECT_EQ(m_Bodies.nLaunches, 1) << "a second launch does not relaunch a running ragdoll";

    // The bodies fall: the bones follow them and the root is where the character is found.
    m_Bodies.afAt[0][0] = 300.0f;
    m_Bodies.afAt[1][0] = 350.0f;
    Frame();
    EXPECT_FLOAT_EQ(BoneX(1), 300.0f);
    EXPECT_FLOAT_EQ(BoneX(2), 350.0f);
    m_Npc->SendDrawMessage(e_DrawMeshPosition, aAt, 12);
    EXPECT_FLOAT_EQ(aAt[0], 300.0f);

    for (int i = 0; i < 50 && m_pMesh->GetRagdollTimer() > 0.0f; ++i)
        Frame();
    EXPECT_LE(m_pMesh->GetRagdollTimer(), 0.0f);
    EXPECT_FALSE(m_Bodies.bDynamic) << "the physics stop after 5 s";
    // The pose it fell in stays, whatever the bodies (or the animation) would say.
    m_Bodies.afAt[0][0] = 900.0f;
    m_afBones[12 * 1 + 3] = 5.0f;
    Frame();
    EXPECT_FLOAT_EQ(BoneX(1), 300.0f);
    EXPECT_TRUE(m_pMesh->IsRagdollRunning()) << "frozen, still flagged running";

    // A stop, then a launch: it runs again from its first frame.
    m_Npc->SendDrawMessage(e_DrawMeshRagdollStop, nullptr, 0);
    EXPECT_FALSE(m_pMesh->IsRagdollRunning());
    Launch();
    Frame();
    EXPECT_EQ(m_Bodies.nLaunches, 2);
    int16_t nShort = 0;
    m_Npc->SendDrawMessage(e_DrawMeshRagdollStop, nullptr, 0);
    m_Npc->SendDrawMessage(e_DrawMeshRagdollLaunch, &nShort, 2);
    EXPECT_FALSE(m_pMesh->IsRagdollRunning()) << "a short launch record is dropped";
}

TEST_F(NpcRagdollTest, APhysicsMeshOutOfViewDoesNoBoneWorkButFreezesAtOnce)
{
    SNpcParams params;
    params.SetText("normalMesh", "walker.cmh");
    Build(new CGameComponent_MeshSimple_Physic(params));
    EXPECT_TRUE(m_pMesh->HasRagdoll());
    Launch();
    Frame();
    EXPECT_TRUE(m_Bodies.bDynamic);
    // No view sees it (no renderer here): the bodies move, the bones do not.
    m_Bodies.afAt[0][0] = 300.0f;
    Frame();
    EXPECT_FLOAT_EQ(BoneX(1), 10.0f);
    // A freeze asked for out of view: the bones take the bodies' pose at once and the physics stop.
    m_Npc->SendDrawMessage(e_DrawMeshRagdollFreeze, nullptr, 0);
    Frame();
    EXPECT_FLOAT_EQ(BoneX(1), 300.0f);
    EXPECT_TRUE(m_pMesh->IsRagdollFrozen());
    EXPECT_FALSE(m_Bodies.bDynamic);
    m_Bodies.afAt[0][0] = 600.0f;
    Frame();
    EXPECT_FLOAT_EQ(BoneX(1), 300.0f) << "frozen";
    // Simple meshes have no ragdoll and ignore the launch.
    CGameComponent_MeshSimple simple(SNpcParams{});
    EXPECT_FALSE(simple.HasRagdoll());
}

namespace
{
TEST_F(NpcRagdollTest, TheShownBodyIsSeenInTheFloorZoneTheCharacterStandsIn)
{
    SNpcParams params;
    params.SetText("normalMesh", "walker.cmh");
    Build(new CGameComponent_MeshSimple_Physic(params));
    struct SCase
    {
        int32_t nCharacterZone;
        int32_t nBodyZone;
        const char* pWhere;
    };
    for (const SCase& c : {SCase{1, 1, "walked into zone 1"}, SCase{-1, 1, "off every floor: the zone it was last in"},
                           SCase{0, 0, "back in zone 0"}})
    {
        m_Npc->m_nFloorZone = c.nCharacterZone;
        Frame();
        EXPECT_EQ(m_pBody->m_nFloorZone, c.nBodyZone) << c.pWhere;
    }
}
} // namespace
