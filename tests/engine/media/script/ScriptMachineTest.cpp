// Script machine: wakes, timers, world events, the instruction set and the faults that end a run.
#include "ScriptTestUtil.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"

using namespace scripttest;

namespace
{
// Filled by the callback below. It lives at file scope and outlasts a test, so a test that counts
// native calls clears it first.
std::vector<SWorldEvent> s_Native;
void CatchNative(const SWorldEvent* p)
{
    s_Native.push_back(*p);
}
} // namespace

// With no program there is no initialisation step to take, and a tick runs no object and lists no
// event, yet it still advances the tick counter.
TEST_F(ScriptTest, EmptyProgramRunsNothing)
{
    ScriptSetProgram(nullptr);
    ScriptInit();
    EXPECT_FALSE(ScriptInitNextObject());
    const uint32_t nTick = ScriptGetTickCounter();
    EXPECT_EQ(TickAt(20), 0);
    EXPECT_EQ(ScriptGetEventCount(), 0u);
    EXPECT_EQ(ScriptGetTickCounter(), nTick + 1);
}

// Each object appends its own index to the log as a decimal digit, so the number in the variable
// is the order of the runs: 753 means 7, then 5, then 3.
TEST_F(ScriptTest, WokenObjectsRunOnceHigherIndexFirst)
{
    CScriptAssembler a;
    const uint32_t log = a.AddVariable(0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        a.BeginObject();
        a.BeginReaction();
        AppendDigit(a, log, i);
        a.EndObject();
    }
    Start(a);
    for (int k = 0; k < 5; ++k)
        ScriptSetObjectBits(5, 1u << k); // five wakes of object 5
    ScriptSetObjectBits(3, 1);
    ScriptSetObjectBits(7, 1);
    ScriptSetObjectBits(7, 1); // no change: no wake
    // Several changes to one object before a tick collapse into one run: five new bits on object
    // 5, one on 3 and one on 7 give 3 runs, not 7.
    EXPECT_EQ(TickAt(20), 3);
    EXPECT_EQ(ScriptGetVariable(log), 753);
    EXPECT_EQ(TickAt(40), 0);
}

TEST_F(ScriptTest, WakeDuringTickRunsNextTick)
{
    CScriptAssembler a;
    const uint32_t log = a.AddVariable(0);
    const uint32_t trigger = a.AddVariable(0, {1});
    a.BeginObject(); // 0: sets the variable object 1 depends on
    a.BeginReaction();
    AppendDigit(a, log, 1);
    // The STORE wakes object 1 while the tick is already running object 0. That wake is kept for
    // the next tick, which takes the log from 1 to 1 * 10 + 2 = 12.
    a.Op(PUSH, {5}).Op(STORE, {trigger});
    a.EndObject();
    a.BeginObject(); // 1
    a.BeginReaction();
    AppendDigit(a, log, 2);
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    EXPECT_EQ(TickAt(20), 1);
    EXPECT_EQ(ScriptGetVariable(log), 1);
    EXPECT_EQ(TickAt(40), 1);
    EXPECT_EQ(ScriptGetVariable(log), 12);
}

TEST_F(ScriptTest, SettingAVariableAlwaysWakesAndNoVariableDoesNothing)
{
    CScriptAssembler a;
    const uint32_t count = a.AddVariable(0);
    const uint32_t watched = a.AddVariable(7, {0});
    a.BeginObject();
    a.BeginReaction();
    a.Op(LOAD, {count}).Op(PUSH, {1}).Op(ADD).Op(STORE, {count});
    a.EndObject();
    Start(a);
    ScriptSetVariable(watched, 7); // same value: still wakes
    EXPECT_EQ(TickAt(20), 1);
    ScriptSetVariable(kScriptNoVariable, 3);
    EXPECT_EQ(TickAt(40), 0);
    EXPECT_EQ(ScriptGetVariable(count), 1);
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 0u);
}

