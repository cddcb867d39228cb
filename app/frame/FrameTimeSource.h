#pragma once
// Where the frame loop reads the time it measures frames with. The game reads the performance counter;
// a source that moves only when told lets game time advance by whole frames without waiting for them.
#include "engine/foundation/core/PerfTime.h"

class IFrameTimeSource
{
public:
    virtual ~IFrameTimeSource() = default;
    // Seconds on a monotonic clock. The frame loop reads it once a frame (and the frame limiter, while
    // it is on, until its period has passed).
    virtual double Now() = 0;
};

// The performance counter.
class CPerfCounterTimeSource final : public IFrameTimeSource
{
public:
    double Now() override { return GetPerfTimeSeconds(); }
};
