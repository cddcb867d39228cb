// The games list against the local cloud-save service over HTTPS (a throw-away CA): sign-in to the list,
// the page's rows and the query it asks with, sort clicks, paging, joining as the host (the cloud-save
// cycle starts and the camp's lobby and session follow) and as a guest (the connection to the lock's
// holder, four attempts at most), bans, service errors and delete with its confirmation.
#include "online/CloudSaveServer.h"
#include "ui/TestMenuList.h"
#include "ui/frontend/coop/MenuCopyOldSave.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "ui/RecordingDraw.h"

#include "net/session/NetworkCampParams.h"
#include "net/lobby/SteamAuthenticate.h"
#include "online/http/HttpHelper.h"
#include "online/account/MenuPreferences.h"
#include "online/http/SaveHttp.h"
#include "support/LogCapture.h"
#include "tests/engine/foundation/text/FontTestBank.h" // a bank with the 8-bit code page
#include "support/RunFolder.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace gameslist_test
{
using Screen = CMenuGamesList;
// Owner id that Entry writes into every listed camp and the id the shell hook reports as the local
// player. A lock answered with this id makes the screen the host; a lock naming kOtherId makes it
// a guest.
constexpr uint64_t kOwnId = 76561198000000001ull;
constexpr uint64_t kOtherId = 76561198000000002ull;
constexpr float kFrame = 0.02f;
// With a request pending, 40000 polls of 1 ms are about 40 s of real time. With nothing pending,
// the same count runs through 40000 * 0.02 = 800 s of menu time, so a state that is never reached
// also ends the wait.
constexpr int kMaxPolls = 40000; // 1 ms each while a request is pending: an answer that never comes fails

// Ticket source that grants at once, so sign-in needs no platform client. The text is the hex form
// of the four bytes, which is why the lengths are 8 and 4; the first test searches the log for
// this very text.
class CFakeTicket final : public Network::INetworkAuthentication
{
public:
    // Assigns and returns in one expression: the request succeeds and IsReceived is true from the
    // same call on, with no waiting state in between.
    bool RequestTicket() override { return m_bReceived = true; }
    bool IsReceived() const override { return m_bReceived; }
    uint32_t GetTicketTextLength() const override { return 8; }
    const char* GetTicketText() const override { return "0A0B0C0D"; }
    const uint8_t* GetTicketBytes() const override { return m_aBytes; }
    uint32_t GetTicketSize() const override { return 4; }
    void Clear() override { m_bReceived = false; }

private:
    bool m_bReceived = false;
    uint8_t m_aBytes[4] = {0x0A, 0x0B, 0x0C, 0x0D};
};

// What the screen asked of the shell.
struct SShell
{
    std::vector<std::pair<int32_t, int32_t>> errors; // text, lines
    int nErrorTexts = 0;
    std::vector<std::string> joins;                  // "<host> <game> <voice> <query>"
    std::vector<int32_t> hosts;                      // web ids
    std::vector<uint32_t> lobbies;                   // save ids
    int nSessions = 0;
    int nConnections = 0;
    // An input rather than a record: tests set it and the connection hook reads it on each poll. A
    // test that sets Failed before joining therefore makes every attempt fail until it changes the
    // value.
    int32_t nConnectionState = Screen::e_Connection_Connecting;
    // The answer callback the screen handed over with its question. The test calls it in place of
    // the player: 0 confirms, 1 declines.
    void (*pfnConfirm)(int32_t) = nullptr;
    int32_t nConfirmText = 0;
};
// The hooks are lambdas without captures, so they reach the current test's record through this
// pointer. It must be set before the screen can call a hook and may be cleared only after the
// hooks are taken out.
SShell* s_pShell = nullptr;

// Builds one camp of the service's list as JSON. bRead fills both Read and Write, so false for
// bAuthor and bRead gives the row that the tests treat as banned. Version 21 is accepted by the
// screen, while 22 is refused as a mismatch. The name goes in unescaped, so it must hold no quotes
// or backslashes.
std::string Entry(int nId, const char* pName, int nLevel, bool bAuthor, bool bRead, bool bDelete, int nVersion = 21)
{
    char text[1024];
    std::snprintf(text, sizeof(text),
                  R"({"Id": %d, "PlatformId": "%llu", "Meta": {"Name": "%s", "CampLVL": %d, "NbPlayers": 1,)"
                  R"( "NbMaxPlayers": 4, "Public": false, "TimeSinceUpdate": 5, "ClientVersion": %d, "FriendlyFire": 10},)"
                  R"( "Rights": {"Author": %s, "Read": %s, "Write": %s, "Category": 200, "CanDeleteCamp": %s,)"
                  R"( "CanAccessParamsScreen": false, "CanAccessCommunityManagementScreen": false,)"
                  R"( "CanBanishSubHierarchy": false, "CanDestroyBuildings": false, "CanLevelUpCamp": false,)"
                  R"( "CanLayDownBuildings": false, "CanTakeItemsFromChest": false, "CanTriggerBarskChallenges": false,)"
                  R"( "CanLevelUpBuildings": false, "CanCraftFromBuildings": false, "CanCraftBuildings": false}})",
                  nId, static_cast<unsigned long long>(kOwnId), pName, nLevel, nVersion, bAuthor ? "true" : "false",
                  bRead ? "true" : "false", bRead ? "true" : "false", bDelete ? "true" : "false");
    return text;
}

class MenuGamesListTest : public ::testing::Test
{
protected:
    // Brings up the service, then the ticket and a reset cloud-save machine, then the hooks, and
    // registers the screen last, so that everything it may call is in place. It is only registered
    // here; each test opens it itself, after preparing the service's state.
    void SetUp() override
    {
        s_pShell = &m_shell;
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), true);
        ASSERT_TRUE(m_pServer->Serve());
        HTTPHelper::SetTicketProvider(&m_ticket);
        SaveHTTP::Reset();
        Screen::SShellHooks hooks;
        hooks.pfnShowError = [](int32_t nText, int32_t nLines, bool, void (*)()) {
            s_pShell->errors.push_back({nText, nLines});
        };
        hooks.pfnShowErrorText = [](const GlyphCode*, bool) { ++s_pShell->nErrorTexts; };
        hooks.pfnShowConnection = [] { ++s_pShell->nConnections; };
        hooks.pfnShowConfirm = [](int32_t nText, void (*pfnAnswer)(int32_t)) {
            s_pShell->nConfirmText = nText;
            s_pShell->pfnConfirm = pfnAnswer;
        };
        // The comma expression counts the call and then reports success. Both session hooks share
        // the one counter, so nSessions == 1 means one session in total, whichever hook started
        // it.
        hooks.pfnCreateSession = [](int32_t) { return ++s_pShell->nSessions, true; };
        hooks.pfnStartQuestSession = [](int32_t) { return ++s_pShell->nSessions, true; };
        // Limit for the row filter: camps made with level 40 lie above it, those with levels 1 to
        // 4 below.
        hooks.pfnGetMaxCampLevel = [] { return int32_t(10); };
        hooks.pfnGetLocalSteamId = [](uint64_t* pId) { return *pId = kOwnId, true; };
        hooks.pfnGetPersonaName = [](char* pName, size_t n) { return std::snprintf(pName, n, "Player One") > 0; };
        // Any test that signs in relies on this value; the last fixture test swaps it for 0 to
        // make the sign-in fail.
        hooks.pfnGetLobbyState = [] { return int32_t(7); };
        hooks.pfnCreateLobby = [](uint32_t nSave, uint32_t) { return s_pShell->lobbies.push_back(nSave), true; };
        hooks.pfnHost = [](int32_t nWebId) { s_pShell->hosts.push_back(nWebId); };
        // Joins are flattened to text so that one comparison covers the host and its three ports,
        // as in "76561198000000002 4242 4243 4244".
        hooks.pfnJoin = [](int32_t, uint64_t, const char* pHost, uint16_t a, uint16_t b, uint16_t c) {
            s_pShell->joins.push_back(std::string(pHost) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                                      std::to_string(c));
        };
        hooks.pfnGetConnectionState = [] { return s_pShell->nConnectionState; };
        // The hooks are static to the screen class, so the former set is kept and put back in
        // TearDown. Tests that change hooks midway need no restoring of their own.
        m_previous = Screen::SetShellHooks(hooks);
        // Favourites are global and influence how the list opens (they tick a filter box), so a
        // leftover from another test would change the result.
        GetFavoriteCamps().Clear();
        ASSERT_TRUE(m_menus.Register(Screen::kMenuIndex, Screen::CreateScreen()));
    }
    // The screen goes first, while its hooks and the shell record are still valid. The rest undoes
    // static state that outlives the fixture: hooks, invitation, favourites, the cloud-save
    // machine and the HTTP client with its ticket pointer, which would otherwise dangle once
    // m_ticket is destroyed.
    void TearDown() override
    {
        m_menus.Empty(Screen::kMenuIndex);
        Screen::SetShellHooks(m_previous);
        Screen::ClearInviteLobby();
        GetFavoriteCamps().Clear();
        SaveHTTP::Reset();
        SaveHTTP::SetHooks({});
        HTTPHelper::SetTicketProvider(nullptr);
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
        // Last on purpose: the fixture's hooks dereference this pointer, and they were replaced
        // above.
        s_pShell = nullptr;
    }

    // The cast is unchecked. It holds because SetUp registered this screen class under the index,
    // and only until TearDown empties that slot.
    Screen& List() { return *static_cast<Screen*>(m_menus.GetMenu(Screen::kMenuIndex)); }

    // Replaces the service's state. The extra text is pasted in after the list's closing bracket,
    // so it must start with a comma: one entry and ", \"lock\": {...}" give {"list": [entry],
    // "lock": {...}}. A failed ASSERT here leaves only this helper; the calling test runs on.
    void SetList(const std::vector<std::string>& entries, const std::string& extra = "")
    {
        std::string body = "{\"list\": [";
        for (size_t i = 0; i < entries.size(); ++i)
            body += (i ? "," : "") + entries[i];
        body += "]" + extra + "}";
        ASSERT_EQ(m_pServer->Control("/control/state", body), 200);
    }
    // One frame of the menus, the HTTP client and the cloud-save machine; no time passes while an answer
    // is awaited.
    void Frame()
    {
        // Decided once before the updates, so all three get the same time step even if an answer
        // arrives in the middle of the frame. Zero time while waiting keeps a slow machine from
        // running down the screen's timers; the sleep then gives the answer time to come.
        const bool bWaiting = List().IsBusy() || SaveHTTP::IsRequestPending();
        const float dt = bWaiting ? 0.0f : kFrame;
        HTTPHelper::Update(dt);
        SaveHTTP::Step(dt);
        m_menus.Update(dt);
        if (bWaiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <typename F>
    bool RunUntil(F&& done)
    {
        // The condition is tested before each frame, so nothing advances if it already holds. The
        // test after the loop catches a condition that the last frame made true.
        for (int n = 0; n < kMaxPolls; ++n)
        {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    // Open, sign in and wait for the first page.
    void OpenListed()
    {
        m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
        // The list state alone is not enough, since it can be entered with the page request still
        // running. The request kind and the busy flag must both be clear before rows can be read.
        ASSERT_TRUE(RunUntil([this] {
            return List().GetGamesListState() == Screen::e_GamesList_List && !List().IsBusy() &&
                   List().GetRequestKind() == Screen::e_GamesListRequest_None;
        }));
    }
    // Waits for the request in progress and returns at once if there is none. It therefore relies
    // on the action before it having set the request kind already, without needing a frame.
    bool Settle()
    {
        return RunUntil([this] { return List().GetRequestKind() == Screen::e_GamesListRequest_None && !List().IsBusy(); });
    }
    // The requests the service saw ("METHOD path?query") that contain the text, in order.
    std::vector<std::string> Requests(const char* pPart)
    {
        // An empty body makes the control call read the state instead of setting it. The log is
        // then cut out of the JSON by hand, as it is a flat array of strings.
        std::string state;
        m_pServer->Control("/control/state", "", &state);
        std::vector<std::string> out;
        size_t at = state.find("\"log\": [");
        if (at == std::string::npos)
            return out;
        // Steps over the 8 characters of "log": [ including its quotes, to the first entry or the
        // closing bracket.
        at += 8;
        // The bracket is looked for only between entries, because each pass ends past a closing
        // quote and its separators. A bracket inside a query, as in orderBy[]=id, therefore does
        // not end the scan.
        while (at < state.size() && state[at] != ']')
        {
            const size_t open = state.find('"', at);
            const size_t close = open == std::string::npos ? open : state.find('"', open + 1);
            // Covers a missing opening quote too, since close takes over npos from open. A cut-off
            // log ends the loop with the entries found so far.
            if (close == std::string::npos)
                break;
            const std::string request = state.substr(open + 1, close - open - 1);
            if (request.find(pPart) != std::string::npos)
                out.push_back(request);
            at = close + 1;
            while (at < state.size() && (state[at] == ',' || state[at] == ' '))
                ++at;
        }
        return out;
    }
    // Gives an empty string when nothing matched, so an expected part is not found in it and the
    // caller's check fails instead of reading past an empty vector.
    std::string LastQuery(const char* pPart)
    {
        const std::vector<std::string> all = Requests(pPart);
        return all.empty() ? std::string() : all.back();
    }
    // One call selects the row. A second call on the same row without enough menu time in between
    // counts as a double click and joins, so tests that only want to select let time pass first.
    void Click(int32_t nRow) { List().SelectMenu(Screen::MakeId(nRow, Screen::e_Action_List)); }

    // Members are destroyed in reverse order: the menus go first, and the server goes before the
    // folder it was given.
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
    CFakeTicket m_ticket;
    SShell m_shell;
    Screen::SShellHooks m_previous;
    menutest::CTestMenuList m_menus;
};

// A bank whose code page (0x1020001) maps every byte to itself.
bool LoadIdentityCodePage()
{
    // The banks and their handlers must exist before a resource stream can be loaded. Callers end
    // with FontTestBank::UnloadAll so that the code page does not reach other tests.
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b);
    w.AddGlyphTable(page);
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

// Turns glyphs back into text for comparison. Null gives an empty string, and glyphs from 0x80 up
// all become '?', so it is only exact for ASCII under the identity page.
std::string Glyphs(const GlyphCode* p)
{
    std::string out;
    for (; p && *p; ++p)
        out += static_cast<char>(*p < 0x80 ? *p : '?');
    return out;
}

TEST_F(MenuGamesListTest, SignInListsThePageWithTheTabFiltersAndSortInTheQuery)
{
    ASSERT_TRUE(LoadIdentityCodePage());
    // Longer than a cell can hold: of the 80 letters, 63 are expected to remain.
    const std::string longName(80, 'n');
    SetList({Entry(11, "Home", 3, true, true, true), Entry(12, longName.c_str(), 4, false, true, false),
             Entry(13, "Too high", 40, false, true, false), Entry(14, "Mine and high", 40, true, true, true)});
    // The whole sign-in runs inside the capture, so the log holds both the state changes and
    // whatever is written while the ticket is in use.
    std::string log = testsupport::CaptureLog([this] { OpenListed(); });
    EXPECT_EQ(log.find("0A0B0C0D"), std::string::npos) << "the ticket is never logged";
    EXPECT_NE(log.find("MenuGamesList state 4 -> 5"), std::string::npos) << log;

    // Rows: a save above the maximum camp level shows only to its author, without a gap.
    ASSERT_EQ(List().GetRowCount(), 3);
    // Of the four entries, 13 drops out: level 40 is above the limit of 10 and the player is not
    // its author. Entry 14 has the same level but is the player's own, so it moves up to row 2.
    EXPECT_EQ(List().GetRowMeta(0)->Id, 11u);
    EXPECT_EQ(List().GetRowMeta(1)->Id, 12u);
    EXPECT_EQ(List().GetRowMeta(2)->Id, 14u);
    EXPECT_EQ(Glyphs(List().GetCell(1, 1)), std::string(63, 'n')) << "a name cell keeps 63 glyphs";
    EXPECT_EQ(Glyphs(List().GetCell(0, 3)), "1/4");
    EXPECT_FALSE(List().IsPreviousShown());
    EXPECT_FALSE(List().IsNextShown());
    EXPECT_FALSE(List().IsJoinShown());
    // Five columns lie between these two positions, but only four widths and four gaps count: 165
    // + 165 + 405 + 165 + 4 * 5 = 920. The fifth, hidden column adds neither width nor gap.
    EXPECT_EQ(Screen::ColumnX(5) - Screen::ColumnX(0), 165.0f * 2 + 405.0f + 165.0f + 5.0f * 4)
        << "the hidden version column takes no place";

    // The text "saves/?" matches list requests only; a download ("/saves/11?") or a lock
    // ("/saves/11/lock") has the id in between.
    const std::string query = LastQuery("saves/?");
    EXPECT_NE(query.find("startIndex=0&size=100&access[author]=true&access[member]=true&access[public]=true"
                         "&access[ban]=false&filter[empty]=true&filter[full]=true&filter[other]=true&filter[ver]=0"),
              std::string::npos)
        << query;
    EXPECT_NE(query.find("orderBy[]=rights&orderBy[]=id&orderBy[]=name&orderBy[]=lvl&orderBy[]=nbPlayer&orderBy[]=ver"
                         "&directions[]=asc&directions[]=asc"),
              std::string::npos)
        << query;

    // The id heading becomes first with its direction flipped; a second click flips it back.
    List().SelectMenu(Screen::MakeId(0, Screen::e_Action_Heading));
    ASSERT_TRUE(Settle());
    EXPECT_NE(LastQuery("saves/?").find("orderBy[]=id&orderBy[]=rights&orderBy[]=name"), std::string::npos);
    EXPECT_NE(LastQuery("saves/?").find("directions[]=desc&directions[]=asc"), std::string::npos);
    List().SelectMenu(Screen::MakeId(0, Screen::e_Action_Heading));
    ASSERT_TRUE(Settle());
    EXPECT_NE(LastQuery("saves/?").find("orderBy[]=id&orderBy[]=rights&orderBy[]=name&orderBy[]=lvl"), std::string::npos);
    EXPECT_NE(LastQuery("saves/?").find("directions[]=asc&directions[]=asc"), std::string::npos);
    // The rows' cells are boxes 55 apart under the list's top, from the first column on; none below the last.
    {
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        List().DrawMain();
        // With three rows the boxes are expected at y = 366, 421 and 476. The check after the loop
        // looks at 531, where a fourth would be.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c : {0, 1, 5})
                EXPECT_NE(draw.QuadAt(Screen::ColumnX(c), 311.0f + 55.0f * float(r + 1)), nullptr) << r << ", " << c;
        EXPECT_EQ(draw.QuadAt(Screen::ColumnX(0), 311.0f + 55.0f * 4.0f), nullptr) << "no fourth row";
        EXPECT_NE(draw.QuadAt(Screen::ColumnX(0), 251.0f), nullptr) << "the headings";
    }
    // The favourites column's heading does not sort; the tab of bans asks for bans only.
    const size_t nBefore = Requests("saves/?").size();
    List().SelectMenu(Screen::MakeId(6, Screen::e_Action_Heading));
    // Checked without running a frame: a sorting heading would have set the request kind by now.
    // The count of exactly one more request further down confirms it.
    EXPECT_EQ(List().GetRequestKind(), Screen::e_GamesListRequest_None);
    List().OnTabChosen(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests("saves/?").size(), nBefore + 1);
    EXPECT_NE(LastQuery("saves/?").find("access[author]=false&access[member]=false&access[public]=false&access[ban]=true"),
              std::string::npos);
    FontTestBank::UnloadAll();
}

TEST_F(MenuGamesListTest, FullPagesPageOnAndBack)
{
    std::vector<std::string> entries;
    // Exactly the page size of 100. A full page is what makes the screen offer a next one; the
    // three-row page of the test above offers none.
    for (int i = 0; i < 100; ++i)
        entries.push_back(Entry(200 + i, "Camp", 1, false, true, false));
    SetList(entries);
    OpenListed();
    EXPECT_EQ(List().GetRowCount(), 100);
    EXPECT_TRUE(List().IsNextShown());
    EXPECT_FALSE(List().IsPreviousShown());
    EXPECT_EQ(List().GetNextRowY(), Screen::kListY + 100 * Screen::kRowPitch);
    List().SelectMenu(Screen::kIdNextPage);
    ASSERT_TRUE(Settle());
    // The trailing & matters here and below: without it, startIndex=10 or 1000 could match a
    // shorter number.
    EXPECT_NE(LastQuery("saves/?").find("startIndex=100&"), std::string::npos);
    EXPECT_TRUE(List().IsPreviousShown());
    EXPECT_EQ(List().GetNextRowY(), Screen::kListY + 101 * Screen::kRowPitch) << "the previous row takes a line";
    List().SelectMenu(Screen::kIdPreviousPage);
    ASSERT_TRUE(Settle());
    EXPECT_NE(LastQuery("saves/?").find("startIndex=0&"), std::string::npos);
    EXPECT_EQ(List().GetPageStart(), 0);
}

TEST_F(MenuGamesListTest, JoiningTheCampWhoseLockItGetsHostsItThroughTheCloudCycle)
{
    SetList({Entry(11, "Home", 3, true, true, true)});
    OpenListed();
    // The first click only selects. Join and delete become visible because the entry carries the
    // rights for them.
    Click(0);
    EXPECT_TRUE(List().IsJoinShown());
    EXPECT_TRUE(List().IsDeleteShown());
    // A double click within the system's time joins.
    Click(0);
    // No frame ran between the two clicks, so no menu time passed and the second one counts as a
    // double click. Hosting then runs through lock, download and lobby until the screen waits for
    // the session.
    ASSERT_TRUE(RunUntil([this] { return List().GetGamesListState() == Screen::e_GamesList_WaitSession; }))
        << "state " << List().GetGamesListState();
    const uint64_t nHolder = List().GetJoinLock().PlatformId;
    // The state set no lock for camp 11, so the service gives it to the asking player. This is
    // what sends the join down the host's path rather than the guest's.
    EXPECT_EQ(nHolder, kOwnId);
    ASSERT_EQ(m_shell.hosts.size(), 1u);
    EXPECT_EQ(m_shell.hosts[0], static_cast<int32_t>(SaveHTTP::GetToken().Id)) << "hosting under the token's web id";
    EXPECT_TRUE(m_shell.joins.empty());
    EXPECT_EQ(SaveHTTP::GetMeta().Id, 11u) << "the cloud-save cycle runs for the camp";
    // Compares by the order of the enum: any state from Idle on is accepted, since the cycle may
    // have moved on by the time it is read.
    EXPECT_GE(SaveHTTP::GetState(), SaveHTTP::e_State_Idle) << "and holds the camp as its host";
    EXPECT_EQ(m_shell.lobbies, std::vector<uint32_t>{11u});
    EXPECT_EQ(m_shell.nSessions, 1);
    EXPECT_EQ(m_shell.nConnections, 1);
    EXPECT_EQ(Requests("/saves/11?").size(), 1u) << "the camp was downloaded";
    EXPECT_EQ(Requests("/saves/11/lock").size(), 1u);
}

TEST_F(MenuGamesListTest, AGuestConnectsToTheHolderAndTheFourthFailedConnectionEndsTheJoin)
{
    SetList({Entry(12, "Theirs", 3, false, true, false)}, ", \"lock\": {\"12\": \"76561198000000002\"}");
    OpenListed();
    Click(0);
    EXPECT_FALSE(List().IsDeleteShown()) << "no delete without the right";
    // Set before joining, so every connection attempt finds a failure. Each one goes back to
    // asking for the lock, until the fourth ends the join with a message.
    m_shell.nConnectionState = Screen::e_Connection_Failed;
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Join, Screen::e_Action_Command));
    ASSERT_TRUE(RunUntil([this] { return !m_shell.errors.empty(); }));
    ASSERT_EQ(m_shell.joins.size(), 4u) << "four connection attempts";
    EXPECT_EQ(m_shell.joins[0], std::to_string(kOtherId) + " 4242 4243 4244");
    EXPECT_EQ(m_shell.errors[0].first, Screen::kTextRetriesUsed);
    EXPECT_EQ(List().GetGamesListState(), Screen::e_GamesList_List) << "the list stays usable";
    EXPECT_EQ(Requests("/saves/12/lock").size(), 4u) << "each attempt asks for the lock anew";
    EXPECT_TRUE(m_shell.hosts.empty());

    // Connected: the host's camp session is asked for and the connection screen opens.
    m_shell.errors.clear();
    m_shell.joins.clear();
    m_shell.nConnectionState = Screen::e_Connection_Connected;
    // No new click is needed: the selection survives the failed join.
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Join, Screen::e_Action_Command));
    ASSERT_TRUE(RunUntil([this] { return List().GetGamesListState() == Screen::e_GamesList_WaitSession; }));
    EXPECT_EQ(m_shell.joins.size(), 1u);
    // This counter was not cleared, so 1 also shows that none of the four failed attempts started
    // a session.
    EXPECT_EQ(m_shell.nSessions, 1);
    EXPECT_TRUE(m_shell.errors.empty());
}

