#pragma once
// HTTP clients of the online services: statistics and news, cloud save, Twitch API. Each is made once
// with its number of connections and freed at shutdown by cancelling its transfers and deleting it.
// Transfers come later; until then a client records what it was asked.
#include <cstdint>
#include <string>

class CHttpClient
{
public:
    explicit CHttpClient(int32_t nConnections);
    ~CHttpClient();

    // Makes *ppClient when it is null (nothing when it exists). Returns the client.
    static CHttpClient* CreateOnce(CHttpClient** ppClient, int32_t nConnections, const char* pRole);
    // Cancels the client's transfers and deletes it; *ppClient becomes null. Null is allowed.
    static void Free(CHttpClient** ppClient);

    // One step: completion callbacks run on the calling thread.
    void Update(float fTime);
    void CancelAll();
    // The certificate file that verifies the server (HTTPS).
    void SetCertificateFile(const char* pPath) { m_sCertificateFile = pPath ? pPath : ""; }
    std::string m_sCertificateFile;

    int32_t m_nConnections;
    int m_nUpdateCalls = 0;
    int m_nCancelCalls = 0;
    std::string m_sRole; // "stats", "save", "twitch"
};

// The three clients of the process (main thread; the loading thread polls them during a level load).
extern CHttpClient* g_pStatsHttpClient;
extern CHttpClient* g_pSaveHttpClient;
extern CHttpClient* g_pTwitchHttpClient;

namespace HTTPHelper
{
struct SServer
{
    std::string sScheme;
    std::string sHost;
    int32_t nPort = 0;
    std::string sVersion;
    std::string sPlatform;
    int nSetCalls = 0;
};
// Points the cloud-save client at a server.
void SetServer(const char* pScheme, const char* pHost, int32_t nPort, const char* pVersion, const char* pPlatform);
const SServer& GetServer();
} // namespace HTTPHelper

// The cloud-save hosts that select the statistics service's news path.
constexpr const char* kProductionSaveHost = "saves.rookfield.net";
constexpr const char* kDevelopmentSaveHost = "saves-dev.rookfield.net";

// Lets the statistics client choose its news path from the cloud-save host: "apinews" for the
// production host, "devapinews" for the development host; any other host keeps the current path.
void SelectNewsFeed(const char* pHost);
// The news path in force ("apinews" until changed).
const char* GetNewsFeedPath();
