#pragma once
// The notification pop-up (menu index 51): a small panel over the other screens with up to three lines of
// text and one button. A caller pushes it and then hands it its text and, when it wants to know, a
// completion function (CMainGame::ShowNotificationPage); the button, back or the pointer's click on the
// button close it, and once it has left the menu stack the function is called once with 0. Main thread
// only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;

class CMenuPopUpNotification
{
public:
    // The registered screen of the menu index: the registry opens, updates and draws it through the
    // functions below.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kMenuIndex = 51;
    static constexpr int32_t kCodeButton = 0;
    static constexpr int32_t kAnswer = 0;
    static constexpr int32_t kTextButton = 0x1020282;
    // The panel's button: 100 x 40 at (910, 594) in the 1920 x 1080 design space.
    static constexpr float kButtonX = 910.0f;
    static constexpr float kButtonY = 594.0f;
    static constexpr float kButtonWidth = 100.0f;
    static constexpr float kButtonHeight = 40.0f;

    // The panel both pop-ups (50 and 51) draw: centred in the design space, its three lines of text.
    static constexpr float kPanelX = 672.0f;
    static constexpr float kPanelY = 432.0f;
    static constexpr float kPanelWidth = 576.0f;
    static constexpr float kPanelHeight = 216.0f;
    static constexpr uint32_t kLineFont = 0x1030000u;
    static constexpr float kLineSize = 22.0f;
    static constexpr int32_t kLineCount = 3;
    static constexpr uint32_t kButtonFont = 0x1030000u;

    using Callback = void (*)(int32_t nAnswer);

    // The pop-up was pushed: the function of an earlier opening is forgotten and the press that opened it
    // is not taken as the button's.
    static void Open();
    // The first of three consecutive text ids (-1 none) and the completion function (null: none).
    static void SetData(int32_t nTextId, Callback pfnCallback);
    static int32_t GetTextId();
    // Once a frame after the menus' update, while the pop-up is on top.
    static void Update(CEIHM_MenuList& menus);
    // The panel (outer and inner) and the three lines of text from the first text id (none for -1), each
    // centred on the panel's middle: what the notification and the confirmation draw below their buttons.
    static void DrawPanel(int32_t nTextId);
    // Once a frame while the pop-up is on the stack: its panel, its lines and its button.
    static void Draw(const CEIHM_MenuList& menus);
    // The button or back: the pop-up leaves the stack, its text becomes -1, and the function, if any, is
    // called with 0 and forgotten. Nothing while the pop-up is not on the stack.
    static void SelectMenu(CEIHM_MenuList& menus, int32_t nCode);
};
