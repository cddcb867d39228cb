// The member rights screen against the local cloud-save service: which rows one may edit at one's own
// rank, the edits each rank choice sends (put, delete, post, nothing) and what reaches the live rights,
// in a private and a public camp, and a refused edit's message.
#include "online/CloudSaveServer.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/frontend/online/MenuManageAllMember.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/PopUpRights.h"

#include "net/session/NetworkCampParams.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "support/RunFolder.h"
#include "game/entities/session/MenuIds.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the 8-bit code page

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace memberrights_test
{
using Screen = CMenuManageAllMember;
// The ranks of these accounts come from the records SetUp loads: category 300 is rank 1 for kSelf,
// 400 is rank 2 for kOfficer, and kOwner is the author with rank 0.
constexpr uint64_t kSelf = 76561198000000001ull;
constexpr uint64_t kOfficer = 76561198000000002ull;
constexpr uint64_t kOwner = 76561198000000003ull;
constexpr uint64_t kGuest = 76561198000000004ull; // present, no rights of its own

// What the hooks answer from and record into. Set nOwnRank or nFriends before opening the screen;
// live grows through a whole test and is not cleared between edits.
struct SMemberShell
{
    // Rank 0 is the highest, so by default a test may edit the rows of ranks 1 and 2 but not the
    // owner's.
    int32_t nOwnRank = 0;
    int32_t nFriends = 0;
    // One call of the live rights hook. Of the rights it receives, the category alone is kept,
    // which is enough to tell the ranks apart.
    struct SLive
    {
        uint64_t nSteamId;
        int32_t nEdit;
        int32_t nCategory;
    };
    std::vector<SLive> live;
};
// Gives the captureless hook lambdas access to the running test's shell; it is valid from SetUp to
// the end of TearDown.
SMemberShell* s_pMembers = nullptr;

// Lists each known flag as false. Each entry starts with a comma, so the result must follow
// another field, and it brings no closing brace.
std::string Flags()
{
    std::string out;
    for (const char* pName : kRightsFlagNames)
        out += std::string(", \"") + pName + "\": false";
    return out;
}

// Builds one record of the rightsList. The two braces at the end close the rights and then the
// record, after the flags have been appended.
std::string Member(int nId, uint64_t nSteam, int nCategory, bool bAuthor = false)
{
    return "{\"Id\": " + std::to_string(nId) + ", \"PlatformId\": \"" + std::to_string(nSteam) +
           "\", \"Rights\": {\"Author\": " + (bAuthor ? "true" : "false") +
           ", \"Read\": true, \"Write\": true, \"Category\": " + std::to_string(nCategory) + Flags() + "}}";
}

class MenuManageAllMemberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pMembers = &m_shell;
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), true);
        ASSERT_TRUE(m_pServer->Serve());
        ASSERT_TRUE(m_pServer->BeginSignedIn(kSelf, 31));
        Screen::SShellHooks hooks;
        // The guest is present without a record and the owner has a record without being present.
        // The present list and the members list therefore both have three rows, but not the same
        // ones.
        hooks.pfnGetPresentPlayers = [](uint64_t* pIds, int32_t) {
            pIds[0] = kSelf;
            pIds[1] = kOfficer;
            pIds[2] = kGuest;
            return int32_t(3);
        };
        // Names a player by the last two digits of the account id, such as "player 2" for the
        // officer. The result is true when snprintf wrote at least one character.
        hooks.pfnGetFriendName = [](uint64_t nSteam, char* pName, size_t n) {
            return std::snprintf(pName, n, "player %llu", static_cast<unsigned long long>(nSteam % 100)) > 0;
        };
        hooks.pfnGetOwnRank = [] { return s_pMembers->nOwnRank; };
        hooks.pfnGetFriendCount = [] { return s_pMembers->nFriends; };
        // Friend ids start at an offset of 1000, so they do not meet the four accounts above,
        // which end in 1 to 4.
        hooks.pfnGetFriend = [](int32_t nIndex) { return uint64_t(76561198000001000ull + uint64_t(nIndex)); };
        hooks.pfnApplyLiveRights = [](uint64_t nSteam, int32_t nEdit, const SPlayerRights& rights) {
            s_pMembers->live.push_back({nSteam, nEdit, rights.Category});
        };
        m_previous = Screen::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(Screen::kMenuIndex, Screen::CreateScreen()));
        // Selecting a rank button opens this list, so Choose needs it registered next to the
        // screen itself.
        ASSERT_TRUE(m_menus.Register(kMenuChoiceList, CMenuChoiceList::CreateScreen()));
        // The record ids 11 to 13 come back in the request paths: an edit of the officer goes to
        // rights/12.
        ASSERT_EQ(m_pServer->Control("/control/state", "{\"rightsList\": [" + Member(11, kSelf, 300) + "," +
                                                           Member(12, kOfficer, 400) + "," +
                                                           Member(13, kOwner, 200, true) + "]}"),
                  200);
    }
    void TearDown() override
    {
        m_menus.Empty(Screen::kMenuIndex);
        m_menus.Empty(kMenuChoiceList);
        Screen::SetShellHooks(m_previous);
        // The camp parameters are one shared object; without the reset a public camp would carry
        // over into the next test.
        Network::CNetworkCampParams::Get().Reset();
        SaveHTTP::Reset();
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
        s_pMembers = nullptr;
    }
    Screen& Members() { return *static_cast<Screen*>(m_menus.GetMenu(Screen::kMenuIndex)); }
    // Looks at the state before it runs a frame, so it returns at once after a choice that sends
    // nothing. A false result means the service did not finish within 40000 passes.
    bool WaitIdle()
    {
        for (int n = 0; n < 40000; ++n)
        {
            if (Members().GetQueryState() == Screen::e_State_Idle)
                return true;
            HTTPHelper::Update(0.0f);
            // The zero step matters to the refusal test: waiting for an answer uses up none of the
            // time its message is shown.
            m_menus.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The camp's public flag and the list mode are in place before the push, so the first query
    // already runs with them.
    void OpenInMode(int32_t nMode, bool bPublic)
    {
        Network::SCampParams params;
        params.nPublic = bPublic ? 1 : 0;
        Network::CNetworkCampParams::Get().SetParams(params);
        Members().SetMode(nMode);
        m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
        ASSERT_TRUE(WaitIdle());
        m_menus.Settle();
    }
    // Finds a row by account, so the tests do not depend on the row order, and skips rows not
    // marked as named. The result is -1 when there is no such row.
    int32_t RowOf(uint64_t nSteam)
    {
        for (int32_t i = 0; i < Screen::kMaxRows; ++i)
            if (Members().GetRow(i).nPlatformId == nSteam && Members().GetRow(i).bNamed)
                return i;
        return -1;
    }
    // Sets a rank the way a player does: the row's rank button opens the choice, then the rank is
    // handed over. The button comes first because OnRankChosen takes no row, so the screen has to
    // know it from the selection.
    void Choose(uint64_t nSteam, int32_t nRank)
    {
        const int32_t nRow = RowOf(nSteam);
        ASSERT_GE(nRow, 0);
        Members().SelectMenu(Screen::e_Id_FirstRank + nRow);
        EXPECT_TRUE(m_menus.IsMenuInStack(kMenuChoiceList)) << "the rank choice opens";
        // Ranks 1 to 4, each with the pop-up of what it may do.
        const CMenuChoiceList* pChoices = CMenuChoiceList::Get();
        ASSERT_NE(pChoices, nullptr);
        ASSERT_EQ(pChoices->GetChoiceCount(), 4);
        for (int32_t k = 0; k < 4; ++k)
        {
            const auto* pRights = dynamic_cast<const CPopUpRights*>(pChoices->GetPartner(k));
            ASSERT_NE(pRights, nullptr) << k;
            EXPECT_EQ(pRights->GetRank(), k + 1);
        }
        // The list is taken off the stack by hand, and the choice is then passed straight to the
        // screen rather than through the list.
        m_menus.RemoveFromStack(kMenuChoiceList);
        // Choices count from zero: rank 3 is choice 2.
        Members().OnRankChosen(nRank - 1);
        ASSERT_TRUE(WaitIdle());
    }
    // Reads the requests the service has recorded and returns those of one method as "PUT
    // /saves/...". They add up from the start of the test, so a count of one after several edits
    // means that a single edit sent this method.
    std::vector<std::string> Requests(const char* pMethod)
    {
        std::string state;
        m_pServer->Control("/control/state", "", &state);
        std::vector<std::string> out;
        // An opening quote, the method and a space mark a recorded request; the search goes on one
        // character after each match.
        for (size_t at = state.find(std::string("\"") + pMethod + " "); at != std::string::npos;
             at = state.find(std::string("\"") + pMethod + " ", at + 1))
        {
            // Takes the text between the opening quote at position at and the next quote, leaving
            // both out.
            const std::string request = state.substr(at + 1, state.find('"', at + 1) - at - 1);
            // The tests' own control calls are in the record as well and must not count as edits.
            if (request.find("/control/") == std::string::npos)
                out.push_back(request);
        }
        return out;
    }

    // The folder is declared before the server, so it outlives it; the menus, declared last, are
    // destroyed first.
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
    SMemberShell m_shell;
    Screen::SShellHooks m_previous;
    menutest::CTestMenuList m_menus;
};

// Opens the members list at four own ranks and checks the row data and the rank buttons against
// each other. The own rank comes from the hook and not from the record of kSelf, so that row stays
// at rank 1 in each case.
TEST_F(MenuManageAllMemberTest, OnlyRanksBelowOnesOwnAreEditable)
{
    struct SCase
    {
        int32_t nOwnRank;
        bool bSelf, bOfficer, bOwner; // rank 1, rank 2, rank 0 (author)
    };
    // Rank 0 may edit ranks 1 and 2, and rank 1 may edit rank 2 only. Rank 2 fails on the officer
    // because an equal rank is not enough, and rank 4 has nobody below it.
    const SCase cases[] = {{0, true, true, false}, {2, false, false, false}, {1, false, true, false}, {4, false, false, false}};
    for (const SCase& c : cases)
    {
        m_shell.nOwnRank = c.nOwnRank;
        OpenInMode(Screen::e_Mode_Members, false);
        ASSERT_EQ(Members().GetRowsShown(), 3);
        EXPECT_EQ(Members().GetRow(RowOf(kSelf)).nRank, 1);
        EXPECT_EQ(Members().GetRow(RowOf(kOwner)).nRank, 0) << "the author is the owner";
        EXPECT_EQ(Members().GetRow(RowOf(kSelf)).bEditable, c.bSelf) << "own rank " << c.nOwnRank;
        EXPECT_EQ(Members().GetRow(RowOf(kOfficer)).bEditable, c.bOfficer) << "own rank " << c.nOwnRank;
        EXPECT_EQ(Members().GetRow(RowOf(kOwner)).bEditable, c.bOwner) << "own rank " << c.nOwnRank;
        // The rank buttons: usable only on the editable rows.
        const CEIHM_ButtonMatrix* pRows = Members().GetMatrix(0);
        ASSERT_NE(pRows, nullptr);
        for (const auto& [nSteam, bEditable] : {std::pair{kSelf, c.bSelf}, std::pair{kOfficer, c.bOfficer},
                                                std::pair{kOwner, c.bOwner}})
        {
            // Column 1 of the row holds the rank button. It stays visible on a row that may not be
            // edited, where it is disabled instead of hidden.
            const CEIHM_Button* pRank = pRows->GetButton(RowOf(nSteam), 1);
            ASSERT_NE(pRank, nullptr);
            EXPECT_TRUE(pRank->IsVisible());
            EXPECT_EQ(pRank->GetState() != e_ButtonState_Disabled, bEditable) << "own rank " << c.nOwnRank;
        }
        // Closes the screen so that the next case opens it anew with its own rank.
        m_menus.ClearStack();
    }
}

// The friends list pages by 100: with 150 friends the page bar shows its arrows and counts page 1 of 2, then
// 2 of 2; with 50 there is one page and no arrows.
TEST_F(MenuManageAllMemberTest, ThePageBarCountsTheFriendsPages)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    // A destructor does the unloading, so the fonts also go when an ASSERT leaves the test early.
    struct SUnload
    {
        ~SUnload() { FontTestBank::UnloadAll(); }
    } unload;
    // Runs one drawing pass and discards what it recorded. The page label and the arrows are read
    // after such a pass.
    const auto Draw = [this] {
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        m_menus.Draw();
    };
    // Turns the label's glyph codes back into characters by taking off the font's code offset. A
    // null label and an empty one both give "".
    const auto Label = [this] {
        std::string text;
        for (const GlyphCode* p = Members().GetPageLabel(); p && *p; ++p)
            text += static_cast<char>(*p - FontTestBank::kCodeOffset);
        return text;
    };
    // Columns 2 and 3 of the second matrix are the previous and next arrows; both must exist and
    // be visible.
    const auto PageArrowsVisible = [this] {
        const CEIHM_ButtonMatrix* pArrows = Members().GetMatrix(1);
        const CEIHM_Button* pPrevious = pArrows ? pArrows->GetButton(0, 2) : nullptr;
        const CEIHM_Button* pNext = pArrows ? pArrows->GetButton(0, 3) : nullptr;
        return pPrevious && pNext && pPrevious->IsVisible() && pNext->IsVisible();
    };
    // The first page starts at friend 0 with 100 entries and the second at 100 with the remaining
    // 50.
    m_shell.nFriends = 150;
    OpenInMode(Screen::e_Mode_Friends, false);
    Draw();
    EXPECT_TRUE(PageArrowsVisible());
    EXPECT_NE(Label().find(" 1/2"), std::string::npos) << Label();
    Members().SelectMenu(Screen::e_Id_NextPage);
    ASSERT_TRUE(WaitIdle());
    Draw();
    EXPECT_EQ(Members().GetPageStart(), 100);
    EXPECT_NE(Label().find(" 2/2"), std::string::npos) << Label();
    // A third page would start at 200, past the 150 friends, so the start stays at 100.
    Members().SelectMenu(Screen::e_Id_NextPage);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Members().GetPageStart(), 100) << "no third page";
    m_menus.ClearStack();

    m_shell.nFriends = 50;
    OpenInMode(Screen::e_Mode_Friends, false);
    Draw();
    EXPECT_FALSE(PageArrowsVisible());
    EXPECT_EQ(Label(), "");
    m_menus.ClearStack();
}

