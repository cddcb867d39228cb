// The HTTP client against the local test server: delivery only inside Update, TLS verification, body
// limits, header handling, handle reuse and release; and JSON schema checks.
#include "tests/online/CloudSaveServer.h"

#include "online/http/HttpClient.h"
#include "online/http/Json.h"
#include "platform/socket/SocketPC.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Checks what a caller of the HTTP client can rely on: when an answer is delivered, how many
// handles may be busy, and how refusals and failures look. The fixture shares one TLS server
// between its tests and gives each test a new client of ten handles. Tests that transfer follow
// one order: Send, Wait, Update, read the handle, Release. The request and schema tests need no
// server, and the last test uses a scripted plain HTTP server so that it controls the raw bytes of
// each answer.
class HttpClientTest : public ::testing::Test
{
protected:
    // A new client for each test keeps unreleased handles and a changed certificate path from
    // reaching the next one. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        m_pClient.reset(CreateHttpClient(10));
        ASSERT_TRUE(m_pClient->Init());
        m_pClient->SetCertificateFile(s_pServer->CaFile().c_str());
    }
    void TearDown() override { m_pClient->Shutdown(); }
    static void SetUpTestSuite() { s_pFolder = new testsupport::CTempRunFolder(); s_pServer = new CCloudSaveServer(s_pFolder->Path().string(), true); }
    static void TearDownTestSuite()
    {
        // The server goes first because it was built on the folder's path.
        delete s_pServer;
        delete s_pFolder;
    }
    std::string Url(const char* pPath) const { return s_pServer->Origin() + pPath; }
    // A fatal assertion leaves only this helper, so after a refused rule set the calling test
    // still runs on, with the failure recorded.
    void Inject(const std::string& rules) { ASSERT_EQ(s_pServer->Control("/control/inject", rules), 200); }

    std::unique_ptr<IHttpClient> m_pClient;
    static testsupport::CTempRunFolder* s_pFolder;
    static CCloudSaveServer* s_pServer;
};
testsupport::CTempRunFolder* HttpClientTest::s_pFolder = nullptr;
CCloudSaveServer* HttpClientTest::s_pServer = nullptr;

TEST_F(HttpClientTest, CompletionRunsOnlyInsideUpdateOnTheCallingThread)
{
    ASSERT_TRUE(s_pServer->IsRunning());
    Inject(R"([{"match": "/v2/steam/hello", "status": 200, "body": "{\"a\":1}"}])");
    const std::string url = Url("/v2/steam/hello");
    IHttpClient::Request<1> request;
    request.SetUrl(url.c_str());
    request.SetName("Hello");
    std::thread::id callbackThread;
    int calls = 0;
    // The callback writes to locals by reference, so the Update that delivers it must run before
    // this test returns.
    request.SetCallback([&](IHttpClient::IHandle* pHandle) {
        callbackThread = std::this_thread::get_id();
        ++calls;
        EXPECT_EQ(pHandle->GetResponseCode(), 200);
    });
    IHttpClient::IHandle* pHandle = m_pClient->Send(request);
    ASSERT_NE(pHandle, nullptr);
    pHandle->Wait(); // the transfer has finished ...
    EXPECT_EQ(calls, 0) << "... but nothing is delivered before Update";
    // IsCompleted tells of delivery, not of the transfer: it stays false after Wait until Update
    // has run, so a loop on it must call Update.
    EXPECT_FALSE(pHandle->IsCompleted());
    m_pClient->Update(0.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    ASSERT_TRUE(pHandle->IsCompleted());
    EXPECT_EQ(std::string(pHandle->GetResponseData(), pHandle->GetResponseSize()), "{\"a\":1}");
    const char* pType = pHandle->GetHeader("content-type");
    ASSERT_NE(pType, nullptr);
    EXPECT_STREQ(pType, "application/json\r\n") << "the value keeps the server's line end";
    EXPECT_STREQ(pHandle->GetName(), "Hello");
    EXPECT_EQ(m_pClient->GetCounters()[0], 1u);
    EXPECT_EQ(m_pClient->GetCounters()[1], 1u);
    pHandle->Release();
}

