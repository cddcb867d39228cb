#pragma once
// The level-script machine: script objects that wake when a variable, a trigger volume or collision, or a
// bit of their state word changes, or when a timer falls due, and answer by setting variables and state
// bits, arming timers and sending world events to the shell. One machine per process, main thread only;
// it advances in ticks of 0.2 s of game time driven by the shell.
//
// The program tables are supplied by whoever loads the level's script (ScriptProgram.h) and stay theirs;
// the machine keeps the per-object working arrays. Every fault of a program (stack depth, bad index, more
// than 10 event arguments, a jump or an operand outside the code, a run that never ends) ends the run
// with a log line; division by zero gives 0.
#include <cstdint>

struct SWorldEvent;

constexpr uint32_t kScriptOpcodeCount = 65;
constexpr uint32_t kScriptStackSlots = 100;
constexpr uint32_t kScriptWakeListSize = 1000;
constexpr uint32_t kScriptDelayPool = 1000;  // two records are the list's sentinels
constexpr uint32_t kScriptDuringPool = 500;  // idem
constexpr uint32_t kScriptMaxEvents = 2048;
constexpr uint32_t kScriptEntryPool = 500;
constexpr uint32_t kScriptNoVariable = 0xFFFFFF;
constexpr uint32_t kScriptIndexMask = 0xFFFFFF; // object, variable, volume and instance numbers

struct SScriptVariable
{
    int32_t m_nValue = 0;
    uint32_t m_nDependentCount = 0;
    const uint32_t* m_pDependents = nullptr; // object indices woken when the variable is set
};

// One occupant of a trigger volume or collision; from the machine's pool of 500.
struct SScriptEntry
{
    SScriptEntry* m_pNext = nullptr;
    uint32_t m_nInstance = ~0u; // low 24 bits of the world instance id
    uint32_t m_nState = ~0u;    // entry-state bits
};

struct SScriptVolume
{
    uint16_t m_nEntryCount = 0;
    uint16_t m_nFlags = 0;
    uint32_t m_nChangeStamp = 0; // tick of the last Enter, In, PersoEnter or PersoIn
    uint32_t m_nDependentCount = 0;
    const uint32_t* m_pDependents = nullptr;
    SScriptEntry* m_pEntries = nullptr; // newest first
};

struct SScriptCollision
{
    uint16_t m_nEntryCount = 0;
    uint16_t m_nFlags = 0;
    uint32_t m_nDependentCount = 0;
    const uint32_t* m_pDependents = nullptr;
    SScriptEntry* m_pEntries = nullptr;
};

// The tables of a level's script program. The code is writable: the initialisation passes patch each
// object's entry jump for the time of a run and put it back.
struct SScriptProgram
{
    uint32_t* m_pCode = nullptr;
    uint32_t m_nCodeSize = 0; // words
    const uint32_t* m_pObjectEntries = nullptr; // ascending code offsets, one per object
    uint32_t m_nObjectCount = 0;
    SScriptVariable* m_pVariables = nullptr;
    uint32_t m_nVariableCount = 0;
    SScriptVolume* m_pVolumes = nullptr;
    uint32_t m_nVolumeCount = 0;
    SScriptCollision* m_pCollisions = nullptr;
    uint32_t m_nCollisionCount = 0;
    const int64_t* m_pConstants = nullptr;
    uint32_t m_nConstantCount = 0;
    const char* const* m_ppTexts = nullptr; // the texts that text references name (data paths, helper names)
    uint32_t m_nTextCount = 0;
};

// A text argument of a world event: a constant of the program whose high 32 bits are the text tag and whose
// low 32 bits index the program's texts. Pushed by the constant instruction (opcode 4) and sent as an event
// argument like any value; an immediate (sign-extended from 32 bits) can never carry the tag.
constexpr uint32_t kScriptTextTag = 0x54584554u; // "TEXT"
constexpr int64_t ScriptTextReference(uint32_t nText)
{
    return static_cast<int64_t>((uint64_t(kScriptTextTag) << 32) | nText);
}
constexpr bool ScriptIsTextReference(uint64_t nValue)
{
    return uint32_t(nValue >> 32) == kScriptTextTag;
}
// The running program's text that a reference names; null for any other value, an index past the texts
// or with no program. The shell installs it as the world events' text resolver.
const char* ScriptGetText(uint64_t nReference);

// Installs the program (null: the empty program) and sizes the working arrays from its counts.
void ScriptSetProgram(SScriptProgram* pProgram);
const SScriptProgram& ScriptGetProgram();

// Level load: the dry initialisation pass, then one call per object until false.
void ScriptInit();
bool ScriptInitNextObject();
// Level close: frees the working arrays (the program stays its owner's).
void ScriptFree();

void ScriptSetTime(uint32_t nNow); // hundredths of a second
uint32_t ScriptGetTime();
// One tick; returns the number of objects run.
int32_t ScriptTick();
uint32_t ScriptGetTickCounter();
void ScriptSetTickCounter(uint32_t nTick);

// Outgoing world events since the last clear.
uint32_t ScriptGetEventCount();
const SWorldEvent* ScriptGetEvent(uint32_t nIndex); // null past the count
void ScriptClearEvents();

using ScriptNativeCallback = void (*)(const SWorldEvent* pEvent);
// Returns the previous callback; null installs the no-op.
ScriptNativeCallback ScriptSetNativeCallback(ScriptNativeCallback pCallback);

// Removes every pending delay whose target belongs to the object (low 24 bits).
void ScriptCancelObjectDelays(uint32_t nObject);

// Statistics: level 0 prints nothing (the default), 1 and 2 print to the screen log at each tick.
void ScriptSetStatisticsLevel(int nLevel);
void ScriptPrintStatistics();

// Variables and object state, as messages apply them (indices in their low 24 bits).
void ScriptSetVariable(uint32_t nVariable, int32_t nValue);
int32_t ScriptGetVariable(uint32_t nVariable); // 0 for an unknown variable
void ScriptSetObjectBits(uint32_t nObject, uint32_t nBits);
void ScriptClearObjectBits(uint32_t nObject, uint32_t nBits);
void ScriptClearObjectState(uint32_t nObject);
bool ScriptTestObjectBits(uint32_t nObject, uint32_t nBits);
uint32_t ScriptGetObjectState(uint32_t nObject);
// Index of the object that owns the code offset (0 with no objects).
uint32_t ScriptObjectOfOffset(uint32_t nOffset);

struct SScriptCounters
{
    uint32_t m_nObjectsLastTick = 0;
    uint32_t m_nObjectsTotal = 0;
    uint32_t m_nEventsLastTick = 0;
    uint32_t m_nEventsTotal = 0;
    uint32_t m_nDelaysRun = 0;
    uint32_t m_nDuringsRun = 0;
    uint32_t m_nPendingDelays = 0;
    uint32_t m_nActiveDurings = 0;
    uint32_t m_nFaults = 0; // runs ended by a program fault, refused records
};
const SScriptCounters& ScriptGetCounters();
// Text of the last fault logged by the machine ("" when none).
const char* ScriptGetLastFault();
void ScriptResetFaults();

// Machine registers and stack depths (for diagnostics and tests).
int32_t ScriptGetRegister(int nRegister);
uint32_t ScriptGetValueDepth();
uint32_t ScriptGetBoolDepth();
