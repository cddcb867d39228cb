// Doors: a use opens a closed door (unlocking one padlock) and closes an open one, the swing ends in the
// open or closed state, a hit shakes only a closed door, the step mesh follows the life, the door swings
// away from its opener, and the door's XML counts "open" only when it is "1" and keeps a negative health
// from taking damage.
#include "tests/game/camp/CampFixture.h"
#include "tests/game/camp/TestPresentationServices.h"

#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/world/Door.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavTestSupport.h"
#include "game/levels/navigation/NavTileCache.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/mesh/MeshFile.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace
{
class DoorTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_pEntity = Active(6000, 0, kEntityTypeDoor);
        m_pDoor = new CGameComponent_Door;
        m_pEntity->AddComponent(m_pDoor);
        m_pLife = new CGameComponent_Life(CGameComponent_Door::kMaximumLife, true);
        m_pEntity->AddComponent(m_pLife);
        m_pEntity->Reset();
    }
    void Use(int32_t nOpener = 7000)
    {
        STwoIntTwoFlagEvent use;
        use.nValue = nOpener;
        CGameEntity::SendNetworkEvent(6000, CGameComponent_Door::kEventUse, &use.list, true, false);
        Step(1);
    }
    void Send(int32_t nMessage, int32_t nValue)
    {
        m_pEntity->SendGameplayMessage(nMessage, &nValue, 4);
    }
    void Load(const char* pXml)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        SSaveXmlMessage message{&doc, doc.RootElement()};
        m_pEntity->SendGameplayMessage(e_MsgLoadXML, &message, int32_t(sizeof(message)));
        Step(2);
    }
    int16_t State() const { return m_pDoor->GetState().nState; }
    float Life(int32_t nMessage) const
    {
        uint8_t aLife[5] = {};
        m_pEntity->SendGameplayMessage(nMessage, aLife, 5);
        float f = 0.0f;
        std::memcpy(&f, aLife, 4);
        return f;
    }

    CTestEntity* m_pEntity = nullptr;
    CGameComponent_Door* m_pDoor = nullptr;
    CGameComponent_Life* m_pLife = nullptr;
};

TEST(DoorSteps, TheStepMeshFollowsTheLife)
{
    EXPECT_EQ(CGameComponent_Door::StepSlot(100.0f, 100.0f, 3), 0);
    EXPECT_EQ(CGameComponent_Door::StepSlot(50.0f, 100.0f, 3), 1);
    EXPECT_EQ(CGameComponent_Door::StepSlot(1.0f, 100.0f, 3), 1);
    EXPECT_EQ(CGameComponent_Door::StepSlot(0.0f, 100.0f, 3), 2);
}

TEST(DoorSwing, TheDoorOpensAwayFromItsOpener)
{
    const float door[3] = {0.0f, 0.0f, 0.0f}, z[3] = {0.0f, 0.0f, 1.0f};
    const float front[3] = {0.0f, 0.0f, -50.0f}, back[3] = {0.0f, 0.0f, 50.0f};
    EXPECT_EQ(CGameComponent_Door::OpeningAnimation(door, z, front), 2);
    EXPECT_EQ(CGameComponent_Door::OpeningAnimation(door, z, back), 1);
}

TEST_F(DoorTest, AUseOpensAndTheNextClosesTheDoor)
{
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_EQ(int32_t(m_pDoor->GetState().nOpener), 7000);
    Step(90);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Closing);
    Step(90);
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    int32_t nShown = 0;
    m_pEntity->SendDrawMessage(CGameComponent_Door::kDrawMessageState, &nShown, 4);
    EXPECT_EQ(nShown, CGameComponent_Door::e_Closed) << "every peer's presentation follows";
}

