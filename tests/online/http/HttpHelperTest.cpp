// Cloud-save requests and answers: the URLs, headers and bodies each operation sends (seen by the local
// test server), and the readers' handling of good and bad answers.
#include "tests/online/CloudSaveServer.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "online/http/HttpHelper.h"
#include "online/http/Maintenance.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A handle that answers with a fixed body and headers (the readers only look at these).
class CFakeHandle final : public IHttpClient::IHandle
{
public:
    CFakeHandle(std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
        : m_body(std::move(body)), m_headers(std::move(headers))
    {
    }
    // The fake lives on the test's stack and is complete from the start, so cancelling, waiting
    // and releasing have nothing to do.
    void Cancel() override {}
    void Wait() override {}
    bool IsCompleted() const override { return true; }
    void Release() override {}
    // With a fixed 200, a reader's refusal can come only from the body or the headers.
    int32_t GetResponseCode() const override { return 200; }
    const char* GetResponseData() const override { return m_body.data(); }
    uint64_t GetResponseSize() const override { return m_body.size(); }
    // Names match in any letter case and the first match wins. The returned text belongs to this
    // handle and is valid only as long as it lives.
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

// HTTPHelper keeps its client, server address, debug settings and maintenance sink as global
// state, so each test sets up what it needs and TearDown puts the rest back. The server and its
// folder are new for each test, so LastRequest sees only this test's requests.
class HttpHelperTest : public ::testing::Test
{
protected:
    // The server comes first because its port is needed for SetServer. It is started without TLS,
    // which is why the scheme is e_Http and no certificate file is set.
    void SetUp() override
    {
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), false);
        ASSERT_TRUE(m_pServer->IsRunning());
        ASSERT_TRUE(HTTPHelper::Init(10));
        HTTPHelper::SetServer(HTTPHelper::e_Http, "127.0.0.1", m_pServer->Port(), HTTPHelper::e_V2,
                              HTTPHelper::e_Steam);
    }
    // Undoes the global state before the next test. The sink in particular may hold references to
    // locals of the test that has just ended, so it must not be called again.
    void TearDown() override
    {
        HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();
        HTTPHelper::SetMaintenanceSink(nullptr);
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
    }
    // Waits for the handle's delivery and releases it; returns its status.
    int Finish(IHttpClient::IHandle* pHandle)
    {
        // A request that could not be sent fails the test here and gives -1, which no answer's
        // status equals, and the null handle is not used.
        EXPECT_NE(pHandle, nullptr);
        if (!pHandle)
            return -1;
        // Delivery happens inside Update, so the loop has to drive it; the zero time step delivers
        // answers without aging the handles.
        while (!pHandle->IsCompleted())
        {
            HTTPHelper::Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Read before Release, after which the handle may be given to another request.
        const int status = pHandle->GetResponseCode();
        pHandle->Release();
        return status;
    }
    // Returns the method and path of the request sent before this call, as the server logged it,
    // or an empty text if there is none. Asking for the log adds an entry of its own: with one
    // earlier request the log has 2 entries and index 2 - 2 = 0 is the wanted one.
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

    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
};

// Compares whole request lines, so the order of the parameters and the separators count too, such
// as the "?&" before clientVersion. The token is one the server does not know; that does not
// matter here, because a refused request is logged like any other.
TEST_F(HttpHelperTest, RequestsCarryTheirUrlsQueriesAndToken)
{
    SCloudToken bad;
    std::snprintf(bad.Token, sizeof(bad.Token), "nope");
    EXPECT_EQ(Finish(HTTPHelper::GetLock(bad, 5)), 401) << "an unknown token";
    EXPECT_EQ(LastRequest(), "GET /v2/steam/saves/5/lock?&clientVersion=21");

    // GetDebugSettings returns a reference to the live settings, so this changes every request
    // built from here on until they are reset.
    HTTPHelper::GetDebugSettings().nBypassMaintenance = 1;
    Finish(HTTPHelper::GetSave(bad, 9));
    EXPECT_EQ(LastRequest(), "GET /v2/steam/saves/9?bypassMaintenance=true");
    HTTPHelper::GetDebugSettings().nTimeServerRequests = 1;
    Finish(HTTPHelper::DeletePlayerRight(bad, 9, 4));
    EXPECT_EQ(LastRequest(), "DELETE /v2/steam/saves/9/rights/4?timeRequest=true&bypassMaintenance=true");
    // Reset, or the two debug parameters would also appear in the saves and rights requests below.
    HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();

    // An untouched sort still names all six keys, each with its own ascending direction, and the
    // empty camp list adds nothing to the query.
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

// Follows the real order of use: the ticket text buys a token, and the token then allows a lock.
// The platform id given to GetToken must come back as the holder of the lock, so the server ties
// the two together through the token.
TEST_F(HttpHelperTest, TokenLockAndRightsAnswersAreRead)
{
    // Without a ticket no request is made, so there is no handle to release.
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
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // member, so the values are copied to locals first.
    const uint64_t nHolder = lock.PlatformId; // the record is packed
    const float fExpiration = lock.LockExpiration;
    EXPECT_EQ(nHolder, 76561198000000001ull);
    EXPECT_EQ(fExpiration, 60.0f);
    // A rights answer with a category, and the public rights written back with "none" (-1).
    EXPECT_NE(HTTPHelper::WritePublicRightJson(SRights()).find("\"Category\":4294967295"), std::string::npos);
}

// Covers the whole path of a maintenance window: the server's answer, the client's delivery in
// Update, then the sink. The rule matches "/token", so the window arrives only if the probe's
// request has that in its path.
TEST_F(HttpHelperTest, TheServicesProbeHearsAnAnnouncedMaintenance)
{
    std::vector<std::pair<float, float>> windows;
    HTTPHelper::SetMaintenanceSink([&](float a, float b) { windows.emplace_back(a, b); });
    ASSERT_EQ(m_pServer->Control("/control/inject", R"([{"match": "/token", "maintenance": [3600, 7200]}])"), 200);
    // The caller gets only a bool and no handle, so Finish cannot be used and the test watches the
    // sink's list instead.
    ASSERT_TRUE(HTTPHelper::ProbeService());
    // The probe's handle is released by its own answer: wait for the answer's effect.
    for (int n = 0; n < 20000 && windows.empty(); ++n)
    {
        HTTPHelper::Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(windows, (std::vector<std::pair<float, float>>{{3600.0f, 7200.0f}}));
}

// The debug menu's entry of that label raised by one step as the debug keys do (integer and float entries).
bool RaiseDebugMenuEntry(const char* pLabel)
{
    CDebugMenu& menu = GetDebugMenu();
    // The mode is put back at the end whether or not the entry was found, so the menu looks
    // untouched to the next caller.
    const int32_t nMode = menu.GetMode();
    menu.SetMode(CDebugMenu::e_ModeMenu);
    std::vector<CDebugMenu::SLine> lines(2 * CDebugMenu::kMaxEntries);
    // Limits the search to as many rows as there are integer and float entries; rows after those
    // are not looked at.
    const int n = std::min(menu.BuildLines(lines.data(), int(lines.size())),
                           int(menu.GetIntegerCount() + menu.GetFloatCount()));
    // The separator is part of the prefix, so a label that is only the beginning of a longer one
    // does not match the longer one's row.
    const std::string prefix = std::string(pLabel) + " : ";
    int nRow = -1;
    for (int i = 0; i < n && nRow < 0; ++i)
        if (std::string(lines[size_t(i)].m_sText).rfind(prefix, 0) == 0)
            nRow = i;
    // The menu can only be walked step by step. The count k ends the walk if the selection never
    // reaches the row, and bFound is then false and nothing is raised.
    for (int k = 0; nRow >= 0 && menu.GetSelected() != nRow && k <= 2 * CDebugMenu::kMaxEntries; ++k)
        menu.SelectNext();
    const bool bFound = nRow >= 0 && menu.GetSelected() == nRow;
    if (bFound)
        menu.Increase();
    menu.SetMode(nMode);
    return bFound;
}

// The developer sets the settings on the debug menu: the switches reach the query of the next request, and a
// fake maintenance time makes every answer of the service announce a five-minute window from it, to every
// peer through the maintenance notices, whatever the answer carries.
TEST_F(HttpHelperTest, TheDebugMenusSettingsReachTheRequestsAndAFakeMaintenanceEveryAnswer)
{
    // The settings start at their defaults, so one step up from 0 turns each switch on.
    ASSERT_TRUE(RaiseDebugMenuEntry(HTTPHelper::kTimeServerRequestsLabel));
    ASSERT_TRUE(RaiseDebugMenuEntry(HTTPHelper::kBypassMaintenanceLabel));
    SCloudToken bad;
    std::snprintf(bad.Token, sizeof(bad.Token), "nope");
    Finish(HTTPHelper::GetSave(bad, 9));
    EXPECT_EQ(LastRequest(), "GET /v2/steam/saves/9?timeRequest=true&bypassMaintenance=true");

    // The maintenance state is one object for the whole program, so windows left by earlier tests
    // are cleared first.
    CMaintenance::Get().Reset();
    ASSERT_TRUE(RaiseDebugMenuEntry(HTTPHelper::kFakeMaintenanceTimeLabel));
    // One step of this entry is worth 30, which is the start time expected of the answers below.
    EXPECT_EQ(HTTPHelper::GetDebugSettings().fFakeMaintenanceTime, 30.0f);
    // Answers of every kind: an announced window of its own, a page, a plain body.
    const struct
    {
        const char* pBody;
        // Null means the answer has no Content-Type header at all.
        const char* pType;
    } answers[] = {{R"({"Maintenance": {"startTime": 100, "endTime": 250}})", "application/json"},
                   {"<html></html>", "text/html"},
                   {"abc", nullptr}};
    for (const auto& answer : answers)
    {
        // Cleared for each answer; otherwise the window from the one before would satisfy the
        // checks.
        CMaintenance::Get().Reset();
        std::vector<std::pair<std::string, std::string>> headers;
        if (answer.pType)
            headers.emplace_back("Content-Type", answer.pType);
        CFakeHandle handle(answer.pBody, headers);
        HTTPHelper::OnRequestDone(&handle);
        // The fake window wins over the first answer's own 100 to 250: it starts at 30 and ends
        // 300 seconds later, at 330.
        EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToStart(), 30.0f) << answer.pBody;
        EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToEnd(), 330.0f) << answer.pBody;
    }
    // Gone with the client: the menu no longer changes it.
    HTTPHelper::Shutdown();
    EXPECT_FALSE(RaiseDebugMenuEntry(HTTPHelper::kFakeMaintenanceTimeLabel));
    // A client is started again so that TearDown shuts down a running one, as in the other tests.
    ASSERT_TRUE(HTTPHelper::Init(10));
    CMaintenance::Get().Reset();
}

// Starts with token answers that must be refused with the record unchanged, then goes through the
// limits of each reader: texts and lists that are too long, members that are absent, and save
// versions.
TEST(HttpHelperReaders, BadAnswersLeaveRecordsAndAnswerFalse)
{
    SCloudToken token;
    // A marker: if a refused answer wrote anything to the token, the comparison in the loop would
    // show it.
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
    // The 100,000 open brackets must be refused like any other bad text; a parser that recursed
    // once for each would need a very deep stack.
    for (const SCase& c : cases)
    {
        CFakeHandle handle(c.body);
        EXPECT_FALSE(HTTPHelper::ReadToken(&handle, token)) << c.pName;
        EXPECT_STREQ(token.Token, "kept") << c.pName;
    }
    // This refusal differs from those above, because the record does change: the field takes 1023
    // of the 1024 characters plus the terminator, and the reader answers false to say that the
    // token is cut.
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
    // The answer says Id 3, but the reader leaves the caller's Id alone.
    rights.Id = 77;
    ASSERT_TRUE(HTTPHelper::ReadPlayerRight(&right, rights));
    EXPECT_EQ(rights.Id, 77) << "kept";
    // The service sends platform ids as text, and the reader turns them into 64-bit numbers.
    EXPECT_EQ(rights.PlatformId, 76561198000000009ull);
    EXPECT_EQ(rights.Category, -1);
    // Bits follow the order of the flags in the answer: CanDeleteCamp is bit 0 and
    // CanCraftBuildings bit 11, so 0x1 + 0x800 = 0x801. Read and Write are also true but have no
    // bit here.
    EXPECT_EQ(rights.flags, 0x801u);
    std::string list = "[";
    const std::string element = std::string(right.GetResponseData(), right.GetResponseSize());
    for (int i = 0; i < 150; ++i)
        list += (i ? "," : "") + element;
    list += "]";
    CFakeHandle rightsList(list);
    static SPlayerRightsList s_List;
    // A list that is too long is no error: the reader answers true and keeps the first 100.
    ASSERT_TRUE(HTTPHelper::ReadRights(&rightsList, s_List));
    EXPECT_EQ(s_List.count, 100);
    EXPECT_EQ(s_List.entries[99].PlatformId, 76561198000000009ull);
    // The saves list likewise: 150 camps fill the 100 entries, each with its owner's rights.
    std::string saves = "[";
    // Ids run from 1 to 150, so that entry 99 can be told apart as the camp with Id 100, which
    // shows that the first hundred are kept in order.
    for (int i = 0; i < 150; ++i)
        saves += std::string(i ? "," : "") + R"({"Id": )" + std::to_string(i + 1) +
                 R"(, "PlatformId": "5", "Meta": {"Name": "Camp", "CampLVL": 2, "NbPlayers": 1, "NbMaxPlayers": 4,
                     "Public": true, "TimeSinceUpdate": 9, "FriendlyFire": 0}, "Rights": {"Author": true,
                     "Read": true, "Write": true, "CanDeleteCamp": true, "CanAccessParamsScreen": false,
                     "CanAccessCommunityManagementScreen": false, "CanBanishSubHierarchy": false,
                     "CanDestroyBuildings": false, "CanLevelUpCamp": false, "CanLayDownBuildings": false,
                     "CanTakeItemsFromChest": false, "CanTriggerBarskChallenges": false,
                     "CanLevelUpBuildings": false, "CanCraftFromBuildings": false, "CanCraftBuildings": false}})";
    saves += "]";
    CFakeHandle saveList(saves);
    static SCloudSaveList s_Saves;
    ASSERT_TRUE(HTTPHelper::ReadSaves(&saveList, s_Saves));
    EXPECT_EQ(s_Saves.count, 100);
    EXPECT_EQ(s_Saves.entries[99].Id, 100u);
    // The Rights object in this answer has neither Id nor PlatformId; both are filled in from the
    // camp around it.
    EXPECT_EQ(s_Saves.rights[99].Id, 100);
    EXPECT_TRUE(s_Saves.rights[99].Author);
    EXPECT_EQ(s_Saves.rights[99].PlatformId, 5u);

    // Save version header: absent 0, 1 kept, 2 or more refused, not JSON refused.
    static SCloudSaveData s_Save;
    // Without the header the body is still taken, as 3 raw bytes of version 0.
    CFakeHandle plain("abc");
    ASSERT_TRUE(HTTPHelper::ReadSave(&plain, s_Save));
    EXPECT_EQ(s_Save.version, 0u);
    EXPECT_EQ(s_Save.length, 3u);
    // The value ends in a line end, as the real client delivers it, so the reader has to accept
    // that after the JSON.
    CFakeHandle one("abc", {{"save-meta", "{\"Version\": 1}\r\n"}});
    ASSERT_TRUE(HTTPHelper::ReadSave(&one, s_Save));
    EXPECT_EQ(s_Save.version, 1u);
    CFakeHandle two("abc", {{"save-meta", "{\"Version\": 2}\r\n"}});
    EXPECT_FALSE(HTTPHelper::ReadSave(&two, s_Save));
    CFakeHandle junk("abc", {{"save-meta", "junk"}});
    EXPECT_FALSE(HTTPHelper::ReadSave(&junk, s_Save));
}

