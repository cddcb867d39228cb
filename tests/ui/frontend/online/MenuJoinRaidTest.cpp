// The raid joining screen against the local cloud-save service: the two rights queries (present players,
// then members), the rows merged from them and the session tables, the join button's states, and the
// rights that open the member rights and camp settings screens.
#include "online/CloudSaveServer.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/frontend/online/MenuJoinRaid.h"
#include "ui/RecordingDraw.h"

#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "support/RunFolder.h"
#include "net/session/NetworkRights.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace joinraid_test
{
using Screen = CMenuJoinRaid;
// Signed in to the service in SetUp and given for owner 0. kPeerSteam is given for any other
// owner, while kAwaySteam comes only from a service record, so its row stands for an absent
// member.
constexpr uint64_t kLocalSteam = 76561198000000001ull;
constexpr uint64_t kPeerSteam = 76561198000000002ull;
constexpr uint64_t kAwaySteam = 76561198000000003ull;
// The one quest id that the quest hook describes. Another id, such as the 999 used further down,
// makes the hook return false.
constexpr uint32_t kQuest = 77;
constexpr int32_t kRaid = 5;

// What the shell hooks answer from and record into. A test changes peer or nRights between two
// updates and the hooks read the new value at their next call, so the screen need not be reopened.
struct SJoinShell
{
    // Returned for whichever owner is asked about, since the hook ignores the owner number.
    Screen::SFuturePlayer peer;
    // One bit per right: bit n answers for right n, so 0xFFF grants rights 0 to 11.
    uint32_t nRights = 0xFFF;
    std::vector<std::pair<uint8_t, int32_t>> joins; // owner, level
    std::vector<int32_t> connections;
    std::vector<int32_t> states;
};
// The hooks are lambdas without captures and reach the running test's shell through this pointer.
// SetUp sets it before the hooks are installed and TearDown clears it after they are replaced.
SJoinShell* s_pJoin = nullptr;

// Builds one record of the service's rightsList. The account id is written as a string because ids
// of this size lie beyond 2^53, where a double no longer holds each integer exactly; Id and
// Category stay plain numbers.
std::string RightsEntry(int nId, uint64_t nSteam, int nCategory)
{
    return "{\"Id\": " + std::to_string(nId) + ", \"PlatformId\": \"" + std::to_string(nSteam) +
           "\", \"Rights\": {\"Author\": false, \"Read\": true, \"Write\": true, \"Category\": " +
           std::to_string(nCategory) +
           ", \"CanDeleteCamp\": false, \"CanAccessParamsScreen\": false, \"CanAccessCommunityManagementScreen\": false,"
           " \"CanBanishSubHierarchy\": false, \"CanDestroyBuildings\": false, \"CanLevelUpCamp\": false,"
           " \"CanLayDownBuildings\": false, \"CanTakeItemsFromChest\": false, \"CanTriggerBarskChallenges\": false,"
           " \"CanLevelUpBuildings\": false, \"CanCraftFromBuildings\": false, \"CanCraftBuildings\": false}}";
}

// Members are destroyed in reverse order of declaration, so the menus go first and the server goes
// before the folder whose path it was given. TearDown has run by then.
class MenuJoinRaidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pJoin = &m_shell;
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), true);
        ASSERT_TRUE(m_pServer->Serve());
        ASSERT_TRUE(m_pServer->BeginSignedIn(kLocalSteam, 31));

        // The starting peer is joinable: a quest the game knows, level 12 and two players, which
        // leaves room.
        m_shell.peer.nQuestId = kQuest;
        m_shell.peer.nLevel = 12;
        m_shell.peer.nPlayers = 2;
        Screen::SShellHooks hooks;
        // Fills two entries without looking at the capacity it is passed, so the caller's buffer
        // must hold at least two.
        hooks.pfnGetPresentOwners = [](uint8_t* pOwners, int32_t) {
            pOwners[0] = 0;
            pOwners[1] = 1;
            return int32_t(2);
        };
        hooks.pfnGetLocalOwner = [] { return uint8_t(0); };
        hooks.pfnGetSteamId = [](uint8_t nOwner) { return nOwner == 0 ? kLocalSteam : kPeerSteam; };
        // Owner 1 gets web id 3001, the Id expected in the peer's row when the service has no
        // record for it.
        hooks.pfnGetWebId = [](uint8_t nOwner) { return int32_t(3000 + nOwner); };
        // The comma expression copies the peer out first and then yields true as the result.
        hooks.pfnFindFuturePlayer = [](uint8_t, Screen::SFuturePlayer* pOut) { return *pOut = s_pJoin->peer, true; };
        // An unknown quest returns false and leaves the output untouched, so the caller must not
        // read the view in that case.
        hooks.pfnDescribeQuest = [](uint32_t nQuestId, Screen::SQuestView* pOut) {
            if (nQuestId != kQuest)
                return false;
            pOut->nQuestIndex = 4;
            pOut->bRaidFound = true;
            pOut->nRaidId = kRaid;
            return true;
        };
        // The shift binds tighter than the &, so this reads as (nRights >> nRight) & 1.
        hooks.pfnHasRight = [](int32_t nRight) { return (s_pJoin->nRights >> nRight & 1) != 0; };
        // Records the owner and level but not the quest id; the raid and quest index are checked
        // through the connection hook and the screen.
        hooks.pfnStartQuestSession = [](uint8_t nOwner, uint32_t, int32_t nLevel) {
            s_pJoin->joins.push_back({nOwner, nLevel});
            return true;
        };
        hooks.pfnShowConnection = [](int32_t nRaidId) { s_pJoin->connections.push_back(nRaidId); };
        hooks.pfnSetMainGameState = [](int32_t nState) { s_pJoin->states.push_back(nState); };
        // The hooks belong to the class and not to one screen, so the former set is kept for
        // TearDown to put back.
        m_previous = Screen::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(Screen::kMenuIndex, Screen::CreateScreen()));
    }
    void TearDown() override
    {
        // The screen is emptied while its hooks, the client and s_pJoin still exist; the later
        // steps take those away.
        m_menus.Empty(Screen::kMenuIndex);
        Screen::SetShellHooks(m_previous);
        SaveHTTP::Reset();
        HTTPHelper::Shutdown();
        // The client's settings are static and outlive the fixture, so fixed values are set for
        // the tests that follow.
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
        s_pJoin = nullptr;
    }
    Screen& Join() { return *static_cast<Screen*>(m_menus.GetMenu(Screen::kMenuIndex)); }
    // Loads the service with the records, opens the screen and runs it until its queries are done.
    // The records must be there before the push, because opening starts the queries. A failed
    // ASSERT in here ends this helper but not the calling test.
    void OpenAndQuery(const std::vector<std::string>& rights)
    {
        std::string body = "{\"rightsList\": [";
        for (size_t i = 0; i < rights.size(); ++i)
            body += (i ? "," : "") + rights[i];
        ASSERT_EQ(m_pServer->Control("/control/state", body + "]}"), 200);
        m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
        // Up to 40000 passes of at least 1 ms each, so the service gets some 40 seconds of real
        // time. The zero time step keeps timed behaviour of the screen from advancing meanwhile.
        for (int n = 0; n < 40000 && Join().GetQueryState() != Screen::e_State_Idle; ++n)
        {
            HTTPHelper::Update(0.0f);
            m_menus.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Tells a finished query from a loop that ran out of passes.
        ASSERT_EQ(Join().GetQueryState(), Screen::e_State_Idle);
        m_menus.Settle();
    }

    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
    SJoinShell m_shell;
    Screen::SShellHooks m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuJoinRaidTest, RowsMergeThePresentPlayersAndTheMembersAndJoinOnlyWhereThereIsRoom)
{
    OpenAndQuery({RightsEntry(3000, kLocalSteam, 300), RightsEntry(3002, kAwaySteam, 500), RightsEntry(0, 99, 500)});
    // The local player (listed), the present peer the service does not list (rank 3), the absent member;
    // a record without an account id is left out.
    ASSERT_EQ(Join().GetRowCount(), 3);
    EXPECT_EQ(Join().GetRow(0).rights.PlatformId, kLocalSteam);
    EXPECT_EQ(Join().GetRow(0).rights.Category, 300);
    EXPECT_EQ(Join().GetRow(1).rights.PlatformId, kPeerSteam);
    // 3000 plus owner number 1: the id comes from the web id hook, as no record names this player.
    EXPECT_EQ(Join().GetRow(1).rights.Id, 3001);
    EXPECT_EQ(Join().GetRow(1).rights.Category, 500) << "a present player the service does not list has rank 3";
    EXPECT_EQ(Join().GetRow(2).rights.PlatformId, kAwaySteam);
    EXPECT_EQ(Join().GetRow(2).nOwner, Screen::kNoOwner);

    EXPECT_FALSE(Join().GetRow(0).bJoinShown) << "no join button on the player's own row";
    EXPECT_TRUE(Join().GetRow(1).bJoinShown);
    EXPECT_TRUE(Join().GetRow(1).bJoinEnabled);
    EXPECT_EQ(Join().GetRow(1).nStatusText, Screen::kTextJoin);
    EXPECT_FALSE(Join().GetRow(2).bJoinShown);
    // The rows' name buttons show the names, 65 apart; no row below the third.
    {
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        Join().DrawMain();
        std::vector<float> nameTops;
        // The texts are matched by address against each row's name buffer and not by their
        // content, so two rows with equal names would still be told apart.
        for (const menutest::CRecordingDraw::SText& t : draw.texts)
            for (int32_t r = 0; r < 3; ++r)
                if (t.pText == Join().GetRow(r).aName)
                    nameTops.push_back(t.y);
        ASSERT_EQ(nameTops.size(), 3u);
        EXPECT_NEAR(nameTops[1] - nameTops[0], 65.0f, 0.01f);
        EXPECT_NEAR(nameTops[2] - nameTops[1], 65.0f, 0.01f);
    }

    // A full raid disables the button; a freed place enables it on the next update.
    m_shell.peer.nPlayers = 4;
    // With four players the peer's raid is full; the two and three players used around this step
    // leave room.
    m_menus.Update(0.02f);
    EXPECT_EQ(Join().GetRow(1).nStatusText, Screen::kTextFull);
    // Selecting the row directly shows that the refusal does not rest on the button's look alone.
    Join().SelectMenu(1);
    EXPECT_TRUE(m_shell.joins.empty());
    m_shell.peer.nPlayers = 3;
    m_menus.Update(0.02f);
    EXPECT_TRUE(Join().GetRow(1).bJoinEnabled);
    Join().SelectMenu(1);
    ASSERT_EQ(m_shell.joins.size(), 1u);
    // Owner 1 is the peer in the second row and 12 is its level, both passed on by the screen.
    EXPECT_EQ(m_shell.joins[0], (std::pair<uint8_t, int32_t>{1, 12}));
    EXPECT_EQ(m_shell.connections, std::vector<int32_t>{kRaid});
    EXPECT_EQ(Join().GetLastQuestIndex(), 4);
    Join().SelectMenu(0);
    EXPECT_EQ(m_shell.joins.size(), 1u) << "the own row joins nothing";

    // A member whose quest the game does not know has no join button.
    m_shell.peer.nQuestId = 999;
    // The peer is still present, but the quest hook now returns false for 999, so the button goes
    // at the next update.
    m_menus.Update(0.02f);
    EXPECT_FALSE(Join().GetRow(1).bJoinShown);
}

