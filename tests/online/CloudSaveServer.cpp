/*
 * Runs the Python cloud-save server as a child process and gives tests the means to talk to it.
 * The constructor forks, learns the port from the child's output and creates a private HTTP
 * client, which Control uses; the destructor undoes both. Serve and BeginSignedIn work on the
 * global HTTPHelper instead, so Serve has to come first for the token request to reach this
 * server.
 */
#include "CloudSaveServer.h"

#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

CCloudSaveServer::CCloudSaveServer(const std::string& folder, bool bTls) : m_sFolder(folder), m_bTls(bTls)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_nPid = fork();
    if (m_nPid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server ends with the test, also when the test aborts
        // The child's standard output becomes the pipe, which is how its "PORT" line reaches the
        // parent.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const char* script = ROOKFIELD_CLOUD_SERVER;
        if (bTls)
            execlp("python3", "python3", script, "--tls", folder.c_str(), static_cast<char*>(nullptr));
        else
            execlp("python3", "python3", script, static_cast<char*>(nullptr));
        // Reached when execlp fails. _exit skips the exit handlers and buffered output inherited
        // from the test process; the parent then reads the end of the pipe and the port stays 0.
        _exit(127);
    }
    // With its own write end still open, the parent would never see the end of the output if the
    // child died early.
    close(fds[1]);
    if (m_nPid < 0)
    {
        close(fds[0]);
        return;
    }
    FILE* pOut = fdopen(fds[0], "r");
    char line[128];
    while (pOut && std::fgets(line, sizeof(line), pOut))
        if (std::sscanf(line, "PORT %d", &m_nPort) == 1)
            break;
    if (pOut)
        std::fclose(pOut);
    m_pClient = CreateHttpClient(2);
    m_pClient->Init();
    m_pClient->SetCertificateFile(CaFile().c_str());
}

CCloudSaveServer::~CCloudSaveServer()
{
    if (m_pClient)
    {
        m_pClient->Shutdown();
        delete m_pClient;
    }
    if (m_nPid > 0)
    {
        kill(m_nPid, SIGTERM);
        int status = 0;
        // Collects the child's exit status, so that no zombie process is left behind.
        waitpid(m_nPid, &status, 0);
    }
}

std::string CCloudSaveServer::Origin() const
{
    return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_nPort);
}

IHttpClient::IHandle* CCloudSaveServer::SendAndWait(IHttpClient& client, const IHttpClient::IRequest& request)
{
    IHttpClient::IHandle* pHandle = client.Send(request);
    while (pHandle && !pHandle->IsCompleted())
    {
        client.Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pHandle;
}

int CCloudSaveServer::Control(const char* pPath, const std::string& body, std::string* pAnswer)
{
    const std::string url = Origin() + pPath;
    // url and body both outlive the request, so the pointers handed over stay valid until the
    // answer is in.
    IHttpClient::Request<1> request;
    request.SetMethod(body.empty() ? IHttpClient::e_Get : IHttpClient::e_Post);
    request.SetUrl(url.c_str());
    if (!body.empty())
        request.SetBody(body.data(), body.size());
    IHttpClient::IHandle* pHandle = SendAndWait(*m_pClient, request);
    if (!pHandle)
        return -1;
    const int status = pHandle->GetResponseCode();
    if (pAnswer)
        pAnswer->assign(pHandle->GetResponseData(), static_cast<size_t>(pHandle->GetResponseSize()));
    // The answer has to be copied out before the handle goes.
    pHandle->Release();
    return status;
}

bool CCloudSaveServer::Serve() const
{
    if (!IsRunning() || !HTTPHelper::Init(10))
        return false;
    HTTPHelper::SetServer(m_bTls ? HTTPHelper::e_Https : HTTPHelper::e_Http, "127.0.0.1", m_nPort, HTTPHelper::e_V2,
                          HTTPHelper::e_Steam);
    if (m_bTls)
        HTTPHelper::SetCertificateFile(CaFile().c_str());
    return true;
}

bool CCloudSaveServer::BeginSignedIn(uint64_t nSteamId, uint32_t nSaveId) const
{
    IHttpClient::IHandle* pToken = HTTPHelper::GetToken("00AA", 4, nSteamId);
    if (!pToken)
        return false;
    // At most 20000 rounds of at least 1 ms each, so a missing answer costs about 20 seconds and
    // not a hung run.
    for (int n = 0; n < 20000 && !pToken->IsCompleted(); ++n)
    {
        HTTPHelper::Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SCloudToken token;
    const bool bRead = HTTPHelper::ReadToken(pToken, token);
    pToken->Release();
    if (!bRead)
        return false;
    SCloudSaveMeta meta;
    meta.Id = nSaveId;
    SaveHTTP::Begin(nSteamId, token, meta);
    return true;
}
