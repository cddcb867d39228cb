// Player spawn positions through the game's own anchors: the camp's spawn building and a listed NPC.
#include "app/level/SpawnAnchorHooks.h"
#include "game/camp/CampManager.h"
#include "game/levels/RaidInfo.h"
#include "game/npc/NpcEntityList.h"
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
        CNpcEntityList::Get().Clear();
        m_Spawn.m_vLocalPosition = SVec3(1, 2, 3);
        m_Sectors.AddPlayerSpawn(&m_Spawn);
        m_Sectors.SetSpawnAnchorQueries(GetGameSpawnAnchorQueries());
    }
    void TearDown() override
    {
        CCampManager::Destroy();
        CNpcEntityList::Get().Clear();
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

TEST_F(SpawnAnchorHooksTest, AnNpcAnchorIsTheFirstEntityOfTheObjectWithANetworkId)
{
    SVec3 v;
    CNpcEntityList& npcs = CNpcEntityList::Get();
    npcs.Add(CNpcEntityList::SEntry{42, -1, SVec3(1, 1, 1)}); // no network id yet
    npcs.Add(CNpcEntityList::SEntry{41, 5, SVec3(2, 2, 2)});
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, 42, -1));
    EXPECT_EQ(v, SVec3(1, 2, 3)) << "the spawn item's position stays";
    npcs.Add(CNpcEntityList::SEntry{42, 9, SVec3(-300, 10, 40)});
    npcs.Add(CNpcEntityList::SEntry{42, 10, SVec3(7, 7, 7)});
    ASSERT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 42, -1));
    EXPECT_EQ(npcs.m_nLastAnchorObject, 42);
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(-300, 10, 40));
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 200.0f);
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
} // namespace
