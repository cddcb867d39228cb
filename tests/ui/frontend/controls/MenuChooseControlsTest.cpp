/*
 * Drives the controls hub and the controller choice opened from it, using simulated key presses,
 * pad states and a few direct calls. The fixture puts a fake controls record and a level-kind hook
 * in place of the installed ones, registers both screens and opens the hub, so a test starts with
 * the hub settled on its first row. Choices made on the screens land in the fake's live array, and
 * the tests compare that with what was applied and saved. Players, rows and controllers count from
 * 0; controller 4 is the keyboard and -1 means none. Two tests also record the drawing to check
 * positions, colours and captions.
 */
#include "ui/frontend/controls/MenuChooseControls.h"

#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resources
#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/frontend/controls/FakeControlsRecord.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuChooseController.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

namespace
{
using menutest::CFakeControls;
constexpr int kHubDownScan = 0x50, kHubConfirmScan = 0x1C, kHubBackScan = 0x0E;
constexpr int kHubAnyKeyScan = 0x2C; // a key of no menu goal

class MenuChooseControlsTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalDown, kHubDownScan},
                    {CGameMenu::kGoalConfirm, kHubConfirmScan},
                    {CGameMenu::kGoalCancel, kHubBackScan}});
        // The record and the hooks are shared by the whole process, so the installed ones are kept
        // here and put back in TearDown; otherwise later tests would reach into a destroyed
        // fixture.
        m_pPreviousRecord = CMenuChooseControls::SetRecord(&m_controls);
        CMenuChooseControls::SShellHooks hooks;
        // The lambda captures nothing and reads a static member, which is why the level kind
        // cannot be an ordinary member of the fixture.
        hooks.pfnGetLevelKind = [] { return s_nHubLevelKind; };
        m_previousHooks = CMenuChooseControls::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(CMenuChooseControls::kMenuIndex, CMenuChooseControls::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuChooseController::kMenuIndex, CMenuChooseController::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        // Being static, the kind outlives a test, and the test for going back leaves it at 0; it
        // is set again before the hub opens.
        s_nHubLevelKind = 1;
        m_menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
        Settle();
    }
    void TearDown() override
    {
        CMenuChooseControls::SetShellHooks(m_previousHooks);
        CMenuChooseControls::SetRecord(m_pPreviousRecord);
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static CMenuChooseController& Choice() { return *CMenuChooseController::Get(); }
    static CMenuChooseControls& Hub() { return *CMenuChooseControls::Get(); }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }

    static inline int32_t s_nHubLevelKind = 1;
    CFakeControls m_controls;
    IControlsScreenRecord* m_pPreviousRecord = nullptr;
    CMenuChooseControls::SShellHooks m_previousHooks;
};
} // namespace

TEST_F(MenuChooseControlsTest, EachPlayersRowNamesItsController)
{
    m_controls.live = {-1, 4, 2, 0};
    // SetUp has already opened the hub on the fake's default controllers, so it is pushed again to
    // open on these.
    m_menus.ClearStack();
    m_menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
    struct SCase
    {
        int32_t nRow, nControllerText, nPad;
    };
    // Pad captions count from 1 while controllers count from 0: controller 2 reads as pad 3 and
    // controller 0 as pad 1. The keyboard and a missing controller carry the number 0.
    const SCase cases[] = {{0, CMenuChooseControls::kTextNoController, 0},
                           {1, CMenuChooseControls::kTextKeyboard, 0},
                           {2, CMenuChooseControls::kTextPad, 3},
                           {3, CMenuChooseControls::kTextPad, 1}};
    for (const SCase& c : cases)
    {
        const CMenuChooseControls::SCaption& caption = Hub().GetCaption(c.nRow);
        EXPECT_EQ(caption.nTextId, CMenuChooseControls::kTextPlayer + c.nRow);
        EXPECT_EQ(caption.nControllerTextId, c.nControllerText) << c.nRow;
        EXPECT_EQ(caption.nPadNumber, c.nPad) << c.nRow;
    }
}

TEST_F(MenuChooseControlsTest, DefaultsGiveTheSecondPlayerTheKeyboardAndSaveAtOnce)
{
    m_controls.live = {4, -1, 3, 0};
    // The highlight starts on row 0, so as many presses down as the row's index reach it.
    for (int i = 0; i < CMenuChooseControls::e_Row_Defaults; ++i)
        Press(kHubDownScan);
    Press(kHubConfirmScan);
    const CFakeControls::SControllers expected{0, 4, 1, 2};
    EXPECT_EQ(m_controls.live, expected);
    EXPECT_EQ(m_controls.applied, expected);
    EXPECT_EQ(m_controls.saved, expected);
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex) << "the hub stays open";
    EXPECT_EQ(Hub().GetCaption(1).nControllerTextId, CMenuChooseControls::kTextKeyboard);
}

