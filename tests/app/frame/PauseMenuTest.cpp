// The pause menu over a running game: a player's pause request pauses the game under the pause menu,
// driven by that player's pad, until that pad backs out of it.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/frontend/controls/MenuControlsXOne.h"
#include "ui/frontend/controls/MenuOptions.h"
#include "app/session/PlayerControls.h"
#include "online/account/SaveXMLManager.h"
#include "support/RunFolder.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kBackScan = 0x0E;
constexpr int kOtherBackScan = 0x2C; // a key of no goal of the menus' controller
// Frames until the menu level has started its first player: his start applies the controls, which
// replaces every link made before it.
void StartMenuLevelsPlayer(CMainGame& game)
{
    for (int i = 0; i < 60; ++i)
    {
        const CGameSession* pSession = CGameSession::Get();
        if (pSession && pSession->GetStartState() == CGameSession::e_StartStarted)
            return;
        game.Frame();
    }
}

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
    StartMenuLevelsPlayer(game);
    // Pad 1 backs out with its key; pad 0 has the same goal on another key.
    ASSERT_TRUE(manager.SetLinkKeyboard(1, CMenuUpgrade::kGoalCancel, KeyOfScanCode(kBackScan)));
    ASSERT_TRUE(manager.SetLinkKeyboard(0, CMenuUpgrade::kGoalCancel, KeyOfScanCode(kOtherBackScan)));
    manager.SetPlayerPaddle(0, 0, 0);
    manager.SetPlayerPaddle(1, 1, 0);
    for (int i = 0; i < 6; ++i)
        game.Frame(); // a freshly linked key is inhibited for 0.1 s
    game.SetState(IMainGameValues::e_StatePlay);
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

    // The opening transition ends before the menu takes its controller's keys.
    for (int i = 0; i < 10; ++i)
        game.Frame();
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
    // The menu plays its closing transition over the game, which stays paused until it has left.
    game.Frame();
    EXPECT_TRUE(GetMenuList()->IsMenuInStack(CMenuUpgrade::kMenuIndex));
    EXPECT_EQ(GetMenuList()->GetMenu(CMenuUpgrade::kMenuIndex)->GetState(), e_MenuState_Closing);
    EXPECT_TRUE(game.IsPauseRequested());
    game.Frame();
    EXPECT_TRUE(game.GetFrameFlags() & e_FramePaused);
    EXPECT_EQ(GetGameFrameTime(), 0.0f) << "the game clock stands while the menu closes";
    for (int i = 0; i < 20 && GetMenuList()->IsMenuInStack(CMenuUpgrade::kMenuIndex); ++i)
        game.Frame();
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(CMenuUpgrade::kMenuIndex));
    EXPECT_FALSE(game.IsPauseRequested());
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StatePlay);
    game.Frame();
    EXPECT_FALSE(game.GetFrameFlags() & e_FramePaused);
    game.Frame();
    EXPECT_GT(GetGameFrameTime(), 0.0f) << "the game clock runs again";

    CGameMenu::SetActiveController(1);
    CGameMenu::SetCursorPosition(fOldX, fOldY);
    CGameMenu::SetActiveController(nController);
    WindowActive().store(bWasActive);
}

// The quit button of the pause menu, reached and chosen with the controller's pad: the confirmation
// pop-up asks first; declining returns to the pause menu as it was, confirming leaves the game through the
// connection screen, and the level closes for the menu level and its start screen.
class PauseMenuLeaveTest : public ::testing::Test
{
protected:
    static constexpr int kUpScan = 0x48, kRightScan = 0x4D, kConfirmScan = 0x1C;
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        m_game.SetSingleThreadedRendering(true);
        m_game.SetRequireDefaultFont(false);
        ASSERT_TRUE(m_game.Init());
        m_game.SetFrameTimeSource(&m_clock);
        m_bWasActive = WindowActive().load();
        WindowActive().store(true);
        m_nController = CGameMenu::GetActiveController();
        StartMenuLevelsPlayer(m_game);
        const int aLinks[][2] = {{CGameMenu::kGoalUp, kUpScan},
                                 {CGameMenu::kGoalRight, kRightScan},
                                 {CGameMenu::kGoalConfirm, kConfirmScan}};
        for (const auto& link : aLinks)
            ASSERT_TRUE(m_pads.SetLinkKeyboard(0, link[0], KeyOfScanCode(link[1])));
        m_pads.SetPlayerPaddle(0, 0, 0);
        for (int i = 0; i < 6; ++i)
            m_game.Frame(); // a freshly linked key is inhibited for 0.1 s
        m_game.SetState(IMainGameValues::e_StatePlay);
        m_game.Frame();
    }
    void TearDown() override
    {
        CGameMenu::SetActiveController(m_nController);
        WindowActive().store(m_bWasActive);
    }
    void Press(int nScan)
    {
        m_input.m_backend.Key(nScan, true);
        m_game.Frame();
        m_input.m_backend.Key(nScan, false);
        for (int i = 0; i < 6; ++i)
            m_game.Frame(); // a key is taken again 0.1 s after its release
    }
    // The opening or closing transition of a screen ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            m_game.Frame();
    }

    inputtest::CFakeInputScope m_input;
    CPaddleManager m_pads; // the game's input reads it
    apptest::CRecorder m_recorder;
    CMainGame m_game;
    apptest::CSteppedTimeSource m_clock{0.02};
    bool m_bWasActive = false;
    int32_t m_nController = 0;
};

