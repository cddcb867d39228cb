// The camp settings screen: the values it collects for a new camp (ranges, public row, rank choice), back
// with and without changes, and over a running camp the public right it reads, posts, puts or deletes on
// the local cloud-save service before closing back to the raid joining screen.
#include "online/CloudSaveServer.h"
#include "ui/TestMenuList.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/frontend/online/MenuManageCamp.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/PopUpRights.h"

#include "net/session/NetworkCampParams.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "support/RunFolder.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace managecamp_test
{
using Screen = CMenuManageCamp;
// The save id passed at sign-in, and the key "31" under which the service keeps the camp's public
// right.
constexpr uint32_t kSave = 31;

// What the hooks answer from and record into. Confirm questions are stored and not shown, so a
// test can look at the screen while the question is open and answer it later.
struct SCampShell
{
    // With 0 the screen collects values for a new camp; the running camp test sets 1 before it
    // opens the screen.
    int32_t nLevelKind = 0;
    int32_t nConfirmText = 0;
    // The callback of the last confirm question, null until one is asked. Calling it with 0 leaves
    // the screen.
    void (*pfnConfirm)(int32_t) = nullptr;
    // Counts up over the whole test and is not reset between cases.
    int nRightsChanged = 0;
};
// Lets the captureless hook lambdas reach the running test's shell.
SCampShell* s_pCamp = nullptr;

// Starts no service, since a new camp's values stay in the camp parameters. The running camp test
// brings up its own server and shuts the client down itself.
class MenuManageCampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pCamp = &m_shell;
        Screen::SShellHooks hooks;
        hooks.pfnGetLevelKind = [] { return s_pCamp->nLevelKind; };
        hooks.pfnShowConfirm = [](int32_t nText, void (*pfn)(int32_t)) {
            s_pCamp->nConfirmText = nText;
            s_pCamp->pfnConfirm = pfn;
        };
        hooks.pfnRightsChanged = [] { ++s_pCamp->nRightsChanged; };
        m_previous = Screen::SetShellHooks(hooks);
        // Fields not set here keep their defaults, among them the 10 % of friendly fire the tests
        // start from.
        Network::SCampParams params;
        params.nMaxPlayers = 4;
        // The parameters are shared and the screen takes its starting values from them, so they
        // are set before it opens.
        Network::CNetworkCampParams::Get().SetParams(params);
        ASSERT_TRUE(m_menus.Register(Screen::kMenuIndex, Screen::CreateScreen()));
    }
    void TearDown() override
    {
        // The screen goes before its hooks are replaced and before s_pCamp is cleared, as its
        // hooks read through that pointer.
        m_menus.Empty(Screen::kMenuIndex);
        Screen::SetShellHooks(m_previous);
        Network::CNetworkCampParams::Get().Reset();
        s_pCamp = nullptr;
    }
    Screen& Camp() { return *static_cast<Screen*>(m_menus.GetMenu(Screen::kMenuIndex)); }
    void OpenCamp()
    {
        m_menus.PushMenu(Screen::kMenuIndex, 1, 1);
        m_menus.Settle();
    }
    // Frames until the screen has closed (or never).
    bool RunUntilClosed()
    {
        // Gives up after 20000 frames and returns false, so a screen that never closes fails its
        // test instead of hanging it.
        for (int n = 0; n < 20000; ++n)
        {
            if (!m_menus.IsMenuInStack(Screen::kMenuIndex))
                return true;
            // Read before the update, which may finish the request. While one is open, game time
            // stands still and the loop sleeps to give the service real time; otherwise 0.05 s
            // steps let the screen close without real waiting.
            const bool bWaiting = Camp().GetRequestKind() != Screen::e_Request_None;
            HTTPHelper::Update(0.0f);
            m_menus.Update(bWaiting ? 0.0f : 0.05f);
            if (bWaiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    SCampShell m_shell;
    Screen::SShellHooks m_previous;
    menutest::CTestMenuList m_menus;
};

// Goes through a new camp from the first values to the validated parameters, checking the ranges,
// the widgets and the rank choice on the way. The values set in one step are what the later steps
// and the final parameters start from.
TEST_F(MenuManageCampTest, ANewCampsValuesAreClampedAndValidatedIntoTheCampParameters)
{
    OpenCamp();
    EXPECT_TRUE(Camp().IsCreating());
    EXPECT_EQ(Camp().GetPlayers(), 4);
    EXPECT_EQ(Camp().GetFriendlyFire(), 10);
    EXPECT_FALSE(Camp().IsDefaultRowShown()) << "a private camp hides the default rank";
    EXPECT_EQ(Screen::GetResult(), Screen::e_Result_Open);
    // Out-of-range values are moved to the nearest bound and not refused: 9 players become 4, 0
    // become 1, and 250 % becomes 200.
    Camp().SetPlayers(9);
    EXPECT_EQ(Camp().GetPlayers(), 4);
    Camp().SetPlayers(0);
    EXPECT_EQ(Camp().GetPlayers(), 1);
    Camp().SetFriendlyFire(250);
    EXPECT_EQ(Camp().GetFriendlyFire(), 200);
    Camp().SetPublic(true);
    EXPECT_TRUE(Camp().IsDefaultRowShown());
    // The widgets show the values; the player's press on the public box comes back into them.
    const CEIHM_ButtonMatrix* pValues = Camp().GetMatrix(1);
    // The columns of this matrix are the players, the friendly fire, the public box and the
    // default rank.
    ASSERT_NE(pValues, nullptr);
    const auto* pPlayers = dynamic_cast<const CButtonQuantitySelection*>(pValues->GetButton(0, 0));
    ASSERT_NE(pPlayers, nullptr);
    EXPECT_EQ(pPlayers->GetValue(), 1);
    EXPECT_EQ(pPlayers->GetMaximum(), 4);
    auto* pPublic = dynamic_cast<CButtonCheckBox*>(pValues->GetButton(0, 2));
    ASSERT_NE(pPublic, nullptr);
    EXPECT_TRUE(pPublic->IsTicked());
    EXPECT_TRUE(pValues->GetButton(0, 3)->IsVisible()) << "the default rank shows in a public camp";
    pPublic->SetState(e_ButtonState_Pressed); // the box ticks off, then the screen hears it
    // The box changes its own tick first and the screen then takes the value from it, so the
    // selection must follow the press.
    Camp().SelectMenu(Screen::e_Id_Public);
    EXPECT_FALSE(Camp().IsPublic());
    EXPECT_FALSE(pValues->GetButton(0, 3)->IsVisible());
    Camp().SetPublic(true);
    // The default rank's choice: ranks 2 and 3, each with the pop-up of what it may do.
    ASSERT_TRUE(m_menus.Register(CMenuChoiceList::kMenuIndex, CMenuChoiceList::CreateScreen()));
    // The choice list has to be registered by now, because this selection opens it.
    Camp().SelectMenu(Screen::e_Id_DefaultRights);
    const CMenuChoiceList* pChoices = CMenuChoiceList::Get();
    ASSERT_NE(pChoices, nullptr);
    ASSERT_EQ(pChoices->GetChoiceCount(), 2);
    for (int32_t k = 0; k < 2; ++k)
    {
        const auto* pRights = dynamic_cast<const CPopUpRights*>(pChoices->GetPartner(k));
        ASSERT_NE(pRights, nullptr) << k;
        EXPECT_EQ(pRights->GetRank(), k + 2);
    }
    // TearDown empties the camp screen only, so the choice list is removed here. pChoices must not
    // be used after this line.
    m_menus.Empty(CMenuChoiceList::kMenuIndex);
    // Choice 0 is rank 2 and choice 1 is rank 3; choice 5 names no rank and leaves the former one
    // in place.
    Camp().OnRankChosen(0);
    EXPECT_EQ(Camp().GetDefaultRank(), 2);
    Camp().OnRankChosen(5);
    EXPECT_EQ(Camp().GetDefaultRank(), 2) << "only ranks 2 and 3 are offered";
    Camp().SelectMenu(Screen::e_Id_Validate);
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Screen::GetResult(), Screen::e_Result_Validated);
    const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
    // The 1 comes from SetPlayers(0) and the 200 below from SetFriendlyFire(250): the clamped
    // values are what reaches the parameters.
    EXPECT_EQ(params.nMaxPlayers, 1);
    EXPECT_EQ(params.nFriendlyFirePercent, 200);
    EXPECT_EQ(params.nPublic, 1);
    EXPECT_EQ(params.nDefaultRights, 2);
    EXPECT_FALSE(m_menus.IsMenuInStack(kMenuJoinRaid)) << "a new camp goes back to the games list";
}

// A pad's left and right presses step the selector under the pointer: one player, or 10 % of friendly fire,
// within their bounds; with no selector highlighted they change nothing.
TEST_F(MenuManageCampTest, APadStepsTheHighlightedSelector)
{
    // The active controller is static and shared with other tests, so its value is kept and put
    // back at the end.
    const int32_t nController = CGameMenu::GetActiveController();
    CGameMenu::SetActiveController(0);
    OpenCamp();
    CEIHM_InputStatus& input = *m_menus.GetInputStatus();
    CEIHM_ButtonMatrix* pValues = Camp().GetMatrix(1);
    ASSERT_NE(pValues, nullptr);
    // One press of a pad button. The edge lasts a single update and is then cleared, so one call
    // makes one step; the highlight is taken back as well, so the next call starts with nothing
    // highlighted. Column -1 presses the button without highlighting a selector.
    const auto Press = [&](int32_t nColumn, int32_t nButton) {
        if (nColumn >= 0)
            pValues->GetButton(0, nColumn)->SetState(e_ButtonState_Highlighted);
        input.GetPad(0)->aeState[nButton] = e_Edge_Pressed;
        m_menus.Update(0.02f);
        input.GetPad(0)->aeState[nButton] = e_Edge_None;
        if (nColumn >= 0)
            pValues->GetButton(0, nColumn)->SetState(e_ButtonState_Default);
    };
    EXPECT_EQ(Camp().GetPlayers(), 4);
    Press(0, CEIHM_InputStatus::e_MenuButton_Left);
    EXPECT_EQ(Camp().GetPlayers(), 3);
    EXPECT_TRUE(Camp().IsModified());
    // The first press goes from 3 back to 4 and the second stops at the maximum.
    Press(0, CEIHM_InputStatus::e_MenuButton_Right);
    Press(0, CEIHM_InputStatus::e_MenuButton_Right);
    EXPECT_EQ(Camp().GetPlayers(), 4) << "not above 4";
    // Friendly fire starts at 10, so one step gives 20.
    Press(1, CEIHM_InputStatus::e_MenuButton_Right);
    EXPECT_EQ(Camp().GetFriendlyFire(), 20);
    // Three steps down from 20 give 10, then 0, and the last one stays at 0.
    Press(1, CEIHM_InputStatus::e_MenuButton_Left);
    Press(1, CEIHM_InputStatus::e_MenuButton_Left);
    Press(1, CEIHM_InputStatus::e_MenuButton_Left);
    EXPECT_EQ(Camp().GetFriendlyFire(), 0) << "not below 0";
    Press(-1, CEIHM_InputStatus::e_MenuButton_Right);
    EXPECT_EQ(Camp().GetPlayers(), 4);
    EXPECT_EQ(Camp().GetFriendlyFire(), 0) << "nothing highlighted";
    // The value is read from the widget this time, to show that it follows the screen's own value.
    const auto* pFire = dynamic_cast<const CButtonQuantitySelection*>(pValues->GetButton(0, 1));
    ASSERT_NE(pFire, nullptr);
    EXPECT_EQ(pFire->GetValue(), 0) << "the selector shows the stepped value";
    m_menus.ClearStack();
    CGameMenu::SetActiveController(nController);
}

// Covers both ways out with -2, the back command. The second half opens the same registered screen
// again, so its changed state must come from the new edit alone.
TEST_F(MenuManageCampTest, BackClosesAtOnceUnlessAValueChangedThenItAsks)
{
    OpenCamp();
    Camp().SelectMenu(-2);
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Screen::GetResult(), Screen::e_Result_Cancelled);

    OpenCamp();
    Camp().SetFriendlyFire(50);
    // The screen stays open until the question is answered; the hook has only stored the callback.
    Camp().SelectMenu(-2);
    EXPECT_EQ(m_shell.nConfirmText, Screen::kTextConfirmLeave);
    EXPECT_TRUE(m_menus.IsMenuInStack(Screen::kMenuIndex));
    ASSERT_NE(m_shell.pfnConfirm, nullptr);
    // Answers the question in the player's place.
    m_shell.pfnConfirm(0);
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Screen::GetResult(), Screen::e_Result_Cancelled);
    // The edit to 50 lived in the screen only; leaving without validating keeps the 10 from SetUp.
    EXPECT_EQ(Network::CNetworkCampParams::GetParams().nFriendlyFirePercent, 10) << "nothing was sent";
}

