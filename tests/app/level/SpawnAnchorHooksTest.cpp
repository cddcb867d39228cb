// Player spawn positions through the game's own anchors: the camp's spawn building and a quest's giver.
#include "app/level/SpawnAnchorHooks.h"
#include "game/camp/CampManager.h"
#include "game/levels/RaidInfo.h"
#include "game/data/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataWriter.h"
#include "game/data/GameDataXML.h"
#include "game/data/QuestRecords.h"
#include "game/data/StringId.h"
#include "game/npc/NpcDescriptionTable.h"
#include "game/npc/NpcDescriptionWriter.h"
#include "tests/game/entities/EntityFixture.h"
#include "game/npc/SpawnPosition.h"

#include <gtest/gtest.h>

namespace
{
class SpawnAnchorHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFreeSpawnRecord();
        CRaidInfo::Get().Reset();
        CCampManager::Destroy();
        m_Spawn.m_vLocalPosition = SVec3(1, 2, 3);
        m_Sectors.AddPlayerSpawn(&m_Spawn);
        m_Sectors.SetSpawnAnchorQueries(GetGameSpawnAnchorQueries());
    }
    void TearDown() override
    {
        CCampManager::Destroy();
        CRaidInfo::Get().Reset();
        ResetFreeSpawnRecord();
    }
    CPlayerSpawn m_Spawn;
    CGameLevel m_Sectors; // the game's own hooks
};

TEST_F(SpawnAnchorHooksTest, TheCampSpawnIsTheFirstLoadedSpawnBuildingOfTheWaveType)
{
    SVec3 v;
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, -1, -1)) << "no camp in the level";
    CCampManager::Create();
    CCampManager& camp = *CCampManager::Get();
    using SBuilding = CCampManager::SBuilding;
    camp.AddBuilding(SBuilding{2009, true, true, SVec3(10, 0, 10)});  // other type
    camp.AddBuilding(SBuilding{2010, false, true, SVec3(20, 0, 20)}); // not a spawn point
    camp.AddBuilding(SBuilding{2010, true, false, SVec3(30, 0, 30)}); // not loaded
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, -1, -1));
    camp.AddBuilding(SBuilding{2010, true, true, SVec3(500, 0, 500)});
    camp.AddBuilding(SBuilding{2010, true, true, SVec3(600, 0, 600)});
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, -1, -1));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(500, 0, 500));
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 300.0f);
    EXPECT_EQ(camp.m_nSpawnBuildingQueries, 2);

    camp.ClearBuildings();
    for (int32_t i = 0; i < CCampManager::kMaxBuildings; ++i)
        ASSERT_TRUE(camp.AddBuilding(SBuilding{}));
    EXPECT_FALSE(camp.AddBuilding(SBuilding{})) << "a full camp refuses";
}

TEST_F(SpawnAnchorHooksTest, TheCurrentRaidComesFromTheRaidInformation)
{
    CCampManager::Create();
    CCampManager::Get()->AddBuilding(CCampManager::SBuilding{2010, true, true, SVec3(500, 0, 500)});
    CRaidInfo::Get().SetCurrentRaidId(6);
    SVec3 v;
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 6, 5)) << "another raid's spawn keeps the item";
    EXPECT_EQ(v, SVec3(1, 2, 3));
    EXPECT_EQ(CCampManager::Get()->m_nSpawnBuildingQueries, 0);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 6, 6)) << "the current raid's camp";
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(500, 0, 500));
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

    datatest::CTempFolder m_folder{"spawn_anchor"};
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    std::unique_ptr<CGameDataXML> m_pData;
    CPlayerSpawn m_Spawn;
    CGameLevel m_Sectors;
};

TEST_F(QuestGiverAnchorTest, ThePlayerAppearsNearTheFirstActiveEntityOfTheQuestsGiver)
{
    SVec3 v;
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), -1)) << "no walker in the level";
    EXPECT_EQ(v, SVec3(1, 2, 3)) << "the spawn item's position stays";
    Active(40, 0, 1000)->position = SEntityPosition{5, 0, 5};       // a hermit
    CTestEntity* pWalker = Active(42, 0, 1001);                   // the giver's description is the second
    pWalker->position = SEntityPosition{-300, 10, 40};
    Active(43, 0, 1001)->position = SEntityPosition{7, 7, 7};
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), -1));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(-300, 10, 40)) << "the first walker by id";
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 200.0f);

    // A quest whose giver has no description, and an id that names no quest, have no anchor.
    ResetFreeSpawnRecord();
    for (const int32_t nQuest : {Quest("QUEST_ID_LOST"), Quest("QUEST_ID_NONE")})
        EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, nQuest, -1)) << nQuest;
    m_pManager->Free(42);
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, Quest("QUEST_ID_WALK"), -1));
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(7, 7, 7)) << "the next active walker";
}
} // namespace
