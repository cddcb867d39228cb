/*
 * Turns cloud-save operations into HTTP requests. An operation formats its URL from the current
 * base address and the debug query, writes a JSON or binary body if it has one, and passes both to
 * a few shared senders, which add the headers and completion callback and give the request to
 * g_pSaveHttpClient. Init has to create that client first and SetServer has to follow it, because
 * Init clears the base address. URLs, headers and bodies are lent to the request by pointer, so
 * they must outlive the call to Send. The query, ticket and address buffers are process-wide and
 * are overwritten by the next use.
 */
#include "online/http/HttpHelper.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "net/lobby/SteamAuthenticate.h"
#include "platform/process/CallTrace.h"
#include "net/session/NetworkRights.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The position is the bit number and the text is the JSON key that WriteFlags sends, so moving an
// entry changes the meaning of flag words and renaming one changes the request body. For example,
// flags 0x41 has bits 0 and 6 set: CanDeleteCamp and CanLayDownBuildings.
const char* const kRightsFlagNames[Network::kRightCount] = {
    "CanDeleteCamp",         "CanAccessParamsScreen",   "CanAccessCommunityManagementScreen",
    "CanBanishSubHierarchy", "CanDestroyBuildings",      "CanLevelUpCamp",
    "CanLayDownBuildings",   "CanTakeItemsFromChest",    "CanTriggerBarskChallenges",
    "CanLevelUpBuildings",   "CanCraftFromBuildings",    "CanCraftBuildings",
};

bool RightsHasFlag(uint32_t nFlags, int nBit)
{
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined; && keeps the shift from running then.
    return nBit >= 0 && nBit < Network::kRightCount && (nFlags & (1u << nBit)) != 0;
}

void RightsSetFlag(uint32_t& nFlags, int nBit, bool bOn)
{
    // An unknown bit leaves the flags as they were, matching RightsHasFlag, which reports such a
    // bit as not set.
    if (nBit < 0 || nBit >= Network::kRightCount)
        return;
    if (bOn)
        nFlags |= 1u << nBit;
    else
        nFlags &= ~(1u << nBit);
}

