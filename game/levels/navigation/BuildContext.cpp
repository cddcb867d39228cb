/*
 * Backs Recast's log and timer hooks with the engine log and a steady clock, adding up per label
 * the microseconds between start and stop.
 */
#include "game/levels/navigation/BuildContext.h"

#include "engine/foundation/debug/Log.h"

void BuildContext::doLog(rcLogCategory category, const char* pMessage, int nLength)
{
    if (category == RC_LOG_ERROR)
        LogPrintf("%.*s\n", nLength, pMessage);
}

void BuildContext::doResetTimers()
{
    // -1 marks a label not stopped since the reset; doStopTimer then stores the first span instead
    // of adding to the marker.
    for (int& n : m_aAccumulated)
        n = -1;
}

void BuildContext::doStartTimer(rcTimerLabel label)
{
    m_aStart[label] = Clock::now();
}

void BuildContext::doStopTimer(rcTimerLabel label)
{
    const auto nMicro = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_aStart[label]);
    if (m_aAccumulated[label] < 0)
        m_aAccumulated[label] = int(nMicro.count());
    else
        m_aAccumulated[label] += int(nMicro.count());
}

int BuildContext::doGetAccumulatedTime(rcTimerLabel label) const
{
    return m_aAccumulated[label];
}