// The steps build on one another: the request counts and the live entries grow from step to step,
// so moving or adding an edit shifts the indices checked after it.
TEST_F(MenuManageAllMemberTest, EditsInAPrivateCampPutDeleteAndPostAndReachTheLiveRights)
{
    OpenInMode(Screen::e_Mode_Present, false);
    ASSERT_EQ(Members().GetRowsShown(), 3);
    EXPECT_TRUE(Members().GetRow(RowOf(kGuest)).bPlus) << "a non-member of a private camp shows +";
    EXPECT_FALSE(Members().GetRow(RowOf(kGuest)).bMember);

    // Rank 3 for the officer: its record is put with rank 3's rights.
    Choose(kOfficer, 3);
    ASSERT_EQ(Requests("PUT").size(), 1u);
    // 31 is the save signed in to in SetUp and 12 the id of the officer's record.
    EXPECT_NE(Requests("PUT")[0].find("/saves/31/rights/12/"), std::string::npos);
    ASSERT_EQ(m_shell.live.size(), 1u);
    EXPECT_EQ(m_shell.live[0].nEdit, Screen::e_Live_UpdateOrAdd);
    EXPECT_EQ(m_shell.live[0].nCategory, 500);
    EXPECT_EQ(Members().GetRow(RowOf(kOfficer)).nRank, 3) << "the list was asked for again";

    // Banning a present guest without rights sends nothing in a private camp; rank 3 posts rights.
    Choose(kGuest, 4);
    EXPECT_TRUE(Requests("POST").empty());
    Choose(kGuest, 3);
    ASSERT_EQ(Requests("POST").size(), 1u);
    // The second entry belongs to the rank 3 choice, so the ban before it did not reach the live
    // rights either.
    ASSERT_EQ(m_shell.live.size(), 2u);
    EXPECT_EQ(m_shell.live[1].nEdit, Screen::e_Live_Update);
    EXPECT_TRUE(Members().GetRow(RowOf(kGuest)).bMember);

    // The minus button of a member removes its rights; the live record goes.
    Members().SelectMenu(Screen::e_Id_FirstMinus + RowOf(kOfficer));
    // The minus button acts without a rank choice, so there is only the request to wait for.
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Requests("DELETE").size(), 1u);
    ASSERT_EQ(m_shell.live.size(), 3u);
    EXPECT_EQ(m_shell.live[2].nEdit, Screen::e_Live_Remove);
    // The officer is still present and keeps a row in this mode; what it lost is the membership.
    EXPECT_FALSE(Members().GetRow(RowOf(kOfficer)).bMember);
}

