// Script machine: runs, wakes, timers, world events, ticks and the initialisation passes.
//
// [SECTION] Faults and timer lists
// [SECTION] Runs
// [SECTION] Wakes, variables and object state
// [SECTION] Timers and world events
// [SECTION] Tick
// [SECTION] Initialisation passes
// [SECTION] Accessors and statistics
#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine_local.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Executes compiled script code, held as 32-bit words, against a single shared machine state that
// the free functions here read and change. A run starts at a code offset and hands each word to
// its handler, which returns the next offset. Runs set variables and object bits, and these put
// objects on a wake list; other runs arm delays and durings or queue world events. A tick runs the
// due delays, then the durings, then the woken objects, under one instruction budget. Callers set
// a program, initialise it, then set the clock before each tick, and collect and clear the world
// events themselves.
SScriptMachine g_ScriptMachine;

namespace
{
// Instructions one outermost run may execute before it is taken for a loop that never ends.
constexpr uint32_t kRunBudget = 1u << 20;
// Instructions all runs of one tick or initialisation call may execute together.
constexpr uint32_t kTickBudget = 1u << 24;
// Nested runs (for-each inside for-each).
constexpr uint32_t kMaxDepth = 16;
// Delays one tick may run (a delay that re-arms itself at once would otherwise never let the tick end).
constexpr uint32_t kMaxDelaysPerTick = 100000;

SScriptMachine& M = g_ScriptMachine;

// Stands in when no callback is set, so that m_pNative is not null after start-up and can be
// called without a test.
void NoNative(const SWorldEvent*) {}

void VLogFault(const char* pFormat, va_list args)
{
    // vsnprintf cuts a message that is too long and still terminates it. The finished text is then
    // logged through "%s", so a percent sign in it is not read as a format.
    std::vsnprintf(M.m_sLastFault, sizeof(M.m_sLastFault), pFormat, args);
    ++M.m_Counters.m_nFaults;
    LogPrintf("Script: %s", M.m_sLastFault);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Faults and timer lists

void ScriptFault(const char* pFormat, ...)
{
    // Only sets flags and returns, so the caller must still leave by itself. m_bDone stops the run
    // loop that sees it first; m_bAbort stays set until the next ScriptRun, so the levels outside
    // a nested run can tell a fault from a normal end.
    va_list args;
    va_start(args, pFormat);
    VLogFault(pFormat, args);
    va_end(args);
    M.m_bDone = true;
    M.m_bAbort = true;
}

void ScriptRefuse(const char* pFormat, ...)
{
    // Logs and counts like ScriptFault but leaves the run flags alone: the one operation is
    // dropped and the script goes on.
    va_list args;
    va_start(args, pFormat);
    VLogFault(pFormat, args);
    va_end(args);
}

// Slots 0 and 1 become the head and tail sentinels, so linking and unlinking need no test for an
// empty list or its ends. The other N - 2 slots form the free list. This drops all armed entries
// without running them.
template <uint32_t N>
void SScriptTimerList<N>::Reset()
{
    m_aPool[0].m_pPrev = nullptr;
    m_aPool[0].m_pNext = &m_aPool[1];
    m_aPool[1].m_pPrev = &m_aPool[0];
    m_aPool[1].m_pNext = nullptr;
    m_pFree = nullptr;
    // Counts down from N - 1 to 2, so that slot 2 ends up on top of the free list and is taken
    // first.
    for (uint32_t i = N; i-- > 2;)
    {
        m_aPool[i].m_pNext = m_pFree;
        m_aPool[i].m_pPrev = nullptr;
        m_pFree = &m_aPool[i];
    }
    m_nCount = 0;
}

// Returns null when the pool is empty. The slot is not yet linked or counted; the caller must fill
// it and pass it to InsertBefore, or it is lost to the pool until Reset.
template <uint32_t N>
SScriptDelay* SScriptTimerList<N>::Take()
{
    SScriptDelay* p = m_pFree;
    if (p)
        m_pFree = p->m_pNext;
    return p;
}

// The entry must be linked and must not be a sentinel, since both neighbours are written to. Its
// m_pNext is reused for the free list, so a loop over the list has to read the next entry before
// calling this.
template <uint32_t N>
void SScriptTimerList<N>::Remove(SScriptDelay* p)
{
    p->m_pPrev->m_pNext = p->m_pNext;
    p->m_pNext->m_pPrev = p->m_pPrev;
    p->m_pPrev = nullptr;
    p->m_pNext = m_pFree;
    m_pFree = p;
    --m_nCount;
}

// pAt may be the tail, which appends, but not the head, which has no predecessor.
template <uint32_t N>
void SScriptTimerList<N>::InsertBefore(SScriptDelay* pAt, SScriptDelay* p)
{
    p->m_pNext = pAt;
    p->m_pPrev = pAt->m_pPrev;
    pAt->m_pPrev->m_pNext = p;
    pAt->m_pPrev = p;
    ++m_nCount;
}

// The template bodies exist only in this file, so other files link against these instantiations. A
// list with another pool size needs its own line here.
template struct SScriptTimerList<kScriptDelayPool>;
template struct SScriptTimerList<kScriptDuringPool>;

namespace
{
// Prepares the machine during static initialisation. It must stay below g_ScriptMachine: objects
// of one file are constructed in order of declaration, and this constructor writes to the machine.
struct SMachineStart
{
    SMachineStart()
    {
        M.m_Delays.Reset();
        M.m_Durings.Reset();
        M.m_pNative = NoNative;
        ScriptFillInstructionTable();
        ScriptResetEntryPool();
    }
} s_MachineStart;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Runs

void ScriptRunNested(uint32_t nIp)
{
    // The outermost run counts as level 1, so 16 levels are allowed and the 17th faults.
    if (M.m_nDepth >= kMaxDepth)
    {
        ScriptFault("runs nested more than %u deep at offset %u", kMaxDepth, nIp);
        return;
    }
    ++M.m_nDepth;
    // Each level starts with the flag clear, and it is set again on every way out. A handler that
    // starts a nested run must therefore clear it if the outer run is to go on.
    M.m_bDone = false;
    const uint32_t* pCode = M.m_Program.m_pCode;
    const uint32_t nSize = M.m_Program.m_nCodeSize;
    for (;;)
    {
        if (nIp >= nSize)
        {
            ScriptFault("offset %u outside the code (%u words)", nIp, nSize);
            break;
        }
        if (M.m_nBudget == 0)
        {
            ScriptFault("run did not end within its instruction budget (at offset %u)", nIp);
            break;
        }
        // Nested runs draw on the same budget as the run around them, so nesting cannot extend a
        // loop beyond its limit.
        --M.m_nBudget;
        const uint32_t nOp = pCode[nIp];
        // A word outside the opcode range ends the run normally, without a fault.
        if (nOp >= kScriptOpcodeCount)
        {
            M.m_bDone = true;
            break;
        }
        // nIp is below nSize here, so the subtraction cannot wrap. With 100 words, an instruction
        // of length 3 at offset 98 has only 2 words left and faults before its handler reads past
        // the end.
        if (g_aScriptOpLength[nOp] > nSize - nIp)
        {
            ScriptFault("instruction %u at offset %u runs past the end of the code", nOp, nIp);
            break;
        }
        nIp = g_aScriptHandlers[nOp](nIp);
        if (M.m_bDone)
            break;
    }
    --M.m_nDepth;
}

// Entry for outermost runs only: it resets the depth, the abort flag and the run budget, which
// would break the accounting of a run already in progress. Handlers use ScriptRunNested instead.
void ScriptRun(uint32_t nOffset)
{
    if (!M.m_Program.m_pCode)
        return;
    if (M.m_nTickBudget == 0)
    {
        if (!M.m_bTickBudgetLogged)
            ScriptRefuse("the tick used its %u instructions; further runs wait for the next tick", kTickBudget);
        M.m_bTickBudgetLogged = true;
        return;
    }
    M.m_bAbort = false;
    // The run gets the smaller of the two limits, and only what it used is charged to the tick. A
    // run of 500 instructions lowers the tick budget by 500; sixteen runs that use their full
    // 1048576 empty it.
    const uint32_t nGiven = M.m_nTickBudget < kRunBudget ? M.m_nTickBudget : kRunBudget;
    M.m_nBudget = nGiven;
    M.m_nDepth = 0;
    ScriptRunNested(nOffset);
    M.m_nTickBudget -= nGiven - M.m_nBudget;
}

namespace
{
void NewTickBudget()
{
    M.m_nTickBudget = kTickBudget;
    M.m_bTickBudgetLogged = false;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Wakes, variables and object state

void ScriptWakeObject(uint32_t nObject)
{
    // Wakes go to the list that the tick is not walking. A full list drops the wake silently;
    // duplicates are accepted here and filtered by ScriptTick.
    uint32_t& nCount = M.m_anWakeCount[M.m_nNextWake];
    if (nCount >= kScriptWakeListSize)
        return;
    M.m_aWake[M.m_nNextWake][nCount++] = nObject;
}

void ScriptWakeDependents(uint32_t nCount, const uint32_t* pDependents)
{
    if (!pDependents)
        return;
    for (uint32_t i = 0; i < nCount; ++i)
        ScriptWakeObject(pDependents[i]);
}

void ScriptSetVariable(uint32_t nVariable, int32_t nValue)
{
    // The mask comes first, so the "no variable" marker is recognised whatever the upper bits
    // hold, and such a write is ignored without a message.
    nVariable &= kScriptIndexMask;
    if (nVariable == kScriptNoVariable)
        return;
    if (nVariable >= M.m_Program.m_nVariableCount)
    {
        ScriptRefuse("variable %u set, the program has %u", nVariable, M.m_Program.m_nVariableCount);
        return;
    }
    SScriptVariable& v = M.m_Program.m_pVariables[nVariable];
    // Dependents are woken on every write, even when the value stays the same. They run later from
    // the wake list, so they see the new value although it is stored after this call.
    ScriptWakeDependents(v.m_nDependentCount, v.m_pDependents);
    v.m_nValue = nValue;
}

int32_t ScriptGetVariable(uint32_t nVariable)
{
    nVariable &= kScriptIndexMask;
    return nVariable < M.m_Program.m_nVariableCount ? M.m_Program.m_pVariables[nVariable].m_nValue : 0;
}

namespace
{
// Masks and checks the index for the functions below, returning null after logging a refusal. The
// pointer is good only until ScriptSetProgram or ScriptFree resizes the array.
uint32_t* ObjectState(uint32_t nObject, const char* pWhat)
{
    nObject &= kScriptIndexMask;
    if (nObject >= M.m_Program.m_nObjectCount || nObject >= M.m_ObjectState.size())
    {
        ScriptRefuse("%s of object %u, the program has %u", pWhat, nObject, M.m_Program.m_nObjectCount);
        return nullptr;
    }
    return &M.m_ObjectState[nObject];
}
} // namespace

void ScriptSetObjectBits(uint32_t nObject, uint32_t nBits)
{
    uint32_t* p = ObjectState(nObject, "set bits");
    // Only a real change wakes the object: with state 5, setting bit 4 does nothing, while setting
    // bit 2 gives 7 and a wake.
    if (p && (*p | nBits) != *p)
    {
        *p |= nBits;
        ScriptWakeObject(nObject & kScriptIndexMask);
    }
}

void ScriptClearObjectBits(uint32_t nObject, uint32_t nBits)
{
    uint32_t* p = ObjectState(nObject, "clear bits");
    if (p && (*p & ~nBits) != *p)
    {
        *p &= ~nBits;
        ScriptWakeObject(nObject & kScriptIndexMask);
    }
}

// Unlike ScriptClearObjectBits, this does not wake the object.
void ScriptClearObjectState(uint32_t nObject)
{
    if (uint32_t* p = ObjectState(nObject, "clear state"))
        *p = 0;
}

bool ScriptTestObjectBits(uint32_t nObject, uint32_t nBits)
{
    uint32_t* p = ObjectState(nObject, "test bits");
    // All the asked bits must be set, not just one of them. An object out of range tests false.
    return p && (*p & nBits) == nBits;
}

uint32_t ScriptGetObjectState(uint32_t nObject)
{
    nObject &= kScriptIndexMask;
    return nObject < M.m_ObjectState.size() ? M.m_ObjectState[nObject] : 0;
}

// Finds the object whose code holds an offset. The entry table must be in ascending order for the
// binary search. With entries 10, 40 and 90, offset 40 gives object 1, offset 95 gives object 2,
// and offset 5 also gives object 2.
uint32_t ScriptObjectOfOffset(uint32_t nOffset)
{
    const uint32_t n = M.m_Program.m_nObjectCount;
    if (n <= 1 || !M.m_Program.m_pObjectEntries)
        return 0;
    const uint32_t* pEntries = M.m_Program.m_pObjectEntries;
    // Last object whose entry is at or before the offset; offsets before the first entry go to the last.
    const uint32_t* p = std::upper_bound(pEntries, pEntries + n, nOffset);
    if (p == pEntries)
        return n - 1;
    return uint32_t(p - pEntries) - 1;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Timers and world events

void ScriptArmDelay(uint32_t nDue, uint32_t nTarget)
{
    if (nTarget >= M.m_Program.m_nCodeSize)
    {
        ScriptFault("delay target %u outside the code", nTarget);
        return;
    }
    SScriptDelay* p = M.m_Delays.Take();
    if (!p)
    {
        MessageBoxPrintf("Trop de delais simultan\xe9s. Maximum MAX_DELAY =%d. ", int(kScriptDelayPool));
        ScriptRefuse("delay pool full, delay to offset %u dropped", nTarget);
        return;
    }
    p->m_nTime = nDue;
    p->m_nTarget = nTarget;
    SScriptDelay* pAt = M.m_Delays.Head()->m_pNext;
    // Keeps the list sorted by due time, so the tick need only look at its front. The strict
    // comparison puts a new delay ahead of those with the same time: in 10, 20, 20 another 20 goes
    // in right after the 10.
    while (pAt != M.m_Delays.Tail() && pAt->m_nTime < nDue)
        pAt = pAt->m_pNext;
    M.m_Delays.InsertBefore(pAt, p);
}

void ScriptArmDuring(uint32_t nEnd, uint32_t nTarget)
{
    if (nTarget >= M.m_Program.m_nCodeSize)
    {
        ScriptFault("during target %u outside the code", nTarget);
        return;
    }
    SScriptDelay* p = M.m_Durings.Take();
    if (!p)
        return; // a full during pool drops the during
    p->m_nTime = nEnd;
    p->m_nTarget = nTarget;
    // Goes in at the front, behind the tick's walk, which is why a during added by a running one
    // is not reached in the same tick.
    M.m_Durings.InsertBefore(M.m_Durings.Head()->m_pNext, p);
}

// Delays do not record who armed them; ownership is worked out from the object whose code contains
// the target offset.
void ScriptCancelObjectDelays(uint32_t nObject)
{
    nObject &= kScriptIndexMask;
    SScriptDelay* p = M.m_Delays.Head()->m_pNext;
    while (p != M.m_Delays.Tail())
    {
        SScriptDelay* pNext = p->m_pNext;
        if (ScriptObjectOfOffset(p->m_nTarget) == nObject)
            M.m_Delays.Remove(p);
        p = pNext;
    }
}

// Takes n values off the stack, the event id deepest and its arguments above it in push order.
// With n = 3 and 5 values on the stack, the id is value 2, the arguments are values 3 and 4, and 2
// values remain. On a fault both the stack and the event are left untouched.
bool ScriptPopEvent(uint32_t n, SWorldEvent* pEvent)
{
    if (n == 0 || n > kWorldEventMaxArgs + 1)
    {
        ScriptFault("world event with %u values (1 to %u)", n, kWorldEventMaxArgs + 1);
        return false;
    }
    if (M.m_nValueTop < n)
    {
        ScriptFault("world event of %u values with %u on the stack", n, M.m_nValueTop);
        return false;
    }
    const uint32_t nBase = M.m_nValueTop - n;
    *pEvent = SWorldEvent{};
    pEvent->m_nId = uint32_t(M.m_aValues[nBase]);
    pEvent->m_nArgCount = n - 1;
    for (uint32_t i = 1; i < n; ++i)
        pEvent->m_aArgs[i - 1] = M.m_aValues[nBase + i];
    M.m_nValueTop = nBase;
    return true;
}

// Events pile up across ticks until ScriptClearEvents or an initialisation empties the list;
// ScriptTick resets only the counter.
void ScriptSendEvent(const SWorldEvent& event)
{
    if (M.m_nEventCount >= kScriptMaxEvents)
    {
        MessageBoxPrintf("Trop de mesages a l'init. Maximum %d. Attendez vous a des mauvaises blagues.",
                         int(kScriptMaxEvents));
        ScriptRefuse("outgoing world-event list full, event %u refused", event.m_nId);
        return;
    }
    M.m_aEvents[M.m_nEventCount++] = event;
    ++M.m_Counters.m_nEventsLastTick;
    ++M.m_Counters.m_nEventsTotal;
}

uint32_t ScriptGetEventCount()
{
    return M.m_nEventCount;
}

const SWorldEvent* ScriptGetEvent(uint32_t nIndex)
{
    return nIndex < M.m_nEventCount ? &M.m_aEvents[nIndex] : nullptr;
}

void ScriptClearEvents()
{
    M.m_nEventCount = 0;
}

// Null puts the empty callback back. The returned one can be passed in again later to restore it.
ScriptNativeCallback ScriptSetNativeCallback(ScriptNativeCallback pCallback)
{
    ScriptNativeCallback pPrevious = M.m_pNative;
    M.m_pNative = pCallback ? pCallback : NoNative;
    return pPrevious;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Tick

void ScriptSetTime(uint32_t nNow)
{
    // Delays and durings are compared with this value directly, and ScriptTick does not advance
    // it.
    M.m_nClock = nNow;
}

uint32_t ScriptGetTime()
{
    return M.m_nClock;
}

// Returns the number of objects run from the wake list; delays and durings are not included.
int32_t ScriptTick()
{
    NewTickBudget();
    M.m_Counters.m_nEventsLastTick = 0;

    ScriptRecordOccupiedVolumes();

    // Due delays, including those armed by these runs that are already due.
    uint32_t nRun = 0;
    while (M.m_Delays.Head()->m_pNext != M.m_Delays.Tail())
    {
        SScriptDelay* p = M.m_Delays.Head()->m_pNext;
        if (p->m_nTime > M.m_nClock)
            break;
        if (nRun++ >= kMaxDelaysPerTick)
        {
            ScriptRefuse("more than %u delays due in one tick; the rest wait for the next tick", kMaxDelaysPerTick);
            break;
        }
        const uint32_t nTarget = p->m_nTarget;
        // The target is copied and the entry freed before the run, because the script may arm a
        // delay that reuses this slot or cancel the delays of its object.
        M.m_Delays.Remove(p);
        ++M.m_Counters.m_nDelaysRun;
        ScriptRun(nTarget);
    }

    // Durings: those added by these runs go to the front and wait for the next tick.
    for (SScriptDelay* p = M.m_Durings.Head()->m_pNext; p != M.m_Durings.Tail();)
    {
        SScriptDelay* pNext = p->m_pNext;
        ++M.m_Counters.m_nDuringsRun;
        ScriptRun(p->m_nTarget);
        // The end is tested after the run, so a during runs once more on the first tick past its
        // end. With end 100 and ticks at 90, 100 and 110 it runs three times and is then removed.
        if (p->m_nTime < M.m_nClock)
            M.m_Durings.Remove(p);
        p = pNext;
    }

    // Objects woken during the previous tick, higher indices first, each once.
    const uint32_t nList = M.m_nNextWake;
    // The lists swap only now, so wakes raised by this tick's delays and durings are also served
    // below, while those raised by the object runs go to the other list and wait for the next
    // tick.
    M.m_nNextWake ^= 1u;
    M.m_anWakeCount[M.m_nNextWake] = 0;
    uint32_t* pList = M.m_aWake[nList];
    const uint32_t nCount = M.m_anWakeCount[nList];
    std::sort(pList, pList + nCount);
    uint32_t nObjects = 0;
    for (uint32_t i = nCount; i-- > 0;)
    {
        const uint32_t nObject = pList[i];
        if (nObject >= M.m_Program.m_nObjectCount || nObject >= M.m_ObjectLastRun.size())
        {
            ScriptRefuse("woken object %u outside the program (%u objects)", nObject, M.m_Program.m_nObjectCount);
            continue;
        }
        // Drops duplicates by the tick number of the last run. A list of 3, 7, 7, 9 runs 9, 7, 3
        // and counts three objects.
        if (M.m_ObjectLastRun[nObject] == M.m_nTick)
            continue;
        M.m_ObjectLastRun[nObject] = M.m_nTick;
        ++nObjects;
        ScriptRun(M.m_Program.m_pObjectEntries[nObject]);
    }
    M.m_anWakeCount[nList] = 0;

    ScriptTriggersEndOfTick();

    ++M.m_nTick;
    M.m_Counters.m_nObjectsLastTick = nObjects;
    M.m_Counters.m_nObjectsTotal += nObjects;
    M.m_Counters.m_nPendingDelays = M.m_Delays.m_nCount;
    M.m_Counters.m_nActiveDurings = M.m_Durings.m_nCount;
    ScriptPrintStatistics();
    return int32_t(nObjects);
}

uint32_t ScriptGetTickCounter()
{
    return M.m_nTick;
}

void ScriptSetTickCounter(uint32_t nTick)
{
    // Objects are marked with the tick number in which they last ran, so one whose mark equals the
    // new number counts as already run in that tick.
    M.m_nTick = nTick;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Initialisation passes

void ScriptSetProgram(SScriptProgram* pProgram)
{
    // Copies the structure but not the tables it points to, so the caller keeps the code,
    // variables, entries and texts alive while the program is set. The code must be writable,
    // since RunInitBlock patches it. Null leaves an empty program.
    M.m_Program = pProgram ? *pProgram : SScriptProgram{};
    M.m_ObjectState.assign(M.m_Program.m_nObjectCount, 0);
    M.m_ObjectLastRun.assign(M.m_Program.m_nObjectCount, 0);
    M.m_anWakeCount[0] = M.m_anWakeCount[1] = 0;
    M.m_nNextInitObject = 0;
    ScriptTriggersResize();
    ScriptResetEntryPool();
}

const SScriptProgram& ScriptGetProgram()
{
    return M.m_Program;
}

const char* ScriptGetText(uint64_t nReference)
{
    if (!ScriptIsTextReference(nReference))
        return nullptr;
    // The low 32 bits of a text reference are the index into the text table.
    const uint32_t nText = uint32_t(nReference);
    return nText < M.m_Program.m_nTextCount && M.m_Program.m_ppTexts ? M.m_Program.m_ppTexts[nText] : nullptr;
}

namespace
{
void EmptyStacks()
{
    M.m_nValueTop = 0;
    M.m_nBoolTop = 0;
}

// Runs the object's initialisation block: its entry jump is replaced by two no-operations for the run.
void RunInitBlock(uint32_t nObject)
{
    const uint32_t nEntry = M.m_Program.m_pObjectEntries[nObject];
    uint32_t* pCode = M.m_Program.m_pCode;
    // Both patched words must lie inside the code: with 100 words, entry 98 is accepted and 99 is
    // refused.
    if (nEntry + 2 > M.m_Program.m_nCodeSize)
    {
        ScriptRefuse("object %u has its entry outside the code", nObject);
        return;
    }
    const uint32_t aSaved[2] = {pCode[nEntry], pCode[nEntry + 1]};
    // Every block starts with a full tick budget, so a long one cannot starve the objects after
    // it.
    NewTickBudget();
    pCode[nEntry] = 0;
    pCode[nEntry + 1] = 0;
    ScriptRun(nEntry);
    // Faults only set flags, so ScriptRun returns here even from a failed block and the entry jump
    // is put back for normal runs.
    pCode[nEntry] = aSaved[0];
    pCode[nEntry + 1] = aSaved[1];
}

// Clears what the initialisation blocks left in the object states, run marks, triggers and stacks.
// Variables are not touched, so the values given to them remain.
void ResetWorkingState()
{
    std::fill(M.m_ObjectLastRun.begin(), M.m_ObjectLastRun.end(), 0u);
    std::fill(M.m_ObjectState.begin(), M.m_ObjectState.end(), 0u);
    ScriptTriggersResetWork();
    EmptyStacks();
}
} // namespace

// Initialises all objects in one call. Events, wakes and timers raised by the blocks are thrown
// away, so the first tick starts with empty lists.
void ScriptInit()
{
    if (M.m_ObjectState.size() != M.m_Program.m_nObjectCount)
        ScriptSetProgram(&M.m_Program);
    M.m_Delays.Reset();
    M.m_Durings.Reset();
    ScriptFillInstructionTable();
    M.m_aRegisters[0] = M.m_aRegisters[1] = 0;
    EmptyStacks();
    for (uint32_t i = 0; i < M.m_Program.m_nObjectCount; ++i)
    {
        RunInitBlock(i);
        M.m_nEventCount = 0;
        M.m_anWakeCount[M.m_nNextWake] = 0;
    }
    ResetWorkingState();
    M.m_nEventCount = 0;
    M.m_Delays.Reset();
    M.m_Durings.Reset();
    // The counts shown between ticks follow the lists just emptied, not the previous run's.
    M.m_Counters.m_nPendingDelays = 0;
    M.m_Counters.m_nActiveDurings = 0;
    M.m_nNextInitObject = 0;
}

// Does the work of one object per call and returns false once none is left. With three objects,
// three calls return true, the third also resets the working state, and the fourth returns false.
// Events and timers raised by the block are kept, unlike in ScriptInit.
bool ScriptInitNextObject()
{
    if (M.m_nNextInitObject >= M.m_Program.m_nObjectCount)
        return false;
    // The wakes that the initialisation block raises itself are dropped; those raised since the previous
    // step, while the shell dispatched its world events (a sound handle stored in the variable a reaction
    // waits on), are kept for the first tick: emptying them too would lose that reaction for good.
    const uint32_t nKept = M.m_anWakeCount[M.m_nNextWake];
    RunInitBlock(M.m_nNextInitObject);
    M.m_anWakeCount[M.m_nNextWake] = nKept;
    if (++M.m_nNextInitObject == M.m_Program.m_nObjectCount)
        ResetWorkingState();
    return true;
}

// Empties the program and all data sized by it; clear alone would keep the vectors' memory. The
// tables the program pointed to are not released here, and the counters, native callback and
// statistics level stay as they are.
void ScriptFree()
{
    M.m_ObjectState.clear();
    M.m_ObjectState.shrink_to_fit();
    M.m_ObjectLastRun.clear();
    M.m_ObjectLastRun.shrink_to_fit();
    M.m_VolumeChangeTick.clear();
    M.m_VolumeChangeTick.shrink_to_fit();
    M.m_CollisionChangeTick.clear();
    M.m_CollisionChangeTick.shrink_to_fit();
    M.m_ChangedVolumes.clear();
    M.m_ChangedVolumes.shrink_to_fit();
    M.m_ChangedCollisions.clear();
    M.m_ChangedCollisions.shrink_to_fit();
    M.m_Program = SScriptProgram{};
    M.m_anWakeCount[0] = M.m_anWakeCount[1] = 0;
    M.m_Delays.Reset();
    M.m_Durings.Reset();
    M.m_nEventCount = 0;
    M.m_nNextInitObject = 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Accessors and statistics

const SScriptCounters& ScriptGetCounters()
{
    return M.m_Counters;
}

// Points into the machine's own buffer, which the next fault or refusal overwrites; copy the text
// to keep it.
const char* ScriptGetLastFault()
{
    return M.m_sLastFault;
}

void ScriptResetFaults()
{
    M.m_Counters.m_nFaults = 0;
    M.m_sLastFault[0] = '\0';
}

int32_t ScriptGetRegister(int nRegister)
{
    return (nRegister == 0 || nRegister == 1) ? M.m_aRegisters[nRegister] : 0;
}

uint32_t ScriptGetValueDepth()
{
    return M.m_nValueTop;
}

uint32_t ScriptGetBoolDepth()
{
    return M.m_nBoolTop;
}

void ScriptSetStatisticsLevel(int nLevel)
{
    M.m_nStatisticsLevel = nLevel;
}

// Called at the end of each tick, after the counters are updated. Level 1 shows the current
// figures, level 2 adds the totals, and anything below 1 shows nothing.
void ScriptPrintStatistics()
{
    if (M.m_nStatisticsLevel < 1)
        return;
    const SScriptCounters& c = M.m_Counters;
    ScreenPrintf("Objets executes %d", int(c.m_nObjectsLastTick));
    ScreenPrintf("Messages en sortie %d", int(c.m_nEventsLastTick));
    ScreenPrintf("Delais en attente %d", int(c.m_nPendingDelays));
    ScreenPrintf("During en cours %d", int(c.m_nActiveDurings));
    if (M.m_nStatisticsLevel < 2)
        return;
    ScreenPrintf("Total des objets executes %d", int(c.m_nObjectsTotal));
    ScreenPrintf("Total de messages sortis %d", int(c.m_nEventsTotal));
    ScreenPrintf("Total des delais executes %d", int(c.m_nDelaysRun));
    ScreenPrintf("Total des during executes %d", int(c.m_nDuringsRun));
    ScreenPrintf("NbFreelements %d/%d", int(M.m_nFreeEntries), int(kScriptEntryPool));
}
