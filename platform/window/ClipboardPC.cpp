/*
 * Exchanges text through SDL's clipboard under a lock that spans calls: after a successful
 * ClipboardOpen the same thread must call ClipboardClose.
 */
#include "platform/window/ClipboardPC.h"

#include <SDL.h>

#include <mutex>

namespace
{
// Held between ClipboardOpen and ClipboardClose, so one thread at a time exchanges text.
std::mutex s_clipboardLock;
} // namespace

bool ClipboardOpen()
{
    // Failing here leaves the lock untaken, so ClipboardClose must not follow.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    s_clipboardLock.lock();
    return true;
}

void ClipboardClose()
{
    s_clipboardLock.unlock();
}

bool ClipboardEmpty()
{
    return SDL_SetClipboardText("") == 0;
}

bool ClipboardSetText(const char* pText)
{
    return SDL_SetClipboardText(pText ? pText : "") == 0;
}

bool ClipboardHasText()
{
    return SDL_HasClipboardText() == SDL_TRUE;
}

bool ClipboardGetText(std::string& out)
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    out = text;
    // SDL allocated this copy.
    SDL_free(text);
    return !out.empty();
}
