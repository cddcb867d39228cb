// The loopback back-end's user statistics, achievements and leaderboards (platform/steam/SteamUserStats.h).
//
// The client keeps a copy of the user's values once the hub has sent them; sets change the copy and mark
// the value, and a store sends the marked values and the achievements unlocked since the last store. The
// hub's answers are read on the "SteamHubReader" thread into queues under s_Lock and handed to the
// registered handlers inside SteamApiRunCallbacks (main thread).
#include "platform/steam/SteamUserStats.h"

#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamPC_local.h"

#include "platform/process/DebugOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
struct SStatValue
{
    uint8_t nKind = 0; // 0 integer, 1 float
    int32_t nInt = 0;
    float fFloat = 0.0f;
};
struct SAchievementState
{
    std::string sDisplay;
    bool bAchieved = false;
};
struct SPendingStats
{
    uint64_t nGameId = 0;
    int32_t nResult = 0;
    bool bStored = false; // a store's answer, else the values' arrival
};

// Everything below is under s_Lock (reader thread and main thread).
std::mutex s_Lock;
struct SUserStats
{
    bool bReceived = false;
    bool bSchema = false;
    std::map<std::string, SStatValue> stats;
    std::map<std::string, SAchievementState> achievements;
    std::set<std::string> changedStats;
    std::set<std::string> unlocked; // since the last store
    std::vector<SPendingStats> pending;
    std::vector<SSteamBoardResult> boardResults;
    std::map<uint32_t, std::vector<SSteamBoardEntry>> boardEntries; // by call; the last download's only
    std::map<uint32_t, int32_t> boardCalls;                         // call -> request kind, until answered
    std::vector<uint64_t> personaChanges;
    uint32_t nCallSerial = 0;
    FSteamStatsCallback pfnReceived = nullptr, pfnStored = nullptr;
    void* pReceivedContext = nullptr;
    void* pStoredContext = nullptr;
    FSteamBoardCallback pfnBoard = nullptr;
    void* pBoardContext = nullptr;
    FSteamPersonaCallback pfnPersona = nullptr;
    void* pPersonaContext = nullptr;
};
SUserStats s_Stats;

void PutU32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t n)
{
    PutU32(out, uint32_t(n));
    PutU32(out, uint32_t(n >> 32));
}
void PutText(std::vector<uint8_t>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}
void PutValue(std::vector<uint8_t>& out, const SStatValue& value)
{
    out.push_back(value.nKind);
    uint32_t nBits = uint32_t(value.nInt);
    if (value.nKind != 0)
        std::memcpy(&nBits, &value.fFloat, 4);
    PutU32(out, nBits);
}

// A bounded reader of one frame (the kind byte skipped).
class CFrameReader
{
public:
    explicit CFrameReader(const std::vector<uint8_t>& frame) : m_Frame(frame) {}
    bool Ok() const { return m_bOk; }
    bool AtEnd() const { return m_nAt == m_Frame.size(); }
    uint8_t U8() { const uint8_t* p = Take(1); return p ? *p : 0; }
    uint32_t U16() { const uint8_t* p = Take(2); return p ? uint32_t(p[0] | (p[1] << 8)) : 0; }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return p ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24) : 0;
    }
    uint64_t U64() { const uint64_t n = U32(); return n | (uint64_t(U32()) << 32); }
    std::string Text()
    {
        if (!m_bOk)
            return {};
        const void* pEnd = std::memchr(m_Frame.data() + m_nAt, 0, m_Frame.size() - m_nAt);
        if (!pEnd)
        {
            m_bOk = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_Frame.data() + m_nAt),
                      size_t(static_cast<const uint8_t*>(pEnd) - (m_Frame.data() + m_nAt)));
        m_nAt += s.size() + 1;
        return s;
    }
    SStatValue Value()
    {
        SStatValue value;
        value.nKind = U8() != 0 ? 1 : 0;
        const uint32_t nBits = U32();
        if (value.nKind == 0)
            value.nInt = int32_t(nBits);
        else
            std::memcpy(&value.fFloat, &nBits, 4);
        return value;
    }

