// Game conditions answered against a world whose players, quest tracker, buildings, clock and date the
// test sets: each kind's bounds, "reverse", the any-player rule and the yearly date window.
#include "game/data/quests/Conditions.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/StringId.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Players are told apart by their address only: the world answers for them.
const CPersonnage* Player(int n)
{
    // Four distinct addresses, so n must stay within 0 to 3. The pointers serve as map keys and
    // are not read through. Being static, the array gives the same pointer for the same n
    // throughout the run.
    static const char s_aPlayers[4] = {};
    return reinterpret_cast<const CPersonnage*>(&s_aPlayers[n]);
}

// Tests write the public fields directly, and a condition sees the new value at its next Evaluate,
// so one parsed condition can be asked again after a change. Quest states and equipment are fixed
// at 0 and false.
class CTestWorld : public IConditionWorld
{
public:
    int32_t GetActivePlayers(const CPersonnage** ppOut, int32_t nMax) const override
    {
        int32_t n = 0;
        // The active players are the keys of levels, so a player becomes active by being given a
        // level. Entries beyond nMax are left out and the result counts those written.
        for (const auto& [pPlayer, nLevel] : levels)
            if (n < nMax)
                ppOut[n++] = pPlayer;
        return n;
    }
    bool GetTrackedQuest(int32_t* pQuestId, int32_t (&aStates)[kObjectives]) const override
    {
        *pQuestId = nTrackedQuest;
        // The states are copied even with bTracker false; the return value alone tells whether
        // there is a tracker.
        for (int i = 0; i < kObjectives; ++i)
            aStates[i] = anStates[i];
        return bTracker;
    }
    int32_t GetQuestState(const CPersonnage*, uint32_t) const override { return 0; }
    int32_t GetBuildingIds(uint32_t* pIds, int32_t nMax) const override
    {
        int32_t n = 0;
        // Duplicates are passed on, because two buildings of one kind must count as two.
        for (uint32_t nId : buildings)
            if (n < nMax)
                pIds[n++] = nId;
        return n;
    }
    int32_t GetPlayerLevel(const CPersonnage* pPlayer) const override
    {
        const auto it = levels.find(pPlayer);
        // A player without an entry, the null one included, has level 0.
        return it == levels.end() ? 0 : it->second;
    }
    bool IsEquipped(const CPersonnage*, uint32_t) const override { return false; }
    uint16_t CountObject(const CPersonnage*, int32_t) const override { return nObjects; }
    float GetHour() const override { return fHour; }
    int64_t GetServerTime() const override { return nNow; }
    int64_t SecondsSinceYearStart(int64_t nTime) const override
    {
        const std::time_t t = static_cast<std::time_t>(nTime);
        // Counts from the local calendar fields, with tm_yday starting at 0. Noon on 15 October of
        // a common year is day 287, so 287 * 86400 + 43200 = 24840000. Using wall clock fields
        // keeps a daylight saving change from shifting the result.
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_yday * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }

    std::map<const CPersonnage*, int32_t> levels;
    bool bTracker = true;
    int32_t nTrackedQuest = 0;
    int32_t anStates[kObjectives] = {};
    std::vector<uint32_t> buildings;
    uint16_t nObjects = 0;
    float fHour = 12.0f;
    int64_t nNow = 0;
};

// Noon of a local day, with the month counted from 1. The -1 in tm_isdst lets mktime work out
// daylight saving itself, so localtime_r in the test world gives the same day and hour back.
int64_t LocalTime(int nYear, int nMonth, int nDay)
{
    std::tm when{};
    when.tm_year = nYear - 1900;
    when.tm_mon = nMonth - 1;
    when.tm_mday = nDay;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&when));
}

