// Cloud-save requests and answers: the URLs, headers and bodies each operation sends (seen by the local
// test server), and the readers' handling of good and bad answers.
#include "CloudSaveServer.h"

#include "online/HttpHelper.h"
#include "online/Maintenance.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <thread>

namespace
{
// A handle that answers with a fixed body and headers (the readers only look at these).
class CFakeHandle final : public IHttpClient::IHandle
{
public:
    // Without headers GetHeader finds nothing, which is how the tests present an answer that lacks
    // one.
    CFakeHandle(std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
        : m_body(std::move(body)), m_headers(std::move(headers))
    {
    }
    void Cancel() override {}
    void Wait() override {}
    bool IsCompleted() const override { return true; }
    void Release() override {}
    int32_t GetResponseCode() const override { return 200; }
    const char* GetResponseData() const override { return m_body.data(); }
    uint64_t GetResponseSize() const override { return m_body.size(); }
    // Names compare without regard to case and the first match wins. The value comes back exactly
    // as the test gave it, including a trailing "\r\n", and the pointer is good as long as the
    // handle lives.
    const char* GetHeader(const char* pName) const override
    {
        for (const auto& h : m_headers)
            if (strcasecmp(h.first.c_str(), pName) == 0)
                return h.second.c_str();
        return nullptr;
    }
    const char* GetName() const override { return "Fake"; }
    float GetElapsed() const override { return 0.0f; }

private:
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_headers;
};

// Gives each test a fresh plain-HTTP server with HTTPHelper pointed at it. The helper's settings,
// sink and server address are shared by the whole process, so TearDown has to reset them for the
// tests that follow.
class HttpHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), false);
        // Checked before the port is used: a server that failed to start has port 0.
        ASSERT_TRUE(m_pServer->IsRunning());
        ASSERT_TRUE(HTTPHelper::Init(10));
        HTTPHelper::SetServer(HTTPHelper::e_Http, "127.0.0.1", m_pServer->Port(), HTTPHelper::e_V2,
                              HTTPHelper::e_Steam);
    }
    void TearDown() override
    {
        HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();
        // The sink goes first, because a test's lambda may refer to locals that no longer exist by
        // now. Shutdown then runs while the server is still up, since the fixture's members are
        // destroyed after TearDown.
        HTTPHelper::SetMaintenanceSink(nullptr);
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
    }
    // Waits for the handle's delivery and releases it; returns its status.
    int Finish(IHttpClient::IHandle* pHandle)
    {
        EXPECT_NE(pHandle, nullptr);
        // EXPECT_NE records the failure but does not leave the function, so null needs its own way
        // out before the loop.
        if (!pHandle)
            return -1;
        while (!pHandle->IsCompleted())
        {
            HTTPHelper::Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int status = pHandle->GetResponseCode();
        pHandle->Release();
        return status;
    }
    // Asks the server for its log and returns the entry before the last. With three entries that
    // is index 1. The result is empty when the answer is not an object or the log holds fewer than
    // two entries, so a comparison with a URL then fails.
    std::string LastRequest()
    {
        std::string state;
        m_pServer->Control("/control/state", "", &state);
        rapidjson::Document document;
        document.Parse(state.c_str());
        // The control request itself is the last entry.
        if (!document.IsObject() || !document["log"].IsArray() || document["log"].Size() < 2)
            return std::string();
        return document["log"][document["log"].Size() - 2].GetString();
    }

    // Declared before the server so that it is destroyed after it: the folder outlives the process
    // that was given its path.
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
};