private:
    const uint8_t* Take(size_t n)
    {
        if (!m_bOk || m_Frame.size() - m_nAt < n)
        {
            m_bOk = false;
            return nullptr;
        }
        const uint8_t* p = m_Frame.data() + m_nAt;
        m_nAt += n;
        return p;
    }
    const std::vector<uint8_t>& m_Frame;
    size_t m_nAt = 1;
    bool m_bOk = true;
};

uint32_t NextCall()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return ++s_Stats.nCallSerial;
}

uint32_t NextBoardCall(int32_t nKind)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    const uint32_t nCall = ++s_Stats.nCallSerial;
    s_Stats.boardCalls[nCall] = nKind;
    return nCall;
}

bool ValidName(const char* pName)
{
    return pName && pName[0] && std::strlen(pName) < 256;
}

// Under s_Lock: the achievement exists (every name without a schema).
bool KnownAchievementLocked(const std::string& sName)
{
    return !s_Stats.bSchema || s_Stats.achievements.count(sName) != 0;
}
} // namespace

uint32_t SteamGetAppId()
{
    return SteamApiIsRunning() ? kSteamAppId : 0;
}

void SteamRegisterUserStatsReceived(FSteamStatsCallback pfn, void* pContext)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Stats.pfnReceived = pfn;
    s_Stats.pReceivedContext = pContext;
}

void SteamRegisterUserStatsStored(FSteamStatsCallback pfn, void* pContext)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Stats.pfnStored = pfn;
    s_Stats.pStoredContext = pContext;
}

bool SteamRequestCurrentStats()
{
    if (!SteamApiIsRunning())
        return false;
    std::vector<uint8_t> body;
    PutU32(body, NextCall());
    return SteamHubSend(e_HubStatsRequest, body);
}

bool SteamGetStatInt(const char* pName, int32_t* pValue)
{
    if (!ValidName(pName) || !pValue)
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    const auto it = s_Stats.stats.find(pName);
    if (!s_Stats.bReceived || it == s_Stats.stats.end())
        return false;
    if (it->second.nKind == 0)
    {
        *pValue = it->second.nInt;
        return true;
    }
    // A float the hub keeps for an integer statistic: taken only when it is a number an int32 holds.
    const float fValue = it->second.fFloat;
    if (!std::isfinite(fValue) || fValue < -2147483648.0f || fValue >= 2147483648.0f)
    {
        char aText[192];
        std::snprintf(aText, sizeof(aText), "Steam loopback: the hub's value of %.64s is no integer (%g), refused\n",
                      pName, double(fValue));
        OutputDebugText(aText);
        return false;
    }
    *pValue = int32_t(fValue);
    return true;
}

bool SteamGetStatFloat(const char* pName, float* pValue)
{
    if (!ValidName(pName) || !pValue)
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    const auto it = s_Stats.stats.find(pName);
    if (!s_Stats.bReceived || it == s_Stats.stats.end())
        return false;
    const float fValue = it->second.nKind != 0 ? it->second.fFloat : float(it->second.nInt);
    if (!std::isfinite(fValue))
    {
        char aText[160];
        std::snprintf(aText, sizeof(aText), "Steam loopback: the hub's value of %.64s is not a number, refused\n", pName);
        OutputDebugText(aText);
        return false;
    }
    *pValue = fValue;
    return true;
}

static bool SetStat(const char* pName, const SStatValue& value)
{
    if (!SteamApiIsRunning() || !ValidName(pName))
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (!s_Stats.bReceived)
        return false;
    s_Stats.stats[pName] = value;
    s_Stats.changedStats.insert(pName);
    return true;
}

bool SteamSetStatInt(const char* pName, int32_t nValue)
{
    SStatValue value;
    value.nInt = nValue;
    return SetStat(pName, value);
}

bool SteamSetStatFloat(const char* pName, float fValue)
{
    SStatValue value;
    value.nKind = 1;
    value.fFloat = fValue;
    return SetStat(pName, value);
}

bool SteamGetAchievement(const char* pName, bool* pAchieved)
{
    if (!SteamApiIsRunning() || !ValidName(pName) || !pAchieved)
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (!s_Stats.bReceived)
        return false;
    const auto it = s_Stats.achievements.find(pName);
    *pAchieved = it != s_Stats.achievements.end() && it->second.bAchieved;
    return true;
}

