// Stuck and thrown items: the 64-entry table (the 65th dropped, removal by owner and item, expiry), an item
// stuck in an owner following its bone as the owner moves and turns, a hit of
// a javelin bouncing back and of anything else shattering into eight shards, a ballistic item landing as a
// world item only on the validating peer, a physics-driven item becoming one once at rest only where its
// thrower is simulated, and bad item ids or values making nothing.
#include "game/fx/trails/FxStuckItems.h"
#include "game/fx/trails/FxThrownItems.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"
#include "tests/game/levels/objects/PhysicsTestBodies.h"
#include "platform/dialog/MessageBox.h"
#include "support/RunFolder.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class COwner : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    void EntityGetPosition(SEntityPosition*) override {}
};

struct SLanding
{
    int32_t nItem;
    float afPose[12];
};
std::vector<SLanding> g_aLandings;
bool g_bValidator = true;

bool RecordLanding(int32_t nItem, const float* pPose12)
{
    SLanding l{nItem, {}};
    std::copy(pPose12, pPose12 + 12, l.afPose);
    g_aLandings.push_back(l);
    return true;
}
bool Validator()
{
    return g_bValidator;
}

class FxThrownItemsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(5);
        StuckItems::Clear();
        g_aLandings.clear();
        g_bValidator = true;
        SetThrownItemLanding(&RecordLanding);
        SetValidatorRoleTest(&Validator);
        SWorldDescriptionData world;
        SItemData javelin{"ID_TEST_JAVELIN", "", "Ammunition"};
        javelin.sAmmoType = "AMMO_TYPE_JAVELIN";
        SItemData stone{"ID_TEST_STONE", "", "Ammunition"};
        stone.sAmmoType = "AMMO_TYPE_BULLET";
        // Debug items standing for their list: one for the stone, one whose list names nothing known.
        SItemData bundle{"ID_TEST_BUNDLE"};
        bundle.bDebug = true;
        bundle.listedItems = {"ID_TEST_NOWHERE", "ID_TEST_STONE"};
        SItemData broken{"ID_TEST_BROKEN_BUNDLE"};
        broken.bDebug = true;
        broken.listedItems = {"ID_TEST_NOWHERE"};
        world.items = {javelin, stone, bundle, broken};
        const std::string path = m_Folder.File("WDM2_Thrown.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        ASSERT_TRUE(m_Data.LoadWorldDescription(path.c_str()));
        m_nJavelin = m_Data.FindObjectIndexByName("ID_TEST_JAVELIN");
        m_nStone = m_Data.FindObjectIndexByName("ID_TEST_STONE");
        m_nBundle = m_Data.FindObjectIndexByName("ID_TEST_BUNDLE");
        m_nBroken = m_Data.FindObjectIndexByName("ID_TEST_BROKEN_BUNDLE");
        ASSERT_GE(m_nJavelin, 0);
        ASSERT_GE(m_nStone, 0);
        ASSERT_GE(m_nBundle, 0);
        ASSERT_GE(m_nBroken, 0);
    }
    void TearDown() override
    {
        StuckItems::Clear();
        SetThrownItemLanding(nullptr);
        SetValidatorRoleTest(nullptr);
        SetThrowerTest(nullptr);
        FxPoolFixture::TearDown();
    }
    int32_t Count(void (*pfn)(SFxParticle*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    void Step(float dt, int32_t nFrames)
    {
        CFxManager::Get().SetFrameTime(dt, false);
        for (int32_t i = 0; i < nFrames; ++i)
            m_pPool->Update(dt);
    }

    testsupport::CTempRunFolder m_Folder;
    CGameDataXML m_Data;
    int32_t m_nJavelin = -1, m_nStone = -1, m_nBundle = -1, m_nBroken = -1;
};

TEST_F(FxThrownItemsTest, TheTableKeepsSixtyFourEntriesAndRemovesByOwnerAndItem)
{
    COwner a, b;
    const float p[3] = {1, 2, 3}, v[3] = {0, 0, 10};
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nStone, &a, 0));
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nStone, &b, 0));
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nJavelin, &a, 0));
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    ASSERT_TRUE(StuckItems::AddAtMatrix(m, m_nStone, &a, 2));
    EXPECT_EQ(StuckItems::GetEntry(0)->m_bPendingAttach, 1) << "an owner's entry waits for its bone";
    EXPECT_FLOAT_EQ(StuckItems::GetEntry(0)->m_vSecond[2], 10.0f) << "the vector kept as given";
    EXPECT_EQ(StuckItems::GetEntry(3)->m_bMatrix, 1);

    StuckItems::RemoveOwner(&a, m_nStone);
    ASSERT_EQ(StuckItems::GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        const SStuckItem* e = StuckItems::GetEntry(i);
        EXPECT_TRUE((e->m_pOwner == &b && e->m_nItem == m_nStone) || (e->m_pOwner == &a && e->m_nItem == m_nJavelin));
    }
    StuckItems::RemoveOwner(&a, -1);
    ASSERT_EQ(StuckItems::GetCount(), 1);
    EXPECT_EQ(StuckItems::GetEntry(0)->m_pOwner, &b);

    // A debug item's list stands for its first known item; a list of unknown names stands for itself only.
    StuckItems::Clear();
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nStone, &a, 0));
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nJavelin, &a, 0));
    ASSERT_TRUE(StuckItems::AddAlongLine(p, v, m_nBroken, &a, 0));
    const SObjectRecord* pBundle = m_Data.GetObjectRecord(m_nBundle);
    ASSERT_NE(pBundle, nullptr);
    EXPECT_EQ(pBundle->nKind, e_ItemDebug);
    EXPECT_EQ(pBundle->GetFirstListedItem(), m_nStone);
    EXPECT_EQ(m_Data.GetObjectRecord(m_nBroken)->GetFirstListedItem(), -1);
    StuckItems::RemoveOwner(&a, m_nBroken);
    ASSERT_EQ(StuckItems::GetCount(), 2) << "an unresolved list removes its own entries, not all of the owner's";
    StuckItems::RemoveOwner(&a, m_nBundle);
    ASSERT_EQ(StuckItems::GetCount(), 1);
    EXPECT_EQ(StuckItems::GetEntry(0)->m_nItem, m_nJavelin);

    // Free-standing entries: the line from p to p + v; the 65th is dropped.
    StuckItems::Clear();
    for (int32_t i = 0; i < StuckItems::kMaxEntries; ++i)
        EXPECT_TRUE(StuckItems::AddAlongLine(p, v, i % 2 ? m_nStone : -5, nullptr, 0));
    EXPECT_FALSE(StuckItems::AddAlongLine(p, v, m_nStone, nullptr, 0));
    EXPECT_FALSE(StuckItems::AddAtMatrix(m, m_nStone, nullptr, 0));
    EXPECT_EQ(StuckItems::GetCount(), StuckItems::kMaxEntries);
    EXPECT_EQ(StuckItems::GetEntry(0)->m_nItem, -1) << "a negative id is kept as -1";
    EXPECT_FLOAT_EQ(StuckItems::GetEntry(1)->m_vSecond[2], 13.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StuckItems::Clear();
    const float bad[3] = {nan, 0, 0};
    EXPECT_FALSE(StuckItems::AddAlongLine(bad, v, m_nStone, nullptr, 0));
    EXPECT_EQ(StuckItems::GetCount(), 0);
}

