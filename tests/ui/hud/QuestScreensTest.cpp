// The quest screens' stand-in: screens open and close once, the menu stack counts as an open screen, the
// map keeps 50 pins of distinct triggers, and the install reaches the quest tracker's screens.
#include "ui/TestMenuList.h"
#include "ui/hud/QuestScreens.h"

#include "ui/framework/menus/MenuList.h"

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
} // namespace