// Follows the reserve time by the seconds passed to Update, with no real waiting: 0 at delivery,
// then 9.0, which is still reserved, then 9.0 + 1.5 = 10.5, which is past the limit of 10.
TEST_F(HttpClientTest, ElevenRequestsInFlightRefuseTheLastAndUnreleasedHandlesFreeAfterTenSeconds)
{
    const std::string url = Url("/v2/steam/token");
    IHttpClient::Request<1> request;
    request.SetUrl(url.c_str());
    std::vector<IHttpClient::IHandle*> handles;
    for (int i = 0; i < 10; ++i)
    {
        handles.push_back(m_pClient->Send(request));
        ASSERT_NE(handles.back(), nullptr);
    }
    // No Update has run yet, so this holds even when the server has already answered some of the
    // ten.
    EXPECT_EQ(m_pClient->Send(request), nullptr) << "every handle is busy";
    for (IHttpClient::IHandle* pHandle : handles)
        pHandle->Wait();
    m_pClient->Update(0.0f);
    EXPECT_EQ(m_pClient->Send(request), nullptr) << "delivered handles stay reserved";
    m_pClient->Update(9.0f);
    EXPECT_EQ(m_pClient->Send(request), nullptr);
    m_pClient->Update(1.5f); // more than 10 s after delivery
    // From here the pointers in handles are stale, since the client may give those handles out
    // again; they must be neither read nor released.
    IHttpClient::IHandle* pAgain = m_pClient->Send(request);
    ASSERT_NE(pAgain, nullptr);
    pAgain->Wait();
    m_pClient->Update(0.0f);
    EXPECT_EQ(pAgain->GetResponseCode(), 401);
    pAgain->Release();
}

// These failures come after a successful Send: the handle is real, is delivered with code 0 and
// must still be released. A refused request gives a null handle instead.
TEST_F(HttpClientTest, UntrustedServerAndBodyPastTheBufferFailWithCodeZero)
{
    const std::string url = Url("/v2/steam/token");
    IHttpClient::Request<1> request;
    request.SetUrl(url.c_str());
    // Another CA: the server's certificate is not trusted.
    testsupport::CTempRunFolder other;
    CCloudSaveServer otherServer(other.Path().string(), true);
    m_pClient->SetCertificateFile(otherServer.CaFile().c_str());
    IHttpClient::IHandle* pHandle = CCloudSaveServer::SendAndWait(*m_pClient, request);
    ASSERT_NE(pHandle, nullptr);
    EXPECT_EQ(pHandle->GetResponseCode(), 0);
    pHandle->Release();
    // No path: the system's store, which does not hold the test CA either; verification stays on.
    m_pClient->SetCertificateFile("");
    pHandle = CCloudSaveServer::SendAndWait(*m_pClient, request);
    ASSERT_NE(pHandle, nullptr);
    EXPECT_EQ(pHandle->GetResponseCode(), 0);
    pHandle->Release();

    // Back to the right CA, so that the failures below can come only from the body size and the
    // dropped connection.
    m_pClient->SetCertificateFile(s_pServer->CaFile().c_str());
    Inject(R"([{"match": "/v2/steam/big", "bigBody": true}])");
    const std::string big = Url("/v2/steam/big");
    request.SetUrl(big.c_str());
    pHandle = CCloudSaveServer::SendAndWait(*m_pClient, request);
    ASSERT_NE(pHandle, nullptr);
    EXPECT_EQ(pHandle->GetResponseCode(), 0) << "204,801 bytes do not fit";
    pHandle->Release();
    Inject(R"([{"match": "/v2/steam/drop", "drop": true}])");
    const std::string drop = Url("/v2/steam/drop");
    request.SetUrl(drop.c_str());
    pHandle = CCloudSaveServer::SendAndWait(*m_pClient, request);
    ASSERT_NE(pHandle, nullptr);
    EXPECT_EQ(pHandle->GetResponseCode(), 0) << "a dropped connection";
    pHandle->Release();
}

// A refused Send returns null, so there is nothing to wait for or release. Each case spoils one
// thing in a request that is otherwise complete.
TEST_F(HttpClientTest, RequestsThatCannotBeSentAreRefused)
{
    const std::string url = Url("/v2/steam/token");
    IHttpClient::Request<1> request;
    request.SetUrl(url.c_str());
    request.SetMethod(5);
    EXPECT_EQ(m_pClient->Send(request), nullptr) << "method above DELETE";
    // A valid method again; otherwise the two body cases would be refused for the method and prove
    // nothing.
    request.SetMethod(IHttpClient::e_Put);
    std::vector<char> body(IHttpClient::kDataCapacity + 1, 'a');
    request.SetBody(body.data(), body.size());
    EXPECT_EQ(m_pClient->Send(request), nullptr) << "body over 204,800 bytes";
    request.SetBody(body.data(), 0);
    EXPECT_EQ(m_pClient->Send(request), nullptr) << "a body pointer with no length";
}

