// A container builds its look from its search object's mesh: the numbered item-slot nodes become its
// item slots, the light nodes that a light setting names become its lights (lit from the effects' light
// pool), the mesh's physics nodes its bodies in the world, and its animations its opening.
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "engine/scene/camera/CameraMath.h"
#include "game/entities/entity/GameEntityManager.h"

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimTestData.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavTestSupport.h"
#include "game/levels/navigation/NavTileCache.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/levels/level/DataFolders.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "tests/game/levels/level/LevelEffectsBase.h"

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
// A pool of plain lights recording where the light sources put them.
class CLightPool : public CLevelEffectsBase
{
public:
    struct SLight
    {
        bool bUsed = false;
        float fRadius = 0.0f, fIntensity = 0.0f;
        SVec3 vAt;
    };
    void* AcquireLight(bool) override
    {
        for (SLight& l : aLights)
            if (!l.bUsed)
            {
                l.bUsed = true;
                return &l;
            }
        return nullptr;
    }
    void ReleaseLight(void* p) override
    {
        if (p)
            *static_cast<SLight*>(p) = SLight{};
    }
    void SetupLight(void* p, float fRadius, float, const float*, float fIntensity) override
    {
        static_cast<SLight*>(p)->fRadius = fRadius;
        static_cast<SLight*>(p)->fIntensity = fIntensity;
    }
    void PlaceLight(void* p, const SVec3& vAt, float fIntensity) override
    {
        static_cast<SLight*>(p)->vAt = vAt;
        static_cast<SLight*>(p)->fIntensity = fIntensity;
    }
    void SetLightFactor(void*, float) override {}
    float GetNightFactor() override { return 1.0f; }
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char*) override { return nullptr; }
    int32_t CountUsed() const
    {
        return int32_t(std::count_if(aLights.begin(), aLights.end(), [](const SLight& l) { return l.bUsed; }));
    }
    std::array<SLight, 4> aLights;
};

class ContainerBuildTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        WriteText("Default.mat", "<material type=\"default\"/>\n");
    }
    void TearDown() override
    {
        m_Item.Deactivate();
        m_pData.reset();
        m_pEngine.reset();
        CLightSource::ClearList();
        SetLevelEffects(nullptr);
        ClearViews();
        AssetTablesTest::TearDown();
    }
    // A box on the node "chest" with the child nodes given, in both mesh forms; with a physics box of
    // half side 30 on the node "chest" when asked.
    void WriteChest(const std::vector<std::string>& children, bool bPhysicsBox = false,
                    const std::string& sName = "chest", bool bCollisionHull = false)
    {
        std::vector<std::string> names = {"chest"};
        names.insert(names.end(), children.begin(), children.end());
        std::vector<int32_t> parents(names.size(), 0);
        parents[0] = -1;
        for (const bool bSwapped : {true, false})
        {
            CMeshFileWriter w;
            const float c[3] = {0, 0, 0}, e[3] = {1, 1, 1};
            w.Header(c, 1.7320508f, e, 1);
            w.NodeNames(names, parents);
            w.BoneNames(names);
            w.BindBlock(std::vector<std::array<float, 12>>(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                        std::vector<std::array<float, 3>>(names.size(), {0, 0, 0}));
            w.Materials({"Default"});
            w.SubMesh(MeshSamples::BoxSubMesh(c, e, bSwapped));
            if (bCollisionHull) // a box of half side 30 standing on the node
                MeshSamples::AddBoxHullNode(w, 0, "col_chest", 30.0f, {0, 30, 0});
            if (bPhysicsBox)
            {
                SCpuMeshNodeRecord r{};
                r.m_nInfluences = 1;
                const float aCentre[3] = {0, 30, 0}, aHalf[3] = {30, 30, 30};
                const float aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                std::memcpy(r.m_vPosition, aCentre, sizeof(aCentre));
                r.m_afBoneWeights[0] = 1.0f;
                r.m_anBones[0] = 0;
                std::memcpy(r.m_mBoxAxes, aAxes, sizeof(aAxes));
                for (int i = 0; i < 3; ++i)
                    r.m_vBoxHalfExtents[i] = aHalf[i] * MeshSamples::kPhysicsBoxFileScale;
                w.CpuNode(r, "box_phy_chest");
            }
            w.End();
            ASSERT_TRUE(w.Save(Path(sName + (bSwapped ? ".p3m" : ".cmh")).c_str()));
        }
    }
    void LoadData(const SWorldObjectData& chest)
    {
        datatest::CTempFolder folder("container_build");
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.searchObjects = {chest};
        const std::string path = folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    CGameComponent_ItemsContainer* Place()
    {
        m_Item.AddComponents({new CGameComponent_ItemsContainer});
        CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(&m_Item);
        const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (pContainer)
            pContainer->Place(SVec3(100, 0, 200), aRotation, 0);
        return pContainer;
    }

    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CPhysicsEngine> m_pEngine;
    CGameEntity_Item m_Item{kEntityTypeContainer};
};

TEST_F(ContainerBuildTest, TheMeshsNumberedNodesAreTheItemSlotsAndLights)
{
    WriteChest({"slot_01", "slot_02", "lid_01", "light_01", "light_02"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}, {"Node", "lid"}, {"Light", "light"}};
    chest.lightBones = {"light_02"}; // light_01 has no setting: no light there
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_NE(pContainer->GetInstance(), nullptr) << "built from the mesh";
    ASSERT_EQ(pContainer->GetSlotCount(), 2);
    EXPECT_STREQ(pContainer->GetSlot(0)->szTypeName, "slot_01");
    EXPECT_STREQ(pContainer->GetSlot(1)->szTypeName, "slot_02");
    EXPECT_GE(pContainer->GetSlotNode(0), 0);
    EXPECT_NE(pContainer->GetSlotNode(0), pContainer->GetSlotNode(1));
    EXPECT_EQ(pContainer->GetSlot(0)->nState, 0) << "every slot starts free";
    EXPECT_FLOAT_EQ(pContainer->GetSlotPosition(0).x, 100.0f) << "at the container before the nodes are posed";

    ASSERT_EQ(pContainer->GetLightCount(), 1);
    const CGameComponent_ItemsContainer::SLight* pLight = pContainer->GetLight(0);
    EXPECT_EQ(pLight->setting.nBoneId, HashStringId("light_02"));
    EXPECT_GE(pLight->nNode, 0);
    EXPECT_TRUE(pLight->bOn);
    uint32_t nOther = HashStringId("light_01");
    m_Item.SendDrawMessage(e_ContainerMsg_LightOff, &nOther, sizeof(nOther));
    EXPECT_TRUE(pContainer->GetLight(0)->bOn) << "another light's id";
    uint32_t nId = HashStringId("light_02");
    m_Item.SendDrawMessage(e_ContainerMsg_LightOff, &nId, sizeof(nId));
    EXPECT_FALSE(pContainer->GetLight(0)->bOn);
}

// The points a player picks the lock at (draw message 143) are the item slots, as many as search steps are
// left: each step takes one away, an opened container offers none, and a count beyond the slots this peer's
// mesh holds (another variant, or more slots than the 3-bit count keeps) never reads past them.
TEST_F(ContainerBuildTest, TheLockIsPickedAtTheItemSlotsWhileSearchStepsAreLeft)
{
    WriteChest({"slot_01", "slot_02", "slot_03"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}};
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_EQ(pContainer->GetSlotCount(), 3);
    struct SCase
    {
        int32_t nSteps;
        int16_t nPoints;
    };
    for (const SCase& c : {SCase{3, 3}, SCase{2, 2}, SCase{1, 1}, SCase{0, 0}, SCase{7, 0}, SCase{4, 0}})
    {
        int32_t anSteps[3] = {c.nSteps, 0, 1};
        m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
        SInteractionPoints points;
        m_Item.SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, sizeof(points));
        ASSERT_EQ(points.nCount, c.nPoints) << c.nSteps << " steps left";
        for (int16_t p = 0; p < points.nCount; ++p)
        {
            // Each slot stands where its node does (the container's place before the nodes are posed),
            // its node after the position.
            EXPECT_FLOAT_EQ(points.pPoints[4 * p], pContainer->GetSlotPosition(p).x);
            EXPECT_FLOAT_EQ(points.pPoints[4 * p + 2], pContainer->GetSlotPosition(p).z);
            EXPECT_EQ(int32_t(points.pPoints[4 * p + 3]), pContainer->GetSlotNode(p));
        }
    }
    // Fewer slots than steps: only the slots held.
    int32_t anSteps[3] = {3, 0, 1};
    m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
    WriteChest({"slot_01"}, false, "small");
    SWorldObjectData small{"SEARCH_CHEST", "small.cmh"};
    small.bones = {{"Lock", "slot"}};
    LoadData(small);
    ASSERT_TRUE(pContainer->Build(0));
    ASSERT_EQ(pContainer->GetSlotCount(), 1);
    m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
    SInteractionPoints points;
    m_Item.SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, sizeof(points));
    EXPECT_EQ(points.nCount, 1);
}

