// The platform statistics: the local table, its mirror on the platform, the store cadence, and the
// achievement progress notices and combined kill achievements that integer changes drive.
#include "online/stats/StatsSteam.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "online/stats/AchievementProgress.h"
#include "online/stats/StatisticTables.h"
#include "online/stats/Trophy.h"
#include "platform/process/CallTrace.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// The context is the object that Create registered, so the cast is right only while that
// registration stands; the destructor withdraws it.
void OnReceivedThunk(void* pContext, uint64_t nGameId, int32_t nResult)
{
    static_cast<CStatsSteam*>(pContext)->OnStatsReceived(nGameId, nResult);
}

void OnStoredThunk(void* pContext, uint64_t nGameId, int32_t nResult)
{
    static_cast<CStatsSteam*>(pContext)->OnStatsStored(nGameId, nResult);
}

// Both are needed: a running client with no logged-on user counts as no platform, and values then
// stay in the local table.
bool PlatformReady()
{
    return SteamApiIsRunning() && SteamIsLoggedOn();
}

CStatsSteam::FSystemSurvey s_pfnSystemSurvey = nullptr; // main thread
} // namespace

// Returns the hook that was installed before, so a caller can put it back afterwards. Null
// switches the survey off.
CStatsSteam::FSystemSurvey CStatsSteam::SetSystemSurvey(FSystemSurvey pfn)
{
    const FSystemSurvey pfnPrevious = s_pfnSystemSurvey;
    s_pfnSystemSurvey = pfn;
    return pfnPrevious;
}

// The buffer must hold at least 256 characters, whatever the text. A result of 256 or more means
// the text was cut, and a negative one that formatting failed.
int FormatString256(char* pBuffer, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const int n = std::vsnprintf(pBuffer, 256, pFormat, args);
    va_end(args);
    return n;
}

CStatsSteam::CStatsSteam() = default;

CStatsSteam::~CStatsSteam()
{
    // An object that Create never attached has nothing registered. For an attached one, the debug
    // menu holds addresses inside m_aEntries and the platform holds this pointer, so both must let
    // go before the memory does.
    if (m_bAttached)
    {
        for (int32_t i = 0; i < kStatCount; ++i)
            if (GetKind(i) == e_KindFloat)
                GetDebugMenu().RemoveValue(&m_aEntries[i].fFloat);
        SteamRegisterUserStatsReceived(nullptr, nullptr);
        SteamRegisterUserStatsStored(nullptr, nullptr);
    }
}

CStatsSteam& CStatsSteam::Get()
{
    static CStatsSteam s_Stats; // main thread
    return s_Stats;
}

CStatsSteam& CStatsSteam::Create()
{
    CStatsSteam& stats = Get();
    // Create may be called again: registration and menu entries happen once, while the application
    // id, the request and the store state below are renewed each time.
    if (!stats.m_bAttached)
    {
        SteamRegisterUserStatsReceived(&OnReceivedThunk, &stats);
        SteamRegisterUserStatsStored(&OnStoredThunk, &stats);
        stats.m_bAttached = true;
        // The play times on the debug menu under their platform names, to be read.
        for (int32_t i = 0; i < kStatCount; ++i)
            if (GetKind(i) == e_KindFloat)
                GetDebugMenu().AddValue(&stats.m_aEntries[i].fFloat, GetApiName(i), kDebugMenuStep);
    }
    // Set before the request, because OnStatsReceived drops an answer whose game id differs from
    // this one.
    stats.m_nAppId = SteamGetAppId();
    if (PlatformReady())
        SteamRequestCurrentStats();
    else
        LogPrintf("Statistics: no platform, the values are kept locally\n");
    stats.m_fStoreTimer = 0.0f;
    stats.m_bDirty = false;
    return stats;
}

const char* CStatsSteam::GetApiName(int32_t nStat)
{
    return GetStatisticApiName(nStat);
}

int32_t CStatsSteam::GetKind(int32_t nStat)
{
    return GetStatisticKind(nStat);
}

// A linear, case-sensitive search over the whole table. Null and empty names return -1 before any
// comparison.
int32_t CStatsSteam::FindStatistic(const char* pName)
{
    if (!pName || !pName[0])
        return -1;
    for (int32_t i = 0; i < kStatCount; ++i)
        if (std::strcmp(GetStatisticApiName(i), pName) == 0)
            return i;
    return -1;
}