// Each body appends a digit, so the log gives the firing order. Its END is needed, or the run
// would carry on into the code of the next label.
TEST_F(ScriptTest, DelaysFireAtTheirDueTicksLastArmedFirst)
{
    CScriptAssembler a;
    const uint32_t log = a.AddVariable(0);
    a.BeginObject();
    a.OpLabel(DELAY, {40}, "one");
    a.OpLabel(DELAY, {40}, "two");
    a.OpLabel(DELAY, {60}, "three");
    a.BeginReaction();
    a.EndObject();
    a.Label("one");
    AppendDigit(a, log, 1);
    a.Op(END);
    a.Label("two");
    AppendDigit(a, log, 2);
    a.OpLabel(DELAY, {0}, "four"); // due at once: runs in the same pass
    a.Op(END);
    a.Label("three");
    AppendDigit(a, log, 3);
    a.Op(END);
    a.Label("four");
    AppendDigit(a, log, 4);
    a.Op(END);
    Start(a);
    EXPECT_EQ(ScriptGetCounters().m_nPendingDelays, 0u); // counted at the tick
    TickAt(20);
    EXPECT_EQ(ScriptGetVariable(log), 0);
    EXPECT_EQ(ScriptGetCounters().m_nPendingDelays, 3u);
    TickAt(40);
    // At clock 40 both "one" and "two" are due. "two" was armed later and goes first, its zero
    // delay "four" is then the newest and goes next, and "one" comes last: 2, 4, 1.
    EXPECT_EQ(ScriptGetVariable(log), 241);
    TickAt(60);
    EXPECT_EQ(ScriptGetVariable(log), 2413);
    EXPECT_EQ(ScriptGetCounters().m_nPendingDelays, 0u);
}

TEST_F(ScriptTest, DuringRunsUntilItsEndThenOnceMore)
{
    CScriptAssembler a;
    const uint32_t count = a.AddVariable(0);
    a.BeginObject();
    a.OpLabel(DURING, {40}, "body"); // end time 40
    a.BeginReaction();
    a.EndObject();
    a.Label("body");
    a.Op(LOAD, {count}).Op(PUSH, {1}).Op(ADD).Op(STORE, {count}).Op(END);
    Start(a);
    const int nExpected[] = {1, 2, 3, 4, 4}; // clocks 0, 20, 40 (<= end), 60 (once more), 80
    for (int i = 0; i < 5; ++i)
    {
        TickAt(uint32_t(20 * i));
        EXPECT_EQ(ScriptGetVariable(count), nExpected[i]) << "tick at " << 20 * i;
    }
    // The extra run at 60 is the last. The during then leaves the active list, so the tick at 80
    // keeps the count at 4.
    EXPECT_EQ(ScriptGetCounters().m_nActiveDurings, 0u);
}

TEST_F(ScriptTest, CancelObjectDelaysRemovesOnlyThatObjects)
{
    CScriptAssembler a;
    const uint32_t log = a.AddVariable(0);
    for (uint32_t i = 0; i < 2; ++i)
    {
        a.BeginObject();
        a.OpLabel(DELAY, {20}, "d" + std::to_string(i));
        a.BeginReaction();
        a.EndObject();
        a.Label("d" + std::to_string(i));
        AppendDigit(a, log, i + 1);
        a.Op(END);
    }
    Start(a);
    ScriptCancelObjectDelays(0);
    TickAt(20);
    // Only object 1's digit is there; a surviving delay of object 0 would have added a 1 beside
    // it.
    EXPECT_EQ(ScriptGetVariable(log), 2);
}

