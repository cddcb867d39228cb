// NPC groups placed on a level's spawn points when a raid loads: heat classes sharing the groups, empty
// sectors first, the least used points without a heat map, the distance kept from earlier groups, the
// members drawn from the group description, and the requests that find no place.
#include "game/data/DataTestSupport.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/npc/groups/NpcGroupGeneration.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Takes the place of the code that would create the NPCs and copies each placement in the order it
// is made. The list grows across calls, so a test that generates twice clears it or counts on both
// results.
class CRecordingSink : public INpcGroupSink
{
public:
    void CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup&) override { made.push_back(placement); }
    std::vector<SNpcGroupPlacement> made;
};

// A 4 x 4 grid of blocks and heat maps of the same size; the table's group of 2 to 3 walkers and a runner.
class NpcGroupGenerationTest : public ::testing::Test
{
protected:
    // Prepares shared state as well as members: the gameplay names, the random seed, the message
    // box setting and the generator's remembered positions all outlive a single test.
    void SetUp() override
    {
        ClearGameplayNames();
        m_Grid.BuildEmpty(1.0f);
        m_Maps.Resize(kSide);
        // Zero heat everywhere on the tested map, so a sector takes part just when a test gives it
        // heat.
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t c = 0; c < kSide; ++c)
                m_Maps.SetValue(kMap, c, r, 0);
        // A fixed seed makes the random draws the same on every run, so a failure can be repeated.
        RandomSeed(20261214);
        m_bBoxes = AreMessageBoxesEnabled();
        SetMessageBoxesEnabled(true);
        const std::string path = m_Folder.File(CNpcDescriptionTable::kFileName);
        ASSERT_TRUE(WriteNpcDescriptions(path.c_str(), {{"walker", 0}, {"runner", 0}},
                                         {{"GROUP_WALKERS", {{"walker", 2, 3, 0}, {"runner", 1, 1, 4}}}}, {}));
        m_pTable = std::make_unique<CNpcDescriptionTable>(path.c_str());
        // The generator is a single shared object. Positions left by an earlier test would push
        // new groups away from their points.
        CNpcGroupGenerator::Get().ClearGroupPositions();
    }
    // Undoes the shared state set up before. The surfaces are deleted before the gameplay names
    // are cleared, since they were given those names.
    void TearDown() override
    {
        CNpcGroupGenerator::Get().ClearGroupPositions();
        m_pTable.reset();
        SetMessageBoxesEnabled(m_bBoxes);
        // Walks the 16 cells with one counter: i = 6 gives column 2, row 1.
        for (int32_t i = 0; i < kSide * kSide; ++i)
            m_Grid.GetCell(i % kSide, i / kSide)->DeleteChildren();
        ClearGameplayNames();
    }
    // The cell is given separately and is not worked out from vAt, so the caller must keep the two
    // in agreement. The cell takes ownership of the surface.
    void AddPoint(int32_t nColumn, int32_t nRow, const SVec3& vAt, const char* pType = "SP_NPC")
    {
        auto pSurface = std::make_unique<CGameplaySurface>();
        pSurface->SetPosition(vAt);
        EXPECT_TRUE(pSurface->SetGameplayName(pType));
        m_Grid.GetCell(nColumn, nRow)->AddChild(std::move(pSurface));
    }
    // Builds a request for nTotal groups of the table's one group. A heat map of -1 asks for
    // placement without heat.
    SRaidNpcGroup Request(int32_t nTotal, int32_t nHeatMap) const
    {
        SRaidNpcGroup request;
        request.nGroupIndex = m_pTable->FindGroupIndexByName("GROUP_WALKERS");
        request.nTotal = nTotal;
        request.nHeatMap = nHeatMap;
        request.types = {{"SP_NPC", 100.0f}};
        request.interestPoints.push_back(SRaidInterestPoint{"IP_WELL"});
        return request;
    }
    // Returns the number of groups placed. The generator remembers their positions afterwards, so
    // consecutive calls influence each other until ClearGroupPositions.
    int32_t Generate(const SRaidNpcGroup& request)
    {
        return CNpcGroupGenerator::Get().GenerateNpcGroups(request, &m_Maps, &m_Grid, &m_Sink);
    }

    static constexpr int32_t kSide = 4;
    static constexpr int32_t kMap = 3;
    CBlockGrid m_Grid{kSide};
    CHeatMaps m_Maps{kSide};
    CRecordingSink m_Sink;
    datatest::CTempFolder m_Folder{"npc_group_generation"};
    datatest::CMessages m_Messages;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    bool m_bBoxes = false;
};

