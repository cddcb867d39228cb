// Windowed sums and value histories: the window's buckets expire as time moves, a long pause restarts the
// sum, an empty history refills, and the filtered history's reference and close mean.
#include "net/connection/ValueHistory.h"

#include <gtest/gtest.h>

TEST(WindowedSum, EventsLeaveTheWindowAsTheirBucketsComeRoundAgain)
{
    SWindowedSum sum;
    sum.Init(100, "zombies killed");
    sum.Reset(5.0f, 0.0f);
    const struct
    {
        float fTime;
        int32_t nValue;
        int32_t nSum;
    } steps[] = {
        {0.00f, 1, 1}, {1.00f, 1, 2}, {4.99f, 1, 3},
        {5.10f, 1, 3},  // the bucket of t = 0.00 is passed again and emptied
        {20.0f, 4, 4},  // more than the window after the last event: the sum restarts
        {20.5f, -1, 3}, // negative events count too
    };
    for (const auto& step : steps)
        EXPECT_EQ(sum.Add(step.nValue, step.fTime), step.nSum) << "t = " << step.fTime;
}

TEST(ValueHistory, AnEmptyHistoryIsRefilledAndTheStatisticsCoverAllValues)
{
    SValueHistory history;
    PushValueHistory(&history, 0.0f);
    PushValueHistory(&history, 7.0f);
    for (float f : history.aValues)
        EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(history.fMin, 7.0f);
    EXPECT_EQ(history.fMax, 7.0f);
    EXPECT_FLOAT_EQ(history.fMean, 7.0f);

    PushValueHistory(&history, 28.0f);
    EXPECT_EQ(history.aValues[0], 28.0f);
    EXPECT_EQ(history.aValues[1], 7.0f);
    EXPECT_EQ(history.fMin, 7.0f);
    EXPECT_EQ(history.fMax, 28.0f);
    EXPECT_FLOAT_EQ(history.fMean, (20.0f * 7.0f + 28.0f) / 21.0f);
    ResetValueHistory(&history);
    EXPECT_EQ(history.fMax, 0.0f);
}

TEST(FilteredHistory, TheReferenceIsTheTwelfthSmallestAndOutliersLeaveTheCloseMean)
{
    SFilteredHistory same;
    for (int i = 0; i < 21; ++i)
        PushFilteredHistory(&same, 0.25f);
    EXPECT_EQ(same.fDeviation, 0.0f);
    EXPECT_FLOAT_EQ(same.fCloseMean, 0.25f);
    EXPECT_FLOAT_EQ(same.fCloseMin, 0.25f);
    EXPECT_FLOAT_EQ(same.fCloseMax, 0.25f);

    // Values 1..21: the reference is 12 (index 11 of the sorted copy, not the median 11).
    SFilteredHistory ramp;
    for (int i = 1; i <= 21; ++i)
        PushFilteredHistory(&ramp, float(i));
    EXPECT_EQ(ramp.fReference, 12.0f);
    EXPECT_FLOAT_EQ(ramp.fMean, 11.0f);
    const float fDeviation = ramp.fDeviation; // sqrt((21^2 - 1) / 12) = 6.06
    EXPECT_NEAR(fDeviation, 6.055f, 0.01f);
    EXPECT_EQ(ramp.fCloseMin, 6.0f);
    EXPECT_EQ(ramp.fCloseMax, 18.0f);
    EXPECT_FLOAT_EQ(ramp.fCloseMean, 12.0f);

    // One wild ping does not move the close mean much.
    SFilteredHistory ping;
    for (int i = 0; i < 20; ++i)
        PushFilteredHistory(&ping, 0.05f);
    PushFilteredHistory(&ping, 3.0f);
    EXPECT_FLOAT_EQ(ping.fCloseMean, 0.05f);
    EXPECT_GT(ping.fMean, 0.15f);
}