namespace HTTPHelper
{
namespace
{
// Pick reads these tables by the values of EScheme, EVersion and EPlatform and by the orderBy and
// directions numbers of the sort structures. An entry's position must therefore keep matching its
// number in the header, and entry 0 doubles as the fallback.
const char* const kSchemes[] = {"http", "https"};
const char* const kVersions[] = {"v1", "v2"};
const char* const kPlatforms[] = {"dev", "steam", "ps4", "xone"};
const char* const kSubPaths[] = {"", "v2"};
const char* const kRightsOrder[] = {"id", "rights"};
const char* const kSavesOrder[] = {"id", "name", "lvl", "nbPlayer", "ver", "rights"};
const char* const kDirections[] = {"asc", "desc"};
constexpr const char* kDevelopmentBase = "http://127.0.0.1:8080/v2/dev";

// Process-wide, main thread (or the loading thread during a load).
char s_sBaseUrl[1024] = {};
// Stays empty until the first SetServer, even though s_Server already names the development
// address.
char s_sHost[1024] = {};
// Spells out the same address as kDevelopmentBase in parts. Requests use that constant while
// GetServer reports this structure, so change the two together.
SServer s_Server = {"http", "127.0.0.1", 8080, "v2", "dev"};
char s_sQuery[128] = {};
// One byte longer than the 1024 characters GetToken copies at most, which leaves room for the
// terminator.
char s_sTicket[1025] = {};
uint8_t s_aRawTicket[1024] = {};
SDebugSettings s_Debug;
Network::INetworkAuthentication* s_pTicketProvider = nullptr;

const char* BaseUrl()
{
    // An empty base address means that no SetServer has run since Init made the client; requests
    // then go to the development server.
    return s_sBaseUrl[0] ? s_sBaseUrl : kDevelopmentBase;
}

template <size_t N>
const char* Pick(const char* const (&table)[N], int32_t n)
{
    // An index outside the table yields entry 0 and never reads past the end: Pick(kVersions, 5)
    // gives "v1", Pick(kDirections, -1) gives "asc". The sign is tested before the cast, since a
    // negative number would turn into a huge size_t.
    return n >= 0 && static_cast<size_t>(n) < N ? table[n] : table[0];
}

const char* Bool(bool b)
{
    return b ? "true" : "false";
}

// Formats into the buffer; false (with "URI too long.") when it does not fit.
bool FormatUrl(char* pBuffer, size_t nCapacity, const char* pFormat, ...) KELVAR_PRINTF(3, 4);
bool FormatUrl(char* pBuffer, size_t nCapacity, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const int n = std::vsnprintf(pBuffer, nCapacity, pFormat, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need without its terminator, so a result
    // equal to the capacity has already lost a character. With 256 bytes, 255 characters pass and
    // 256 fail. A cut URL could name another resource, so callers give up on false.
    if (n < 0 || static_cast<size_t>(n) >= nCapacity)
    {
        DebugPrintf("URI too long.\n");
        return false;
    }
    return true;
}

IHttpClient::IHandle* SendRequest(IHttpClient::IRequest& request)
{
    // Without a client, before Init or after Shutdown, an operation ends here with null, the same
    // result as a request that Send turns down.
    if (!g_pSaveHttpClient)
        return nullptr;
    return g_pSaveHttpClient->Send(request);
}

// Builds and sends an operation with the bearer token and an optional body.
IHttpClient::IHandle* SendAuthorized(const SCloudToken& token, int32_t nMethod, const char* pUrl, const char* pName,
                                     const void* pBody, size_t nBody, const char* pContentType)
{
    // "Bearer " takes 7 characters, the longest terminated token 1023 and the terminator 1,
    // together 1031, so a token that fills its field still fits. Enlarging SCloudToken::Token
    // means enlarging this buffer as well.
    char authorization[1034];
    const int n = std::snprintf(authorization, sizeof(authorization), "%s %s", "Bearer", token.Token);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(authorization))
    {
        DebugPrintf("Token too long.\n");
        return nullptr;
    }
    // Room for exactly the two headers set below. AddHeader silently drops a new name once the
    // array is full, so another header needs a larger number here.
    IHttpClient::Request<2> request;
    request.SetMethod(nMethod);
    request.SetUrl(pUrl);
    request.AddHeader({"Authorization", authorization});
    // The pointer decides, not the length: a body of zero bytes still gets its Content-Type, while
    // a null body leaves out both header and body.
    if (pBody)
    {
        request.AddHeader({"Content-Type", pContentType});
        request.SetBody(pBody, nBody);
    }
    // Gives each authorized operation the same completion step; it runs when Update delivers the
    // answer, long after this function has returned.
    request.SetCallback(&OnRequestDone);
    request.SetName(pName);
    return SendRequest(request);
}

IHttpClient::IHandle* SendJson(const SCloudToken& token, int32_t nMethod, const char* pUrl, const char* pName,
                               const std::string& body)
{
    // The request keeps only the pointer into body. Callers pass a temporary string, which lives
    // until their full call expression ends and so outlasts Send.
    return SendAuthorized(token, nMethod, pUrl, pName, body.data(), body.size(), "application/json");
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteFlags(JsonWriter& w, uint32_t nFlags)
{
    // Writes a member for every right, so a cleared flag is sent as an explicit false and is not
    // left out.
    for (int i = 0; i < Network::kRightCount; ++i)
    {
        w.Key(kRightsFlagNames[i]);
        w.Bool(RightsHasFlag(nFlags, i));
    }
}

// The JSON text a writer function writes.
template <class TWrite>
std::string JsonOf(TWrite write)
{
    // The writer refers to the buffer, so the buffer is declared first and destroyed last. The
    // text is copied into a string before both go away.
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    write(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The fields the public right and a player's right share, in that order.
void WriteRightFields(JsonWriter& w, bool bRead, bool bWrite, uint32_t nCategory, uint32_t nFlags)
{
    w.Key("Read");
    w.Bool(bRead);
    w.Key("Write");
    w.Bool(bWrite);
    w.Key("Category");
    // Written as unsigned: callers cast the category, so -1, which stands for none, appears in the
    // JSON as 4294967295.
    w.Uint(nCategory);
    WriteFlags(w, nFlags);
}

// Formats the URL of one save's resource: pPath ("" or "/info", "/lock", ...) follows the save id.
bool FormatSaveUrl(char* pBuffer, size_t nCapacity, uint32_t nSaveId, const char* pPath)
{
    // BuildQuery hands back a shared buffer, which is fine here because the text is consumed
    // before anything can call it again. With both debug switches off the query is empty and the
    // URL ends in a bare "?".
    return FormatUrl(pBuffer, nCapacity, "%s/saves/%d%s?%s", BaseUrl(), static_cast<int>(nSaveId), pPath,
                     BuildQuery());
}

// Sends an operation without a body on one save's resource.
IHttpClient::IHandle* SendSaveRequest(const SCloudToken& token, int32_t nMethod, uint32_t nSaveId, const char* pPath,
                                      const char* pName)
{
    // The base address shares these 256 bytes with the path and query. If the sum does not fit,
    // nothing is sent and the caller gets null.
    char url[256];
    if (!FormatSaveUrl(url, sizeof(url), nSaveId, pPath))
        return nullptr;
    return SendAuthorized(token, nMethod, url, pName, nullptr, 0, nullptr);
}

// Sends an operation with a JSON body on one save's resource.
IHttpClient::IHandle* SendSaveJson(const SCloudToken& token, int32_t nMethod, uint32_t nSaveId, const char* pPath,
                                   const char* pName, const std::string& body)
{
    char url[256];
    if (!FormatSaveUrl(url, sizeof(url), nSaveId, pPath))
        return nullptr;
    return SendJson(token, nMethod, url, pName, body);
}

// Sends an operation without a body on one player's right of a save.
IHttpClient::IHandle* SendPlayerRightRequest(const SCloudToken& token, int32_t nMethod, uint32_t nSaveId,
                                             int32_t nPlayerId, const char* pName)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/rights/%d?%s", BaseUrl(), static_cast<int>(nSaveId), nPlayerId,
                   BuildQuery()))
        return nullptr;
    return SendAuthorized(token, nMethod, url, pName, nullptr, 0, nullptr);
}
} // namespace

// [SECTION] set-up

void SetTicketProvider(Network::INetworkAuthentication* pProvider)
{
    s_pTicketProvider = pProvider;
}

Network::INetworkAuthentication* GetTicketProvider()
{
    // An installed provider wins; setting null brings the Steam user's provider back. GetToken
    // still tests the result for null before using it.
    return s_pTicketProvider ? s_pTicketProvider : Network::GetSteamAuthenticate();
}

SDebugSettings& GetDebugSettings()
{
    return s_Debug;
}

bool Init(uint32_t nHandles)
{
    // A second call succeeds without touching anything: it keeps the first client with its handle
    // count and server address, and does not add the menu entries twice.
    if (g_pSaveHttpClient)
        return true;
    CHttpClient::CreateOnce(&g_pSaveHttpClient, static_cast<int32_t>(nHandles), "save");
    // Drops any address set earlier, so SetServer has to be called after the Init that creates the
    // client.
    s_sBaseUrl[0] = '\0';
    // Leaves before the menu is touched, so a failed Init registers no entries.
    if (!g_pSaveHttpClient)
        return false;
    // The developer's switches and the fake maintenance window, on the debug menu while the client lives.
    CDebugMenu& menu = GetDebugMenu();
    menu.AddToggle(&s_Debug.nTimeServerRequests, kTimeServerRequestsLabel, 1, false);
    menu.AddToggle(&s_Debug.nBypassMaintenance, kBypassMaintenanceLabel, 1, false);
    menu.AddValue(&s_Debug.fFakeMaintenanceTime, kFakeMaintenanceTimeLabel, kFakeMaintenanceTimeStep);
    return true;
}

void Shutdown()
{
    // The menu holds pointers to the fields of s_Debug, and these same addresses identify the
    // entries to remove. The values themselves survive, so a later Init shows them as they were
    // left.
    CDebugMenu& menu = GetDebugMenu();
    menu.RemoveToggle(&s_Debug.nTimeServerRequests);
    menu.RemoveToggle(&s_Debug.nBypassMaintenance);
    menu.RemoveValue(&s_Debug.fFakeMaintenanceTime);
    CHttpClient::Free(&g_pSaveHttpClient);
}

void SetServer(int32_t nScheme, const char* pHost, int32_t nPort, int32_t nVersion, int32_t nPlatform)
{
    TraceCall("HTTPHelper::SetServer");
    const char* pScheme = Pick(kSchemes, nScheme);
    const char* pVersion = Pick(kVersions, nVersion);
    const char* pPlatform = Pick(kPlatforms, nPlatform);
    // The port is cut to 16 bits for the URL: 65979 becomes 443. A null host is written as an
    // empty one. Scheme, version and platform numbers outside their tables become "http", "v1" and
    // "dev".
    std::snprintf(s_sBaseUrl, sizeof(s_sBaseUrl), "%s://%s:%d/%s/%s", pScheme, pHost ? pHost : "",
                  static_cast<int>(static_cast<uint16_t>(nPort)), pVersion, pPlatform);
    std::snprintf(s_sHost, sizeof(s_sHost), "%s", pHost ? pHost : "");
    // Takes the host from s_sHost, so it is cut to 1023 characters like the text GetHost returns.
    // The port is stored as passed, without the 16-bit cut made for the URL.
    s_Server = {pScheme, s_sHost, nPort, pVersion, pPlatform};
}

const char* GetHost()
{
    return s_sHost;
}

const SServer& GetServer()
{
    return s_Server;
}

const char* GetBaseUrl()
{
    return BaseUrl();
}

void SetCertificateFile(const char* pPath)
{
    // Does nothing without a client and does not remember the path, so it must be called after
    // Init.
    if (g_pSaveHttpClient)
        g_pSaveHttpClient->SetCertificateFile(pPath);
}

void Update(float fSeconds)
{
    // Completion callbacks, OnRequestDone among them, run inside this call on the calling thread.
    // Without regular calls no answer is ever delivered.
    if (g_pSaveHttpClient)
        g_pSaveHttpClient->Update(fSeconds);
}

// Rebuilds the text from the debug switches on every call, so a switch changed in the menu affects
// the next request. The result points to one shared buffer and holds only until the next call.
const char* BuildQuery()
{
    s_sQuery[0] = '\0';
    if (s_Debug.nTimeServerRequests)
        std::snprintf(s_sQuery, sizeof(s_sQuery), "%s", "timeRequest=true");
    if (s_Debug.nBypassMaintenance)
    {
        // The second parameter is appended where the first one ended, with "&" only if there was a
        // first. With both on, n is 16 and the text grows to 39 characters; with only the bypass
        // on, n is 0 and no "&" is written.
        const size_t n = std::strlen(s_sQuery);
        std::snprintf(s_sQuery + n, sizeof(s_sQuery) - n, "%sbypassMaintenance=true", n ? "&" : "");
    }
    return s_sQuery;
}

// Asks the token resource without a ticket or any header. The reply's content does not matter: any
// status, even a refusal, proves that the service can be reached.
bool ProbeService()
{
    char url[512];
    if (!FormatUrl(url, sizeof(url), "%s/token?%s", BaseUrl(), BuildQuery()))
        return false;
    IHttpClient::Request<1> request;
    request.SetMethod(IHttpClient::e_Get);
    request.SetUrl(url);
    request.SetName("Probe");
    request.SetCallback([](IHttpClient::IHandle* pHandle) {
        // Like every answer of the service, the probe's may announce a maintenance.
        OnRequestDone(pHandle);
        // Code 0 marks a failed transfer, so here it means that no HTTP answer arrived at all.
        if (pHandle->GetResponseCode() == 0)
            LogPrintf("The cloud-save service at %s cannot be reached: cloud camps are unavailable, the game plays on\n",
                      GetBaseUrl());
        else
            LogPrintf("The cloud-save service at %s answers (status %d)\n", GetBaseUrl(), pHandle->GetResponseCode());
        // ProbeService returns only a bool, so nobody else knows this handle. Releasing it here
        // frees the slot at once instead of after the client's 10 seconds.
        pHandle->Release();
    });
    return SendRequest(request) != nullptr;
}

// [SECTION] JSON bodies

std::string WriteSaveMetaJson(const SCloudSaveMeta& meta)
{
    return JsonOf([&](JsonWriter& w) {
        w.StartObject();
        w.Key("Name");
        // The bounded length keeps the read inside Name even when all 1024 bytes are used without
        // a terminator. Id and TimeSinceUpdate are left out of the body: the id travels in the URL
        // of PutMetaData, and the other is only read.
        w.String(meta.Name, static_cast<rapidjson::SizeType>(strnlen(meta.Name, sizeof(meta.Name))));
        w.Key("CampLVL");
        w.Uint(meta.CampLVL);
        w.Key("NbPlayers");
        w.Uint(meta.NbPlayers);
        w.Key("NbMaxPlayers");
        w.Uint(meta.NbMaxPlayers);
        w.Key("Public");
        w.Bool(meta.Public);
        w.Key("ClientVersion");
        w.Uint(meta.ClientVersion);
        w.Key("FriendlyFire");
        w.Uint(meta.FriendlyFire);
        w.EndObject();
    });
}

std::string WritePublicRightJson(const SRights& rights)
{
    return JsonOf([&](JsonWriter& w) {
        w.StartObject();
        WriteRightFields(w, rights.Read, rights.Write, static_cast<uint32_t>(rights.Category), rights.flags);
        w.EndObject();
    });
}

std::string WritePlayerRightJson(const SPlayerRights& rights)
{
    return JsonOf([&](JsonWriter& w) {
        char id[24];
        // The 64-bit id is sent as a decimal string, because many JSON readers store numbers as
        // doubles and lose digits above 2^53. Its longest form has 20 digits, so 24 bytes are
        // enough.
        std::snprintf(id, sizeof(id), "%" PRIu64, rights.PlatformId);
        w.StartObject();
        w.Key("PlatformId");
        w.String(id);
        w.Key("Author");
        w.Bool(rights.Author);
        WriteRightFields(w, rights.Read, rights.Write, static_cast<uint32_t>(rights.Category), rights.flags);
        w.EndObject();
    });
}

std::string WritePlatformIdListJson(const SPlatformIdList& ids)
{
    return JsonOf([&](JsonWriter& w) {
        w.StartArray();
        // The second test keeps a wrong count from reading past the 100 ids; entries beyond that
        // are not sent. A count of zero or less writes "[]".
        for (int32_t i = 0; i < ids.count && i < 100; ++i)
        {
            char id[24];
            std::snprintf(id, sizeof(id), "%" PRIu64, ids.ids[i]);
            w.String(id);
        }
        w.EndArray();
    });
}

std::string WriteCampIdListJson(const SCampIdList& camps)
{
    return JsonOf([&](JsonWriter& w) {
        w.StartArray();
        for (uint32_t i = 0; i < camps.count && i < 100; ++i)
            w.Uint(camps.ids[i]);
        w.EndArray();
    });
}

std::string WriteLockOwnerJson(uint32_t nWebId)
{
    // For web id 7 the text is {"Id":7}.
    return JsonOf([&](JsonWriter& w) {
        w.StartObject();
        w.Key("Id");
        w.Uint(nWebId);
        w.EndObject();
    });
}

// [SECTION] operations

IHttpClient::IHandle* GetToken(const char* pTicket, uint32_t nTicketLength, uint64_t nPlatformId)
{
    char platformId[24];
    std::snprintf(platformId, sizeof(platformId), "%" PRIu64, nPlatformId);
    if (!pTicket || nTicketLength == 0)
        return nullptr;
    // A longer ticket is cut, not refused: of 3000 bytes the first 1024 are sent. The copy also
    // supplies the terminator a header value needs, which the caller's pointer and length do not
    // promise.
    const uint32_t nCopy = nTicketLength < 1024 ? nTicketLength : 1024;
    std::memcpy(s_sTicket, pTicket, nCopy);
    s_sTicket[nCopy] = '\0';
    IHttpClient::Request<3> request;
    char url[512];
    if (!FormatUrl(url, sizeof(url), "%s/token?%s", BaseUrl(), BuildQuery()))
        return nullptr;
    request.SetMethod(IHttpClient::e_Get);
    request.SetUrl(url);
    // The raw ticket goes as the body when the ticket provider holds one.
    const Network::INetworkAuthentication* pAuth = GetTicketProvider();
    // The body comes from the provider, while the Authorization header carries the ticket text
    // passed in by the caller. Without a provider or with an empty ticket the request goes out
    // without a body.
    if (pAuth && pAuth->GetTicketSize() > 0)
    {
        // Limits the copy to the 1024 bytes of s_aRawTicket; a larger raw ticket is cut to that
        // size.
        const uint32_t nRaw = pAuth->GetTicketSize() < sizeof(s_aRawTicket) ? pAuth->GetTicketSize()
                                                                             : static_cast<uint32_t>(sizeof(s_aRawTicket));
        std::memcpy(s_aRawTicket, pAuth->GetTicketBytes(), nRaw);
        request.SetBody(s_aRawTicket, nRaw);
    }
    // The ticket stands here without the "Bearer" prefix, as there is no token yet. These three
    // headers fill the Request<3> completely.
    request.AddHeader({"Authorization", s_sTicket});
    request.AddHeader({"Content-Type", "application/octet-stream"});
    request.AddHeader({"PlatformId", platformId});
    request.SetName("GetToken");
    request.SetCallback(&OnRequestDone);
    return SendRequest(request);
}

IHttpClient::IHandle* GetSaves(const SCloudToken& token, int32_t nStart, int32_t nSize, const SSavesAccess& access,
                               const SSavesFilter& filter, const SCampIdList& camps, const SSavesSort& sort)
{
    char url[1024];
    // Entry i of orderBy and entry i of directions belong together, and both lists are written in
    // index order, so changing one order alone would pair columns with the wrong direction.
    // Numbers outside the tables become "id" and "asc".
    const auto o = [&sort](int i) { return Pick(kSavesOrder, sort.orderBy[i]); };
    const auto d = [&sort](int i) { return Pick(kDirections, sort.directions[i]); };
    if (!FormatUrl(url, sizeof(url),
                   "%s/saves/%s?%s&startIndex=%d&size=%d&access[author]=%s&access[member]=%s&access[public]=%s"
                   "&access[ban]=%s&filter[empty]=%s&filter[full]=%s&filter[other]=%s&filter[ver]=%d"
                   "&orderBy[]=%s&orderBy[]=%s&orderBy[]=%s&orderBy[]=%s&orderBy[]=%s&orderBy[]=%s"
                   "&directions[]=%s&directions[]=%s&directions[]=%s&directions[]=%s&directions[]=%s&directions[]=%s",
                   BaseUrl(), kSubPaths[0], BuildQuery(), nStart, nSize, Bool(access.author), Bool(access.member),
                   Bool(access.isPublic), Bool(access.ban), Bool(filter.empty), Bool(filter.full), Bool(filter.other),
                   filter.ver, o(0), o(1), o(2), o(3), o(4), o(5), d(0), d(1), d(2), d(3), d(4), d(5)))
        return nullptr;
    // A GET with a body: the camp ids go as a JSON array, while paging, filters and sorting are in
    // the URL. An empty list still sends "[]".
    return SendJson(token, IHttpClient::e_Get, url, "GetSaves", WriteCampIdListJson(camps));
}

IHttpClient::IHandle* PostSaves(const SCloudToken& token, const SCloudSaveMeta& meta)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves?%s", BaseUrl(), BuildQuery()))
        return nullptr;
    return SendJson(token, IHttpClient::e_Post, url, "PostSaves", WriteSaveMetaJson(meta));
}

