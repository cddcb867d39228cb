/*
 * Pins the generator to a fixed number sequence for a known seed, then checks the bounds of the
 * ranged draws. The generator's state is global, so each part seeds it first.
 */
#include "engine/foundation/math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Random, ClassicSequenceAndRanges)
{
    RandomSeed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : expected)
        EXPECT_EQ(RandomNext(), v);

    RandomSeed(12345);
    // Both start outside the possible range, so the first draw replaces them.
    float fMin = 2.0f, fMax = -1.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float f = RandomFloat();
        fMin = std::min(fMin, f);
        fMax = std::max(fMax, f);
        // The upper bound is excluded: -3 to 3 can occur, 4 cannot.
        const int r = RandomRange(-3, 4);
        ASSERT_GE(r, -3);
        ASSERT_LT(r, 4);
        const int k = RandomInt(7);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
    }
    EXPECT_GE(fMin, 0.0f);
    EXPECT_LE(fMax, 1.0f);
    EXPECT_GT(fMax, 0.99f);
    // Empty ranges answer without dividing by zero.
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomInt(-5), 0);
    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomRange(5, 2), 5);
}
