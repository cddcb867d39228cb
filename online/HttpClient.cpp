/*
 * Makes and frees HTTP clients through the caller's own pointer, and keeps the save server's
 * address and the news path as file-level state. CreateOnce and Free take the address of that
 * pointer, so one call can both test and change it. SetServer and SelectNewsFeed are independent:
 * setting the server leaves the news path alone.
 */
#include "online/HttpClient.h"

#include "platform/CallTrace.h"

#include <cstring>

CHttpClient* g_pStatsHttpClient = nullptr;
CHttpClient* g_pSaveHttpClient = nullptr;
CHttpClient* g_pTwitchHttpClient = nullptr;

namespace
{
HTTPHelper::SServer s_server;            // main thread
std::string s_sNewsPath = "apinews";     // main thread
} // namespace

CHttpClient::CHttpClient(int32_t nConnections) : m_nConnections(nConnections) {}

CHttpClient::~CHttpClient() = default;

CHttpClient* CHttpClient::CreateOnce(CHttpClient** ppClient, int32_t nConnections, const char* pRole)
{
    if (!ppClient)
        return nullptr;
    // An existing client is returned as it is; another connection count or role in a later call
    // changes nothing.
    if (!*ppClient)
    {
        TraceCall("CHttpClient::Create");
        *ppClient = new CHttpClient(nConnections);
        (*ppClient)->m_sRole = pRole ? pRole : "";
    }
    return *ppClient;
}

void CHttpClient::Free(CHttpClient** ppClient)
{
    if (!ppClient || !*ppClient)
        return;
    // The cancel needs the live object, so it precedes the delete. Nulling the pointer last makes
    // a second Free harmless and lets CreateOnce make a new client.
    TraceCall("CHttpClient::Free");
    (*ppClient)->CancelAll();
    delete *ppClient;
    *ppClient = nullptr;
}

void CHttpClient::Update(float)
{
    ++m_nUpdateCalls;
}

void CHttpClient::CancelAll()
{
    ++m_nCancelCalls;
}

namespace HTTPHelper
{
void SetServer(const char* pScheme, const char* pHost, int32_t nPort, const char* pVersion, const char* pPlatform)
{
    TraceCall("HTTPHelper::SetServer");
    s_server.sScheme = pScheme ? pScheme : "";
    s_server.sHost = pHost ? pHost : "";
    s_server.nPort = nPort;
    s_server.sVersion = pVersion ? pVersion : "";
    s_server.sPlatform = pPlatform ? pPlatform : "";
    ++s_server.nSetCalls;
}

const SServer& GetServer()
{
    return s_server;
}
} // namespace HTTPHelper

void SelectNewsFeed(const char* pHost)
{
    TraceCall("SelectNewsFeed");
    if (!pHost)
        return;
    if (std::strcmp(pHost, kProductionSaveHost) == 0)
        s_sNewsPath = "apinews";
    else if (std::strcmp(pHost, kDevelopmentSaveHost) == 0)
        s_sNewsPath = "devapinews";
}

const char* GetNewsFeedPath()
{
    return s_sNewsPath.c_str();
}