IHttpClient::IHandle* GetSave(const SCloudToken& token, uint32_t nSaveId)
{
    return SendSaveRequest(token, IHttpClient::e_Get, nSaveId, "", "GetSave");
}

namespace
{
// Shared by PutSave and PatchSave, which differ only in method and name. Save id, version and
// increment travel in the URL; the body is nothing but the raw bytes.
IHttpClient::IHandle* SendSaveData(const SCloudToken& token, const SCloudSaveData& save, int32_t nMethod,
                                   const char* pName)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d?%s&version=%d&increment=%d", BaseUrl(),
                   static_cast<int>(save.saveId), BuildQuery(), static_cast<int>(save.version),
                   static_cast<int>(save.increment)))
        return nullptr;
    // Keeps the body within the data array: a length of 150000 sends 102400 bytes. The array
    // pointer is never null, so even a length of 0 goes out with a Content-Type.
    const uint64_t nLength = save.length < kCloudSaveBytes ? save.length : kCloudSaveBytes;
    return SendAuthorized(token, nMethod, url, pName, save.data, nLength, "application/octet-stream");
}
} // namespace

IHttpClient::IHandle* PutSave(const SCloudToken& token, const SCloudSaveData& save)
{
    return SendSaveData(token, save, IHttpClient::e_Put, "PutSave");
}

