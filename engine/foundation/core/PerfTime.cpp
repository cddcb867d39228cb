#include "engine/foundation/core/PerfTime.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
// Written by the main thread's frame loop, read by any thread: an atomic.
std::atomic<float> s_fEngineClockTime{0.0f};

// The step handler and its context, one lock for both.
struct SStepHook
{
    std::mutex lock;
    EngineClockStepHandler pHandler = nullptr;
    void* pContext = nullptr;
};

SStepHook& StepHook()
{
    static SStepHook s_Hook;
    return s_Hook;
}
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

void StepEngineClockTo(float fSeconds)
{
    const float fOld = s_fEngineClockTime.exchange(fSeconds, std::memory_order_relaxed);
    const double dShift = double(fSeconds) - double(fOld);
    SStepHook& hook = StepHook();
    std::lock_guard<std::mutex> guard(hook.lock);
    if (hook.pHandler)
        hook.pHandler(hook.pContext, dShift);
}

void SetEngineClockStepHandler(EngineClockStepHandler pHandler, void* pContext)
{
    SStepHook& hook = StepHook();
    std::lock_guard<std::mutex> guard(hook.lock);
    hook.pHandler = pHandler;
    hook.pContext = pHandler ? pContext : nullptr;
}
