#pragma once
// The message-box handler of the windowed game: an SDL box over the game window when a display can
// show one; headless (no display, or SDL's dummy/offscreen video driver) it keeps the standard-error line.
#include "platform/dialog/MessageBox.h"

class CSdlMessageBoxPC : public IMessageBoxHandler
{
public:
    int Show(const char* pCaption, const char* pText, uint32_t nType) override;

    // The window that owns the boxes (an SDL_Window*, opaque above platform/); null for none.
    static void SetOwner(void* pWindow);

    // The process-wide handler (it lives until the process ends, past static destruction);
    // InstallSdlMessageBoxes makes it the active one.
    static CSdlMessageBoxPC& Get();
};

// Makes SDL boxes the active message-box handler (headless runs keep writing lines to stderr).
void InstallSdlMessageBoxes();

// True when no display can show anything (dummy/offscreen driver, or no display variable).
bool PlatformIsHeadless();
