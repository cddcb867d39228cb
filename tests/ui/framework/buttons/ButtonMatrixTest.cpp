// Screens, their button matrices and buttons: transitions, cursor moves over ragged grids with hidden
// cells, pad presses, the click delay, refused cells and drag and drop with the mouse.
#include "ui/framework/buttons/ButtonMatrix.h"

#include "engine/foundation/input/Mouse.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/Button.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/input/InputStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A screen that keeps every code it is handed.
class CCodeScreen final : public CGameMenu
{
public:
    void SelectMenu(int32_t nCode) override
    {
        codes.push_back(nCode);
        CGameMenu::SelectMenu(nCode);
    }
    std::vector<int32_t> codes;
};

CEIHM_Button* MakeButton(float x, float y)
{
    return new CEIHM_Button(x, y, 0x1030000, nullptr, 0, 100.0f, 40.0f);
}

// A screen with one matrix of the grid's shape: '#' a button, '-' a hidden button, '.' no button; codes
// row x 10 + column.
std::unique_ptr<CCodeScreen> MakeGridScreen(const std::vector<const char*>& rows)
{
    auto p = std::make_unique<CCodeScreen>();
    const int32_t nColumns = int32_t(std::strlen(rows[0]));
    p->SetMatrixCount(1);
    p->SetMatrix(new CEIHM_ButtonMatrix(int32_t(rows.size()), nColumns), 0, true);
    for (int32_t r = 0; r < int32_t(rows.size()); ++r)
        for (int32_t c = 0; c < nColumns; ++c)
        {
            if (rows[size_t(r)][c] == '.')
                continue;
            CEIHM_Button* b = MakeButton(100.0f + 150.0f * float(c), 100.0f + 60.0f * float(r));
            b->SetVisible(rows[size_t(r)][c] == '#');
            EXPECT_EQ(p->AddButton(b, 0, r * 10 + c, r, c), 0);
        }
    return p;
}

TEST(MenuScreenTest, TransitionsFadeInAndOutAndCloseTakesTheScreenOff)
{
    menutest::CTestMenuList menus({40});
    ASSERT_EQ(menus.SetMenu(std::make_unique<CCodeScreen>(), 40), 0);
    CEIHM_Menu& screen = *menus.GetMenu(40);
    menus.PushMenu(40, 1, 1);
    EXPECT_FLOAT_EQ(screen.GetTransitionRatio(), 0.0f) << "the start of the opening";
    menus.Update(0.1f);
    EXPECT_FLOAT_EQ(screen.GetTransitionRatio(), 0.5f);
    menus.Update(0.1f);
    EXPECT_EQ(screen.GetState(), e_MenuState_Open) << "0.2 s";
    EXPECT_FLOAT_EQ(screen.GetTransitionRatio(), 1.0f);
    screen.SelectMenu(3);
    menus.Update(0.15f);
    screen.SelectMenu(4);
    EXPECT_EQ(screen.GetNextMenu(), 4) << "a second code replaces the first";
    EXPECT_NEAR(screen.GetTransitionRatio(), 0.5f, 1e-5f) << "the closing goes on: 0.15 of 0.3 s";
    menus.Update(0.149f);
    EXPECT_TRUE(menus.IsMenuInStack(40));
    menus.Update(0.002f);
    EXPECT_FALSE(menus.IsMenuInStack(40)) << "off the stack when 0.3 s have passed";
    EXPECT_EQ(screen.GetState(), e_MenuState_Closed);
    EXPECT_EQ(screen.GetLayer(), -1);
}

