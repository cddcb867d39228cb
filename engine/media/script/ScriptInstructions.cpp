// The 65 instructions of the script machine. Each handler receives the offset of its instruction, whose
// operand words the run loop has already checked to lie inside the code, and returns the next offset.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/script/ScriptMachine_local.h"

// Each opcode indexes two parallel tables, one of handlers and one of instruction lengths, and a
// handler carries out its instruction on the single shared machine. Numbers live on a 64-bit value
// stack and truth values on a separate boolean stack: comparisons and tests move results from the
// first to the second, and logic and conditional jumps consume them there. Volume and collision
// tests read the loaded program's tables and push booleans. The handler table is empty until
// ScriptFillInstructionTable has run, so that call must come before any dispatch.
ScriptHandler g_aScriptHandlers[kScriptOpcodeCount];

// Words of each instruction including the opcode; 1 for END and the reserved opcode.
const uint8_t g_aScriptOpLength[kScriptOpcodeCount] = {
    1, 1, 1, 2, 2, 2, 2, 1, 1, 1, // 0-9
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 10-19
    1, 1, 2, 2, 3, 2, 3, 1, 2, 2, // 20-29
    2, 2, 2, 2, 3, 2, 2, 3, 3, 2, // 30-39
    2, 2, 2, 1, 3, 3, 3, 1, 2, 2, // 40-49
    2, 2, 2, 2, 3, 3, 3, 1, 2, 2, // 50-59
    4, 2, 1, 1, 2,                // 60-64
};