TEST_F(ScriptTest, FullDelayPoolShowsItsMessageAndDropsTheDelay)
{
    CScriptAssembler a;
    a.BeginObject();
    a.Op(PUSH, {0}).Op(RPOP, {1}); // init block: arms 999 delays through a counted loop on register 1
    a.Label("loop");
    // Opcode 17 compares the two top values and leaves a boolean for JF, which exits the loop once
    // register 1 reaches 999.
    a.Op(RPUSH, {1}).Op(PUSH, {999}).Op(17 /* < */);
    a.OpLabel(JF, {}, "done");
    a.OpLabel(DELAY, {100}, "target");
    a.Op(RPUSH, {1}).Op(PUSH, {1}).Op(ADD).Op(RPOP, {1});
    a.OpLabel(JMP, {}, "loop");
    a.Label("done");
    a.BeginReaction();
    a.EndObject();
    a.Label("target");
    a.Op(END);
    Start(a);
    // The counters are refreshed by a tick, and clock 0 is before the due time of 100, so no delay
    // has fired when they are read.
    TickAt(0);
    // The loop asks for 999 delays and 998 are held, so one request was dropped.
    EXPECT_EQ(ScriptGetCounters().m_nPendingDelays, 998u);
    EXPECT_TRUE(m_Boxes.Saw("Maximum MAX_DELAY =1000"));
}

TEST_F(ScriptTest, WorldEventsAndNativeCalls)
{
    s_Native.clear();
    ScriptSetNativeCallback(CatchNative);
    CScriptAssembler a;
    a.BeginObject();
    a.BeginReaction();
    // SEND's operand counts the values it takes, the identifier included and pushed first: 3 means
    // event 1701 with two arguments. NATIVE {2} is likewise identifier 77 with one argument.
    a.Op(PUSH, {1701}).Op(PUSH, {4}).Op(PUSH, {uint32_t(-2)}).Op(SEND, {3});
    a.Op(PUSH, {77}).Op(PUSH, {9}).Op(NATIVE, {2});
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    TickAt(20);
    ASSERT_EQ(ScriptGetEventCount(), 1u);
    const SWorldEvent* e = ScriptGetEvent(0);
    EXPECT_EQ(e->m_nId, 1701u);
    EXPECT_EQ(e->m_nArgCount, 2u);
    EXPECT_EQ(e->m_aArgs[0], 4u);
    EXPECT_EQ(e->m_aArgs[1], ~uint64_t(1)); // sign-extended -2
    ASSERT_EQ(s_Native.size(), 1u);
    EXPECT_EQ(s_Native[0].m_nId, 77u);
    // The native call went to the callback, not into the event list, so it is not counted here.
    EXPECT_EQ(ScriptGetCounters().m_nEventsLastTick, 1u);
    EXPECT_EQ(ScriptGetValueDepth(), 0u);
    EXPECT_EQ(ScriptGetEvent(1), nullptr);
}

// The loop uses its index as the event identifier, so an event that was not overwritten carries
// its own position in the list.
TEST_F(ScriptTest, FullEventListRefusesTheNewEvent)
{
    CScriptAssembler a;
    a.BeginObject();
    a.BeginReaction();
    a.Op(PUSH, {0}).Op(RPOP, {1});
    a.Label("loop");
    a.Op(RPUSH, {1}).Op(PUSH, {2049}).Op(17);
    a.OpLabel(JF, {}, "done");
    a.Op(RPUSH, {1}).Op(SEND, {1});
    a.Op(RPUSH, {1}).Op(PUSH, {1}).Op(ADD).Op(RPOP, {1});
    a.OpLabel(JMP, {}, "loop");
    a.Label("done");
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    TickAt(20);
    ASSERT_EQ(ScriptGetEventCount(), kScriptMaxEvents);
    EXPECT_EQ(ScriptGetEvent(kScriptMaxEvents - 1)->m_nId, kScriptMaxEvents - 1); // not overwritten
    EXPECT_TRUE(m_Boxes.Saw("Trop de mesages"));
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 1u);
}