bool SteamSetAchievement(const char* pName)
{
    if (!SteamApiIsRunning() || !ValidName(pName))
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (!s_Stats.bReceived || !KnownAchievementLocked(pName))
        return false;
    SAchievementState& state = s_Stats.achievements[pName];
    if (state.sDisplay.empty())
        state.sDisplay = pName;
    if (!state.bAchieved)
        s_Stats.unlocked.insert(pName);
    state.bAchieved = true;
    return true;
}

const char* SteamGetAchievementDisplayAttribute(const char* pName, const char* pKey)
{
    static std::string s_sAnswer; // main thread
    s_sAnswer.clear();
    if (ValidName(pName) && pKey && std::strcmp(pKey, "name") == 0)
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        const auto it = s_Stats.achievements.find(pName);
        if (it != s_Stats.achievements.end())
            s_sAnswer = it->second.sDisplay;
    }
    return s_sAnswer.c_str();
}

bool SteamStoreStats()
{
    if (!SteamApiIsRunning())
        return false;
    std::vector<uint8_t> body;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        if (!s_Stats.bReceived)
            return false;
        PutU32(body, ++s_Stats.nCallSerial);
        body.push_back(uint8_t(s_Stats.changedStats.size()));
        body.push_back(uint8_t(s_Stats.changedStats.size() >> 8));
        for (const std::string& sName : s_Stats.changedStats)
        {
            PutText(body, sName);
            PutValue(body, s_Stats.stats[sName]);
        }
        body.push_back(uint8_t(s_Stats.unlocked.size()));
        body.push_back(uint8_t(s_Stats.unlocked.size() >> 8));
        for (const std::string& sName : s_Stats.unlocked)
            PutText(body, sName);
        s_Stats.changedStats.clear();
        s_Stats.unlocked.clear();
    }
    return SteamHubSend(e_HubStatsStore, body);
}

bool SteamResetAllStats(bool bAchievementsToo)
{
    if (!SteamApiIsRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        for (auto& [sName, value] : s_Stats.stats)
        {
            value.nInt = 0;
            value.fFloat = 0.0f;
        }
        s_Stats.changedStats.clear();
        if (bAchievementsToo)
        {
            for (auto& [sName, state] : s_Stats.achievements)
                state.bAchieved = false;
            s_Stats.unlocked.clear();
        }
    }
    return SteamHubSend(e_HubStatsReset, std::vector<uint8_t>{uint8_t(bAchievementsToo ? 1 : 0)});
}

bool SteamIndicateAchievementProgress(const char* pName, uint32_t nCurrent, uint32_t nTarget)
{
    if (!SteamApiIsRunning() || !ValidName(pName))
        return false;
    std::vector<uint8_t> body;
    PutU32(body, nCurrent);
    PutU32(body, nTarget);
    PutText(body, pName);
    return SteamHubSend(e_HubAchievementProgress, body);
}

bool SteamHubSetAchievementSchema(const char* const* ppNamesAndDisplays, uint32_t nAchievements)
{
    std::vector<uint8_t> body{0};
    body.push_back(uint8_t(nAchievements));
    body.push_back(uint8_t(nAchievements >> 8));
    for (uint32_t i = 0; i < nAchievements; ++i)
    {
        PutText(body, ppNamesAndDisplays[2 * i]);
        PutText(body, ppNamesAndDisplays[2 * i + 1]);
    }
    return SteamHubSend(e_HubStatsControl, body);
}

bool SteamHubFailNextStore(int32_t nResult)
{
    std::vector<uint8_t> body{1};
    PutU32(body, uint32_t(nResult));
    return SteamHubSend(e_HubStatsControl, body);
}

bool SteamHubFailNextBoardRequest(int32_t nResult)
{
    std::vector<uint8_t> body{2};
    PutU32(body, uint32_t(nResult));
    return SteamHubSend(e_HubStatsControl, body);
}

void SteamRegisterBoardResults(FSteamBoardCallback pfn, void* pContext)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Stats.pfnBoard = pfn;
    s_Stats.pBoardContext = pContext;
}