// Two sessions: the host owns the door; the other session's player uses it (event 264 on that session's
// channel), the host opens it away from him, and the state the host writes makes the other session's copy
// of the door show it open too.
TEST_F(DoorTest, AnotherSessionsUseOpensTheHostsDoorAndItsCopyThereShowsItOpen)
{
    CTestEntity* pUser = Active(7002, kOtherPeer, 0); // the other session's player, on the door's -z side
    pUser->position = SEntityPosition{0.0f, 0.0f, -80.0f};
    std::vector<uint8_t> use(10, 0); // opener, second value, flag, forced flag
    const int32_t nOpener = 7002;
    std::memcpy(use.data(), &nOpener, 4);
    ASSERT_TRUE(SendFromOtherPeer(6000, CGameComponent_Door::kEventUse, use));
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_EQ(int32_t(m_pDoor->GetState().nOpener), 7002);
    Step(90);
    ASSERT_EQ(State(), CGameComponent_Door::e_Open);

    // The other session's copy of the door, fed the host's state as its reliable update.
    CTestEntity* pCopy = Active(6001, kOtherPeer, kEntityTypeDoor);
    auto* pCopyDoor = new CGameComponent_Door;
    pCopy->AddComponent(pCopyDoor);
    pCopy->AddComponent(new CGameComponent_Life(CGameComponent_Door::kMaximumLife, true));
    pCopy->Reset();
    EXPECT_EQ(int32_t(pCopyDoor->GetDrawState().nState), CGameComponent_Door::e_Closed);
    uint8_t aPacket[512];
    int32_t nLength = 0;
    ASSERT_TRUE(m_pEntity->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    Network::CNetworkStream stream(1024);
    Network::WritePackedInt(stream, 1);
    Network::WritePackedInt(stream, 6001);
    Network::WriteValue(stream, uint8_t(1));
    Network::WriteValue(stream, int16_t(kEntityTypeDoor));
    Network::WriteValue(stream, -1.0f);
    Network::WriteValue(stream, uint16_t(nLength));
    stream.Write(aPacket, uint32_t(nLength));
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", stream.GetBytes()));
    Step(2);
    EXPECT_EQ(int32_t(pCopyDoor->GetDrawState().nState), CGameComponent_Door::e_Open);
    EXPECT_EQ(int32_t(pCopyDoor->GetDrawState().nOpener), 7002);
    int32_t nShown = 0;
    pCopy->SendDrawMessage(CGameComponent_Door::kDrawMessageState, &nShown, 4);
    EXPECT_EQ(nShown, CGameComponent_Door::e_Open) << "the copy's presentation";
}

TEST_F(DoorTest, OnePadlockUnlocksAndOpensTwoOpenAndStayLocked)
{
    Send(CGameComponent_Door::kMessageLockCount, 1);
    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    ASSERT_TRUE(m_pDoor->GetState().IsLocked());
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_FALSE(m_pDoor->GetState().IsLocked());

    Step(90);
    Use();
    Step(90);
    Send(CGameComponent_Door::kMessageLockCount, 2);
    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_TRUE(m_pDoor->GetState().IsLocked());
    EXPECT_EQ(m_pDoor->GetState().GetLockCount(), 1);
}

TEST_F(DoorTest, ADoorTakesNoMoreThanThreePadlocks)
{
    Send(CGameComponent_Door::kMessageLockCount, 5);
    for (int i = 0; i < 6; ++i)
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    EXPECT_EQ(m_pDoor->GetState().GetLockCount(), CGameComponent_Door::kMaxLocks) << "the count does not wrap negative";
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(m_pDoor->GetState().IsLocked()) << i;
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageUnlock, nullptr, 0);
    }
    EXPECT_FALSE(m_pDoor->GetState().IsLocked()) << "three unlocks open the three padlocks";
}

TEST_F(DoorTest, AHitShakesOnlyAClosedDoor)
{
    HitInfo hit;
    hit.m_fDamage = 0.0f;
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Shaken);
    Step(60);
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    Use();
    Step(90);
    ASSERT_EQ(State(), CGameComponent_Door::e_Open);
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
}

TEST_F(DoorTest, OpenCountsOnlyWhenItIsOneAndAShortUseIsDropped)
{
    Load(R"(<info conf="0" open="true"/>)");
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    Load(R"(<info conf="0" open="1"/>)");
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    Step(90);
    const uint8_t abShort[3] = {1, 0, 0};
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, const_cast<uint8_t*>(abShort), 3, &node);
    CGameEntity::SendNetworkEvent(6000, CGameComponent_Door::kEventUse, &list, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
}

TEST_F(DoorTest, APlayerIsToldTheKeyHeLacksAndADoorWithoutToolsCanBePicked)
{
    Active(7000, 0, 0); // a player without inventory
    const auto Ask = [&]() {
        m_pDoor->GetDraw()->CopyStateFrom(m_pDoor->GetGameplay());
        SLockQuery query;
        query.nPlayer = 7000;
        m_pEntity->SendDrawMessage(e_InteractionMsg_LockQuery, &query, int32_t(sizeof(query)));
        return query;
    };
    SLockQuery query = Ask();
    EXPECT_EQ(query.nItem, -1);
    EXPECT_EQ(int32_t(query.bPickable), 1) << "no tools listed";
    Load(R"(<list health="10"><toolID key="1">ID_PLANK</toolID></list>)");
    query = Ask();
    EXPECT_EQ(query.nItem, m_pData->FindObjectIndexByName("ID_PLANK"));
    EXPECT_EQ(int32_t(query.bPickable), 0);
    EXPECT_EQ(int32_t(query.bBlocked), 0);
}

TEST_F(DoorTest, ANegativeHealthTakesNoDamageAndCountsAsAHundred)
{
    Load(R"(<list health="-5"><mesh file="a"/><mesh file="b"/><toolID>ID_NO_SUCH_TOOL</toolID><toolID>ID_PLANK</toolID></list>)");
    EXPECT_EQ(int32_t(m_pDoor->GetState().bIndestructible), 1);
    EXPECT_EQ(m_pDoor->GetMeshCount(), 2);
    EXPECT_EQ(int32_t(m_pDoor->GetState().nToolCount), 1) << "an unknown tool is skipped";
    uint8_t aLife[5] = {};
    m_pEntity->SendGameplayMessage(e_MsgLifeGetMaximum, aLife, 5);
    float fMax = 0.0f;
    std::memcpy(&fMax, aLife, 4);
    EXPECT_GT(fMax, 0.0f);
    HitInfo hit;
    hit.m_fDamage = 30.0f;
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(2);
    m_pEntity->SendGameplayMessage(e_MsgLifeGet, aLife, 5);
    float fLife = 0.0f;
    std::memcpy(&fLife, aLife, 4);
    EXPECT_FLOAT_EQ(fLife, fMax);
}

