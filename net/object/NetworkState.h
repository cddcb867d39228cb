#pragma once
// The process-wide network state flags shared by the connections, the object table, the triggers and the
// Steam socket manager. Plain values written and read on the main thread (or the loading thread standing
// in for it), except the replication pause, which the main thread raises while the loading thread reads it.
#include <cstdint>

// Network-active (the read pass runs, the Steam manager polls) and replication-on (the write pass runs),
// always set together.
void SetNetworkState(uint8_t nActive, uint8_t nReplication);
bool IsNetworkActive();
bool IsReplicationOn();
// Raised by the shell once per frame; the trigger registry ticks only while it is on (starts on).
void SetTriggerFiringOn(bool bOn);
bool IsTriggerFiringOn();
// Level loads pause replication: a counter the shell raises before the loading thread starts and lowers
// once the load is over. While it is raised the main thread is building and tearing down the level's
// network objects, so the network tick (on the loading thread) writes nothing, ticks no trigger and
// reads only for the objects that outlive levels. A resume without a pause is refused with a log line.
void PauseReplication();
void ResumeReplication();
bool IsReplicationPaused();
// Back to the start values (tests).
void ResetNetworkState();