IHttpClient::IHandle* PatchSave(const SCloudToken& token, const SCloudSaveData& save)
{
    return SendSaveData(token, save, IHttpClient::e_Patch, "PatchSave");
}

IHttpClient::IHandle* DeleteSave(const SCloudToken& token, uint32_t nSaveId)
{
    return SendSaveRequest(token, IHttpClient::e_Delete, nSaveId, "", "DeleteSave");
}

IHttpClient::IHandle* GetMetaData(const SCloudToken& token, uint32_t nSaveId)
{
    return SendSaveRequest(token, IHttpClient::e_Get, nSaveId, "/info", "GetMetaData");
}

IHttpClient::IHandle* PutMetaData(const SCloudToken& token, const SCloudSaveMeta& meta)
{
    char url[256];
    // meta.Id selects the save and has to be filled in by the caller; PostSaves, which creates a
    // save, ignores it.
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/info?%s", BaseUrl(), static_cast<int>(meta.Id), BuildQuery()))
        return nullptr;
    DebugPrintf("[HTTPHelper]MetaData Put, CampLVL: %d, FF: %d, %s, nbPlay: %d, MaxNbPlay: %d\n",
                static_cast<int>(meta.CampLVL), static_cast<int>(meta.FriendlyFire), meta.Public ? "public" : "private",
                static_cast<int>(meta.NbPlayers), static_cast<int>(meta.NbMaxPlayers));
    return SendJson(token, IHttpClient::e_Put, url, "PutMetaData", WriteSaveMetaJson(meta));
}

