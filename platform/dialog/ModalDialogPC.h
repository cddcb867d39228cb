#pragma once
// The developer dialogs of the windowed game: each runs modally in a small SDL window of its own, on the
// calling thread, drawn by SDL's software renderer with the built-in bitmap font. The controls are laid out
// from the template in its order: check boxes, number boxes and labels one per line, the buttons in a row
// at the bottom; the window grows when the template's size is too small for them.
//
// Mouse clicks use buttons and check boxes (a check box toggles, then the procedure hears of it) and put
// the keyboard focus on number boxes; Tab and Shift+Tab move the focus, Space uses the focused button or
// check box, digits, '-' (first) and Backspace edit the focused number box, Enter gives the procedure OK,
// Escape, closing the window or quitting give it Cancel and end the dialog with Cancel if it stays open.
// When SDL video cannot start or the window cannot be made, the dialog answers Cancel (logged).
#include "platform/dialog/ModalDialog.h"

#include <functional>

struct SDialogRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    bool Contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class CWindowDialogBackendPC final : public IDialogBackend
{
public:
    CWindowDialogBackendPC();
    ~CWindowDialogBackendPC() override;
    CWindowDialogBackendPC(const CWindowDialogBackendPC&) = delete;
    CWindowDialogBackendPC& operator=(const CWindowDialogBackendPC&) = delete;

    void Run(CModalDialog& dialog, const FDialogProcedure& procedure) override;

    // Called on the dialog's thread each time the window has been drawn (first when it appears): what
    // drives the dialog without a user pushes SDL events from here.
    using FFrameHook = std::function<void(CWindowDialogBackendPC& backend)>;
    void SetFrameHook(FFrameHook hook) { m_FrameHook = std::move(hook); }

    // While a dialog runs: its window's SDL id, where a control is in the window (false when the dialog
    // has no such control), the control holding the keyboard focus (0 for none), and one pixel of the
    // last drawn frame as 0xRRGGBB.
    uint32_t GetWindowId() const;
    bool GetControlRect(int32_t nId, SDialogRect* pRect) const;
    int32_t GetFocus() const;
    uint32_t ReadPixel(int32_t x, int32_t y) const;

    // The game's back-end (lives until the process ends).
    static CWindowDialogBackendPC& Get();

    struct SShown; // a running dialog's window and state

private:
    SShown* m_pShown = nullptr; // the running dialog's window and state; dialog's thread
    FFrameHook m_FrameHook;
};

// Any thread: the SDL id of the dialog window open now, 0 for none (the game's input leaves its events).
uint32_t GetOpenDialogWindowId();

// Makes the window back-end the one dialogs run on when a display can show it; headless runs (no display,
// or SDL's dummy/offscreen driver) keep answering Cancel.
void InstallWindowDialogs();
