// The pause menu over a running game: a player's pause request pauses the game under the pause menu,
// driven by that player's pad, until that pad backs out of it.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/MainGameValues.h"
#include "ui/camp/MenuUpgrade.h"
#include "ui/framework/GameMenu.h"
#include "ui/framework/MenuList.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kBackScan = 0x0E;
constexpr int kOtherBackScan = 0x2C; // a key of no goal of the menus' controller

TEST(PauseMenuTest, APausedGameShowsThePauseMenuUntilItsControllerBacksOut)
{
    inputtest::CFakeInputScope input;
    CPaddleManager manager; // the game's input reads it
    GetGeneralSettings().SetStartValues();
    apptest::CRecorder recorder;
    CMainGame game;
    game.SetSingleThreadedRendering(true);
    game.SetRequireDefaultFont(false);
    ASSERT_TRUE(game.Init());
    apptest::CSteppedTimeSource clock(0.02);
    game.SetFrameTimeSource(&clock);
    const bool bWasActive = WindowActive().load();
    WindowActive().store(true);
    const int32_t nController = CGameMenu::GetActiveController();
    // Pad 1 backs out with its key; pad 0 has the same goal on another key.
    ASSERT_TRUE(manager.SetLinkKeyboard(1, CMenuUpgrade::kGoalCancel, KeyOfScanCode(kBackScan)));
    ASSERT_TRUE(manager.SetLinkKeyboard(0, CMenuUpgrade::kGoalCancel, KeyOfScanCode(kOtherBackScan)));
    manager.SetPlayerPaddle(0, 0, 0);
    manager.SetPlayerPaddle(1, 1, 0);
    for (int i = 0; i < 6; ++i)
        game.Frame(); // a freshly linked key is inhibited for 0.1 s
    game.SetState(e_StatePlay);
    game.Frame();
    ASSERT_FALSE(game.GetFrameFlags() & e_FramePaused);
    ASSERT_GT(GetGameFrameTime(), 0.0f);

    const int32_t nDepth = GetMenuList()->GetStackDepth();
    float fOldX = 0.0f, fOldY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(1, fOldX, fOldY));
    MainGameOpenPauseMenu(1); // what a player's pause step asks
    MainGameOpenPauseMenu(1); // asked again while it is open: one menu still
    EXPECT_EQ(GetMenuList()->GetStackDepth(), nDepth + 1);
    for (int i = 0; i < 3; ++i)
    {
        game.Frame();
        EXPECT_EQ(GetMenuList()->GetTopMenu(), CMenuUpgrade::kMenuIndex);
        EXPECT_TRUE(game.GetFrameFlags() & e_FramePaused);
        if (i > 0) // the frame's game time follows the pause of the frame before
        {
            EXPECT_EQ(GetGameFrameTime(), 0.0f) << "the game clock stands";
        }
    }
    EXPECT_EQ(CGameMenu::GetActiveController(), 1) << "the asking player's pad drives the menus";
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(1, fX, fY));
    EXPECT_EQ(fX, 960.0f) << "its pointer starts at the centre of the screen";
    EXPECT_EQ(fY, 540.0f);

    // Another pad's back press does nothing; the controller's closes the menu and the game plays on.
    input.m_backend.Key(kOtherBackScan, true);
    game.Frame();
    input.m_backend.Key(kOtherBackScan, false);
    game.Frame();
    EXPECT_EQ(GetMenuList()->GetTopMenu(), CMenuUpgrade::kMenuIndex);
    EXPECT_TRUE(game.IsPauseRequested());
    input.m_backend.Key(kBackScan, true);
    game.Frame();
    input.m_backend.Key(kBackScan, false);
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(CMenuUpgrade::kMenuIndex));
    EXPECT_FALSE(game.IsPauseRequested());
    EXPECT_EQ(game.GetState(), e_StatePlay);
    game.Frame();
    EXPECT_FALSE(game.GetFrameFlags() & e_FramePaused);
    game.Frame();
    EXPECT_GT(GetGameFrameTime(), 0.0f) << "the game clock runs again";

    CGameMenu::SetActiveController(1);
    CGameMenu::SetCursorPosition(fOldX, fOldY);
    CGameMenu::SetActiveController(nController);
    WindowActive().store(bWasActive);
}
} // namespace