TEST_F(ContainerBuildTest, WithoutAMeshTheSlotsAreTheSlotSubObjects)
{
    SWorldObjectData chest{"SEARCH_CHEST", "missing.cmh"};
    chest.bones = {{"Lock", "SP_CRATE_SLOT"}, {"Light", "light"}};
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    EXPECT_EQ(pContainer->GetInstance(), nullptr);
    ASSERT_EQ(pContainer->GetSlotCount(), 1);
    EXPECT_STREQ(pContainer->GetSlot(0)->szTypeName, "SP_CRATE_SLOT");
    EXPECT_EQ(pContainer->GetLightCount(), 0);
}

// The container's bodies are its mesh's physics nodes, standing in the world where it is placed, still and
// colliding: a crate driven into it meets them and finds the container's entity. A mesh without physics
// nodes gives it no body.
TEST_F(ContainerBuildTest, TheBodiesAreTheMeshsPhysicsNodesInTheWorld)
{
    m_pEngine.reset(CPhysicsEngine::Create());
    ASSERT_NE(m_pEngine, nullptr);
    m_pEngine->SetGravity(0, 0, 0);
    WriteChest({"slot_01"}, true);
    LoadData(SWorldObjectData{"SEARCH_CHEST", "chest.cmh"});
    m_Item.SetNetworkId(700);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    CPhysicsMeshData* pBody = pContainer->GetBody();
    ASSERT_NE(pBody, nullptr) << "the mesh's physics box";
    EXPECT_EQ(pBody->GetBodyCount(), 1);
    EXPECT_FALSE(pBody->GetFlag(CPhysicsMeshData::e_FlagDynamic));
    EXPECT_TRUE(pBody->GetFlag(CPhysicsMeshData::e_FlagCollides));
    m_Item.Update();
    EXPECT_EQ(pBody->GetUserId(), 700);

    SPhysicsMeshDesc crate;
    crate.m_aBodies.emplace_back();
    crate.m_aBodies[0].m_aBoxes.push_back(SPhysicsBoxDesc{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {10, 10, 10}});
    const float aFrom[3] = {-50, 30, 200}, aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CPhysicsMeshData* pCrate = m_pEngine->CreateMeshData(&crate, aFrom, aRotation, nullptr, nullptr);
    ASSERT_NE(pCrate, nullptr);
    pCrate->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    pCrate->SetFlagAll(CPhysicsMeshData::e_FlagCollides, true);
    const float aVelocity[3] = {1500, 0, 0};
    bool bTouched = false;
    for (int nStep = 0; nStep < 60 && !bTouched; ++nStep)
    {
        pCrate->SetLinearVelocity(0, aVelocity);
        m_pEngine->StartStep(1.0f / 60.0f);
        m_pEngine->WaitStep();
        CPhysicsMeshData* apTouched[4] = {};
        const int32_t n = pCrate->GetContacts(-1, apTouched, 4);
        bTouched = std::find(apTouched, apTouched + n, pBody) != apTouched + n;
    }
    ASSERT_TRUE(bTouched) << "the crate ran into the container's body";
    float aAt[3];
    pCrate->GetPosition(0, aAt);
    EXPECT_LT(aAt[0], 100.0f - 30.0f) << "stopped at the box's side, 30 units from its centre";
    EXPECT_GT(aAt[0], 100.0f - 30.0f - 40.0f) << "and not further: the box is no larger than its mesh says";
    pBody->GetPosition(0, aAt);
    EXPECT_NEAR(aAt[0], 100.0f, 0.5f) << "the container's body does not move";
    EXPECT_NEAR(aAt[2], 200.0f, 0.5f);

    m_Item.Deactivate();
    EXPECT_EQ(pContainer->GetBody(), nullptr) << "gone with the container";
    WriteChest({"slot_01"}, false, "plain");
    LoadData(SWorldObjectData{"SEARCH_PLAIN", "plain.cmh"});
    CGameEntity_Item other{kEntityTypeContainer};
    other.AddComponents({new CGameComponent_ItemsContainer});
    CGameComponent_ItemsContainer* pOther = CGameComponent_ItemsContainer::Of(&other);
    ASSERT_NE(pOther, nullptr);
    pOther->Place(SVec3(0, 0, 0), aRotation, 0);
    EXPECT_NE(pOther->GetInstance(), nullptr);
    EXPECT_EQ(pOther->GetBody(), nullptr) << "no physics node, no body";
    other.Deactivate();
}

