// Sector coordinates, spawn lists, spawn positions and zone search of the level object.
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/navigation/NavQueryFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

TEST(GameLevel, SectorCoordinatesAndCentres)
{
    CGameLevel sectors;
    ASSERT_TRUE(sectors.InitGrid(8));
    // Eight sectors of 2,000 units centred on zero: -(8 * 2000) / 2 = -8000.
    EXPECT_EQ(sectors.GetOrigin(), -8000.0f);
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // A sector number is (coordinate + 8000) / 2000, cut towards zero and held to the range of
    // int8_t. z = 15999 gives 23999 / 2000 = 11; x = -12000 gives -2; z = 524000 gives 266, held
    // to 127. A coordinate that is not a number gives -1, which is outside the grid.
    const struct
    {
        SVec3 v;
        int8_t nColumn, nRow;
        bool bInGrid;
    } cases[] = {
        {{-8000, 0, 15999}, 0, 11, false},
        {{0, 0, 0}, 4, 4, true},
        {{-8001, 0, -9000}, 0, 0, true},       // just below the origin truncates to 0
        {{-12000, 0, 7999}, -2, 7, false},
        {{1.0e9f, 0, -1.0e9f}, 127, -128, false}, // far away saturates, never wraps into the grid
        {{fNaN, 0, 524000}, -1, 127, false},
        {{7999, 0, -8000}, 7, 0, true},
        {{8000, 0, 0}, 8, 4, false},
        {{0, 0, fNaN}, 4, -1, false},
    };
    for (const auto& c : cases)
    {
        // 99 is no case's answer, so an output that was not written would be noticed.
        int8_t nColumn = 99, nRow = 99;
        sectors.GetSector(c.v, &nColumn, &nRow);
        EXPECT_EQ(nColumn, c.nColumn) << c.v.x << "," << c.v.z;
        EXPECT_EQ(nRow, c.nRow) << c.v.x << "," << c.v.z;
        // The in-grid answer: the same sector, or none outside the grid.
        int32_t nInColumn = 99, nInRow = 99;
        // The test is made on the truncated sector, so the position at x = -8001 counts as inside
        // although it lies below the origin.
        EXPECT_EQ(sectors.GetSectorInGrid(c.v, &nInColumn, &nInRow), c.bInGrid) << c.v.x << "," << c.v.z;
        if (c.bInGrid)
        {
            EXPECT_EQ(nInColumn, c.nColumn);
            EXPECT_EQ(nInRow, c.nRow);
        }
    }
    SVec3 vCentre;
    // -8000 + 4 * 2000 is the near edge of sector 4, and half a sector more gives 1000. The height
    // is set to 0.
    sectors.GetSectorCentre(4, 4, &vCentre);
    EXPECT_EQ(vCentre, SVec3(1000, 0, 1000));
    // Sector numbers are handed out as int8_t, which ends at 127, so a side of 128 is refused. A
    // refused call leaves the earlier grid of 8 in place.
    EXPECT_FALSE(sectors.InitGrid(-1));
    EXPECT_FALSE(sectors.InitGrid(128));
    EXPECT_EQ(sectors.GetSide(), 8);
}

