#pragma once
// HTTPHelper: the client side of the cloud-save web service (a REST service holding camp saves, their
// metadata, a lock naming the camp's host, and the players' rights). Every operation builds one request
// (URL, method, bearer token, JSON or binary body), starts it on the cloud-save HTTP client and returns its
// handle or null; the caller polls the handle and reads the answer with the Read* readers, which check
// the body against a fixed schema. Main thread, or the loading thread while a level loads.
//
// The token and the session ticket are secrets: they go into requests, never into a log line.
#include "online/http/HttpClient.h"
#include "net/session/NetworkRights.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kCloudClientVersion = 21;
constexpr size_t kCloudSaveBytes = 102400;

// The bearer token of the signed-in user.
struct SCloudToken
{
    uint32_t Id = 0;       // the user's web id
    float Expires = 0.0f;  // seconds of validity, counted down by its keeper
    char Token[1024] = {}; // zero-terminated
};

// A camp's metadata.
struct SCloudSaveMeta
{
    uint32_t Id = 0; // the save id
    char Name[1024] = {};
    uint32_t CampLVL = 0;
    uint32_t NbPlayers = 0;
    uint32_t NbMaxPlayers = 0;
    bool Public = false;
    uint32_t TimeSinceUpdate = 0; // seconds, only read
    uint32_t ClientVersion = 0;   // the client sends 21
    uint32_t FriendlyFire = 0;
};

// Rights flags: bit i is member kRightsFlagNames[i] of the service's rights objects.
extern const char* const kRightsFlagNames[Network::kRightCount];
bool RightsHasFlag(uint32_t nFlags, int nBit); // false above bit 11
void RightsSetFlag(uint32_t& nFlags, int nBit, bool bOn);

struct SRights
{
    bool Read = false;
    bool Write = false;
    int32_t Category = -1; // -1: none
    uint32_t flags = 0;
};

struct SPlayerRights
{
    int32_t Id = 0;
    uint64_t PlatformId = 0; // Steam id
    bool Author = false;
    bool Read = false;
    bool Write = false;
    int32_t Category = -1;
    uint32_t flags = 0;
};

// A camp's stored save as sent and received.
struct SCloudSaveData
{
    uint32_t saveId = 0;
    uint32_t increment = 0;
    uint32_t version = 0; // the reference the delta was made against: 0, 1; 2 refused
    uint32_t pad = 0;
    uint8_t data[kCloudSaveBytes] = {};
    uint64_t length = 0;
};

struct SPlatformIdList
{
    uint64_t ids[100] = {};
    int32_t count = 0;
    bool filterBan = true;
    bool filterOther = true;
    void Clear()
    {
        count = 0;
        filterBan = true;
        filterOther = true;
    }
};

struct SCampIdList
{
    uint32_t ids[100] = {};
    uint32_t count = 0;
    void Clear() { count = 0; }
};

struct SRightsSort
{
    int32_t orderBy[2] = {0, 1};    // 0 "id", 1 "rights"
    int32_t directions[2] = {1, 1}; // 0 "asc", 1 "desc"
    void SetDefaults() { *this = SRightsSort(); }
};

struct SSavesSort
{
    int32_t orderBy[6] = {0, 1, 2, 3, 4, 5}; // "id", "name", "lvl", "nbPlayer", "ver", "rights"
    int32_t directions[6] = {};              // "asc", "desc"
    void SetDefaults() { *this = SSavesSort(); }
};

struct SSavesAccess
{
    bool author = false;
    bool member = false;
    bool isPublic = false;
    bool ban = false;
};

struct SSavesFilter
{
    bool empty = false;
    bool full = false;
    bool other = false;
    int32_t ver = 0;
};

#pragma pack(push, 1)
struct SCloudLock
{
    float LockExpiration = 0.0f; // seconds the lock stays valid
    uint64_t PlatformId = 0;     // the holder's Steam id
};
#pragma pack(pop)
static_assert(sizeof(SCloudLock) == 12, "the lock record is packed");

struct SCloudSaveList
{
    SCloudSaveMeta entries[100];
    SPlayerRights rights[100];
    int32_t count = 0;
};

struct SPlayerRightsList
{
    SPlayerRights entries[100];
    int32_t count = 0;
};

struct SCloudError
{
    char Error[1024] = {};
    char Detail[1024] = {};
    int32_t CustomErrorCode = 0;
};

namespace CustomErrorCodes::Server
{
constexpr int32_t eUnauthorizedLockGet = 0x100002;
}

namespace Network
{
class INetworkAuthentication;
}

