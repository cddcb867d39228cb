#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsCommandBuffer.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFile.h"
#include "PhysicsTestUtil.h"
#include "tools/sample_data/ShowcaseLevel.h"

using namespace physics_test;
using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsEngineImpl;
using MorvaEngine::CPhysicsMeshData;

namespace
{
struct EngineDeleter
{
    void operator()(CPhysicsEngine* p) const { delete p; }
};
using EnginePtr = std::unique_ptr<CPhysicsEngine, EngineDeleter>;

CPhysicsEngineImpl* Impl(const EnginePtr& p)
{
    return static_cast<CPhysicsEngineImpl*>(p.get());
}

// Counts the replayed calls and whether a step was in flight when each arrived.
class CCountingObject : public CPhysicsMeshData
{
public:
    void SetPosition(int nIndex, const float* v) override
    {
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushSetPosition(this, nIndex, v);
        m_afValues.push_back(v[0]);
        m_abDuringStep.push_back(m_pEngine->IsStepInFlight());
    }
    CPhysicsEngineImpl* m_pEngine = nullptr;
    std::vector<float> m_afValues;
    std::vector<bool> m_abDuringStep;
};
} // namespace

TEST(PhysicsEngine, CreateSetsTheInstanceAndDeleteClearsIt)
{
    EXPECT_EQ(CPhysicsEngine::GetInstance(), nullptr);
    {
        EnginePtr engine(CPhysicsEngine::Create());
        EXPECT_EQ(CPhysicsEngine::GetInstance(), engine.get());
        EXPECT_FLOAT_EQ(engine->GetFixedStep(), 1.0f / 60.0f);
        EXPECT_EQ(Impl(engine)->GetMaxSubSteps(), 3);
        EXPECT_STREQ(Impl(engine)->GetThread()->GetName(), "PhysicWorker");
        float g[3];
        engine->GetGravity(g);
        EXPECT_FLOAT_EQ(g[1], -400.0f);
        EXPECT_EQ(engine->GetFullCollisionMask(), 65535u);
        EXPECT_NE(PhysicsCommandBuffer::GetInstance(), nullptr);
        EXPECT_NE(PhysicsBodyRegistry::GetInstance(), nullptr);
    }
    EXPECT_EQ(CPhysicsEngine::GetInstance(), nullptr);
    EXPECT_EQ(PhysicsCommandBuffer::GetInstance(), nullptr);
    EXPECT_EQ(PhysicsBodyRegistry::GetInstance(), nullptr);
}

TEST(PhysicsEngine, WaitWithoutStepAndDeleteWhileIdleOrInFlight)
{
    EnginePtr engine(CPhysicsEngine::Create());
    // The worker's first signal was taken by the constructor: waits return at once.
    engine->WaitStep();
    engine->WaitStep();
    EXPECT_FALSE(Impl(engine)->IsStepInFlight());
    engine->StartStep(0.2f);  // more than three sub-steps' worth: the world takes three at most
    EXPECT_TRUE(Impl(engine)->IsStepInFlight());
    // Deleted with a step in flight: the step finishes, then the worker stops.
    engine.reset();
    EXPECT_EQ(CPhysicsEngine::GetInstance(), nullptr);
}

TEST(PhysicsEngine, CommandsQueuedDuringStepsReplayOnceInOrderAtStepStart)
{
    EnginePtr engine(CPhysicsEngine::Create());
    CCountingObject object;
    object.m_pEngine = Impl(engine);
    float fNext = 0.0f;
    std::vector<float> afExpected;
    size_t nReplayedAtLastStart = 0;
    for (int nFrame = 0; nFrame < 100; ++nFrame)
    {
        engine->WaitStep();
        EXPECT_EQ(object.m_afValues.size(), nReplayedAtLastStart) << "replayed outside StartStep";
        // Queued while the world is idle and while it steps: both wait for the next start.
        for (int k = 0; k < 3; ++k)
        {
            const float v[3] = {fNext, 0, 0};
            object.SetPosition(0, v);
            afExpected.push_back(fNext);
            fNext += 1.0f;
        }
        engine->StartStep(1.0f / 30.0f);
        EXPECT_EQ(object.m_afValues.size(), afExpected.size());
        nReplayedAtLastStart = afExpected.size();
        const float v[3] = {fNext, 0, 0};
        object.SetPosition(0, v);  // mid-step
        afExpected.push_back(fNext);
        fNext += 1.0f;
    }
    engine->WaitStep();
    engine->StartStep(1.0f / 30.0f);
    engine->WaitStep();
    EXPECT_EQ(object.m_afValues, afExpected);
    for (bool bDuring : object.m_abDuringStep)
        EXPECT_FALSE(bDuring);
}