// Moves on ragged grids with hidden cells, from a cursor cell, give the cell where the cursor lands.
TEST(ButtonMatrixTest, MovesSkipWhatCannotBeSelected)
{
    enum EMove { kDown, kUp, kRight, kLeft };
    struct SCase
    {
        std::vector<const char*> grid;
        int32_t nRow, nColumn;
        EMove move;
        int32_t nEndRow, nEndColumn;
    };
    const SCase cases[] = {
        {{"#", "#", "#"}, 2, 0, kDown, 0, 0},          // wraps to the top
        {{"-", "#", "#"}, 2, 0, kDown, 1, 0},          // the hidden top is skipped
        {{"###", "..#"}, 0, 0, kDown, 1, 2},           // a shorter next row: its nearest cell to the right
        {{"###", "#.."}, 0, 2, kDown, 1, 0},           // ... else to the left
        {{"###", "..."}, 0, 1, kDown, 0, 2},           // an empty next row: the last cells scanned leftwards
        {{"#", "#", "#"}, 0, 0, kUp, 2, 0},            // up from the top wraps
        {{"#-#"}, 0, 0, kRight, 0, 2},                 // a hidden cell is skipped
        {{"#.#", "###"}, 0, 2, kLeft, 1, 1},           // the next column from the cursor row down
        {{"#", "."}, 0, 0, kDown, 0, 0},               // nothing else: no move
        {{"#.#", ".#."}, 1, 1, kUp, 0, 0},             // up searches the next row leftwards first
        {{"...", ".#.", "#.#"}, 1, 1, kUp, 2, 0},      // up wrapping round: the bottom rows scanned rightwards
        {{"..#", "#..", "..#"}, 1, 0, kRight, 0, 2},   // right past an empty column: the columns scanned downwards
        {{"..#", ".#.", "..#"}, 1, 1, kLeft, 2, 2},    // left wrapping round: the last columns scanned upwards
    };
    for (const SCase& c : cases)
    {
        auto screen = MakeGridScreen(c.grid);
        CEIHM_ButtonMatrix& m = *screen->GetMatrix(0);
        m.SetCursor(c.nRow, c.nColumn);
        switch (c.move)
        {
        case kDown: m.MoveDown(); break;
        case kUp: m.MoveUp(); break;
        case kRight: m.MoveRight(); break;
        case kLeft: m.MoveLeft(); break;
        }
        EXPECT_EQ(m.GetCursorRow(), c.nEndRow) << c.grid[0] << " move " << c.move;
        EXPECT_EQ(m.GetCursorColumn(), c.nEndColumn) << c.grid[0] << " move " << c.move;
        if (c.nEndRow != c.nRow || c.nEndColumn != c.nColumn)
        {
            EXPECT_EQ(m.GetCursorButton()->GetState(), e_ButtonState_Highlighted);
            EXPECT_EQ(m.GetButton(c.nRow, c.nColumn)->GetState(), e_ButtonState_Normal);
        }
    }
}

TEST(ButtonMatrixTest, CellsOutsideTheGridAndMatricesOutsideTheScreenAreRefused)
{
    CCodeScreen screen;
    screen.SetMatrixCount(1);
    EXPECT_EQ(screen.SetMatrix(new CEIHM_ButtonMatrix(2, 2), 1, true), 1);
    ASSERT_EQ(screen.SetMatrix(new CEIHM_ButtonMatrix(2, 2), 0, true), 0);
    EXPECT_EQ(screen.AddButton(MakeButton(0, 0), 0, 5, 2, 0), 1) << "row outside";
    EXPECT_EQ(screen.AddButton(MakeButton(0, 0), 0, 5, 0, -1), 1) << "column outside";
    EXPECT_EQ(screen.AddButton(MakeButton(0, 0), 1, 5, 0, 0), 1) << "no such matrix";
    EXPECT_EQ(screen.FindButton(5), nullptr);
    EXPECT_EQ(screen.AddButton(MakeButton(0, 0), 0, 5, 1, 1), 0);
    EXPECT_NE(screen.FindButton(5), nullptr);
    EXPECT_EQ(screen.FocusMatrix(1), 1) << "the matrix count itself is outside";
}