class ConditionsTest : public ::testing::Test
{
protected:
    // The old world and camp level are saved ahead of the assertions: TearDown runs even when one
    // of them fails, and must have real values to restore.
    void SetUp() override
    {
        m_pPrevious = SetConditionWorld(&m_World);
        m_nCampLevel = GetGameLevels().m_nCampLevel;
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    // The previous world has to go back here, since m_World is a member and the installed pointer
    // would dangle once the fixture is gone.
    void TearDown() override
    {
        m_pData.reset();
        CDataChecksum::Reset();
        GetGameLevels().m_nCampLevel = m_nCampLevel;
        SetConditionWorld(m_pPrevious);
    }
    // The document dies on return, so the tests count on the condition keeping nothing that points
    // into it. The checks are EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    static CCondition Parse(const std::string& xml)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        CCondition condition;
        EXPECT_TRUE(condition.Parse(doc.RootElement())) << xml;
        return condition;
    }

    datatest::CTempFolder m_folder{"conditions"};
    datatest::CMessages m_messages;
    CTestWorld m_World;
    IConditionWorld* m_pPrevious = nullptr;
    int32_t m_nCampLevel = 1;
    std::unique_ptr<CGameDataXML> m_pData;
};

TEST_F(ConditionsTest, KindsAgainstTheWorld)
{
    m_World.levels = {{Player(0), 3}};
    GetGameLevels().m_nCampLevel = 4;
    const uint32_t nWorkshop = HashStringId("ID_WORKSHOP");
    // Three buildings, two of them workshops: ID_BUILDING_ANY reaches a Count of 3 but not 4, and
    // ID_WORKSHOP reaches 2 but not 3.
    m_World.buildings = {HashStringId("ID_FORGE"), nWorkshop, nWorkshop};
    // Bounds are inclusive: hour 24.0 meets Max 2400, level 3 meets Max 3 and camp level 4 meets
    // Max 4. TimeOfDay bounds are hundredths of an hour, so 2000 to 600 asks for an hour of at
    // least 20 and at most 6, which none satisfies.
    const struct
    {
        const char* pXml;
        float fHour;
        bool bHolds;
    } cases[] = {
        {R"(<TimeOfDay Min="2000" Max="600"/>)", 22.0f, false}, // a window across midnight never holds
        {R"(<TimeOfDay Min="2000" Max="600"/>)", 3.0f, false},
        {R"(<TimeOfDay Min="1830" Max="2400"/>)", 18.2f, false}, // 18.3 hours, not 18:30
        {R"(<TimeOfDay Min="1830" Max="2400"/>)", 18.4f, true},
        {R"(<TimeOfDay Min="1830" Max="2400"/>)", 24.0f, true},
        {R"(<PlayerLevel Min="5"/>)", 12.0f, false},
        {R"(<PlayerLevel Min="5" reverse="true"/>)", 12.0f, true},
        {R"(<PlayerLevel Max="3"/>)", 12.0f, true},
        {R"(<CampLevel Min="2" Max="4"/>)", 12.0f, true},
        {R"(<CampLevel Min="5"/>)", 12.0f, false},
        {R"(<BuildingExists ID="ID_BUILDING_ANY" Count="3"/>)", 12.0f, true},
        {R"(<BuildingExists ID="ID_BUILDING_ANY" Count="4"/>)", 12.0f, false},
        {R"(<BuildingExists ID="ID_WORKSHOP" Count="2"/>)", 12.0f, true},
        {R"(<BuildingExists ID="ID_WORKSHOP" Count="3"/>)", 12.0f, false},
        {R"(<BuildingExists ID="ID_WALL"/>)", 12.0f, false},
        {R"(<BuildingExists ID="ID_WALL" reverse="1"/>)", 12.0f, true},
        {R"(<HasObject ID="ID_NOT_AN_ITEM" Count="0"/>)", 12.0f, false}, // an unknown definition never
    };
    for (const auto& c : cases)
    {
        m_World.fHour = c.fHour;
        EXPECT_EQ(Parse(c.pXml).Evaluate(), c.bHolds) << c.pXml << " at " << c.fHour;
    }
    // The player kinds: the given player, or any active one, and none fails (reversed: holds).
    const CCondition below5 = Parse(R"(<PlayerLevel Min="5" reverse="true"/>)");
    EXPECT_TRUE(below5.Evaluate(Player(0)));
    m_World.levels.clear();
    EXPECT_TRUE(below5.Evaluate()) << "no player: the test fails, reversed it holds";
    EXPECT_FALSE(Parse(R"(<PlayerLevel Max="3"/>)").Evaluate());
    // Without an argument, the level 7 of the second player is enough for Min 5. Naming Player(0)
    // asks about level 1 alone, which fails.
    m_World.levels = {{Player(0), 1}, {Player(1), 7}};
    EXPECT_TRUE(Parse(R"(<PlayerLevel Min="5"/>)").Evaluate()) << "any player";
    EXPECT_FALSE(Parse(R"(<PlayerLevel Min="5"/>)").Evaluate(Player(0)));
    // No world installed: every test fails.
    SetConditionWorld(nullptr);
    // The camp level is still 4 and would meet Min 2, so it is the absent world that makes this
    // fail.
    EXPECT_FALSE(Parse(R"(<CampLevel Min="2"/>)").Evaluate());
    EXPECT_TRUE(Parse(R"(<CampLevel Min="2" reverse="true"/>)").Evaluate());
    EXPECT_FALSE(CCondition{}.Evaluate()) << "the kind none never holds";
}

