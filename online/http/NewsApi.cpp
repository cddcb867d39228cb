/*
 * Keeps the address of the statistics and news server and makes the calls that create, update and
 * free its HTTP client. SelectServer derives the base URL from the host setting and the cloud-save
 * host in use, so SetHost must come first: called later, it drops the selection.
 */
#include "online/http/NewsApi.h"

#include <cstring>
#include <string>

#include "online/http/HttpClient.h"
#include "platform/process/CallTrace.h"

namespace
{
std::string s_sNewsHost = CNewsApi::kDefaultHost;           // main thread
std::string s_sNewsBaseUrl = std::string("http://") + CNewsApi::kDefaultHost + "/";
int32_t s_nNewsMode = CNewsApi::e_Default;
} // namespace

void CNewsApi::SetHost(const char* pHost)
{
    s_sNewsHost = pHost && *pHost ? pHost : kDefaultHost;
    s_sNewsBaseUrl = "http://" + s_sNewsHost + "/";
    s_nNewsMode = e_Default;
}

bool CNewsApi::Init(uint32_t nHandles)
{
    return CHttpClient::CreateOnce(&g_pStatsHttpClient, static_cast<int32_t>(nHandles), "stats") != nullptr;
}

void CNewsApi::Shutdown()
{
    if (g_pStatsHttpClient)
        CHttpClient::Free(&g_pStatsHttpClient);
}

void CNewsApi::Update(float fSeconds)
{
    if (g_pStatsHttpClient)
        g_pStatsHttpClient->Update(fSeconds);
}

// Matches by substring, so a host with a port or prefix still counts. The returned pointer belongs
// to the stored string and lasts until the next SetHost or SelectServer.
const char* CNewsApi::SelectServer(const char* pCloudSaveHost)
{
    TraceCall("CNewsApi::SelectServer");
    if (!pCloudSaveHost)
        return nullptr;
    if (std::strstr(pCloudSaveHost, kProductionSaveHost))
    {
        s_nNewsMode = e_Production;
        s_sNewsBaseUrl = "http://" + s_sNewsHost + "/apinews";
    }
    else if (std::strstr(pCloudSaveHost, kDevelopmentSaveHost))
    {
        s_nNewsMode = e_Development;
        s_sNewsBaseUrl = "http://" + s_sNewsHost + "/devapinews";
    }
    else
        return nullptr;
    return s_sNewsBaseUrl.c_str();
}

const char* CNewsApi::GetBaseUrl()
{
    return s_sNewsBaseUrl.c_str();
}

int32_t CNewsApi::GetServerMode()
{
    return s_nNewsMode;
}