TEST(GameLevel, SpawnListsAreBoundedAndRemoveEveryCopy)
{
    CGameLevel sectors;
    // Two more than the list holds. The list keeps pointers to these elements, so the vector is
    // sized once and does not grow afterwards.
    std::vector<CPlayerSpawn> spawns(12);
    for (CPlayerSpawn& s : spawns)
        sectors.AddPlayerSpawn(&s);
    sectors.AddPlayerSpawn(nullptr);
    EXPECT_EQ(sectors.GetPlayerSpawnCount(), 10);
    EXPECT_EQ(sectors.GetPlayerSpawn(9), &spawns[9]);
    EXPECT_EQ(sectors.GetPlayerSpawn(10), nullptr);
    EXPECT_EQ(sectors.GetPlayerSpawn(-1), nullptr);

    CGameLevel twice;
    twice.AddPlayerSpawn(&spawns[0]);
    twice.AddPlayerSpawn(&spawns[1]);
    twice.AddPlayerSpawn(&spawns[0]);
    twice.AddPlayerSpawn(&spawns[2]);
    // Removal fills a gap with the last entry instead of moving the rest up, so the order is not
    // kept. The list 0, 1, 0, 2 becomes 2, 1, 0 after the first copy and 2, 1 after the second.
    twice.RemovePlayerSpawn(&spawns[0]);
    EXPECT_EQ(twice.GetPlayerSpawnCount(), 2);
    EXPECT_EQ(twice.GetPlayerSpawn(0), &spawns[2]);
    EXPECT_EQ(twice.GetPlayerSpawn(1), &spawns[1]);
    EXPECT_EQ(twice.GetPlayerSpawn(2), nullptr);

    std::vector<CNavMeshSpawn> nav(31);
    for (CNavMeshSpawn& s : nav)
        sectors.AddNavMeshSpawn(&s);
    EXPECT_EQ(sectors.GetNavMeshSpawnCount(), 30);
    EXPECT_EQ(sectors.GetNavMeshSpawn(30), nullptr);
    // The 31st spawn never got in, so the last entry is nav[29], and it moves into the freed slot
    // 0.
    sectors.RemoveNavMeshSpawn(&nav[0]);
    EXPECT_EQ(sectors.GetNavMeshSpawnCount(), 29);
    EXPECT_EQ(sectors.GetNavMeshSpawn(0), &nav[29]);
}

namespace
{
// The anchor queries are plain function pointers without a context argument, so their answers and
// what they were asked are kept in statics that the fixture resets for each test.
int32_t s_nCampQuest = -1;
bool s_bBuilding = false;
bool s_bNpc = false;
int32_t s_nAskedObject = -1;

// The free-position search as the level object asks it: what it was asked, and the spot it answers
// (the centre itself unless an answer is set).
struct SFreeSpawnRecord
{
    int m_nCalls = 0;
    SVec3 m_vLastCentre;
    float m_fLastRadius = 0.0f;
    SNavQueryFilter m_LastFilter;
    bool m_bAnswerSet = false;
    SVec3 m_vAnswer;
};
SFreeSpawnRecord s_free;
SFreeSpawnRecord& GetFreeSpawnRecord()
{
    return s_free;
}
void FreeSpawn(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t, const SNavQueryFilter* pFilter)
{
    ++s_free.m_nCalls;
    s_free.m_vLastCentre = vCentre;
    s_free.m_fLastRadius = fRadius;
    // The filter is copied because the pointer need not stay valid after the call, and the tests
    // read it later. A null pointer is recorded as a default filter.
    s_free.m_LastFilter = pFilter ? *pFilter : SNavQueryFilter();
    *pOut = s_free.m_bAnswerSet ? s_free.m_vAnswer : vCentre;
}

int32_t CampQuest()
{
    return s_nCampQuest;
}
// The spot is written even when the answer is false, so a caller that took it without looking at
// the result would end up at (500, 0, 500).
bool CampBuilding(SVec3* pOut)
{
    *pOut = SVec3(500, 0, 500);
    return s_bBuilding;
}
// Notes which object was asked for. As with the building, the position is written whatever the
// answer is.
bool NpcAnchor(int32_t nObjectId, SVec3* pOut)
{
    s_nAskedObject = nObjectId;
    *pOut = SVec3(-300, 10, 40);
    return s_bNpc;
}

class SpawnPositionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_free = SFreeSpawnRecord();
        s_nCampQuest = 7;
        s_bBuilding = s_bNpc = false;
        s_nAskedObject = -1;
        // The spawn's world position is the sum along the parent chain: (100, 0, 0) + (1, 2, 3) =
        // (101, 2, 3), the value the tests expect wherever the spawn stays.
        m_Parent.m_vLocalPosition = SVec3(100, 0, 0);
        m_Spawn.m_pParent = &m_Parent;
        m_Spawn.m_vLocalPosition = SVec3(1, 2, 3);
        // With a single spawn in the list the random choice has only one outcome.
        m_Sectors.AddPlayerSpawn(&m_Spawn);
        SSpawnAnchorQueries queries;
        queries.pfnGetCampQuestId = CampQuest;
        queries.pfnFindCampSpawnBuilding = CampBuilding;
        queries.pfnFindNpcAnchor = NpcAnchor;
        queries.pfnFindFreeSpawnPosition = FreeSpawn;
        m_Sectors.SetSpawnAnchorQueries(queries);
    }
    CEditorItem m_Parent;
    CPlayerSpawn m_Spawn;
    // Declared last and therefore destroyed first, while the spawn in its list still exists.
    CGameLevel m_Sectors;
};
} // namespace

