#pragma once
// The notification pop-up (menu index 51): a small panel over the other screens with up to three lines of
// text and one button. A caller pushes it and then hands it, through its slot, its text and, when it wants
// to know, a completion function (CMainGame::ShowNotificationPage); the button, back or the pointer's click
// on the button close it, and once its closing transition has ended and it has left the menu stack the
// function is called once with 0. Input is read through the menus' input status once the pop-up is open.
// Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuPopUpNotification final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuPopUpNotification>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuPopUpNotification* Get();
    static constexpr int32_t kMenuIndex = kMenuPopUpNotification;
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
    static constexpr float kLineSize = 22.0f;
    static constexpr int32_t kLineCount = 3;

    using Callback = void (*)(int32_t nAnswer);

    // The pop-up was pushed: the function of an earlier opening is forgotten.
    void Open() override;
    // The first of three consecutive text ids (-1 none) and the completion function (null: none).
    void SetData(int32_t nTextId, Callback pfnCallback);
    int32_t GetTextId() const { return m_nTextId; }
    // The transitions, then, while the pop-up is open and on top, confirm, back or a click on the button.
    void Update(float dt) override;
    // The panel (outer and inner) and the three lines of text from the first text id (none for -1), each
    // centred on the panel's middle, at the alpha: what the notification and the confirmation draw below
    // their buttons.
    static void DrawPanel(int32_t nTextId, float fAlpha = 1.0f);
    // Its panel, its lines and its button, faded with the transitions.
    void DrawMain() override;
    // The button or back starts the closing; a second one before the pop-up has left the stack is ignored.
    // Nothing while the pop-up is not on the stack.
    void SelectMenu(int32_t nCode) override;
    // Off the stack, the text -1, then the function, if any, is called with 0 and forgotten.
    void OnClosed() override;

private:
    int32_t m_nTextId = -1;
    Callback m_pfnCallback = nullptr;
    bool m_bChosen = false;
};