// ---- the platform ----

void CStatsSteam::Refresh()
{
    if (PlatformReady())
        SteamRequestCurrentStats();
    m_bDirty = false;
}

void CStatsSteam::OnStatsReceived(uint64_t nGameId, int32_t nResult)
{
    // Answers for another game are dropped, and so are all answers while the id is still 0, as it
    // is before Create.
    if (nGameId != m_nAppId || m_nAppId == 0)
        return;
    if (nResult != kSteamResultOK)
    {
        DebugPrintf("RequestStats - failed, %d\n", nResult);
        return;
    }
    DebugPrintf("Received stats and achievements from Steam\n");
    // Platform values replace the local ones in place. A statistic that cannot be read keeps its
    // local value. bSet is left alone and CheckProgress is not run, so loading saved values
    // neither makes HasValue true nor shows notices.
    for (int32_t i = 0; i < kStatCount; ++i)
    {
        SEntry& entry = m_aEntries[i];
        // Kinds 1 and 2 both take the float branch, so an average rate is read as a float.
        if (GetKind(i) == e_KindInt)
        {
            int32_t n = 0;
            if (SteamGetStatInt(GetApiName(i), &n))
                entry.nInt = n;
        }
        else
        {
            float f = 0.0f;
            if (SteamGetStatFloat(GetApiName(i), &f))
                entry.fFloat = f;
        }
    }
    m_bReceived = true;
}

void CStatsSteam::OnStatsStored(uint64_t nGameId, int32_t nResult)
{
    if (nGameId != m_nAppId || m_nAppId == 0)
        return;
    if (nResult == kSteamResultOK)
        DebugPrintf("StoreStats - success\n");
    else if (nResult == kSteamResultInvalidParam)
    {
        DebugPrintf("StoreStats - some failed to validate\n");
        // Every value again as the platform keeps it: the refused values are asked for again (the local
        // cache of the platform's client may still hold them until its answer).
        SteamRequestCurrentStats();
    }
    else
        DebugPrintf("StoreStats - failed, %d\n", nResult);
}

// The dirty flag is raised only when the platform accepted the value, so changes made without it
// do not start a timed store.
void CStatsSteam::HandInt(int32_t nStat)
{
    if (PlatformReady() && SteamSetStatInt(GetApiName(nStat), m_aEntries[nStat].nInt))
        m_bDirty = true;
}

void CStatsSteam::HandFloat(int32_t nStat)
{
    if (PlatformReady() && SteamSetStatFloat(GetApiName(nStat), m_aEntries[nStat].fFloat))
        m_bDirty = true;
}

void CStatsSteam::Update(float fSeconds)
{
    // The timer runs while nothing is dirty too. After 400 quiet seconds the first change is
    // stored at the next Update; a change 10 seconds after a store waits about 290 more.
    m_fStoreTimer += fSeconds;
    if (m_bDirty && m_fStoreTimer >= m_fStoreInterval)
        Store();
}

void CStatsSteam::Store()
{
    TraceCall("CStatsSteam::Store");
    // Before the first answer the version entry can be 0 simply because nothing was read yet.
    // Going on would take that for an older table and reset the player's saved statistics. The
    // dirty flag and timer stay as they are, so Update tries again.
    if (!m_bReceived)
        return;
    if (m_aEntries[kVersionStat].nInt != 1)
    {
        // Values of an older table: every statistic starts again from 0 (achievements kept).
        SteamResetAllStats(false);
        // The local table is cleared along with the platform's so the two agree. The version entry
        // goes to 0 as well; StartSession is what writes 1 into it.
        for (SEntry& entry : m_aEntries)
        {
            entry.nInt = 0;
            entry.fFloat = 0.0f;
        }
    }
    SteamStoreStats();
    // Cleared as soon as the store is asked for; the outcome arrives later in OnStatsStored.
    m_fStoreTimer = 0.0f;
    m_bDirty = false;
}

// ---- values ----

void CStatsSteam::AddFloat(int32_t nStat, float fValue)
{
    if (!Valid(nStat))
        return;
    // An entry has separate integer and float fields and the kind is not checked here, so callers
    // must use the functions that match the statistic's kind. Float changes run no progress check.
    m_aEntries[nStat].fFloat += fValue;
    m_aEntries[nStat].bSet = true;
    HandFloat(nStat);
}