// Health mode 1 draws the starting step at random for each load, whatever "step" says; mode 0 takes "step".
TEST_F(DoorTest, TheRandomHealthModeDrawsTheStepAndTheStepModeReadsIt)
{
    Load(R"(<list health="100"><mesh file="a"/><mesh file="b"/><mesh file="c"/></list>)");
    const float fMax = Life(e_MsgLifeGetMaximum);
    ASSERT_GT(fMax, 0.0f);
    Load(R"(<info conf="2" health="0" step="1"/>)");
    EXPECT_FLOAT_EQ(Life(e_MsgLifeGet), 0.5f * fMax);
    EXPECT_EQ(m_pDoor->GetHealthMode(), CGameComponent_Door::e_HealthStep);
    std::set<int32_t> steps;
    for (int i = 0; i < 40; ++i)
    {
        Load(R"(<info conf="2" health="1" step="2"/>)");
        const int32_t nStep = m_pDoor->GetStep();
        ASSERT_GE(nStep, 0);
        ASSERT_LE(nStep, 2);
        EXPECT_FLOAT_EQ(Life(e_MsgLifeGet), float(nStep) / 2.0f * fMax);
        steps.insert(nStep);
    }
    EXPECT_GE(steps.size(), 2u) << "the step is drawn, not read";
    EXPECT_EQ(m_pDoor->GetHealthMode(), CGameComponent_Door::e_HealthRandom);
}

// The level editor's options panel (messages 133 and 134): it lists the door's settings and a click sets
// the configuration, opens and locks a manual door, and picks a step; a destroyed door given life again
// stands closed.
TEST_F(DoorTest, TheEditorPanelShowsTheSettingsAndItsClicksSetThem)
{
    Load(R"(<list health="100"><mesh file="a"/><mesh file="b"/><mesh file="c"/></list>)");
    float afPanel[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const bool bLines = AreDebugLinesEnabled();
    EnableDebugLines(true);
    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageDebugPanel, afPanel, int32_t(sizeof(afPanel)));
    EnableDebugLines(bLines);
    ASSERT_NE(GetLastDebugText(), nullptr);
    EXPECT_STREQ(GetLastDebugText(), "2") << "the last of the step numbers";

    m_pDoor->DebugClickAt(afPanel, 0.1f, 0.15f);
    EXPECT_EQ(m_pDoor->GetLockConfig(), CGameComponent_Door::e_ConfigManual);
    m_pDoor->DebugClickAt(afPanel, 0.4f, 0.15f); // "Open : Yes"
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    m_pDoor->DebugClickAt(afPanel, 0.4f, 0.55f); // "Locked : Yes"
    EXPECT_TRUE(m_pDoor->GetState().IsLocked());

    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageKilled, nullptr, 0);
    ASSERT_EQ(State(), CGameComponent_Door::e_Destroyed);
    m_pDoor->DebugClickAt(afPanel, 0.7f, 0.25f); // "Health step : Step"
    m_pDoor->DebugClickAt(afPanel, 0.7f, 0.55f); // step 2
    EXPECT_EQ(m_pDoor->GetStep(), 2);
    EXPECT_FLOAT_EQ(Life(e_MsgLifeGet), Life(e_MsgLifeGetMaximum));
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    m_pDoor->DebugClickAt(afPanel, 0.7f, 0.15f); // "Random"
    EXPECT_EQ(m_pDoor->GetHealthMode(), CGameComponent_Door::e_HealthRandom);
    m_pDoor->DebugClickAt(afPanel, 0.7f, 3.0f); // outside the panel: nothing
    EXPECT_EQ(m_pDoor->GetHealthMode(), CGameComponent_Door::e_HealthRandom);
}

// The mesh and navigation tables a level holds, for the door's presentation.
class CDoorAssets : public AssetTablesTest
{
public:
    using AssetTablesTest::Path;
    using AssetTablesTest::SetUp;
    using AssetTablesTest::TearDown;
    using AssetTablesTest::WriteText;
    using AssetTablesTest::m_sFolder;
    void TestBody() override {}
};

// The door's meshes come straight from the mesh table.
class CDoorMeshServices : public CTestBuildingPresentationServicesBase
{
public:
    bool LoadMeshInstance(CMorvaInstance& instance, const char* szPath, const char*) override
    {
        instance.m_nMesh = LoadMesh(sFolder.empty() ? szPath : (sFolder + szPath).c_str());
        instance.Init();
        return instance.m_nMesh >= 0;
    }
    // As a level's camp shows its entities: instances that know the entity they stand for.
    CMorvaInstance* CreateMeshInstance() override
    {
        return bEntityInstances ? new CMorvaInstanceEntity() : CTestBuildingPresentationServicesBase::CreateMeshInstance();
    }
    void LinkMeshInstance(CMorvaInstance& instance, int32_t nNetworkId) override
    {
        if (auto* pEntityInstance = dynamic_cast<CMorvaInstanceEntity*>(&instance))
            pEntityInstance->SetEntityNetworkId(nNetworkId);
    }
    std::string sFolder;
    bool bEntityInstances = false;
};

// A door of three step meshes (each with its leaf's obstacle hull and two padlock bones) placed at
// (300, 0, 300) facing +z, in a level with navigation.
class DoorMeshTest : public DoorTest
{
protected:
    static constexpr float kDoorX = 300.0f, kDoorZ = 300.0f;

