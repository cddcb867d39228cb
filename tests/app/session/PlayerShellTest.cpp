// The main game's services to the player characters: statistics reach the platform statistics (deaths by
// an NPC kind and the current raid's statistic named by the statistics tables), achievements the platform's.
#include "app/MainGame.h"
#include "game/data/StringId.h"
#include "game/levels/RaidInfo.h"
#include "game/player/PersoShell.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"

#include <gtest/gtest.h>

namespace
{
TEST(PlayerShell, StatisticsAndAchievementsReachThePlatformServices)
{
    ASSERT_EQ(CRaidInfo::Get().GetRaidCount(), 0) << "the test fills the raid table itself";
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CStatsSteam& stats = CStatsSteam::Get();
    const int32_t nDeaths = stats.GetValue(0);
    shell.AddOneToStatistic(0);
    EXPECT_EQ(stats.GetValue(0), nDeaths + 1);

    EXPECT_EQ(shell.GetKilledByStatistic(5), 7);
    EXPECT_EQ(shell.GetKilledByStatistic(27), 1);
    EXPECT_EQ(shell.GetKilledByStatistic(28), -1) << "no such NPC kind";

    EXPECT_EQ(shell.GetLevelStatistic(), -1) << "no raid is played";
    SRaidRecord raid;
    raid.sRaidId = "S00R02";
    ASSERT_TRUE(CRaidInfo::Get().AddRaid(raid, false, false));
    CRaidInfo::Get().SetCurrentRaidId(int32_t(HashStringId("S00R02")));
    EXPECT_EQ(shell.GetLevelStatistic(), 29);

    shell.TriggerAchievement(47);
    EXPECT_TRUE(CTrophy::IsUnlocked(47));

    UninstallPlayerShell();
    EXPECT_NE(&GetPersoShell(), &shell) << "the previous shell is back";
    CTrophy::Clear();
    CRaidInfo::Get().Reset();
    stats.SetValue(0, nDeaths);
}
} // namespace