void CStatsSteam::SetFloat(int32_t nStat, float fValue)
{
    if (!Valid(nStat))
        return;
    m_aEntries[nStat].fFloat = fValue;
    m_aEntries[nStat].bSet = true;
    HandFloat(nStat);
}

float CStatsSteam::GetFloat(int32_t nStat) const
{
    return Valid(nStat) ? m_aEntries[nStat].fFloat : 0.0f;
}

void CStatsSteam::AddInt(int32_t nStat, int32_t nValue)
{
    if (!Valid(nStat))
        return;
    const int32_t nOld = m_aEntries[nStat].nInt;
    m_aEntries[nStat].nInt = nOld + nValue;
    m_aEntries[nStat].bSet = true;
    HandInt(nStat);
    // Runs after the new value is in the table, because CheckCombined reads the kill counts back
    // through GetInt.
    CheckProgress(nStat, nOld, m_aEntries[nStat].nInt);
}

void CStatsSteam::SetInt(int32_t nStat, int32_t nValue)
{
    if (!Valid(nStat))
        return;
    const int32_t nOld = m_aEntries[nStat].nInt;
    m_aEntries[nStat].nInt = nValue;
    m_aEntries[nStat].bSet = true;
    HandInt(nStat);
    CheckProgress(nStat, nOld, nValue);
}

int32_t CStatsSteam::GetInt(int32_t nStat) const
{
    return Valid(nStat) ? m_aEntries[nStat].nInt : 0;
}

void CStatsSteam::SetValue(int32_t nStat, int32_t nValue)
{
    SetInt(nStat, nValue);
    ++m_nSetCalls;
}

bool CStatsSteam::HasValue(int32_t nStat) const
{
    return Valid(nStat) && m_aEntries[nStat].bSet;
}

void CStatsSteam::AddOne(const char* pName)
{
    const int32_t nStat = FindStatistic(pName);
    if (nStat >= 0)
    {
        AddOne(nStat);
        return;
    }
    // A null name is logged as "(null)", since a std::string cannot be built from a null pointer.
    // The set's insert reports true only the first time, which keeps a call repeated each frame
    // from flooding the log.
    const std::string sName = pName ? pName : "(null)";
    if (m_UnknownNames.insert(sName).second)
        LogPrintf("CStatsSteam: no statistic is named \"%s\", not counted\n", sName.c_str());
}

void CStatsSteam::Clear()
{
    // Entries are reset in place, so the addresses given to the debug menu stay valid. The
    // platform registration, the last notice and the level, death and store counters are kept.
    for (SEntry& entry : m_aEntries)
        entry = SEntry{};
    m_nSetCalls = 0;
    // Nothing of the platform's values is held any more: the next values are those it answers.
    m_bReceived = false;
    m_bDirty = false;
    m_fStoreTimer = 0.0f;
}

// ---- progress ----

void CStatsSteam::ShowAchievementProgress(int32_t nAchievement, int32_t nCurrent, int32_t nTarget)
{
    const char* pName = GetAchievementApiName(nAchievement);
    DebugPrintf("Achievement: %s [%d / %d]\n", pName ? pName : "?", nCurrent, nTarget);
    // The notice is remembered even without the platform, so the getters still report it.
    m_nLastNotice = nAchievement;
    m_nLastNoticeValue = nCurrent;
    m_nLastNoticeTarget = nTarget;
    if (pName && PlatformReady())
        SteamIndicateAchievementProgress(pName, uint32_t(nCurrent), uint32_t(nTarget));
}

