// The raid loader: weighted draws of spawn point types, resource stacks on the level's spawn points, NPC
// rings, heat maps, the entries it refuses, the world settings it hands on, and one seed giving one level.
#include "game/levels/level/RaidLoader.h"

#include "engine/foundation/math/Random.h"
#include "game/data/database/GameDataWriter.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/LevelsTestSupport.h"
#include "game/levels/level/RaidInfo.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "tests/game/levels/level/RaidLoaderServicesBase.h"

namespace
{
// What the loader hands to the layers above.
class CRecordingServices : public CRaidLoaderServicesBase
{
public:
    // One known name per lookup, each with its own index, so a result can be traced to the name it
    // came from. Other names give -1, which the tests use for entries naming something unknown.
    int32_t FindNpcEntityType(const char* pName) override { return std::string(pName) == "NPC_WOLF" ? 1003 : -1; }
    int32_t FindNpcGroupIndex(const char* pName) override { return std::string(pName) == "GROUP_PACK" ? 2 : -1; }
    int32_t FindNpcWaveIndex(const char* pName) override { return std::string(pName) == "WAVE_NIGHT" ? 4 : -1; }
    void SpawnNpcGroup(const SRaidNpcGroup& group) override { groups.push_back(group); }
    void StartAutoSpawn(int32_t nWave, float fFirst, float fMin, float fMax) override
    {
        // The wave index is stored as a float so that a whole call can be compared with one
        // vector. Small indices survive the conversion exactly, and the same is done for the fog
        // colour and the ground definitions.
        waves.push_back({float(nWave), fFirst, fMin, fMax});
    }
    void SetDayTime(int32_t nTime, bool bCycling, float fSpeed) override
    {
        nDayTime = nTime;
        bDayCycling = bCycling;
        fDaySpeed = fSpeed;
    }
    void SetWeather(int32_t nType, bool bDynamic) override
    {
        nWeather = nType;
        bDynamicWeather = bDynamic;
    }
    void SetFog(float fOpacity, float fAltitude, float fHeight, int32_t nColour) override
    {
        fog = {fOpacity, fAltitude, fHeight, float(nColour)};
    }
    bool SetWaterLevel(int32_t nIndex, float fHeight) override
    {
        water.push_back({nIndex, fHeight});
        return true;
    }
    void LayGroundObject(int32_t nDefinition, int32_t nCount, const SVec3& vAt, float fAngle) override
    {
        ground.push_back({float(nDefinition), float(nCount), vAt.x, vAt.y, vAt.z, fAngle});
    }

    std::vector<SRaidNpcGroup> groups;
    std::vector<std::vector<float>> waves;
    int32_t nDayTime = -1;
    bool bDayCycling = true;
    float fDaySpeed = 0.0f;
    int32_t nWeather = -1;
    bool bDynamicWeather = false;
    std::vector<float> fog;
    std::vector<std::pair<int32_t, float>> water;
    std::vector<std::vector<float>> ground; // definition, count, position, angle
};

// A 2 x 2 grid whose blocks hold gameplay surfaces, and heat maps of the same size.
class RaidLoaderTest : public levelstest::CDataFolderTest
{
protected:
    RaidLoaderTest() : CDataFolderTest("rookfield_raidloader_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        ClearGameplayNames();
        // The grid and the maps must agree on two cells a side, since a surface's cell is looked
        // up in the heat map by the same column and row.
        m_Grid.BuildEmpty(1.0f);
        m_Maps.Resize(2);
        // A fixed seed makes the draws of each test repeat from run to run. Tests that compare
        // several loads seed again themselves.
        RandomSeed(20261213);
        SetRaidLoaderServices(&m_Services);
    }
    void TearDown() override
    {
        // The services are a member of this fixture while the loader keeps a pointer to them
        // outside it, so the pointer is cleared before the fixture goes away.
        SetRaidLoaderServices(nullptr);
        CRaidInfo::Get().Reset();
        for (int32_t i = 0; i < 4; ++i)
            m_Grid.GetCell(i % 2, i / 2)->DeleteChildren();
        ClearGameplayNames();
        CDataFolderTest::TearDown();
    }
    // The cell takes ownership of the surface and the returned pointer merely borrows it. It stays
    // usable until TearDown deletes the cell's children.
    CGameplaySurface* AddSurface(int32_t nColumn, int32_t nRow, const char* pName, const SVec3& vAt = {})
    {
        auto pSurface = std::make_unique<CGameplaySurface>();
        pSurface->SetPosition(vAt);
        EXPECT_TRUE(pSurface->SetGameplayName(pName));
        CGameplaySurface* p = pSurface.get();
        m_Grid.GetCell(nColumn, nRow)->AddChild(std::move(pSurface));
        return p;
    }
    // Makes an entry with a single resource and a single spawn point type of chance 1. On a filled
    // slot the 7 is found again in m_nResource and the hash of "WOOD" in the first raid value,
    // which is what the tests compare.
    static SRaidSpawnEntry Resources(uint16_t nTotal, uint16_t nMin, uint16_t nMax, const char* pType)
    {
        SRaidSpawnEntry entry;
        entry.nKind = e_RaidEntryResources;
        entry.nRemaining = nTotal;
        entry.nMinStack = nMin;
        entry.nMaxStack = nMax;
        entry.resources.push_back({7, static_cast<int32_t>(HashStringId("WOOD"))});
        entry.AddType(pType, 1);
        return entry;
    }
    // The stacks of the slots, in their order (0 for a slot without resource).
    static std::vector<int32_t> Stacks(const std::vector<CGameplaySurface*>& slots)
    {
        std::vector<int32_t> stacks;
        for (const CGameplaySurface* p : slots)
            stacks.push_back(p->m_nState == e_RaidSlotResource ? p->m_nStack : 0);
        return stacks;
    }
    // Sets state, stack and enemy count back so the same surfaces can serve several loads. The
    // resource and the raid values are left as they were; a free slot does not count as holding
    // them.
    static void Free(const std::vector<CGameplaySurface*>& slots)
    {
        for (CGameplaySurface* p : slots)
        {
            p->m_nState = e_RaidSlotFree;
            p->m_nStack = 0;
            p->m_nEnemyCount = 0;
        }
    }
    // Reads each element of the text (a root's children) as the raid file's content.
    void Read(CRaidLoader& loader, const char* pXml)
    {
        // A text that does not parse ends this helper only, not the test calling it. The results
        // of ReadElement are not looked at either, so the expectations after the call have to show
        // what was read.
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS) << pXml;
        for (const tinyxml2::XMLElement* p = doc.RootElement()->FirstChildElement(); p; p = p->NextSiblingElement())
            loader.ReadElement(p);
    }
    void SetHeat(int32_t nMap, int32_t nColumn, int32_t nRow, uint8_t nHeat)
    {
        m_Maps.SetValue(nMap, nColumn, nRow, nHeat);
    }