    void SetUp() override
    {
        DoorTest::SetUp();
        m_Assets.SetUp();
        m_Assets.WriteText("Default.mat", "<material type=\"default\"/>\n");
        for (const char* pStem : {"door_0", "door_1", "door_2"})
            for (const bool bSwapped : {true, false})
        {
            const std::vector<std::string> nodes = {"door", "SK_DoorAnim", "SK_BoneLock_00", "SK_BoneLock_01"};
            CMeshFileWriter w;
            const float c[3] = {0, 100, 0}, e[3] = {50, 100, 5};
            w.Header(c, 120.0f, e, 1);
            w.NodeNames(nodes, {-1, 0, 1, 1});
            w.BoneNames(nodes);
            w.BindBlock(std::vector<std::array<float, 12>>(nodes.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                        std::vector<std::array<float, 3>>(nodes.size(), {0, 0, 0}));
            w.Materials({"Default"});
            w.SubMesh(MeshSamples::BoxSubMesh(c, e, bSwapped));
            MeshSamples::AddBoxHullNode(w, 0, "obs_leaf", 50.0f, {0, 50, 0});
            MeshSamples::AddBoxHullNode(w, 1, "col_leaf", 50.0f, {0, 50, 0});
            if (m_bPhysicsBoxes) // the leaf's body, on the hinge bone
                MeshSamples::AddPhysicsBoxNode(w, 1, {0, 100, 0}, {50, 100, 5}, "leaf");
            w.End();
            ASSERT_TRUE(w.Save(m_Assets.Path(std::string(pStem) + (bSwapped ? ".p3m" : ".cmh")).c_str()));
        }
        m_Services.sFolder = m_Assets.m_sFolder;
        SetBuildingPresentationServices(&m_Services);
        BeforeLoad();
        MakeNavParams(1, m_NavParams, m_TileParams);
        ASSERT_EQ(m_Navigation.CreateNavigation(m_NavParams, m_TileParams), CNavMeshManager::e_CreateOk);
        CGameComponent_Door::SetNavigation(&m_Navigation);
        std::string sList = "<list health=\"100\">";
        for (const char* pStem : {"door_0", "door_1", "door_2"})
            sList += std::string("<mesh file=\"") + pStem + ".cmh\"" +
                     (m_sAnimation.empty() ? "" : " anim=\"" + m_sAnimation + "\"") + "/>";
        Load((sList + "</list>").c_str());
        const float afAt[3] = {kDoorX, 0.0f, kDoorZ};
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessagePosition, const_cast<float*>(afAt), 12);
        const float afRows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageRotation, const_cast<float*>(afRows), 36);
        Frames(3);
    }
    // What a level holds before the door is loaded in it (and the swings' file the door names, if any).
    virtual void BeforeLoad() {}
    std::string m_sAnimation;
    bool m_bPhysicsBoxes = false; // each step mesh carries a physics box for its leaf
    void TearDown() override
    {
        m_pEntity->Deactivate();
        CGameComponent_Door::SetNavigation(nullptr);
        SetBuildingPresentationServices(nullptr);
        m_Assets.TearDown();
        DoorTest::TearDown();
    }
    // Frames of the level: the door's state echoed to its presentation (as the replication does on every
    // peer), the entities, then the navigation's queued obstacle requests.
    void Frames(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            for (CGameComponent* p : {static_cast<CGameComponent*>(m_pDoor), static_cast<CGameComponent*>(m_pLife)})
                p->GetDraw()->CopyStateFrom(p->GetGameplay());
            Step(1);
            m_Navigation.FlushObstacleRequests();
        }
    }
    CMorvaInstance* Shown()
    {
        CMorvaInstance* pInstance = nullptr;
        m_pEntity->SendDrawMessage(CGameComponent_Door::kDrawMessageInstance, &pInstance, int32_t(sizeof(pInstance)));
        return pInstance;
    }
    uint8_t ObstacleArea(uint32_t nRef)
    {
        const SNavObstacle* p = m_Navigation.GetTileCache()->GetObstacleByRef(nRef);
        return p ? p->nArea : 255;
    }

    CDoorAssets m_Assets;
    CDoorMeshServices m_Services;
    CEntityTypeTable m_Types;
    CNavMeshManager m_Navigation;
    dtNavMeshParams m_NavParams{};
    dtTileCacheParams m_TileParams{};
};

TEST_F(DoorMeshTest, TheShownStepMeshFollowsTheLife)
{
    ASSERT_EQ(m_pDoor->GetLoadedMeshCount(), 3);
    const float fMax = Life(e_MsgLifeGetMaximum);
    ASSERT_GT(fMax, 0.0f);
    struct Case
    {
        float fFraction;
        int32_t nSlot;
    };
    for (const Case& c : {Case{1.0f, 0}, Case{0.5f, 1}, Case{0.01f, 1}, Case{0.0f, 2}})
    {
        uint8_t aSet[5] = {};
        const float fLife = c.fFraction * fMax;
        std::memcpy(aSet, &fLife, 4);
        m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
        Frames(3); // the life's block, then its presentation, then the door's

        EXPECT_EQ(m_pDoor->GetShownSlot(), c.nSlot) << c.fFraction;
        CMorvaInstance* pShown = Shown();
        ASSERT_NE(pShown, nullptr);
        EXPECT_EQ(pShown->m_nFlags & CMorvaInstance::kDisabledFlag, 0u) << "shown";
        EXPECT_FLOAT_EQ(pShown->m_vPosition.x, kDoorX);
        EXPECT_FLOAT_EQ(pShown->m_vPosition.z, kDoorZ);
    }
}