TEST_F(MenuGamesListTest, BansVersionsAndServiceErrorsEndOnTheirMessages)
{
    SetList({Entry(12, "Banned", 3, false, false, false), Entry(13, "Newer", 3, false, true, false, 22),
             Entry(14, "Open", 3, false, true, false)});
    OpenListed();
    struct SCase
    {
        int32_t nRow;
        const char* pInject; // answer of the lock request (none: no request expected)
        int32_t nText;
    };
    // The first two cases are refused from the row's own data, so no lock request may appear. The
    // others pass that check and are refused by the service: code 1048578 leads to the ban text,
    // 1048581 to the version text, and 65537 to the text for other service codes.
    const SCase cases[] = {
        {0, nullptr, Screen::kTextBanned},
        {1, nullptr, Screen::kTextVersion},
        {2, R"([{"match": "/lock", "status": 403, "body": "{\"Error\": \"Forbidden\", \"Detail\": \"banned\", \"CustomErrorCode\": 1048578}"}])",
         Screen::kTextBanned},
        {2, R"([{"match": "/lock", "status": 400, "body": "{\"Error\": \"Old\", \"Detail\": \"v\", \"CustomErrorCode\": 1048581}"}])",
         Screen::kTextVersion},
        {2, R"([{"match": "/lock", "status": 500, "body": "{\"Error\": \"x\", \"Detail\": \"y\", \"CustomErrorCode\": 65537}"}])",
         Screen::kTextServiceCode},
    };
    for (const SCase& c : cases)
    {
        m_shell.errors.clear();
        const size_t nLocks = Requests("/lock").size();
        if (c.pInject)
        {
            ASSERT_EQ(m_pServer->Control("/control/inject", c.pInject), 200);
        }
        // The last three cases click the same row. Without the pause, the later clicks could count
        // as double clicks and start a join before the command does.
        m_menus.Update(1.0f); // past the double-click time
        Click(c.nRow);
        List().SelectMenu(Screen::MakeId(Screen::e_Command_Join, Screen::e_Action_Command));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(m_shell.errors.size(), 1u) << "row " << c.nRow;
        EXPECT_EQ(m_shell.errors[0].first, c.nText) << "row " << c.nRow;
        EXPECT_EQ(Requests("/lock").size(), nLocks + (c.pInject ? 1u : 0u)) << "row " << c.nRow;
        EXPECT_TRUE(m_shell.hosts.empty() && m_shell.joins.empty());
    }
    // Maintenance: a 503 without an error body shows the maintenance text.
    ASSERT_EQ(m_pServer->Control("/control/inject", R"([{"match": "saves/?", "status": 503, "body": "down"}])"), 200);
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Refresh, Screen::e_Action_Command));
    ASSERT_TRUE(Settle());
    // Counted apart from the errors list because the maintenance message arrives as finished text
    // through the other hook, not as a text id.
    EXPECT_EQ(m_shell.nErrorTexts, 1);
}