// Two pads in grid mode pressing confirm in the same frame press the button once; the press activates it
// once, the click delay after.
TEST(ButtonMatrixTest, TwoPadsConfirmingTogetherPressOnceAndTheButtonActivatesOnce)
{
    menutest::CTestMenuList menus({40});
    ASSERT_EQ(menus.SetMenu(MakeGridScreen({"##"}), 40), 0);
    auto& screen = static_cast<CCodeScreen&>(*menus.GetMenu(40));
    CEIHM_InputStatus& input = *menus.GetInputStatus();
    menus.PushMenu(40, 1, 1);
    screen.Update(0.25f); // open
    input.SetDeviceMode(e_DeviceMode_Grid, -1);
    CEIHM_ButtonMatrix& m = *screen.GetMatrix(0);
    m.SetDeviceMask(-1);
    input.GetPad(0)->aeState[CEIHM_InputStatus::e_MenuButton_Confirm] = e_Edge_Pressed;
    input.GetPad(1)->aeState[CEIHM_InputStatus::e_MenuButton_Confirm] = e_Edge_Pressed;
    input.GetPad(1)->aeState[CEIHM_InputStatus::e_MenuButton_Right] = e_Edge_Pressed;
    m.PadInput();
    EXPECT_EQ(screen.m_nLastDevice, 7) << "pad 1 moved the cursor after pad 0 pressed";
    EXPECT_EQ(m.GetButton(0, 0)->GetState(), e_ButtonState_Pressed);
    EXPECT_TRUE(m.IsPressed());
    input.GetPad(0)->aeState[CEIHM_InputStatus::e_MenuButton_Confirm] = e_Edge_None;
    input.GetPad(1)->aeState[CEIHM_InputStatus::e_MenuButton_Confirm] = e_Edge_None;
    input.GetPad(1)->aeState[CEIHM_InputStatus::e_MenuButton_Right] = e_Edge_None;
    for (int i = 0; i < 10; ++i)
        m.Update(0.05f);
    EXPECT_EQ(screen.codes, std::vector<int32_t>{0}) << "one activation with the pressed button's code";
    menus.ClearStack();
}

// A mouse whose first button and cursor the test sets.
class CMatrixTestMouse final : public CMouseZozUre
{
public:
    void Update(float) override {}
    float GetPressure(int nButton) override { return nButton == 4 ? m_fButton : 0.0f; }
    // The cursor at a design point (640 x 480 mouse units over 1920 x 1080).
    void At(float x, float y)
    {
        m_Cursor.m_fX = x / 1920.0f * 640.0f;
        m_Cursor.m_fY = y / 1080.0f * 480.0f;
    }
    float m_fButton = 0.0f;
};

// A drag started on one button and released over another activates the other; released over itself,
// nothing activates.
TEST(ButtonMatrixTest, ADragReleasedOverAnotherButtonActivatesIt)
{
    CMatrixTestMouse mouse;
    ASSERT_EQ(CMouseZozUre::Get(0), &mouse);
    menutest::CTestMenuList menus({40});
    ASSERT_EQ(menus.SetMenu(MakeGridScreen({"##"}), 40), 0);
    auto& screen = static_cast<CCodeScreen&>(*menus.GetMenu(40));
    CEIHM_ButtonMatrix& m = *screen.GetMatrix(0);
    m.GetButton(0, 0)->m_bDraggable = true;
    m.GetButton(0, 1)->m_bDraggable = true;
    menus.PushMenu(40, 1, 1);
    auto frame = [&](float x, float y, float fButton) {
        mouse.At(x, y);
        mouse.m_fButton = fButton;
        menus.Update(0.02f);
    };
    for (int i = 0; i < 15; ++i)
        frame(150.0f, 120.0f, 0.0f); // open, the pointer over the first button
    EXPECT_EQ(m.GetButton(0, 0)->GetState(), e_ButtonState_Highlighted);
    frame(151.0f, 120.0f, 1000.0f); // press: the drag starts
    EXPECT_EQ(m.GetButton(0, 0)->GetDragPointer(), CEIHM_InputStatus::kMouseDevice);
    EXPECT_TRUE(CEIHM_InputStatus::GetDragEntry(CEIHM_InputStatus::kMouseDevice)->bActive);
    frame(300.0f, 120.0f, 1000.0f); // over the second, held
    frame(301.0f, 120.0f, 0.0f);    // released there
    EXPECT_EQ(screen.codes, std::vector<int32_t>{1}) << "the drop target acts";
    EXPECT_FALSE(CEIHM_InputStatus::GetDragEntry(CEIHM_InputStatus::kMouseDevice)->bActive) << "drag ended";

    screen.codes.clear();
    menus.ClearStack();
    menus.PushMenu(40, 1, 1);
    for (int i = 0; i < 15; ++i)
        frame(302.0f, 120.0f, 0.0f);
    frame(303.0f, 120.0f, 1000.0f);
    frame(304.0f, 120.0f, 1000.0f);
    frame(305.0f, 120.0f, 0.0f); // released over itself
    EXPECT_TRUE(screen.codes.empty());
    menus.ClearStack();
    CEIHM_InputStatus::ClearDragTable();
}
} // namespace
