// Script messages posted by engine code, and the queries about messages not yet applied.
//
// In direct mode (the default) a post applies at once; in deferred mode it is queued on the local
// message stack for the current network tick (ScriptMessageStack.h), and only when this peer reports the
// instance the message is about. Main thread only.
#pragma once

#include <cstdint>

// Message 100 (kind 0): stores the value (low 32 bits) in the script variable — a sound handle, or 0 to
// clear it. Also recorded below for diagnostics.
void ScriptPostMessage(int32_t nVariable, uint64_t nValue);

// Message ids 100-103 with their payload (variable, value, -1) or (ignored, volume, instance): 100 set
// variable, 101 Enter, 102 Leave, 103 In. Ids without a sender (below 100, 104 to 999) and ids of 1000
// or more are ignored.
void ScriptPostMessageId(uint32_t nId, int32_t nA, int32_t nB, int32_t nC);
// Query ids 100-103 over the same payload: 100 a matching set-variable is pending; 101 more Enter than
// Leave pending; 102 more Leave than Enter; 103 an In pending, more recent than every pending Enter.
bool ScriptQueryMessageId(uint32_t nId, int32_t nA, int32_t nB, int32_t nC);

void ScriptPostPersoEnter(uint32_t nVolume, uint32_t nInstance);
void ScriptPostPersoIn(uint32_t nVolume, uint32_t nInstance);
void ScriptPostPersoLeave(uint32_t nVolume, uint32_t nInstance);
void ScriptPostCollisionPress(uint32_t nCollision, uint32_t nInstance);
void ScriptPostCollisionIn(uint32_t nCollision, uint32_t nInstance);
void ScriptPostCollisionUnpress(uint32_t nCollision, uint32_t nInstance);
// Kinds 13-16 (object state), applied or queued like the others.
void ScriptPostObjectState(uint32_t nKind, uint32_t nObject, uint32_t nBits);

bool ScriptPersoEnterPending(uint32_t nVolume, uint32_t nInstance);
bool ScriptPersoLeavePending(uint32_t nVolume, uint32_t nInstance);
// Posts PersoLeave for every volume that holds the instance or has a PersoEnter pending for it, and has
// no PersoLeave pending for it.
void ScriptLeaveAllVolumes(uint32_t nInstance);

// Flag of a world instance: this peer reports script messages about it.
constexpr uint32_t kInstanceFlagReportsScript = 1u << 9;

struct SScriptPostRecord
{
    int32_t m_nLastVariable = -1;
    uint64_t m_nLastValue = 0;
    uint32_t m_nCount = 0;
};
const SScriptPostRecord& GetScriptPostRecord();
void ResetScriptPostRecord();
