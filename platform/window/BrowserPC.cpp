/*
 * Starts the desktop's opener for an address and keeps its process id, so that a later call can
 * collect the finished child. The display check comes first, so a headless run spawns nothing.
 * Success means only that the opener started; its exit status is discarded.
 */
#include "platform/window/BrowserPC.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* kOpener = "/usr/bin/xdg-open";
std::mutex s_OpenersLock;       // guards s_Openers
std::vector<pid_t> s_Openers;   // started, not yet reaped

bool HasDisplay()
{
    const char* pDriver = std::getenv("SDL_VIDEODRIVER");
    // These drivers show no window, so they win even when DISPLAY is set.
    if (pDriver && (std::strcmp(pDriver, "dummy") == 0 || std::strcmp(pDriver, "offscreen") == 0))
        return false;
    const char* pX = std::getenv("DISPLAY");
    const char* pWayland = std::getenv("WAYLAND_DISPLAY");
    return (pX && *pX) || (pWayland && *pWayland);
}

void ReapOpeners()
{
    for (size_t i = 0; i < s_Openers.size();)
    {
        int status = 0;
        // Zero means still running; an ended child or an error drops the entry, and the next one
        // moves into slot i.
        if (waitpid(s_Openers[i], &status, WNOHANG) != 0)
            s_Openers.erase(s_Openers.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}
} // namespace

EBrowserOpen OpenAddressInBrowser(const char* pAddress)
{
    if (!pAddress || !*pAddress)
        return e_BrowserFailed;
    if (!HasDisplay())
        return e_BrowserNoDisplay;
    std::lock_guard<std::mutex> lock(s_OpenersLock);
    ReapOpeners();
    char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(pAddress), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kOpener, nullptr, nullptr, argv, environ) != 0)
        return e_BrowserFailed;
    s_Openers.push_back(pid);
    return e_BrowserOpened;
}
