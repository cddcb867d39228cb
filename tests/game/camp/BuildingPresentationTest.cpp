// What a camp building shows: the mesh slot of its level (never slot 0), the broken mesh or the dark tint
// at zero life and back on repair, a destroyed defence hidden and recycled by its owner after 8 s, its
// fires from the shared pool of 50 (the 51st shows the message once), its bone NPCs in at most 5 slots,
// its navigation obstacles (at most 35, kept by a dead defence until it is deactivated), and nothing while its
// required quest is not started.
#include "game/entities/buildings/BuildingPresentation.h"
#include "tests/game/camp/TestPresentationServices.h"

#include "game/data/camp/BuildingRecords.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/pools/BuildingFxPool.h"
#include "support/LogCapture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A light that keeps its settings' reach, whether it is on and where it was last placed.
class CTestLight : public IBuildingLight
{
public:
    void Set(const SLightAttachment& setting) override
    {
        bOn = true;
        fFar = setting.fFar;
    }
    void PlaceAndUpdate(const float* pPosition3) override { fPlacedX = pPosition3[0]; }
    void SwitchOff() override { bOn = false; }
    bool bOn = false;
    float fFar = 0.0f;
    float fPlacedX = -1.0f;
};

// Pieces that keep the maximum they were set up with and the last life and maximum they followed.
class CTestPieces : public IBuildingPieces
{
public:
    void Setup(CMorvaInstance&, float fMaxLife) override { afSetups.push_back(fMaxLife); }
    void Update(float fLife, float fMaxLife) override { afLast[0] = fLife, afLast[1] = fMaxLife, ++nUpdates; }
    void Release() override { bReleased = true; }
    std::vector<float> afSetups;
    float afLast[2] = {-1.0f, -1.0f};
    int32_t nUpdates = 0;
    bool bReleased = false;
};

class CTestPresentationServices : public CTestBuildingPresentationServicesBase
{
public:
    std::unique_ptr<IBuildingLight> CreateLight() override
    {
        auto p = std::make_unique<CTestLight>();
        lights.push_back(p.get());
        return p;
    }
    std::vector<CTestLight*> lights; // owned by the presentations
    std::unique_ptr<IBuildingPieces> CreatePieces() override
    {
        auto p = std::make_unique<CTestPieces>();
        pieces.push_back(p.get());
        return p;
    }
    std::vector<CTestPieces*> pieces; // owned by the presentations
    void AddUniqueBuilding(uint32_t nId) override { unique.push_back(nId); }
    void RemoveUniqueBuilding(uint32_t nId) override { std::erase(unique, nId); }
    bool IsQuestStartedLocally(int32_t nQuest) const override { return nQuest == nStartedQuest; }
    bool FindBonePosition(CGameEntity&, uint32_t nBone, float* pOut3) const override
    {
        pOut3[0] = float(nBone), pOut3[1] = 0.0f, pOut3[2] = 0.0f;
        return nBone != 0;
    }
    int32_t TakeBoneNpc(uint32_t) override { return nNextNpc++; }
    bool IsNpcAlive(int32_t nId) const override { return std::find(dead.begin(), dead.end(), nId) == dead.end(); }
    void OpenInteractionMenu(CGameEntity&, int32_t nUser, bool bFirst, float fLife, float fLastLife) override
    {
        if (!bFirst)
            lives.push_back({fLife, fLastLife});
        else
            users.push_back(nUser);
    }
    std::vector<int32_t> users; // the users named by each first opening
    bool IsInteractionMenuOpen() const override { return bMenuOpen; }
    std::vector<std::pair<float, float>> lives; // (life, life the frame before) of each frame's refresh
    bool bMenuOpen = true;
    // A navigation holding the obstacles: each shown mesh asks for nMeshObstacles of them.
    int32_t AddMeshObstacles(const CMorvaInstance*, const float*, uint32_t* pRefs, int32_t nMax) override
    {
        int32_t n = 0;
        for (; n < nMeshObstacles && n < nMax; ++n)
            obstacles.push_back(pRefs[n] = nNextObstacle++);
        return n;
    }
    void RemoveObstacle(uint32_t nRef) override { std::erase(obstacles, nRef); }
    std::vector<uint32_t> obstacles;
    uint32_t nNextObstacle = 1;
    int32_t nMeshObstacles = 3;
    std::vector<uint32_t> unique;
    std::vector<int32_t> dead;
    int32_t nStartedQuest = -5;
    int32_t nNextNpc = 500;
};

