// The quest screens' stand-in: screens open and close once, the menu stack counts as an open screen, the
// map keeps 50 pins of distinct triggers, and the install reaches the quest tracker's screens.
#include "ui/TestMenuList.h"
#include "ui/hud/QuestScreens.h"

#include "support/TestSessionShell.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"

#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/game/entities/EntityFixture.h" // the test values

#include <gtest/gtest.h>

namespace
{
TEST(QuestScreens, ScreensMenusAndPins)
{
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    menutest::CTestMenuList menus;
    SetMenuList(&menus);
    CQuestScreens& screens = CQuestScreens::Get();
    screens.Clear();
    EXPECT_FALSE(screens.IsAnyScreenOpen());
    screens.OpenScreen(e_QuestScreenTracker);
    screens.OpenScreen(e_QuestScreenTracker);
    EXPECT_TRUE(screens.IsScreenOpen(e_QuestScreenTracker));
    screens.CloseScreen(e_QuestScreenTracker);
    EXPECT_FALSE(screens.IsAnyScreenOpen()) << "opened twice, closed once: closed";
    menus.PushMenu(38, 0, 0);
    EXPECT_TRUE(screens.IsAnyScreenOpen()) << "a menu on the stack";
    EXPECT_TRUE(screens.IsScreenOpen(e_QuestScreenKeepsTrackerClosed));
    menus.ClearStack();

    for (int32_t nTrigger = 0; nTrigger < 60; ++nTrigger)
        screens.AddMapPin(nTrigger % 55);
    ASSERT_EQ(int32_t(screens.GetPins().size()), CQuestScreens::kMaxPins);
    EXPECT_EQ(screens.GetPins().back(), 49);

    SetMenuList(pPreviousMenus);
    CQuestScreens::Uninstall();
    EXPECT_TRUE(screens.GetPins().empty());
}

// The tracker's new-objective line reaches the notification feed, with the quest sound kind, once the
// session has run two seconds and while the feed is on the stack.
TEST(QuestScreens, ANewObjectiveIsAnnouncedInTheFeedAfterTheSessionsFirstTwoSeconds)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    menutest::CTestMenuList menus;
    SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CHUDNotifications::kMenuIndex, CHUDNotifications::CreateScreen()));
    CTestSessionShell shell;
    CTestValues values; // a level of kind 2 running
    ISessionShell* pPreviousShell = CGameSession::SetShell(&shell);
    IMainGameValues* pPreviousValues = SetMainGameValues(&values);
    const float fPreviousFrame = GetGameFrameTime();
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    CQuestScreens& screens = CQuestScreens::Get();
    CHUDNotifications& feed = *CHUDNotifications::Get();

    // The tracker passes its text id; the test bank's first text stands for it.
    constexpr uint32_t kNewObjective = 0x1020000;
    screens.Notify(kNewObjective);
    EXPECT_EQ(feed.GetShownCount(), 0) << "the feed is not on the stack";
    ASSERT_EQ(menus.PushMenu(CHUDNotifications::kMenuIndex, 0, 0), CEIHM_MenuList::kDone);
    SetGameFrameTime(0.5f);
    pSession->Update(0.5f);
    screens.Notify(kNewObjective);
    EXPECT_EQ(feed.GetShownCount(), 0) << "half a second into the session";
    for (int32_t i = 0; i < 4; ++i)
        pSession->Update(0.5f);
    ASSERT_GE(pSession->GetLevelTime(), CQuestScreens::kNotifyAfterSeconds);
    screens.Notify(kNewObjective);
    EXPECT_EQ(feed.GetShownCount(), 1);
    EXPECT_TRUE(feed.GetRecord(0).m_bActive);

    CGameSession::Destroy();
    SetGameFrameTime(fPreviousFrame);
    SetMainGameValues(pPreviousValues);
    CGameSession::SetShell(pPreviousShell);
    SetMenuList(pPreviousMenus);
    FontTestBank::UnloadAll();
}
} // namespace