// A lock answer that names no holder (platform id 0, a holder that is no number) or does not read ends the
// join on the service error: nobody is joined or hosted.
TEST_F(MenuGamesListTest, ALockNamingNoHolderEndsOnTheServiceError)
{
    SetList({Entry(14, "Open", 3, false, true, false)});
    OpenListed();
    // The bodies are pasted into a JSON string, so their quotes stay escaped. In order: holder
    // zero, a number of 24 digits that overflows 64 bits, a trailing letter, JSON cut off midway,
    // and a holder given as a number instead of a string.
    const char* const bodies[] = {
        R"({\"PlatformId\": \"0\", \"LockExpiration\": 60})",
        R"({\"PlatformId\": \"123456789012345678901234\", \"LockExpiration\": 60})",
        R"({\"PlatformId\": \"7656119800000000x\", \"LockExpiration\": 60})",
        R"({\"PlatformId\": \"76561198000000002\", \"LockExp)",
        R"({\"PlatformId\": 76561198000000002, \"LockExpiration\": 60})",
    };
    for (const char* pBody : bodies)
    {
        m_shell.errors.clear();
        const std::string inject = std::string(R"([{"match": "/lock", "status": 200, "body": ")") + pBody + "\"}]";
        ASSERT_EQ(m_pServer->Control("/control/inject", inject), 200) << pBody;
        const size_t nLocks = Requests("/lock").size();
        m_menus.Update(1.0f); // past the double-click time
        Click(0);
        List().SelectMenu(Screen::MakeId(Screen::e_Command_Join, Screen::e_Action_Command));
        ASSERT_TRUE(Settle()) << pBody;
        // Exactly one more request: unlike a failed connection, an unusable lock answer is not
        // tried again.
        EXPECT_EQ(Requests("/lock").size(), nLocks + 1) << pBody;
        ASSERT_EQ(m_shell.errors.size(), 1u) << pBody;
        EXPECT_EQ(m_shell.errors[0].first, Screen::kTextServiceError) << pBody;
        EXPECT_EQ(List().GetGamesListState(), Screen::e_GamesList_List) << pBody;
        EXPECT_TRUE(Requests("/info").empty()) << pBody;
        EXPECT_TRUE(m_shell.hosts.empty() && m_shell.joins.empty()) << pBody;
        EXPECT_TRUE(m_shell.lobbies.empty()) << pBody;
    }
}

