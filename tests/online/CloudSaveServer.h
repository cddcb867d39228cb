#pragma once
// The local cloud-save test server (tools/cloud_save_server) run by a test: started on 127.0.0.1 with a
// free port, with HTTPS and a throw-away CA when asked; stopped (by its own process id) when the object
// goes. Control requests go through a client of the test's own.
#include "online/http/HttpClient.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

class CCloudSaveServer
{
public:
    // bTls: HTTPS with a new CA whose certificate is written to Folder()/root.crt.
    CCloudSaveServer(const std::string& folder, bool bTls);
    ~CCloudSaveServer();
    bool IsRunning() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    std::string CaFile() const { return m_sFolder + "/root.crt"; }
    // "https://127.0.0.1:<port>" (or http).
    std::string Origin() const;
    // A synchronous control request (POST with a body, or GET): the status, and the answer's body.
    int Control(const char* pPath, const std::string& body, std::string* pAnswer = nullptr);
    // A whole request on the given client, waited for by polling its update; the handle stays reserved.
    static IHttpClient::IHandle* SendAndWait(IHttpClient& client, const IHttpClient::IRequest& request);
    // Points the cloud helper at this server (HTTPS through its CA); false when the helper does not start.
    bool Serve() const;
    // Signs the platform user in on this server (a token, waited for by stepping the helper) and begins the
    // cloud-save cycle with it on that camp, as the screens find it once signed in; false without a token.
    bool BeginSignedIn(uint64_t nSteamId, uint32_t nSaveId) const;

private:
    std::string m_sFolder;
    bool m_bTls;
    pid_t m_nPid = -1;
    int m_nPort = 0;
    IHttpClient* m_pClient = nullptr;
};