    CBlockGrid m_Grid{2};
    CHeatMaps m_Maps{2};
    CRecordingServices m_Services;
};

TEST_F(RaidLoaderTest, TypesAreDrawnByTheirChancesAndTypesTheLevelLacksLoseTheirs)
{
    AddSurface(0, 0, "SP_A");
    AddSurface(1, 0, "SP_B");
    CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
    // The entry names a type that no surface has, so spawning it changes no slot. Its purpose is
    // the index of spawn point types, which ChooseSpawnPointType needs and which SpawnAll builds.
    loader.AddEntry(Resources(1, 1, 1, "SP_NONE"), -1);
    loader.SpawnAll(); // builds the index; the entry finds no type and leaves

    // Chances 1 and 1 (sum 2): draws 0 and 1 take the first type, draw 2 the second.
    std::vector<int32_t> counts(2, 0);
    for (int32_t i = 0; i < 3000; ++i)
    {
        // A new entry is made for each draw because choosing a type may alter the entry: a type
        // the level lacks has its chance taken away for good, as the second half of the test
        // shows.
        SRaidSpawnEntry entry;
        entry.AddType("SP_A", 1);
        entry.AddType("SP_B", 1);
        const int32_t nType = loader.ChooseSpawnPointType(entry);
        ASSERT_TRUE(nType == 0 || nType == 1);
        ++counts[static_cast<size_t>(nType)];
    }
    // The draw runs from 0 to the sum inclusive, so two equal chances do not split evenly. Of 3000
    // draws about 2000 go to the first type and 1000 to the second, and the tolerance of 0.05
    // allows for 150 either way.
    EXPECT_NEAR(counts[0] / 3000.0, 2.0 / 3.0, 0.05);
    EXPECT_NEAR(counts[1] / 3000.0, 1.0 / 3.0, 0.05);

    SRaidSpawnEntry lost;
    lost.AddType("SP_NONE", 5);
    lost.AddType("SP_GONE", 3);
    // The sum starts at 5 + 3 = 8. Each draw that hits a missing type takes that type's share off,
    // until the sum is 0 and -1 is returned.
    EXPECT_EQ(loader.ChooseSpawnPointType(lost), -1);
    EXPECT_EQ(lost.nChanceSum, 0) << "each type the level lacks loses its chance";
}

TEST_F(RaidLoaderTest, AStackNeverFallsBelowItsMinimumAndTopsUpASlotOfTheSameItem)
{
    // MinStack 2, MaxStack 5, TotalNumber 3 on free slots: one stack of 3 or two stacks of 2.
    std::vector<CGameplaySurface*> slots;
    for (int32_t i = 0; i < 4; ++i)
        slots.push_back(AddSurface(i % 2, i / 2, "SP_WOOD", SVec3(float(i) * 10.0f, 0.0f, 0.0f)));
    std::vector<std::vector<int32_t>> seen;
    // Each seed gives one draw of the first stack, between the minimum of 2 and the 3 that are
    // wanted. Twelve seeds are enough for both results to turn up, which is checked after the
    // loop.
    for (uint32_t nSeed = 1; nSeed <= 12; ++nSeed)
    {
        // The slots are emptied for each seed; otherwise the wood of the previous load would be
        // topped up instead of starting a new stack.
        Free(slots);
        RandomSeed(nSeed);
        CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
        loader.AddEntry(Resources(3, 2, 5, "SP_WOOD"), -1);
        loader.SpawnAll();
        std::vector<int32_t> stacks;
        for (int32_t n : Stacks(slots))
            if (n)
                stacks.push_back(n);
        std::sort(stacks.begin(), stacks.end());
        // A first stack of 3 finishes the entry. A first stack of 2 leaves 1, which is raised to
        // the minimum of 2, so 4 pieces are placed where 3 were asked for. The total can thus be
        // exceeded by the minimum rule.
        EXPECT_TRUE(stacks == std::vector<int32_t>{3} || stacks == (std::vector<int32_t>{2, 2})) << "seed " << nSeed;
        for (const CGameplaySurface* p : loader.GetObjectOutput())
            EXPECT_EQ(p->m_nResource, 7);
        seen.push_back(stacks);
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), std::vector<int32_t>{3}), 0);
    EXPECT_NE(std::count(seen.begin(), seen.end(), std::vector<int32_t>{2, 2}), 0);

    // The second stack of 2 on the one slot that holds 2 of the same item: topped up to 4, the entry done.
    for (size_t i = 1; i < slots.size(); ++i)
        slots[i]->m_nState = e_RaidSlotDestructible;
    // The other slots were just marked as destructibles, so this is the one place left for the
    // stack. State, item hash and resource are set to match the entry, since topping up is meant
    // for a slot of the same item.
    slots[0]->m_nState = e_RaidSlotResource;
    slots[0]->m_anRaidValues[0] = static_cast<int32_t>(HashStringId("WOOD"));
    slots[0]->m_nResource = 7;
    slots[0]->m_nStack = 2;
    CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
    loader.AddEntry(Resources(2, 2, 5, "SP_WOOD"), -1);
    loader.SpawnAll();
    // The slot had 2 and the entry brings 2, which stays within the maximum of 5.
    EXPECT_EQ(slots[0]->m_nStack, 4) << "the whole stack of 2 went onto the slot, nothing is left";
    EXPECT_TRUE(loader.GetObjectOutput().empty()) << "a topped-up slot is no new stack";
}

