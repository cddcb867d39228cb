/*
 * Tests the named stopwatches that time the steps of a frame, the registry that finds a set by
 * name, and the frame's lap timer. A step claims the next free stopwatch on its first Start and is
 * matched by its text after that, while the set keeps the caller's pointer, so name strings must
 * outlive their use. The registry is shared by the whole process, so each set a test builds takes
 * a place in it until it is destroyed.
 */
#include "engine/render/frame/handoff/PerfCounterSet.h"

#include "engine/foundation/debug/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(PerfCounterSet, StepsTakeStopwatchesByNameAndRestart)
{
    CPerfCounterSet set("PerfTest_Steps", 4);
    EXPECT_EQ(FindPerfCounterSet("PerfTest_Steps"), &set);
    set.Start("Shadows");
    set.Start("Opaque");
    EXPECT_STREQ(set.GetName(0), "Shadows");
    EXPECT_STREQ(set.GetName(1), "Opaque");
    EXPECT_EQ(set.GetName(2), nullptr);

    // The same step compared as text (another pointer) restarts the same stopwatch.
    std::string again = "Shadows";
    set.Start(again.c_str());
    // Compares pointers, not text: the restart replaced the stored literal with this string's
    // buffer.
    EXPECT_EQ(set.GetName(0), again.c_str());
    EXPECT_EQ(set.GetName(2), nullptr);
    set.Stop("Shadows");
    EXPECT_GE(set.GetMilliseconds(0), 0.0f);
    set.Start("Shadows"); // back to a literal before `again` goes away
}

TEST(PerfCounterSet, FullSetLeavesExtraStepsUntimed)
{
    CPerfCounterSet set("PerfTest_Full", 32);
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i)
        names.push_back("step" + std::to_string(i));
    // Starts only once the vector is complete: growing it would move the strings, and short ones
    // hold their text inside the object, leaving the set with stale pointers.
    for (const std::string& s : names)
        set.Start(s.c_str());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(set.GetName(i), names[i].c_str());
    set.Stop(names[32].c_str()); // untimed: no stopwatch records it
    EXPECT_EQ(set.GetName(32), nullptr);
    // An index outside the set reads as 1 ms, though GetSeconds gives 0 for one.
    EXPECT_FLOAT_EQ(set.GetMilliseconds(32), 1.0f);
    EXPECT_FLOAT_EQ(set.GetMilliseconds(-1), 1.0f);
    EXPECT_DOUBLE_EQ(set.GetSeconds(40), 0.0);
}

TEST(PerfCounterSet, LongNameIsCutAndRegistryRefusesThe65thSet)
{
    const std::string sLong(70, 'n');
    CPerfCounterSet named(sLong.c_str(), 1);
    EXPECT_EQ(std::string(named.GetName()), sLong.substr(0, 63));
    EXPECT_EQ(FindPerfCounterSet(sLong.substr(0, 63).c_str()), &named);
    EXPECT_EQ(FindPerfCounterSet("PerfTest_none"), nullptr);

    std::vector<std::unique_ptr<CPerfCounterSet>> sets;
    while (true)
    {
        auto p = std::make_unique<CPerfCounterSet>("PerfTest_Fill", 1);
        const bool bRegistered = p->IsRegistered();
        sets.push_back(std::move(p));
        if (!bRegistered)
            break;
        // Ends the test if the registry never refuses. With 64 places, the set above holds one, 63
        // of these register and the 64th is refused, leaving 64 in the vector with the refused one
        // last.
        ASSERT_LT(sets.size(), 65u);
    }
    // With the registry full, Create gives null where the constructor still makes a usable set.
    EXPECT_EQ(CPerfCounterSet::Create("PerfTest_Extra", 4), nullptr);
    // The unregistered set still times its steps.
    sets.back()->Start("x");
    EXPECT_STREQ(sets.back()->GetName(0), "x");
    sets.clear();
    // Destroyed sets leave the registry, so new ones fit again.
    CPerfCounterSet after("PerfTest_After", 2);
    EXPECT_TRUE(after.IsRegistered());
}

TEST(PerfCounterSet, ConcurrentWriterAndReader)
{
    CPerfCounterSet set("PerfTest_Threads", 2);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
        {
            set.Start("Draw");
            set.Stop("Draw");
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        // Read once, so the null check and the comparison see the same pointer; null is valid
        // until the writer's first Start.
        const char* p = set.GetName(0);
        EXPECT_TRUE(p == nullptr || std::string(p) == "Draw");
        (void)set.GetMilliseconds(0);
    }
    writer.join();
}

TEST(FrameStopwatch, LapMeasuresFromTheLastReading)
{
    FrameStopwatchReset();
    const float f1 = FrameStopwatchLap();
    const float f2 = FrameStopwatchLap();
    EXPECT_GE(f1, 0.0f);
    EXPECT_GE(f2, 0.0f);
    EXPECT_LT(f1, 1.0f);
}

// The debug display: one screen-log line per stopwatch in use, free ones left out.
TEST(PerfCounterSet, TheDisplayWritesOneScreenLogLinePerStepInUse)
{
    CPerfCounterSet set("PerfTest_Display", 4);
    set.Start("Shadows");
    set.Stop("Shadows");
    set.Start("Opaque");
    set.Stop("Opaque");
    // Drops earlier lines, so the null after two reads proves this set wrote nothing more.
    ScreenLogReset(true);
    EXPECT_EQ(PrintPerfCountersToScreenLog(set), 2);
    const char* aExpected[] = {"Shadows: ", "Opaque: "};
    for (const char* pStart : aExpected)
    {
        const char* pLine = ScreenLogNext();
        ASSERT_NE(pLine, nullptr);
        const std::string sLine = pLine;
        EXPECT_EQ(sLine.rfind(pStart, 0), 0u) << sLine;
        EXPECT_EQ(sLine.substr(sLine.size() - 3), " ms") << sLine;
    }
    EXPECT_EQ(ScreenLogNext(), nullptr) << "the two free stopwatches write nothing";
    ScreenLogReset(true);
}