// Reaction code of one object evaluated in a tick; returns the variable 0 it stored.
class ScriptInstructionTest : public ScriptTest
{
protected:
    // Runs one instruction sequence as the reaction of a single object. Variable 0 starts at 0, so
    // a result of 0 can also mean that the sequence never reached its STORE.
    int32_t Eval(std::initializer_list<std::initializer_list<uint32_t>> code)
    {
        CScriptAssembler a;
        a.AddVariable(0);
        a.BeginObject();
        a.BeginReaction();
        for (const auto& ins : code)
        {
            // Each inner list is one instruction, opcode first. Its words are emitted one by one
            // with no label to resolve, so a jump target must be written as an absolute word
            // index.
            std::vector<uint32_t> w(ins);
            a.Op(w[0], {});
            for (size_t i = 1; i < w.size(); ++i)
                a.Op(w[i], {}); // operand words follow the opcode
        }
        a.EndObject();
        Start(a, false);
        ScriptSetObjectBits(0, 1);
        TickAt(20);
        return ScriptGetVariable(0);
    }
};

// The reaction starts at word 3. In the first case the two PUSH take words 3 to 6, GT 7, JF 8 and
// 9, PUSH 10 and 11, STORE 12 and 13, so target 14 skips the store. An instruction added before
// the jump means recounting.
TEST_F(ScriptInstructionTest, ArithmeticAndComparisons)
{
    struct Case
    {
        const char* pName;
        std::initializer_list<std::initializer_list<uint32_t>> code;
        // Comparison and division read the 32-bit values as unsigned: -1 is 4294967295, which is
        // above 5, and 7 divided by it is 0. Adding 1 to 0x7FFFFFFF wraps to 0x80000000, which is
        // INT32_MIN as a signed value.
        int32_t nExpected;
    };
    // Comparisons leave a boolean: "JF over a store of 1" turns it into 0 or 1 in variable 0.
    const Case cases[] = {
        {"-1 > 5 unsigned", {{PUSH, uint32_t(-1)}, {PUSH, 5}, {GT}, {JF, 14}, {PUSH, 1}, {STORE, 0}}, 1},
        {"7 / -1 unsigned", {{PUSH, 7}, {PUSH, uint32_t(-1)}, {DIV}, {STORE, 0}}, 0},
        {"7 / 0 gives 0", {{PUSH, 7}, {PUSH, 0}, {DIV}, {STORE, 0}}, 0},
        {"wrapping add", {{PUSH, 0x7FFFFFFF}, {PUSH, 1}, {ADD}, {STORE, 0}}, INT32_MIN},
        {"negate", {{PUSH, 5}, {NEG}, {STORE, 0}}, -5},
        {"random mod 0", {{PUSH, 0}, {RAND}, {STORE, 0}}, 0},
        {"clock", {{CLOCK}, {STORE, 0}}, 20},
    };
    for (const Case& c : cases)
    {
        // The test framework has already called SetUp, so each case tears down first and sets up
        // again. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        EXPECT_EQ(Eval(c.code), c.nExpected) << c.pName;
    }
}

// Where a case ends in PUSH 9 and STORE 0, a run that went on after the fault would leave 9 in
// variable 0. The expected 0 shows that it stopped.
TEST_F(ScriptInstructionTest, FaultsEndTheRunWithALogLine)
{
    struct Case
    {
        const char* pName;
        std::initializer_list<std::initializer_list<uint32_t>> code;
        const char* pFault;
    };
    // SEND with 12 takes the identifier and eleven arguments, and the fault text quotes the 12.
    // JMP 3 targets the reaction's own first word, so it repeats until the machine gives up on the
    // run.
    const Case cases[] = {
        {"value underflow", {{ADD}, {PUSH, 9}, {STORE, 0}}, "underflow"},
        {"boolean underflow", {{JF, 2}, {PUSH, 9}, {STORE, 0}}, "underflow"},
        {"unknown variable", {{LOAD, 40}, {PUSH, 9}, {STORE, 0}}, "variable 40"},
        {"unknown constant", {{PUSHK, 3}, {PUSH, 9}, {STORE, 0}}, "constant 3"},
        {"unknown volume", {{VCOUNT, 2}, {PUSH, 9}, {STORE, 0}}, "volume 2"},
        {"bad register", {{RPUSH, 2}, {PUSH, 9}, {STORE, 0}}, "register 2"},
        {"eleven arguments", {{PUSH, 1}, {SEND, 12}, {PUSH, 9}, {STORE, 0}}, "world event with 12"},
        {"computed jump outside", {{PUSH, 100000}, {CJMP}, {PUSH, 9}, {STORE, 0}}, "outside the code"},
        {"endless loop", {{JMP, 3}}, "did not end"},
        {"reserved opcode ends", {{RSV}, {PUSH, 9}, {STORE, 0}}, ""},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        EXPECT_EQ(Eval(c.code), 0) << c.pName;
        EXPECT_NE(std::string(ScriptGetLastFault()).find(c.pFault), std::string::npos)
            << c.pName << ": " << ScriptGetLastFault();
        EXPECT_EQ(ScriptGetCounters().m_nFaults, c.pFault[0] ? 1u : 0u) << c.pName;
    }
}

