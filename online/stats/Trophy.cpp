/*
 * Keeps a map of achievement progress for the run and passes unlocks on to the platform. Trigger
 * records the value first, then hands an unlock to AwardOnPlatform, which may stop at several
 * points without undoing the record. A successful award writes its flag through CStatsSteam, whose
 * kill checks in turn call Trigger, so the two classes call each other.
 */
#include "online/stats/Trophy.h"

#include "engine/foundation/debug/Log.h"
#include "online/stats/StatisticTables.h"
#include "online/stats/StatsSteam.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"

namespace
{
CTrophy::FWarning s_pfnWarning = nullptr; // main thread
int32_t s_nPlatformAwards = 0;            // main thread
} // namespace

std::map<int32_t, int32_t>& CTrophy::Achievements()
{
    static std::map<int32_t, int32_t> s_achievements; // main thread
    return s_achievements;
}

CTrophy::FWarning CTrophy::SetWarningHandler(FWarning pfn)
{
    const FWarning pfnPrevious = s_pfnWarning;
    s_pfnWarning = pfn;
    return pfnPrevious;
}

int32_t CTrophy::GetPlatformAwards()
{
    return s_nPlatformAwards;
}

void CTrophy::Trigger(int32_t nAchievement, int32_t nProgress)
{
    if (nAchievement < 0)
    {
        LogPrintf("CTrophy::Trigger: achievement %d ignored\n", nAchievement);
        return;
    }
    int32_t& nValue = Achievements()[nAchievement];
    // Later progress cannot replace an unlock, but a repeated unlock still goes to the platform,
    // so an award made while it was not running can get there later.
    if (nValue != kUnlock) // an unlocked achievement stays unlocked
        nValue = nProgress;
    if (nProgress == kUnlock)
        AwardOnPlatform(nAchievement);
}

void CTrophy::AwardOnPlatform(int32_t nAchievement)
{
    const char* pName = GetAchievementApiName(nAchievement);
    if (!pName || !SteamApiIsRunning())
        return;
    bool bAchieved = false;
    // A failed query and an achievement already held both end here, which stops repeated triggers
    // from storing again.
    if (!SteamGetAchievement(pName, &bAchieved) || bAchieved)
        return;
    if (!SteamSetAchievement(pName))
    {
        char aText[256];
        FormatString256(aText, "Achievement not configured: [%s]: %s", pName,
                        SteamGetAchievementDisplayAttribute(pName, "name"));
        if (s_pfnWarning)
            s_pfnWarning(aText);
        else
            LogPrintf("%s\n", aText);
        return;
    }
    const int32_t nFlag = GetAchievementFlagStatistic(nAchievement);
    // 254 means no flag. SetInt must come before the store below so that the flag goes up with the
    // achievement.
    if (nFlag != kNoFlagStatistic)
        CStatsSteam::Get().SetInt(nFlag, 1);
    // Stores directly, not through CStatsSteam::Store, so that class's dirty flag and timer are
    // unchanged.
    SteamStoreStats();
    ++s_nPlatformAwards;
    LogPrintf("Achievement %s unlocked\n", pName);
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
