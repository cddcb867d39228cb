// The statistics without a platform: local values, progress notices at each quarter of a target, the
// combined kill achievements (sum and each), the title screen's values, and no store before values came.
#include "online/stats/AchievementProgress.h"
#include "tests/online/stats/TestAchievementData.h"
#include "online/stats/StatisticTables.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"

#include "engine/foundation/debug/DebugMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Infos by achievement: target and entry names; NPC categories 0-2 count kills in statistics 103, 102, 101.
class CStatsFixtureData final : public CTestAchievementDataBase
{
public:
    // Goes through Entries, so an info without a list counts 0 entries instead of adding an empty
    // list to the map.
    int32_t GetInfoEntryCount(int32_t nInfo) const override { return int32_t(Entries(nInfo).size()); }
    const char* GetInfoEntryName(int32_t nInfo, int32_t nEntry) const override
    {
        const std::vector<std::string>& entries = Entries(nInfo);
        // The pointer stays good after the call because Entries returns a reference to the stored
        // list, not a copy. It lasts until the test changes that list. An index outside the list
        // gives null.
        return nEntry >= 0 && nEntry < int32_t(entries.size()) ? entries[size_t(nEntry)].c_str() : nullptr;
    }
    int32_t GetInfoTarget(int32_t nInfo) const override
    {
        // Looks up with find, since operator[] would insert a target of 0 and cannot be used in a
        // const method. An info without a target answers -1.
        const auto it = m_Targets.find(nInfo);
        return it == m_Targets.end() ? -1 : it->second;
    }
    int32_t GetNpcCategory(const char* pName) const override
    {
        for (int32_t i = 0; i < 3; ++i)
            if (pName && std::strcmp(pName, kCategories[i]) == 0)
                return i;
        // 27 stands for a name of no category. GetCategoryKillStatistic then answers -1 for it, as
        // it takes only 0 to 2.
        return 27;
    }
    int32_t GetCategoryKillStatistic(int32_t nCategory) const override
    {
        // The statistics run backwards against the categories: 0 gives 103, 1 gives 102 and 2
        // gives 101.
        return nCategory >= 0 && nCategory < 3 ? 103 - nCategory : -1;
    }

    static constexpr const char* kCategories[3] = {"NPC_CATEGORY_ZOMBIE_STALKER", "NPC_CATEGORY_ZOMBIE_HALF",
                                                    "NPC_CATEGORY_ZOMBIE_NUDE"};
    std::map<int32_t, int32_t> m_Targets;
    std::map<int32_t, std::vector<std::string>> m_Entries;

private:
    const std::vector<std::string>& Entries(int32_t nInfo) const
    {
        // The empty list is static because the method returns a reference, which must outlive the
        // call when nothing is found.
        static const std::vector<std::string> s_None;
        const auto it = m_Entries.find(nInfo);
        return it == m_Entries.end() ? s_None : it->second;
    }
};

class CStatsLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game data is shared by the whole process, so the previous pointer is kept for
        // TearDown. The tests change m_Data after this call and the statistics see the change,
        // since they read it through the pointer.
        m_pPrevious = CAchievementProgress::SetGameData(&m_Data);
        CTrophy::Clear();
        m_Data.m_Targets[8] = 1000;
        // Humanoid kills (sum), animals (each) over the three categories and one entry of no category.
        m_Data.m_Entries[4] = {"NPC_CATEGORY_ZOMBIE_STALKER", "NPC_NOT_A_CATEGORY", "NPC_CATEGORY_ZOMBIE_HALF",
                               "NPC_CATEGORY_ZOMBIE_NUDE"};
        // Both infos hold the same list, so the two achievements differ only in how they judge it:
        // 4 by the sum, 5 by each category.
        m_Data.m_Entries[5] = m_Data.m_Entries[4];
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed, as m_Data is a member and the installed
        // pointer would be left dangling.
        CAchievementProgress::SetGameData(m_pPrevious);
        CTrophy::Clear();
    }
    CStatsFixtureData m_Data;
    IAchievementGameData* m_pPrevious = nullptr;
};
} // namespace

