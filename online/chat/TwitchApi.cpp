/*
 * Turns an OAuth token into an account id and two names with a background HTTP GET on the client
 * held in g_pTwitchHttpClient. Init has to come before GetUser, which returns null without a
 * client. A handle from GetUser reports completion only when Update has delivered it, so Update
 * must keep running until the answer is in; ReadUser then takes the user from that handle.
 */
#include "online/chat/TwitchApi.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "online/http/Json.h"

namespace
{
std::string s_sTwitchApiUrl = std::string("https://") + CTwitchApi::kDefaultHost + "/kraken"; // main thread

const SJsonSchemaEntry kUserEntries[] = {
    {"_id", e_JsonNumber, nullptr},
    {"name", e_JsonString, nullptr},
    {"display_name", e_JsonString, nullptr},
};
const JsonSchema kUserSchema = {kUserEntries, 3};
} // namespace

void CTwitchApi::SetHost(const char* pHost)
{
    s_sTwitchApiUrl = std::string("https://") + (pHost && *pHost ? pHost : kDefaultHost) + "/kraken";
}

// The pointer looks into the shared string, so it holds only until the next SetHost.
const char* CTwitchApi::GetBaseUrl()
{
    return s_sTwitchApiUrl.c_str();
}

bool CTwitchApi::Init(uint32_t nHandles)
{
    return CHttpClient::CreateOnce(&g_pTwitchHttpClient, static_cast<int32_t>(nHandles), "twitch") != nullptr;
}

void CTwitchApi::Shutdown()
{
    if (g_pTwitchHttpClient)
        CHttpClient::Free(&g_pTwitchHttpClient);
}

void CTwitchApi::Update(float fSeconds)
{
    if (g_pTwitchHttpClient)
        g_pTwitchHttpClient->Update(fSeconds);
}

IHttpClient::IHandle* CTwitchApi::GetUser(const char* pToken)
{
    if (!g_pTwitchHttpClient || !pToken)
        return nullptr;
    char sUrl[kUrlCapacity];
    const int nUrl = std::snprintf(sUrl, sizeof(sUrl), "%s/user", s_sTwitchApiUrl.c_str());
    // snprintf returns the length it wanted, so 512 or more means the address was cut and must not
    // be sent.
    if (nUrl < 0 || static_cast<size_t>(nUrl) >= sizeof(sUrl))
    {
        DebugPrintf("URI too long.\n");
        return nullptr;
    }
    char sAuthorization[kAuthorizationCapacity];
    const int nAuth = std::snprintf(sAuthorization, sizeof(sAuthorization), "%s %s", "OAuth", pToken);
    // "OAuth ", the token and the terminator share 1034 bytes, which leaves room for a token of
    // 1027 characters.
    if (nAuth < 0 || static_cast<size_t>(nAuth) >= sizeof(sAuthorization))
    {
        DebugPrintf("Token too long.\n");
        return nullptr;
    }
    IHttpClient::Request<2> request;
    request.SetMethod(IHttpClient::e_Get);
    request.SetUrl(sUrl);
    request.SetName("GetUser");
    request.AddHeader({"Authorization", sAuthorization});
    request.AddHeader({"Accept", kAccept});
    // The client copies the address and the header lines before Send returns, so these stack
    // buffers need not outlive the call.
    IHttpClient::IHandle* pHandle = g_pTwitchHttpClient->Send(request);
    std::memset(sAuthorization, 0, sizeof(sAuthorization));
    return pHandle;
}

bool CTwitchApi::ReadUser(const IHttpClient::IHandle* pHandle, STwitchUser* pUser)
{
    if (!pHandle || !pUser || !pHandle->GetResponseData())
        return false;
    rapidjson::Document document;
    if (!ParseAndValidateJson(document, pHandle->GetResponseData(), pHandle->GetResponseSize(), kUserSchema))
        return false;
    const rapidjson::Value& id = document["_id"];
    // The schema admits any JSON number; a fraction or a value beyond 32 bits stops here, before
    // GetInt.
    if (!id.IsInt())
        return false;
    pUser->nId = id.GetInt();
    std::snprintf(pUser->sLogin, sizeof(pUser->sLogin), "%s", document["name"].GetString());
    std::snprintf(pUser->sDisplayName, sizeof(pUser->sDisplayName), "%s", document["display_name"].GetString());
    return true;
}