TEST_F(MenuJoinRaidTest, TheMemberAndSettingsScreensNeedTheirRights)
{
    // None of these 40 ids belongs to the two present players, so nothing merges: 2 + 40 = 42
    // members, of which 32 get a row.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(RightsEntry(4000 + i, 76561198000001000ull + i, 500));
    m_shell.nRights = 0; // neither right
    OpenAndQuery(many);
    EXPECT_EQ(Join().GetMemberCount(), 42) << "the two present players the service does not list, then the members";
    EXPECT_EQ(Join().GetRowCount(), 32) << "32 rows at most";
    EXPECT_TRUE(Join().IsHintShown(Screen::e_Id_MemberRights));
    // A command with its hint has the hint pop-up as its partner (shown while it is highlighted).
    const auto HintLinked = [this](int32_t nColumn) {
        // Matrix 2 holds the commands, with the member rights in column 0 and the camp settings in
        // column 1. A missing matrix or button counts as not linked.
        const CEIHM_ButtonMatrix* pCommands = Join().GetMatrix(2);
        const CEIHM_Button* pCommand = pCommands ? pCommands->GetButton(0, nColumn) : nullptr;
        return pCommand && pCommand->GetPartner() != nullptr;
    };
    EXPECT_TRUE(HintLinked(0));
    EXPECT_FALSE(HintLinked(1)) << "the settings' hint waits for the member rights";
    // Both commands are selected before the menus settle, so the check after it covers the two
    // refusals together.
    Join().SelectMenu(Screen::e_Id_MemberRights);
    Join().SelectMenu(Screen::e_Id_CampSettings);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(Screen::kMenuIndex)) << "refused without the rights";

    // Sets a single bit, so the hint moves from the first command to the second and the settings
    // stay refused.
    m_shell.nRights = 1u << Network::kRightAccessCommunityScreen; // member rights only
    m_menus.Update(0.02f);
    EXPECT_FALSE(Join().IsHintShown(Screen::e_Id_MemberRights));
    EXPECT_TRUE(Join().IsHintShown(Screen::e_Id_CampSettings));
    EXPECT_FALSE(HintLinked(0));
    EXPECT_TRUE(HintLinked(1));
    Join().SelectMenu(Screen::e_Id_CampSettings);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(Screen::kMenuIndex));

    m_shell.nRights = 0xFFF;
    m_menus.Update(0.02f);
    EXPECT_FALSE(HintLinked(0));
    EXPECT_FALSE(HintLinked(1)) << "with both rights no hint";
    Join().SelectMenu(Screen::e_Id_CampSettings);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Screen::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuManageCamp));
    // One entry for the whole test, so the refused selections before it did not change the game
    // state.
    EXPECT_EQ(m_shell.states, std::vector<int32_t>{1}) << "play resumes";
}

