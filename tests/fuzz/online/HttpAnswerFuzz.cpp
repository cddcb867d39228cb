// An HTTP answer as the HTTP client meets it: the target's own loopback server gives the input as the whole
// answer to a request of a client whose single slot serves every input in turn, and the answer's code,
// body and headers are read as the online services read them.
#include "online/http/HttpClient.h"
#include "platform/socket/SocketPC.h"
#include "tests/fuzz/FuzzTarget.h"

#include <memory>
#include <string>

namespace HttpAnswer
{
constexpr int kPollMs = 100;      // one wait for the client's request
constexpr int kMaxWaits = 100;    // waits before a request that never comes is given up
constexpr size_t kMaxRequest = 65536;

struct SServer
{
    int nListen = -1;
    uint16_t nPort = 0;
    std::unique_ptr<IHttpClient> pClient;
};

SServer& Server()
{
    static SServer s_server = [] {
        SServer server;
        server.nListen = PlatformSocketCreateStream();
        if (server.nListen >= 0 && PlatformSocketListen(server.nListen, "127.0.0.1", 0))
            server.nPort = PlatformSocketGetLocalPort(server.nListen);
        server.pClient.reset(CreateHttpClient(1));
        if (!server.pClient->Init())
            server.pClient.reset();
        return server;
    }();
    return s_server;
}

// Accepts the client's connection and reads its request up to the blank line; -1 when none comes.
int AcceptRequest(int nListen)
{
    int nSocket = -1;
    bool bReadable = false, bWritable = false, bError = false;
    for (int i = 0; i < kMaxWaits && nSocket < 0; ++i)
        if (PlatformSocketPoll(nListen, kPollMs, &bReadable, &bWritable, &bError) && bReadable)
            nSocket = PlatformSocketAccept(nListen);
    std::string request;
    for (int i = 0; nSocket >= 0 && i < kMaxWaits && request.find("\r\n\r\n") == std::string::npos; ++i)
    {
        if (!PlatformSocketPoll(nSocket, kPollMs, &bReadable, &bWritable, &bError) || bError || !bReadable)
            continue;
        char aChunk[4096];
        const int n = PlatformSocketReceive(nSocket, aChunk, int(sizeof(aChunk)));
        if (n <= 0 || request.size() > kMaxRequest)
            break;
        request.append(aChunk, size_t(n));
    }
    return nSocket;
}
} // namespace HttpAnswer

ROOKFIELD_FUZZ_SEEDS(HttpAnswer)
{
    // Answers as the cloud-save test server writes them, one with a folded header and one cut short.
    return {fuzzsupport::TextSeed("HTTP/1.0 200 OK\r\nServer: BaseHTTP/0.6 Python/3.11.2\r\nContent-Type: "
                                  "application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}"),
            fuzzsupport::TextSeed("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nX-Folded: part one\r\n\t  part two\r\n"
                                  "  part three\r\nX-After: yes\r\n\r\nsecond"),
            fuzzsupport::TextSeed("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 40\r\n\r\n{\"error\""),
            fuzzsupport::TextSeed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n")};
}

ROOKFIELD_FUZZ_TARGET(HttpAnswer)
{
    using namespace HttpAnswer;
    SServer& server = Server();
    if (server.nPort == 0 || !server.pClient)
        return 0;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.nPort) + "/v2/steam/hello";
    IHttpClient::Request<1> request;
    request.SetUrl(url.c_str());
    request.SetName("Answer");
    IHttpClient::IHandle* pHandle = server.pClient->Send(request);
    if (!pHandle)
        return 0;
    const int nSocket = AcceptRequest(server.nListen);
    if (nSocket >= 0)
    {
        PlatformSocketSend(nSocket, pData, int(nSize));
        PlatformSocketShutdown(nSocket);
    }
    pHandle->Wait();
    server.pClient->Update(0.0f);
    (void)pHandle->GetResponseCode();
    if (pHandle->GetResponseSize() > 0)
        (void)pHandle->GetResponseData()[pHandle->GetResponseSize() - 1];
    for (const char* pName : {"content-type", "X-Folded", "X-After", "Retry-After", ""})
        if (const char* pValue = pHandle->GetHeader(pName))
            (void)std::string(pValue);
    pHandle->Release();
    PlatformSocketClose(nSocket);
    return 0;
}