IHttpClient::IHandle* GetLock(const SCloudToken& token, uint32_t nSaveId)
{
    char url[256];
    // Formats its own URL because it adds clientVersion=21 after the query, which FormatSaveUrl
    // has no place for.
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/lock?%s&clientVersion=%d", BaseUrl(), static_cast<int>(nSaveId),
                   BuildQuery(), static_cast<int>(kCloudClientVersion)))
        return nullptr;
    return SendAuthorized(token, IHttpClient::e_Get, url, "GetLock", nullptr, 0, nullptr);
}

IHttpClient::IHandle* PutLock(const SCloudToken& token, uint32_t nSaveId, uint32_t nWebId)
{
    return SendSaveJson(token, IHttpClient::e_Put, nSaveId, "/lock", "PutLock", WriteLockOwnerJson(nWebId));
}

IHttpClient::IHandle* GetRights(const SCloudToken& token, uint32_t nSaveId, int32_t nStart, int32_t nSize,
                                const SPlatformIdList& ids, const SRightsSort& sort)
{
    // Paging, filters, sorting and the base address all share these 256 bytes, so count the room
    // before adding a parameter; when the text does not fit, the call returns null.
    char url[256];
    if (!FormatUrl(url, sizeof(url),
                   "%s/saves/%d/rights?%s&startIndex=%d&size=%d&filter[ban]=%s&filter[other]=%s&orderBy[]=%s"
                   "&orderBy[]=%s&directions[]=%s&directions[]=%s",
                   BaseUrl(), static_cast<int>(nSaveId), BuildQuery(), nStart, nSize, Bool(ids.filterBan),
                   Bool(ids.filterOther), Pick(kRightsOrder, sort.orderBy[0]), Pick(kRightsOrder, sort.orderBy[1]),
                   Pick(kDirections, sort.directions[0]), Pick(kDirections, sort.directions[1])))
        return nullptr;
    // Only the ids go into the body; the filterBan and filterOther fields of the same structure
    // are sent in the URL.
    return SendJson(token, IHttpClient::e_Get, url, "GetRights", WritePlatformIdListJson(ids));
}