TEST_F(DoorMeshTest, TheDoorSwingsAwayFromItsUserAndClosesBackTheSameWay)
{
    CTestEntity* pUser = Active(7000, 0, 0);
    struct Case
    {
        float fUserZ;
        int32_t nAnimation;
    };
    for (const Case& c : {Case{kDoorZ - 80.0f, 2}, Case{kDoorZ + 80.0f, 1}})
    {
        pUser->position = SEntityPosition{kDoorX, 0.0f, c.fUserZ};
        Use(7000);
        Frames(2);
        bool bBackwards = true;
        EXPECT_EQ(m_pDoor->GetLastAnimation(&bBackwards), c.nAnimation) << c.fUserZ;
        EXPECT_FALSE(bBackwards);
        Frames(90);
        ASSERT_EQ(State(), CGameComponent_Door::e_Open);
        Use(7000);
        Frames(2);
        EXPECT_EQ(m_pDoor->GetLastAnimation(&bBackwards), c.nAnimation) << "the same swing, backwards";
        EXPECT_TRUE(bBackwards);
        Frames(90);
        ASSERT_EQ(State(), CGameComponent_Door::e_Closed);
    }
}

TEST_F(DoorMeshTest, TheLeafBlocksWhileClosedAndARefusedObstacleIsBuiltAgain)
{
    const uint32_t nClosed = m_pDoor->GetClosedObstacle();
    ASSERT_NE(nClosed, 0u);
    EXPECT_EQ(ObstacleArea(nClosed), uint8_t(e_NavAreaCampDoor));

    Use(-1);
    Frames(90);
    ASSERT_EQ(State(), CGameComponent_Door::e_Open);
    EXPECT_EQ(ObstacleArea(nClosed), uint8_t(e_NavAreaGround)) << "the doorway is free";
    EXPECT_NE(m_pDoor->GetOpenObstacle(), 0u) << "the open leaf blocks where it stands";

    // The navigation goes (a level without a tile cache refuses every obstacle), then comes back.
    m_Navigation.FreeNavigation();
    Use(-1);
    Frames(90);
    ASSERT_EQ(State(), CGameComponent_Door::e_Closed);
    EXPECT_EQ(m_pDoor->GetClosedObstacle(), 0u);
    ASSERT_EQ(m_Navigation.CreateNavigation(m_NavParams, m_TileParams), CNavMeshManager::e_CreateOk);
    Frames(1);
    EXPECT_NE(m_pDoor->GetClosedObstacle(), 0u) << "built again while the door stays closed";
}

TEST_F(DoorMeshTest, ItsPadlockBonesSetHowManyLocksItTakesAndAreWhereThePlayerUsesIt)
{
    EXPECT_EQ(m_pDoor->GetLockBoneCount(), 2);
    SInteractionPoints points;
    m_pEntity->SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, int32_t(sizeof(points)));
    ASSERT_EQ(points.nCount, 2);
    ASSERT_NE(points.pPoints, nullptr);
    for (int32_t p = 0; p < points.nCount; ++p)
        EXPECT_LT(std::hypot(points.pPoints[4 * p] - kDoorX, points.pPoints[4 * p + 2] - kDoorZ), 200.0f) << p;
    for (int i = 0; i < 3; ++i)
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    EXPECT_EQ(m_pDoor->GetState().GetLockCount(), 2) << "no more padlocks than bones";
    Use(-1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_TRUE(m_pDoor->GetState().IsLocked());
    EXPECT_EQ(m_pDoor->GetState().GetLockCount(), 1);
}

// The door in a level world: its shown step mesh stands in the world's segment queries (a walker looking
// ahead meets the closed leaf) until the door leaves play.
// The developer's health text: over the placed door, its life and maximum, while switched on.
TEST_F(DoorMeshTest, TheDevelopersHealthTextShowsTheDoorsLife)
{
    const bool bLines = AreDebugLinesEnabled();
    EnableDebugLines(true);
    const auto Text = [&] {
        char aExpected[64];
        std::snprintf(aExpected, sizeof(aExpected), "Health: %0.2f/%0.2f", double(Life(e_MsgLifeGet)),
                      double(Life(e_MsgLifeGetMaximum)));
        return std::string(aExpected);
    };
    Frames(1);
    EXPECT_NE(std::string(GetLastDebugText() ? GetLastDebugText() : ""), Text()) << "off";
    CGameComponent_Door::SetHealthTextShown(true);
    Frames(1);
    EXPECT_EQ(std::string(GetLastDebugText() ? GetLastDebugText() : ""), Text());
    uint8_t aSet[5] = {};
    const float fLife = 0.25f * Life(e_MsgLifeGetMaximum);
    std::memcpy(aSet, &fLife, 4);
    m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
    Frames(3); // the life's block, then its presentation, then the door's
    EXPECT_EQ(std::string(GetLastDebugText() ? GetLastDebugText() : ""), Text()) << "follows the life";
    CGameComponent_Door::SetHealthTextShown(false);

    // The debug display switch (debug key 6) shows it too.
    SGeneralSettings settings;
    settings.SetStartValues();
    std::unique_ptr<CGameConfig> pOwnConfig;
    if (!GetGameConfig())
        pOwnConfig = std::make_unique<CGameConfig>(settings);
    const uint8_t bSwitch = GetGameConfig()->m_bDebugDisplaySwitch;
    GetGameConfig()->m_bDebugDisplaySwitch = 0;
    const float fHalf = 0.5f * Life(e_MsgLifeGetMaximum);
    std::memcpy(aSet, &fHalf, 4);
    m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
    Frames(3);
    EXPECT_NE(std::string(GetLastDebugText() ? GetLastDebugText() : ""), Text()) << "both switches off";
    GetGameConfig()->m_bDebugDisplaySwitch = 1;
    Frames(1);
    EXPECT_EQ(std::string(GetLastDebugText() ? GetLastDebugText() : ""), Text()) << "the debug display switch";
    GetGameConfig()->m_bDebugDisplaySwitch = bSwitch;
    EnableDebugLines(bLines);
}

