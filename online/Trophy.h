#pragma once
// CTrophy: the platform achievements. The platform's store comes with the online services; until then the
// achievements unlocked in this run are kept here, so that the game's calls are kept and can be read back.
// Main thread only.
#include <cstdint>
#include <map>

class CTrophy
{
public:
    static constexpr int32_t kUnlock = -1;

    // Unlocks the achievement (kUnlock), or sets the progress of one counted in steps. A negative
    // achievement number is ignored.
    static void Trigger(int32_t nAchievement, int32_t nProgress = kUnlock);
    static bool IsUnlocked(int32_t nAchievement);
    // The progress last given (kUnlock once unlocked); 0 for one never triggered.
    static int32_t GetProgress(int32_t nAchievement);
    // Forgets every achievement (a new profile, tests).
    static void Clear();

private:
    static std::map<int32_t, int32_t>& Achievements();
};
