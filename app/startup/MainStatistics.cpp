/*
 * Turns NPC kinds, raid names, machine facts and finished sessions into numeric statistic ids. The
 * kind and raid lookups use tables filled by the first query at the latest and answer with an id
 * or -1, while the survey writes into the statistics object, setting one id per group to 1. The
 * survey and the session reward are handed to other modules as a callback and an object, so their
 * work happens when those modules call them, not at installation. The survey's language waits in a
 * file-scope variable until then.
 */
#include "app/startup/MainStatistics.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/session/GameSession.h"
#include "net/session/NetworkSessions.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "platform/process/SystemInfo.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// [SECTION] NPC kinds and raids
// ---------------------------------------------------------------------------------------------

namespace
{

struct SKindRow
{
    int32_t m_nKilledBy;
    int32_t m_nKill;
};

SKindRow s_aKindRows[kNpcKindCount];
bool s_bKindRowsReady = false;

// Indexed by kind, so row order matters: kind 0 gives 4 and 103, kind 27 gives 1 and 100. The ids
// follow no single formula, and moving a row would credit another kind's statistics.
constexpr SKindRow kKindTable[kNpcKindCount] = {
    {4, 103},   {6, 102},   {3, 101},   {8, 106},   {5, 104},   {7, 105},   {17, 115},
    {18, 116},  {20, 118},  {23, 121},  {24, 122},  {21, 119},  {22, 120},  {9, 107},
    {10, 108},  {15, 113},  {16, 114},  {11, 109},  {12, 110},  {13, 111},  {14, 112},
    {25, 123},  {26, 124},  {240, 236}, {241, 237}, {238, 234}, {239, 235}, {1, 100},
};

struct SRaidPair
{
    int32_t m_nKey;
    int32_t m_nStatId;
};

struct SRaidTable
{
    SRaidPair m_aPairs[kRaidStatisticCount];
    SRaidTable()
    {
        // Seasons 0..5 with 5, 16, 10, 9, 20 and 9 raids; ids from 28 on, in name order.
        static constexpr int32_t kRaidsPerSeason[6] = {5, 16, 10, 9, 20, 9};
        // Ids run on across the seasons without a gap: S00R01 is 28, S01R01 is 28 + 5 = 33 and
        // S05R09 is 96. A raid inserted in an earlier season shifts all later ids. The season
        // counts must add up to kRaidStatisticCount, because n indexes the array without a check.
        int32_t nId = 28, n = 0;
        for (int32_t nSeason = 0; nSeason < 6; ++nSeason)
        {
            for (int32_t nRaid = 1; nRaid <= kRaidsPerSeason[nSeason]; ++nRaid)
            {
                char aName[16];
                std::snprintf(aName, sizeof aName, "S%02dR%02d", nSeason, nRaid);
                m_aPairs[n++] = {HashRaidName(aName), nId++};
            }
        }
    }
};

const SRaidTable& GetRaidTable()
{
    // Built by the first lookup; the language guarantees a single construction even if several
    // threads arrive together.
    static const SRaidTable s_table;
    return s_table;
}

} // namespace

void CNpcKindStats::Init()
{
    for (int32_t n = 0; n < kNpcKindCount; ++n)
        s_aKindRows[n] = kKindTable[n];
    s_bKindRowsReady = true;
}

int32_t CNpcKindStats::GetKilledBy(int32_t nKind)
{
    // The first query fills the rows if Init has not run yet; without this the zero-initialised
    // rows would answer 0 for a valid kind.
    if (!s_bKindRowsReady)
        Init();
    return (nKind >= 0 && nKind < kNpcKindCount) ? s_aKindRows[nKind].m_nKilledBy : -1;
}

int32_t CNpcKindStats::GetKill(int32_t nKind)
{
    if (!s_bKindRowsReady)
        Init();
    return (nKind >= 0 && nKind < kNpcKindCount) ? s_aKindRows[nKind].m_nKill : -1;
}