TEST_F(RaidLoaderTest, NpcsAroundOneSpawnPointFillTheRingsFromTheirLastPlace)
{
    const SVec3 vSlot(500.0f, 10.0f, -300.0f);
    // The first ring: six places at 100 units, the first extra NPC on the ring's last place.
    const SVec3 vFirst = CRaidLoader::NpcRingPosition(vSlot, 1);
    // Places on a ring are handed out from the last to the first. The first ring has six, so extra
    // NPC 1 gets place 5 at 300 degrees: 50 units along x and about -86.6 along z from the spawn
    // point.
    EXPECT_NEAR(vFirst.x - vSlot.x, 100.0f * std::cos(5.0f * 6.2831853f / 6.0f), 1e-2f);
    EXPECT_NEAR(vFirst.z - vSlot.z, 100.0f * std::sin(5.0f * 6.2831853f / 6.0f), 1e-2f);
    // The place is raised by 100 units, to be dropped onto the ground afterwards. No world is
    // loaded in this fixture, so there is no floor to find and the raised height remains.
    EXPECT_FLOAT_EQ(vFirst.y, vSlot.y + 100.0f);
    const struct
    {
        // The rings hold 6, 12, 18 and 24 places, so they end at NPC 6, 18, 36 and 60. The cases
        // take the numbers on both sides of each border, and the radius grows by 100 units a ring.
        int32_t n;
        float fRadius;
    } cases[] = {{1, 100}, {6, 100}, {7, 200}, {18, 200}, {19, 300}, {36, 300}, {37, 400}, {60, 400}};
    for (const auto& c : cases)
    {
        const SVec3 v = CRaidLoader::NpcRingPosition(vSlot, c.n);
        EXPECT_NEAR(std::hypot(v.x - vSlot.x, v.z - vSlot.z), c.fRadius, 1e-2f) << c.n;
    }
    // NPC 6 is the last on the first ring and gets place 0 at angle 0, which lies straight along
    // x.
    const SVec3 vSixth = CRaidLoader::NpcRingPosition(vSlot, 6);
    EXPECT_NEAR(vSixth.x - vSlot.x, 100.0f, 1e-2f) << "the ring's first place comes last";

    // TotalNumber 8 on a single spawn point: one on the point, six on the first ring, one on the second.
    CGameplaySurface* pPoint = AddSurface(1, 1, "SP_NEST");
    // A single spawn point of the right type leaves the other seven NPCs nowhere else to go. They
    // gather around it and are counted on the same slot, so its enemy count is the whole 8.
    CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
    Read(loader, "<r><Npc NpcType=\"NPC_WOLF\" TotalNumber=\"8\"><SpawnPointTypeList PercentageOfChance=\"100\" "
                 "CompatibleSpawnPoints=\"SP_NEST\"/></Npc></r>");
    loader.SpawnAll();
    EXPECT_EQ(pPoint->m_nState, e_RaidSlotNpcs);
    EXPECT_EQ(pPoint->m_nEnemyCount, 8);
}

TEST_F(RaidLoaderTest, HeatMapsRankTheCellsAndACellOfHeatZeroGetsNothing)
{
    CGameplaySurface* pCold = AddSurface(0, 0, "SP_BOX");
    CGameplaySurface* pWarm = AddSurface(1, 0, "SP_BOX");
    CGameplaySurface* pHot = AddSurface(0, 1, "SP_BOX");
    CGameplaySurface* pOff = AddSurface(1, 1, "SP_BOX");
    SetHeat(3, 0, 0, 1);
    SetHeat(3, 1, 0, 4);
    SetHeat(3, 0, 1, 7);
    SetHeat(3, 1, 1, 0);
    CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
    // Three pieces in stacks of 1 need three slots, and just three of the four cells have a heat
    // above 0. Each cell holds one surface, so the output order shows the order in which the cells
    // were visited.
    loader.AddEntry(Resources(3, 1, 1, "SP_BOX"), 3);
    loader.SpawnAll();
    EXPECT_EQ(pOff->m_nState, e_RaidSlotFree) << "a cell of heat 0 receives nothing";
    ASSERT_EQ(loader.GetObjectOutput().size(), 3u);
    // The heats are 1, 4 and 7 for the cold, warm and hot cell. The surfaces were added from cold
    // to hot, so the reversed output comes from the ranking and not from the order in the grid.
    EXPECT_EQ(loader.GetObjectOutput()[0], pHot) << "heat 7 first";
    EXPECT_EQ(loader.GetObjectOutput()[1], pWarm);
    EXPECT_EQ(loader.GetObjectOutput()[2], pCold);

    // Without a "HeatMap" every cell counts as heat 1, the one of heat 0 in map 3 too.
    Free({pCold, pWarm, pHot, pOff});
    CRaidLoader plain(&m_Maps, &m_Grid, nullptr, 10);
    plain.AddEntry(Resources(4, 1, 1, "SP_BOX"), -1);
    plain.SpawnAll();
    // Four pieces in stacks of 1 fill all four slots. With the heat of map 3 still applied, the
    // last cell would have stayed empty.
    EXPECT_EQ(Stacks({pCold, pWarm, pHot, pOff}), (std::vector<int32_t>{1, 1, 1, 1}));

    // A heat above 7 leaves its cell out, reported.
    Free({pCold, pWarm, pHot, pOff});
    // Map 5 was not touched before, and one cell of it is set here. The other three still receive
    // their stack below, so a cell nobody has set does not count as heat 0.
    SetHeat(5, 1, 1, 9);
    CRaidLoader hot(&m_Maps, &m_Grid, nullptr, 10);
    hot.AddEntry(Resources(4, 1, 1, "SP_BOX"), 5);
    hot.SpawnAll();
    EXPECT_EQ(pOff->m_nState, e_RaidSlotFree);
    // Four pieces were wanted and three were placed. The fourth finds no cell and the load ends
    // without it.
    EXPECT_EQ(hot.GetObjectOutput().size(), 3u);
    // The report is counted, not just searched for, so that one bad cell gives one message and not
    // one for each attempt to place something.
    EXPECT_EQ(std::count(m_boxes.texts.begin(), m_boxes.texts.end(),
                         "Raid loader : heat map 5 holds a heat of 9 (at most 7); its cell is left out."),
              1);
}

TEST_F(RaidLoaderTest, EntriesMissingWhatTheyNeedAreSkippedAndReported)
{
    AddSurface(0, 0, "SP_BOX");
    // Each case pairs an element with whether ReadElement accepts it. Note the edges: heat map 20
    // is still a valid number though no map stands behind it, while 21 is refused; water level 8
    // is the first index too many.
    const struct
    {
        const char* pXml;
        bool bRead;
    } cases[] = {
        {"<Resources TotalNumber=\"0\" MinStack=\"1\" MaxStack=\"1\"/>", false}, // would spawn once and wrap
        {"<Resources TotalNumber=\"2\" MinStack=\"1\" MaxStack=\"1\" HeatMap=\"21\"/>", false},
        {"<Resources TotalNumber=\"2\" MaxStack=\"1\"/>", false},
        {"<Resources TotalNumber=\"two\" MinStack=\"1\" MaxStack=\"1\"/>", false},
        {"<Resources TotalNumber=\"2\" MinStack=\"1\" MaxStack=\"1\"><SpawnPointTypeList "
         "CompatibleSpawnPoints=\"SP_BOX\"/></Resources>",
         false},
        {"<Npc TotalNumber=\"2\"/>", false},
        {"<Npc NpcType=\"NPC_UNKNOWN\" TotalNumber=\"2\"/>", false},
        {"<Npc NpcType=\"NPC_WOLF\" TotalNumber=\"2\" HeatMap=\"20\"/>", true}, // list 20: no map
        {"<InitialTime InitialTime=\"25:00\"/>", false},
        {"<InitialTime/>", false},
        {"<sound_environment name=\"SOUND_ENVIRONMENT_NONE\"/>", false},
        {"<sound_environment/>", true}, // without a name: nothing to do
        {"<WaterLevels><level index=\"8\" height=\"10\"/></WaterLevels>", false},
        {"<WaterLevels><level height=\"10\"/></WaterLevels>", false},
        {"<DesignerBuilding Building=\"BUILDING_NONE\"/>", false},
        {"<TitleID TitleID=\"T\"/>", true},
    };
    for (const auto& c : cases)
    {
        // The boxes are emptied so that the count below belongs to this element alone.
        m_boxes.texts.clear();
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.pXml), tinyxml2::XML_SUCCESS);
        CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
        EXPECT_EQ(loader.ReadElement(doc.RootElement()), c.bRead) << c.pXml;
        // A refused element must give exactly one message. The entry with a TotalNumber of 0 is
        // left out of this check; the search for a quoted zero picks it out, since no other text
        // in the table contains one.
        if (!c.bRead && std::string(c.pXml).find("\"0\"") == std::string::npos)
        {
            EXPECT_EQ(m_boxes.texts.size(), 1u) << c.pXml;
        }
        // Spawning is run after refused elements as well, with a spawn point of type SP_BOX in the
        // grid, so that a half-read entry left in the loader would show itself here.
        loader.SpawnAll(); // whatever was read, the load goes on
    }
    EXPECT_TRUE(m_Services.water.empty()) << "an index outside 0..7 is refused before it is set";
}

