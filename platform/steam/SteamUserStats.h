#pragma once
// The Steam client's user statistics, achievements and leaderboards (the loopback back-end of
// platform/steam/SteamPC.h keeps them on the hub, per user). Without the client every call fails or answers 0:
// callers keep their own values.
//
// Statistics and achievements: RequestCurrentStats asks the hub for the user's values; once they arrived
// (the received handler, result 1) they can be read and set here, and StoreStats sends what changed; the
// stored handler tells the hub's answer (1 stored; another result, nothing stored). A statistic the hub has
// never stored reads as missing. Achievements: once the hub has a schema (a test or tool sets one), only its
// names can be set (another reads as not achieved); without one every name can.
//
// Leaderboards: find, upload and download are requests answered through the board handler with the
// request's call number; a download's rows are read with SteamGetBoardEntry until the next answer.
//
// Callbacks run inside SteamApiRunCallbacks, on the main thread; the reader thread fills their queues under
// the module's lock.
#include <cstdint>

constexpr uint32_t kSteamAppId = 1123770;       // the game's application id, reported by the client
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultFail = 2;
constexpr int32_t kSteamResultInvalidParam = 8; // some values refused by validation

uint32_t SteamGetAppId(); // 0 without the client

using FSteamStatsCallback = void (*)(void* pContext, uint64_t nGameId, int32_t nResult);
void SteamRegisterUserStatsReceived(FSteamStatsCallback pfn, void* pContext);
void SteamRegisterUserStatsStored(FSteamStatsCallback pfn, void* pContext);

bool SteamRequestCurrentStats();
bool SteamGetStatInt(const char* pName, int32_t* pValue);
bool SteamGetStatFloat(const char* pName, float* pValue);
bool SteamSetStatInt(const char* pName, int32_t nValue);
bool SteamSetStatFloat(const char* pName, float fValue);
bool SteamGetAchievement(const char* pName, bool* pAchieved);
bool SteamSetAchievement(const char* pName);
// The achievement's display attribute ("name"); "" when unknown.
const char* SteamGetAchievementDisplayAttribute(const char* pName, const char* pKey);
bool SteamStoreStats();
// Every statistic to 0 on the hub and here (achievements too when asked).
bool SteamResetAllStats(bool bAchievementsToo);
bool SteamIndicateAchievementProgress(const char* pName, uint32_t nCurrent, uint32_t nTarget);
// Tests: the hub's achievement schema (pairs of API name and display name; none: every name exists), and
// the result of the hub's next store or board request (kSteamResultOK: none forced).
bool SteamHubSetAchievementSchema(const char* const* ppNamesAndDisplays, uint32_t nAchievements);
bool SteamHubFailNextStore(int32_t nResult);
bool SteamHubFailNextBoardRequest(int32_t nResult);

// ---- Leaderboards ----
enum ESteamBoardRequest : int32_t
{
    e_SteamBoardFound = 1,
    e_SteamBoardUploaded = 2,
    e_SteamBoardDownloaded = 3,
};
enum ESteamBoardDownload : uint8_t
{
    e_SteamBoardGlobal = 0,
    e_SteamBoardUser = 1,
    e_SteamBoardFriends = 2,
};
constexpr int32_t kSteamBoardMaxDetails = 64;
struct SSteamBoardResult
{
    int32_t nKind = 0;
    uint32_t nCall = 0;
    int32_t nResult = 0;     // 1 success
    uint64_t nBoard = 0;     // 0 for a board that does not exist
    int32_t nEntryCount = 0; // the board's entries (found, uploaded) or the rows downloaded
    bool bChanged = false;   // an upload that changed the kept score
};
struct SSteamBoardEntry
{
    uint64_t nUser = 0;
    int32_t nRank = 0;
    int32_t nScore = 0;
    int32_t nDetails = 0;
    int32_t anDetails[kSteamBoardMaxDetails] = {};
};
using FSteamBoardCallback = void (*)(void* pContext, const SSteamBoardResult& result);
void SteamRegisterBoardResults(FSteamBoardCallback pfn, void* pContext);
// Each returns the call number, 0 without the client.
uint32_t SteamFindLeaderboard(const char* pName);
uint32_t SteamUploadLeaderboardScore(uint64_t nBoard, bool bForce, int32_t nScore, const int32_t* pDetails,
                                     int32_t nDetails);
uint32_t SteamDownloadLeaderboardEntries(uint64_t nBoard, uint8_t nMode, int32_t nFirst, int32_t nLast);
// Row i of the download answered with that call (inside its handler and after, until the next download).
bool SteamGetBoardEntry(uint32_t nCall, int32_t nIndex, SSteamBoardEntry* pOut);

// A user's persona name arrived or changed (its rows can take the name).
using FSteamPersonaCallback = void (*)(void* pContext, uint64_t nUser);
void SteamRegisterPersonaChange(FSteamPersonaCallback pfn, void* pContext);
