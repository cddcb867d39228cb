// World event 1200: an engine instance replaced by the game object of its type, in the same slot; types
// registered from above the levels.
#include "game/levels/instances/GameObjectFactory.h"
#include "support/LogCapture.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "game/entities/session/MainGameValues.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/objects/props/Obstacle.h"
#include "game/levels/objects/markers/VirtualIsItInOptimizer.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

using testsupport::CaptureLog;

ROOKFIELD_GAME_OBJECT_CLASS(CRegisteredObject);
CInstance_Game* NewRegisteredObject(int64_t)
{
    return new CRegisteredObject();
}

// A type registered from above the levels for the length of a test.
class CRegisteredType
{
public:
    explicit CRegisteredType(int64_t nType) : m_nType(nType)
    {
        EXPECT_TRUE(RegisterGameObjectType(nType, &NewRegisteredObject));
    }
    ~CRegisteredType() { RegisterGameObjectType(m_nType, nullptr); }

private:
    int64_t m_nType;
};

SWorldEvent MakeEvent(uint32_t nId, uint64_t nInstance, int64_t nType, uint32_t nArgs = 2)
{
    SWorldEvent event;
    event.m_nId = nId;
    event.m_nArgCount = nArgs;
    event.m_aArgs[0] = nInstance;
    event.m_aArgs[1] = static_cast<uint64_t>(nType);
    return event;
}

int CountLinked(const CKelvarWorld& world, const CKelvarInstance* pInstance)
{
    int n = 0;
    for (int32_t s = 0; s < world.GetSectorCount(); ++s)
        for (const CKelvarInstance* p = const_cast<CKelvarWorld&>(world).GetSector(s).m_pInstances; p;
             p = p->m_pNextInSector)
            n += (p == pInstance);
    return n;
}

class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
    }
    // A skinned engine instance at slot 3 (id with high bits set), placed and linked.
    CInstance_Polygonal* PlaceSkinned()
    {
        auto* p = new CInstance_Polygonal();
        p->m_vPosition = SVec3(10, 20, 30);
        p->m_vScale[0] = 2.0f;
        EXPECT_TRUE(m_pWorld->PlaceInstance(0x05000003, p));
        p->LinkToCell();
        return p;
    }
    std::unique_ptr<CKelvarWorld> m_pWorld;
};

} // namespace

