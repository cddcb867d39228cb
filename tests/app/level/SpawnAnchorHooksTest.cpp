// Player spawn positions through the game's own anchors: the camp's spawn building and a quest's giver.
#include "app/level/SpawnAnchorHooks.h"
#include "game/camp/services/CampManager.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/RaidInfo.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "tests/game/entities/BuildingPartFixture.h"
#include "tests/game/entities/EntityFixture.h"
#include "game/npc/character/SpawnPosition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The camp's spawn: the first listed workshop whose building definition may be spawned at (the forge here;
// the wall's definition may too, but a defence is no workshop).
class SpawnAnchorHooksTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        ResetFreeSpawnRecord();
        CRaidInfo::Get().Reset();
        CBuildingLoader::Destroy();
        m_Spawn.m_vLocalPosition = SVec3(1, 2, 3);
        m_Sectors.AddPlayerSpawn(&m_Spawn);
        m_Sectors.SetSpawnAnchorQueries(GetGameSpawnAnchorQueries());
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SBuildingData& building : world.workshops)
            building.bSpawnPoint = building.sId == "ID_FORGE";
        world.defenses.at(0).bSpawnPoint = true;
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pPool->SetLoadTimeIds(1);
    }
    void TearDown() override
    {
        m_pPool.reset();
        m_Buildings.clear();
        CBuildingLoader::Destroy();
        m_pData.reset();
        CDataChecksum::Reset();
        CRaidInfo::Get().Reset();
        ResetFreeSpawnRecord();
        EntityLayerTest::TearDown();
    }
    // A building of that type and definition taken from the pool and placed at (x, 0, x).
    CGameEntity_Building* Place(int32_t nType, const char* pId, float x)
    {
        auto pBuilding = std::make_unique<CGameEntity_Building>(nType);
        auto* pPart = new buildingtest::CBuildingPart();
        pBuilding->AddComponent(pPart);
        m_pPool->AddEntity(pBuilding.get());
        m_Buildings.push_back(std::move(pBuilding));
        auto* pTaken = static_cast<CGameEntity_Building*>(m_pPool->TakeEntity(nType));
        EXPECT_EQ(pTaken, m_Buildings.back().get());
        pPart->state.info.aPosition[0] = x;
        pPart->state.info.aPosition[2] = x;
        pPart->state.info.nBuildingId = static_cast<int32_t>(HashStringId(pId));
        return pTaken;
    }

    datatest::CTempFolder m_folder{"spawn_camp"};
    std::unique_ptr<CGameDataXML> m_pData;
    std::vector<std::unique_ptr<CGameEntity_Building>> m_Buildings;
    CPlayerSpawn m_Spawn;
    CGameLevel m_Sectors; // the game's own hooks
};

TEST_F(SpawnAnchorHooksTest, TheCampSpawnIsTheFirstListedWorkshopWhoseDefinitionIsASpawnPoint)
{
    const int32_t nCamp = CRaidInfo::GetCampQuestId();
    SVec3 v;
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp)) << "no building in the level";
    EXPECT_EQ(v, SVec3(1, 2, 3)) << "the spawn item's position stays";
    Place(kEntityTypeCampBuilding, "ID_WORKSHOP", 20.0f);       // not a spawn point
    Place(kEntityTypeCampTrap, "ID_WALL", 30.0f);            // a spawn point, but a defence
    Place(kEntityTypeCampBuilding, "ID_NOT_A_BUILDING", 40.0f); // unknown to the database
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp));

    CGameEntity_Building* pOlder = Place(kEntityTypeCampBuilding, "ID_FORGE", 500.0f);
    CGameEntity_Building* pNewer = Place(kEntityTypeCampBuilding, "ID_FORGE", 600.0f);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(600, 0, 600)) << "the list's head is the newest";
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 300.0f);

    // A building leaving the camp leaves the list: the other forge takes its place, then none is left.
    pNewer->Deactivate();
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(500, 0, 500));
    pOlder->Deactivate();
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp));
}