// The game's shader parameters registered: each step mesh carries the camera hole's test, so the hole cuts
// the door away as it does the level around it.
class DoorHoleTest : public DoorMeshTest
{
protected:
    void BeforeLoad() override
    {
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
    }
};

TEST_F(DoorHoleTest, EachStepMeshIsCutByTheCameraHole)
{
    ASSERT_EQ(m_pDoor->GetLoadedMeshCount(), 3);
    for (const float fFraction : {1.0f, 0.5f, 0.0f})
    {
        uint8_t aSet[5] = {};
        const float fLife = fFraction * Life(e_MsgLifeGetMaximum);
        std::memcpy(aSet, &fLife, 4);
        m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
        Frames(3);
        const CMorvaInstance* pShown = Shown();
        ASSERT_NE(pShown, nullptr);
        const void* pValue = GetMeshSemanticValue(GameSemantic(e_GameCameraHoleTest), pShown->m_nMesh);
        ASSERT_NE(pValue, nullptr) << fFraction;
        float f = 0.0f;
        std::memcpy(&f, pValue, sizeof(f));
        EXPECT_EQ(f, 1.0f) << fFraction;
    }
}

class DoorInWorldTest : public DoorMeshTest
{
protected:
    // The level's world, instance table and moving-instance list, and the camp's presentation services
    // loading the door's meshes from the level's data.
    void BeforeLoad() override
    {
        ClearDataFolders();
        AddDataFolder(m_Assets.m_sFolder.c_str());
        m_pRasterizer = std::make_unique<CRasterizer>(16);
        m_pRasterizer->m_nFrameCounter = 1000;
        m_pWorld = MakeFlatLevelWorld();
        CMorvaInstanceTable::Create().Init();
        InitMobileInstances(64, nullptr, 0);
        CCampManager::InstallInSession();
    }
    void TearDown() override
    {
        CCampManager::UninstallFromSession();
        DoorMeshTest::TearDown();
        FreeMobileInstances();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        m_pRasterizer.reset();
        ClearDataFolders();
    }
    // What a segment 25 above the floor, across the doorway along z, meets first (null: no instance).
    CKelvarInstance* Across()
    {
        ++m_pRasterizer->m_nFrameCounter;
        if (CMorvaInstance* pShown = Shown())
            pShown->UpdateBounds();
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        m_pWorld->QuerySegment(SVec3(kDoorX, 25.0f, kDoorZ - 150.0f), SVec3(kDoorX, 25.0f, kDoorZ + 150.0f));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? m_pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    }

    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
};

TEST_F(DoorInWorldTest, TheShownLeafStandsInTheWorldsQueriesUntilTheDoorLeavesPlay)
{
    CMorvaInstance* pShown = Shown();
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(Across(), pShown) << "the closed door stands in the way";

    // A lower step mesh takes the place of the first in the queries.
    uint8_t aSet[5] = {};
    const float fLife = 0.5f * Life(e_MsgLifeGetMaximum);
    std::memcpy(aSet, &fLife, 4);
    m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
    Frames(3);
    ASSERT_NE(Shown(), pShown);
    EXPECT_EQ(Across(), Shown());
    EXPECT_EQ(GetMobileInstanceCount(), 1);

    m_pEntity->Deactivate();
    EXPECT_EQ(Across(), nullptr) << "out of play";
    EXPECT_EQ(GetMobileInstanceCount(), 0) << "nothing left behind for the queries";
}

// The camera hole and the door's room: the shown leaf's draw record says whether the hole cuts it away.
class DoorRoomTest : public DoorInWorldTest
{
protected:
    void BeforeLoad() override
    {
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        DoorInWorldTest::BeforeLoad();
    }
    // The hole-test value of the shown leaf's draw record this frame; -1 when the record carries none.
    float HoleTest()
    {
        ++m_pRasterizer->m_nFrameCounter;
        Frames(1);
        const CMorvaInstance* pShown = Shown();
        const RenderRecord* pRecord = pShown ? pShown->GetRenderItem() : nullptr;
        const auto* pValue = pRecord ? static_cast<const float*>(FindSemanticInList(
                                           pRecord->m_pSemantics, GameSemantic(e_GameCameraHoleTest)))
                                     : nullptr;
        return pValue ? *pValue : -1.0f;
    }
};

TEST_F(DoorRoomTest, ALocalPlayerInTheDoorsRoomKeepsTheCameraHoleOffIt)
{
    EXPECT_EQ(HoleTest(), 1.0f) << "nobody in the room: the hole cuts the door away";
    CTestEntity* pPlayer = Active(7100, 0, 0);
    m_Players.players.push_back({pPlayer, 0});
    struct Case
    {
        const char* pWhere;
        bool bSimulatedHere;
        SEntityPosition at;
        float fHoleTest;
    };
    for (const Case& c : {Case{"a local player in the room", true, {kDoorX + 200.0f, 0.0f, kDoorZ}, 0.0f},
                          Case{"a local player off the room's floor", true, {kDoorX, 0.0f, 3950.0f}, 1.0f},
                          Case{"another peer's player in the room", false, {kDoorX + 200.0f, 0.0f, kDoorZ}, 1.0f}})
    {
        pPlayer->SetSimulatedHere(c.bSimulatedHere);
        pPlayer->position = c.at;
        EXPECT_EQ(HoleTest(), c.fHoleTest) << c.pWhere;
    }
}