TEST_F(ScriptTest, StackOverflowEndsTheRun)
{
    CScriptAssembler a;
    const uint32_t v = a.AddVariable(0);
    a.BeginObject();
    a.BeginReaction();
    a.Label("loop");
    a.Op(PUSH, {1});
    a.OpLabel(JMP, {}, "loop");
    a.Op(STORE, {v});
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    TickAt(20);
    EXPECT_NE(std::string(ScriptGetLastFault()).find("value stack overflow"), std::string::npos);
    // The fault ends the run but does not unwind the stack, so the depth stays at its limit.
    EXPECT_EQ(ScriptGetValueDepth(), kScriptStackSlots);
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 1u);
}

TEST_F(ScriptTest, CutShowsItsMessageOnce)
{
    CScriptAssembler a;
    a.BeginObject();
    a.BeginReaction();
    a.Op(CUT).Op(CUT).Op(21).Op(20); // false, not false -> true; and -> false
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    TickAt(20);
    // A different bit from the first wake, because setting one that is already set changes nothing
    // and wakes nobody.
    ScriptSetObjectBits(0, 2);
    TickAt(40);
    int nShown = 0;
    for (const std::string& s : m_Boxes.m_Texts)
        nShown += s.find("Emulation du mot cle cut") != std::string::npos;
    EXPECT_LE(nShown, 1); // once per process
    // Each run pushes two booleans and the "and" folds them into one, which stays behind. The
    // boolean stack is not emptied between ticks, so two runs leave 2.
    EXPECT_EQ(ScriptGetBoolDepth(), 2u);
}

// ScriptInit runs the initialisation code and keeps the variable's value but leaves no event in
// the list. The event appears only when the object's own step is taken.
TEST_F(ScriptTest, InitialisationPassesLeaveNothingBehind)
{
    CScriptAssembler a;
    const uint32_t v = a.AddVariable(0);
    a.BeginObject();
    a.Op(PUSH, {42}).Op(STORE, {v}).Op(PUSH, {1500}).Op(SEND, {1}).OpLabel(DELAY, {20}, "d");
    a.BeginReaction();
    a.EndObject();
    a.Label("d");
    a.Op(END);
    ASSERT_TRUE(a.Finish(m_Data));
    ScriptSetProgram(m_Data.GetProgram());
    ScriptInit();
    EXPECT_EQ(ScriptGetVariable(v), 42);
    EXPECT_EQ(ScriptGetEventCount(), 0u);
    EXPECT_EQ(m_Data.m_Code[0], uint32_t(JMP)); // the entry jump is back
    ASSERT_TRUE(ScriptInitNextObject());
    EXPECT_EQ(ScriptGetEventCount(), 1u); // kept for the shell
    ScriptClearEvents();
    EXPECT_FALSE(ScriptInitNextObject());
    TickAt(20);
    EXPECT_EQ(ScriptGetCounters().m_nDelaysRun > 0, true);
}