// An invitation does not lift a ban: a banned row stays refused while an invitation waits, and a camp
// reached through an invitation whose lock the service refuses as banned is not joined.
TEST_F(MenuGamesListTest, ABannedPlayersInvitationIsRefused)
{
    SetList({Entry(12, "Banned", 3, false, false, false)});
    OpenListed();
    // Set after the list has opened, so the invitation merely waits while the row is tried.
    Screen::SetInviteLobby(77);
    m_menus.Update(1.0f);
    Click(0);
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Join, Screen::e_Action_Command));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(m_shell.errors.size(), 1u);
    EXPECT_EQ(m_shell.errors[0].first, Screen::kTextBanned);
    EXPECT_TRUE(Requests("/lock").empty()) << "the lock is not even asked for";
    // Closes the screen and drops the waiting invitation, so the second half starts afresh with
    // its own.
    m_menus.ClearStack();
    Screen::ClearInviteLobby();

    // Through the lobby: the service refuses the banned player's lock.
    Screen::SShellHooks hooks = Screen::SetShellHooks({});
    // SetShellHooks returns the set it replaces. Passing an empty set is how the current hooks are
    // fetched, to be extended and installed again; no frame may run in between, or the screen
    // would find no hooks.
    hooks.pfnJoinLobby = [](uint64_t nLobby) { return nLobby == 77u; };
    hooks.pfnGetLobbyJoinResult = [](uint32_t* pSave) { return *pSave = 12, int32_t(Screen::e_LobbyJoin_Joined); };
    Screen::SetShellHooks(hooks);
    ASSERT_EQ(m_pServer->Control("/control/inject",
                                 R"([{"match": "/saves/12/lock", "status": 403, "body": "{\"Error\": \"Forbidden\", )"
                                 R"(\"Detail\": \"banned\", \"CustomErrorCode\": 1048578}"}])"),
              200);
    m_shell.errors.clear();
    // A connection would succeed at once, so an attempt that slipped past the refusal would show
    // up in joins or sessions.
    m_shell.nConnectionState = Screen::e_Connection_Connected;
    Screen::SetInviteLobby(77);
    m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
    ASSERT_TRUE(RunUntil([this] { return !m_shell.errors.empty(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_shell.errors[0].first, Screen::kTextBanned);
    EXPECT_EQ(Requests("/saves/12/lock").size(), 1u);
    EXPECT_TRUE(Requests("/saves/12/info").empty());
    EXPECT_TRUE(m_shell.joins.empty() && m_shell.hosts.empty() && m_shell.lobbies.empty());
    EXPECT_EQ(m_shell.nSessions, 0);
    EXPECT_FALSE(Screen::HasInvite()) << "the invitation is spent";
}

TEST_F(MenuGamesListTest, DeleteAsksFirstThenDropsTheCampAndItsFavourite)
{
    SetList({Entry(11, "Home", 3, true, true, true), Entry(15, "Other", 3, true, true, true)});
    // Must come before opening, because the favourites box is ticked from the favourites present
    // at that time.
    GetFavoriteCamps().Add(11);
    OpenListed();
    EXPECT_TRUE(List().GetFilterBox(2)) << "favourites tick the favourites box";
    EXPECT_NE(LastQuery("saves/?").find("filter[empty]=true"), std::string::npos);
    Click(0);
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Delete, Screen::e_Action_Command));
    EXPECT_EQ(m_shell.nConfirmText, Screen::kTextDeleteConfirm);
    ASSERT_NE(m_shell.pfnConfirm, nullptr);
    EXPECT_TRUE(Requests("DELETE").empty()) << "nothing deleted before the answer";
    m_shell.pfnConfirm(1);
    EXPECT_TRUE(Requests("DELETE").empty()) << "declined";
    // The same callback is answered a second time without a new command, so declining has left the
    // camp selected for deletion.
    m_shell.pfnConfirm(0);
    // Two requests follow each other, the delete and the new page. The second wait covers a gap
    // between them and returns at once if the first already saw both through.
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests("DELETE /v2/steam/saves/11").size(), 1u);
    EXPECT_FALSE(GetFavoriteCamps().Contains(11));
    ASSERT_EQ(List().GetRowCount(), 1) << "the page is asked for again";
    EXPECT_EQ(List().GetRowMeta(0)->Id, 15u);
}