// Step meshes with a physics box for the leaf: kinematic bodies that only the shown step's collide.
class DoorBodiesTest : public DoorInWorldTest
{
protected:
    DoorBodiesTest() { m_bPhysicsBoxes = true; }
    void BeforeLoad() override
    {
        m_pEngine.reset(MorvaEngine::CPhysicsEngine::Create());
        ASSERT_NE(m_pEngine, nullptr);
        m_pEngine->SetGravity(0, 0, 0);
        DoorInWorldTest::BeforeLoad();
    }
    void TearDown() override
    {
        DoorInWorldTest::TearDown();
        m_pEngine.reset();
    }
    // Which step meshes' bodies collide, in step order, once the physics has taken this frame's changes.
    std::vector<bool> Colliding() const
    {
        m_pEngine->StartStep(1.0f / 60.0f);
        m_pEngine->WaitStep();
        std::vector<bool> colliding;
        for (int32_t nSlot = 0; nSlot < m_pDoor->GetLoadedMeshCount(); ++nSlot)
        {
            MorvaEngine::CPhysicsMeshData* pBodies = m_pDoor->GetStepBodies(nSlot);
            colliding.push_back(pBodies && pBodies->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));
        }
        return colliding;
    }
    std::unique_ptr<MorvaEngine::CPhysicsEngine> m_pEngine;
};

TEST_F(DoorBodiesTest, OnlyTheShownStepsKinematicBodiesCollideWhereTheLeafStands)
{
    ASSERT_EQ(m_pDoor->GetLoadedMeshCount(), 3);
    for (int32_t nSlot = 0; nSlot < 3; ++nSlot)
    {
        MorvaEngine::CPhysicsMeshData* pBodies = m_pDoor->GetStepBodies(nSlot);
        ASSERT_NE(pBodies, nullptr) << nSlot;
        EXPECT_EQ(pBodies->GetBodyCount(), 1);
        EXPECT_FALSE(pBodies->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic)) << "kinematic";
        EXPECT_FALSE(pBodies->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagGravity));
        EXPECT_EQ(pBodies->GetUserId(), m_pEntity->GetNetworkId());
    }
    ASSERT_EQ(m_pDoor->GetShownSlot(), 0);
    EXPECT_EQ(Colliding(), (std::vector<bool>{true, false, false}));
    float afAt[3];
    m_pDoor->GetStepBodies(0)->GetPosition(0, afAt);
    EXPECT_NEAR(afAt[0], kDoorX, 1.0f) << "the leaf's body stands in the doorway";
    EXPECT_NEAR(afAt[2], kDoorZ, 1.0f);

    // Half its life gone: the second step is shown, and its bodies take over.
    uint8_t aSet[5] = {};
    const float fLife = 0.5f * Life(e_MsgLifeGetMaximum);
    std::memcpy(aSet, &fLife, 4);
    m_pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
    Frames(3);
    ASSERT_EQ(m_pDoor->GetShownSlot(), 1);
    EXPECT_EQ(Colliding(), (std::vector<bool>{false, true, false}));

    m_pEntity->Deactivate();
    EXPECT_EQ(Colliding(), (std::vector<bool>{})) << "no step left loaded";
    for (int32_t nSlot = 0; nSlot < 3; ++nSlot)
    {
        MorvaEngine::CPhysicsMeshData* pBodies = m_pDoor->GetStepBodies(nSlot);
        ASSERT_NE(pBodies, nullptr) << nSlot;
        EXPECT_FALSE(pBodies->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides)) << "out of play " << nSlot;
    }
}

// A bullet that strikes the shown leaf damages the door, where the shooter is simulated; another peer's copy
// of the same shot stops on the leaf and sends nothing.
class DoorShotTest : public DoorInWorldTest
{
protected:
    void BeforeLoad() override
    {
        m_Services.bEntityInstances = true;
        DoorInWorldTest::BeforeLoad();
    }
    // A round fired across the doorway, flown until it ends, then the frames that deliver its hit.
    void Fire(int32_t nShooter)
    {
        CBulletNetworkManager bullets;
        SBulletShot shot;
        shot.Init();
        shot.nShooterId = nShooter;
        shot.nProjectileItem = m_pData->FindObjectIndexByName("ID_SHELLS");
        shot.fFixed = 2.0f;
        const float afStart[3] = {kDoorX, 25.0f, kDoorZ - 150.0f}, afVelocity[3] = {0.0f, 0.0f, 1000.0f};
        for (int i = 0; i < 3; ++i)
        {
            shot.afSimStart[i] = shot.afVisualStart[i] = afStart[i];
            shot.afSimVelocity[i] = shot.afVisualVelocity[i] = afVelocity[i];
        }
        ++m_pRasterizer->m_nFrameCounter;
        if (CMorvaInstance* pShown = Shown())
            pShown->UpdateBounds();
        ASSERT_TRUE(bullets.SpawnBullet(shot));
        for (int i = 0; i < 100 && bullets.GetActiveCount() > 0; ++i)
        {
            ++m_pRasterizer->m_nFrameCounter;
            bullets.Update(0.02f);
        }
        EXPECT_EQ(bullets.GetActiveCount(), 0) << "the round stopped on the leaf";
        Frames(3);
    }
};