TEST(GameObjectTypes, TableNamesTheClassAndItsArgument)
{
    const struct
    {
        int64_t nType;
        const char* pClass;
    } cases[] = {{0, "CInstance_Game"},        {11, "CNpcPath"},
                 {1221, "CObstacle"},          {1510, "CInstance_Game"},
                 {1653, "CFireWaterGenerator"}, {1665, "CTowerDefense_Obstacle"},
                 {1900, "CSoundEnvironment"},  {5, "CInstance_Game"},
                 {2000, "CInstance_Game"},     {-7, "CInstance_Game"},
                 {10, nullptr},                {1853, nullptr},
                 {1680, nullptr},              {1663, "CToxicCloud"},
                 {456, "CGazContainer"},       {1622, "CTaintedMeal"},
                 {1652, "CWaterDynamicGenerator"}, {1000, "CSpawnerPolyline"},
                 {1051, "CVirtualNpcSpawner"}, {1500, "CWrongPlace"}};
    for (const auto& c : cases)
    {
        std::unique_ptr<CInstance_Game> p(NewGameObjectOfType(c.nType));
        if (!c.pClass)
        {
            EXPECT_EQ(p, nullptr) << c.nType;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.nType;
        EXPECT_EQ(std::string(p->GetClassName()), c.pClass) << c.nType;
    }
    {
        // A type registered from above is made by its maker until it is taken back.
        const CRegisteredType registered(e_GameType_WaterLevel);
        std::unique_ptr<CInstance_Game> p(NewGameObjectOfType(1510));
        EXPECT_EQ(std::string(p->GetClassName()), "CRegisteredObject");
        testsupport::CaptureLog([] { EXPECT_FALSE(RegisterGameObjectType(1853, &NewRegisteredObject)); });
    }
    std::unique_ptr<CInstance_Game> pPlain(NewGameObjectOfType(1510));
    EXPECT_EQ(std::string(pPlain->GetClassName()), "CInstance_Game");
    std::unique_ptr<CInstance_Game> pObstacle(NewGameObjectOfType(1223));
    EXPECT_EQ(static_cast<CObstacle*>(pObstacle.get())->m_nType, 1223);
    std::unique_ptr<CInstance_Game> pWater(NewGameObjectOfType(1653));
    EXPECT_EQ(static_cast<CFireWaterGenerator*>(pWater.get())->GetKind(), 2);
    // A toxic cloud answers its inside test from its cached volume.
    std::unique_ptr<CInstance_Game> pCloud(NewGameObjectOfType(1663));
    EXPECT_NE(dynamic_cast<CVirtualIsItInOptimizer*>(pCloud.get()), nullptr);
}

TEST_F(FactoryTest, UnknownTypeBecomesAPlainGameObjectInTheSameSlot)
{
    CInstance_Polygonal* pOld = PlaceSkinned();
    const int32_t nLiveBefore = CInstance_Game::GetLiveCount();
    const SWorldEvent event = MakeEvent(1200, 0x05000003, 5);
    CreateGameObjectForInstance(&event);

    CKelvarInstance* pNow = m_pWorld->GetInstance(3);
    ASSERT_NE(pNow, nullptr);
    EXPECT_NE(pNow, static_cast<CKelvarInstance*>(pOld));
    CInstance_Game* pGame = GetGamePartOf(pNow);
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(std::string(pGame->GetClassName()), "CInstance_Game");
    EXPECT_EQ(CInstance_Game::GetLiveCount(), nLiveBefore + 1);
    EXPECT_EQ(pGame->m_nId, 0x05000003);
    EXPECT_EQ(pGame->m_vPosition, SVec3(10, 20, 30));
    EXPECT_EQ(pGame->m_vScale[0], 2.0f);
    EXPECT_GE(pGame->m_nResetCalls, 1);
    EXPECT_GE(pGame->m_nStopCalls, 1);
    EXPECT_NE(pGame->m_nSector, -1);
    EXPECT_EQ(CountLinked(*m_pWorld, pGame), 1);

    // Typed a second time: logged, and the second type replaces the first.
    const SWorldEvent again = MakeEvent(1200, 3, 1661);
    const std::string sLog = CaptureLog([&] { CreateGameObjectForInstance(&again); });
    EXPECT_NE(sLog.find("Instance 5000003 a 2 setTypeInstance, INTERDIT"), std::string::npos);
    CInstance_Game* pHerb = GetGamePartOf(m_pWorld->GetInstance(3));
    ASSERT_NE(pHerb, nullptr);
    EXPECT_EQ(std::string(pHerb->GetClassName()), "CHerb");
    EXPECT_EQ(CInstance_Game::GetLiveCount(), nLiveBefore + 1);
    EXPECT_EQ(CountLinked(*m_pWorld, pHerb), 1);
}

TEST_F(FactoryTest, OtherEventsAndBadArgumentsChangeNothing)
{
    CInstance_Polygonal* pOld = PlaceSkinned();
    const SWorldEvent events[] = {
        MakeEvent(1201, 3, 5), MakeEvent(1300, 3, 5), MakeEvent(1250, 3, 0),
        MakeEvent(1200, 3, 10),        // names no class
        MakeEvent(1200, 3, 1855),      // names no class
        MakeEvent(1200, 3, 5, 1),      // type missing
        MakeEvent(1200, 7, 5),         // empty slot
        MakeEvent(1200, 0x00FFFFFF, 5), // outside the table
        MakeEvent(1200, 0xFFFFFFFFull, 5), // negative id
    };
    for (const SWorldEvent& event : events)
    {
        EXPECT_TRUE(IsGameInstanceFactoryEvent(event.m_nId));
        CreateGameObjectForInstance(&event);
        EXPECT_EQ(m_pWorld->GetInstance(3), static_cast<CKelvarInstance*>(pOld)) << event.m_nId;
        EXPECT_EQ(m_pWorld->GetInstance(7), nullptr);
        EXPECT_EQ(CountLinked(*m_pWorld, pOld), 1);
    }
    CreateGameObjectForInstance(nullptr);
    const SWorldEvent untyped = MakeEvent(1200, 3, 1620);
    const std::string sLog = CaptureLog([&] { CreateGameObjectForInstance(&untyped); });
    EXPECT_NE(sLog.find("game type 1620 names no class"), std::string::npos);
    EXPECT_FALSE(IsGameInstanceFactoryEvent(1199));
    EXPECT_FALSE(IsGameInstanceFactoryEvent(1301));
}

TEST_F(FactoryTest, PlainEngineInstanceKeepsItsPlaceAndLeavesTheActiveList)
{
    auto* pOld = new CMorvaInstance();
    pOld->m_vPosition = SVec3(-5, 0, 7);
    ASSERT_TRUE(m_pWorld->PlaceInstance(4, pOld));
    pOld->LinkToCell();
    CMorvaInstance other;
    m_pWorld->m_pActiveList = &other;
    other.m_pNextActive = pOld;

    const CRegisteredType registered(e_GameType_ParticleGenerator);
    const SWorldEvent event = MakeEvent(1200, 4, 1702);
    CreateGameObjectForInstance(&event);
    CInstance_Game* pGame = GetGamePartOf(m_pWorld->GetInstance(4));
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(std::string(pGame->GetClassName()), "CRegisteredObject");
    EXPECT_EQ(pGame->m_vPosition, SVec3(-5, 0, 7));
    EXPECT_EQ(pGame->m_nId, 4);
    EXPECT_EQ(pGame->GetKind(), int32_t(e_InstanceKind_Skinned));
    EXPECT_EQ(CountLinked(*m_pWorld, pGame), 1);
    EXPECT_EQ(other.m_pNextActive, static_cast<CKelvarInstance*>(pGame));
    m_pWorld->m_pActiveList = nullptr;
}

// A level's static lights stand at fixed ids; typing one hands its slot and place to the game object, while
// the light itself stays the light system's, lighting as before (it is never freed by the event).
TEST_F(FactoryTest, ATypedStaticLightStaysTheLightSystemsAndItsPlaceBecomesTheWell)
{
    CKelvarInstanceLight light;
    light.m_vPosition = SVec3(300, 0, -200);
    light.m_fRange = 250.0f;
    light.m_aColour[0] = 0.5f;
    ASSERT_TRUE(m_pWorld->PlaceInstance(6, &light));
    light.LinkToCell();

    const SWorldEvent event = MakeEvent(1200, 6, 1652);
    CreateGameObjectForInstance(&event);
    CInstance_Game* pGame = GetGamePartOf(m_pWorld->GetInstance(6));
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(std::string(pGame->GetClassName()), "CWaterDynamicGenerator");
    EXPECT_EQ(pGame->m_vPosition, SVec3(300, 0, -200));
    EXPECT_EQ(pGame->GetEngineHandle(), 6u) << "its engine instance shares its slot";
    EXPECT_EQ(CountLinked(*m_pWorld, pGame), 1);
    CFireWaterGenerator* pFound = nullptr;
    const float aAt[3] = {300, 0, -200};
    EXPECT_EQ(CFireWaterGenerator::FindAt(aAt, &pFound), 100000 + CFireWaterGenerator::e_Water);
    EXPECT_EQ(pFound, static_cast<CFireWaterGenerator*>(pGame));
    // The light keeps its values and leaves its sector; the well is the world's to free.
    EXPECT_EQ(CountLinked(*m_pWorld, &light), 0);
    EXPECT_EQ(light.m_nSector, -1);
    EXPECT_EQ(light.m_fRange, 250.0f);
    EXPECT_EQ(light.m_aColour[0], 0.5f);
    EXPECT_EQ(light.GetKind(), int32_t(e_InstanceKind_Light));
}

// A static light is not on the world's active list, which the frame update walks: an object typed on its
// slot joins the list, once, so it is updated each frame (a fire lit there burns).
TEST_F(FactoryTest, AnObjectTypedOnAStaticLightJoinsTheActiveListOnce)
{
    CKelvarInstanceLight light;
    light.m_vPosition = SVec3(300, 0, -200);
    ASSERT_TRUE(m_pWorld->PlaceInstance(6, &light));
    light.LinkToCell();
    ASSERT_EQ(m_pWorld->m_pActiveList, nullptr);

    const SWorldEvent event = MakeEvent(1200, 6, 1651);
    CreateGameObjectForInstance(&event);
    CInstance_Game* pGame = GetGamePartOf(m_pWorld->GetInstance(6));
    ASSERT_NE(pGame, nullptr);
    const auto listed = [&](const CKelvarInstance* p) {
        int32_t n = 0;
        for (const CKelvarInstance* q = m_pWorld->m_pActiveList; q; q = q->m_pNextActive)
            n += q == p ? 1 : 0;
        return n;
    };
    EXPECT_EQ(listed(pGame), 1);
    EXPECT_EQ(listed(&light), 0) << "the light stays off the list";

    // Lit, it burns up over the frames the update gives it.
    auto* pFire = dynamic_cast<CFireWaterGenerator*>(pGame);
    ASSERT_NE(pFire, nullptr);
    pFire->ProcessNetworkEvent(CFireWaterGenerator::e_EventLight, nullptr, 0);
    const float fFrameTime = GetGameFrameTime();
    SetGameFrameTime(0.1f);
    for (int32_t i = 0; i < 5; ++i)
        for (CKelvarInstance* q = m_pWorld->m_pActiveList; q; q = q->m_pNextActive)
            q->UpdateSlot(CKelvarInstance::e_UpdateSlot_Playback, 0);
    SetGameFrameTime(fFrameTime);
    EXPECT_NEAR(pFire->GetLitLevel(), 0.5f, 1e-4f);
    m_pWorld->m_pActiveList = nullptr;
}

// An object typed where it stands on the floor is linked with that floor: the collision of the moving
// instances skips those without one, so a hull standing on the floor would be walked through.
TEST_F(FactoryTest, AnObjectTypedOnTheFloorIsLinkedWithItsFloor)
{
    CWorldBuilder builder({-1000, -100, -1000}, {1000, 500, 1000}, 1, 1, 1);
    builder.AddFloor(0.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
    ASSERT_TRUE(m_pWorld->LoadFromData(builder.Build(), "floor"));
    m_pWorld->InitInstanceTable(16);
    m_pWorld->SetInstanceCount(0);
    CKelvarInstanceLight light;
    light.m_vPosition = SVec3(300, 0, -200);
    ASSERT_TRUE(m_pWorld->PlaceInstance(6, &light));
    light.LinkToCell();
    ASSERT_EQ(light.m_nFloorZone, -1) << "looked up on the floor itself, no floor lies under it";

    const SWorldEvent event = MakeEvent(1200, 6, 1652);
    CreateGameObjectForInstance(&event);
    CInstance_Game* pGame = GetGamePartOf(m_pWorld->GetInstance(6));
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(pGame->m_vPosition, SVec3(300, 0, -200)) << "it stays where it stands";
    EXPECT_EQ(CountLinked(*m_pWorld, pGame), 1);
    EXPECT_EQ(pGame->m_nFloorZone, 0);
}