SMeshPair Mesh(int32_t nMin, int32_t nMax, bool bBroken)
{
    SMeshPair pair;
    pair.display.levels.min.Set(nMin);
    pair.display.levels.max.Set(nMax);
    pair.bHasBroken = bBroken;
    return pair;
}

class BuildingPresentationTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetBuildingPresentationServices(&m_Services);
        CreateFireBarrelPool(); // the level's fires the buildings borrow
        m_pPreviousPool = SetBuildingFxPool(&m_Pool);
        m_pEntity = Active(4000, 0, kEntityTypeCampBuilding);
        m_Definition.nId = 77;
        m_Definition.meshes = {Mesh(0, 0, false), Mesh(1, 2, true), Mesh(3, 9, false)};
        m_State.SetLevel(1);
        m_State.nRequiredQuest = 0;
    }
    void TearDown() override
    {
        SetBuildingFxPool(m_pPreviousPool);
        FreeFireBarrelPool();
        SetBuildingPresentationServices(nullptr);
        EntityLayerTest::TearDown();
    }
    void Frame(CBuildingPresentation& p, float fLife, bool bApplied = true, CGameEntity* pEntity = nullptr)
    {
        p.Update(pEntity ? *pEntity : *m_pEntity, m_State, &m_Definition, 0, bApplied, fLife, 0.5f);
    }

    CTestPresentationServices m_Services;
    CBuildingFxPool m_Pool;
    IBuildingFxPool* m_pPreviousPool = nullptr;
    CTestEntity* m_pEntity = nullptr;
    SBuildingRecord m_Definition;
    SBuildingState m_State;
};

TEST_F(BuildingPresentationTest, TheLevelChoosesTheSlotAndZeroLifeTheBrokenMeshOrTheTint)
{
    CBuildingPresentation p;
    Frame(p, 100.0f);
    EXPECT_TRUE(p.IsVisible());
    EXPECT_EQ(p.GetCurrentSlot(), 1);
    Frame(p, 0.0f);
    EXPECT_TRUE(p.IsBrokenMeshShown()) << "slot 1 has a broken mesh";
    EXPECT_FLOAT_EQ(p.GetTint()[0], 1.0f);
    Frame(p, 50.0f);
    EXPECT_FALSE(p.IsBrokenMeshShown()) << "repaired";

    m_State.SetLevel(4);
    Frame(p, 0.0f);
    EXPECT_EQ(p.GetCurrentSlot(), 2);
    EXPECT_FLOAT_EQ(p.GetTint()[0], 0.2f) << "no broken mesh: the dark tint";
    EXPECT_FLOAT_EQ(p.GetTint()[2], 0.1f);
    Frame(p, 10.0f);
    EXPECT_FLOAT_EQ(p.GetTint()[0], 1.0f);
}

TEST_F(BuildingPresentationTest, ASingleMeshRecordOrAnUnheldLevelShowsNothing)
{
    CBuildingPresentation p;
    m_Definition.meshes.resize(1);
    Frame(p, 100.0f);
    EXPECT_FALSE(p.IsVisible());
    m_Definition.meshes = {Mesh(0, 0, false), Mesh(1, 2, true)};
    m_State.SetLevel(0);
    CBuildingPresentation q;
    Frame(q, 100.0f);
    EXPECT_FALSE(q.IsVisible());
}

TEST_F(BuildingPresentationTest, ADeadDefenceHidesAndIsRecycledAfterEightSeconds)
{
    CTestEntity* pDefence = Active(4001, 0, kEntityTypeCampTrap);
    Step(2);
    ASSERT_TRUE(pDefence->IsActive());
    CBuildingPresentation p;
    Frame(p, 10.0f, true, pDefence);
    ASSERT_TRUE(p.IsVisible());
    EXPECT_EQ(m_Services.obstacles.size(), 3u);
    Frame(p, 0.0f, false, pDefence);
    EXPECT_FALSE(p.IsVisible());
    EXPECT_FALSE(p.IsInGrid());
    EXPECT_EQ(m_Services.obstacles.size(), 3u) << "its obstacles stay while it waits for the recycling";
    for (int i = 0; i < 16; ++i) // 8 s at zero life by the last of these frames
        Frame(p, 0.0f, false, pDefence);
    Step(2);
    EXPECT_TRUE(pDefence->IsActive()) << "not yet";
    Frame(p, 0.0f, false, pDefence);
    Step(2);
    EXPECT_FALSE(pDefence->IsActive()) << "recycled by its owner";
    p.Deactivate(pDefence);
    EXPECT_TRUE(m_Services.obstacles.empty()) << "gone with the entity";
}

