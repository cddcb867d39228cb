#pragma once
// The build-time tables that tie the platform statistics and achievements together.
#include <cstdint>

constexpr int32_t kStatisticCount = 254;
constexpr int32_t kAchievementCount = 49;
constexpr int32_t kStatAchievementLinkCount = 15;
constexpr int32_t kNoFlagStatistic = 254;

// A statistic-bound achievement: the statistic (-1 for a combined kill achievement), the achievement and,
// for a combined row, its mode (1 the categories' kills summed, 0 each category on its own).
struct SStatAchievementLink
{
    int32_t nStat;
    int32_t nAchievement;
    int32_t nMode;
};

// The statistic's API name; null outside 0..253.
const char* GetStatisticApiName(int32_t nStat);
// 0 integer, 1 float (the play times, 136-143).
int32_t GetStatisticKind(int32_t nStat);
// The achievement's API name; null outside 0..48.
const char* GetAchievementApiName(int32_t nAchievement);
// The statistic set to 1 when the achievement is unlocked (254 none).
int32_t GetAchievementFlagStatistic(int32_t nAchievement);
const SStatAchievementLink& GetStatAchievementLink(int32_t nRow);
