#include "platform/window/CloseSignalsPC.h"

#include <signal.h>

#include <atomic>

namespace
{
// Written by the signal handler, read by the window thread.
std::atomic<uint32_t> s_nCloseSignals{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "handler needs a lock-free counter");

constexpr uint32_t kForcedEnd = 3; // the third close signal ends a game that does not close

void OnCloseSignal(int sig)
{
    if (s_nCloseSignals.fetch_add(1, std::memory_order_relaxed) + 1 >= kForcedEnd)
    {
        // The game did not close after the earlier requests: let the signal end it.
        signal(sig, SIG_DFL);
        raise(sig);
    }
}
} // namespace

bool InstallCloseSignals()
{
    struct sigaction sa{};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

uint32_t CloseSignalCount()
{
    return s_nCloseSignals.load(std::memory_order_relaxed);
}