// The camp is the camp quest id of the raid state, whatever raid is current: a level started from the camp's
// own quests looks for the spawn building; a quest's level (its second quest not the camp's) keeps the item.
TEST_F(SpawnAnchorHooksTest, TheCampIsTheCampQuestIdOfTheRaidState)
{
    Place(kEntityTypeCampBuilding, "ID_FORGE", 500.0f);
    CRaidInfo::Get().SetCurrentRaidId(6);
    const int32_t nCamp = CRaidInfo::GetCampQuestId();
    SVec3 v;
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, 6)) << "a quest's level keeps the spawn item";
    EXPECT_EQ(v, SVec3(1, 2, 3));
    EXPECT_EQ(GetFreeSpawnRecord().m_nCalls, 0);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 6, 6)) << "the current raid's id is no camp";
    EXPECT_EQ(GetFreeSpawnRecord().m_nCalls, 0);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, nCamp, nCamp)) << "the camp";
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(500, 0, 500));
}

// The camp manager's own building list (placement and waves read it) is bounded.
TEST(CampManagerBuildings, AFullCampRefusesAnotherBuilding)
{
    CCampManager::Destroy();
    CCampManager::Create();
    CCampManager& camp = *CCampManager::Get();
    using SBuilding = CCampManager::SBuilding;
    for (int32_t i = 0; i < CCampManager::kMaxBuildings; ++i)
        ASSERT_TRUE(camp.AddBuilding(SBuilding{}));
    EXPECT_FALSE(camp.AddBuilding(SBuilding{})) << "a full camp refuses";
    CCampManager::Destroy();
}

// The quest's giver: the first active entity of the giver's NPC description stands at the anchor, within
// 200 units of which the player appears.
class QuestGiverAnchorTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        ResetFreeSpawnRecord();
        CRaidInfo::Get().Reset();
        m_Spawn.m_vLocalPosition = SVec3(1, 2, 3);
        m_Sectors.AddPlayerSpawn(&m_Spawn);
        m_Sectors.SetSpawnAnchorQueries(GetGameSpawnAnchorQueries());
        const std::string npcs = m_folder.File(CNpcDescriptionTable::kFileName);
        ASSERT_TRUE(WriteNpcDescriptions(npcs.c_str(), {{"hermit", 0}, {"walker", 0}}, {}, {}));
        m_pTable = std::make_unique<CNpcDescriptionTable>(npcs.c_str());
        using E = SQuestElementData;
        const std::string quests = m_folder.File("QuestsList.xml");
        ASSERT_TRUE(WriteQuestsList(quests.c_str(),
                                    {{"walker", {E{"Quests", {{"QuestID", "QUEST_ID_WALK"}, {"RaidID", "RAID_A"}}, "", {}}}},
                                     {"nobody", {E{"Quests", {{"QuestID", "QUEST_ID_LOST"}, {"RaidID", "RAID_A"}}, "", {}}}}}));
        SetQuestRaidCheck([](int32_t) { return true; }); // no raid list here
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadQuests(quests.c_str()));
    }
    void TearDown() override
    {
        m_pData.reset();
        m_pTable.reset();
        SetQuestRaidCheck(nullptr);
        CDataChecksum::Reset();
        CRaidInfo::Get().Reset();
        ResetFreeSpawnRecord();
        EntityLayerTest::TearDown();
    }
    static int32_t Quest(const char* pId) { return static_cast<int32_t>(HashStringId(pId)); }
    static int32_t Camp() { return CRaidInfo::GetCampQuestId(); }

    datatest::CTempFolder m_folder{"spawn_anchor"};
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    std::unique_ptr<CGameDataXML> m_pData;
    CPlayerSpawn m_Spawn;
    CGameLevel m_Sectors;
};

TEST_F(QuestGiverAnchorTest, ThePlayerAppearsNearTheFirstActiveEntityOfTheQuestsGiver)
{
    SVec3 v;
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), Camp())) << "no walker in the level";
    EXPECT_EQ(v, SVec3(1, 2, 3)) << "the spawn item's position stays";
    Active(40, 0, 1000)->position = SEntityPosition{5, 0, 5};       // a hermit
    CTestEntity* pWalker = Active(42, 0, 1001);                   // the giver's description is the second
    pWalker->position = SEntityPosition{-300, 10, 40};
    Active(43, 0, 1001)->position = SEntityPosition{7, 7, 7};
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), Camp()));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(-300, 10, 40)) << "the first walker by id";
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 200.0f);

    // A quest whose giver has no description, and an id that names no quest, have no anchor.
    ResetFreeSpawnRecord();
    for (const int32_t nQuest : {Quest("QUEST_ID_LOST"), Quest("QUEST_ID_NONE")})
        EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, nQuest, Camp())) << nQuest;
    m_pManager->Free(42);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), Camp()));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(7, 7, 7)) << "the next active walker";
}
} // namespace
