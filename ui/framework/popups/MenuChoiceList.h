#pragma once
// The choice list (menu index 55): a small column of up to ten choices and a cancel button that a screen
// opens under one of its buttons to let the player pick one value. The caller pushes the page, clears the
// list (Reset), adds its choices (AddChoice) and places it (ShowAt) with the completion function; the
// list closes itself after one choice and, once it has left the menu stack, calls the function with the
// answer: the choice 0..9, 10 for cancel, -2 for back. The active controller's pad moves over the shown
// buttons and confirms or backs out; the mouse highlights the button under the pointer and clicks it.
// Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;
class CGamePopUp;

class CMenuChoiceList
{
public:
    // The registered screen of the menu index: the registry opens, updates and draws it through the
    // functions below.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kMenuIndex = 55;
    static constexpr int32_t kMaxChoices = 10;
    static constexpr int32_t kCodeCancel = 10;
    static constexpr int32_t kTextCancel = 0x1023143;
    static constexpr int32_t kTextPlaceholder = 0x102321C;

    // The panel at construction and its buttons: 200 x 40 at (x + 20, y + 20 + 50 i), font 0x1030000.
    static constexpr float kInitialX = 672.0f;
    static constexpr float kInitialY = 432.0f;
    static constexpr float kInitialWidth = 240.0f;
    static constexpr float kInitialHeight = 580.0f;
    static constexpr float kButtonInset = 20.0f;
    static constexpr float kButtonStep = 50.0f;
    static constexpr float kButtonHeight = 40.0f;
    static constexpr float kInitialButtonWidth = 200.0f;
    static constexpr float kResetHeight = 80.0f;
    static constexpr uint32_t kButtonFont = 0x1030000u;
    static constexpr uint32_t kPanelBrightness = 229;

    using Callback = void (*)(int32_t nAnswer);

    struct SRect
    {
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
    };

    // The page was pushed: the highlight on the first shown button; the press that opened it is not a
    // choice.
    static void Open();
    // No choice: the ten choice buttons hidden without partners, the cancel button 50 below the first one,
    // the panel 80 high.
    static void Reset();
    // The next choice button shown with the caption (a glyph text, kept by the caller) and the pop-up that
    // explains it (null: none). An eleventh choice is ignored (false).
    static bool AddChoice(const GlyphCode* pText, CGamePopUp* pPopUp);
    // Places the list at (x, y) with the width of the button that opened it, its bottom kept on the screen,
    // and keeps the completion function until the next placement.
    static void ShowAt(float x, float y, float fWidth, Callback pfnCallback);

    static int32_t GetChoiceCount();
    static SRect GetPanel();
    // A button's box (choices 0..9, cancel 10); the cancel button's for any other number.
    static SRect GetButton(int32_t nCode);
    static const GlyphCode* GetCaption(int32_t nChoice);
    static CGamePopUp* GetPartner(int32_t nChoice);
    static bool IsButtonShown(int32_t nCode);
    static int32_t GetHighlight();
    // The shown button whose box holds the design point; -1 when none.
    static int32_t ButtonAt(float fX, float fY);

    // Once a frame after the menus' update, while the list is on top.
    static void Update(CEIHM_MenuList& menus);
    // A choice, cancel or back: the list leaves the stack and is reset, then the completion function, if
    // any, gets the code. Nothing while the list is not on the stack.
    static void SelectMenu(CEIHM_MenuList& menus, int32_t nCode);
    // Once a frame while the list is on the stack: its panel and its shown buttons.
    static void Draw(const CEIHM_MenuList& menus);
};