void SteamRegisterPersonaChange(FSteamPersonaCallback pfn, void* pContext)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Stats.pfnPersona = pfn;
    s_Stats.pPersonaContext = pContext;
}

uint32_t SteamFindLeaderboard(const char* pName)
{
    if (!SteamApiIsRunning() || !ValidName(pName))
        return 0;
    const uint32_t nCall = NextBoardCall(e_SteamBoardFound);
    std::vector<uint8_t> body;
    PutU32(body, nCall);
    PutText(body, pName);
    return SteamHubSend(e_HubBoardFind, body) ? nCall : 0;
}

uint32_t SteamUploadLeaderboardScore(uint64_t nBoard, bool bForce, int32_t nScore, const int32_t* pDetails,
                                     int32_t nDetails)
{
    if (!SteamApiIsRunning() || nBoard == 0 || nDetails < 0 || nDetails > kSteamBoardMaxDetails ||
        (nDetails > 0 && !pDetails))
        return 0;
    const uint32_t nCall = NextBoardCall(e_SteamBoardUploaded);
    std::vector<uint8_t> body;
    PutU32(body, nCall);
    PutU64(body, nBoard);
    body.push_back(bForce ? 1 : 0);
    PutU32(body, uint32_t(nScore));
    body.push_back(uint8_t(nDetails));
    for (int32_t i = 0; i < nDetails; ++i)
        PutU32(body, uint32_t(pDetails[i]));
    return SteamHubSend(e_HubBoardUpload, body) ? nCall : 0;
}

uint32_t SteamDownloadLeaderboardEntries(uint64_t nBoard, uint8_t nMode, int32_t nFirst, int32_t nLast)
{
    if (!SteamApiIsRunning() || nBoard == 0 || nMode > e_SteamBoardFriends)
        return 0;
    const uint32_t nCall = NextBoardCall(e_SteamBoardDownloaded);
    std::vector<uint8_t> body;
    PutU32(body, nCall);
    PutU64(body, nBoard);
    body.push_back(nMode);
    PutU32(body, uint32_t(nFirst));
    PutU32(body, uint32_t(nLast));
    return SteamHubSend(e_HubBoardDownload, body) ? nCall : 0;
}

bool SteamGetBoardEntry(uint32_t nCall, int32_t nIndex, SSteamBoardEntry* pOut)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    const auto it = s_Stats.boardEntries.find(nCall);
    if (!pOut || it == s_Stats.boardEntries.end() || nIndex < 0 || size_t(nIndex) >= it->second.size())
        return false;
    *pOut = it->second[size_t(nIndex)];
    return true;
}