// The container plays its closed animation, then its opening once it opens, and the open loop after it.
TEST_F(ContainerBuildTest, OpeningPlaysTheOpeningThenTheOpenLoop)
{
    WriteChest({"slot_01"});
    const std::string anim = Path("chest.anim");
    // 0 closed (0.5 s), 1 opening (1 s), 2 open loop (0.5 s); 10 keys a second.
    ASSERT_TRUE(WriteAnimStoreFile(anim.c_str(), {AnimTest::MovingAnim({"chest"}, 6),
                                                  AnimTest::MovingAnim({"chest"}, 11),
                                                  AnimTest::MovingAnim({"chest"}, 6)}));
    LoadData(SWorldObjectData{"SEARCH_CHEST", "chest.cmh", anim});
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_NE(pContainer->GetInstance(), nullptr);
    CAnimPlayer* pPlayer = pContainer->GetInstance()->GetAnimPlayer();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_FLOAT_EQ(pPlayer->GetAnimLength(1), 1.0f) << "the variant's animations";
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimClosed);
    m_Item.Update();
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimClosed) << "closed";
    EXPECT_FALSE(pContainer->HasStartedOpening());

    m_Item.ProcessNetworkEvent(e_ContainerEvent_Open, nullptr, 0);
    ASSERT_TRUE(pContainer->IsOpen());
    m_Item.Update();
    EXPECT_TRUE(pContainer->HasStartedOpening());
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimOpening);
    pPlayer->SetProgress(0.5f, 0);
    m_Item.Update();
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimOpening) << "played once";
    EXPECT_NEAR(pPlayer->GetProgress(0), 0.5f, 0.05f) << "not started again";
    pPlayer->SetProgress(0.995f, 0);
    m_Item.Update();
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimOpenLoop);
    ASSERT_NE(pPlayer->GetCurrentSlot(0), nullptr);
    EXPECT_TRUE(pPlayer->GetCurrentSlot(0)->m_bLoop);
}

// A container's lights borrow lights of the pool at their nodes while in view; message 141 gives one
// back for good.
TEST_F(ContainerBuildTest, LightsAreLitFromThePoolUntilPutOut)
{
    CLightPool pool;
    SetLevelEffects(&pool);
    ClearViews();
    const float aCentre[3] = {100.0f, 0.0f, 200.0f};
    SetViewSphere(0, aCentre, 2000.0f);
    WriteChest({"slot_01", "light_01", "light_02"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}, {"Light", "light"}};
    chest.lightBones = {"light_01", "light_02"};
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_EQ(pContainer->GetLightCount(), 2);
    EXPECT_EQ(pool.CountUsed(), 0) << "lit by the frame's update";
    m_Item.Update();
    ASSERT_EQ(pool.CountUsed(), 2);
    for (const CLightPool::SLight& l : pool.aLights)
        if (l.bUsed)
        {
            EXPECT_NEAR(l.vAt.x, 100.0f, 1.0f);
            EXPECT_NEAR(l.vAt.z, 200.0f, 1.0f);
            EXPECT_FLOAT_EQ(l.fRadius, pContainer->GetLight(0)->setting.fFar);
        }
    uint32_t nId = HashStringId("light_02");
    m_Item.SendDrawMessage(e_ContainerMsg_LightOff, &nId, sizeof(nId));
    EXPECT_EQ(pool.CountUsed(), 1) << "its pool light back";
    m_Item.Update();
    EXPECT_EQ(pool.CountUsed(), 1) << "and not taken again";
    m_Item.Deactivate();
    EXPECT_EQ(pool.CountUsed(), 0) << "gone with the container";
}