TEST_F(BuildingPresentationTest, TheFiftyFirstFireShowsTheMessageOnceAndHasNoFire)
{
    m_Definition.effects.aEntries[0] = SEffectAttachment{IBuildingFxPool::kTypeBarrelFire, 3};
    m_Definition.effects.nCount = 1;
    std::vector<std::unique_ptr<CBuildingPresentation>> burning;
    for (int i = 0; i < CBuildingFxPool::kCapacity; ++i)
    {
        burning.push_back(std::make_unique<CBuildingPresentation>());
        Frame(*burning.back(), 100.0f);
        ASSERT_EQ(burning.back()->GetEffectCount(), 1);
    }
    EXPECT_EQ(m_Pool.GetBusyCount(), 50);
    CBuildingPresentation last;
    const std::string log = testsupport::CaptureLog([&] {
        Frame(last, 100.0f);
        m_State.SetLevel(4);
        Frame(last, 100.0f); // a new slot attaches again
    });
    EXPECT_EQ(last.GetEffectCount(), 0);
    size_t nMessages = 0;
    for (size_t at = log.find("Not enough FXs"); at != std::string::npos; at = log.find("Not enough FXs", at + 1))
        ++nMessages;
    EXPECT_EQ(nMessages, 1u);
    burning[0]->Deactivate(m_pEntity);
    EXPECT_EQ(m_Pool.GetBusyCount(), 49) << "a deactivated building gives its fire back";
}

// Lights hang on their bones (an entry without a bone is skipped) and follow them; a changed definition
// switches every held light off before its own are hung, and the building's deactivation switches them off.
TEST_F(BuildingPresentationTest, LightsFollowTheirBonesAndAChangedDefinitionSwitchesTheHeldOnesOff)
{
    const auto Light = [](uint32_t nBone, float fFar) {
        SLightAttachment light;
        light.nBoneId = nBone, light.fFar = fFar;
        return light;
    };
    m_Definition.lights.aEntries[0] = Light(7, 400.0f);
    m_Definition.lights.aEntries[1] = Light(0, 500.0f);
    m_Definition.lights.aEntries[2] = Light(9, 600.0f);
    m_Definition.lights.nCount = 3;
    CBuildingPresentation p;
    Frame(p, 100.0f);
    ASSERT_EQ(p.GetLightCount(), 2);
    ASSERT_EQ(m_Services.lights.size(), 2u);
    EXPECT_TRUE(m_Services.lights[0]->bOn && m_Services.lights[1]->bOn);
    EXPECT_FLOAT_EQ(m_Services.lights[0]->fPlacedX, 7.0f) << "at its bone";
    EXPECT_FLOAT_EQ(m_Services.lights[1]->fFar, 600.0f);
    EXPECT_FLOAT_EQ(m_Services.lights[1]->fPlacedX, 9.0f);

    SBuildingRecord other = m_Definition;
    other.lights.aEntries[0] = Light(5, 300.0f);
    other.lights.nCount = 1;
    p.Update(*m_pEntity, m_State, &other, 1, true, 100.0f, 0.5f);
    EXPECT_EQ(p.GetLightCount(), 1);
    EXPECT_FALSE(m_Services.lights[1]->bOn) << "the old definition's second light is off, not leaked";
    EXPECT_TRUE(m_Services.lights[0]->bOn);
    EXPECT_FLOAT_EQ(m_Services.lights[0]->fFar, 300.0f);
    EXPECT_FLOAT_EQ(m_Services.lights[0]->fPlacedX, 5.0f);
    EXPECT_EQ(m_Services.lights.size(), 2u) << "the light sources are kept for the next set";
    p.Deactivate(m_pEntity);
    EXPECT_FALSE(m_Services.lights[0]->bOn);
}