TEST_F(RaidLoaderTest, TheWorldSettingsAndNpcGroupsGoToTheirOwners)
{
    CGameLevel level;
    CRaidLoader loader(&m_Maps, &m_Grid, &level, 10);
    Read(loader, "<r>"
                 "<InitialTime InitialTime=\"7:45\" CyclingTime=\"true\" CyclingSpeedMultiplier=\"2.5\"/>"
                 "<InitialWeather InitialWeather=\"WEATHER_TYPE_RAIN\" DynamicWeather=\"true\" FogOpacity=\"40\" "
                 "FogAltitude=\"120\"/>"
                 "<AutoSpawn wave=\"WAVE_NIGHT\" firstTime=\"30\"/>"
                 "<WaterLevels><level index=\"2\" height=\"-35.5\"/><level index=\"7\" height=\"4\"/></WaterLevels>"
                 "<NpcGroup GroupID=\"GROUP_PACK\" TotalNumber=\"5\" HeatMap=\"2\">"
                 "<SpawnPointTypeList CompatibleSpawnPoints=\"SP_DEN\" PercentageOfChance=\"12.5\"/>"
                 "<InterestPointsList MaxDistanceFromSpawn=\"3000\"><InterestPoint name=\"IP_WELL\" HourMin=\"6\"/>"
                 "<InterestPoint name=\"IP_ROAD\"/></InterestPointsList></NpcGroup>"
                 "<NpcGroup GroupID=\"GROUP_NONE\"/>"
                 "</r>");
    // The time is handed on as hours times 100 plus minutes, so 7:45 becomes 7 * 100 + 45 = 745.
    // It is not a number of minutes.
    EXPECT_EQ(m_Services.nDayTime, 745);
    EXPECT_TRUE(m_Services.bDayCycling);
    EXPECT_FLOAT_EQ(m_Services.fDaySpeed, 2.5f);
    EXPECT_EQ(m_Services.nWeather, e_RaidWeatherRain);
    EXPECT_TRUE(m_Services.bDynamicWeather);
    // Opacity and altitude come from the element. It gives neither height nor colour, so the last
    // two values are the defaults 300 and 255.
    EXPECT_EQ(m_Services.fog, (std::vector<float>{40.0f, 120.0f, 300.0f, 255.0f}));
    ASSERT_EQ(m_Services.waves.size(), 1u);
    // Just the first time of 30 is given. The shortest interval falls back to 1e8 and the longest
    // to 1000 more than that, so the wave comes once and is in practice not repeated.
    EXPECT_EQ(m_Services.waves[0], (std::vector<float>{4.0f, 30.0f, 1e8f, 100001000.0f}));
    EXPECT_EQ(m_Services.water, (std::vector<std::pair<int32_t, float>>{{2, -35.5f}, {7, 4.0f}}));

    // GROUP_NONE is reported below and yet passed on with index -1, so whoever implements
    // SpawnNpcGroup has to cope with an index that stands for no group.
    ASSERT_EQ(m_Services.groups.size(), 2u) << "a group the descriptions lack is still handed on";
    const SRaidNpcGroup& pack = m_Services.groups[0];
    EXPECT_EQ(pack.nGroupIndex, 2);
    EXPECT_EQ(pack.nTotal, 5);
    EXPECT_EQ(pack.nHeatMap, 2);
    ASSERT_EQ(pack.types.size(), 1u);
    EXPECT_EQ(pack.types[0].first, "SP_DEN");
    EXPECT_FLOAT_EQ(pack.types[0].second, 12.5f);
    EXPECT_FLOAT_EQ(pack.fMaxDistanceFromSpawn, 3000.0f);
    ASSERT_EQ(pack.interestPoints.size(), 2u);
    EXPECT_EQ(pack.interestPoints[0].sName, "IP_WELL");
    // The two points differ in what they state. The well gives its own first hour; the road gives
    // none of its times and shows the defaults, a last hour of 24 and a shortest stay of 10.
    EXPECT_FLOAT_EQ(pack.interestPoints[0].fHourMin, 6.0f);
    EXPECT_FLOAT_EQ(pack.interestPoints[1].fHourMax, 24.0f);
    EXPECT_FLOAT_EQ(pack.interestPoints[1].fDurationMin, 10.0f);
    EXPECT_EQ(m_Services.groups[1].nGroupIndex, -1);
    EXPECT_EQ(m_boxes.texts, (std::vector<std::string>{"RaidInfos.xml : NpcGroup : nom du groupe pas trouvé : GROUP_NONE"}));
    EXPECT_EQ(RaidWeatherFromName("WEATHER_TYPE_DRY_STORM"), e_RaidWeatherDryStorm);
    // An unknown weather name is not an error: it falls back to sun.
    EXPECT_EQ(RaidWeatherFromName("HAIL"), e_RaidWeatherSun);
}