// The import command opens the character import over the list for the selected camp only.
TEST_F(MenuGamesListTest, TheImportCommandOpensTheCharacterImportOfTheSelectedCamp)
{
    ASSERT_TRUE(m_menus.Register(CMenuCopyOldSave::kMenuIndex, CMenuCopyOldSave::CreateScreen()));
    SetList({Entry(11, "Home", 3, true, true, true), Entry(15, "Other", 3, true, true, true)});
    OpenListed();
    m_menus.Settle(); // the opening transition over
    const int32_t nImport = Screen::MakeId(Screen::e_Command_ImportCharacters, Screen::e_Action_Command);
    // Opening the list selects nothing, so the command has no camp to work on and must leave the
    // stack unchanged.
    List().SelectMenu(nImport);
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCopyOldSave::kMenuIndex)) << "no camp selected";
    ASSERT_EQ(List().GetRowCount(), 2);
    // The second row, so that an import always taking the first camp would be noticed: 15 is
    // expected, not 11.
    Click(1);
    const uint32_t nCamp = List().GetRowMeta(1)->Id;
    List().SelectMenu(nImport);
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuCopyOldSave::kMenuIndex);
    EXPECT_TRUE(m_menus.IsMenuInStack(Screen::kMenuIndex)) << "the list stays beneath";
    const auto* pImport = dynamic_cast<const CMenuCopyOldSave*>(m_menus.GetMenu(CMenuCopyOldSave::kMenuIndex));
    ASSERT_NE(pImport, nullptr);
    EXPECT_EQ(pImport->GetCampNumber(), int32_t(nCamp));
    // TearDown empties only the list's own slot, so this screen is removed by the test that
    // registered it.
    m_menus.Empty(CMenuCopyOldSave::kMenuIndex);
}