namespace
{
SScriptMachine& M = g_ScriptMachine;

// k counts words from the opcode itself, so the first operand is 1. The word comes back unsigned;
// a handler that wants a signed number casts it.
inline uint32_t Operand(uint32_t nIp, uint32_t k)
{
    return M.m_Program.m_pCode[nIp + k];
}

// ---- stacks ----

inline bool Push(uint64_t n)
{
    // The top index names the next free slot, so the stack is full when it equals the capacity. A
    // refused push leaves the stack as it was.
    if (M.m_nValueTop >= kScriptStackSlots)
    {
        ScriptFault("value stack overflow (%u slots)", kScriptStackSlots);
        return false;
    }
    M.m_aValues[M.m_nValueTop++] = n;
    return true;
}

// On an empty stack *p is left untouched, so callers initialise their variable and test the
// result.
inline bool Pop(uint64_t* p)
{
    if (M.m_nValueTop == 0)
    {
        ScriptFault("value stack underflow");
        return false;
    }
    *p = M.m_aValues[--M.m_nValueTop];
    return true;
}

// Both values are checked for before either is taken, so a lone value survives an underflow. The
// later push comes off first and becomes b, which keeps operands in written order: push 7, push 2,
// subtract gives 7 - 2 = 5.
inline bool PopTwo(uint64_t* pA, uint64_t* pB)
{
    if (M.m_nValueTop < 2)
    {
        ScriptFault("value stack underflow");
        return false;
    }
    *pB = M.m_aValues[--M.m_nValueTop];
    *pA = M.m_aValues[--M.m_nValueTop];
    return true;
}

// Copies the sign bit upwards, so -1 becomes 64 one bits. Wrapping unsigned addition then works
// for negative numbers: 3 + (-1) wraps round to 2.
inline uint64_t Extend(int32_t n)
{
    return uint64_t(int64_t(n));
}

// Stores exactly 1 or 0; OpNot flips the lowest bit and depends on that.
inline bool PushBool(bool b)
{
    if (M.m_nBoolTop >= kScriptStackSlots)
    {
        ScriptFault("boolean stack overflow (%u slots)", kScriptStackSlots);
        return false;
    }
    M.m_aBools[M.m_nBoolTop++] = b ? 1 : 0;
    return true;
}

inline bool PopBool(bool* p)
{
    if (M.m_nBoolTop == 0)
    {
        ScriptFault("boolean stack underflow");
        return false;
    }
    *p = M.m_aBools[--M.m_nBoolTop] != 0;
    return true;
}

// ---- tables ----

SScriptVolume* Volume(uint32_t n)
{
    // Callers treat null as "push nothing", so after a bad index the boolean stack holds no result
    // for the test.
    if (n >= M.m_Program.m_nVolumeCount)
    {
        ScriptFault("trigger volume %u outside the program (%u)", n, M.m_Program.m_nVolumeCount);
        return nullptr;
    }
    return &M.m_Program.m_pVolumes[n];
}

SScriptCollision* Collision(uint32_t n)
{
    if (n >= M.m_Program.m_nCollisionCount)
    {
        ScriptFault("trigger collision %u outside the program (%u)", n, M.m_Program.m_nCollisionCount);
        return nullptr;
    }
    return &M.m_Program.m_pCollisions[n];
}

// An entry of the list whose instance id is I and whose state has every bit of the mask.
bool HasWith(const SScriptEntry* p, uint32_t nInstance, uint32_t nMask)
{
    // The counter ends the walk after a pool's worth of entries, even if the links form a loop.
    // Every mask bit must be present: state 5 matches mask 4 but not mask 6.
    for (uint32_t n = 0; p && n < kScriptEntryPool; p = p->m_pNext, ++n)
        if (p->m_nInstance == nInstance && (p->m_nState & nMask) == nMask)
            return true;
    return false;
}

// A list with at least one entry, every entry's state having the bit.
bool AllWith(const SScriptEntry* p, uint32_t nBit)
{
    // An empty list answers false, so a volume or collision without entries does not count as one
    // where all have the bit.
    if (!p)
        return false;
    for (uint32_t n = 0; p && n < kScriptEntryPool; p = p->m_pNext, ++n)
        if (!(p->m_nState & nBit))
            return false;
    return true;
}

// ---- handlers ----

uint32_t OpEnd(uint32_t nIp)
{
    // The offset does not advance; the done flag carries the result. OpForEach has to clear it
    // again after its nested runs.
    M.m_bDone = true;
    return nIp;
}

uint32_t OpNop(uint32_t nIp)
{
    return nIp + 1;
}

uint32_t OpPushImmediate(uint32_t nIp)
{
    Push(Extend(int32_t(Operand(nIp, 1))));
    return nIp + 2;
}

uint32_t OpPushConstant(uint32_t nIp)
{
    const uint32_t k = Operand(nIp, 1);
    if (k >= M.m_Program.m_nConstantCount)
        ScriptFault("constant %u outside the table (%u)", k, M.m_Program.m_nConstantCount);
    else
        Push(uint64_t(M.m_Program.m_pConstants[k]));
    return nIp + 2;
}

uint32_t OpPushVariable(uint32_t nIp)
{
    const uint32_t v = Operand(nIp, 1);
    if (v >= M.m_Program.m_nVariableCount)
        ScriptFault("variable %u outside the table (%u)", v, M.m_Program.m_nVariableCount);
    else
        Push(Extend(M.m_Program.m_pVariables[v].m_nValue));
    return nIp + 2;
}

uint32_t OpStoreVariable(uint32_t nIp)
{
    const uint32_t v = Operand(nIp, 1) & kScriptIndexMask;
    uint64_t n = 0;
    if (!Pop(&n))
        return nIp;
    // The value is already popped here, so a bad index still consumes it. kScriptNoVariable is let
    // through the range check on purpose. Only the low 32 bits are stored, which undoes Extend: 64
    // one bits become -1 again.
    if (v != kScriptNoVariable && v >= M.m_Program.m_nVariableCount)
        ScriptFault("variable %u outside the table (%u)", v, M.m_Program.m_nVariableCount);
    else
        ScriptSetVariable(v, int32_t(uint32_t(n)));
    return nIp + 2;
}

// Pops two values and pushes one, with f receiving them in push order. Results wrap modulo 2^64.
// On underflow nothing is pushed, yet the offset still moves on.
template <typename F>
uint32_t Arith(uint32_t nIp, F f)
{
    uint64_t a = 0, b = 0;
    if (PopTwo(&a, &b))
        Push(f(a, b));
    return nIp + 1;
}

uint32_t OpAdd(uint32_t nIp) { return Arith(nIp, [](uint64_t a, uint64_t b) { return a + b; }); }
uint32_t OpSub(uint32_t nIp) { return Arith(nIp, [](uint64_t a, uint64_t b) { return a - b; }); }
uint32_t OpMul(uint32_t nIp) { return Arith(nIp, [](uint64_t a, uint64_t b) { return a * b; }); }

uint32_t OpDiv(uint32_t nIp)
{
    return Arith(nIp, [](uint64_t a, uint64_t b) {
        // A zero divisor still yields a result, so the stack depth after the instruction is the
        // same as for any other division.
        if (b == 0)
        {
            ScriptRefuse("division by zero gives 0");
            return uint64_t(0);
        }
        return a / b;
    });
}

uint32_t OpNegate(uint32_t nIp)
{
    // Works in place, so it needs one value but no free slot. Subtracting from 0 gives the two's
    // complement: 5 becomes 2^64 - 5, whose low 32 bits read as -5.
    if (M.m_nValueTop == 0)
        ScriptFault("value stack underflow");
    else
        M.m_aValues[M.m_nValueTop - 1] = 0 - M.m_aValues[M.m_nValueTop - 1];
    return nIp + 1;
}

uint32_t OpTest(uint32_t nIp)
{
    uint64_t n = 0;
    if (Pop(&n))
        PushBool(n != 0);
    return nIp + 1;
}

// Takes two numbers off the value stack and leaves the answer on the boolean stack, a being the
// earlier push.
template <typename F>
uint32_t Compare(uint32_t nIp, F f)
{
    uint64_t a = 0, b = 0;
    if (PopTwo(&a, &b))
        PushBool(f(a, b));
    return nIp + 1;
}

uint32_t OpEq(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a == b; }); }
uint32_t OpNe(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a != b; }); }
uint32_t OpGt(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a > b; }); }
uint32_t OpGe(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a >= b; }); }
uint32_t OpLt(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a < b; }); }
uint32_t OpLe(uint32_t nIp) { return Compare(nIp, [](uint64_t a, uint64_t b) { return a <= b; }); }

