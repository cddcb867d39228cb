// Statistic ids: NPC kinds, raids and the hardware and language survey.
#include "app/startup/MainStatistics.h"
#include "app/MainGame.h"
#include "app/StartedGameFixture.h"
#include "online/stats/StatsSteam.h"
#include "ui/frontend/title/FrontDoorShell.h"

#include <gtest/gtest.h>

#include <cstdio>

// Checks which statistic ids the game reports, by feeding fixed inputs to the lookups and to the
// hardware survey and reading the ids back. The survey marks one id of a group with 1 and the
// group's other ids with 0, which ChosenOf turns back into a single id. Facts supplies a known
// machine, and each table then changes a field or two of it. The last tests survey the real
// machine, so for several groups they can only ask that some id was chosen.
TEST(NpcKindStats, ColumnsAndKindsOutsideTheMap)
{
    // Init runs before the lookups. Ids do not follow the order of the kinds: kind 27 has 1 and
    // 100, below the 4 and 103 of kind 0, so each column needs its own samples. Kinds -1 and 28
    // lie just outside the map and give -1.
    CNpcKindStats::Init();
    EXPECT_EQ(CNpcKindStats::GetKilledBy(0), 4);
    EXPECT_EQ(CNpcKindStats::GetKill(0), 103);
    EXPECT_EQ(CNpcKindStats::GetKilledBy(14), 10);
    EXPECT_EQ(CNpcKindStats::GetKill(23), 236);
    EXPECT_EQ(CNpcKindStats::GetKilledBy(27), 1);
    EXPECT_EQ(CNpcKindStats::GetKill(27), 100);
    EXPECT_EQ(CNpcKindStats::GetKill(28), -1);
    EXPECT_EQ(CNpcKindStats::GetKilledBy(-1), -1);
}

TEST(RaidStatistics, NamesMapTo28Through96)
{
    // Ids run on from one season to the next: S00 ends at 32 with R05, S01R16 is 48, and S02R01
    // follows with 49. S00R06 must give -1 and not spill into the S01 ids.
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S00R01")), 28);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S00R05")), 32);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S01R16")), 48);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S02R01")), 49);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S05R09")), 96);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S00R06")), -1);
    EXPECT_EQ(FindRaidStatistic(HashRaidName("S06R01")), -1);
    // h = 5381 * 33 ^ 'A'
    EXPECT_EQ(HashRaidName("A"), int32_t((5381u * 33u) ^ 65u));
    // Bytes are sign-extended before the XOR: 0xE9 counts as -23, which flips the upper 24 bits as
    // well. Reading it as 233 would give another hash.
    EXPECT_EQ(HashRaidName("\xE9"), int32_t((5381u * 33u) ^ uint32_t(int32_t(-23))));
}

namespace
{
// Which id of [first, last] holds 1, every other holding 0; -1 when that is not the case.
int32_t ChosenOf(const CStatsSteam& stats, int32_t nFirst, int32_t nLast)
{
    // -1 means both "none yet" and failure, which works because ids are not negative. A group of
    // zeros alone also ends as -1.
    int32_t nChosen = -1;
    for (int32_t n = nFirst; n <= nLast; ++n)
    {
        // An id that was never set fails here, so the survey has to write the zeros too.
        if (!stats.HasValue(n))
            return -1;
        if (stats.GetValue(n) == 1)
        {
            if (nChosen != -1)
                return -1;
            nChosen = n;
        }
        else if (stats.GetValue(n) != 0)
            return -1;
    }
    return nChosen;
}

// The branch, platform and language stay at the type's defaults, which the first survey test
// expects to give 230 and 242.
SHardwareFacts Facts()
{
    SHardwareFacts facts;
    facts.m_bHaveOsVersion = true;
    facts.m_bSurveyNumbering = true;
    facts.m_nOsMajor = 6;
    facts.m_nOsMinor = 1;
    facts.m_eProcessor = e_Processor_X64;
    facts.m_nTotalMemoryMb = 6000;
    return facts;
}
} // namespace

TEST(HardwareSurvey, EachGroupChoosesOneId)
{
    CStatsSteam stats;
    RunHardwareSurvey(&stats, Facts());
    EXPECT_EQ(ChosenOf(stats, 145, 149), 145);
    EXPECT_EQ(ChosenOf(stats, 150, 158), 154);
    EXPECT_EQ(ChosenOf(stats, 159, 165), 162);
    EXPECT_EQ(ChosenOf(stats, 230, 233), 230);
    EXPECT_EQ(ChosenOf(stats, 242, 253), 242);
}