IHttpClient::IHandle* PostRights(const SCloudToken& token, uint32_t nSaveId, const SPlayerRights& rights)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/rights/%s?%s", BaseUrl(), static_cast<int>(nSaveId), kSubPaths[0],
                   BuildQuery()))
        return nullptr;
    return SendJson(token, IHttpClient::e_Post, url, "PostRights", WritePlayerRightJson(rights));
}

IHttpClient::IHandle* GetPlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId)
{
    return SendPlayerRightRequest(token, IHttpClient::e_Get, nSaveId, nPlayerId, "GetPlayerRight");
}

// The player is named by nPlayerId in the URL. rights.Id is not written to the body, so a
// differing value there has no effect.
IHttpClient::IHandle* PutPlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId,
                                     const SPlayerRights& rights)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/rights/%d/%s?%s", BaseUrl(), static_cast<int>(nSaveId), nPlayerId,
                   kSubPaths[0], BuildQuery()))
        return nullptr;
    return SendJson(token, IHttpClient::e_Put, url, "PutPlayerRight", WritePlayerRightJson(rights));
}

IHttpClient::IHandle* DeletePlayerRight(const SCloudToken& token, uint32_t nSaveId, int32_t nPlayerId)
{
    return SendPlayerRightRequest(token, IHttpClient::e_Delete, nSaveId, nPlayerId, "DeletePlayerRight");
}