TEST(PhysicsEngine, BoxFallsOntoTheLevelAndRests)
{
    EnginePtr engine(CPhysicsEngine::Create());
    engine->SetContinuousCollision(true);
    BuildFloor(Impl(engine));
    ASSERT_TRUE(Impl(engine)->HasStaticLevel());
    SPhysicsMeshDesc entry = BoxEntry(20.0f);
    const float pos[3] = {0, 200, 0};
    CPhysicsMeshData* pBox = engine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr);
    pBox->SetFlagAll(CPhysicsMeshData::e_FlagGravity, true);
    pBox->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    // Contacts are recorded when the library adds contact points: on landing, not while resting.
    bool bTouchedLevel = false;
    for (int nFrame = 0; nFrame < 120; ++nFrame)
    {
        Frame(engine.get());
        CPhysicsMeshData* apContacts[4] = {};
        const int nContacts = pBox->GetContacts(0, apContacts, 4);
        EXPECT_LE(nContacts, 1);
        if (nContacts == 1)
        {
            EXPECT_EQ(apContacts[0], nullptr);  // the level
            bTouchedLevel = true;
        }
    }
    EXPECT_TRUE(bTouchedLevel);
    float p[3];
    pBox->GetPosition(0, p);
    // Half extent 20 on a floor at 0 whose triangles carry a margin of 1.6.
    EXPECT_NEAR(p[1], 21.6f, 1.0f);
    EXPECT_NEAR(p[0], 0.0f, 1.0f);
    EXPECT_NEAR(p[2], 0.0f, 1.0f);
}

TEST(PhysicsEngine, StaticLevelFromTheLoadedWorld)
{
    EnginePtr engine(CPhysicsEngine::Create());
    // No world loaded, or a world without polygons: no level body.
    engine->BuildStaticLevel();
    EXPECT_FALSE(Impl(engine)->HasStaticLevel());
    EXPECT_FALSE(engine->SphereContactTest(Identity9(), 10.0f));

    // Triangles naming missing vertices are left out; the others build the level.
    const float afVertices[] = {-100, 0, -100, 100, 0, -100, 100, 0, 100, -100, 0, 100};
    const int32_t anIndices[] = {0, 2, 1, 0, 3, 9};
    Impl(engine)->BuildStaticLevelFromTriangles(afVertices, 4, anIndices, 2);
    ASSERT_TRUE(Impl(engine)->HasStaticLevel());
    const float inside[3] = {50, 5, -20};
    const float outside[3] = {-50, 5, 20};
    const float above[3] = {50, 100, -20};
    EXPECT_TRUE(engine->SphereContactTest(inside, 10.0f));
    EXPECT_FALSE(engine->SphereContactTest(outside, 1.0f));
    EXPECT_FALSE(engine->SphereContactTest(above, 10.0f));
}

TEST(PhysicsEngine, DestroyIsQueuedAndLaterRecordsOfTheObjectAreSkipped)
{
    EnginePtr engine(CPhysicsEngine::Create());
    SPhysicsMeshDesc entry = BoxEntry(10.0f);
    const float pos[3] = {0, 0, 0};
    CPhysicsMeshData* pA = engine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr);
    CPhysicsMeshData* pB = engine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr);
    engine->DestroyMeshData(pA);
    const float v[3] = {5, 6, 7};
    pA->SetPosition(0, v);  // after its destroy in the same frame: skipped
    pB->SetPosition(0, v);  // another object: applied
    EXPECT_NE(Impl(engine)->GetObjects(), nullptr);
    int nObjects = 0;
    for (auto* pNode = Impl(engine)->GetObjects(); pNode; pNode = pNode->m_pNext)
        ++nObjects;
    EXPECT_EQ(nObjects, 2);
    Frame(engine.get());
    nObjects = 0;
    for (auto* pNode = Impl(engine)->GetObjects(); pNode; pNode = pNode->m_pNext)
    {
        EXPECT_EQ(pNode->m_pObject, pB);
        ++nObjects;
    }
    EXPECT_EQ(nObjects, 1);
    float p[3];
    pB->GetPosition(0, p);
    EXPECT_FLOAT_EQ(p[0], 5.0f);
    engine->DestroyMeshData(nullptr);  // ignored
}