TEST_F(HttpHelperTest, RequestsCarryTheirUrlsQueriesAndToken)
{
    SCloudToken bad;
    // The server refuses this token but still logs the request, so the URLs can be checked without
    // signing in.
    std::snprintf(bad.Token, sizeof(bad.Token), "nope");
    EXPECT_EQ(Finish(HTTPHelper::GetLock(bad, 5)), 401) << "an unknown token";
    EXPECT_EQ(LastRequest(), "GET /v2/steam/saves/5/lock?&clientVersion=21");

    HTTPHelper::GetDebugSettings().nBypassMaintenance = 1;
    Finish(HTTPHelper::GetSave(bad, 9));
    EXPECT_EQ(LastRequest(), "GET /v2/steam/saves/9?bypassMaintenance=true");
    // Both switches are on now, and the time request comes first in the query whatever the order
    // they were set in.
    HTTPHelper::GetDebugSettings().nTimeServerRequests = 1;
    Finish(HTTPHelper::DeletePlayerRight(bad, 9, 4));
    EXPECT_EQ(LastRequest(), "DELETE /v2/steam/saves/9/rights/4?timeRequest=true&bypassMaintenance=true");
    // Cleared here because the switches would add their parameters to the queries below.
    HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();

    // A default sort names all six columns in ascending order, and the empty camp list leaves no
    // parameter in the URL.
    SSavesSort sort;
    SCampIdList camps;
    Finish(HTTPHelper::GetSaves(bad, 0, 20, SSavesAccess(), SSavesFilter(), camps, sort));
    EXPECT_EQ(LastRequest(),
              "GET /v2/steam/saves/?&startIndex=0&size=20&access[author]=false&access[member]=false"
              "&access[public]=false&access[ban]=false&filter[empty]=false&filter[full]=false&filter[other]=false"
              "&filter[ver]=0&orderBy[]=id&orderBy[]=name&orderBy[]=lvl&orderBy[]=nbPlayer&orderBy[]=ver"
              "&orderBy[]=rights&directions[]=asc&directions[]=asc&directions[]=asc&directions[]=asc"
              "&directions[]=asc&directions[]=asc");
    Finish(HTTPHelper::PutPlayerRight(bad, 9, 4, SPlayerRights()));
    EXPECT_EQ(LastRequest(), "PUT /v2/steam/saves/9/rights/4/?");
}

TEST_F(HttpHelperTest, TokenLockAndRightsAnswersAreRead)
{
    // Without a ticket no request is made and there is no handle to release.
    EXPECT_EQ(HTTPHelper::GetToken(nullptr, 0, 1), nullptr);
    IHttpClient::IHandle* pHandle = HTTPHelper::GetToken("0A0B", 4, 76561198000000001ull);
    ASSERT_NE(pHandle, nullptr);
    while (!pHandle->IsCompleted())
        HTTPHelper::Update(0.0f);
    SCloudToken token;
    ASSERT_TRUE(HTTPHelper::ReadToken(pHandle, token));
    pHandle->Release();
    EXPECT_GT(token.Expires, 0.0f);
    EXPECT_GE(token.Id, 1000u);
    pHandle = HTTPHelper::GetLock(token, 8);
    while (pHandle && !pHandle->IsCompleted())
        HTTPHelper::Update(0.0f);
    SCloudLock lock;
    ASSERT_TRUE(HTTPHelper::ReadLock(pHandle, lock));
    pHandle->Release();
    // A reference must not be bound to a misaligned member, and EXPECT_EQ takes its arguments by
    // reference, so the values are copied to locals first. The holder is the platform user the
    // token was issued for.
    const uint64_t nHolder = lock.PlatformId; // the record is packed
    const float fExpiration = lock.LockExpiration;
    EXPECT_EQ(nHolder, 76561198000000001ull);
    EXPECT_EQ(fExpiration, 60.0f);
    // A rights answer with a category, and the public rights written back with "none" (-1).
    EXPECT_NE(HTTPHelper::WritePublicRightJson(SRights()).find("\"Category\":4294967295"), std::string::npos);
}