TEST_F(RaidLoaderTest, ContainersAndDestructiblesTakeFreeSlotsOnly)
{
    std::vector<CGameplaySurface*> slots;
    for (int32_t i = 0; i < 4; ++i)
        slots.push_back(AddSurface(i % 2, i / 2, "SP_CHEST"));
    // One slot is taken by NPCs before the load. Three remain, which is fewer than the 2
    // containers and 5 destructibles asked for together.
    slots[0]->m_nState = e_RaidSlotNpcs;
    CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
    SRaidSpawnEntry chests;
    chests.nKind = e_RaidEntryContainers;
    chests.nRemaining = 2;
    chests.containers.push_back({12, true, 2.0f, -1});
    chests.AddType("SP_CHEST", 1);
    loader.AddEntry(chests, -1);
    SRaidSpawnEntry barrels;
    barrels.nKind = e_RaidEntryDestructibles;
    barrels.nRemaining = 5;
    barrels.destructibles = {3};
    barrels.AddType("SP_CHEST", 1);
    loader.AddEntry(barrels, -1);
    loader.SpawnAll();
    int32_t nContainers = 0, nDestructibles = 0;
    for (const CGameplaySurface* p : slots)
    {
        nContainers += p->m_nState == e_RaidSlotContainer;
        nDestructibles += p->m_nState == e_RaidSlotDestructible;
    }
    EXPECT_EQ(slots[0]->m_nState, e_RaidSlotNpcs) << "a slot in use refuses";
    EXPECT_EQ(nContainers, 2) << "containers spawn first";
    // Three free slots less two containers leave one, so four of the five barrels are given up.
    // Running out of room ends the entry without disturbing what was already placed.
    EXPECT_EQ(nDestructibles, 1) << "one free slot was left";
    // The containers do not appear in the object output, so the single element is the
    // destructible. Its first raid value is the index from the entry's list.
    ASSERT_EQ(loader.GetObjectOutput().size(), 1u);
    EXPECT_EQ(loader.GetObjectOutput()[0]->m_anRaidValues[0], 3);
}

TEST_F(RaidLoaderTest, AWrittenRaidFileFillsTheLevelAndOneSeedGivesOneLevel)
{
    SWorldDescriptionData world;
    world.items = {SItemData("WOOD"), SItemData("STONE")};
    world.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "", "", 1.0f, -1, -1, {}}};
    world.searchObjects = {SWorldObjectData("CHEST_A")};
    world.destructibles = {SWorldObjectData("BARREL_A")};
    const std::string sWorld = (m_folder / "WDM2_Test.xml").string();
    ASSERT_TRUE(WriteWorldDescription(sWorld.c_str(), world));
    // The game database the loader looks names up in is this object while it lives, so it has to
    // be filled before the raid is loaded and stay alive until the last load.
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(sWorld.c_str()));

    CGameLevel level;
    auto pGrid = std::make_unique<CBlockGrid>(2);
    pGrid->BuildEmpty(1.0f);
    std::vector<CGameplaySurface*> slots;
    // The two types take turns, giving four slots of each. A pile and the pile four further on
    // share a cell, as the row repeats after two steps, so every cell ends up with two surfaces of
    // one type.
    for (int32_t i = 0; i < 8; ++i)
    {
        auto pSurface = std::make_unique<CGameplaySurface>();
        ASSERT_TRUE(pSurface->SetGameplayName(i % 2 ? "SP_PILE" : "SP_HEAP"));
        slots.push_back(pSurface.get());
        pGrid->GetCell(i % 2, (i / 2) % 2)->AddChild(std::move(pSurface));
    }
    // The level takes over the grid and with it the surfaces. The pointers in slots are borrowed
    // from now on and are good until level.Clear() at the end.
    level.SetBlockGrid(std::move(pGrid));

    SRaidRecord header;
    header.sRaidId = "RAID_TEST";
    SRaidContentData content;
    SRaidSpawnData resources;
    resources.nTotal = 9;
    resources.nMinStack = 1;
    resources.nMaxStack = 3;
    resources.types = {{"SP_PILE", 2}, {"SP_HEAP", 1}};
    resources.ids = {"WOOD", "STONE"};
    content.spawns.push_back(resources);
    // Search objects from raid level 101 stay out at the profile level 100; the destructible spawns first.
    SRaidSpawnData chests;
    chests.nKind = e_RaidEntryContainers;
    chests.nRaidMinLevel = 101;
    chests.types = {{"SP_HEAP", 1}};
    chests.ids = {"CHEST_A"};
    content.spawns.push_back(chests);
    // The copy brings along the spawn type and the level limit of the chests. The limit has to be
    // set back to 0, otherwise the barrels would stay out for the same reason as the chests.
    SRaidSpawnData barrels = chests;
    barrels.nKind = e_RaidEntryDestructibles;
    barrels.nRaidMinLevel = 0;
    // One of the two names is missing from the world description. It must not keep the known
    // barrel from being placed.
    barrels.ids = {"BARREL_A", "BARREL_UNKNOWN"};
    content.spawns.push_back(barrels);
    content.sInitialTime = "21:30";
    content.sWeather = "WEATHER_TYPE_CLOUDS";
    content.fFogOpacity = 25.0f;
    content.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", -1}};
    content.bDoors = true;
    content.nOpen = 50;
    content.waterLevels = {{1, 12.5f}};
    // STONE is an item of the world description written above and PEBBLE is not, so one of the two
    // is expected to reach the services.
    content.groundObjects = {{"STONE", 2, {10.0f, 0.0f, -20.0f}, 90.0f}, {"PEBBLE", 1, {0.0f, 0.0f, 0.0f}, 0.0f}};
    SRaidContentData::SGroup pack;
    pack.sGroupId = "GROUP_PACK";
    pack.nTotal = 2;
    pack.nHeatMap = 3;
    pack.types = {{"SP_HEAP", 100.0f}};
    pack.fMaxDistanceFromSpawn = 800.0f;
    pack.fNextInterestMinDist = 50.0f;
    pack.fNextInterestMaxDist = 900.0f;
    pack.interestPoints = {{"IP_WELL", 6.0f, 18.0f, 1.0f, 2.0f}};
    content.groups.push_back(pack);
    const std::string sRaid = (m_folder / "Raids/Test/raidinfos.xml").string();
    std::filesystem::create_directories(m_folder / "Raids/Test");
    ASSERT_TRUE(WriteRaidInfos(sRaid.c_str(), header, content));

    // One whole load from the file: slots emptied, generator seeded, raid read. Both steps before
    // the load are needed for a repeat, as leftover stacks or a further advanced generator would
    // change the result.
    const auto load = [&](uint32_t nSeed) {
        Free(slots);
        RandomSeed(nSeed);
        EXPECT_TRUE(CRaidInfo::Get().Load(sRaid.c_str(), &m_Maps, &level));
        return Stacks(slots);
    };
    const std::vector<int32_t> stacks = load(7);
    int32_t nTotal = 0;
    for (int32_t n : stacks)
        nTotal += n;
    // The total is met exactly here because the smallest stack is 1, so no remainder has to be
    // raised. With room for 7 stacks of up to 3, nine pieces also fit.
    EXPECT_EQ(nTotal, 9);
    EXPECT_EQ(load(7), stacks) << "the same seed places the same stacks";
    // The states are those after the second load, which starts from freed slots, so one
    // destructible is right and two would mean the first load's had been kept.
    std::vector<int32_t> states;
    for (const CGameplaySurface* p : slots)
        states.push_back(p->m_nState);
    EXPECT_EQ(std::count(states.begin(), states.end(), e_RaidSlotDestructible), 1);
    EXPECT_EQ(std::count(states.begin(), states.end(), e_RaidSlotContainer), 0);
    EXPECT_EQ(m_Services.nDayTime, 2130);
    EXPECT_FALSE(m_Services.bDayCycling);
    EXPECT_EQ(m_Services.nWeather, e_RaidWeatherClouds);
    EXPECT_EQ(m_Services.fog, (std::vector<float>{25.0f, 0.0f, 300.0f, 255.0f}));
    // The services gather values over both loads, so the last element is looked at instead of the
    // size.
    EXPECT_EQ(m_Services.water.back(), (std::pair<int32_t, float>{1, 12.5f}));
    // The group entry comes back as written, its wandering distances included.
    ASSERT_FALSE(m_Services.groups.empty());
    const SRaidNpcGroup& group = m_Services.groups.back();
    EXPECT_EQ(group.nGroupIndex, 2);
    EXPECT_EQ(group.nTotal, 2);
    EXPECT_EQ(group.nHeatMap, 3);
    EXPECT_EQ(group.types, pack.types);
    EXPECT_FLOAT_EQ(group.fMaxDistanceFromSpawn, 800.0f);
    EXPECT_FLOAT_EQ(group.fNextInterestMinDist, 50.0f);
    EXPECT_FLOAT_EQ(group.fNextInterestMaxDist, 900.0f);
    ASSERT_EQ(group.interestPoints.size(), 1u);
    EXPECT_EQ(group.interestPoints[0].sName, "IP_WELL");
    EXPECT_FLOAT_EQ(group.interestPoints[0].fHourMin, 6.0f);
    EXPECT_FLOAT_EQ(group.interestPoints[0].fDurationMax, 2.0f);
    EXPECT_EQ(level.GetDefaultSoundEnvironment(), data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_CAMP"));
    ASSERT_FALSE(level.GetSoundEnvironmentZones().empty());
    // The zone was written with heat map -1, meaning it is tied to none of the maps, and the value
    // has to survive the way through the file.
    EXPECT_EQ(level.GetSoundEnvironmentZones()[0].nHeatMap, -1);
    // Outside a session no pool holds the destructible's entity: the one report of each load.
    EXPECT_EQ(m_boxes.texts, std::vector<std::string>(2, "Not enough destructible objects entities"));
    // The ground objects go to the world items' side as written, once a load; one the game data lacks does not.
    const std::vector<float> stone = {float(data.FindObjectIndexByName("STONE")), 2.0f, 10.0f, 0.0f, -20.0f, 90.0f};
    // Two loads give two equal records. The definition is the item's index in the game data,
    // followed by count, position and angle.
    EXPECT_EQ(m_Services.ground, std::vector<std::vector<float>>(2, stone));
    // Ground objects without a whole finite position or a finite angle, or with a count below 1, are left out.
    m_Services.ground.clear();
    // Each text breaks one thing: a coordinate left out, one that is not a number, a count of 0,
    // an infinite angle, an angle that is a word, and no item name.
    for (const char* pXml : {R"(<GroundObject ID="STONE" X="1" Y="2"/>)", R"(<GroundObject ID="STONE" X="nan" Y="0" Z="0"/>)",
                             R"(<GroundObject ID="STONE" Count="0" X="0" Y="0" Z="0"/>)",
                             R"(<GroundObject ID="STONE" X="0" Y="0" Z="0" Angle="inf"/>)",
                             R"(<GroundObject ID="STONE" X="0" Y="0" Z="0" Angle="north"/>)", R"(<GroundObject X="0" Y="0" Z="0"/>)"})
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        // The elements are read straight by a loader without SpawnAll, so an empty record
        // afterwards means they were refused while reading.
        CRaidLoader loader(&m_Maps, level.GetBlockGrid(), &level, 10);
        EXPECT_FALSE(loader.ReadElement(doc.RootElement())) << pXml;
    }
    EXPECT_TRUE(m_Services.ground.empty());

    // A missing file says so and loads nothing.
    m_boxes.texts.clear();
    EXPECT_FALSE(CRaidInfo::Get().Load((m_folder / "Raids/None/raidinfos.xml").string().c_str(), &m_Maps, &level));
    EXPECT_EQ(m_boxes.texts, (std::vector<std::string>{"The file 'raidinfos.xml' can't be found in the save folder."}));
    // The level owns the surfaces, so it is emptied here, while the game data and the fixture are
    // still in place.
    level.Clear();
}

