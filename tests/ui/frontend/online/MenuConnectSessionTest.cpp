// The session connection screen: it waits for the session's answer, then asks for the level change or
// closes with the failure; the quit of an online game leaves the session, then the game, then the level.
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/frontend/online/MenuConnectSession.h"

#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Screen = CMenuConnectSession;
// Fifty frames make a second, so the frame counts below are waits: 25 frames are 0.5 s.
constexpr float kFrame = 0.02f;
constexpr int32_t kPauseMenu = 7;

// What the screen asked of the shell, in order.
struct SShellRecord
{
    std::vector<int32_t> states;
    // 1 is the camp and 2 a raid; the screen's opening asks for the camp's save only in the first.
    int32_t nLevelKind = 2;
    std::vector<bool> leftGames;       // the give-up-lock flags
    struct SLeave
    {
        float fFade;
        int32_t nTarget;
        bool bSave;
    };
    std::vector<SLeave> leftLevels;
    std::vector<std::pair<int32_t, int32_t>> errors; // text, lines
    int nCallbacks = 0;
    // -1 means the game was never left, which a count of 0 could not tell from a leave made too
    // early.
    int nLeaveCallsAtGameLeave = -1;  // the session's leave count when the game was left
    int nStopCallsAtGameLeave = -1;   // the cloud service's stop count then
};
// The hook lambdas capture nothing and reach the running test's record through this pointer, which
// is set from SetUp to TearDown.
SShellRecord* s_pRecord = nullptr;