// An owner whose body was drawn this frame with two bones; bone 1 stands where the test puts it.
class CBonedOwner : public COwner
{
public:
    CBonedOwner()
    {
        m_Body.m_pBoneMatrices = m_aBones;
        m_Body.m_nMatrixCount = 2;
    }
    CMorvaInstance* GetBodyInstance() const override { return const_cast<CMorvaInstance*>(&m_Body); }
    // Bone 1 turned a quarter about the vertical (its x axis to -z) or not, standing at t.
    void PlaceBone(const float* t, bool bTurned)
    {
        const float aTurned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0}, aStraight[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float* r = bTurned ? aTurned : aStraight; // axis rows
        float* m = m_aBones + 12; // the skeleton's layout: axis components by row, the translation fourth
        for (int32_t i = 0; i < 3; ++i)
        {
            for (int32_t c = 0; c < 3; ++c)
                m[4 * i + c] = r[3 * c + i];
            m[4 * i + 3] = t[i];
        }
        m_Body.m_nDrawFrame = g_pRasterizer->m_nFrameCounter;
    }

private:
    CMorvaInstance m_Body;
    float m_aBones[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// The frame context the stuck items read the draw frame from, for one test; the one before comes back.
struct SFrameContext
{
    CRasterizer* pKept = g_pRasterizer;
    CRasterizer rasterizer{16};
    ~SFrameContext() { g_pRasterizer = pKept; }
};

TEST_F(FxThrownItemsTest, AnItemStuckInAnOwnerFollowsItsBone)
{
    SFrameContext frame;
    // The stone's model: one engine instance that every draw places (its mesh unknown to the tables, so it is
    // placed and then not drawn).
    CMorvaInstance model;
    model.m_nMesh = 4000;
    SObjectRecord* pStone = const_cast<SObjectRecord*>(m_Data.GetObjectRecord(m_nStone));
    ASSERT_FALSE(pStone->meshes.empty());
    pStone->meshes.front().pInstance = &model;

    CBonedOwner owner;
    const float t1[3] = {100, 0, 0};
    owner.PlaceBone(t1, false);
    const float hit[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 105, 10, 0};
    ASSERT_TRUE(StuckItems::AddAtMatrix(hit, m_nStone, &owner, 1));
    StuckItems::Update();
    EXPECT_EQ(StuckItems::GetEntry(0)->m_bPendingAttach, 0) << "held in the bone's space once the body is drawn";
    EXPECT_NEAR(model.m_vPosition.x, 105.0f, 1e-3f);
    EXPECT_NEAR(model.m_vPosition.y, 10.0f, 1e-3f);

    // The owner moves and turns: the item stays 5 along the bone's x axis and 10 up from it.
    const float t2[3] = {300, 50, -40};
    owner.PlaceBone(t2, true);
    StuckItems::Update();
    EXPECT_NEAR(model.m_vPosition.x, 300.0f, 1e-3f);
    EXPECT_NEAR(model.m_vPosition.y, 60.0f, 1e-3f);
    EXPECT_NEAR(model.m_vPosition.z, -45.0f, 1e-3f);
    EXPECT_NEAR(model.m_aOrientation[2], -1.0f, 1e-3f) << "turned with the bone";

    // Not drawn this frame: the item is not placed anew.
    owner.PlaceBone(t1, false);
    ++g_pRasterizer->m_nFrameCounter;
    StuckItems::Update();
    EXPECT_NEAR(model.m_vPosition.x, 300.0f, 1e-3f);
    --g_pRasterizer->m_nFrameCounter;
    StuckItems::Clear();
    pStone->meshes.front().pInstance = nullptr;
}

TEST_F(FxThrownItemsTest, AJavelinHitBouncesBackAndAnyOtherHitShattersIntoEightShards)
{
    const float P[3] = {0, 50, 0}, q[4] = {0, 0, 0, 1}, v[3] = {300, -100, 0};
    HandleThrownItemHit(m_nStone, m_nStone, P, q, v, 7);
    EXPECT_EQ(Count(&ShardUpdate), 2);
    EXPECT_EQ(Count(&SmallShardUpdate), 6);
    // By day the shards are grey 128.
    EXPECT_EQ(FxPayload<SShard>(m_pPool->GetParticle(0))->m_nColour, 0xFF808080u);
    Step(0.1f, 24);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 8);
    Step(0.1f, 3);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0) << "shards live 2.5 s";

