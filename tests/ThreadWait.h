#pragma once
// A test's wait for work on another thread: it ends as soon as the condition holds, and its time limit
// is long enough that only a hung thread reaches it, however loaded the machine is.
#include <chrono>
#include <thread>

namespace testwait
{
constexpr std::chrono::seconds kHungThread{120};

// Polls the condition every millisecond; false when the limit passed without it.
template <typename F>
bool WaitUntil(F condition, std::chrono::steady_clock::duration limit = kHungThread)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace testwait