uint32_t OpOr(uint32_t nIp)
{
    // The second pop depends on the first one succeeding, not on the value of b, so both operands
    // leave the stack even when b alone decides the result.
    bool b = false, a = false;
    if (PopBool(&b) && PopBool(&a))
        PushBool(a || b);
    return nIp + 1;
}

uint32_t OpAnd(uint32_t nIp)
{
    bool b = false, a = false;
    if (PopBool(&b) && PopBool(&a))
        PushBool(a && b);
    return nIp + 1;
}

uint32_t OpNot(uint32_t nIp)
{
    if (M.m_nBoolTop == 0)
        ScriptFault("boolean stack underflow");
    else
        M.m_aBools[M.m_nBoolTop - 1] ^= 1;
    return nIp + 1;
}

// The operand is an absolute offset into the code, not a distance from this instruction.
uint32_t OpJump(uint32_t nIp)
{
    return Operand(nIp, 1);
}

// At offset 10 with operand 40, true continues at 12 and false at 40. The boolean is consumed
// either way.
uint32_t OpJumpIfFalse(uint32_t nIp)
{
    bool b = false;
    if (!PopBool(&b))
        return nIp;
    return b ? nIp + 2 : Operand(nIp, 1);
}

// Turns a relative delay into an absolute time: clock 100 and operand 30 arm 130. Nothing waits
// here; the run goes straight on to the next instruction.
uint32_t OpDelay(uint32_t nIp)
{
    ScriptArmDelay(M.m_nClock + Operand(nIp, 1), Operand(nIp, 2));
    return nIp + 3;
}

uint32_t OpSkip(uint32_t nIp)
{
    return nIp + 2;
}

uint32_t OpDuring(uint32_t nIp)
{
    ScriptArmDuring(M.m_nClock + Operand(nIp, 1), Operand(nIp, 2));
    return nIp + 3;
}

uint32_t OpPushClock(uint32_t nIp)
{
    Push(M.m_nClock);
    return nIp + 1;
}

uint32_t OpSendEvent(uint32_t nIp)
{
    SWorldEvent event;
    if (ScriptPopEvent(Operand(nIp, 1), &event))
        ScriptSendEvent(event);
    return nIp + 2;
}

uint32_t OpNative(uint32_t nIp)
{
    // The event is a local of this handler, so the native function must not keep the pointer after
    // it returns.
    SWorldEvent event;
    if (ScriptPopEvent(Operand(nIp, 1), &event))
        M.m_pNative(&event);
    return nIp + 2;
}