namespace HTTPHelper
{
// The session-ticket provider whose ticket buys a token (null: the Steam user's, Network::GetSteamAuthenticate).
void SetTicketProvider(Network::INetworkAuthentication* pProvider);
Network::INetworkAuthentication* GetTicketProvider();

enum EScheme : int32_t { e_Http = 0, e_Https = 1 };
enum EVersion : int32_t { e_V1 = 0, e_V2 = 1 };
enum EPlatform : int32_t { e_Dev = 0, e_Steam = 1, e_Ps4 = 2, e_XOne = 3 };
constexpr int32_t kDefaultPort = 443;

// The server as SetServer last named it (the development address before).
struct SServer
{
    std::string sScheme;
    std::string sHost;
    int32_t nPort = 0;
    std::string sVersion;
    std::string sPlatform;
};

// Creates the cloud-save client (g_pSaveHttpClient) when there is none; false when it cannot be made.
bool Init(uint32_t nHandles);
void Shutdown();
void SetServer(int32_t nScheme, const char* pHost, int32_t nPort, int32_t nVersion, int32_t nPlatform);
const char* GetHost();
const SServer& GetServer();
const char* GetBaseUrl();
void SetCertificateFile(const char* pPath);
void Update(float fSeconds);
// The query text of the next request ("timeRequest=true&bypassMaintenance=true" at most).
const char* BuildQuery();

// Debug settings, on the debug menu from Init to Shutdown under these labels.
constexpr const char* kTimeServerRequestsLabel = "Time server requests";
constexpr const char* kBypassMaintenanceLabel = "Bypass server maintenance";
constexpr const char* kFakeMaintenanceTimeLabel = "Fake maintenance time";
constexpr float kFakeMaintenanceTimeStep = 30.0f; // seconds
struct SDebugSettings
{
    int32_t nTimeServerRequests = 0;     // "Time server requests"
    int32_t nBypassMaintenance = 0;      // "Bypass server maintenance"
    float fFakeMaintenanceTime = 0.0f;   // "Fake maintenance time", seconds, step 30
};
SDebugSettings& GetDebugSettings();

// Announced maintenance windows go to the maintenance notices (CMaintenance::SendTimes, every peer hears
// them); an installed sink takes them in their place (tests).
using MaintenanceSink = std::function<void(float fStart, float fEnd)>;
void SetMaintenanceSink(const MaintenanceSink& sink);
// Where request timings go (the timing overlay installs it).
using TimingSink = std::function<void(const char* pName, float fElapsed, const char* const* ppNames,
                                      const float* pTimes, int nCount)>;
void SetTimingSink(const TimingSink& sink);

// Asks the service for nothing but an answer, without waiting: the answer (or its absence) is logged when
// the cloud-save client's update delivers it. False when the request could not be sent.
bool ProbeService();

// [SECTION] requests (each returns the transfer's handle, or null)
IHttpClient::IHandle* GetToken(const char* pTicket, uint32_t nTicketLength, uint64_t nPlatformId);
IHttpClient::IHandle* GetSaves(const SCloudToken& token, int32_t nStart, int32_t nSize, const SSavesAccess& access,
                               const SSavesFilter& filter, const SCampIdList& camps, const SSavesSort& sort);
IHttpClient::IHandle* PostSaves(const SCloudToken& token, const SCloudSaveMeta& meta);
IHttpClient::IHandle* GetSave(const SCloudToken& token, uint32_t nSaveId);
IHttpClient::IHandle* PutSave(const SCloudToken& token, const SCloudSaveData& save);
IHttpClient::IHandle* PatchSave(const SCloudToken& token, const SCloudSaveData& save);
IHttpClient::IHandle* DeleteSave(const SCloudToken& token, uint32_t nSaveId);
IHttpClient::IHandle* GetMetaData(const SCloudToken& token, uint32_t nSaveId);
IHttpClient::IHandle* PutMetaData(const SCloudToken& token, const SCloudSaveMeta& meta);
IHttpClient::IHandle* GetLock(const SCloudToken& token, uint32_t nSaveId);
IHttpClient::IHandle* PutLock(const SCloudToken& token, uint32_t nSaveId, uint32_t nWebId);
IHttpClient::IHandle* GetRights(const SCloudToken& token, uint32_t nSaveId, int32_t nStart, int32_t nSize,
                                const SPlatformIdList& ids, const SRightsSort& sort);
IHttpClient::IHandle* PostRights(const SCloudToken& token, uint32_t nSaveId, const SPlayerRights& rights);
IHttpClient::IHandle* GetPlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId);
IHttpClient::IHandle* PutPlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId,
                                     const SPlayerRights& rights);
IHttpClient::IHandle* DeletePlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId);
IHttpClient::IHandle* GetPublicRight(const SCloudToken& token, uint32_t nSaveId);
IHttpClient::IHandle* PostPublicRight(const SCloudToken& token, uint32_t nSaveId, const SRights& rights);
IHttpClient::IHandle* PutPublicRight(const SCloudToken& token, uint32_t nSaveId, const SRights& rights);
IHttpClient::IHandle* DeletePublicRight(const SCloudToken& token, uint32_t nSaveId);

// JSON bodies (compact, members in the service's order).
std::string WriteSaveMetaJson(const SCloudSaveMeta& meta);
std::string WritePublicRightJson(const SRights& rights);
std::string WritePlayerRightJson(const SPlayerRights& rights);
std::string WritePlatformIdListJson(const SPlatformIdList& ids);
std::string WriteCampIdListJson(const SCampIdList& camps);
std::string WriteLockOwnerJson(uint32_t nWebId);

// [SECTION] answers (true when the body parsed and matched its schema)
bool ReadToken(const IHttpClient::IHandle* pHandle, SCloudToken& token);
bool ReadLock(const IHttpClient::IHandle* pHandle, SCloudLock& lock);
bool ReadCreatedSave(const IHttpClient::IHandle* pHandle, int32_t& nSaveId, float& fLockExpiration);
bool ReadMetaData(const IHttpClient::IHandle* pHandle, SCloudSaveMeta& meta);
bool ReadSaves(const IHttpClient::IHandle* pHandle, SCloudSaveList& list);
bool ReadPublicRight(const IHttpClient::IHandle* pHandle, SRights& rights);
bool ReadPlayerRight(const IHttpClient::IHandle* pHandle, SPlayerRights& rights);
bool ReadRights(const IHttpClient::IHandle* pHandle, SPlayerRightsList& list);
bool ReadSave(const IHttpClient::IHandle* pHandle, SCloudSaveData& save);
bool ReadError(const IHttpClient::IHandle* pHandle, SCloudError& error);
// The completion callback of every cloud-save request: timings and maintenance windows.
void OnRequestDone(IHttpClient::IHandle* pHandle);
} // namespace HTTPHelper