TEST_F(PauseMenuLeaveTest, QuitAsksFirstThenLeavesForTheStartMenu)
{
    CEIHM_MenuList& menus = *GetMenuList();
    const int32_t nLoads = m_game.GetLevelsLoaded();
    menus.ClearStack();
    menus.PushMenu(19, 0, 0); // the first player's HUD and the feed: the screens of play
    menus.PushMenu(45, 0, 0);
    EXPECT_FALSE(m_game.IsSessionReady()) << "the overlays of play hold nothing";
    MainGameOpenPauseMenu(0);
    EXPECT_TRUE(m_game.IsSessionReady()) << "the pause menu holds the session";
    Settle(); // the opening transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuUpgrade::kMenuIndex);
    Press(kUpScan); // from the first shown button up to the last: quit
    ASSERT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_QuitGame);
    Press(kConfirmScan);
    Settle();
    ASSERT_EQ(menus.GetTopMenu(), CMenuPopUpConfirmation::kMenuIndex) << "the pop-up asks over the pause menu";
    EXPECT_TRUE(menus.IsMenuInStack(CMenuUpgrade::kMenuIndex));
    ASSERT_NE(CMenuPopUpConfirmation::Get(), nullptr);
    EXPECT_EQ(CMenuPopUpConfirmation::Get()->GetTextId(), CMenuUpgrade::kTextConfirmQuit);
    EXPECT_TRUE(m_game.GetFrameFlags() & e_FramePaused) << "the game stays paused while it asks";

    // No (the left button, highlighted first): back to the pause menu as it was.
    Press(kConfirmScan);
    EXPECT_TRUE(menus.IsMenuInStack(CMenuPopUpConfirmation::kMenuIndex)) << "its closing transition plays";
    Settle();
    EXPECT_EQ(menus.GetTopMenu(), CMenuUpgrade::kMenuIndex);
    EXPECT_FALSE(menus.IsMenuInStack(CMenuPopUpConfirmation::kMenuIndex));
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_QuitGame);
    EXPECT_FALSE(menus.IsMenuInStack(CMenuConnectSession::kMenuIndex));
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_FALSE(m_game.IsCloseRequested());

    // Yes: the connection screen leaves the game, then the level closes for the menu level.
    Press(kConfirmScan);
    Settle();
    ASSERT_EQ(menus.GetTopMenu(), CMenuPopUpConfirmation::kMenuIndex);
    Press(kRightScan);
    Press(kConfirmScan);
    Settle();
    EXPECT_FALSE(menus.IsMenuInStack(CMenuPopUpConfirmation::kMenuIndex));
    EXPECT_FALSE(menus.IsMenuInStack(CMenuUpgrade::kMenuIndex)) << "the pause menu has closed";
    EXPECT_TRUE(menus.IsMenuInStack(CMenuConnectSession::kMenuIndex) || m_game.GetLevelsLoaded() > nLoads);
    for (int i = 0; i < 300 && m_game.GetLevelsLoaded() == nLoads; ++i)
        m_game.Frame();
    ASSERT_EQ(m_game.GetLevelsLoaded(), nLoads + 1) << "one level change";
    m_game.Frame();
    EXPECT_EQ(m_game.GetLevelKind(), 0) << "the menu level";
    EXPECT_EQ(m_game.GetState(), IMainGameValues::e_StateMenu);
    EXPECT_TRUE(menus.IsMenuInStack(0)) << "the start screen";
    EXPECT_FALSE(menus.IsMenuInStack(CMenuConnectSession::kMenuIndex));
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(CGameMenu::GetActiveController(), 0) << "the first controller drives the menus";
    EXPECT_EQ(m_game.GetExitCode(), 0);
}

// The options button opens the options screen on the player options: a slider changes them at once and
// validate writes them to "options.xml" of the save folder.
TEST_F(PauseMenuLeaveTest, TheOptionsButtonOpensTheOptionsAndValidateWritesTheFile)
{
    testsupport::CTempRunFolder saveFolder;
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const std::string previousFolder = saves.GetSaveFolder();
    saves.SetSaveFolder(saveFolder.Path().string().c_str());
    const CPlayerOptions previousOptions = GetPlayerOptions();
    GetPlayerOptions().m_nMusicVolume = 40; // stored only: applying would relink the test's keys

    CEIHM_MenuList& menus = *GetMenuList();
    MainGameOpenPauseMenu(0);
    m_game.Frame();
    ASSERT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_ComboList);
    CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Options);
    Settle(); // the pause menu's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuOptions::kMenuIndex);
    EXPECT_FALSE(menus.IsMenuInStack(CMenuUpgrade::kMenuIndex));
    Settle(); // the opening transition
    Press(kRightScan); // the music slider, one step up
    EXPECT_EQ(GetPlayerOptions().m_nMusicVolume, 45);
    // (Applying the volume applied the controls too, which relinked the pads: validate is chosen here.)
    ASSERT_NE(CMenuOptions::Get(), nullptr);
    CMenuOptions::Get()->SelectMenu(CMenuOptions::kCodeValidate);
    Settle(); // the closing transition
    EXPECT_FALSE(menus.IsMenuInStack(CMenuOptions::kMenuIndex));
    EXPECT_EQ(menus.GetTopMenu(), m_game.GetLevelKind() != 0 ? kMenuPause : kMenuStartGame);

    GetPlayerOptions().SetMusicVolume(1);
    ASSERT_TRUE(saves.LoadOptions());
    EXPECT_EQ(GetPlayerOptions().m_nMusicVolume, 45);

    GetPlayerOptions() = previousOptions;
    GetPlayerOptions().Apply(false);
    saves.SetSaveFolder(previousFolder.c_str());
}