// A service answer and how it is spoilt: the good body with one member replaced.
std::string Replace(std::string body, const std::string& from, const std::string& to)
{
    // Only the first match is replaced, so the text looked for must not occur earlier in the body.
    // A text that is not found fails the test, since the body would come back unspoilt.
    const size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? body : body.replace(at, from.size(), to);
}

// Puts five readers through one routine. Each row brings a good answer, a way to mark the record,
// the read call, a check that the marks are still there, and spoilt answers of its own. A refused
// answer must give false and leave the marks.
TEST(HttpHelperReaders, BadServiceAnswersAreRefusedAndLeaveTheRecord)
{
    const std::string meta = R"({"Name": "Camp", "CampLVL": 3, "NbPlayers": 1, "NbMaxPlayers": 4, "Public": true,
        "TimeSinceUpdate": 5, "FriendlyFire": 50})";
    std::string flags;
    // Built from the readers' own list of flag names, so the good answers stay complete when a
    // flag is added.
    for (const char* pFlag : kRightsFlagNames)
        flags += std::string(", \"") + pFlag + "\": false";
    const std::string rights = R"({"Author": false, "Read": true, "Write": true)" + flags + "}";
    // An array holding one camp. The "object root" case cuts "[{" from the front and "]" from the
    // end and puts "{" back, leaving the same camp without its array.
    const std::string page = R"([{"Id": 1, "PlatformId": "76561198000000009", "Meta": )" + meta +
                             R"(, "Rights": )" + rights + "}]";
    const std::string metaBody = R"({"Meta": )" + meta + "}";
    const std::string lockBody = R"({"PlatformId": "76561198000000009", "LockExpiration": 60})";
    // The "key not UTF-8" case puts an extra member in front of Id and leaves the rest whole, so
    // bad bytes are refused even in a name that the reader has no use for.
    const std::string publicBody = R"({"Id": 2, "Rights": {"Read": true, "Write": false, "Category": 3)" + flags + "}}";
    const std::string errorBody = R"({"Error": "Forbidden", "Detail": "No rights", "CustomErrorCode": 5})";
    // The quotes belong to the text because it takes the place of "Camp" together with its quotes.
    const std::string longName = "\"" + std::string(1024, 'n') + "\"";

    // In the "second entry bad" case the first camp is good, yet the record must stay as marked,
    // so a reader may write nothing until the whole page has been checked.
    static SCloudSaveList s_List;
    SCloudSaveMeta metaRecord;
    SCloudLock lockRecord;
    SRights publicRecord;
    SCloudError errorRecord;
    struct SReader
    {
        const char* pName;
        std::string good;
        std::function<void()> reset;       // marks the record
        std::function<bool(CFakeHandle&)> read;
        std::function<bool()> kept;        // the marks are still there
        // Starts with the spoilt forms that suit this reader; the loop below adds those common to
        // all.
        std::vector<std::pair<const char*, std::string>> bad;
    } readers[] = {
        {"saves page", page, [&] { s_List.count = 7; std::snprintf(s_List.entries[0].Name, 8, "kept"); },
         [&](CFakeHandle& h) { return HTTPHelper::ReadSaves(&h, s_List); },
         [&] { return s_List.count == 7 && std::strcmp(s_List.entries[0].Name, "kept") == 0; },
         {{"object root", "{" + page.substr(2, page.size() - 3)},
          {"id as text", Replace(page, R"("Id": 1)", R"("Id": "1")")},
          {"meta as text", Replace(page, "\"Meta\": {", "\"Meta\": \"x\", \"Other\": {")},
          {"flag as number", Replace(page, R"("Read": true)", R"("Read": 1)")},
          {"rights missing", Replace(page, R"("Rights")", R"("Other")")},
          {"name missing", Replace(page, R"("Name")", R"("Label")")},
          {"name too long", Replace(page, R"("Camp")", longName)},
          {"name not UTF-8", Replace(page, R"("Camp")", "\"Caf\xE9\"")},
          {"second entry bad", Replace(page, "}]", "}, {\"Id\": 2}]")}}},
        {"SSaveMeta", metaBody, [&] { metaRecord.CampLVL = 99; std::snprintf(metaRecord.Name, 8, "kept"); },
         [&](CFakeHandle& h) { return HTTPHelper::ReadMetaData(&h, metaRecord); },
         [&] { return metaRecord.CampLVL == 99 && std::strcmp(metaRecord.Name, "kept") == 0; },
         {{"meta as array", R"({"Meta": [1]})"},
          {"level as text", Replace(metaBody, R"("CampLVL": 3)", R"("CampLVL": "3")")},
          {"public as text", Replace(metaBody, R"("Public": true)", R"("Public": "yes")")},
          {"friendly fire missing", Replace(metaBody, R"("FriendlyFire")", R"("Friendly")")},
          {"name too long", Replace(metaBody, R"("Camp")", longName)},
          {"name not UTF-8", Replace(metaBody, R"("Camp")", "\"\xC3\x28\"")}}},
        {"SSaveLock", lockBody, [&] { lockRecord.PlatformId = 42; lockRecord.LockExpiration = 9.0f; },
         [&](CFakeHandle& h) { return HTTPHelper::ReadLock(&h, lockRecord); },
         [&] {
             const uint64_t nHolder = lockRecord.PlatformId;
             const float fExpiration = lockRecord.LockExpiration;
             return nHolder == 42 && fExpiration == 9.0f;
         },
         {{"holder as number", Replace(lockBody, R"("76561198000000009")", "76561198000000009")},
          {"expiration as text", Replace(lockBody, "60", "\"60\"")},
          {"expiration missing", Replace(lockBody, "LockExpiration", "Expiration")},
          {"holder not UTF-8", Replace(lockBody, R"("76561198000000009")", "\"7656\xFF\"")}}},
        {"SPublicRight", publicBody, [&] { publicRecord.Category = 9; publicRecord.Read = false; },
         [&](CFakeHandle& h) { return HTTPHelper::ReadPublicRight(&h, publicRecord); },
         [&] { return publicRecord.Category == 9 && !publicRecord.Read; },
         {{"rights as array", R"({"Id": 2, "Rights": []})"},
          {"read as text", Replace(publicBody, R"("Read": true)", R"("Read": "true")")},
          {"write missing", Replace(publicBody, R"("Write")", R"("Wrote")")},
          {"id missing", Replace(publicBody, R"("Id")", R"("Ident")")},
          {"key not UTF-8", Replace(publicBody, R"("Id")", "\"\xFE\": 0, \"Id\"")}}},
        {"error body", errorBody, [&] { std::snprintf(errorRecord.Error, 8, "kept"); errorRecord.CustomErrorCode = 1; },
         [&](CFakeHandle& h) { return HTTPHelper::ReadError(&h, errorRecord); },
         [&] { return errorRecord.CustomErrorCode == 1 && std::strcmp(errorRecord.Error, "kept") == 0; },
         {{"code as text", Replace(errorBody, "5}", "\"5\"}")},
          {"error as null", Replace(errorBody, R"("Forbidden")", "null")},
          {"detail missing", Replace(errorBody, R"("Detail")", R"("Details")")},
          {"detail not UTF-8", Replace(errorBody, R"("No rights")", "\"\xED\xA0\x80\"")}}},
    };
    // Each good body ends with the bracket that closes its root, so any shorter piece of it is
    // incomplete JSON. That is why every cut can be expected to fail.
    for (SReader& reader : readers)
    {
        CFakeHandle good(reader.good);
        reader.reset();
        ASSERT_TRUE(reader.read(good)) << reader.pName;
        // Shows that the marks do vanish on a successful read; without this, the later checks that
        // they are kept could pass for a reader that writes nothing.
        ASSERT_FALSE(reader.kept()) << reader.pName << ": the good answer is read";
        // Every cut of the answer is refused, as is every spoilt form.
        for (size_t n = 0; n < reader.good.size(); ++n)
            reader.bad.emplace_back("truncated", reader.good.substr(0, n));
        reader.bad.emplace_back("empty", std::string());
        reader.bad.emplace_back("not JSON", "<html>503</html>");
        for (const auto& [pCase, body] : reader.bad)
        {
            // Marked afresh each time, so that a record changed by one case does not make the
            // following ones fail too.
            reader.reset();
            CFakeHandle handle(body);
            EXPECT_FALSE(reader.read(handle)) << reader.pName << ": " << pCase << ": " << body.substr(0, 80);
            EXPECT_TRUE(reader.kept()) << reader.pName << ": " << pCase;
        }
    }
}