TEST_F(DoorShotTest, ARoundOnTheLeafDamagesTheDoorWhereTheShooterIsSimulated)
{
    ASSERT_EQ(Across(), Shown());
    Active(7100, 0, 2015);
    Active(7101, 2, 2015);
    const float fFull = Life(e_MsgLifeGet);
    ASSERT_GT(fFull, 0.0f);
    Fire(7101);
    EXPECT_FLOAT_EQ(Life(e_MsgLifeGet), fFull) << "another peer's shooter: its own peer deals the damage";
    Fire(7100);
    EXPECT_LT(Life(e_MsgLifeGet), fFull) << "the door took the round";
}

// The door the sample data ships (its three steps as the mesh sample writer makes them), loaded in place of
// the fixture's: its leaf runs 100 units from the hinge along +x.
class SampleDoorInWorldTest : public DoorInWorldTest
{
protected:
    void BeforeLoad() override
    {
        m_Assets.WriteText("Door.mat", "<material type=\"default\"/>\n");
        for (int nStep = 0; nStep < 3; ++nStep)
            for (const bool bSwapped : {true, false})
                ASSERT_TRUE(MeshSamples::Door("", bSwapped, nStep)
                                .Save(m_Assets.Path("door_" + std::to_string(nStep) + (bSwapped ? ".p3m" : ".cmh")).c_str()));
        ASSERT_TRUE(WriteAnimStoreFile(m_Assets.Path("Door.anim").c_str(), MeshSamples::DoorSwings()));
        m_sAnimation = "Door.anim";
        m_fAnimTime = GetAnimEngineTime();
        DoorInWorldTest::BeforeLoad();
    }
    void TearDown() override
    {
        DoorInWorldTest::TearDown();
        SetAnimEngineTime(m_fAnimTime);
    }
    // Frames of play: the animations' clock and the render frame move on with the game's.
    void Play(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            SetAnimEngineTime(GetAnimEngineTime() + GetGameFrameTime());
            ++m_pRasterizer->m_nFrameCounter;
            Frames(1);
        }
    }
    // What a segment 25 above the floor, along x at fZ before the doorway, meets first.
    CKelvarInstance* Along(float fZ)
    {
        ++m_pRasterizer->m_nFrameCounter;
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        m_pWorld->QuerySegment(SVec3(kDoorX - 150.0f, 25.0f, kDoorZ + fZ), SVec3(kDoorX + 150.0f, 25.0f, kDoorZ + fZ));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? m_pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    }

    float m_fAnimTime = 0.0f;
    // What a segment 25 above the floor, through the doorway along z at fX from the hinge, meets first.
    CKelvarInstance* Through(float fX)
    {
        ++m_pRasterizer->m_nFrameCounter;
        if (CMorvaInstance* pShown = Shown())
            pShown->UpdateBounds();
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        m_pWorld->QuerySegment(SVec3(kDoorX + fX, 25.0f, kDoorZ - 150.0f), SVec3(kDoorX + fX, 25.0f, kDoorZ + 150.0f));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? m_pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    }
};

// The sample door's collision hull: what walks into the closed leaf is stopped by the door's own instance (a
// walker's obstacle test then finds the door to batter), and nothing stops it beside the leaf.
TEST_F(SampleDoorInWorldTest, TheSampleDoorsClosedLeafStopsWhatWalksIntoIt)
{
    CMorvaInstance* pShown = Shown();
    ASSERT_NE(pShown, nullptr);
    for (const float fX : {10.0f, 50.0f, 90.0f})
        EXPECT_EQ(Through(fX), pShown) << fX << " from the hinge";
    for (const float fX : {-20.0f, 120.0f})
        EXPECT_EQ(Through(fX), nullptr) << fX << " from the hinge: beside the leaf";
    EXPECT_EQ(GetEntityOfInstance(pShown), m_pEntity) << "the hit names the door";
}

// The sample door's swing turns its hinge bone, and the leaf's hull with it: the open door leaves the
// doorway free and stands beside it; closed again, it stands in the way.
TEST_F(SampleDoorInWorldTest, TheOpenDoorsLeafSwingsOutOfTheDoorwayAndBackWhenItCloses)
{
    CMorvaInstance* pShown = Shown();
    ASSERT_NE(pShown, nullptr);
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        Use(-1);
        Play(90);
        ASSERT_EQ(State(), CGameComponent_Door::e_Open) << nRound;
        for (const float fX : {50.0f, 90.0f})
            EXPECT_EQ(Through(fX), nullptr) << fX << " from the hinge, open, round " << nRound;
        EXPECT_NE(Along(-50.0f) == pShown, Along(50.0f) == pShown) << "the open leaf stands on one side";

        Use(-1);
        Play(90);
        ASSERT_EQ(State(), CGameComponent_Door::e_Closed) << nRound;
        for (const float fX : {10.0f, 50.0f, 90.0f})
            EXPECT_EQ(Through(fX), pShown) << fX << " from the hinge, closed again, round " << nRound;
        EXPECT_EQ(Along(-50.0f), nullptr);
        EXPECT_EQ(Along(50.0f), nullptr);
    }
}
} // namespace