// Where the level's sector under the container holds no block (not loaded), the container is not updated:
// its lights stay dark and its slots stay where they were; once the sector is loaded they follow. Its
// instance's sphere reaches 200 units beyond the mesh's.
TEST_F(ContainerBuildTest, NothingFollowsWhereTheLevelsSectorIsNotLoaded)
{
    CLightPool pool;
    SetLevelEffects(&pool);
    ClearViews();
    const float aCentre[3] = {100.0f, 0.0f, 200.0f};
    SetViewSphere(0, aCentre, 2000.0f);
    WriteChest({"slot_01", "light_01"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}, {"Light", "light"}};
    chest.lightBones = {"light_01"};
    LoadData(chest);
    CGameLevel level; // 2 x 2 sectors from -2,000: the container at (100, 200) stands in sector (1, 1)
    ASSERT_TRUE(level.InitGrid(2));
    CBlock block;
    ASSERT_TRUE(level.SetBlock(0, 0, &block));
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_NE(pContainer->GetInstance(), nullptr);
    m_Item.Update();
    EXPECT_EQ(pool.CountUsed(), 0) << "its sector is not loaded";
    EXPECT_LT(pContainer->GetInstance()->m_fBoundsRadius, 1.0f) << "never shown";

    ASSERT_TRUE(level.SetBlock(1, 1, &block));
    m_Item.Update();
    EXPECT_EQ(pool.CountUsed(), 1);
    EXPECT_NEAR(pContainer->GetInstance()->m_fBoundsRadius, 1.7320508f + 200.0f, 1.0f);
    m_Item.Deactivate();
}

// An item slot's node as the container's pose holds it (what a world item in the slot lies at): the node's
// world matrix, its place and the container's turn, once posed; the identity at the origin before, and for
// no node.
TEST_F(ContainerBuildTest, ASlotsNodeMatrixIsWhereThePoseHoldsIt)
{
    CLightPool pool;
    SetLevelEffects(&pool);
    ClearViews();
    const float aCentre[3] = {100.0f, 0.0f, 200.0f};
    SetViewSphere(0, aCentre, 2000.0f);
    WriteChest({"slot_01"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}};
    LoadData(chest);
    m_Item.AddComponents({new CGameComponent_ItemsContainer});
    CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(&m_Item);
    ASSERT_NE(pContainer, nullptr);
    const float aTurn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0}; // a quarter turn about the vertical
    pContainer->Place(SVec3(100, 0, 200), aTurn, 0);
    ASSERT_NE(pContainer->GetInstance(), nullptr);
    const int32_t nNode = pContainer->GetSlotNode(0);
    ASSERT_GE(nNode, 0);
    const float aIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float m[12];
    const auto IsIdentity = [&] { return std::equal(m, m + 12, aIdentity); };
    EXPECT_FALSE(pContainer->GetNodeMatrix(-1, m));
    EXPECT_TRUE(IsIdentity());
    m_Item.Update();
    ASSERT_TRUE(pContainer->GetNodeMatrix(nNode, m)) << "posed";
    EXPECT_NEAR(m[3], 100.0f, 1e-3f);
    EXPECT_NEAR(m[7], 0.0f, 1e-3f);
    EXPECT_NEAR(m[11], 200.0f, 1e-3f);
    // Turned as the container: the node's axes (the matrix's columns) are the placement's (its rows).
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[4 * k + a], aTurn[3 * a + k], 1e-4f) << "axis " << a << ", component " << k;
    EXPECT_FALSE(pContainer->GetNodeMatrix(-1, m));
    EXPECT_TRUE(IsIdentity());

    // A world item the level put in that slot lies at the node, turned as it (the node's second, third and
    // first axes its own first, second and third), though it was placed elsewhere.
    CGameEntityManager manager;
    m_Item.SetNetworkId(4100);
    ASSERT_TRUE(manager.Add(&m_Item));
    CGameEntity_Item item(kEntityTypeWorldItem);
    auto* pWorldItem = new CGameComponent_WorldItem;
    item.AddComponents({pWorldItem});
    item.Reset();
    const float aElsewhere[3] = {400.0f, 0.0f, 200.0f};
    pWorldItem->SetItemId(int32_t(HashStringId("ID_GUN")));
    pWorldItem->SetCount(1);
    pWorldItem->SetPosition(aElsewhere);
    pWorldItem->SetContainerSlot(4100, 0);
    pWorldItem->Draw()->Update();
    const CGameComponent_WorldItem::SWorldItemState& state = pWorldItem->Draw()->GetState();
    EXPECT_NEAR(state.afPosition[0], 100.0f, 1e-3f);
    EXPECT_NEAR(state.afPosition[2], 200.0f, 1e-3f);
    EXPECT_NEAR(pWorldItem->Gameplay()->GetState().afPosition[0], 100.0f, 1e-3f) << "both halves";
    float aItem[9];
    CameraMath::QuaternionToMatrix(state.afRotation, aItem);
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(aItem[3 * a + k], aTurn[3 * ((a + 1) % 3) + k], 1e-4f) << "item axis " << a << ", component " << k;
    item.Deactivate();
    m_Item.Deactivate();
}