// A holder that is text but no valid number does not spoil the answer, unlike one that is not
// text: ReadLock still answers true and the holder becomes 0.
TEST(HttpHelperReaders, HoldersThatAreNoNumberReadAsNoHolderAndLongErrorsAreCutWhole)
{
    const struct
    {
        const char* pHolder;
        // The largest 64-bit value is read in full, and one more gives 0 instead of wrapping. A
        // sign or a trailing letter also gives 0, so the whole text has to be digits.
        uint64_t nExpected;
    } holders[] = {{"18446744073709551615", UINT64_MAX},
                   {"18446744073709551616", 0},
                   {"123456789012345678901", 0},
                   {"7656x", 0},
                   {"-1", 0},
                   {"", 0}};
    for (const auto& h : holders)
    {
        CFakeHandle handle(std::string(R"({"PlatformId": ")") + h.pHolder + R"(", "LockExpiration": 60})");
        SCloudLock lock;
        // A value other than 0, so that a 0 seen afterwards must have been written by the reader.
        lock.PlatformId = 42;
        ASSERT_TRUE(HTTPHelper::ReadLock(&handle, lock)) << h.pHolder;
        const uint64_t nHolder = lock.PlatformId;
        EXPECT_EQ(nHolder, h.nExpected) << h.pHolder;
    }
    // An error text longer than its field keeps its first 1023 bytes, never half a character.
    const std::string text = std::string(1022, 'e') + "\xC3\xA9" + std::string(500, 'f');
    CFakeHandle handle(R"({"Error": ")" + text + R"(", "Detail": ")" + std::string(3000, 'd') +
                       R"(", "CustomErrorCode": 1048578})");
    SCloudError error;
    ASSERT_TRUE(HTTPHelper::ReadError(&handle, error));
    EXPECT_EQ(std::string(error.Error), std::string(1022, 'e'));
    // Plain letters have no such boundary, so the 3000 are cut at the full 1023.
    EXPECT_EQ(std::strlen(error.Detail), 1023u);
    // 1048578 is 1048576 + 2, which is 0x100002 in hexadecimal.
    EXPECT_EQ(error.CustomErrorCode, 0x100002);
}

