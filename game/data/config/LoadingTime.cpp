/*
 * Logs the seconds passed since a stored reference time; until one is set, the raw performance
 * clock value is printed.
 */
#include "game/data/config/LoadingTime.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"

namespace
{
double s_fLoadingReference = 0.0; // seconds, main thread
} // namespace

void SetLoadingTimeReference(double fSeconds)
{
    s_fLoadingReference = fSeconds;
}

void LogLoadingTime(const char* pLabel)
{
    LogPrintf("Loading time -- %s -- : %f\n", pLabel, GetPerfTimeSeconds() - s_fLoadingReference);
}