// The mesh's collision node becomes a navigation obstacle once, where the container stands, and goes with
// it; the named nodes (sub-objects of kind 1) are listed with their names.
TEST_F(ContainerBuildTest, TheCollisionNodeIsANavigationObstacleAndTheNamedNodesAreListed)
{
    CNavMeshManager navigation;
    dtNavMeshParams mesh{};
    dtTileCacheParams tiles{};
    MakeNavParams(1, mesh, tiles);
    ASSERT_EQ(navigation.CreateNavigation(mesh, tiles), CNavMeshManager::e_CreateOk);
    CGameComponent_ItemsContainer::SetNavigation(&navigation);
    WriteChest({"slot_01", "lid_01", "lid_02"}, false, "chest", true);
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}, {"Node", "lid"}};
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_EQ(pContainer->GetNamedNodeCount(), 2);
    EXPECT_STREQ(pContainer->GetNamedNode(0)->szName, "lid_01");
    EXPECT_STREQ(pContainer->GetNamedNode(1)->szName, "lid_02");
    EXPECT_GE(pContainer->GetNamedNode(1)->nNode, 0);

    m_Item.Update();
    navigation.FlushObstacleRequests();
    ASSERT_EQ(pContainer->GetObstacleCount(), 1);
    const uint32_t nRef = pContainer->GetObstacle(0);
    const SNavObstacle* pObstacle = navigation.GetTileCache()->GetObstacleByRef(nRef);
    ASSERT_NE(pObstacle, nullptr);
    EXPECT_EQ(pObstacle->nArea, uint8_t(e_NavAreaNone)) << "not walkable";
    EXPECT_NEAR(pObstacle->afPosition[0], 100.0f, 1.0f) << "where the container stands";
    EXPECT_NEAR(pObstacle->afPosition[2], 200.0f, 1.0f);
    EXPECT_NEAR(pObstacle->fHeight, 60.0f, 1.0f) << "the node's height";
    m_Item.Update();
    EXPECT_EQ(pContainer->GetObstacleCount(), 1) << "once per instance";
    EXPECT_EQ(pContainer->GetObstacle(0), nRef);

    m_Item.Deactivate();
    EXPECT_EQ(pContainer->GetObstacleCount(), 0);
    navigation.FlushObstacleRequests();
    const SNavObstacle* pGone = navigation.GetTileCache()->GetObstacleByRef(nRef);
    EXPECT_TRUE(pGone == nullptr || pGone->nState == e_NavObstacleEmpty || pGone->nState == e_NavObstacleRemoving)
        << "removed with the container";
    CGameComponent_ItemsContainer::SetNavigation(nullptr);
}
} // namespace