void CStatsSteam::CheckProgress(int32_t nStat, int32_t nOld, int32_t nNew)
{
    // Setting the same value again crosses nothing. Without game data there are no targets, so
    // neither notices nor combined awards happen.
    if (nOld == nNew)
        return;
    const IAchievementGameData* pData = CAchievementProgress::GetGameData();
    if (!pData)
        return;
    for (int32_t nRow = 0; nRow < kLinkCount; ++nRow)
    {
        const SStatAchievementLink& link = GetStatAchievementLink(nRow);
        const int32_t nTarget = pData->GetInfoTarget(link.nAchievement);
        // A combined row names no statistic of its own. It concerns this change if one of its
        // entries belongs to a category whose kill statistic is the changed one; one match is
        // enough, as CheckCombined goes through all entries itself.
        if (link.nStat < 0)
        {
            const int32_t nEntries = pData->GetInfoEntryCount(link.nAchievement);
            for (int32_t e = 0; e < nEntries; ++e)
            {
                const int32_t nCategory = pData->GetNpcCategory(pData->GetInfoEntryName(link.nAchievement, e));
                if (nCategory != kNoCategory && pData->GetCategoryKillStatistic(nCategory) == nStat)
                {
                    CheckCombined(link.nAchievement, nTarget, link.nMode);
                    break;
                }
            }
            continue;
        }
        if (link.nStat != nStat || nTarget <= 0 || nNew >= nTarget)
            continue;
        // A notice each time the value crosses a quarter of the target (not the target itself).
        const float fOld = float(nOld) / float(nTarget), fNew = float(nNew) / float(nTarget);
        // With a target of 100, going from 20 to 30 gives 0.20 < 0.25 <= 0.30 and one notice.
        // Going from 20 to 80 also shows one, because the loop stops at the first quarter crossed.
        // The k = 0 step matches only when the old value was negative.
        for (int32_t k = 0; k < 4; ++k)
        {
            const float x = float(k) / 4.0f;
            if (fOld < x && x <= fNew)
            {
                ShowAchievementProgress(link.nAchievement, nNew, nTarget);
                break;
            }
        }
    }
}

void CStatsSteam::CheckCombined(int32_t nAchievement, int32_t nTarget, int32_t nMode)
{
    const IAchievementGameData* pData = CAchievementProgress::GetGameData();
    if (!pData || nTarget < 0)
        return;
    int32_t nSum = 0;
    bool bAny = false;
    const int32_t nEntries = pData->GetInfoEntryCount(nAchievement);
    for (int32_t e = 0; e < nEntries; ++e)
    {
        const int32_t nCategory = pData->GetNpcCategory(pData->GetInfoEntryName(nAchievement, e));
        if (nCategory == kNoCategory)
            continue;
        const int32_t nValue = GetInt(pData->GetCategoryKillStatistic(nCategory));
        bAny = true;
        // Mode 1 awards as soon as the running sum is enough: with a target of 100, kills of 60
        // and 45 reach 105 at the second entry. In mode 0 one low category ends the check: with a
        // target of 10, kills of 12 and 7 fail at the 7.
        if (nMode == 1)
        {
            nSum += nValue;
            if (nSum >= nTarget)
            {
                CTrophy::Trigger(nAchievement);
                return;
            }
        }
        else if (nValue < nTarget)
            return;
    }
    // bAny prevents an award when no entry had a known category and so nothing was compared.
    if (nMode == 0 && bAny)
        CTrophy::Trigger(nAchievement);
}

// ---- sessions and levels ----

void CStatsSteam::StartSession()
{
    SetInt(kVersionStat, 1);
    // Exactly 1000000 is kept. The reset goes through SetFloat so that the platform receives the 0
    // too.
    for (int32_t i = kFirstTimePlayed; i <= kLastTimePlayed; ++i)
        if (GetFloat(i) > kTimePlayedLimit)
            SetFloat(i, 0.0f);
    if (s_pfnSystemSurvey)
        s_pfnSystemSurvey(*this);
}

void CStatsSteam::RegisterDeath(float fX, float fY, float fZ)
{
    // Only the latest position is kept; earlier deaths survive just in the count.
    ++m_nDeathRecords;
    m_afLastDeath[0] = fX;
    m_afLastDeath[1] = fY;
    m_afLastDeath[2] = fZ;
}

void CStatsSteam::LevelStart()
{
    TraceCall("CStatsSteam::LevelStart");
    ++m_nLevelStarts;
    Store();
}

void CStatsSteam::LevelEnd()
{
    TraceCall("CStatsSteam::LevelEnd");
}

void CStatsSteam::RequestStore()
{
    TraceCall("CStatsSteam::RequestStore");
    // Counts requests, including those where Store returns early because no values have arrived.
    ++m_nStoreRequests;
    Store();
}