// The level-1 mesh's pieces are set up once it stands, follow the life as a share of the building's current
// maximum while slot 1 shows, rest while another slot shows, and go with the building.
TEST_F(BuildingPresentationTest, TheLevelOneMeshsPiecesFollowTheLifeOfTheCurrentMaximum)
{
    m_State.nMaxLife = 500;
    m_Definition.meshes[1].display.sPath = "workshop.cmh"; // its instance made (this test loads no mesh file)
    CBuildingPresentation p;
    Frame(p, 400.0f);
    ASSERT_EQ(m_Services.pieces.size(), 1u);
    CTestPieces& pieces = *m_Services.pieces[0];
    EXPECT_EQ(pieces.afSetups, std::vector<float>{500.0f});
    m_State.nMaxLife = 700; // an upgrade
    Frame(p, 300.0f);
    EXPECT_FLOAT_EQ(pieces.afLast[0], 300.0f);
    EXPECT_FLOAT_EQ(pieces.afLast[1], 700.0f);
    Frame(p, -20.0f);
    EXPECT_FLOAT_EQ(pieces.afLast[0], 0.0f) << "no life below zero";
    const int32_t nUpdates = pieces.nUpdates;
    m_State.SetLevel(4);
    Frame(p, 300.0f);
    EXPECT_EQ(pieces.nUpdates, nUpdates) << "slot 2 shows: the level-1 pieces rest";
    EXPECT_EQ(pieces.afSetups.size(), 1u);
    p.Deactivate(m_pEntity);
    EXPECT_TRUE(pieces.bReleased);
}

TEST_F(BuildingPresentationTest, BoneNpcsKeepWithinFiveSlotsAndAGoneNpcsSlotIsReused)
{
    for (int i = 0; i < 5; ++i)
        m_Definition.npcPlaces.aEntries[i] = SNpcPlace{uint32_t(10 + i), uint32_t(i + 1)};
    m_Definition.npcPlaces.nCount = 5;
    CBuildingPresentation p;
    Frame(p, 100.0f);
    ASSERT_EQ(p.GetNpcCount(), 5);
    m_Services.dead.push_back(p.GetNpc(2));
    for (int i = 0; i < 4; ++i)
    {
        m_State.SetLevel(i % 2 ? 1 : 4); // each slot change places the NPCs again
        Frame(p, 100.0f);
    }
    EXPECT_EQ(p.GetNpcCount(), 5);
    EXPECT_EQ(p.GetNpc(2), 505) << "the gone NPC's slot took a new one";
}

TEST_F(BuildingPresentationTest, AnUnstartedQuestHidesTheBuildingAndAUniqueOneIsListedUntilDeactivated)
{
    m_Definition.bUnique = true;
    m_State.nRequiredQuest = 9;
    CBuildingPresentation p;
    Frame(p, 100.0f);
    EXPECT_FALSE(p.IsVisible());
    EXPECT_TRUE(m_Services.unique.empty());
    m_Services.nStartedQuest = 9;
    Frame(p, 100.0f);
    EXPECT_TRUE(p.IsVisible());
    EXPECT_EQ(m_Services.unique, (std::vector<uint32_t>{77}));
    p.Deactivate(m_pEntity);
    EXPECT_TRUE(m_Services.unique.empty());
}

TEST_F(BuildingPresentationTest, AShownMeshKeepsAtMostThirtyFiveObstaclesAndAnotherSlotReplacesThem)
{
    m_Services.nMeshObstacles = 40;
    CBuildingPresentation p;
    Frame(p, 100.0f);
    EXPECT_EQ(p.GetObstacleCount(), CBuildingPresentation::kMaxObstacles);
    EXPECT_EQ(m_Services.obstacles.size(), size_t(CBuildingPresentation::kMaxObstacles));
    m_Services.nMeshObstacles = 2;
    m_State.SetLevel(4);
    Frame(p, 100.0f);
    EXPECT_EQ(p.GetCurrentSlot(), 2);
    EXPECT_EQ(m_Services.obstacles.size(), 2u) << "the old mesh's obstacles are removed first";
    p.Reset();
    EXPECT_TRUE(m_Services.obstacles.empty()) << "none left behind for the next building";
}
} // namespace

// After a use, the building's screens get its life and the frame before's each frame until they close.
TEST_F(BuildingPresentationTest, UsedBuildingsKeepTheirScreensInStepWithTheirLifeUntilTheyClose)
{
    CBuildingPresentation p;
    Frame(p, 100.0f);
    EXPECT_TRUE(m_Services.lives.empty()) << "not used yet";
    p.OnInteractionMenuOpened();
    Frame(p, 100.0f);
    Frame(p, 0.0f);
    Frame(p, 30.0f);
    const std::vector<std::pair<float, float>> expected = {{0.0f, 100.0f}, {30.0f, 0.0f}};
    EXPECT_EQ(m_Services.lives, expected);
    m_Services.bMenuOpen = false;
    Frame(p, 30.0f);
    Frame(p, 30.0f);
    EXPECT_EQ(m_Services.lives.size(), 3u) << "closed: followed no more";
    EXPECT_FALSE(p.IsInteractionMenuFollowed());
}