// The three sectors of heat 2 add up to 6, as does the single sector of heat 6, so of a total of
// 12 each class has a share of 0.5. Four groups are then split 2 and 2, placed from the coolest
// class to the hottest.
TEST_F(NpcGroupGenerationTest, HeatClassesShareTheGroupsCoolestFirst)
{
    // Heat 2 in three sectors and 6 in one: each class holds half the heat.
    const struct
    {
        int32_t nColumn, nRow, nHeat;
    } sectors[] = {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 3, 6}};
    for (const auto& s : sectors)
    {
        m_Maps.SetValue(kMap, s.nColumn, s.nRow, s.nHeat);
        AddPoint(s.nColumn, s.nRow, SVec3(1000.0f * float(s.nColumn), 0.0f, 1000.0f * float(s.nRow)));
    }
    // If this sector counted, the total heat would be 19 and the shares would fall to 6/19, about
    // 0.32. The checks for 0.5 prove that sectors without a fitting point are left out.
    m_Maps.SetValue(kMap, 1, 1, 7); // hot, but no spawn point there
    ASSERT_EQ(Generate(Request(4, kMap)), 4);
    ASSERT_EQ(m_Sink.made.size(), 4u);
    EXPECT_FLOAT_EQ(CNpcGroupGenerator::Get().GetClassShare(2), 0.5f);
    EXPECT_FLOAT_EQ(CNpcGroupGenerator::Get().GetClassShare(6), 0.5f);
    std::vector<int32_t> heats;
    for (const SNpcGroupPlacement& p : m_Sink.made)
        heats.push_back(m_Maps.GetValue(kMap, p.nColumn, p.nRow));
    EXPECT_EQ(heats, (std::vector<int32_t>{2, 2, 6, 6}));
    // Two groups of heat 2 have three sectors to choose from, so they must not land in the same
    // one.
    EXPECT_FALSE(m_Sink.made[0].nColumn == m_Sink.made[1].nColumn && m_Sink.made[0].nRow == m_Sink.made[1].nRow)
        << "sectors without a group are filled first";

    // One group goes to the hottest class.
    m_Sink.made.clear();
    // A share of 0.5 of a single group gives neither class a whole one, and the hottest class gets
    // it.
    ASSERT_EQ(Generate(Request(1, kMap)), 1);
    EXPECT_EQ(m_Maps.GetValue(kMap, m_Sink.made[0].nColumn, m_Sink.made[0].nRow), 6);
}

TEST_F(NpcGroupGenerationTest, WithoutAHeatMapThePointsAreUsedEvenly)
{
    AddPoint(0, 0, SVec3(10.0f, 0.0f, 10.0f));
    AddPoint(2, 1, SVec3(2500.0f, 0.0f, 1200.0f));
    AddPoint(3, 3, SVec3(3900.0f, 0.0f, 3900.0f));
    ASSERT_EQ(Generate(Request(5, -1)), 5);
    // The x coordinate serves as the key for a point, which works because the three points differ
    // in x.
    std::map<float, int32_t> uses;
    for (const SNpcGroupPlacement& p : m_Sink.made)
        ++uses[p.vSpawnPoint.x];
    std::vector<int32_t> counts;
    for (const auto& [x, n] : uses)
        counts.push_back(n);
    // Five groups on three points must give 2, 2 and 1. Sorting leaves open which point is used
    // once, as that may depend on the random draw.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(CNpcGroupGenerator::Get().GetSectorCount(2, 1) + CNpcGroupGenerator::Get().GetSectorCount(0, 0) +
                  CNpcGroupGenerator::Get().GetSectorCount(3, 3),
              5);
}

// The points lie at x 1000, 1005 and 1300. After a group at 1000 or 1005 the other of the two is
// too near, which leaves 1300; after 1300 either one will do. Eight rounds give the random first
// choice a chance to vary.
TEST_F(NpcGroupGenerationTest, ALaterGroupKeepsAwayFromAnEarlierOne)
{
    m_Maps.SetValue(kMap, 1, 2, 4);
    AddPoint(1, 2, SVec3(1000.0f, 0.0f, 2000.0f));
    AddPoint(1, 2, SVec3(1005.0f, 0.0f, 2000.0f)); // within 10 units of the first
    AddPoint(1, 2, SVec3(1300.0f, 0.0f, 2000.0f));
    for (int round = 0; round < 8; ++round)
    {
        // Cleared once per round and not between the two calls, because the second group has to
        // know where the first one stands.
        CNpcGroupGenerator::Get().ClearGroupPositions();
        m_Sink.made.clear();
        ASSERT_EQ(Generate(Request(1, kMap)), 1);
        ASSERT_EQ(Generate(Request(1, kMap)), 1);
        const float fFirst = m_Sink.made[0].vSpawnPoint.x;
        const float fSecond = m_Sink.made[1].vSpawnPoint.x;
        EXPECT_GE(std::abs(fSecond - fFirst), 10.0f) << fFirst << " then " << fSecond;
    }
}