TEST_F(SpawnPositionTest, RandomPositionIsASpawnsWorldPosition)
{
    SVec3 v(9, 9, 9);
    // A level without spawns reports failure and leaves the output as it was.
    EXPECT_FALSE(CGameLevel().GetRandomItemPosition(&v));
    EXPECT_EQ(v, SVec3(9, 9, 9));
    ASSERT_TRUE(m_Sectors.GetRandomItemPosition(&v));
    EXPECT_EQ(v, SVec3(101, 2, 3));
}

TEST_F(SpawnPositionTest, OtherRaidKeepsTheSpawnAndCampAndNpcSearchAroundTheirAnchor)
{
    SVec3 v;
    // The second quest is compared with the camp's, which is 7. With 8 the spawn's own position is
    // the answer and no free spot is searched for.
    EXPECT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 3, 8)); // the second quest is not the camp's
    EXPECT_EQ(v, SVec3(101, 2, 3));
    EXPECT_EQ(GetFreeSpawnRecord().m_nCalls, 0);

    // Both arguments are the camp's quest, which selects the building as anchor. Without one the
    // call fails but still writes the spawn's position, so the output can be used either way.
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, 7, 7)); // camp without a spawn building
    EXPECT_EQ(v, SVec3(101, 2, 3));

    s_bBuilding = true;
    EXPECT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 7, 7));
    // No answer is set in the record yet, so the search returns its centre, and this is the
    // building's position.
    EXPECT_EQ(v, SVec3(500, 0, 500));
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 300.0f);
    EXPECT_EQ(GetFreeSpawnRecord().m_LastFilter.m_nExcludeFlags, 0x25);

    s_bNpc = true;
    // An answer that differs from the anchor shows that the result comes from the search and not
    // from the anchor itself.
    GetFreeSpawnRecord().m_bAnswerSet = true;
    GetFreeSpawnRecord().m_vAnswer = SVec3(-290, 11, 45);
    // The second argument is the camp's quest but the first is not, so 42 is taken as the id of
    // the object to search around.
    EXPECT_TRUE(m_Sectors.FindPlayerSpawnPosition(&v, 42, 7));
    EXPECT_EQ(s_nAskedObject, 42);
    EXPECT_EQ(v, SVec3(-290, 11, 45));
    EXPECT_EQ(GetFreeSpawnRecord().m_fLastRadius, 200.0f);
    EXPECT_EQ(GetFreeSpawnRecord().m_vLastCentre, SVec3(-300, 10, 40));

    // The height alone marks a failed search; the other two coordinates are not taken over.
    GetFreeSpawnRecord().m_vAnswer = SVec3(0, kNoSpawnHeight, 0); // nothing free: the spawn stays
    EXPECT_FALSE(m_Sectors.FindPlayerSpawnPosition(&v, 42, 7));
    EXPECT_EQ(v, SVec3(101, 2, 3));
}

