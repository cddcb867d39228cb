// The progress steps: every record after creation, the development start's states, and the level objects
// gated by two step indices.
#include "net/session/ProgressTable.h"

#include <gtest/gtest.h>

namespace
{
// Create hands back the existing table while there is one, so each test destroys it afterwards;
// otherwise the next test would start from the states this one left.
class CProgressTableTest : public ::testing::Test
{
protected:
    void TearDown() override { CProgressTable::Destroy(); }
};
} // namespace

TEST_F(CProgressTableTest, EveryRecordHoldsItsIndexAndResetValues)
{
    const CProgressTable& table = CProgressTable::Create();
    EXPECT_EQ(&table, CProgressTable::Get());
    EXPECT_EQ(&CProgressTable::Create(), &table) << "created once";
    EXPECT_EQ(table.GetCurrentStage(), -1);
    for (int32_t i = 0; i < CProgressTable::kSteps; ++i)
    {
        const SProgressStep& step = *table.FindStep(i);
        ASSERT_EQ(step.nIndex, i);
        ASSERT_EQ(step.GetState(), SProgressStep::kStateNone);
        ASSERT_EQ(step.nDetail0, 0);
        ASSERT_EQ(step.nDetailId0, -1);
        ASSERT_EQ(step.nDetail1, 1);
        ASSERT_EQ(step.nDetailByte, 255);
        ASSERT_EQ(step.aDetailFlags[2], 1);
        ASSERT_EQ(step.aDetailFlags[3], 0);
        for (const SProgressStepEntry& entry : step.aEntries)
            ASSERT_TRUE(entry.nCount == 1 && entry.nFlag == 0);
    }
    // One past the last step and one before the first: a lookup outside the table gives null
    // rather than wrapping round to a real step.
    EXPECT_EQ(table.FindStep(256), nullptr);
    EXPECT_EQ(table.FindStep(-1), nullptr);
}

TEST_F(CProgressTableTest, ResetClearsTheStateButKeepsTheUntouchedValues)
{
    SProgressStep step;
    step.Reset(300);
    // The index keeps only its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(step.nIndex, 300 & 0xFF);
    step.SetState(2);
    step.SetState(1);
    EXPECT_EQ(step.GetState(), 1) << "stored unchanged, whatever came before";
    // These values differ from the reset ones, so the checks below can tell a field that Reset
    // writes from one it leaves: nCount goes from 9 back to 1, while nKeptDetail and nValue
    // survive.
    step.nKeptDetail = 77;
    step.aEntries[2].nValue = 5;
    step.aEntries[2].nCount = 9;
    step.Reset(4);
    EXPECT_EQ(step.GetState(), 0);
    EXPECT_EQ(step.nKeptDetail, 77);
    EXPECT_EQ(step.aEntries[2].nValue, 5);
    EXPECT_EQ(step.aEntries[2].nCount, 1);
}

TEST_F(CProgressTableTest, ADevelopmentStartMarksStepsDoneAndOneStartedAndGatesLevelObjects)
{
    // Steps 0 to n become done and step m started. {3, 10} gives four done steps and step 10
    // started; n = 300 stops at the table's end, a negative n marks none, and an m of 256 or -1
    // starts nothing.
    const struct
    {
        int32_t n, m;
        int32_t nDoneCount; // steps 0..count-1 done
        int32_t nStarted;   // -1 none
    } cases[] = {{300, 5, 256, 5}, {3, 10, 4, 10}, {-1, 7, 0, 7}, {2, 256, 3, -1}, {-5, -1, 0, -1}};
    for (const auto& c : cases)
    {
        CProgressTable& table = CProgressTable::Create();
        // Create returns the same table for each case, so the states of the case before must be
        // cleared first.
        table.ResetAll();
        table.ApplyDevelopmentStart(c.n, c.m);
        for (int32_t i = 0; i < CProgressTable::kSteps; ++i)
        {
            // The started step is tested first because it can also lie in the done range: in {300,
            // 5} step 5 is below 256 and still expects 1.
            const int32_t nExpected = i == c.nStarted ? 1 : (i < c.nDoneCount ? 2 : 0);
            ASSERT_EQ(table.FindStep(i)->GetState(), nExpected) << "n " << c.n << " m " << c.m << " step " << i;
        }
    }
    // n = 300, m = 5: step 5 was done, then started; step 6 done.
    CProgressTable::Create().ResetAll();
    CProgressTable::Create().ApplyDevelopmentStart(300, 5);
    // An index of -1 sets no condition, so an object with neither step is active.
    EXPECT_TRUE(CProgressTable::IsObjectActive(-1, -1));
    EXPECT_TRUE(CProgressTable::IsObjectActive(6, -1));
    EXPECT_FALSE(CProgressTable::IsObjectActive(5, -1)) << "started is not done";
    EXPECT_FALSE(CProgressTable::IsObjectActive(-1, 6)) << "its second step is done";
    // The first step must be done and the second must not be; step 5 is only started, so it does
    // not switch the object off.
    EXPECT_TRUE(CProgressTable::IsObjectActive(6, 5));
    CProgressTable::Destroy();
    EXPECT_FALSE(CProgressTable::IsObjectActive(0, -1)) << "without a table no step is done";
    EXPECT_TRUE(CProgressTable::IsObjectActive(-1, 0));
}