// Each test starts with the local peer hosting and a pause menu stacked, over which Show opens the
// screen. The hooks are static to the screen's class, so TearDown puts the earlier ones back
// before the record they write to goes away.
class MenuConnectSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetNetworkLayerRecord();
        s_pRecord = &m_record;
        Screen::SShellHooks hooks;
        hooks.pfnSetState = [](int32_t nState) { s_pRecord->states.push_back(nState); };
        hooks.pfnGetLevelKind = [] { return s_pRecord->nLevelKind; };
        hooks.pfnIsPlayerTableComplete = [] { return true; };
        // The two counts are copied at the moment of the call. That is how the quit test proves
        // the order: a session or lock given up after the game would still read as its earlier
        // count here.
        hooks.pfnLeaveGame = [](bool bLock) {
            s_pRecord->leftGames.push_back(bLock);
            s_pRecord->nLeaveCallsAtGameLeave = Network::CNetworkSessions::Get().m_nLeaveCalls;
            s_pRecord->nStopCallsAtGameLeave = SaveHTTP::s_nStopCalls;
        };
        hooks.pfnLeaveLevel = [](float fFade, int32_t nTarget, bool bSave) {
            s_pRecord->leftLevels.push_back({fFade, nTarget, bSave});
        };
        hooks.pfnShowError = [](int32_t nText, int32_t nLines) { s_pRecord->errors.push_back({nText, nLines}); };
        m_previous = Screen::SetShellHooks(hooks);
        // The local peer hosts its own session once the layer has stepped.
        Network::GetLocalConnection().Init(0, 0);
        NetworkTick(true);
        ASSERT_TRUE(m_menus.Register(Screen::kMenuIndex, Screen::CreateScreen()));
        m_menus.PushMenu(kPauseMenu, 1, 1);
    }
    void TearDown() override
    {
        Screen::SetShellHooks(m_previous);
        s_pRecord = nullptr;
        ResetNetworkLayerRecord();
    }
    // What CMainGame::ShowStartMenuPopup does.
    void Show(int32_t nTarget, Screen::Callback pfnCallback)
    {
        // The screen is opened before it is told its target, so what it does on opening cannot
        // depend on the new target; that work has to wait for SetTarget or the first frame.
        ASSERT_EQ(m_menus.PushMenu(Screen::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        Connection().SetTarget(nTarget, pfnCallback);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(kFrame);
    }
    static Screen& Connection() { return *Screen::Get(); }

    menutest::CTestMenuList m_menus;
    SShellRecord m_record;
    Screen::SShellHooks m_previous;
};

TEST_F(MenuConnectSessionTest, TheSessionsAnswerAsksTheLevelChangeOrShowsTheFailure)
{
    struct SCase
    {
        int32_t nResult;
        int32_t nStatus;
        int32_t nErrorText, nErrorLines; // -1: no error
    };
    // 0 is the one result that leads to a level change and 1 has its own refusal text; other
    // values, negative ones included, count as a failure.
    const SCase cases[] = {
        {0, Screen::e_Status_LevelChange, -1, 0},
        {1, Screen::e_Status_Refused, Screen::kTextRefused, 1},
        {2, Screen::e_Status_Failed, Screen::kTextFailed, 2},
        {-7, Screen::e_Status_Failed, Screen::kTextFailed, 2},
    };
    for (const SCase& c : cases)
    {
        // Assigned in place, so s_pRecord stays valid and each case counts from nothing.
        m_record = SShellRecord{};
        SetNetworkHostResult(c.nResult);
        Show(12, [] { ++s_pRecord->nCallbacks; });
        EXPECT_EQ(m_record.states, std::vector<int32_t>{0}) << "the game shows the menu state";
        Frames(3);
        EXPECT_EQ(Connection().GetStatus(), c.nStatus) << c.nResult;
        if (c.nResult == 0)
        {
            ASSERT_EQ(m_record.leftLevels.size(), 1u) << "the level change is asked once";
            EXPECT_EQ(m_record.leftLevels[0].nTarget, 12);
            EXPECT_EQ(m_record.leftLevels[0].fFade, 0.5f);
            EXPECT_TRUE(m_record.leftLevels[0].bSave);
            EXPECT_EQ(m_record.nCallbacks, 1);
            EXPECT_EQ(m_menus.GetTopMenu(), Screen::kMenuIndex) << "it waits for the level load to clear it";
            EXPECT_TRUE(m_record.errors.empty());
            // After a success the screen stays stacked until a level load clears it. No level
            // loads here, so the test removes it to let the next case open it anew.
            m_menus.RemoveFromStack(Screen::kMenuIndex);
        }
        else
        {
            EXPECT_TRUE(m_record.leftLevels.empty());
            EXPECT_EQ(m_record.nCallbacks, 0);
            EXPECT_EQ(Connection().GetState(), e_MenuState_Closing) << "it closes itself";
            EXPECT_TRUE(m_record.errors.empty()) << "the failure shows once it has closed";
            // 0.32 s, enough for the closing to end; comparing the whole list then also shows that
            // the error came just once.
            Frames(16);
            EXPECT_FALSE(m_menus.IsMenuInStack(Screen::kMenuIndex));
            EXPECT_EQ((m_record.errors), (std::vector<std::pair<int32_t, int32_t>>{{c.nErrorText, c.nErrorLines}}));
        }
        EXPECT_TRUE(m_record.leftGames.empty()) << "only the quit leaves the game";
    }
}

TEST_F(MenuConnectSessionTest, WithoutAnAnswerItWaitsAndThePlayerCannotCloseIt)
{
    // With the host record withheld the status stays pending, whatever time passes.
    WithholdNetworkHostRecord(true);
    Show(12, nullptr);
    Frames(100);
    Connection().SelectMenu(-2); // back
    Connection().SelectMenu(1);
    EXPECT_EQ(m_menus.GetTopMenu(), Screen::kMenuIndex);
    EXPECT_EQ(Connection().GetStatus(), Screen::e_Status_Pending);
    EXPECT_TRUE(m_record.leftLevels.empty());
    EXPECT_NEAR(Connection().GetTimer(), 2.0f, 1e-3f) << "the spinner turns";
    // 1550 frames in all, or 31 s: a timer restarted at 30 s reads about 1, where one that ran on
    // would read 31.
    Frames(1450);
    EXPECT_LT(Connection().GetTimer(), 1.5f) << "its timer starts again after 30 s";
    // The session answers at last.
    WithholdNetworkHostRecord(false);
    // The network step has to come before the screen's frame, since it delivers the record the
    // screen is waiting for; one frame is then enough.
    NetworkTick(true);
    Frames(1);
    ASSERT_EQ(m_record.leftLevels.size(), 1u);
    EXPECT_EQ(Connection().GetStatus(), Screen::e_Status_LevelChange);
}

TEST_F(MenuConnectSessionTest, QuittingLeavesTheSessionThenTheGameThenTheLevel)
{
    // These two counters are compared with their starting values, as they may carry counts from
    // earlier tests. The session's leave count is compared with 1 itself and so must start each
    // test at 0.
    const int nStops = SaveHTTP::s_nStopCalls;
    const int nStores = CStatsSteam::Get().GetStoreRequests();
    Show(Screen::kTargetQuit, nullptr);
    EXPECT_EQ(CStatsSteam::Get().GetStoreRequests(), nStores + 1) << "the statistics are stored at the open";
    Frames(1);
    EXPECT_EQ(Network::CNetworkSessions::Get().m_nLeaveCalls, 1) << "the session is left at once";
    EXPECT_EQ(SaveHTTP::s_nStopCalls, nStops + 1) << "the host gives up the camp's lock";
    EXPECT_TRUE(m_record.leftGames.empty());
    Frames(23); // 0.48 s
    EXPECT_TRUE(m_record.leftGames.empty()) << "the game is left after 0.5 s";
    EXPECT_TRUE(m_record.leftLevels.empty());
    // 26 frames since the opening, 0.52 s: the first check past the 0.5 s wait, where the game and
    // the level are both left.
    Frames(2);
    EXPECT_EQ(m_record.leftGames, std::vector<bool>{true});
    EXPECT_EQ(m_record.nLeaveCallsAtGameLeave, 1);
    EXPECT_EQ(m_record.nStopCallsAtGameLeave, nStops + 1) << "the lock went before the game";
    ASSERT_EQ(m_record.leftLevels.size(), 1u);
    EXPECT_EQ(m_record.leftLevels[0].nTarget, Screen::kTargetQuit) << "to the start menu";
    Frames(50);
    EXPECT_EQ(m_record.leftGames.size(), 1u) << "each step once";
    EXPECT_EQ(m_record.leftLevels.size(), 1u);
    EXPECT_EQ(Network::CNetworkSessions::Get().m_nLeaveCalls, 1);
    EXPECT_EQ(SaveHTTP::s_nStopCalls, nStops + 1);
}

TEST_F(MenuConnectSessionTest, AGuestQuitsWithoutGivingUpTheCampsLock)
{
    const uint8_t nPeer = GetLocalPeerId();
    SetLocalPeerId(3);
    // The owner of role 0 is the host. With the local peer as 3 and the owner as 5, this peer is a
    // guest.
    Network::CNetworkSessions::Get().SetRoleOwner(0, 5); // another peer hosts
    const int nStops = SaveHTTP::s_nStopCalls;
    Show(Screen::kTargetQuit, nullptr);
    Frames(30);
    EXPECT_EQ(Network::CNetworkSessions::Get().m_nLeaveCalls, 1);
    EXPECT_EQ(SaveHTTP::s_nStopCalls, nStops);
    // The flag passed is true for a guest too; what sets the guest apart is the unchanged stop
    // count above.
    EXPECT_EQ(m_record.leftGames, std::vector<bool>{true});
    // The peer id outlives the fixture, so it is put back by hand for the tests that follow.
    SetLocalPeerId(nPeer);
}

TEST_F(MenuConnectSessionTest, TheHostSavesTheCampWhenTheScreenOpensThere)
{
    const int32_t nSaves = CSaveXMLManagerPC::Get().m_nBaseSaveRequests;
    m_record.nLevelKind = 2; // a raid
    Show(12, nullptr);
    EXPECT_EQ(CSaveXMLManagerPC::Get().m_nBaseSaveRequests, nSaves);
    // The save belongs to the opening, so the screen must leave the stack before the second Show
    // can open it again at the camp.
    m_menus.RemoveFromStack(Screen::kMenuIndex);
    m_record.nLevelKind = 1; // the camp
    Show(12, nullptr);
    EXPECT_EQ(CSaveXMLManagerPC::Get().m_nBaseSaveRequests, nSaves + 1);
    EXPECT_EQ(Connection().GetTarget(), 12);
    // A new target replaces the old one while the screen is open, without another push.
    Connection().SetTarget(14, nullptr);
    EXPECT_EQ(Connection().GetTarget(), 14);
}
} // namespace

