#pragma once
// Statistic ids of the main module: the NPC-kind map (deaths caused by a kind, kills of a kind), the
// raid table (a raid name's hash to its statistic) and the hardware and language survey that the
// statistics start-up runs once.
#include <cstdint>
#include <string>

class CStatsSteam;

constexpr int32_t kNpcKindCount = 28;
constexpr int32_t kRaidStatisticCount = 69;

class CNpcKindStats
{
public:
    // Fills the map; done once before use by the first query.
    static void Init();
    // Statistic of deaths caused by the kind / of kills of the kind; -1 for a kind outside 0..27.
    static int32_t GetKilledBy(int32_t nKind);
    static int32_t GetKill(int32_t nKind);
};

// 32-bit hash of a raid name: h = 5381, then h = h x 33 XOR c for each character (a signed byte).
int32_t HashRaidName(const char* pName);
// Statistic id of the raid whose name hashes to the key; -1 when none.
int32_t FindRaidStatistic(int32_t nRaidKey);

enum EProcessorKind : int32_t
{
    e_Processor_X64 = 0,
    e_Processor_Arm = 1,
    e_Processor_Itanium = 2,
    e_Processor_X86 = 3,
    e_Processor_Other = 4,
};

// What the survey reports.
struct SHardwareFacts
{
    bool m_bHaveOsVersion = false;  // false: the survey sets nothing
    int32_t m_nOsMajor = 0;
    int32_t m_nOsMinor = 0;
    // The version numbers follow the numbering of the survey's system ids (5.0 .. 10.0); a kernel's own
    // version does not, and counts as any other system.
    bool m_bSurveyNumbering = false;
    EProcessorKind m_eProcessor = e_Processor_Other;
    uint64_t m_nTotalMemoryMb = 0;  // 0 unknown
    int32_t m_nMemoryLoadPercent = 0;
    bool m_bHavePlatform = false;   // a platform client that reports a branch
    std::string m_sBranch;          // beta branch name, at most 128 characters
    int32_t m_nLanguage = 0;        // the main game object's language index
};

// Reads the machine: the kernel version, the processor architecture and the memory (sysinfo, falling
// back to /proc/meminfo); whatever cannot be read is reported as 0 / unknown.
SHardwareFacts ReadHardwareFacts(int32_t nLanguageIndex);

// The branch word of internal test builds.
constexpr const char* kInternalBranchWord = "internal_test";

// Sets every id of each survey group: 1 for the chosen one, 0 for the others.
void RunHardwareSurvey(CStatsSteam* pStats, const SHardwareFacts& facts);
// Reads the machine, then runs the survey.
void RunHardwareSurvey(CStatsSteam* pStats, int32_t nLanguageIndex);
// The survey of this machine in the language the resources were chosen in, run at the end of every
// statistics session start (the title screen's).
void InstallHardwareSurvey(int32_t nLanguageIndex);

// A session finished together (the session tables' reward): the statistic it counts and the
// achievement it awards.
constexpr int32_t kStatSessionsFinishedTogether = 172;
constexpr int32_t kAchievementSessionFinishedTogether = 28;
// Installs the finished-session reward into the session tables: the game session manager's local players,
// the statistic and the achievement.
void InstallSessionRewards();
