#include "engine/foundation/core/FrameClock.h"

#include <atomic>

#include "engine/foundation/core/PerfTime.h"

namespace
{
// Stamped by the thread that ends a frame, read by the game thread: atomics.
std::atomic<double> s_fFrameClockLastStamp{0.0};
std::atomic<double> s_fFrameClockDelta{0.0};
} // namespace

double MeasureFrameTime()
{
    const double now = GetPerfTimeSeconds();
    s_fFrameClockDelta.store(now - s_fFrameClockLastStamp.exchange(now));
    return now;
}

double GetFrameDeltaSeconds()
{
    return s_fFrameClockDelta.load();
}