TEST(PhysicsEngine, CreateJointWeldsTwoObjectsAndRefusesBadBodies)
{
    EnginePtr engine(CPhysicsEngine::Create());
    engine->SetGravity(0, 0, 0);
    SPhysicsMeshDesc entry = BoxEntry(10.0f);
    const float posA[3] = {0, 0, 0}, posB[3] = {100, 0, 0};
    CPhysicsMeshData* pA = engine->CreateMeshData(&entry, posA, Identity9(), nullptr, nullptr);
    CPhysicsMeshData* pB = engine->CreateMeshData(&entry, posB, Identity9(), nullptr, nullptr);
    for (CPhysicsMeshData* p : {pA, pB})
        p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    Frame(engine.get());
    const float pivot[3] = {50, 0, 0};
    EXPECT_EQ(engine->CreateJoint(pA, 3, pB, 0, pivot), nullptr);
    EXPECT_EQ(engine->CreateJoint(pA, 0, pA, 0, pivot), nullptr);
    btTypedConstraint* pJoint = engine->CreateJoint(pA, 0, pB, 0, pivot);
    ASSERT_NE(pJoint, nullptr);
    const float v[3] = {0, 100, 0};
    pA->SetLinearVelocity(0, v);
    for (int i = 0; i < 30; ++i)
        Frame(engine.get());
    float a[3], b[3];
    pA->GetPosition(0, a);
    pB->GetPosition(0, b);
    // Welded: the pair moved up and turned as one, keeping its distance.
    EXPECT_GT(a[1] + b[1], 10.0f);
    const btVector3 d(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    EXPECT_NEAR(d.length(), 100.0f, 1.0f);
    float ra[9], rb[9];
    pA->GetRotation(0, ra);
    pB->GetRotation(0, rb);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(ra[i], rb[i], 0.02f) << i;
    engine->RemoveConstraint(pJoint);
}

TEST(PhysicsEngine, StaticLevelFromTheWorldsPolygons)
{
    // One quad floor polygon at y = 0, two triangles once fanned.
    SWorldFileData data;
    SWorldFilePolygon quad;
    quad.m_vNormal = SVec3(0, 1, 0);
    quad.m_aVertices = {0, 1, 2, 3};
    data.m_aPolygons.push_back(quad);
    data.m_aZoneEnds = {1};
    for (const SVec3& v : {SVec3(-500, 0, -500), SVec3(-500, 0, 500), SVec3(500, 0, 500), SVec3(500, 0, -500)})
    {
        SWorldFileVertex vertex;
        vertex.m_vPosition = v;
        data.m_aVertices.push_back(vertex);
    }
    SWorldFileCell cell;
    cell.m_aPolygons = {0};
    const float afBox[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    std::copy(afBox, afBox + 6, cell.m_afBox);
    data.m_aCells.push_back(cell);
    data.m_aSectors.push_back(cell);
    data.m_aTree.push_back(WorldNode{0, 0, 0.0f, -1, -1});

    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(data, "floor"));
    ASSERT_EQ(g_pKelvarWorld, &world);
    EnginePtr engine(CPhysicsEngine::Create());
    engine->BuildStaticLevel();
    ASSERT_TRUE(Impl(engine)->HasStaticLevel());
    EXPECT_EQ(Impl(engine)->GetLevelBody()->getBroadphaseHandle()->m_collisionFilterGroup,
              btBroadphaseProxy::StaticFilter);
    const float onFloor[3] = {400, 3, 400}, offFloor[3] = {600, 3, 0};
    EXPECT_TRUE(engine->SphereContactTest(onFloor, 5.0f));
    EXPECT_FALSE(engine->SphereContactTest(offFloor, 5.0f));
}

TEST(PhysicsEngine, DestroyingAWeldedObjectTakesTheWeldOutOfTheWorld)
{
    EnginePtr engine(CPhysicsEngine::Create());
    engine->SetGravity(0, 0, 0);
    SPhysicsMeshDesc entry = BoxEntry(10.0f);
    const float posA[3] = {0, 0, 0}, posB[3] = {40, 0, 0};
    CPhysicsMeshData* pA = engine->CreateMeshData(&entry, posA, Identity9(), nullptr, nullptr);
    CPhysicsMeshData* pB = engine->CreateMeshData(&entry, posB, Identity9(), nullptr, nullptr);
    for (CPhysicsMeshData* p : {pA, pB})
        p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    Frame(engine.get());
    const float pivot[3] = {20, 0, 0};
    btTypedConstraint* pWeld = engine->CreateJoint(pA, 0, pB, 0, pivot);
    ASSERT_NE(pWeld, nullptr);
    EXPECT_EQ(Impl(engine)->GetWorld()->getNumConstraints(), 1);
    engine->DestroyMeshData(pB);
    const float v[3] = {0, 50, 0};
    pA->SetLinearVelocity(0, v);
    for (int i = 0; i < 5; ++i)
        Frame(engine.get());  // steps without the destroyed body
    EXPECT_EQ(Impl(engine)->GetWorld()->getNumConstraints(), 0);
    engine->RemoveConstraint(pWeld);  // the owner still removes it
    float p[3];
    pA->GetPosition(0, p);
    EXPECT_GT(p[1], 1.0f);
}

// The showcase's ground is its one block, 2,000 units on a side about the spawn, two triangles: a prop the level
// stands on it, or one dropped onto it, comes to rest on the level body built from the world file and stays
// there, asleep. With the level's triangles rounded by a margin of 8 units, a box standing there rocked 2 to 5
// units up and down and drifted 16 aside for seconds on end, and never fell asleep.
TEST(PhysicsEngine, PropsOnTheShowcaseGroundComeToRestOnItAndStayThere)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const std::string sPath = std::string(szData) + "/" + SampleData::kShowcaseWorld + ".gel";
    std::ifstream file(sPath, std::ios::binary);
    ASSERT_TRUE(file) << sPath;
    const std::vector<uint8_t> aBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SWorldFileData data;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(aBytes.data(), aBytes.size(), data, sError)) << sError;
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(data, "showcase"));

    struct SCase
    {
        const char* pWhere;
        const float* pSpot; // the prop's centre where it stands, half its height above the ground
        float fDrop;        // how far above it the prop starts
        float fAside;       // how far aside it may come to rest
    };
    const float afBesideTheFire[3] = {SampleData::kShowcaseObjects[0].aPosition[0] + 150.0f, 35.0f,
                                      SampleData::kShowcaseObjects[0].aPosition[2]};
    const float* pCartSpot = SampleData::kShowcaseScriptedObjects[0].aPosition;
    // A landing box may tip a little aside; one set down where it stands stays there.
    const SCase cases[] = {
        {"dropped on the open ground beside the fire", afBesideTheFire, 100.0f, 40.0f},
        {"dropped on the cart's spot", pCartSpot, 100.0f, 40.0f},
        {"standing on the cart's spot", pCartSpot, 0.0f, 1.0f},
        {"standing beside the fire", afBesideTheFire, 0.0f, 1.0f},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pWhere);
        EnginePtr engine(CPhysicsEngine::Create());
        engine->SetFixedStep(1.0f / 60.0f, 3);
        engine->SetContinuousCollision(true);
        engine->BuildStaticLevel();
        ASSERT_TRUE(Impl(engine)->HasStaticLevel());
        // The cart's body, one box of half extent 35, in the game's flag order.
        SPhysicsMeshDesc entry = BoxEntry(35.0f);
        const float pos[3] = {c.pSpot[0], c.pSpot[1] + c.fDrop, c.pSpot[2]};
        CPhysicsMeshData* pProp = engine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr);
        pProp->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
        pProp->SetFlagAll(CPhysicsMeshData::e_FlagGravity, true);
        pProp->SetFlagAll(CPhysicsMeshData::e_FlagCollides, true);
        // 3 s to land and settle, then 3 s more during which it must not move.
        for (int nFrame = 0; nFrame < 90; ++nFrame)
            Frame(engine.get(), 1.0f / 30.0f);
        float settled[3];
        pProp->GetPosition(0, settled);
        float fMoved = 0.0f;
        for (int nFrame = 0; nFrame < 90; ++nFrame)
        {
            Frame(engine.get(), 1.0f / 30.0f);
            float p[3];
            pProp->GetPosition(0, p);
            fMoved = std::max(fMoved, std::hypot(p[0] - settled[0], p[1] - settled[1], p[2] - settled[2]));
        }
        EXPECT_LT(fMoved, 0.1f) << "the prop keeps moving once it has landed";
        EXPECT_TRUE(pProp->IsAsleep(-1));
        // On the ground at 0, in its triangles' margin.
        EXPECT_GT(settled[1], c.pSpot[1]);
        EXPECT_LT(settled[1], c.pSpot[1] + 2.0f);
        EXPECT_LT(std::hypot(settled[0] - c.pSpot[0], settled[2] - c.pSpot[2]), c.fAside);
    }
}