// Runs four cases against one server without resetting it, so each case starts from the public
// right its predecessor left there. Their order is part of the test.
TEST_F(MenuManageCampTest, ARunningCampReadsAndChangesItsPublicRightOnTheService)
{
    // Declared before the server, so the folder is removed after the server is gone.
    testsupport::CTempRunFolder folder;
    CCloudSaveServer server(folder.Path().string(), true);
    ASSERT_TRUE(server.Serve());
    // The camp's token, as the games list hands it to the cloud-save cycle.
    ASSERT_TRUE(server.BeginSignedIn(76561198000000001ull, kSave));
    // Category 400 is rank 2. The text stays open at its end: the flags are appended next, and the
    // three braces in the control call close the right, the map and the body.
    std::string right = "{\"Read\": true, \"Write\": true, \"Category\": 400";
    for (const char* pName : kRightsFlagNames)
        right += std::string(", \"") + pName + "\": false";
    ASSERT_EQ(server.Control("/control/state", "{\"publicRights\": {\"31\": " + right + "}}}"), 200);
    // Makes the screen treat the camp as running, so validating goes to the service.
    m_shell.nLevelKind = 1;
    // Cuts the start of the stored public rights out of the service's state. The 16 skips the key
    // with its quotes, colon and space; a state without the key gives an empty string.
    const auto publicRight = [&server] {
        std::string state;
        server.Control("/control/state", "", &state);
        const size_t at = state.find("\"publicRights\": ");
        return at == std::string::npos ? std::string() : state.substr(at + 16, 80);
    };
    struct SCase
    {
        bool bWasPublic, bPublic;
        int32_t nRank;
        const char* pStored; // the start of the stored public right afterwards
        // The total since the start of the test, not the change in this case.
        int nRightsChanged;
    };
    // Put, delete and post each report one change, giving 1, 2 and 3; the last case asks for
    // nothing and the total stays at 3. The stored text is compared as a prefix, so "{" in the
    // last case accepts any stored map.
    const SCase cases[] = {
        {true, true, 3, "{\"31\": {\"Read\": true, \"Write\": true, \"Categ", 1},  // put with the new rank
        {true, false, 3, "{}", 2},                                              // deleted
        {false, true, 2, "{\"31\": {\"Read\": true, \"Write\": true, \"Categ", 3}, // posted
        {false, false, 3, "{", 3},                                              // nothing asked
    };
    for (const SCase& c : cases)
    {
        // Starts from the parameters the case before left and changes the public flag alone, which
        // decides whether the screen believes the camp was public.
        Network::SCampParams params = Network::CNetworkCampParams::GetParams();
        params.nPublic = c.bWasPublic ? 1 : 0;
        Network::CNetworkCampParams::Get().SetParams(params);
        OpenCamp();
        EXPECT_FALSE(Camp().IsCreating());
        // Lets the request made on opening finish first, so that the rank checked below is the
        // service's answer and no request is open when the values are edited.
        for (int n = 0; n < 20000 && Camp().GetRequestKind() != Screen::e_Request_None; ++n)
        {
            HTTPHelper::Update(0.0f);
            m_menus.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Holds for the first case only: the second was public too, but expects a total of 2. The
        // rank comes from category 400 as loaded above.
        if (c.bWasPublic && c.nRightsChanged == 1)
        {
            EXPECT_EQ(Camp().GetDefaultRank(), 2) << "the service's public right names rank 2";
        }
        Camp().SetPublic(c.bPublic);
        // Turns the rank into its choice index: rank 2 is 0 and rank 3 is 1.
        Camp().OnRankChosen(c.nRank == 2 ? 0 : 1);
        Camp().SelectMenu(Screen::e_Id_Validate);
        ASSERT_TRUE(RunUntilClosed());
        EXPECT_EQ(Screen::GetResult(), Screen::e_Result_Validated);
        EXPECT_EQ(publicRight().substr(0, std::string(c.pStored).size()), c.pStored) << publicRight();
        EXPECT_EQ(m_shell.nRightsChanged, c.nRightsChanged);
        EXPECT_TRUE(m_menus.IsMenuInStack(kMenuJoinRaid)) << "back to the raid joining screen";
        // Takes the raid joining screen off again, so that the check for it in the next case
        // starts from an empty stack.
        m_menus.ClearStack();
    }
    // Done here because this test alone in the fixture starts a client; the static settings would
    // otherwise reach the tests after it.
    SaveHTTP::Reset();
    HTTPHelper::Shutdown();
    HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
}

// Calls the static conversion directly, with neither screen nor service. It covers a rank the
// screen offers, 2, and the banned rank 4, which it does not.
TEST(MenuManageCampRights, APublicRightFromARank)
{
    const SRights two = CMenuManageCamp::PublicRightFromRank(2);
    EXPECT_TRUE(two.Read && two.Write);
    EXPECT_EQ(two.Category, 400);
    // 0xFE0 has bits 5 to 11 set, so the five lowest flags stay off for rank 2.
    EXPECT_EQ(two.flags, 0xFE0u);
    const SRights banned = CMenuManageCamp::PublicRightFromRank(4);
    EXPECT_FALSE(banned.Read || banned.Write);
    EXPECT_EQ(banned.flags, 0u);
}
} // namespace managecamp_test
