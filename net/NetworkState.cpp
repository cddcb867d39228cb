/*
 * Holds the network switches that other code polls; setting one triggers nothing here. The pause
 * is counted apart from the replication flag, so IsReplicationOn stays true during a pause and
 * both must be asked.
 */
#include "net/NetworkState.h"

namespace
{
uint8_t s_nNetworkActive = 0;    // main thread
uint8_t s_nReplicationOn = 0;    // main thread
bool s_bTriggerFiringOn = true;  // main thread
int32_t s_nReplicationPauses = 0; // main thread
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
    ++s_nReplicationPauses;
}

void ResumeReplication()
{
    // An unmatched resume stops at 0; a count of -1 would swallow the next pause.
    if (s_nReplicationPauses > 0)
        --s_nReplicationPauses;
}

bool IsReplicationPaused()
{
    return s_nReplicationPauses > 0;
}

void ResetNetworkState()
{
    s_nNetworkActive = s_nReplicationOn = 0;
    s_bTriggerFiringOn = true;
    s_nReplicationPauses = 0;
}
