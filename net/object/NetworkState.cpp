/*
 * Keeps the process-wide network switches as file-local variables behind plain functions. The
 * pause is a counter, so nested pauses need as many resumes.
 */
#include "net/object/NetworkState.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"

#include <atomic>

namespace
{
uint8_t s_nNetworkActive = 0;    // main thread
uint8_t s_nReplicationOn = 0;    // main thread
bool s_bTriggerFiringOn = true;  // main thread
std::atomic<int32_t> s_nReplicationPauses{0}; // raised and lowered by the main thread
} // namespace

void SetNetworkState(uint8_t nActive, uint8_t nReplication)
{
    s_nNetworkActive = nActive;
    s_nReplicationOn = nReplication;
}

bool IsNetworkActive()
{
    return s_nNetworkActive != 0;
}

bool IsReplicationOn()
{
    return s_nReplicationOn != 0;
}

void SetTriggerFiringOn(bool bOn)
{
    s_bTriggerFiringOn = bOn;
}

bool IsTriggerFiringOn()
{
    return s_bTriggerFiringOn;
}

void PauseReplication()
{
    TraceCall("PauseReplication");
    s_nReplicationPauses.fetch_add(1);
}

void ResumeReplication()
{
    TraceCall("ResumeReplication");
    int32_t n = s_nReplicationPauses.load();
    // A failed exchange reloads n, so the test against zero is repeated on the fresh value and the
    // counter cannot drop below 0. From 1, the exchange stores 0 while n stays 1 and nothing is
    // logged; from 0, the loop is skipped and the line below logs.
    while (n > 0 && !s_nReplicationPauses.compare_exchange_weak(n, n - 1))
    {
    }
    if (n <= 0)
        LogPrintf("Replication resumed without a pause\n");
}

bool IsReplicationPaused()
{
    return s_nReplicationPauses.load() > 0;
}

void ResetNetworkState()
{
    s_nNetworkActive = s_nReplicationOn = 0;
    s_bTriggerFiringOn = true;
    s_nReplicationPauses.store(0);
}
