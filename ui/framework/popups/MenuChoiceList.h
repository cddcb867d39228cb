#pragma once
// The choice list (menu index 55): a small column of up to ten choices and a cancel button that a screen
// opens under one of its buttons to let the player pick one value. The caller pushes the page, then through
// its slot clears the list (ClearChoices), adds its choices (AddChoice) and places it (ShowAt) with the
// completion function; the list closes after one choice and, once its closing transition has ended and it
// has left the menu stack, calls the function with the answer: the choice 0..9, 10 for cancel, -2 for
// back. Once it is open, the active controller's pad moves over the shown buttons and confirms or backs
// out, and the mouse highlights the button under the pointer and clicks it, both read through the menus'
// input status. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CEIHM_MenuList;
class CEIHM_ButtonPopUp;

class CMenuChoiceList final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuChoiceList>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuChoiceList* Get();
    static constexpr int32_t kMenuIndex = kMenuChoiceList;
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
    static constexpr uint32_t kPanelBrightness = 229;

    using Callback = void (*)(int32_t nAnswer);

    struct SRect
    {
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
    };

    CMenuChoiceList();

    // The page was pushed: the highlight on the first shown button.
    void Open() override;
    // No choice: the ten choice buttons hidden without partners, the cancel button 50 below the first one,
    // the panel 80 high.
    void ClearChoices();
    // The next choice button shown with the caption (a glyph text, kept by the caller) and the pop-up that
    // explains it (null: none). An eleventh choice is ignored (false).
    bool AddChoice(const GlyphCode* pText, CEIHM_ButtonPopUp* pPopUp);
    // Places the list at (x, y) with the width of the button that opened it, its bottom kept on the screen,
    // and keeps the completion function until the next placement.
    void ShowAt(float x, float y, float fWidth, Callback pfnCallback);

    int32_t GetChoiceCount() const { return m_nCount; }
    SRect GetPanel() const { return m_Panel; }
    // A button's box (choices 0..9, cancel 10); the cancel button's for any other number.
    SRect GetButton(int32_t nCode) const;
    const GlyphCode* GetCaption(int32_t nChoice) const;
    CEIHM_ButtonPopUp* GetPartner(int32_t nChoice) const;
    bool IsButtonShown(int32_t nCode) const;
    int32_t GetHighlight() const { return m_nHighlight; }
    // The shown button whose box holds the design point; -1 when none.
    int32_t ButtonAt(float fX, float fY) const;

    // The transitions, then, while the list is open and on top, the pad and the mouse.
    void Update(float dt) override;
    // A shown choice, cancel or back starts the closing; anything else, or a second answer before the list
    // has left the stack, is ignored. Nothing while the list is not on the stack.
    void SelectMenu(int32_t nCode) override;
    // Off the stack, the list cleared, then the completion function, if any, gets the code.
    void OnClosed() override;
    // Its panel and its shown buttons, faded with the transitions.
    void DrawMain() override;

private:
    static constexpr int32_t kButtons = kMaxChoices + 1; // the choices, then cancel
    struct SChoiceButton
    {
        SRect box;
        const GlyphCode* pCaption = nullptr;
        CEIHM_ButtonPopUp* pPartner = nullptr;
        bool bShown = false;
    };
    // The highlight nFrom stepped through the shown buttons top to bottom, wrapping: the choices, then cancel.
    int32_t StepHighlight(int32_t nFrom, int32_t nStep) const;

    SRect m_Panel{kInitialX, kInitialY, kInitialWidth, kInitialHeight};
    SChoiceButton m_aButtons[kButtons];
    int32_t m_nCount = 0;
    Callback m_pfnCallback = nullptr;
    int32_t m_nHighlight = 0;
    int32_t m_nChoice = kMenuCodeNone; // the answer of this opening
};