TEST_F(MenuGamesListTest, ANewPublicCampIsCreatedWithItsPublicRightThenHosted)
{
    SetList({});
    OpenListed();
    m_menus.Settle();
    List().SelectMenu(Screen::MakeId(Screen::e_Command_NewCamp, Screen::e_Action_Command));
    EXPECT_EQ(List().GetGamesListState(), Screen::e_GamesList_NewCamp);
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuManageCamp)) << "the camp settings open";
    Network::SCampParams params = Network::CNetworkCampParams::GetParams();
    EXPECT_EQ(params.nMaxPlayers, 4);
    EXPECT_EQ(params.nFriendlyFirePercent, 10);
    // The parameters are shared between the settings screen and the list. Changing them and then
    // taking the settings off the stack plays the part of the player editing and closing it, after
    // which the list creates the camp.
    params.nPublic = 1;
    Network::CNetworkCampParams::Get().SetParams(params);
    m_menus.RemoveFromStack(kMenuManageCamp);
    ASSERT_TRUE(RunUntil([this] { return List().GetGamesListState() == Screen::e_GamesList_WaitSession; }))
        << "state " << List().GetGamesListState();
    std::string state;
    m_pServer->Control("/control/state", "", &state);
    // The new camp takes its name from the persona hook. The service numbers it 101, the id
    // expected both in the public rights and in the lobby.
    EXPECT_NE(state.find("\"Name\": \"Player One\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"publicRights\": {\"101\""), std::string::npos) << state;
    EXPECT_EQ(m_shell.lobbies, std::vector<uint32_t>{101u});
    EXPECT_EQ(m_shell.hosts.size(), 1u);
    // The parameters are a global object, so a public camp left here would alter the defaults seen
    // by later tests.
    Network::CNetworkCampParams::Get().Reset();
}

