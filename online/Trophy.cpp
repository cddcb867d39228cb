/*
 * Keeps achievement progress in one process-wide map, built on first use, in which the value
 * kUnlock (-1) marks an unlocked entry.
 */
#include "online/Trophy.h"

#include "engine/foundation/debug/Log.h"

std::map<int32_t, int32_t>& CTrophy::Achievements()
{
    static std::map<int32_t, int32_t> s_achievements; // main thread
    return s_achievements;
}

void CTrophy::Trigger(int32_t nAchievement, int32_t nProgress)
{
    if (nAchievement < 0)
    {
        LogPrintf("CTrophy::Trigger: achievement %d ignored\n", nAchievement);
        return;
    }
    // A new entry starts at 0. Trigger(5, 3) stores 3, Trigger(5) then stores -1, and a later
    // Trigger(5, 4) changes nothing.
    int32_t& nValue = Achievements()[nAchievement];
    if (nValue != kUnlock) // an unlocked achievement stays unlocked
        nValue = nProgress;
}

bool CTrophy::IsUnlocked(int32_t nAchievement)
{
    const auto it = Achievements().find(nAchievement);
    return it != Achievements().end() && it->second == kUnlock;
}

int32_t CTrophy::GetProgress(int32_t nAchievement)
{
    const auto it = Achievements().find(nAchievement);
    return it == Achievements().end() ? 0 : it->second;
}

void CTrophy::Clear()
{
    Achievements().clear();
}
