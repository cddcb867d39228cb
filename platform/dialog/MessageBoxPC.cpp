/*
 * Shows message boxes through SDL and hands those it cannot show to the handler that was active
 * before it. Installing saves that earlier handler as the fallback and then makes the SDL handler
 * the active one. Each call to show a box checks for a display and for a supported set of buttons,
 * builds the SDL description, and returns the chosen button's answer. The owner window may change
 * at any time and is read afresh for each box.
 */
#include "platform/dialog/MessageBoxPC.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// The owner window is set by the window thread and read by whichever thread shows a box.
std::atomic<void*> s_pOwner{nullptr};
IMessageBoxHandler* s_pFallback = nullptr; // the stderr handler in force before ours, set once at install
} // namespace

bool PlatformIsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These drivers draw nothing visible, so they decide the matter even when a display variable
    // is set.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

CSdlMessageBoxPC& CSdlMessageBoxPC::Get()
{
    // Never destroyed: threads still running at exit may show a box.
    static CSdlMessageBoxPC* s_pHandler = new CSdlMessageBoxPC();
    return *s_pHandler;
}

void CSdlMessageBoxPC::SetOwner(void* pWindow)
{
    s_pOwner.store(pWindow);
}

int CSdlMessageBoxPC::Show(const char* pCaption, const char* pText, uint32_t nType)
{
    uint32_t buttons = nType & e_MessageBoxButtonMask;
    // Only the OK and Abort/Retry/Ignore sets have buttons below. Another type, such as
    // e_MessageBoxYesNo, goes to the fallback even when a display exists.
    if (PlatformIsHeadless() || (buttons != e_MessageBoxOk && buttons != e_MessageBoxAbortRetryIgnore))
        return s_pFallback ? s_pFallback->Show(pCaption, pText, nType) : e_AnswerOk;

    // The single button takes both Return and Escape, so either key closes the box with OK.
    SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, e_AnswerOk, "OK"}};
    SDL_MessageBoxButtonData ariButtons[] = {{0, e_AnswerAbort, "Abort"},
                                             {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, e_AnswerRetry, "Retry"},
                                             {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, e_AnswerIgnore, "Ignore"}};
    SDL_MessageBoxData data{};
    // The icon is a number in bits 4 to 7, not a set of flags: warning, 0x30, contains the bits of
    // error, 0x10, so the whole field must be compared. A question icon is shown as information.
    uint32_t icon = nType & 0xF0;
    data.flags = icon == e_MessageBoxIconError     ? SDL_MESSAGEBOX_ERROR
                 : icon == e_MessageBoxIconWarning ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
    data.window = static_cast<SDL_Window*>(s_pOwner.load());
    data.title = pCaption ? pCaption : "";
    data.message = pText ? pText : "";
    if (buttons == e_MessageBoxAbortRetryIgnore)
    {
        data.numbuttons = 3;
        data.buttons = ariButtons;
    }
    else
    {
        data.numbuttons = 1;
        data.buttons = okButton;
    }
    int answer = 0;
    // The button ids are the positive answer values, while SDL reports -1 for a box closed without
    // a button. Zero or less therefore means no answer, and the fallback supplies one.
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0)
        return s_pFallback ? s_pFallback->Show(pCaption, pText, nType) : e_AnswerOk;
    return answer;
}

void InstallSdlMessageBoxes()
{
    IMessageBoxHandler* current = GetMessageBoxHandler();
    // Without this check a second install would save the SDL handler as its own fallback, and a
    // box it cannot show would call itself without end.
    if (current == &CSdlMessageBoxPC::Get())
        return;
    // The plain pointer is written before the handler is published through the atomic, so a thread
    // that finds the SDL handler active also sees its fallback.
    s_pFallback = current;
    SetMessageBoxHandler(&CSdlMessageBoxPC::Get());
}