TEST_F(MenuGamesListTest, AnInvitationJoinsTheLobbysCampAndAFailedSignInWaitsForAButton)
{
    Screen::SShellHooks hooks = Screen::SetShellHooks({});
    hooks.pfnJoinLobby = [](uint64_t nLobby) { return nLobby == 77u; };
    hooks.pfnGetLobbyJoinResult = [](uint32_t* pSave) { return *pSave = 12, int32_t(Screen::e_LobbyJoin_Joined); };
    Screen::SetShellHooks(hooks);
    // The list is empty on purpose: camp 12 is known only by its lock and its version. The join
    // must get everything from the lobby and the service, not from a row.
    SetList({}, ", \"lock\": {\"12\": \"76561198000000002\"}, \"meta\": {\"12\": {\"ClientVersion\": 21}}");
    Screen::SetInviteLobby(77);
    m_shell.nConnectionState = Screen::e_Connection_Connected;
    m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
    ASSERT_TRUE(RunUntil([this] { return List().GetGamesListState() == Screen::e_GamesList_WaitSession; }))
        << "state " << List().GetGamesListState();
    ASSERT_EQ(m_shell.joins.size(), 1u);
    // The first 17 characters are the holder's id, which has 17 digits; the ports after it are
    // left out of the comparison.
    EXPECT_EQ(m_shell.joins[0].substr(0, 17), std::to_string(kOtherId));
    EXPECT_FALSE(Screen::HasInvite()) << "the invitation is used once";
    EXPECT_TRUE(Requests("saves/?").empty()) << "no list is asked for";

    // Without a lobby service the sign-in fails quietly; any button starts again, back closes.
    m_menus.ClearStack();
    hooks.pfnGetLobbyState = [] { return int32_t(0); };
    Screen::SetShellHooks(hooks);
    m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
    ASSERT_TRUE(RunUntil([this] { return List().GetGamesListState() == Screen::e_GamesList_Failed; }));
    EXPECT_TRUE(m_shell.errors.empty());
    // Refresh stands in for any button. The state is checked without a frame, so the restart
    // happens within the call itself.
    List().SelectMenu(Screen::MakeId(Screen::e_Command_Refresh, Screen::e_Action_Command));
    EXPECT_EQ(List().GetGamesListState(), Screen::e_GamesList_Start);
}