int32_t HashRaidName(const char* pName)
{
    // Unsigned arithmetic wraps modulo 2^32 on overflow. A null or empty name returns the seed
    // 5381, and "S" gives 177573 ^ 83 = 177654. Going through signed char makes a byte of 0x80 or
    // more flip the upper 24 bits too, whatever the platform's plain char is.
    uint32_t h = 5381;
    for (const char* p = pName; p && *p; ++p)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int32_t>(h);
}

int32_t FindRaidStatistic(int32_t nRaidKey)
{
    // Scans in table order, so if two names shared a hash the earlier raid would win.
    for (const SRaidPair& pair : GetRaidTable().m_aPairs)
        if (pair.m_nKey == nRaidKey)
            return pair.m_nStatId;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] hardware survey
// ---------------------------------------------------------------------------------------------

namespace
{

void SetGroup(CStatsSteam* pStats, int32_t nFirst, int32_t nLast, int32_t nChosen)
{
    // Both ends are included. Writing the zeros as well clears a choice left by an earlier survey;
    // an nChosen outside the range would leave the whole group at 0.
    for (int32_t nId = nFirst; nId <= nLast; ++nId)
        pStats->SetValue(nId, nId == nChosen ? 1 : 0);
}

} // namespace

SHardwareFacts ReadHardwareFacts(int32_t nLanguageIndex)
{
    SHardwareFacts facts;
    facts.m_nLanguage = nLanguageIndex;
    SSystemInfo info;
    ReadSystemInfo(&info);
    // m_bSurveyNumbering keeps its default of false, so the survey files this machine's system
    // under 158 whatever version is read.
    facts.m_bHaveOsVersion = info.m_bHaveVersion;
    facts.m_nOsMajor = info.m_nVersionMajor;
    facts.m_nOsMinor = info.m_nVersionMinor;
    const char* pMachine = info.m_aMachine;
    if (std::strcmp(pMachine, "x86_64") == 0)
        facts.m_eProcessor = e_Processor_X64;
    else if (std::strncmp(pMachine, "arm", 3) == 0 || std::strncmp(pMachine, "aarch64", 7) == 0)
        facts.m_eProcessor = e_Processor_Arm;
    else if (std::strcmp(pMachine, "ia64") == 0)
        facts.m_eProcessor = e_Processor_Itanium;
    else if (pMachine[0] == 'i' && pMachine[1] && std::strcmp(pMachine + 2, "86") == 0)
        facts.m_eProcessor = e_Processor_X86;
    facts.m_nTotalMemoryMb = info.m_nTotalMemoryMb;
    facts.m_nMemoryLoadPercent = info.m_nMemoryLoadPercent;
    // The platform client is not running here: it reports no branch.
    facts.m_bHavePlatform = false;
    return facts;
}