TEST_F(MenuChooseControlsTest, AssigningAControllerMovesItAndGivesTheLoserAFreePad)
{
    struct SCase
    {
        const char* pName;
        CFakeControls::SControllers before;
        int32_t nPlayer, nController;
        CFakeControls::SControllers after;
    };
    // The chosen player gets the controller, then players left without one take the lowest free
    // pads in player order. In the first case player 1 trades pad 0 for pad 1, player 3 loses pad
    // 1 and takes the freed 0, and player 4, who had none, takes 2. The keyboard is not handed out
    // this way: in the fourth case player 3 gives it up, yet player 1 receives pad 3.
    const SCase cases[] = {
        {"pad 2 to player 1, player 3 had it", {0, 4, 1, -1}, 0, 1, {1, 4, 0, 2}},
        {"the keyboard taken from player 2", {0, 4, 1, 2}, 3, 4, {0, 2, 1, 4}},
        {"the keyboard taken from player 1", {4, 0, 1, 2}, 3, 4, {2, 0, 1, 4}},
        {"a player without one takes the lowest free pad", {-1, 2, 4, 0}, 2, 1, {3, 2, 1, 0}},
        {"a controller nobody had", {-1, -1, -1, -1}, 2, 4, {0, 1, 4, 2}},
    };
    for (const SCase& c : cases)
    {
        m_controls.live = c.before;
        // The choice is called directly without being pushed, so this checks the redistribution
        // apart from the screen's transitions and input.
        Choice().SetPlayer(c.nPlayer);
        Choice().Assign(c.nController);
        EXPECT_EQ(m_controls.live, c.after) << c.pName;
        EXPECT_EQ(m_controls.applied, c.after) << c.pName;
    }
}

TEST_F(MenuChooseControlsTest, APlayersRowWaitsForAKeyThenGivesThatPlayerTheKeyboard)
{
    m_controls.live = {4, 0, 1, 2};
    Press(kHubDownScan); // player 2's row
    Press(kHubConfirmScan);
    Settle();
    ASSERT_EQ(m_menus.GetTopMenu(), CMenuChooseController::kMenuIndex);
    EXPECT_EQ(Choice().GetPlayer(), 1);
    // -9 is the fake's starting mark for a record that was never saved.
    EXPECT_EQ(m_controls.saved[0], -9) << "the confirm press is not taken as the choice";
    for (int i = 0; i < 12; ++i)
        Frame(); // fully open
    Press(kHubAnyKeyScan);
    // Player 2 takes the keyboard from player 1, who gets pad 0, the one player 2 has just given
    // up.
    const CFakeControls::SControllers expected{0, 4, 1, 2};
    EXPECT_EQ(m_controls.live, expected);
    EXPECT_EQ(m_controls.saved, expected);
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseController::kMenuIndex) << "its closing transition plays";
    for (int i = 0; i < 16; ++i)
        Frame();
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex) << "back to the hub";
    EXPECT_EQ(Hub().GetCaption(1).nControllerTextId, CMenuChooseControls::kTextKeyboard);
}

TEST_F(MenuChooseControlsTest, APadsButtonGivesThatPad)
{
    m_input.m_backend.m_abPadConnected[2] = true;
    m_pads.CreatePeripheral(CDevice::e_Type_Pad, 4);
    Frame();
    Press(kHubConfirmScan); // player 1's row
    Settle();
    ASSERT_EQ(m_menus.GetTopMenu(), CMenuChooseController::kMenuIndex);
    for (int i = 0; i < 12; ++i)
        Frame(); // fully open
    // Every button bit is set, so the test does not depend on which button counts as the choice.
    // The packet number moves on with each change of the pad's state.
    m_input.m_backend.m_aPads[2].nButtons = 0xFFFF;
    m_input.m_backend.m_aPads[2].nPacket = 1;
    Frame();
    m_input.m_backend.m_aPads[2].nButtons = 0;
    m_input.m_backend.m_aPads[2].nPacket = 2;
    // From the default 0, 1, 2, 3, player 1 takes pad 2 and player 3 gets the freed pad 0.
    EXPECT_EQ(m_controls.live, (CFakeControls::SControllers{2, 1, 0, 3}));
    for (int i = 0; i < 16; ++i)
        Frame(); // the closing transition
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
}

