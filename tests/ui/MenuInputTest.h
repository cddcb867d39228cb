#pragma once
// A menu driven as a player drives it: pad 0's keys linked to menu goals, a mouse, and frames of a fixed
// length in which the pads are read and the menu under test takes its input. The active controller is pad
// 0 for the test and restored after it.
#include "ui/TestMenuList.h"
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace menutest
{
class CMenuInputTest : public ::testing::Test
{
protected:
    static constexpr float kFrame = 0.02f;

    // The menu's own step of one frame.
    virtual void UpdateMenu() = 0;

    // Pad 0 drives the menus with these keys (menu goal, scan code) and a mouse.
    void SetUpInput(std::initializer_list<std::pair<int, int>> links)
    {
        m_nController = CGameMenu::GetActiveController();
        CGameMenu::SetActiveController(0);
        for (const auto& link : links)
            ASSERT_TRUE(m_pads.SetLinkKeyboard(0, link.first, KeyOfScanCode(link.second)));
        m_pads.SetPlayerPaddle(0, 0, 0);
        m_pads.CreatePeripheral(CDevice::e_Type_Mouse, 1);
        m_input.m_backend.m_bHasWindow = true;
        for (int i = 0; i < 6; ++i)
            m_pads.Update(kFrame); // a freshly linked key is inhibited for 0.1 s
    }
    void TearDown() override { CGameMenu::SetActiveController(m_nController); }

    void Frame()
    {
        m_pads.Update(kFrame);
        UpdateMenu();
    }
    void Press(int nScan)
    {
        m_input.m_backend.Key(nScan, true);
        Frame();
        m_input.m_backend.Key(nScan, false);
        for (int i = 0; i < 6; ++i)
            Frame(); // a key is taken again 0.1 s after its release
    }
    // The mouse's cursor at a design position (the window's client area is 1280 x 960).
    void MouseAt(float fX, float fY)
    {
        m_input.m_backend.m_nCursorX = static_cast<int>(fX / 1920.0f * 1280.0f);
        m_input.m_backend.m_nCursorY = static_cast<int>(fY / 1080.0f * 960.0f);
        Frame();
    }
    void Click()
    {
        m_input.m_backend.m_Mouse.aButtons[0] = 0x80;
        Frame();
        m_input.m_backend.m_Mouse.aButtons[0] = 0;
        Frame();
    }

    inputtest::CFakeInputScope m_input;
    CPaddleManager m_pads;
    menutest::CTestMenuList m_menus;

private:
    int32_t m_nController = 0;
};
} // namespace menutest