TEST_F(ConditionsTest, DatesAreYearlyWindows)
{
    const CCondition october = Parse(R"(<Date Min="2001-10-01T00:00:00" Max="2001-11-01T00:00:00"/>)");
    // Within a common year 20 December is day 353 and 5 January day 4, so the minimum lies after
    // the maximum.
    const CCondition newYear = Parse(R"(<Date Min="2001-12-20T00:00:00" Max="2002-01-05T00:00:00"/>)");
    const CCondition from = Parse(R"(<Date Min="2001-12-20T00:00:00"/>)");
    // The years differ from the 2001 in the XML to show that the year is ignored. Like 2001 they
    // are common years, so a date falls on the same day number in all three.
    for (int nYear : {2026, 2031})
    {
        m_World.nNow = LocalTime(nYear, 10, 15);
        EXPECT_TRUE(october.Evaluate()) << "October of every year";
        m_World.nNow = LocalTime(nYear, 11, 15);
        EXPECT_FALSE(october.Evaluate());
        // 28 December passes the minimum and 2 January the maximum, but neither date passes both.
        for (const int64_t nNow : {LocalTime(nYear, 12, 28), LocalTime(nYear, 1, 2)})
        {
            m_World.nNow = nNow;
            EXPECT_FALSE(newYear.Evaluate()) << "a window across the new year never holds";
        }
        m_World.nNow = LocalTime(nYear, 12, 28);
        EXPECT_TRUE(from.Evaluate()) << "no maximum";
    }
}

TEST_F(ConditionsTest, QuestOngoingReadsTheTracker)
{
    SQuestRecord quest(HashStringId("QUEST_ID_FARM"), false, -1);
    quest.nObjectiveCount = 2;
    // The condition names an objective by its ID, while the tracker's states go by position: ID 12
    // sits at position 1 and is therefore answered by anStates[1].
    quest.aObjectives[0].nId = 11;
    quest.aObjectives[1].nId = 12;
    ASSERT_GE(m_pData->AddQuest(quest), 0);
    const CCondition running = Parse(R"(<QuestOngoing ID="QUEST_ID_FARM"/>)");
    const CCondition second = Parse(R"(<QuestOngoing ID="QUEST_ID_FARM" ObjectiveUniqueID="12"/>)");
    const CCondition unknown = Parse(R"(<QuestOngoing ID="QUEST_ID_FARM" ObjectiveUniqueID="13"/>)");
    EXPECT_FALSE(running.Evaluate()) << "another quest is tracked";
    m_World.nTrackedQuest = static_cast<int32_t>(HashStringId("QUEST_ID_FARM"));
    EXPECT_TRUE(running.Evaluate());
    EXPECT_FALSE(second.Evaluate()) << "objective 12 still pending";
    // State 2 makes the condition on objective 12 hold, where state 0 did not. ID 13 is not in the
    // record, so it fails even though its quest is tracked.
    m_World.anStates[1] = 2;
    EXPECT_TRUE(second.Evaluate());
    EXPECT_FALSE(unknown.Evaluate());
    m_World.bTracker = false;
    EXPECT_FALSE(running.Evaluate()) << "no tracker";
}
} // namespace