TEST_F(RaidLoaderTest, OneSeedGivesTheSamePlacementsTwice)
{
    std::vector<CGameplaySurface*> slots;
    // Twelve slots over four cells, three in each. Every third one is a tree, so there are four
    // trees and eight rocks, and the draw of the type matters as well as the draw of the slot.
    for (int32_t i = 0; i < 12; ++i)
        slots.push_back(AddSurface(i % 2, (i / 2) % 2, i % 3 ? "SP_ROCK" : "SP_TREE"));
    const auto load = [&](uint32_t nSeed) {
        Free(slots);
        RandomSeed(nSeed);
        CRaidLoader loader(&m_Maps, &m_Grid, nullptr, 10);
        SRaidSpawnEntry entry = Resources(20, 1, 4, "SP_ROCK");
        // The rock has chance 1 and the tree 3, so trees are drawn more often although there are
        // fewer of them.
        entry.AddType("SP_TREE", 3);
        loader.AddEntry(entry, -1);
        loader.SpawnAll();
        return Stacks(slots);
    };
    const std::vector<int32_t> first = load(99);
    EXPECT_EQ(load(99), first);
    int32_t nTotal = 0;
    for (int32_t n : first)
        nTotal += n;
    EXPECT_GT(nTotal, 0);
    // The sum is bounded and not fixed, because the entry may run out of room before 20 pieces are
    // placed. With a minimum stack of 1 it cannot go above the total.
    EXPECT_LE(nTotal, 20);
}
} // namespace

namespace
{
// A door: its gameplay half answers the state question (message 96) and logs the events it receives.
class CDoorHalf : public CTestGameplayHalf
{
public:
    explicit CDoorHalf(int32_t nReply) : CTestGameplayHalf(0), m_nReply(nReply) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // The answer is copied only if the asker's buffer has exactly the size of the reply, so a
        // message of another length cannot be written past its end.
        if (nId == e_RaidMsg_DoorState && nLength == int32_t(sizeof(m_nReply)))
            std::memcpy(pPayload, &m_nReply, sizeof(m_nReply));
        CTestGameplayHalf::HandleMessage(nId, pPayload, nLength, pContinue);
    }
    int32_t m_nReply;
};