TEST(GameLevel, FindZoneAtSearchesTheNeighbourSectorsInsideTheGrid)
{
    CGameLevel sectors;
    ASSERT_TRUE(sectors.InitGrid(8));
    // The grid is given raw pointers, so each block is allocated by itself: its address stays the
    // same while the vector grows.
    std::vector<std::unique_ptr<CBlock>> blocks;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
        {
            blocks.push_back(std::make_unique<CBlock>());
            ASSERT_TRUE(sectors.SetBlock(c, r, blocks.back().get()));
        }
    EXPECT_FALSE(sectors.SetBlock(8, 0, nullptr));

    // Corner sector (0, 0): only the four blocks inside the grid are asked.
    int32_t nZone = 5;
    int8_t nColumn = 9, nRow = 9;
    EXPECT_FALSE(sectors.FindZoneAt(SVec3(-7500, 0, -7500), &nZone, &nColumn, &nRow));
    EXPECT_EQ(nZone, -1);
    EXPECT_EQ(nColumn, 0);
    EXPECT_EQ(nRow, 0);
    // The sectors one step around (0, 0) make a square of nine, of which five have a negative
    // column or row.
    int nAsked = 0;
    for (const auto& p : blocks)
        nAsked += p->m_nZoneQueries;
    EXPECT_EQ(nAsked, 4);

    // A zone item of the neighbouring block that reaches over the border is found.
    CBlock* pNeighbour = sectors.GetBlock(1, 0);
    // This zone does not hold the position searched for. It takes index 0, so that the right
    // answer is an index other than the first.
    SOrientedBox point;
    point.vCentre = SVec3(-9000, -10, -9000);
    SOrientedBox reaching;
    // The extents are half sizes: -6300 - 1300 = -7600, so the zone covers -7500 although its
    // block only starts at x = -6000.
    reaching.vCentre = SVec3(-6300, 0, -6300);
    reaching.vExtents = SVec3(1300, 10, 1300);
    ASSERT_EQ(pNeighbour->AddZone(point, 0, 1), 0);
    ASSERT_EQ(pNeighbour->AddZone(reaching, 0, 2), 1);
    EXPECT_TRUE(sectors.FindZoneAt(SVec3(-7500, 0, -7500), &nZone, nullptr, nullptr));
    // The zone's index as AddZone returned it, not the 2 passed as its last argument.
    EXPECT_EQ(nZone, 1);

    // Entirely outside the grid: nothing is asked.
    EXPECT_FALSE(sectors.FindZoneAt(SVec3(50000, 0, 50000), nullptr, nullptr, nullptr));
}

TEST(EditorItem, WorldPositionStopsOnALoopedParentChain)
{
    CEditorItem a, b;
    a.m_vLocalPosition = SVec3(1, 0, 0);
    b.m_vLocalPosition = SVec3(0, 1, 0);
    a.m_pParent = &b;
    b.m_pParent = &a;
    SVec3 v;
    CEditorItem::GetWorldPosition(&a, &v);
    // The walk stops after 64 items. The two take turns, so each adds its offset 32 times.
    EXPECT_EQ(v, SVec3(32, 32, 0));
}

TEST(GameLevel, SpawnsListThemselvesWhenActivatedAndLeaveWhenDestroyed)
{
    {
        CGameLevel sectors;
        sectors.InstallAsSpawnRegistry();
        EXPECT_EQ(GetSpawnRegistry(), &sectors);
        // Declared after the level object, so it is destroyed before it at the end of the scope.
        CPlayerSpawn kept;
        kept.Activate();
        {
            // These two live only in the inner scope. Their destructors take them off the lists,
            // which the counts after the brace confirm.
            CPlayerSpawn gone;
            gone.Activate();
            CNavMeshSpawn nav;
            nav.Activate();
            EXPECT_EQ(sectors.GetPlayerSpawnCount(), 2);
            EXPECT_EQ(sectors.GetNavMeshSpawnCount(), 1);
        }
        EXPECT_EQ(sectors.GetPlayerSpawnCount(), 1);
        EXPECT_EQ(sectors.GetPlayerSpawn(0), &kept);
        EXPECT_EQ(sectors.GetNavMeshSpawnCount(), 0);
        sectors.RemovePlayerSpawn(&kept);
    }
    // The level object's end also clears the registry, so no pointer to it is left behind.
    EXPECT_EQ(GetSpawnRegistry(), nullptr);
    CPlayerSpawn orphan; // no level object: nothing to list in
    orphan.Activate();
}