TEST(HardwareSurvey, TablesOfMemoryOsBranchAndLanguage)
{
    // Upper bounds belong to the lower step: 1024 gives 159 and 1025 gives 160. A size of 0 is the
    // exception, giving 160 and not the lowest step.
    const struct
    {
        uint64_t nMb;
        int32_t nId;
    } memory[] = {{0, 160}, {1024, 159}, {1025, 160}, {4096, 161}, {8193, 163}, {32768, 164}, {32769, 165}};
    for (const auto& c : memory)
    {
        // A fresh object for each case keeps values set by the case before from satisfying
        // ChosenOf.
        CStatsSteam stats;
        SHardwareFacts facts = Facts();
        facts.m_nTotalMemoryMb = c.nMb;
        RunHardwareSurvey(&stats, facts);
        EXPECT_EQ(ChosenOf(stats, 159, 165), c.nId) << c.nMb;
    }
    // Versions without an id of their own, such as 10.1 and 4.0, fall to 158. So does 6.1 once the
    // survey numbering is off, though it gives 154 with it on.
    const struct
    {
        int32_t nMajor, nMinor;
        bool bNumbering;
        int32_t nId;
    } os[] = {{5, 0, true, 150}, {5, 2, true, 152}, {6, 3, true, 156}, {10, 0, true, 157},
              {10, 1, true, 158}, {6, 1, false, 158}, {4, 0, true, 158}};
    for (const auto& c : os)
    {
        CStatsSteam stats;
        SHardwareFacts facts = Facts();
        facts.m_nOsMajor = c.nMajor;
        facts.m_nOsMinor = c.nMinor;
        facts.m_bSurveyNumbering = c.bNumbering;
        RunHardwareSurvey(&stats, facts);
        EXPECT_EQ(ChosenOf(stats, 150, 158), c.nId) << c.nMajor << "." << c.nMinor;
    }
    // Without the platform the branch name is ignored. With it, the beta word may stand anywhere
    // in the name, an empty name counts like "public", and an unknown name gives 233.
    const struct
    {
        bool bPlatform;
        const char* pBranch;
        int32_t nId;
    } branches[] = {{false, "beta_branch", 230}, {true, "", 230},        {true, "my_beta_branch_2", 231},
                    {true, kInternalBranchWord, 232}, {true, "public", 230}, {true, "nightly", 233}};
    for (const auto& c : branches)
    {
        CStatsSteam stats;
        SHardwareFacts facts = Facts();
        facts.m_bHavePlatform = c.bPlatform;
        facts.m_sBranch = c.pBranch;
        RunHardwareSurvey(&stats, facts);
        EXPECT_EQ(ChosenOf(stats, 230, 233), c.nId) << c.pBranch;
    }
    // The ids are not the index plus an offset: 2 gives 245 and 7 gives 253. Indices outside 1 to
    // 11, negative ones included, give 242.
    const int32_t languages[][2] = {{0, 242}, {1, 243}, {2, 245}, {7, 253}, {11, 249}, {12, 242}, {-3, 242}};
    for (const auto& c : languages)
    {
        CStatsSteam stats;
        SHardwareFacts facts = Facts();
        facts.m_nLanguage = c[0];
        RunHardwareSurvey(&stats, facts);
        EXPECT_EQ(ChosenOf(stats, 242, 253), c[1]) << c[0];
    }
}

TEST(HardwareSurvey, NothingIsSetWithoutAnOsVersionOrStatistics)
{
    CStatsSteam stats;
    SHardwareFacts facts = Facts();
    // A missing system version stops the whole survey, including memory and language, which are
    // still filled in here.
    facts.m_bHaveOsVersion = false;
    RunHardwareSurvey(&stats, facts);
    EXPECT_EQ(stats.GetSetCalls(), 0);
    RunHardwareSurvey(nullptr, Facts());

    // The machine's own facts give one id per group.
    RunHardwareSurvey(&stats, 3);
    // On a machine that reports no system version the survey sets nothing, so there is no group to
    // check.
    if (stats.GetSetCalls() > 0)
    {
        EXPECT_NE(ChosenOf(stats, 145, 149), -1);
        EXPECT_EQ(ChosenOf(stats, 150, 158), 158);
        EXPECT_NE(ChosenOf(stats, 159, 165), -1);
        EXPECT_EQ(ChosenOf(stats, 242, 253), 244);
    }
}

namespace
{
class MainStatisticsStart : public apptest::CStartedGameTest
{
};
} // namespace

// The title screen's statistics start surveys this machine, in the language the resources were chosen in,
// after the version: one chosen id in each group, the language's among 242..253.
TEST_F(MainStatisticsStart, TheTitleScreensStatisticsStartSurveysTheMachineAndTheChosenLanguage)
{
    CStatsSteam& stats = CStatsSteam::Get();
    if (!ReadHardwareFacts(0).m_bHaveOsVersion)
        GTEST_SKIP() << "this machine reports no system version: the survey sets nothing";
    // The statistics object is shared by the process. Clearing it ensures that the values read
    // below come from this call.
    stats.Clear();
    ASSERT_TRUE(GetFrontDoorShell().pfnCheckStats);
    GetFrontDoorShell().pfnCheckStats(); // what the press-start screen calls
    EXPECT_EQ(stats.GetInt(133), 1) << "the version";
    EXPECT_NE(ChosenOf(stats, 145, 149), -1);
    EXPECT_NE(ChosenOf(stats, 150, 158), -1);
    EXPECT_NE(ChosenOf(stats, 159, 165), -1);
    EXPECT_EQ(ChosenOf(stats, 230, 233), 230) << "no platform branch here";
    // Entry i belongs to language i + 1: language 7 reads entry 6, which is 253.
    static constexpr int32_t kLanguageIds[11] = {243, 245, 244, 246, 250, 247, 253, 248, 252, 251, 249};
    const int32_t nLanguage = m_pGame->GetLanguageIndex();
    EXPECT_EQ(ChosenOf(stats, 242, 253), nLanguage >= 1 && nLanguage <= 11 ? kLanguageIds[nLanguage - 1] : 242);
}