// Volume flag tests (29-32, 48, 49).
template <uint16_t kMask>
uint32_t OpVolumeFlag(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
        PushBool((v->m_nFlags & kMask) != 0);
    return nIp + 2;
}

uint32_t OpVolumeQuiet(uint32_t nIp)
{
    // True with no flags at all, or with bit 0 or bit 3 set whatever else is set: 0 and 0x18 pass,
    // 0x10 does not.
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
        PushBool(v->m_nFlags == 0 || (v->m_nFlags & 0x9) != 0);
    return nIp + 2;
}

uint32_t OpVolumeCount(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
        Push(v->m_nEntryCount);
    return nIp + 2;
}

// The loop body starts right after the operands and operand 2 says where to continue afterwards.
// At offset 20 with operand 50, the body runs from 23 once per accepted entry, then the run
// resumes at 50; with no such entry it goes directly to 50.
uint32_t OpForEach(uint32_t nIp)
{
    SScriptVolume* v = Volume(Operand(nIp, 1));
    if (!v)
        return nIp;
    const uint32_t nContinue = Operand(nIp, 2);
    uint32_t n = 0;
    // The next link is read only after the body has run, so the body must leave the current
    // entry's link usable.
    for (const SScriptEntry* p = v->m_pEntries; p && n < kScriptEntryPool; p = p->m_pNext, ++n)
    {
        // Entries with bit 0 set are passed over, the same ones OpVolumeHolds ignores and
        // OpVolumeAllLeft looks for.
        if (p->m_nState & 1u)
            continue;
        // Register 0 is how the body learns its instance. Its earlier value is not put back after
        // the loop.
        M.m_aRegisters[0] = int32_t(p->m_nInstance);
        ScriptRunNested(nIp + 3);
        if (M.m_bAbort)
            return nIp;
    }
    // A body that ends through OpEnd leaves the done flag set; without this reset the enclosing
    // run would look finished too.
    M.m_bDone = false;
    return nContinue;
}

uint32_t OpPushRegister(uint32_t nIp)
{
    const uint32_t r = Operand(nIp, 1);
    if (r > 1)
        ScriptFault("register %u (0 or 1)", r);
    else
        Push(Extend(M.m_aRegisters[r]));
    return nIp + 2;
}

// The register number is checked before the pop, so a bad one leaves the value on the stack,
// unlike OpStoreVariable.
uint32_t OpPopRegister(uint32_t nIp)
{
    const uint32_t r = Operand(nIp, 1);
    uint64_t n = 0;
    if (r > 1)
        ScriptFault("register %u (0 or 1)", r);
    else if (Pop(&n))
        M.m_aRegisters[r] = int32_t(uint32_t(n));
    return nIp + 2;
}

uint32_t OpVolumeHolds(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
    {
        const uint32_t nInstance = Operand(nIp, 2);
        bool b = false;
        const SScriptEntry* p = v->m_pEntries;
        for (uint32_t n = 0; p && n < v->m_nEntryCount; p = p->m_pNext, ++n)
            if (p->m_nInstance == nInstance && !(p->m_nState & 1u))
                b = true;
        PushBool(b);
    }
    return nIp + 3;
}

// Not the negation of OpVolumeHolds, because bit 0 is not looked at here. If instance 7 has a
// single entry with state 1, both instructions push false.
uint32_t OpVolumeLacks(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
    {
        const uint32_t nInstance = Operand(nIp, 2);
        bool b = true;
        const SScriptEntry* p = v->m_pEntries;
        for (uint32_t n = 0; p && n < v->m_nEntryCount; p = p->m_pNext, ++n)
            if (p->m_nInstance == nInstance)
                b = false;
        PushBool(b);
    }
    return nIp + 3;
}

// Collision flag tests (39-42, 51, 52).
template <uint16_t kMask>
uint32_t OpCollisionFlag(uint32_t nIp)
{
    if (SScriptCollision* c = Collision(Operand(nIp, 1)))
        PushBool((c->m_nFlags & kMask) != 0);
    return nIp + 2;
}

