#pragma once
// State of the script machine shared by its source files (main thread only, no locks).
#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/scene/world/WorldEvent.h"

#include <vector>

struct SScriptDelay // also the during record
{
    SScriptDelay* m_pPrev = nullptr;
    SScriptDelay* m_pNext = nullptr;
    uint32_t m_nTime = 0;   // due time (delays) or end time (durings), hundredths of a second
    uint32_t m_nTarget = 0; // code offset to run
};

// A doubly linked list with head and tail sentinels taken from its own pool; free records are chained
// through m_pNext.
template <uint32_t N>
struct SScriptTimerList
{
    SScriptDelay m_aPool[N];
    SScriptDelay* m_pFree = nullptr;
    uint32_t m_nCount = 0;

    SScriptDelay* Head() { return &m_aPool[0]; }
    SScriptDelay* Tail() { return &m_aPool[1]; }
    void Reset();
    SScriptDelay* Take(); // null when no record is free
    void Remove(SScriptDelay* p);
    void InsertBefore(SScriptDelay* pAt, SScriptDelay* p);
};

struct SScriptMachine
{
    SScriptProgram m_Program;

    uint32_t m_nClock = 0;
    uint32_t m_nTick = 1;

    uint64_t m_aValues[kScriptStackSlots] = {};
    uint32_t m_nValueTop = 0; // slots in use
    uint8_t m_aBools[kScriptStackSlots] = {};
    uint32_t m_nBoolTop = 0;
    int32_t m_aRegisters[2] = {0, 0};
    bool m_bDone = false;
    bool m_bAbort = false;   // a fault ends every nested run up to the outermost one
    uint32_t m_nBudget = 0;  // instructions left to the current outermost run
    uint32_t m_nTickBudget = 0; // instructions left to the current tick (or initialisation call)
    bool m_bTickBudgetLogged = false;
    uint32_t m_nDepth = 0;   // nested runs (for-each)

    std::vector<uint32_t> m_ObjectState;
    std::vector<uint32_t> m_ObjectLastRun;

    uint32_t m_aWake[2][kScriptWakeListSize];
    uint32_t m_anWakeCount[2] = {0, 0};
    uint32_t m_nNextWake = 0; // index of the list being filled

    SScriptTimerList<kScriptDelayPool> m_Delays;
    SScriptTimerList<kScriptDuringPool> m_Durings;

    SWorldEvent m_aEvents[kScriptMaxEvents];
    uint32_t m_nEventCount = 0;
    ScriptNativeCallback m_pNative = nullptr;

    SScriptCounters m_Counters;
    uint32_t m_nNextInitObject = 0;
    int m_nStatisticsLevel = 0;
    bool m_bCutShown = false;
    char m_sLastFault[256] = {};

    // Triggers (ScriptTriggers.cpp).
    std::vector<uint32_t> m_VolumeChangeTick;
    std::vector<uint32_t> m_CollisionChangeTick;
    std::vector<uint32_t> m_ChangedVolumes;    // recorded in the current tick
    std::vector<uint32_t> m_ChangedCollisions;
    SScriptEntry m_aEntryPool[kScriptEntryPool];
    SScriptEntry* m_pFreeEntries = nullptr;
    uint32_t m_nFreeEntries = 0;
};

extern SScriptMachine g_ScriptMachine;

// Logs a program fault and ends the current run (every nested level of it).
void ScriptFault(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
// Logs a refusal that does not end a run.
void ScriptRefuse(const char* pFormat, ...) KELVAR_PRINTF(1, 2);

// Runs from the offset until END, a fault or the instruction budget.
void ScriptRun(uint32_t nOffset);
void ScriptRunNested(uint32_t nOffset);
void ScriptWakeObject(uint32_t nObject);
void ScriptWakeDependents(uint32_t nCount, const uint32_t* pDependents);
void ScriptArmDelay(uint32_t nDue, uint32_t nTarget);
void ScriptArmDuring(uint32_t nEnd, uint32_t nTarget);
// Takes n values (id deepest) off the stack into pEvent; false after a fault.
bool ScriptPopEvent(uint32_t n, SWorldEvent* pEvent);
void ScriptSendEvent(const SWorldEvent& event);

// Instruction table (ScriptInstructions.cpp).
using ScriptHandler = uint32_t (*)(uint32_t nIp);
void ScriptFillInstructionTable();
extern ScriptHandler g_aScriptHandlers[kScriptOpcodeCount];
extern const uint8_t g_aScriptOpLength[kScriptOpcodeCount]; // words including the opcode

// Triggers (ScriptTriggers.cpp).
void ScriptTriggersResize();
void ScriptTriggersResetWork();       // change ticks and changed lists
void ScriptResetEntryPool();          // every entry free, every list empty
void ScriptRecordOccupiedVolumes();   // tick step 2
void ScriptTriggersEndOfTick();       // tick step 6
void ScriptRecordVolumeChanged(uint32_t nVolume);
void ScriptRecordCollisionChanged(uint32_t nCollision);
SScriptEntry* ScriptTakeEntry();      // null (logged) when the pool is empty
void ScriptFreeEntry(SScriptEntry* p);