TEST(StatisticTables, NamesKindsAndFlagsFollowTheTable)
{
    const struct
    {
        int32_t n;
        const char* pName;
    } names[] = {{0, "nbDeaths"}, {10, "nbDeathByDeerZombie"}, {26, "nbDeathByTurkeyZombie"}, {27, "nbDeathsOnCamp"},
                 {33, "nbDeathsOnRaidS01R01"}, {96, "nbDeathsOnRaidS05R09"}, {99, "new_NbTotalKills"},
                 {124, "new_NbKill_TurkeyZombie"}, {133, "version"}, {143, "timePlayed_Menu"},
                 {179, "achievement_First_Barsk_Challenge_Intact"}, {229, "achievement_Pick_Lock_X_Times"},
                 {233, "branch_unknown"}, {253, "language_Simpl_Chinese"}};
    // Checks both directions for each row: the index gives the name and the name gives the same
    // index back.
    for (const auto& c : names)
    {
        EXPECT_STREQ(CStatsSteam::GetApiName(c.n), c.pName);
        EXPECT_EQ(CStatsSteam::FindStatistic(c.pName), c.n);
    }
    // 254 is the first index past the table, whose last entry, 253, is checked above.
    EXPECT_EQ(CStatsSteam::GetApiName(254), nullptr);
    EXPECT_EQ(CStatsSteam::FindStatistic("nbNothing"), -1);
    EXPECT_EQ(CStatsSteam::GetKind(135), 0);
    // 136 is where the kind changes from integer (0) to float (1), so both sides of the border are
    // checked.
    EXPECT_EQ(CStatsSteam::GetKind(136), 1);
    EXPECT_EQ(CStatsSteam::GetKind(143), 1);
    // Flags: 179 + id up to 8, 180 + id to 41, 181 + id after; 188 and 222 belong to none.
    EXPECT_EQ(GetAchievementFlagStatistic(0), 179);
    EXPECT_EQ(GetAchievementFlagStatistic(8), 187);
    // The ids on both sides of each gap are tested: 9 + 180 = 189 steps over 188, and 42 + 181 =
    // 223 steps over 222.
    EXPECT_EQ(GetAchievementFlagStatistic(9), 189);
    EXPECT_EQ(GetAchievementFlagStatistic(41), 221);
    EXPECT_EQ(GetAchievementFlagStatistic(42), 223);
    EXPECT_EQ(GetAchievementFlagStatistic(48), 229);
    EXPECT_STREQ(GetAchievementApiName(13), "ID_Kill_2+_Enemies_With_Melee_Attack");
}

TEST_F(CStatsLocalTest, ANoticeComesEachTimeAQuarterOfTheTargetIsCrossed)
{
    CStatsSteam stats;
    const struct
    {
        int32_t nFrom, nTo;
        bool bNotice;
    } cases[] = {{240, 260, true}, {260, 270, false}, {990, 1000, false}, {0, 250, true}, {700, 760, true},
                 {100, 2000, false}, {499, 500, true}};
    // The quarters of 1000 are 250, 500 and 750. 240 to 260 passes 250, and 0 to 250 counts
    // because landing on the quarter is enough. 990 to 1000 and 100 to 2000 give no notice, since
    // a value that reaches the target no longer reports progress.
    for (const auto& c : cases)
    {
        stats.SetInt(99, c.nFrom);
        // Forgotten after SetInt and before AddInt, so that a notice found below can only come
        // from the addition.
        stats.ForgetNotice();
        stats.AddInt(99, c.nTo - c.nFrom);
        EXPECT_EQ(stats.GetInt(99), c.nTo);
        EXPECT_EQ(stats.GetLastNoticeAchievement(), c.bNotice ? 8 : -1) << c.nFrom << " -> " << c.nTo;
        if (c.bNotice)
        {
            // The notice carries the new total, not the amount added: 260 for the first case, not
            // 20.
            EXPECT_EQ(stats.GetLastNoticeValue(), c.nTo);
            EXPECT_EQ(stats.GetLastNoticeTarget(), 1000);
        }
    }
    // A statistic whose achievement has no target never shows one.
    stats.ForgetNotice();
    stats.AddInt(98, 500);
    EXPECT_EQ(stats.GetLastNoticeAchievement(), -1);
}

TEST_F(CStatsLocalTest, CombinedKillAchievementsSumOrNeedEachCategory)
{
    const struct
    {
        int32_t nTarget4, nTarget5;
        int32_t anKills[3]; // categories 0, 1, 2
        bool bHumanoid, bAnimals;
    } cases[] = {{1000, -1, {300, 400, 500}, true, false},
                 {1300, -1, {300, 400, 500}, false, false},
                 {-1, 100, {99, 5000, 5000}, false, false},
                 {-1, 100, {100, 100, 101}, false, true}};
    // The three counts add up to 1200, which reaches a target of 1000 but not 1300. For "each", 99
    // against 100 fails although the others have 5000, while 100, 100 and 101 pass. That last case
    // also shows that the entry of no category is skipped, as it has no kills to offer. A target
    // of -1 keeps the other achievement out of the case.
    for (const auto& c : cases)
    {
        // Unlocks are kept outside the CStatsSteam object, so a new one per case is not enough: an
        // earlier unlock would still be there.
        CTrophy::Clear();
        m_Data.m_Targets[4] = c.nTarget4;
        m_Data.m_Targets[5] = c.nTarget5;
        CStatsSteam stats;
        for (int32_t i = 0; i < 3; ++i)
            stats.AddInt(103 - i, c.anKills[i]);
        EXPECT_EQ(CTrophy::IsUnlocked(4), c.bHumanoid) << c.nTarget4;
        EXPECT_EQ(CTrophy::IsUnlocked(5), c.bAnimals) << c.nTarget5;
    }
    // Another statistic does not run the combined rows.
    CTrophy::Clear();
    m_Data.m_Targets[4] = 1;
    CStatsSteam stats;
    stats.AddInt(104, 10);
    EXPECT_FALSE(CTrophy::IsUnlocked(4));
}

