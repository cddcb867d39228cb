#pragma once
// CTrophy: the platform achievements (ids 0-48, API names in online/stats/StatisticTables.h). An award is kept
// here for the run whatever happens; with the platform it is asked whether the achievement is already
// achieved, sets it, writes the achievement's flag statistic and stores the statistics at once. An
// achievement the platform does not know is reported through the warning handler ("Achievement not
// configured: [name]: display name"), and no flag statistic is written. Main thread only.
#include <cstdint>
#include <map>

class CTrophy
{
public:
    static constexpr int32_t kUnlock = -1;

    // Unlocks the achievement (kUnlock), or keeps the progress of one counted in steps (nothing reaches
    // the platform then). A negative achievement number is ignored.
    static void Trigger(int32_t nAchievement, int32_t nProgress = kUnlock);
    static bool IsUnlocked(int32_t nAchievement);
    // The progress last given (kUnlock once unlocked); 0 for one never triggered.
    static int32_t GetProgress(int32_t nAchievement);
    // Forgets every achievement of the run (a new profile, tests).
    static void Clear();
    // Where the not-configured warning goes (the warning viewer, installed by the menus); null: the log.
    using FWarning = void (*)(const char* pText);
    static FWarning SetWarningHandler(FWarning pfn);
    // Awards that reached the platform in this run (set there, the flag written, stored).
    static int32_t GetPlatformAwards();

private:
    static std::map<int32_t, int32_t>& Achievements();
    static void AwardOnPlatform(int32_t nAchievement);
};