// With the public rank at 3, choosing rank 3 means holding no rights of one's own. The guest
// already has none and the officer's record is deleted.
TEST_F(MenuManageAllMemberTest, InAPublicCampThePublicRankDeletesAndTheLiveRightsTakeThePublicRight)
{
    // Key 31 is the signed-in save. The records from SetUp remain in place beside the public
    // right, which is why the officer still has one to delete further down.
    ASSERT_EQ(m_pServer->Control("/control/state", "{\"publicRights\": {\"31\": {\"Read\": true, \"Write\": true, "
                                                   "\"Category\": 500" + Flags() + "}}}"),
              200);
    OpenInMode(Screen::e_Mode_Present, true);
    EXPECT_EQ(Members().GetPublicRank(), 3) << "read before the list";
    EXPECT_FALSE(Members().GetRow(RowOf(kGuest)).bPlus);
    // Without a record of its own the guest takes its rank from the public right, category 500.
    EXPECT_EQ(Members().GetRow(RowOf(kGuest)).nRank, 3);

    // The public rank for a non-member sends nothing.
    Choose(kGuest, 3);
    EXPECT_TRUE(Requests("POST").empty());
    // For a member it deletes the member's own rights, and the game then holds the public right.
    Choose(kOfficer, 3);
    ASSERT_EQ(Requests("DELETE").size(), 1u);
    ASSERT_EQ(m_shell.live.size(), 1u);
    EXPECT_EQ(m_shell.live[0].nEdit, Screen::e_Live_UpdateOrAdd);
    EXPECT_EQ(m_shell.live[0].nCategory, 500) << "the public rank's rights, not the deleted row's (400)";
}