TEST_F(HttpHelperTest, TheServicesProbeHearsAnAnnouncedMaintenance)
{
    std::vector<std::pair<float, float>> windows;
    // The lambda writes to a local of this test; TearDown removes it from the helper.
    HTTPHelper::SetMaintenanceSink([&](float a, float b) { windows.emplace_back(a, b); });
    // Tells the server to announce a maintenance window in its answers to requests that match
    // "/token", the address the probe uses.
    ASSERT_EQ(m_pServer->Control("/control/inject", R"([{"match": "/token", "maintenance": [3600, 7200]}])"), 200);
    ASSERT_TRUE(HTTPHelper::ProbeService());
    // The probe's handle is released by its own answer: wait for the answer's effect.
    for (int n = 0; n < 20000 && windows.empty(); ++n)
    {
        HTTPHelper::Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // If the wait above ran out, the list is still empty and the test fails here instead of
    // hanging.
    EXPECT_EQ(windows, (std::vector<std::pair<float, float>>{{3600.0f, 7200.0f}}));
}

TEST(HttpHelperReaders, BadAnswersLeaveRecordsAndAnswerFalse)
{
    SCloudToken token;
    // A known text in the record shows whether a failed read touched it. The case with a missing
    // member has a valid Id and Expires, yet the token must stay as it is.
    std::snprintf(token.Token, sizeof(token.Token), "kept");
    const std::string longToken(1024, 't');
    struct SCase
    {
        const char* pName;
        std::string body;
    } cases[] = {
        {"not JSON", "<html>"},
        {"member missing", R"({"Id": 1, "Expires": 10})"},
        {"wrong type", R"({"Id": 1, "Token": 5, "Expires": 10})"},
        {"array root", R"([1])"},
        {"deep nesting", std::string(100000, '[')},
    };
    // The body of 100000 open brackets would exhaust the stack of a parser that recurses without a
    // limit; here it has to come back as an ordinary failure.
    for (const SCase& c : cases)
    {
        CFakeHandle handle(c.body);
        EXPECT_FALSE(HTTPHelper::ReadToken(&handle, token)) << c.pName;
        EXPECT_STREQ(token.Token, "kept") << c.pName;
    }
    // Unlike the cases above, this failure does write the record: of 1024 characters the first
    // 1023 are stored, followed by the terminator.
    CFakeHandle tooLong(R"({"Id": 1, "Expires": 10, "Token": ")" + longToken + "\"}");
    EXPECT_FALSE(HTTPHelper::ReadToken(&tooLong, token)) << "Incomplete token.";
    EXPECT_EQ(std::strlen(token.Token), 1023u);

    // Rights: category absent reads -1, flags by member; a list of 150 fills 100.
    CFakeHandle right(R"({"Id": 3, "PlatformId": "76561198000000009", "Rights": {"Author": false, "Read": true,
        "Write": true, "CanDeleteCamp": true, "CanAccessParamsScreen": false,
        "CanAccessCommunityManagementScreen": false, "CanBanishSubHierarchy": false, "CanDestroyBuildings": false,
        "CanLevelUpCamp": false, "CanLayDownBuildings": false, "CanTakeItemsFromChest": false,
        "CanTriggerBarskChallenges": false, "CanLevelUpBuildings": false, "CanCraftFromBuildings": false,
        "CanCraftBuildings": true}})");
    SPlayerRights rights;
    // The answer carries Id 3, but the reader leaves this field to the caller, so 77 survives.
    rights.Id = 77;
    ASSERT_TRUE(HTTPHelper::ReadPlayerRight(&right, rights));
    EXPECT_EQ(rights.Id, 77) << "kept";
    EXPECT_EQ(rights.PlatformId, 76561198000000009ull);
    EXPECT_EQ(rights.Category, -1);
    // 0x801 is bit 0 plus bit 11. That matches the twelve "Can" members in the order above, where
    // the first, CanDeleteCamp, and the last, CanCraftBuildings, are true. Read and Write are true
    // as well but set no bit.
    EXPECT_EQ(rights.flags, 0x801u);
    std::string list = "[";
    const std::string element = std::string(right.GetResponseData(), right.GetResponseSize());
    // The comma goes before each element but the first, which keeps the array valid JSON.
    for (int i = 0; i < 150; ++i)
        list += (i ? "," : "") + element;
    list += "]";
    CFakeHandle rightsList(list);
    static SPlayerRightsList s_List;
    ASSERT_TRUE(HTTPHelper::ReadRights(&rightsList, s_List));
    // The 50 entries that do not fit are dropped, and the read still counts as a success.
    EXPECT_EQ(s_List.count, 100);

    // Save version header: absent 0, 1 kept, 2 or more refused, not JSON refused.
    static SCloudSaveData s_Save;
    CFakeHandle plain("abc");
    ASSERT_TRUE(HTTPHelper::ReadSave(&plain, s_Save));
    EXPECT_EQ(s_Save.version, 0u);
    EXPECT_EQ(s_Save.length, 3u);
    // The value ends in a line break, as in a raw header line, and the reader has to parse the
    // JSON in spite of it.
    CFakeHandle one("abc", {{"save-meta", "{\"Version\": 1}\r\n"}});
    ASSERT_TRUE(HTTPHelper::ReadSave(&one, s_Save));
    EXPECT_EQ(s_Save.version, 1u);
    CFakeHandle two("abc", {{"save-meta", "{\"Version\": 2}\r\n"}});
    EXPECT_FALSE(HTTPHelper::ReadSave(&two, s_Save));
    CFakeHandle junk("abc", {{"save-meta", "junk"}});
    EXPECT_FALSE(HTTPHelper::ReadSave(&junk, s_Save));
}