// The title screen's start ends with the shell's survey of the machine, which finds the version already set;
// the play times show on the debug menu under their platform names once the statistics are created.
static int32_t s_nVersionAtSurvey = -1;
TEST_F(CStatsLocalTest, TheSessionStartEndsWithTheSurveyAndThePlayTimesShowOnTheDebugMenu)
{
    CStatsSteam stats;
    // The lambda captures nothing and hands the version out through the static variable, whose -1
    // would remain if the survey never ran.
    const CStatsSteam::FSystemSurvey pfnPrevious = CStatsSteam::SetSystemSurvey([](CStatsSteam& surveyed) {
        s_nVersionAtSurvey = surveyed.GetInt(133);
        surveyed.SetInt(145, 1);
    });
    stats.StartSession();
    // Put back at once, so that later sessions in this process do not run the test's survey.
    CStatsSteam::SetSystemSurvey(pfnPrevious);
    EXPECT_EQ(s_nVersionAtSurvey, 1);
    EXPECT_EQ(stats.GetInt(145), 1);

    CStatsSteam& created = CStatsSteam::Create();
    // Set on the created statistics, not on the local object above, because these are the ones the
    // menu shows.
    created.SetFloat(143, 12.5f);
    CDebugMenu& menu = GetDebugMenu();
    // The menu is shared, so its mode is saved here and restored right after the lines are built.
    const int32_t nMode = menu.GetMode();
    menu.SetMode(CDebugMenu::e_ModeMenu);
    std::vector<CDebugMenu::SLine> lines(2 * CDebugMenu::kMaxEntries);
    const int n = menu.BuildLines(lines.data(), int(lines.size()));
    menu.SetMode(nMode);
    int nPlayTimes = 0;
    bool bMenuTime = false;
    for (int i = 0; i < n; ++i)
    {
        const std::string line = lines[size_t(i)].m_sText;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        nPlayTimes += line.rfind("timePlayed_", 0) == 0 ? 1 : 0;
        bMenuTime |= line.rfind("timePlayed_Menu : 12.5", 0) == 0;
    }
    EXPECT_EQ(nPlayTimes, 8);
    EXPECT_TRUE(bMenuTime);
    // The created statistics outlive this test, so the play time is set back to zero.
    created.SetFloat(143, 0.0f);
}

TEST_F(CStatsLocalTest, WithoutPlatformValuesStayLocalAndNothingIsStored)
{
    CStatsSteam stats;
    // The two values lie on either side of a limit: StartSession resets a play time above 1000000
    // to zero and leaves one of exactly 1000000 alone.
    stats.SetFloat(136, 1000000.5f);
    stats.SetFloat(137, 1000000.0f);
    stats.StartSession();
    EXPECT_EQ(stats.GetInt(133), 1);
    EXPECT_EQ(stats.GetFloat(136), 0.0f);
    EXPECT_EQ(stats.GetFloat(137), 1000000.0f);
    stats.AddInt(99, 3);
    // 400 seconds would be long enough for a store, yet the timer keeps its 400 below, where a
    // store that went through would have set it back to zero.
    stats.Update(400.0f);
    stats.Store();
    EXPECT_FALSE(stats.HasReceived());
    EXPECT_FALSE(stats.IsDirty()) << "nothing was handed to a platform";
    EXPECT_EQ(stats.GetInt(99), 3) << "the local value stays";
    EXPECT_EQ(stats.GetStoreTimer(), 400.0f) << "no store without the platform's values";
    // Indices outside the table are ignored.
    stats.AddInt(254, 1);
    // Both ends are tried: 254 just past the table and -1 before it. Reading them gives zero.
    stats.AddFloat(-1, 1.0f);
    EXPECT_EQ(stats.GetInt(254), 0);
    EXPECT_EQ(stats.GetFloat(-1), 0.0f);
    char aText[256];
    const std::string sLong(300, 'x');
    // As with snprintf, the result is the length of the whole text, 300, while the buffer gets 255
    // characters and the terminating zero.
    EXPECT_EQ(FormatString256(aText, "%s", sLong.c_str()), 300);
    EXPECT_EQ(std::strlen(aText), 255u);
}