// The refusal must leave three things as they were: the live rights, the shown rank and the list.
// Only the message changes, and it goes away by itself.
TEST_F(MenuManageAllMemberTest, ARefusedEditShowsItsReasonForFiveSeconds)
{
    OpenInMode(Screen::e_Mode_Members, false);
    // Injected after the screen has opened and limited to PUT on record 12, so the list query is
    // not touched. The body is itself a JSON text inside a JSON string, hence the escaped quotes.
    ASSERT_EQ(m_pServer->Control("/control/inject",
                                 R"([{"match": "/rights/12", "method": "PUT", "status": 403, "body": "{\"Error\": \"x\", \"Detail\": \"y\", \"CustomErrorCode\": 1048579}"}])"),
              200);
    Choose(kOfficer, 3);
    EXPECT_EQ(Members().GetMessageText(), Screen::kTextRefusedRank);
    EXPECT_TRUE(m_shell.live.empty()) << "nothing reaches the game";
    EXPECT_EQ(Members().GetRow(RowOf(kOfficer)).nRank, 2) << "the list is not asked for again";
    // 4.9 seconds keep the message and another 0.2 make 5.1, which is past its five seconds.
    m_menus.Update(4.9f);
    EXPECT_EQ(Members().GetMessageText(), Screen::kTextRefusedRank);
    m_menus.Update(0.2f);
    EXPECT_EQ(Members().GetMessageText(), -1);
}
} // namespace memberrights_test
