#pragma once
// Per-peer script message stacks and the transfer of the machine's state to a joining peer.
//
// In deferred mode each peer queues the messages it produces on its own stack, stamped with the network
// tick, closes each tick with an end-of-tick entry and replicates the stack ("MessageStack"); every peer
// applies all stacks' entries tick by tick in peer order before running that tick of the machine.
// "ScriptSync" carries the state image in chunks; "ScriptIsSync" lets the joining peer say it restored it.
// In direct mode (the default) messages apply when posted and the stacks stay empty. Main thread only.
#include "engine/media/script/ScriptNetLink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZorvScript
{

constexpr int32_t kStackEntries = 4096;

struct SStackEntry
{
    uint8_t m_nKind = 0;
    uint8_t m_nReserved = 0;
    uint16_t m_nTick = 0;
    uint16_t m_nIndex = 0; // record of the kind's payload pool
};

class MessageStack : public CScriptNetObject
{
public:
    MessageStack();
    ~MessageStack() override;

    bool HasPendingData() const override { return m_nEnd != m_nLastUpdate; }
    const char* GetTypeName() const override { return "MessageStack"; }
    // The whole update is checked before the replica changes: a malformed one (count outside 0 to the
    // room left, unknown kind, short data, a sender that does not own the stack) is refused and logged.
    bool ReadData(IScriptNetMessage& message, bool bFull) override;
    bool WriteData(IScriptNetMessage& message, bool bFull) override;

    void Clear();
    // False (after the "Stack full" boxes) when 4096 entries are held.
    bool Push(uint8_t nKind, uint16_t nTick, const int32_t* pPayload);
    // Null (and a box) on an empty stack. The payload is copied to pPayload (three values) when given.
    const SStackEntry* Peek(int32_t* pPayload = nullptr);
    const SStackEntry* Pop(int32_t* pPayload = nullptr);

    int32_t GetSize() const { return m_nSize; }
    int32_t GetEndOfTickCount() const { return m_nEndOfTicks; }
    // Tick of the next end-of-tick entry; -1 when none is held.
    int32_t GetNextTick() const;
    // Entry at a ring position and its payload (three values).
    const SStackEntry& EntryAt(int32_t nPos) const { return m_aEntries[size_t(nPos & (kStackEntries - 1))]; }
    void PayloadAt(int32_t nPos, int32_t* pPayload) const;

    int32_t m_nCurrent = 0;    // oldest held entry
    int32_t m_nLastUpdate = 0; // first entry not yet written to the network
    int32_t m_nEnd = 0;        // next entry to fill
    int32_t m_nVariadicEnd = 0;
    int32_t m_nIdentifierEnd = 0;
    int32_t m_nStatusEnd = 0;
    int32_t m_nSize = 0;
    int32_t m_nNextTickPos = -1; // ring position of the first end-of-tick entry at or after current
    int32_t m_nEndOfTicks = 0;

private:
    void FindNextTick();

    std::vector<SStackEntry> m_aEntries;
    std::vector<int32_t> m_aVariadic;   // 3 values per record
    std::vector<int32_t> m_aIdentifier; // 2 values per record
    std::vector<int32_t> m_aStatus;     // 2 values per record
};

} // namespace ZorvScript

class ScriptIsSync : public CScriptNetObject
{
public:
    ScriptIsSync();
    const char* GetTypeName() const override { return "ScriptIsSync"; }
    bool ReadData(IScriptNetMessage& message, bool bFull) override;
    bool WriteData(IScriptNetMessage& message, bool bFull) override;

    bool m_bIsSync = false;
};

class ScriptSync : public CScriptNetObject
{
public:
    ScriptSync();
    bool HasPendingData() const override { return m_nTransferState != 0; }
    const char* GetTypeName() const override { return "ScriptSync"; }
    bool ReadData(IScriptNetMessage& message, bool bFull) override;
    bool WriteData(IScriptNetMessage& message, bool bFull) override;

    ScriptIsSync* m_pIsSync = nullptr;
    int32_t m_nSentOffset = 0;
    int32_t m_nReceivedOffset = 0;
    int32_t m_nTransferState = 0; // 0 idle, 1 transferring
};

constexpr uint32_t kScriptStateImageBytes = 204800;

// The state image sent to joining peers: built from the machine (size a multiple of 4) and restored from
// the bytes received. A restore checks the whole image against the machine's tables before it changes
// anything; a bad one is refused with a log line.
bool ScriptWriteStateImage();
bool ScriptRestoreStateImage(const uint8_t* pBytes, uint32_t nSize);
uint8_t* ScriptGetStateImageBuffer();
uint32_t ScriptGetStateImageSize();
void ScriptSetStateImageSize(uint32_t nSize);

// ---- network ticks ----

// At each level's script start: direct mode, ticks 0, arrays created, every stack and is-sync flag cleared.
void ScriptNetReset();
// Level close: destroys the stacks and their network objects.
void ScriptNetFree();
// Closes the produced tick (deferred mode: end-of-tick entry, local stack sent); returns the new tick.
uint16_t ScriptNetEndTick();
// 0 tick applied, 1 interrupted (call again), 2 a stack does not hold the tick yet.
int32_t ScriptNetProcessTick();

void ScriptNetSetDirectMode(bool bDirect);
bool ScriptNetIsDirectMode();
uint16_t ScriptNetGetTickCurrent();
uint16_t ScriptNetGetTickProcessed();
bool ScriptNetIsFrozen();
int32_t ScriptNetGetStackCount();
int32_t ScriptNetGetClientCount();
int32_t ScriptNetGetPartialProcessCount(); // interruptions of the tick being applied
bool ScriptNetIsSlotActive(int32_t nSlot);
int32_t ScriptNetGetEndOfTickCount(int32_t nSlot);
int32_t ScriptNetGetLocalSlot();
ZorvScript::MessageStack* ScriptNetGetStack(int32_t nSlot);
ScriptSync* ScriptNetGetSync(int32_t nSlot);
ScriptIsSync* ScriptNetGetIsSync(int32_t nSlot);

// Queues a message on the local stack (deferred mode) stamped with the current tick.
void ScriptNetQueue(uint8_t nKind, const int32_t* pPayload);
// Pending entries of the local stack of a kind whose payload starts with the given values (nMatch of them).
int32_t ScriptNetCountPending(uint8_t nKind, const int32_t* pPayload, int nMatch);
// Position from the end (1 = newest) of the newest pending entry of the kind in the current tick; 0 none.
int32_t ScriptNetLastPendingPosition(uint8_t nKind, const int32_t* pPayload, int nMatch);