uint32_t OpComputedJump(uint32_t nIp)
{
    uint64_t n = 0;
    if (!Pop(&n))
        return nIp;
    // Compared at full width before narrowing, so 2^32 + 5 is refused instead of turning into
    // offset 5.
    if (n >= M.m_Program.m_nCodeSize)
    {
        ScriptFault("computed jump to %llu outside the code", static_cast<unsigned long long>(n));
        return nIp;
    }
    return uint32_t(n);
}

// Order matters: stamps 5 then 6 give true, while 6 then 5 or two equal stamps give false. The
// second volume is looked up only if the first exists, so a bad pair faults once.
uint32_t OpConsecutive(uint32_t nIp)
{
    SScriptVolume* v1 = Volume(Operand(nIp, 1));
    SScriptVolume* v2 = v1 ? Volume(Operand(nIp, 2)) : nullptr;
    if (v2)
        PushBool(v2->m_nChangeStamp - v1->m_nChangeStamp == 1);
    return nIp + 3;
}

// 45, 46: a volume flag bit and the instance with the same entry bit.
template <uint32_t kBit>
uint32_t OpVolumeInstanceBit(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
        PushBool((v->m_nFlags & (1u << kBit)) && HasWith(v->m_pEntries, Operand(nIp, 2), 1u << kBit));
    return nIp + 3;
}

uint32_t OpVolumeAllLeft(uint32_t nIp)
{
    if (SScriptVolume* v = Volume(Operand(nIp, 1)))
        PushBool(AllWith(v->m_pEntries, 1u));
    return nIp + 2;
}

uint32_t OpCollisionAllReleased(uint32_t nIp)
{
    if (SScriptCollision* c = Collision(Operand(nIp, 1)))
        PushBool(AllWith(c->m_pEntries, 4u));
    return nIp + 2;
}

// Only the entries decide here; unlike OpVolumeInstanceBit, the collision's own flags are not
// consulted.
template <uint32_t kBit>
uint32_t OpCollisionInstanceBit(uint32_t nIp)
{
    if (SScriptCollision* c = Collision(Operand(nIp, 1)))
        PushBool(HasWith(c->m_pEntries, Operand(nIp, 2), 1u << kBit));
    return nIp + 3;
}

uint32_t OpCut(uint32_t nIp)
{
    if (!M.m_bCutShown)
    {
        M.m_bCutShown = true;
        MessageBoxPrintf("Emulation du mot cle cut ajournee.\n Vous ne serez plus avertis pour les executions "
                         "ulterieures\n");
    }
    // Pushed on every execution, with or without the message, so that an instruction consuming the
    // result finds one.
    PushBool(false);
    return nIp + 1;
}

uint32_t OpTestState(uint32_t nIp)
{
    const uint32_t o = Operand(nIp, 1);
    uint64_t n = 0;
    if (!Pop(&n))
        return nIp;
    // The index must fit both the program's object count and the state array, whose sizes are held
    // separately. One shared bit is enough: state 6 with mask 4 gives true, with mask 1 false.
    if (o >= M.m_Program.m_nObjectCount || o >= M.m_ObjectState.size())
        ScriptFault("object %u outside the program (%u)", o, M.m_Program.m_nObjectCount);
    else
        PushBool((M.m_ObjectState[o] & uint32_t(n)) != 0);
    return nIp + 2;
}

uint32_t OpClearState(uint32_t nIp)
{
    const uint32_t o = Operand(nIp, 1);
    // An index out of range is passed over silently here, whereas OpTestState faults on it.
    if (o < M.m_Program.m_nObjectCount && o < M.m_ObjectState.size())
        M.m_ObjectState[o] = 0;
    return nIp + 2;
}

uint32_t OpLeftWhileIn(uint32_t nIp)
{
    SScriptVolume* v1 = Volume(Operand(nIp, 1));
    SScriptVolume* v2 = v1 ? Volume(Operand(nIp, 2)) : nullptr;
    if (v2)
    {
        const uint32_t nInstance = Operand(nIp, 3);
        // Three conditions must hold together: the first volume has flag bit 0, the instance has
        // an entry there with bit 0, and it has an entry in the second volume with bit 2.
        PushBool((v1->m_nFlags & 1u) && HasWith(v1->m_pEntries, nInstance, 1u) &&
                 HasWith(v2->m_pEntries, nInstance, 4u));
    }
    return nIp + 4;
}