TEST_F(NpcGroupGenerationTest, MembersComeFromTheGroupDescription)
{
    // A single point serves all six groups, so an occupied point is used again when there is no
    // other.
    AddPoint(2, 2, SVec3(2000.0f, 50.0f, 2000.0f));
    ASSERT_EQ(Generate(Request(6, -1)), 6);
    // An NPC's entity type is the first NPC type plus its index in the description table, so the
    // order of the descriptions decides the types.
    const int32_t nWalker = kEntityTypeNpcFirst + m_pTable->FindNpcDescriptionIndex(NpcNameId("walker"));
    const int32_t nRunner = kEntityTypeNpcFirst + m_pTable->FindNpcDescriptionIndex(NpcNameId("runner"));
    for (const SNpcGroupPlacement& p : m_Sink.made)
    {
        int32_t nWalkers = 0, nRunners = 0;
        for (const SNpcGroupPlacement::SMember& m : p.members)
        {
            nWalkers += m.nEntityType == nWalker ? 1 : 0;
            if (m.nEntityType == nRunner)
            {
                ++nRunners;
                EXPECT_EQ(m.nCampLevelAppear, 4);
            }
        }
        // The description asks for 2 to 3 walkers and exactly 1 runner. The number is checked for
        // all six groups, since it is drawn anew for a group.
        EXPECT_GE(nWalkers, 2);
        EXPECT_LE(nWalkers, 3);
        EXPECT_EQ(nRunners, 1);
        // The group stands within 300 units of its spawn point along x and z.
        EXPECT_LE(std::abs(p.vPosition.x - p.vSpawnPoint.x), CNpcGroupGenerator::kGroupOffset);
        EXPECT_LE(std::abs(p.vPosition.z - p.vSpawnPoint.z), CNpcGroupGenerator::kGroupOffset);
        // The offset applies to x and z; the height stays that of the spawn point, here 50.
        EXPECT_FLOAT_EQ(p.vPosition.y, p.vSpawnPoint.y);
        EXPECT_EQ(p.nColumn, 2);
        EXPECT_EQ(p.nRow, 2);
        EXPECT_EQ(p.interestIds.size(), 1u);
    }
}

// The sector has heat 5, but its one point is of another type. This separates a lack of heat from
// a lack of fitting points: both ways of placing must give up, create nothing and report it.
TEST_F(NpcGroupGenerationTest, RequestsWithoutAPlaceCreateNothingAndSaySo)
{
    AddPoint(0, 0, SVec3(0.0f, 0.0f, 0.0f), "SP_OTHER");
    m_Maps.SetValue(kMap, 0, 0, 5);
    const struct
    {
        const char* pName;
        int32_t nHeatMap;
        const char* pMessage;
    } cases[] = {
        {"no spawn point of the type", -1, "Generation Groupe Id = 0 sans heatmap n'a pas trouve de points de spawn"},
        {"a heat map without such a sector", kMap,
         "Generation groupe id=0 ERROR : aucun points de spawn dans la heatmap 3, premier nom de spawn = SP_NPC, "
         "nombre de groupes \xE0 generer : 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Cleared for each case so that front() is the first message of this call and not one left
        // by the case before.
        m_Messages.Clear();
        EXPECT_EQ(Generate(Request(2, c.nHeatMap)), 0);
        EXPECT_TRUE(m_Sink.made.empty());
        ASSERT_FALSE(m_Messages.Texts().empty());
        EXPECT_EQ(m_Messages.Texts().front(), c.pMessage);
    }
    SRaidNpcGroup unknown = Request(2, -1);
    // An index of -1 is what the table returns for an unknown name, so a failed lookup passed
    // straight on must produce no groups.
    unknown.nGroupIndex = -1;
    EXPECT_EQ(Generate(unknown), 0);
}

// The heat of 12 is counted in class 7, which then has exactly one cell. The single group goes to
// column 3, as that class is hotter than the sector of heat 3; a value above the range is neither
// dropped nor used as an index of its own.
TEST_F(NpcGroupGenerationTest, HeatAboveSevenCountsAsSeven)
{
    m_Maps.SetValue(kMap, 0, 0, 3);
    AddPoint(0, 0, SVec3(0.0f, 0.0f, 0.0f));
    m_Maps.SetValue(kMap, 3, 0, 12);
    AddPoint(3, 0, SVec3(3000.0f, 0.0f, 0.0f));
    ASSERT_EQ(Generate(Request(1, kMap)), 1);
    EXPECT_EQ(m_Sink.made[0].nColumn, 3);
    EXPECT_EQ(CNpcGroupGenerator::Get().GetClassCells(7).size(), 1u);
}
} // namespace
