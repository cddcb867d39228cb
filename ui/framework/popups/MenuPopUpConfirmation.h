#pragma once
// The confirmation pop-up (menu index 50): a small panel over the other screens with up to three lines of
// text and two buttons. A caller pushes it and then hands it its text and a completion function
// (CMainGame::ShowStartMenuPage); the pop-up closes itself after one choice and, once it has left the menu
// stack, calls the function once with the answer: 0 confirmed (the right button), 1 declined (the left
// button), 2 backed out. The active controller's pad moves between the two buttons and confirms or backs
// out; the mouse highlights the button under the pointer and clicks it. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuCodes.h"

class CEIHM_MenuList;

class CMenuPopUpConfirmation
{
public:
    // The registered screen of the menu index: the registry opens, updates and draws it through the
    // functions below.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kMenuIndex = 50;

    // Button codes and the back code.
    static constexpr int32_t kCodeLeft = 0;
    static constexpr int32_t kCodeRight = 1;
    // Answers handed to the completion function.
    static constexpr int32_t kAnswerConfirmed = 0;
    static constexpr int32_t kAnswerDeclined = 1;
    static constexpr int32_t kAnswerBack = 2;

    // The panel in the 1920 x 1080 design space and its two 100 x 40 buttons.
    static constexpr float kPanelX = 672.0f;
    static constexpr float kPanelY = 432.0f;
    static constexpr float kPanelWidth = 576.0f;
    static constexpr float kPanelHeight = 216.0f;
    static constexpr float kButtonWidth = 100.0f;
    static constexpr float kButtonHeight = 40.0f;
    static constexpr float kLeftButtonX = kPanelX + kPanelWidth / 2.0f - 200.0f;  // 760
    static constexpr float kRightButtonX = kPanelX + kPanelWidth / 2.0f + 100.0f; // 1060
    static constexpr float kButtonY = kPanelY + kPanelHeight * 0.75f;             // 594
    // The left button's click and the closing by back.
    static constexpr int32_t kSoundLeftClick = 697;
    static constexpr int32_t kSoundBack = 694;
    // The buttons' captions.
    static constexpr int32_t kTextLeft = 0x10200E4;
    static constexpr int32_t kTextRight = 0x10200E3;

    using Callback = void (*)(int32_t nAnswer);

    // The pop-up was pushed: the highlight goes to the left button, the completion function of an earlier
    // opening is forgotten, and the press that opened it is not taken as a choice.
    static void Open();
    // The text (the first of three consecutive text ids, -1 none) and the completion function (null:
    // none) of this opening; called after the push, which clears the function.
    static void SetData(int32_t nTextId, Callback pfnCallback);
    static int32_t GetTextId();
    // The highlighted button's code.
    static int32_t GetHighlight();
    // The button whose box holds the design point; -1 when none.
    static int32_t ButtonAt(float fX, float fY);

    // Once a frame after the menus' update: while the pop-up is on top, the controller's moves, confirm and
    // back, then the mouse's pointer and click.
    static void Update(CEIHM_MenuList& menus);
    // Once a frame while the pop-up is on the stack: the notification's panel and lines, its two buttons,
    // the highlighted one lit.
    static void Draw(const CEIHM_MenuList& menus);
    // A choice (kCodeLeft, kCodeRight or kMenuCodeBack): the pop-up leaves the stack, then the completion
    // function, if any, gets the answer of the choice and is forgotten; the text becomes -1. Nothing
    // happens while the pop-up is not on the stack.
    static void SelectMenu(CEIHM_MenuList& menus, int32_t nCode);
};