// Ten doors of the entity grid, owned here: three that must be left alone, two open already, five closed.
class RaidDoorsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_Grid.SetWorldSize(64000);
        // The replies decide what the loader may do with a door: 0 means hands off, 1 stands for
        // open and 2 for closed. They are in order, so doors 0 to 2 are the ones checked for
        // silence later.
        const int32_t replies[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 2};
        for (int32_t i = 0; i < 10; ++i)
        {
            CTestEntity* pDoor = Active(10000 + i, 0, kEntityTypeDoor);
            m_apDoors[i] = new CDoorHalf(replies[i]);
            ASSERT_GE(pDoor->AddComponent(new CGameComponent(43, m_apDoors[i], new CTestDrawHalf(0))), 0);
            m_Grid.Add(pDoor, {float(i) * 300.0f, 0.0f, 0.0f});
        }
    }
    // Doors opened and locked by one door configuration; each door gets one event at most.
    std::pair<int32_t, int32_t> Apply(uint32_t nSeed, uint16_t nLocked, uint16_t nUnlocked, uint16_t nOpen,
                                      uint16_t nClosed)
    {
        // The same ten doors serve every call, so their logs are emptied first. Events of an
        // earlier configuration would otherwise be counted again.
        for (CDoorHalf* p : m_apDoors)
        {
            p->log.events.clear();
            p->log.eventPayloads.clear();
        }
        RandomSeed(nSeed);
        // Neither heat maps, block grid nor level are passed: the doors are found through the
        // entity grid filled in SetUp.
        CRaidLoader loader(nullptr, nullptr, nullptr, 10);
        loader.ApplyDoorsConfig(nLocked, nUnlocked, nOpen, nClosed);
        int32_t nOpened = 0, nLocks = 0;
        for (int32_t i = 0; i < 10; ++i)
        {
            const std::vector<uint16_t>& events = m_apDoors[i]->log.events;
            // A door is either opened or locked, not both, so two events would mean the loader had
            // treated it twice. That also lets the two counts be added without counting a door
            // double.
            EXPECT_LE(events.size(), 1u) << "door " << i;
            if (i < 3)
            {
                EXPECT_TRUE(events.empty()) << "a door answering 0 is left alone";
            }
            for (size_t e = 0; e < events.size(); ++e)
            {
                if (events[e] == e_RaidEvent_DoorOpen)
                {
                    ++nOpened;
                    // The door event record: -1, a second value, byte 0, byte 1.
                    EXPECT_EQ(m_apDoors[i]->log.eventPayloads[e],
                              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1}));
                }
                nLocks += events[e] == e_RaidEvent_DoorLock;
            }
        }
        return {nOpened, nLocks};
    }

    CEntityGrid m_Grid;
    CDoorHalf* m_apDoors[10] = {};
};
} // namespace

TEST_F(RaidDoorsTest, WithoutDoorsConfigARandomShareOpensAndAPartOfTheRestLocks)
{
    std::set<int32_t> opened, locked;
    for (uint32_t nSeed = 1; nSeed <= 40; ++nSeed)
    {
        const auto [nOpened, nLocks] = Apply(nSeed, 0, 0, 0, 0);
        // Of the ten doors three answer 0, which leaves seven that can get an event.
        EXPECT_LE(nOpened + nLocks, 7) << "seven candidates";
        opened.insert(nOpened);
        locked.insert(nLocks);
    }
    // The results of forty seeds are gathered as sets, so their size is the number of different
    // outcomes. Three or more show that the share really varies, and the 0 checked next shows that
    // opening none is among them.
    EXPECT_GE(opened.size(), 3u) << "from none to all of them";
    EXPECT_TRUE(opened.count(0));
    EXPECT_GE(locked.size(), 2u);

    // Every closed door opened (and a random share of the others), the rest all locked.
    const auto [nOpened, nLocks] = Apply(5, 100, 0, 100, 0);
    // The five doors answering 2 are all opened by the full open share. The two answering 1 are
    // opened or locked by chance, so between 5 and 7 are opened, and whatever is left of the seven
    // is locked.
    EXPECT_GE(nOpened, 5);
    EXPECT_EQ(nOpened + nLocks, 7);
}

namespace
{
// A level with a floor at height 10 over [-3000, 3000] and a pool holding one container.
class RaidGroundTest : public EntityLayerTest
{
protected:
    class CContainerServices : public CRaidLoaderServicesBase
    {
    public:
        void PlaceContainer(CGameEntity* pEntity, const SVec3& vAt, const float*, int32_t nSearchObject) override
        {
            placed.push_back({pEntity, vAt});
            nLastSearchObject = nSearchObject;
        }
        // Each container placed gets two item slots offering "SP_CRATE_SLOT" and "SP_TOOL_SLOT".
        int32_t GetContainerSlots(CGameEntity* pEntity, SContainerSlot** ppSlots) override
        {
            std::vector<SContainerSlot>& slots = containerSlots[pEntity];
            // The slots are made at the first question for a container and kept after that. The
            // loader writes its results into this storage through the returned pointer, so
            // building them anew each time would lose what it had placed.
            if (slots.empty())
                for (const char* pType : {"SP_CRATE_SLOT", "SP_TOOL_SLOT"})
                {
                    SContainerSlot slot;
                    // The number is the size before the slot is added, so it equals the slot's
                    // index: 0 for the crate and 1 for the tool.
                    slot.nSlot = static_cast<uint16_t>(slots.size());
                    std::snprintf(slot.szTypeName, sizeof(slot.szTypeName), "%s", pType);
                    slots.push_back(slot);
                }
            *ppSlots = slots.data();
            return static_cast<int32_t>(slots.size());
        }
        // Positions are kept in a list of their own because they are floats. Both lists grow
        // together, so one index refers to the same item in each.
        void PlaceWorldItem(CGameEntity*, int32_t nItemId, int32_t nCount, const SVec3& vAt, const float*,
                            int32_t nContainerId, int32_t nContainerSlot) override
        {
            worldItems.push_back({nItemId, nCount, nContainerId, nContainerSlot});
            worldItemPlaces.push_back(vAt);
        }
        std::vector<std::pair<CGameEntity*, SVec3>> placed;
        int32_t nLastSearchObject = -1;
        std::map<CGameEntity*, std::vector<SContainerSlot>> containerSlots;
        std::vector<std::array<int32_t, 4>> worldItems; // item id, count, container id, slot number
        std::vector<SVec3> worldItemPlaces;
    };

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        ClearGameplayNames();
        CWorldBuilder builder({-3000, -200, -3000}, {3000, 1000, 3000}, 1, 1, 1);
        builder.AddFloor(10, -3000, 3000, -3000, 3000);
        ASSERT_TRUE(m_World.LoadFromData(builder.Build(), "raidground"));
        // One cell is enough here. These tests are about heights and containers, so neither heat
        // nor the choice of a cell plays a part.
        m_Grid.BuildEmpty(1.0f);
        SetRaidLoaderServices(&m_Services);
    }
    void TearDown() override
    {
        SetRaidLoaderServices(nullptr);
        m_Grid.GetCell(0, 0)->DeleteChildren();
        ClearGameplayNames();
        EntityLayerTest::TearDown();
    }

