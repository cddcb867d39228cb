#pragma once
// The Recast context of the level editor's builds: timers in microseconds; error messages go to the log,
// other build messages are dropped.
#include <chrono>

#include <recastnavigation/Recast.h>

class BuildContext : public rcContext
{
public:
    BuildContext() : rcContext(true) {}

protected:
    void doResetLog() override {}
    void doLog(rcLogCategory category, const char* pMessage, int nLength) override;
    void doResetTimers() override;
    void doStartTimer(rcTimerLabel label) override;
    void doStopTimer(rcTimerLabel label) override;
    int doGetAccumulatedTime(rcTimerLabel label) const override;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_aStart[RC_MAX_TIMERS] = {};
    int m_aAccumulated[RC_MAX_TIMERS] = {};
};