// The shell dispatches each initialisation step's world events before the next step: a variable they set (a
// sound handle stored by the sound manager) wakes its reaction at the first tick, even when more objects are
// initialised after it; the wakes an initialisation block raises itself are still dropped.
TEST_F(ScriptTest, AVariableSetWhileTheShellDispatchesAnInitStepWakesItsReaction)
{
    CScriptAssembler a;
    // The object's index is needed before the variable is declared, since the variable's list
    // names the objects that a write to it wakes.
    const uint32_t nWaiter = a.BeginObject();
    const uint32_t nHandle = a.AddVariable(0, {nWaiter}), nSeen = a.AddVariable(0);
    a.Op(PUSH, {1701}).Op(SEND, {1});
    a.BeginReaction();
    a.Op(LOAD, {nHandle}).Op(STORE, {nSeen}); // the reaction copies the handle
    a.EndObject();
    const uint32_t nSelfWaker = a.BeginObject();
    const uint32_t nOwn = a.AddVariable(0, {nSelfWaker}), nRuns = a.AddVariable(0);
    a.Op(PUSH, {5}).Op(STORE, {nOwn}); // wakes itself during its initialisation
    a.BeginReaction();
    a.Op(LOAD, {nRuns}).Op(PUSH, {1}).Op(ADD).Op(STORE, {nRuns});
    a.EndObject();
    ASSERT_TRUE(a.Finish(m_Data));
    ScriptSetProgram(m_Data.GetProgram());
    ScriptInit();
    ASSERT_TRUE(ScriptInitNextObject());
    ASSERT_EQ(ScriptGetEventCount(), 1u);
    ScriptClearEvents();
    ScriptSetVariable(nHandle, 77); // the dispatch of 1701 stores the sound's handle
    // This step runs the second object's block, whose STORE wakes that same object. Dropping that
    // wake must not drop the one the first object got from the call above.
    ASSERT_TRUE(ScriptInitNextObject());
    ScriptClearEvents();
    EXPECT_FALSE(ScriptInitNextObject());
    TickAt(1);
    EXPECT_EQ(ScriptGetVariable(nSeen), 77) << "the waiter's reaction ran at the first tick";
    EXPECT_EQ(ScriptGetVariable(nRuns), 0) << "a wake raised by an initialisation block itself is dropped";
}

TEST_F(ScriptTest, StatisticsFollowTheirLevel)
{
    ScriptSetProgram(nullptr);
    ScriptInit();
    const int nLines[] = {0, 4, 9};
    for (int nLevel = 0; nLevel <= 2; ++nLevel)
    {
        // Empties the log so that lines printed at the previous level are not counted again.
        ScreenLogReset(true);
        ScriptSetStatisticsLevel(nLevel);
        TickAt(20);
        int n = 0;
        std::string last;
        while (const char* p = ScreenLogNext())
        {
            ++n;
            last = p;
        }
        EXPECT_EQ(n, nLines[nLevel]) << nLevel;
        if (nLevel == 2)
        {
            EXPECT_EQ(last, "NbFreelements 500/500");
        }
    }
    ScriptSetStatisticsLevel(0);
    ScreenLogReset(true);
}

// The same counted loop as for the delays, with 499 requests and 498 held. Unlike a full delay
// pool, this one shows no message box: the request is simply lost.
TEST_F(ScriptTest, FullDuringPoolDropsTheDuringSilently)
{
    CScriptAssembler a;
    a.BeginObject();
    a.Op(PUSH, {0}).Op(RPOP, {1});
    a.Label("loop");
    a.Op(RPUSH, {1}).Op(PUSH, {499}).Op(17);
    a.OpLabel(JF, {}, "done");
    a.OpLabel(DURING, {100}, "target");
    a.Op(RPUSH, {1}).Op(PUSH, {1}).Op(ADD).Op(RPOP, {1});
    a.OpLabel(JMP, {}, "loop");
    a.Label("done");
    a.BeginReaction();
    a.EndObject();
    a.Label("target");
    a.Op(END);
    Start(a);
    // The end time is 100, so a tick at clock 0 leaves the durings active and they can be counted.
    TickAt(0);
    EXPECT_EQ(ScriptGetCounters().m_nActiveDurings, 498u);
    EXPECT_TRUE(m_Boxes.m_Texts.empty());
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 0u);
}