void RunHardwareSurvey(CStatsSteam* pStats, const SHardwareFacts& facts)
{
    if (!pStats || !facts.m_bHaveOsVersion)
        return;
    DebugPrintf("There is  %d percent of memory in use.\n", facts.m_nMemoryLoadPercent);

    static constexpr int32_t kProcessorIds[5] = {145, 146, 147, 148, 149};
    // A processor value outside 0..4 counts as e_Processor_Other, which keeps the array index in
    // range.
    const int32_t nProcessor = (facts.m_eProcessor >= 0 && facts.m_eProcessor <= 4) ? facts.m_eProcessor : 4;
    SetGroup(pStats, 145, 149, kProcessorIds[nProcessor]);

    // With survey numbering, 5.1 gives 151, 6.1 gives 154 and 10.0 gives 157; a pair not listed,
    // such as 6.4, stays at 158.
    int32_t nOs = 158;
    const int32_t nMajor = facts.m_nOsMajor, nMinor = facts.m_nOsMinor;
    if (!facts.m_bSurveyNumbering)
        nOs = 158;
    else if (nMajor == 5 && nMinor >= 0 && nMinor <= 2)
        nOs = 150 + nMinor;
    else if (nMajor == 6 && nMinor >= 0 && nMinor <= 3)
        nOs = 153 + nMinor;
    else if (nMajor == 10 && nMinor == 0)
        nOs = 157;
    SetGroup(pStats, 150, 158, nOs);

    const uint64_t nMb = facts.m_nTotalMemoryMb;
    int32_t nMemory = 165;
    // Unknown memory shares id 160 with sizes from 1025 to 2048 MB. The upper limits are
    // inclusive: 16384 gives 163, 16385 gives 164, and anything above 32768 keeps 165.
    if (nMb == 0)
        nMemory = 160;
    else if (nMb <= 1024)
        nMemory = 159;
    else if (nMb <= 2048)
        nMemory = 160;
    else if (nMb <= 4096)
        nMemory = 161;
    else if (nMb <= 8192)
        nMemory = 162;
    else if (nMb <= 16384)
        nMemory = 163;
    else if (nMb <= 32768)
        nMemory = 164;
    SetGroup(pStats, 159, 165, nMemory);

    // Only the first 128 characters are searched, and the first matching word wins: a name
    // containing both "beta_branch" and "public" gives 231. A name with none of the words stays at
    // 233.
    const std::string sBranch = facts.m_sBranch.substr(0, 128);
    int32_t nBranch = 233;
    if (!facts.m_bHavePlatform || sBranch.empty())
        nBranch = 230;
    else if (sBranch.find("beta_branch") != std::string::npos)
        nBranch = 231;
    else if (sBranch.find(kInternalBranchWord) != std::string::npos)
        nBranch = 232;
    else if (sBranch.find("public") != std::string::npos)
        nBranch = 230;
    SetGroup(pStats, 230, 233, nBranch);

    static constexpr int32_t kLanguageIds[11] = {243, 245, 244, 246, 250, 247, 253, 248, 252, 251, 249};
    const int32_t nLanguage = facts.m_nLanguage;
    // Language indices start at 1 and the ids are not in index order: 2 gives 245 and 5 gives 250.
    // Index 0 or one above 11 falls back to 242.
    SetGroup(pStats, 242, 253, (nLanguage >= 1 && nLanguage <= 11) ? kLanguageIds[nLanguage - 1] : 242);
}

void RunHardwareSurvey(CStatsSteam* pStats, int32_t nLanguageIndex)
{
    RunHardwareSurvey(pStats, ReadHardwareFacts(nLanguageIndex));
}

namespace
{
int32_t s_nSurveyLanguage = 0; // main thread
} // namespace

void InstallHardwareSurvey(int32_t nLanguageIndex)
{
    // Stored before the callback is registered, which reads it when it runs. The machine is also
    // read at that point, so memory figures date from the survey and not from this call.
    s_nSurveyLanguage = nLanguageIndex;
    CStatsSteam::SetSystemSurvey([](CStatsSteam& stats) { RunHardwareSurvey(&stats, s_nSurveyLanguage); });
}

namespace
{
class CSessionRewards final : public Network::ISessionRewards
{
public:
    int32_t CountLocalPlayers() const override
    {
        // Without a game session the count is 0.
        const CGameSession* pSession = CGameSession::Get();
        return pSession ? pSession->GetPlayerCount() : 0;
    }
    void RewardFinishedSession() override
    {
        CStatsSteam::Get().AddInt(kStatSessionsFinishedTogether, 1);
        CTrophy::Trigger(kAchievementSessionFinishedTogether);
    }
};
CSessionRewards s_SessionRewards; // main thread
} // namespace

void InstallSessionRewards()
{
    // The object has static storage, so the pointer handed over stays valid until static
    // destruction at exit.
    Network::CNetworkSessions::SetRewards(&s_SessionRewards);
}