TEST(HttpHelperMaintenance, WindowsReachTheSinkOnlyFromJsonAnswers)
{
    std::vector<std::pair<float, float>> windows;
    HTTPHelper::SetMaintenanceSink([&](float a, float b) { windows.emplace_back(a, b); });
    const std::string body = R"({"Maintenance": {"startTime": 100, "endTime": 250.5}})";
    // The type has to be recognised in any letter case and with a parameter and a line end after
    // it.
    CFakeHandle json(body, {{"Content-Type", "Application/JSON; charset=utf-8\r\n"}});
    HTTPHelper::OnRequestDone(&json);
    // Holds the same window as the answer before, so only its content type can be the reason that
    // it is ignored.
    CFakeHandle html(body, {{"Content-Type", "text/html\r\n"}});
    HTTPHelper::OnRequestDone(&html);
    // 1e999 is beyond the range of a double, so this answer must not produce a window although its
    // type is right.
    CFakeHandle infinite(R"({"Maintenance": {"startTime": 1e999, "endTime": 2}})", {{"Content-Type", "application/json"}});
    HTTPHelper::OnRequestDone(&infinite);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], std::make_pair(100.0f, 250.5f));
    // With a fake time set, the HTML answer that was ignored before now announces a window, from
    // 30 to 30 + 300 = 330.
    HTTPHelper::GetDebugSettings().fFakeMaintenanceTime = 30.0f;
    HTTPHelper::OnRequestDone(&html);
    // This test has no fixture to clean up after it, so the settings here and the sink below are
    // reset by hand. The sink refers to the local list and must not outlive it.
    HTTPHelper::GetDebugSettings() = HTTPHelper::SDebugSettings();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1], std::make_pair(30.0f, 330.0f));
    HTTPHelper::SetMaintenanceSink(nullptr);
}
TEST(HttpHelperMaintenance, WithoutASinkTheWindowReachesTheMaintenanceNotices)
{
    // Needs the sink to be unset, which the tests that set one see to when they end. The state is
    // shared by the whole program, so it is cleared both before and after.
    CMaintenance::Get().Reset();
    const std::string body = R"({"Maintenance": {"startTime": 600, "endTime": 900}})";
    CFakeHandle json(body, {{"Content-Type", "application/json"}});
    HTTPHelper::OnRequestDone(&json);
    EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToStart(), 600.0f);
    EXPECT_FLOAT_EQ(CMaintenance::Get().GetTimeToEnd(), 900.0f);
    CMaintenance::Get().Reset();
}
} // namespace
