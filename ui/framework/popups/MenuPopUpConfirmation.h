#pragma once
// The confirmation pop-up (menu index 50): a small panel over the other screens with up to three lines of
// text and two buttons. A caller pushes it and then hands it, through its slot, its text and a completion
// function (CMainGame::ShowStartMenuPage); the pop-up closes after one choice and, once its closing
// transition has ended and it has left the menu stack, calls the function once with the answer: 0
// confirmed (the right button), 1 declined (the left button), 2 backed out. The active controller's pad
// moves between the two buttons and confirms or backs out; the mouse highlights the button under the
// pointer and clicks it; both are read through the menus' input status once the pop-up is open. Main
// thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

class CMenuPopUpConfirmation final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuPopUpConfirmation>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuPopUpConfirmation* Get();
    static constexpr int32_t kMenuIndex = kMenuPopUpConfirmation;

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
    // The buttons' captions.
    static constexpr int32_t kTextLeft = 0x10200E4;
    static constexpr int32_t kTextRight = 0x10200E3;

    using Callback = void (*)(int32_t nAnswer);

    // The pop-up was pushed: the highlight goes to the left button and the completion function of an
    // earlier opening is forgotten.
    void Open() override;
    // The text (the first of three consecutive text ids, -1 none) and the completion function (null:
    // none) of this opening; called after the push, which clears the function.
    void SetData(int32_t nTextId, Callback pfnCallback);
    int32_t GetTextId() const { return m_nTextId; }
    // The highlighted button's code.
    int32_t GetHighlight() const { return m_nHighlight; }
    // The button whose box holds the design point; -1 when none.
    static int32_t ButtonAt(float fX, float fY);

    // The transitions, then, while the pop-up is open and on top, the controller's moves, confirm and
    // back, then the mouse's pointer and click.
    void Update(float dt) override;
    // The notification's panel and lines, its two buttons, the highlighted one lit, faded with the
    // transitions.
    void DrawMain() override;
    // A choice (kCodeLeft, kCodeRight or kMenuCodeBack) starts the closing; a second one before the pop-up
    // has left the stack is ignored. Nothing happens while the pop-up is not on the stack.
    void SelectMenu(int32_t nCode) override;
    // Off the stack, then the completion function, if any, gets the answer of the choice and is forgotten;
    // the text becomes -1.
    void OnClosed() override;

private:
    int32_t m_nTextId = -1;
    Callback m_pfnCallback = nullptr;
    int32_t m_nHighlight = kCodeLeft;
    int32_t m_nChoice = -1; // the code chosen in this opening; -1 none yet
};