// With room for two headers, A and B fill the request and C is dropped without an error. The
// second A still gets in, because a known name has its value replaced in place and needs no free
// entry.
TEST(HttpRequest, HeadersReplaceByNameAndStopAtCapacity)
{
    IHttpClient::Request<2> request;
    request.AddHeader({"A", "1"});
    request.AddHeader({"B", "2"});
    request.AddHeader({"C", "3"});
    request.AddHeader({"A", "4"});
    ASSERT_EQ(request.GetHeaderCount(), 2u);
    EXPECT_STREQ(request.GetHeaders()[0].pValue, "4");
    EXPECT_STREQ(request.GetHeaders()[1].pName, "B");
    // To the request "a" is a new name, and with both entries taken it is dropped, so A keeps "4".
    request.AddHeader({"a", "5"}); // names compare case-sensitively
    EXPECT_STREQ(request.GetHeaders()[0].pValue, "4");
    std::string longName(600, 'n');
    request.SetName(longName.c_str());
    // The 600 characters are cut to 511. A null argument is accepted when only the name is wanted.
    EXPECT_EQ(std::strlen(request.GetNameAndCallback(nullptr)), 511u);
}

TEST(JsonSchemaCheck, TypesMembersAndArrays)
{
    // One child schema serves both uses: for "list" it describes each element, for "obj" the
    // object itself.
    static constexpr SJsonSchemaEntry kChild[] = {{"n", e_JsonNumber, nullptr}};
    static constexpr JsonSchema kChildSchema = {kChild, 1};
    static constexpr SJsonSchemaEntry kRoot[] = {
        {"b", e_JsonBoolean, nullptr}, {"list", e_JsonArray, &kChildSchema}, {"obj", e_JsonObject, &kChildSchema}};
    static constexpr JsonSchema kSchema = {kRoot, 3};
    // Listed members must be present with the right type, and members not listed are ignored. An
    // empty array passes, as it has no element to check against the child schema.
    struct SCase
    {
        const char* pText;
        bool bValid;
    } cases[] = {
        {R"({"b": true, "list": [{"n": 1}], "obj": {"n": 2}, "extra": 0})", true},
        {R"({"b": false, "list": [], "obj": {"n": 2}})", true},
        {R"({"b": 1, "list": [], "obj": {"n": 2}})", false},
        {R"({"b": true, "list": [{"n": "12"}], "obj": {"n": 2}})", false}, // digits in a string
        {R"({"b": true, "list": [{"n": 1}]})", false},
        {R"([1, 2])", false},
        {R"({"b": true, )", false},
        {"", false},
    };
    for (const SCase& c : cases)
    {
        rapidjson::Document document;
        EXPECT_EQ(ParseAndValidateJson(document, c.pText, std::strlen(c.pText), kSchema), c.bValid) << c.pText;
    }
    // Parsed by its length: the bytes after it do not count.
    const char text[] = "{\"b\": true, \"list\": [], \"obj\": {\"n\": 1}}garbage";
    rapidjson::Document document;
    // Taking 7 off the length leaves out the seven letters of "garbage"; with them the text would
    // not be one JSON value.
    EXPECT_TRUE(ParseAndValidateJson(document, text, std::strlen(text) - 7, kSchema));
    EXPECT_STREQ(GetJsonParseErrorName(rapidjson::kParseErrorValueInvalid), "kParseErrorValueInvalid");
}
} // namespace