TEST(HttpHelperMaintenance, WindowsReachTheSinkOnlyFromJsonAnswers)
{
    std::vector<std::pair<float, float>> windows;
    HTTPHelper::SetMaintenanceSink([&](float a, float b) { windows.emplace_back(a, b); });
    const std::string body = R"({"Maintenance": {"startTime": 100, "endTime": 250.5}})";
    // The content type is recognised in any case and with a charset behind it.
    CFakeHandle json(body, {{"Content-Type", "Application/JSON; charset=utf-8\r\n"}});
    HTTPHelper::OnRequestDone(&json);
    // The same body as above, so the content type alone decides that it is ignored.
    CFakeHandle html(body, {{"Content-Type", "text/html\r\n"}});
    HTTPHelper::OnRequestDone(&html);
    // 1e999 is too large for a double, so this answer yields no window although its type is right.
    CFakeHandle infinite(R"({"Maintenance": {"startTime": 1e999, "endTime": 2}})", {{"Content-Type", "application/json"}});
    HTTPHelper::OnRequestDone(&infinite);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], std::make_pair(100.0f, 250.5f));
    // A fake time replaces what the answer says: even the HTML answer now reports a window, from
    // 30 to 330, which is 300 seconds long.
    HTTPHelper::GetDebugSettings().fFakeMaintenanceTime = 30.0f;
    HTTPHelper::OnRequestDone(&html);
    HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1], std::make_pair(30.0f, 330.0f));
    // The sink refers to the local list, so it has to go before the test returns.
    HTTPHelper::SetMaintenanceSink(nullptr);
}
TEST(HttpHelperMaintenance, WithoutASinkTheWindowReachesTheMaintenanceNotices)
{
    // The notices are one shared object. It is reset before the test, so that an earlier window
    // cannot pass for this one, and again at the end.
    CMaintenance::Get().Reset();
    const std::string body = R"({"Maintenance": {"startTime": 600, "endTime": 900}})";
    CFakeHandle json(body, {{"Content-Type", "application/json"}});
    HTTPHelper::OnRequestDone(&json);
    EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToStart(), 600.0f);
    EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToEnd(), 900.0f);
    CMaintenance::Get().Reset();
}
} // namespace
