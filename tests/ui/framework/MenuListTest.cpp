// The menu stack: what a push refuses, and which stacked screens block play.
#include "ui/framework/MenuList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Pushes page numbers onto a bare CEIHM_MenuList, with no screen registered for them, and checks
// each push by its return code and the resulting depth. The second test builds a whole stack in a
// fresh list and then asks it two questions: whether the stack blocks play and whether it is
// connecting.
TEST(MenuListTest, APushOfTheTopPageOrOnAFullStackIsRefused)
{
    CEIHM_MenuList menus;
    EXPECT_EQ(menus.PushMenu(7, 1, 1), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(menus.PushMenu(7, 1, 1), CEIHM_MenuList::kPushRefused) << "already on top";
    EXPECT_EQ(menus.GetStackDepth(), 1);
    EXPECT_EQ(menus.PushMenu(50, 1, 1), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(menus.PushMenu(7, 1, 1), CEIHM_MenuList::kPushDone) << "a page lower down is stacked again";
    EXPECT_EQ(menus.GetStackDepth(), 3);
    menus.ClearStack();
    // Alternating pages 0 and 1 keeps each push different from the top, so only the depth limit
    // can refuse one.
    for (int i = 0; i < CEIHM_MenuList::kMaxStack; ++i)
        ASSERT_EQ(menus.PushMenu(i % 2, 1, 1), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(menus.PushMenu(40, 1, 1), CEIHM_MenuList::kPushRefused) << "full";
    EXPECT_EQ(menus.GetStackDepth(), CEIHM_MenuList::kMaxStack);
}

TEST(MenuListTest, OnlyTheOverlaysOfPlayLeaveItUnblocked)
{
    struct SCase
    {
        std::vector<int32_t> stack;
        bool bBlocking;
        bool bConnecting;
    };
    // The whole stack decides, not its top: in the last row 19 is on top and harmless by itself,
    // yet 43 beneath it still blocks.
    const SCase cases[] = {
        {{}, false, false},
        {{19, 45}, false, false},                    // a HUD and the feed
        {{19, 20, 21, 22, 27, 28, 29, 45, 56, 57}, false, false},
        {{19, 45, 7}, true, false},                  // the pause menu
        {{19, 45, 7, 50}, true, false},              // its confirmation
        {{52}, true, true},                          // the connection screen
        {{0}, true, false},                          // the start screen
        {{43, 19}, true, false},                     // a tutorial under a HUD
    };
    for (const SCase& c : cases)
    {
        CEIHM_MenuList menus;
        for (const int32_t nPage : c.stack)
            menus.PushMenu(nPage, 0, 0);
        EXPECT_EQ(menus.IsAnyOpenMenuBlocking(), c.bBlocking) << c.stack.size() << " pages";
        EXPECT_EQ(menus.IsConnecting(), c.bConnecting);
    }
}
} // namespace