TEST_F(MenuChooseControlsTest, BackReturnsBelowAndRowsWithoutAScreenKeepTheHub)
{
    m_menus.Empty(kMenuControlsKeyboardConfig);
    for (int i = 0; i < CMenuChooseControls::e_Row_Keyboard; ++i)
        Press(kHubDownScan);
    Press(kHubConfirmScan); // the keyboard screen is not there
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
    // A level kind other than 0 leads back to the pause menu, and 0 to the start menu. The kind is
    // set before the push, so it holds from the opening on.
    for (const int32_t nKind : {1, 0})
    {
        s_nHubLevelKind = nKind;
        m_menus.ClearStack();
        m_menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
        Settle();
        Press(kHubBackScan);
        Settle();
        EXPECT_EQ(m_menus.GetTopMenu(), nKind != 0 ? kMenuPause : kMenuStartGame);
    }
}

// The seven rows as menu buttons, the highlighted one lit; a player's caption ends with its pad's number.
TEST_F(MenuChooseControlsTest, DrawsItsRowsAndNamesEachPlayersPad)
{
    m_controls.live = {1, 4, -1, 0};
    m_menus.ClearStack();
    m_menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
    Settle();
    Press(kHubDownScan);
    menutest::CRecordingDraw draw;
    draw.bSprites = true; // the rows are menu buttons, their panels drawn as sprites
    {
        menutest::CRecordingDrawScope scope(draw);
        Hub().DrawMain();
    }
    for (int32_t nRow = 0; nRow < CMenuChooseControls::e_Row_Count; ++nRow)
    {
        // Rows are 75 apart and 50 high, so row 1 starts at 375 and the last, row 6, at 750.
        const menutest::CRecordingDraw::SQuad* pQuad = draw.QuadAt(810.0f, 300.0f + 75.0f * float(nRow));
        ASSERT_NE(pQuad, nullptr) << nRow;
        EXPECT_FLOAT_EQ(pQuad->w, 300.0f);
        EXPECT_FLOAT_EQ(pQuad->h, 50.0f);
        EXPECT_EQ(pQuad->nColour, nRow == 1 ? 0xFF79671Cu : 0xE5000000u) << nRow;
        const CButtonMenu* pButton = Hub().GetRowButton(nRow);
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->GetState(), nRow == 1 ? int32_t(e_ButtonState_Highlighted) : int32_t(e_ButtonState_Normal));
    }

    // The names come from the banks' texts (none here); the blank and the pad's number through the code page.
    ASSERT_TRUE(FontTestBank::LoadCommon());
    GlyphCode aCaption[CMenuChooseControls::kCaptionCapacity];
    // The returned length leaves out the end mark: one glyph where the name goes, the blank and
    // the digit make 3.
    ASSERT_EQ(Hub().ComposeCaption(0, aCaption, CMenuChooseControls::kCaptionCapacity), 3);
    EXPECT_EQ(aCaption[1], FontTestBank::Glyph(' '));
    EXPECT_EQ(aCaption[2], FontTestBank::Glyph('2')) << "player 1 has pad 2";
    EXPECT_EQ(Hub().ComposeCaption(1, aCaption, CMenuChooseControls::kCaptionCapacity), 1)
        << "the keyboard has no number";
    // Player 4 has pad 1, so the full caption would also take 3 glyphs; a capacity of 3 keeps 2
    // and leaves the last place for the end mark.
    EXPECT_EQ(Hub().ComposeCaption(3, aCaption, 3), 2) << "cut to the capacity";
    EXPECT_EQ(aCaption[2], kGlyphEnd);
    // Rows below the players have no controller to name, so nothing is composed.
    EXPECT_EQ(Hub().ComposeCaption(CMenuChooseControls::e_Row_Keyboard, aCaption, 8), 0);
    FontTestBank::UnloadAll();
}

TEST_F(MenuChooseControlsTest, TheControllerChoiceDrawsItsBoxAtTheScreensCentre)
{
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        // An empty stack draws nothing, which shows that the quad counted later belongs to the
        // choice.
        m_menus.ClearStack();
        m_menus.Draw();
        EXPECT_TRUE(draw.quads.empty());
        m_menus.PushMenu(CMenuChooseController::kMenuIndex, 1, 1);
        for (int i = 0; i < 12; ++i)
            Frame(); // fully open
        m_menus.Draw();
    }
    ASSERT_EQ(draw.quads.size(), 1u);
    const menutest::CRecordingDraw::SQuad& box = draw.quads[0];
    EXPECT_FLOAT_EQ(box.x + box.w * 0.5f, 960.0f);
    EXPECT_FLOAT_EQ(box.y + box.h * 0.5f, 540.0f);
    EXPECT_FLOAT_EQ(box.w, 40.0f) << "no text in the banks: the margin alone";
    EXPECT_EQ(box.nColour, 0xE5000000u);
    ASSERT_EQ(draw.texts.size(), 1u);
    // The text is drawn centred, so its x is the middle of the line and equals the box's centre,
    // not its left edge.
    EXPECT_FLOAT_EQ(draw.texts[0].x, 960.0f);
    EXPECT_TRUE(draw.texts[0].bCentred);
}