TEST_F(MenuConnectSessionTest, AMoveAnnouncedByAnotherOwnerIsFollowedBeforeTheAnswer)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const int32_t nHostOwner = sessions.GetRoleOwner(0);
    struct SCase
    {
        const char* pName;
        int32_t nOwner;
        bool bFollowed;
    };
    // The first owner is picked to differ from the host's whatever that is: 4 if the host's is 3,
    // otherwise 3. 254 and 255 both stand for no owner.
    const SCase cases[] = {
        {"another owner", nHostOwner == 3 ? 4 : 3, true},
        {"no owner (254)", 254, false},
        {"no owner (255)", 255, false},
        {"the host's own", nHostOwner, false},
    };
    for (const SCase& c : cases)
    {
        // The record holds the owner in one byte: a negative one such as -1 would become 255 and
        // only repeat the case above.
        if (c.nOwner < 0)
            continue;
        m_record = SShellRecord{};
        m_menus.RemoveFromStack(Screen::kMenuIndex);
        // The future player is emptied first, so a session of 7 found later can only come from
        // this case's announcement.
        sessions.SetFuturePlayer(0, Network::SPlayerRecord{});
        sessions.SetNextSessionRecord({7, static_cast<uint8_t>(c.nOwner)});
        Show(12, nullptr);
        Frames(10);
        const Network::SPlayerRecord* pFuture = sessions.FindFuturePlayer(0);
        ASSERT_NE(pFuture, nullptr) << c.pName;
        EXPECT_EQ(pFuture->nSession == 7, c.bFollowed) << c.pName;
        if (c.bFollowed)
        {
            // Following a move sets the announced owner to 255, one of the no-owner values, so
            // later frames find nothing to follow.
            EXPECT_EQ(sessions.GetNextSessionRecord().nOwner, 255) << "the move is made once";
            EXPECT_LT(Connection().GetTimer(), 0.5f) << "the wait starts again";
        }
        // The level change follows the session's answer in either case.
        EXPECT_EQ(m_record.leftLevels.size(), 1u) << c.pName;
    }
}

