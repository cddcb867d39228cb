#pragma once
// The process-wide network state flags shared by the connections, the object table, the triggers and the
// Steam socket manager. Plain values written and read on the main thread (or the loading thread standing
// in for it).
#include <cstdint>

// Network-active (the read pass runs, the Steam manager polls) and replication-on (the write pass runs),
// always set together.
void SetNetworkState(uint8_t nActive, uint8_t nReplication);
bool IsNetworkActive();
bool IsReplicationOn();
// Raised by the shell once per frame; the trigger registry ticks only while it is on (starts on).
void SetTriggerFiringOn(bool bOn);
bool IsTriggerFiringOn();
// Level changes pause the write pass: a counter raised and lowered around them.
void PauseReplication();
void ResumeReplication();
bool IsReplicationPaused();
// Back to the start values (tests).
void ResetNetworkState();