bool SteamUserStatsReadFrame(const std::vector<uint8_t>& frame)
{
    CFrameReader in(frame);
    if (frame[0] == e_HubStatsValues)
    {
        SPendingStats pending;
        in.U32(); // the request's call
        pending.nResult = int32_t(in.U32());
        const bool bSchema = in.U8() != 0;
        std::map<std::string, SStatValue> stats;
        const uint32_t nStats = in.U16();
        for (uint32_t i = 0; i < nStats && in.Ok(); ++i)
        {
            std::string sName = in.Text();
            stats[sName] = in.Value();
        }
        std::map<std::string, SAchievementState> achievements;
        const uint32_t nAchievements = in.U16();
        for (uint32_t i = 0; i < nAchievements && in.Ok(); ++i)
        {
            std::string sName = in.Text();
            SAchievementState& state = achievements[sName];
            state.sDisplay = in.Text();
            state.bAchieved = in.U8() != 0;
        }
        if (!in.Ok() || !in.AtEnd())
            return false;
        pending.nGameId = kSteamAppId;
        std::lock_guard<std::mutex> lock(s_Lock);
        if (pending.nResult == kSteamResultOK)
        {
            s_Stats.stats = std::move(stats);
            s_Stats.achievements = std::move(achievements);
            s_Stats.bSchema = bSchema;
            s_Stats.changedStats.clear();
            s_Stats.unlocked.clear();
            s_Stats.bReceived = true;
        }
        s_Stats.pending.push_back(pending);
        return true;
    }
    if (frame[0] == e_HubStatsStored)
    {
        SPendingStats pending;
        in.U32();
        pending.nResult = int32_t(in.U32());
        pending.nGameId = kSteamAppId;
        pending.bStored = true;
        if (!in.Ok() || !in.AtEnd())
            return false;
        std::lock_guard<std::mutex> lock(s_Lock);
        s_Stats.pending.push_back(pending);
        return true;
    }
    SSteamBoardResult result;
    result.nCall = in.U32();
    result.nResult = int32_t(in.U32());
    result.nBoard = in.U64();
    result.nEntryCount = int32_t(in.U32());
    result.bChanged = in.U8() != 0;
    const uint32_t nRows = in.U32();
    std::vector<SSteamBoardEntry> rows;
    for (uint32_t i = 0; i < nRows && in.Ok(); ++i)
    {
        SSteamBoardEntry entry;
        entry.nUser = in.U64();
        entry.nRank = int32_t(in.U32());
        entry.nScore = int32_t(in.U32());
        entry.nDetails = in.U8();
        if (entry.nDetails > kSteamBoardMaxDetails)
            return false;
        for (int32_t d = 0; d < entry.nDetails; ++d)
            entry.anDetails[d] = int32_t(in.U32());
        rows.push_back(entry);
    }
    if (!in.Ok() || !in.AtEnd())
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    const auto itCall = s_Stats.boardCalls.find(result.nCall);
    if (itCall == s_Stats.boardCalls.end())
        return false; // an answer to no request of ours
    result.nKind = itCall->second;
    s_Stats.boardCalls.erase(itCall);
    if (result.nKind == e_SteamBoardDownloaded)
    {
        s_Stats.boardEntries.clear();
        s_Stats.boardEntries[result.nCall] = std::move(rows);
    }
    s_Stats.boardResults.push_back(result);
    return true;
}

void SteamUserStatsPersonaArrived(uint64_t nUser)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Stats.personaChanges.push_back(nUser);
}

void SteamUserStatsRunCallbacks()
{
    std::vector<SPendingStats> pending;
    std::vector<SSteamBoardResult> boards;
    std::vector<uint64_t> personas;
    SUserStats handlers;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        pending.swap(s_Stats.pending);
        boards.swap(s_Stats.boardResults);
        personas.swap(s_Stats.personaChanges);
        handlers.pfnReceived = s_Stats.pfnReceived;
        handlers.pReceivedContext = s_Stats.pReceivedContext;
        handlers.pfnStored = s_Stats.pfnStored;
        handlers.pStoredContext = s_Stats.pStoredContext;
        handlers.pfnBoard = s_Stats.pfnBoard;
        handlers.pBoardContext = s_Stats.pBoardContext;
        handlers.pfnPersona = s_Stats.pfnPersona;
        handlers.pPersonaContext = s_Stats.pPersonaContext;
    }
    for (const SPendingStats& p : pending)
    {
        if (p.bStored && handlers.pfnStored)
            handlers.pfnStored(handlers.pStoredContext, p.nGameId, p.nResult);
        else if (!p.bStored && handlers.pfnReceived)
            handlers.pfnReceived(handlers.pReceivedContext, p.nGameId, p.nResult);
    }
    for (const SSteamBoardResult& result : boards)
        if (handlers.pfnBoard)
            handlers.pfnBoard(handlers.pBoardContext, result);
    for (uint64_t nUser : personas)
        if (handlers.pfnPersona)
            handlers.pfnPersona(handlers.pPersonaContext, nUser);
}

void SteamUserStatsShutdown()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    const SUserStats handlers = s_Stats;
    s_Stats = SUserStats{};
    // The handlers stay registered: their owners live on and may reach a new client.
    s_Stats.pfnReceived = handlers.pfnReceived;
    s_Stats.pReceivedContext = handlers.pReceivedContext;
    s_Stats.pfnStored = handlers.pfnStored;
    s_Stats.pStoredContext = handlers.pStoredContext;
    s_Stats.pfnBoard = handlers.pfnBoard;
    s_Stats.pBoardContext = handlers.pBoardContext;
    s_Stats.pfnPersona = handlers.pfnPersona;
    s_Stats.pPersonaContext = handlers.pPersonaContext;
}
