#include "engine/foundation/core/PerfTime.h"

#include <atomic>
#include <chrono>

namespace
{
// Written by the main thread's frame loop, read by any thread: an atomic.
std::atomic<float> s_fEngineClockTime{0.0f};
} // namespace

double GetPerfTimeSeconds()
{
    using Clock = std::chrono::steady_clock;
    // The first call fixes the start; a function-local static is initialised once, thread-safely.
    static const Clock::time_point s_start = Clock::now();
    return std::chrono::duration<double>(Clock::now() - s_start).count();
}

float GetEngineClockTime()
{
    return s_fEngineClockTime.load(std::memory_order_relaxed);
}

void SetEngineClockTime(float fSeconds)
{
    s_fEngineClockTime.store(fSeconds, std::memory_order_relaxed);
}