// The delay comes from the stack, cut to 32 bits, so the word OpDelay reads as operand 2 is
// operand 1 here.
uint32_t OpDelayFromStack(uint32_t nIp)
{
    uint64_t d = 0;
    if (Pop(&d))
        ScriptArmDelay(M.m_nClock + uint32_t(d), Operand(nIp, 1));
    return nIp + 2;
}

uint32_t OpRandom(uint32_t nIp)
{
    uint64_t n = 0;
    // Gives 0 to n - 1, so 6 yields 0 to 5. A limit of 0 is replaced by 1, which avoids dividing
    // by zero and always yields 0.
    if (Pop(&n))
        Push(uint64_t(RandomNext()) % (n ? n : 1));
    return nIp + 1;
}
} // namespace

// A handler's advance must agree with its entry in g_aScriptOpLength: opcode 60 has length 4 and
// OpLeftWhileIn returns nIp + 4. Change both together.
void ScriptFillInstructionTable()
{
    ScriptHandler* t = g_aScriptHandlers;
    // Every slot gets a callable handler first, so an opcode left out below ends the run instead
    // of calling through a null pointer.
    for (uint32_t i = 0; i < kScriptOpcodeCount; ++i)
        t[i] = OpEnd;
    t[0] = OpNop;
    t[1] = OpEnd; // reserved: ends the run
    t[2] = OpEnd;
    t[3] = OpPushImmediate;
    t[4] = OpPushConstant;
    t[5] = OpPushVariable;
    t[6] = OpStoreVariable;
    t[7] = OpAdd;
    t[8] = OpSub;
    t[9] = OpMul;
    t[10] = OpDiv;
    t[11] = OpNegate;
    t[12] = OpTest;
    t[13] = OpEq;
    t[14] = OpNe;
    t[15] = OpGt;
    t[16] = OpGe;
    t[17] = OpLt;
    t[18] = OpLe;
    t[19] = OpOr;
    t[20] = OpAnd;
    t[21] = OpNot;
    t[22] = OpJump;
    t[23] = OpJumpIfFalse;
    t[24] = OpDelay;
    t[25] = OpSkip;
    t[26] = OpDuring;
    t[27] = OpPushClock;
    t[28] = OpSendEvent;
    t[29] = OpVolumeFlag<1u << 5>;
    t[30] = OpVolumeQuiet;
    t[31] = OpVolumeFlag<1u << 4>;
    t[32] = OpVolumeFlag<1u << 3>;
    t[33] = OpVolumeCount;
    t[34] = OpForEach;
    t[35] = OpPushRegister;
    t[36] = OpPopRegister;
    t[37] = OpVolumeHolds;
    t[38] = OpVolumeLacks;
    t[39] = OpCollisionFlag<1u << 5>;
    t[40] = OpCollisionFlag<1u << 4>;
    t[41] = OpCollisionFlag<1u << 6>;
    t[42] = OpCollisionFlag<1u << 3>;
    t[43] = OpComputedJump;
    t[44] = OpConsecutive;
    // These templates take a bit number, while the flag tests take a mask: 1 here means the bit of
    // value 2.
    t[45] = OpVolumeInstanceBit<1>;
    t[46] = OpVolumeInstanceBit<0>;
    t[47] = OpEnd;
    t[48] = OpVolumeFlag<1u << 6>;
    t[49] = OpVolumeFlag<1u << 2>;
    t[50] = OpVolumeAllLeft;
    t[51] = OpCollisionFlag<1u << 8>;
    t[52] = OpCollisionFlag<1u << 0>;
    t[53] = OpCollisionAllReleased;
    t[54] = OpCollisionInstanceBit<1>;
    t[55] = OpCollisionInstanceBit<2>;
    t[56] = OpCollisionInstanceBit<0>;
    t[57] = OpCut;
    t[58] = OpTestState;
    t[59] = OpClearState;
    t[60] = OpLeftWhileIn;
    t[61] = OpDelayFromStack;
    t[62] = OpRandom;
    t[63] = OpEnd;
    t[64] = OpNative;
}