    // The javelin becomes a physics-driven item; without a free body nothing shows and no shard flies.
    HandleThrownItemHit(m_nJavelin, m_nJavelin, P, q, v, 7);
    EXPECT_EQ(Count(&ShardUpdate) + Count(&SmallShardUpdate), 0);
    ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1);
    EXPECT_FLOAT_EQ(m_pPool->GetParticle(0)->m_fLife, 0.0f);
    Step(0.1f, 1);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
    EXPECT_TRUE(g_aLandings.empty());
}

TEST_F(FxThrownItemsTest, ABallisticItemLandsAfterThreeSecondsAsAWorldItemOnlyOnTheValidator)
{
    const float P[3] = {0, 1000, 0}, v[3] = {100, 0, 0};
    ASSERT_NE(SpawnBallisticItem(m_nStone, P, v, true, kBallisticGravity), nullptr);
    Step(0.1f, 29);
    EXPECT_TRUE(g_aLandings.empty());
    Step(0.1f, 3);
    ASSERT_EQ(g_aLandings.size(), 1u);
    EXPECT_EQ(g_aLandings[0].nItem, m_nStone);
    // After 3 s it fell 0.5 x 1500 x 9 (to within a step) and moved 300 along x.
    EXPECT_NEAR(g_aLandings[0].afPose[9], 300.0f, 30.0f);
    EXPECT_LT(g_aLandings[0].afPose[10], 1000.0f - 6000.0f);

    g_bValidator = false;
    ASSERT_NE(SpawnBallisticItem(m_nStone, P, v, true, kBallisticGravity), nullptr);
    Step(0.1f, 32);
    EXPECT_EQ(g_aLandings.size(), 1u) << "another peer makes the world item";
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
}

bool ThrowerSevenHere(int32_t nNetworkId)
{
    return nNetworkId == 7;
}

// The pool's report of a mesh without bodies, kept off the screen.
class CQuietBoxes : public IMessageBoxHandler
{
public:
    int Show(const char*, const char*, uint32_t) override { return e_AnswerOk; }
};