TEST_F(MenuJoinRaidTest, AFailedQueryGoesOnWithThePresentPlayers)
{
    // Two failures, one for the present players' query and one for the members' query. The screen
    // still has to reach the idle state, which OpenAndQuery checks.
    ASSERT_EQ(m_pServer->Control("/control/inject", R"([{"match": "/rights?", "status": 500, "times": 2, "body": "no"}])"),
              200);
    OpenAndQuery({});
    ASSERT_EQ(Join().GetRowCount(), 2) << "both present players with the default rank";
    // Category 500 is rank 3, given here to the local player too, since no record could be read
    // for either.
    EXPECT_EQ(Join().GetRow(0).rights.Category, 500);
    EXPECT_EQ(Join().GetRow(1).rights.Category, 500);
}
TEST_F(MenuJoinRaidTest, WithoutTheServiceBackStillLeaves)
{
    // OpenAndQuery cannot be used here: it waits for the idle state, and the screen stays in its
    // first query state without a client.
    HTTPHelper::Shutdown(); // no client: the queries cannot be sent
    m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
    m_menus.Settle();
    EXPECT_EQ(Join().GetQueryState(), Screen::e_State_PresentRights);
    // An invitation selected in the unfinished state must not keep the back command, -2, from
    // closing the screen.
    Join().SelectMenu(Screen::e_Id_Invite);
    Join().SelectMenu(-2);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Screen::kMenuIndex));
    EXPECT_EQ(m_shell.states, std::vector<int32_t>{1});
}
} // namespace joinraid_test