TEST(MenuGamesListMaintenance, TheSecondsReplaceTheFirstNumberMarkOnly)
{
    ASSERT_TRUE(LoadIdentityCodePage());
    GlyphCode format[32] = {};
    TextToGlyphs(format, "Back in %d s (%s)", 32);
    GlyphCode out[128];
    CMenuGamesList::BuildMaintenanceText(out, 128, format, 90);
    EXPECT_EQ(Glyphs(out), "Back in 90 s (%s)");
    // Room for six glyphs means five plus the terminator, so the text is cut after "Back " before
    // the number is reached.
    CMenuGamesList::BuildMaintenanceText(out, 6, format, 90);
    EXPECT_EQ(Glyphs(out), "Back ");
    CMenuGamesList::BuildMaintenanceText(out, 128, nullptr, 90);
    EXPECT_EQ(out[0], 0);
    FontTestBank::UnloadAll();

    // Under a code page whose glyphs are not the bytes, the mark and the seconds are that page's glyphs.
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    // Shifts every byte by one, so '%' (37) becomes glyph 38. A search for the plain byte values
    // would miss the mark, and digits written as bytes would show as the wrong glyphs.
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + 1);
    w.AddGlyphTable(page);
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    TextToGlyphs(format, "Back in %d s (%s)", 32);
    GlyphCode expected[32] = {};
    TextToGlyphs(expected, "Back in 75 s (%s)", 32);
    CMenuGamesList::BuildMaintenanceText(out, 128, format, 75);
    // The text has 17 glyphs, so comparing 18 includes the terminator. The vectors compare raw
    // glyphs, because Glyphs would show them shifted by one.
    EXPECT_EQ(std::vector<GlyphCode>(out, out + 18), std::vector<GlyphCode>(expected, expected + 18));
    FontTestBank::UnloadAll();
}
} // namespace gameslist_test