TEST_F(FxThrownItemsTest, APhysicsDrivenItemLandsOnceAtRestOnlyWhereItsThrowerIsSimulated)
{
    CQuietBoxes boxes;
    SetMessageBoxHandler(&boxes);
    CMorvaInstanceTable::Create();
    {
        CDynamicPhysicInstances pools;
        ASSERT_TRUE(pools.AddType(m_nStone, "/Objects/Stone.cmh", 1)); // no mesh: its bodies are ours
        CMorvaInstancePhysicDynamic* pInstance = pools.Take(m_nStone);
        ASSERT_NE(pInstance, nullptr);
        levelstest::CMemoryBodies bodies(1);
        pInstance->SetBodySet(&bodies, nullptr);
        CMorvaInstancePhysicDynamic::Release(pInstance);
        SetThrowerTest(&ThrowerSevenHere);

        const float pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}, v[3] = {300, 0, 0}, w[3] = {0, 1, 0};
        for (const int32_t nThrower : {7, 8})
        {
            g_aLandings.clear();
            ASSERT_NE(SpawnThrownPhysicsItem(m_nStone, m_nStone, pose, v, w, nThrower), nullptr);
            EXPECT_FLOAT_EQ(bodies.linear[0][0], 300.0f) << "the body takes the throw's velocity";
            EXPECT_TRUE(bodies.BodyFlag(0, MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
            EXPECT_EQ(pools.Take(m_nStone), nullptr) << "the pool's one body flies";
            Step(0.1f, 10);
            EXPECT_TRUE(g_aLandings.empty()) << "still faster than 50 units/s";
            ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1);
            // The body slows below 50 units/s where the physics left it.
            bodies.linear[0] = {49.0f, 0.0f, 0.0f};
            bodies.position[0] = {110.0f, 5.0f, 30.0f};
            Step(0.1f, 1);
            if (nThrower == 7)
            {
                ASSERT_EQ(g_aLandings.size(), 1u);
                EXPECT_EQ(g_aLandings[0].nItem, m_nStone);
                EXPECT_FLOAT_EQ(g_aLandings[0].afPose[9], 110.0f) << "a world item where the body rests";
                EXPECT_FLOAT_EQ(g_aLandings[0].afPose[10], 5.0f);
                EXPECT_EQ(Count(&ItemModelHoldUpdate), 1) << "its model held while the world item comes";
            }
            else
            {
                EXPECT_TRUE(g_aLandings.empty()) << "the thrower's own peer makes the world item";
                EXPECT_EQ(Count(&ItemModelHoldUpdate), 0);
            }
            Step(0.1f, 3);
            EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0) << "the hold lasts 0.2 s";
            EXPECT_FALSE(bodies.BodyFlag(0, MorvaEngine::CPhysicsMeshData::e_FlagDynamic)) << "the body is parked";
        }
        // With the pool's body taken the throw shows nothing and lands nothing.
        ASSERT_NE(pools.Take(m_nStone), nullptr);
        g_aLandings.clear();
        SFxParticle* p = SpawnThrownPhysicsItem(m_nStone, m_nStone, pose, v, w, 7);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->m_fLife, 0.0f);
        Step(0.1f, 10);
        EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
        EXPECT_TRUE(g_aLandings.empty());
    }
    CMorvaInstanceTable::Destroy();
    CMorvaInstanceTable::ResetMeshFailureReport();
    SetMessageBoxHandler(nullptr);
}

TEST_F(FxThrownItemsTest, BadItemIdsAndValuesMakeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float P[3] = {0, 0, 0}, v[3] = {1, 0, 0}, vBad[3] = {nan, 0, 0}, q[4] = {0, 0, 0, 1};
    const float pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int32_t nBad : {-1, m_Data.GetObjectCount(), 1 << 30})
    {
        EXPECT_EQ(SpawnBallisticItem(nBad, P, v, true, kBallisticGravity), nullptr) << nBad;
        EXPECT_EQ(SpawnThrownPhysicsItem(nBad, m_nStone, pose, v, v, 1), nullptr);
        EXPECT_EQ(SpawnThrownPhysicsItem(m_nStone, nBad, pose, v, v, 1), nullptr);
        HandleThrownItemHit(nBad, nBad, P, q, v, 1);
        EXPECT_FALSE(DrawItemModelAlong(P, v, nBad));
    }
    EXPECT_EQ(SpawnBallisticItem(m_nStone, P, vBad, true, kBallisticGravity), nullptr);
    EXPECT_EQ(SpawnThrownPhysicsItem(m_nStone, m_nStone, pose, vBad, v, 1), nullptr);
    HandleThrownItemHit(m_nStone, m_nStone, P, q, vBad, 1);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
}

TEST_F(FxThrownItemsTest, AJavelinModelLiesFurtherBehindItsContactPointThanOtherItems)
{
    const float P[3] = {0, 0, 0}, d[3] = {0, 0, 2};
    float m[12];
    ItemModelPoseAlong(P, d, kThrownProjectileKindBounce, m);
    EXPECT_FLOAT_EQ(m[11], -150.0f);
    EXPECT_FLOAT_EQ(m[2], 1.0f) << "the first row is the flight direction";
    ItemModelPoseAlong(P, d, 0, m);
    EXPECT_FLOAT_EQ(m[11], -90.0f);
}
} // namespace