IHttpClient::IHandle* GetPublicRight(const SCloudToken& token, uint32_t nSaveId)
{
    return SendSaveRequest(token, IHttpClient::e_Get, nSaveId, "/rights/public", "GetPublicRight");
}

IHttpClient::IHandle* PostPublicRight(const SCloudToken& token, uint32_t nSaveId, const SRights& rights)
{
    return SendSaveJson(token, IHttpClient::e_Post, nSaveId, "/rights/public", "PostPublicRight",
                        WritePublicRightJson(rights));
}

IHttpClient::IHandle* PutPublicRight(const SCloudToken& token, uint32_t nSaveId, const SRights& rights)
{
    char url[256];
    if (!FormatUrl(url, sizeof(url), "%s/saves/%d/rights/public/%s?%s", BaseUrl(), static_cast<int>(nSaveId),
                   kSubPaths[0], BuildQuery()))
        return nullptr;
    return SendJson(token, IHttpClient::e_Put, url, "PutPublicRight", WritePublicRightJson(rights));
}

IHttpClient::IHandle* DeletePublicRight(const SCloudToken& token, uint32_t nSaveId)
{
    return SendSaveRequest(token, IHttpClient::e_Delete, nSaveId, "/rights/public", "DeletePublicRight");
}
} // namespace HTTPHelper