// While stacked the screen draws its black waiting box centred on the design centre, wide enough for the
// spinner, the line and the margins; the spinner turns in 30-degree steps, six a half-step of time.
TEST_F(MenuConnectSessionTest, TheWaitingBoxIsCentredAndTheSpinnerTurnsInSteps)
{
    menutest::CRecordingDraw draw;
    menutest::CRecordingDrawScope scope(draw);
    // The pause menu from SetUp goes too, so the list of quads is empty unless this screen draws
    // while not stacked.
    m_menus.ClearStack();
    m_menus.Draw();
    EXPECT_TRUE(draw.quads.empty()) << "nothing while the screen is not stacked";
    // Without an answer the screen keeps waiting, so the box is still there to be drawn after the
    // opening frames.
    WithholdNetworkHostRecord(true);
    Show(12, nullptr);
    Frames(15); // open
    m_menus.Draw();
    ASSERT_FALSE(draw.quads.empty());
    // The box is the first quad drawn, which puts it behind the spinner and the line.
    const menutest::CRecordingDraw::SQuad& box = draw.quads[0];
    EXPECT_EQ(box.nColour, 0xFF000000u);
    EXPECT_EQ(box.nTexture, CGameMenu::kBlankTexture);
    EXPECT_FLOAT_EQ(box.x + box.w * 0.5f, 960.0f);
    EXPECT_FLOAT_EQ(box.y + box.h * 0.5f, 540.0f);
    const Screen::SWaitBox layout = Screen::LayoutWaitBox(300.0f, 30.0f);
    EXPECT_GE(layout.fWidth, 300.0f + Screen::kBoxMarginX);
    EXPECT_GE(layout.fHeight, 30.0f + Screen::kBoxMarginY);
    EXPECT_LT(layout.fSpinnerX, layout.fTextX);
    EXPECT_LE(layout.fTextX + 300.0f, layout.x + layout.fWidth) << "the line fits in the box";
    struct SCase
    {
        float fTimer;
        int nSteps;
    };
    // A step takes about a twelfth of a second: 0.08 s is still step 0 and 0.09 s is step 1. On
    // the boundary the step is not yet counted, so 0.5 s gives 5 rather than 6 and 1.0 s gives 11
    // rather than 12.
    const SCase cases[] = {{0.0f, 0}, {0.08f, 0}, {0.09f, 1}, {0.5f, 5}, {1.0f, 11}};
    // The angle is negative and grows away from zero with each step.
    for (const SCase& c : cases)
        EXPECT_NEAR(Screen::SpinnerAngle(c.fTimer), -float(c.nSteps) * Screen::kSpinnerStep, 1e-5f) << c.fTimer;
    WithholdNetworkHostRecord(false);
}