    CKelvarWorld m_World{nullptr};
    CBlockGrid m_Grid{1};
    CContainerServices m_Services;
};
} // namespace

TEST_F(RaidGroundTest, RingPlacesAndContainersAreDroppedToTheGround)
{
    // An extra NPC's place, 100 units up, comes down to the floor; over no floor it stays raised.
    const struct
    {
        SVec3 vSlot;
        float fExpected;
    } rings[] = {{SVec3(0, 10, 0), 10.0f}, {SVec3(0, 60, 0), 10.0f}, {SVec3(9000, 10, 0), 110.0f}};
    // From 10 and from 60 the place is raised to 110 and 160, and both come down to the floor at
    // 10. At x = 9000 the floor has ended, so the raised 10 + 100 = 110 stays.
    for (const auto& c : rings)
        EXPECT_FLOAT_EQ(CRaidLoader::NpcRingPosition(c.vSlot, 3).y, c.fExpected) << c.vSlot.x << ", " << c.vSlot.y;

    // A container on a spawn point 40 units above the floor: raised by 100, then dropped onto the floor.
    Pooled(kEntityTypeContainer);
    m_pPool->SetLoadTimeIds(1);
    auto pSurface = std::make_unique<CGameplaySurface>();
    pSurface->SetPosition(SVec3(250, 50, -120));
    ASSERT_TRUE(pSurface->SetGameplayName("SP_CHEST"));
    CGameplaySurface* pSlot = pSurface.get();
    m_Grid.GetCell(0, 0)->AddChild(std::move(pSurface));
    CRaidLoader loader(nullptr, &m_Grid, nullptr, 10);
    SRaidSpawnEntry chests;
    chests.nKind = e_RaidEntryContainers;
    chests.nRemaining = 1;
    chests.containers.push_back({5, true, 2.0f, -1});
    chests.AddType("SP_CHEST", 1);
    loader.AddEntry(chests, -1);
    loader.SpawnAll();
    EXPECT_EQ(pSlot->m_nState, e_RaidSlotContainer);
    ASSERT_EQ(m_Services.placed.size(), 1u);
    const SVec3& vAt = m_Services.placed[0].second;
    // The drop changes the height alone, so x and z are compared with the surface's world
    // position.
    const SVec3 vSpot = pSlot->GetWorldPosition();
    EXPECT_FLOAT_EQ(vAt.x, vSpot.x);
    EXPECT_FLOAT_EQ(vAt.y, 10.0f) << "on the floor, neither raised nor at the spot's height";
    EXPECT_FLOAT_EQ(vAt.z, vSpot.z);
    EXPECT_EQ(m_Services.nLastSearchObject, 5);
}

TEST_F(RaidGroundTest, AContainersItemSlotsBecomeSpawnPointsAndKeepWhatTheyHold)
{
    // One chest spawn point on the level; the resources' type exists only on the chest's item slots.
    Pooled(kEntityTypeContainer);
    // World items come from the pool like the container does. More are provided than the single
    // stack needs, so a shortage in the pool cannot be what limits the result.
    for (int32_t i = 0; i < 3; ++i)
        Pooled(kEntityTypeWorldItem);
    m_pPool->SetLoadTimeIds(1);
    auto pSurface = std::make_unique<CGameplaySurface>();
    pSurface->SetPosition(SVec3(250, 50, -120));
    ASSERT_TRUE(pSurface->SetGameplayName("SP_CHEST"));
    m_Grid.GetCell(0, 0)->AddChild(std::move(pSurface));
    CRaidLoader loader(nullptr, &m_Grid, nullptr, 10);
    SRaidSpawnEntry chests;
    chests.nKind = e_RaidEntryContainers;
    chests.nRemaining = 1;
    chests.containers.push_back({5, false, 1.0f, -1});
    chests.AddType("SP_CHEST", 1);
    // The crate type exists nowhere in the grid. The wood can find a place only once the chest has
    // been put down and its slots have joined the spawn points.
    loader.AddEntry(chests, -1);
    // Three pieces of wood wanted, at most 2 a stack: the crate slot fills up to 2 and the rest finds no
    // room; the tool slot's type is never asked for.
    SRaidSpawnEntry wood;
    wood.nKind = e_RaidEntryResources;
    wood.nRemaining = 3;
    wood.nMinStack = 1;
    wood.nMaxStack = 2;
    wood.resources.push_back({7, static_cast<int32_t>(HashStringId("WOOD"))});
    wood.AddType("SP_CRATE_SLOT", 1);
    loader.AddEntry(wood, -1);
    loader.SpawnAll();

    ASSERT_EQ(m_Services.placed.size(), 1u);
    CGameEntity* pChest = m_Services.placed[0].first;
    // These are the services' own slots, the ones the loader was given a pointer to, so what it
    // wrote there can be read directly.
    const std::vector<SContainerSlot>& slots = m_Services.containerSlots[pChest];
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].nState, e_RaidSlotResource) << "the crate slot holds the wood";
    EXPECT_EQ(slots[0].nValue, static_cast<int32_t>(HashStringId("WOOD")));
    EXPECT_EQ(slots[0].nResource, 7);
    EXPECT_EQ(slots[0].nStack, 2) << "filled up to its maximum stack";
    EXPECT_EQ(slots[1].nState, e_RaidSlotFree) << "no entry asked for the tool slot";

    // The stack lies in the chest: a world item at the chest's place, linked to the chest's slot 0.
    ASSERT_EQ(m_Services.worldItems.size(), 1u);
    EXPECT_EQ(m_Services.worldItems[0][0], static_cast<int32_t>(HashStringId("WOOD")));
    // The item points back to its container by network id and slot number, so the chest entity
    // must already have its id when the stack is placed.
    EXPECT_EQ(m_Services.worldItems[0][2], pChest->GetNetworkId());
    EXPECT_EQ(m_Services.worldItems[0][3], 0);
    EXPECT_FLOAT_EQ(m_Services.worldItemPlaces[0].y, 10.0f) << "where the chest stands, on the floor";
    EXPECT_FLOAT_EQ(m_Services.worldItemPlaces[0].x, m_Services.placed[0].second.x);
    ASSERT_EQ(loader.GetObjectOutput().size(), 1u);
    // The output element stands for the chest's slot and not for a surface of the level, which is
    // why it carries a container slot number.
    EXPECT_EQ(loader.GetObjectOutput()[0]->m_nContainerSlot, 0);
}