// The controls button opens the controls hub on the players' controllers; backing out returns to the
// screen below it.
TEST_F(PauseMenuLeaveTest, TheControlsButtonOpensTheControlsHub)
{
    CEIHM_MenuList& menus = *GetMenuList();
    const int32_t nController = GetControls().GetPlayerController(1);
    GetControls().SetPlayerController(1, kControllerKeyboard);
    MainGameOpenPauseMenu(0);
    m_game.Frame();
    CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Controls);
    Settle(); // the pause menu's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
    EXPECT_EQ(CMenuChooseControls::Get()->GetCaption(1).nControllerTextId, CMenuChooseControls::kTextKeyboard);
    CMenuChooseControls::Get()->SelectMenu(kMenuCodeBack);
    Settle(); // the closing transition
    EXPECT_FALSE(menus.IsMenuInStack(CMenuChooseControls::kMenuIndex));
    EXPECT_EQ(menus.GetTopMenu(),
              m_game.GetLevelKind() != 0 ? kMenuPause : kMenuStartGame);
    GetControls().SetPlayerController(1, nController);
}

// From the controls hub, the keyboard bindings show the process-wide keyboard table; defaults and validate
// write it to the controls file; the pad layout puts the default pad layout back and writes it too.
TEST_F(PauseMenuLeaveTest, TheHubsKeyboardAndPadLayoutScreensWriteTheControlsFile)
{
    testsupport::CTempRunFolder dataFolder;
    const std::string previousFolder = CControls::GetDataFolder();
    CControls::SetDataFolder((dataFolder.Path().string() + "/").c_str());
    const CControls previous = GetControls();
    GetControls().m_Live.m_Keyboard.m_anValue[0] = 44; // forward on X
    GetControls().m_Live.m_Keyboard.m_anType[0] = 0;
    GetControls().m_Live.m_Pad.m_anButtons[0][0] = 5;

    CEIHM_MenuList& menus = *GetMenuList();
    MainGameOpenPauseMenu(0);
    m_game.Frame();
    CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Controls);
    Settle(); // the pause menu's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
    CMenuChooseControls::Get()->SelectMenu(CMenuChooseControls::e_Row_Keyboard);
    Settle(); // the hub's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuControls_KeyboardConfig::kMenuIndex);
    CMenuControls_KeyboardConfig& keyboard = *CMenuControls_KeyboardConfig::Get();
    EXPECT_EQ(keyboard.GetRowBinding(0).nKey, 44);
    keyboard.SelectMenu(CMenuControls_KeyboardConfig::kCodeDefault);
    keyboard.SelectMenu(CMenuControls_KeyboardConfig::kCodeValidate);
    Settle(); // the keyboard screen's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
    char szPath[512];
    ASSERT_TRUE(CControls::GetFilePath(szPath, sizeof(szPath)));
    {
        CControls written;
        ASSERT_TRUE(written.LoadFile(szPath));
        EXPECT_EQ(written.m_Live.m_Keyboard.m_anValue[0], 16) << "forward back on W";
        EXPECT_EQ(written.m_Live.m_Keyboard.m_anValue[23], 10);
        EXPECT_EQ(written.m_Live.m_Keyboard.m_anType[23], 1);
    }

    CMenuChooseControls::Get()->SelectMenu(CMenuChooseControls::e_Row_PadLayout);
    Settle(); // the hub's closing transition
    ASSERT_EQ(menus.GetTopMenu(), CMenuControls_XOne::kMenuIndex);
    EXPECT_EQ(GetControls().m_Live.m_Pad.m_anButtons[0][0], 38);
    {
        CControls written;
        ASSERT_TRUE(written.LoadFile(szPath));
        EXPECT_EQ(written.m_Live.m_Pad.m_anButtons[0][0], 38) << "the default layout's first button";
        EXPECT_EQ(written.m_Live.m_Keyboard.m_anValue[0], 16);
    }
    ASSERT_NE(CMenuControls_XOne::Get(), nullptr);
    CMenuControls_XOne::Get()->Close();
    for (int i = 0; i < 20; ++i)
        m_game.Frame(); // the closing transition
    EXPECT_EQ(menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);

    GetControls() = previous;
    CControls::SetDataFolder(previousFolder.c_str());
}
} // namespace