namespace
{
// A plain HTTP server on a loopback port that gives the listed answers in turn, one per request, on every
// connection it accepts; it stops when the object goes.
class CScriptedHttpServer
{
public:
    // Port 0 lets the system pick a free port, which is then read back for Url. The thread starts
    // last, when the socket and port are set; neither changes while it runs, so they need no lock.
    explicit CScriptedHttpServer(std::vector<std::string> answers) : m_Answers(std::move(answers))
    {
        m_nListen = PlatformSocketCreateStream();
        if (m_nListen >= 0 && PlatformSocketListen(m_nListen, "127.0.0.1", 0))
            m_nPort = PlatformSocketGetLocalPort(m_nListen);
        m_Thread = std::thread([this] { Serve(); });
    }
    // The order matters: Serve polls the listening socket until it sees the flag, so the socket
    // may close only after the join. The thread must also be joined before its member is
    // destroyed, or the program terminates.
    ~CScriptedHttpServer()
    {
        m_bStop = true;
        m_Thread.join();
        PlatformSocketClose(m_nListen);
    }
    std::string Url(const char* pPath) const { return "http://127.0.0.1:" + std::to_string(m_nPort) + pPath; }

private:
    // Runs all connections on one thread. Entry i of pending holds the unread request text of
    // connection i, so a closed connection is set to -1 and not erased, which would shift the
    // pairs.
    void Serve()
    {
        std::vector<int> connections;
        std::vector<std::string> pending;
        // Counts requests over all connections, so a client that reconnects gets the next answer
        // and not the first again.
        size_t nNext = 0;
        while (!m_bStop)
        {
            bool bReadable = false, bWritable = false, bError = false;
            // The 5 ms wait paces the loop and bounds how long the destructor waits for the stop
            // flag to be seen.
            if (PlatformSocketPoll(m_nListen, 5, &bReadable, &bWritable, &bError) && bReadable)
            {
                const int nSocket = PlatformSocketAccept(m_nListen);
                if (nSocket >= 0)
                {
                    connections.push_back(nSocket);
                    pending.emplace_back();
                }
            }
            for (size_t i = 0; i < connections.size(); ++i)
            {
                if (connections[i] < 0 ||
                    !PlatformSocketPoll(connections[i], 0, &bReadable, &bWritable, &bError) || !bReadable)
                    continue;
                char aBuffer[4096];
                const int n = PlatformSocketReceive(connections[i], aBuffer, sizeof(aBuffer));
                if (n <= 0)
                {
                    PlatformSocketClose(connections[i]);
                    connections[i] = -1;
                    continue;
                }
                pending[i].append(aBuffer, size_t(n));
                // A request may arrive in pieces or several in one read, so text is gathered and
                // each blank line found ends one request. Only headers are looked at, so this
                // suits requests without a body.
                for (size_t nEnd = pending[i].find("\r\n\r\n"); nEnd != std::string::npos;
                     nEnd = pending[i].find("\r\n\r\n"))
                {
                    pending[i].erase(0, nEnd + 4);
                    // Once the list is used up the last answer repeats: with two answers, requests
                    // 0, 1, 2 and 3 get 0, 1, 1 and 1. The list must not be empty, as size() - 1
                    // would wrap.
                    const std::string& answer = m_Answers[std::min(nNext++, m_Answers.size() - 1)];
                    PlatformSocketSend(connections[i], answer.data(), int(answer.size()));
                }
            }
        }
        for (int nSocket : connections)
            PlatformSocketClose(nSocket);
    }

    std::vector<std::string> m_Answers;
    int m_nListen = -1;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};
} // namespace

// Two answers on one slot (a client of one handle), the second with a header folded over two lines: each
// answer's headers are its own, the folded one read as one value.
TEST(HttpClientReuse, AFoldedHeaderAfterAnEarlierAnswerOnTheSameSlotReadsAsOneValue)
{
    // A line that begins with a space or tab continues the header above it. The tab and spaces
    // before "part two" and "part three" each come out as one space.
    CScriptedHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-First: one\r\nX-Kept: a\r\n\r\nfirst",
                                "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nX-Kept: b\r\nX-Folded: part one\r\n"
                                "\t  part two\r\n  part three\r\nX-After: yes\r\n\r\nsecond"});
    std::unique_ptr<IHttpClient> pClient(CreateHttpClient(1));
    ASSERT_TRUE(pClient->Init());
    const struct
    {
        const char* pBody;
        // The null entries matter most: X-First must be gone after the second answer, which shows
        // that the slot dropped its old headers.
        std::vector<std::pair<const char*, const char*>> headers; // null value: absent
    } answers[] = {
        {"first", {{"X-First", "one\r\n"}, {"X-Kept", "a\r\n"}, {"X-Folded", nullptr}}},
        {"second",
         {{"X-First", nullptr}, {"X-Kept", "b\r\n"}, {"X-Folded", "part one part two part three\r\n"}, {"X-After", "yes\r\n"}}},
    };
    for (const auto& answer : answers)
    {
        const std::string url = server.Url("/hello");
        IHttpClient::Request<1> request;
        request.SetUrl(url.c_str());
        request.SetName("Reuse");
        IHttpClient::IHandle* pHandle = pClient->Send(request);
        ASSERT_NE(pHandle, nullptr);
        pHandle->Wait();
        pClient->Update(0.0f);
        ASSERT_TRUE(pHandle->IsCompleted());
        EXPECT_EQ(pHandle->GetResponseCode(), 200);
        EXPECT_EQ(std::string(pHandle->GetResponseData(), pHandle->GetResponseSize()), answer.pBody);
        for (const auto& [pName, pValue] : answer.headers)
        {
            const char* pRead = pHandle->GetHeader(pName);
            if (!pValue)
                EXPECT_EQ(pRead, nullptr) << pName;
            else
            {
                ASSERT_NE(pRead, nullptr) << pName;
                EXPECT_STREQ(pRead, pValue) << pName;
            }
        }
        // The client has a single handle, so without this the second Send would find it reserved
        // and return null.
        pHandle->Release();
    }
    pClient->Shutdown();
}
