// The achievements: progress until unlocked, and an unlocked achievement stays so.
#include "online/stats/Trophy.h"

#include <gtest/gtest.h>

namespace
{
TEST(Trophy, ProgressLeadsToTheUnlockWhichStays)
{
    // Progress given with an amount only records it; the call without an amount unlocks.
    CTrophy::Trigger(3, 40);
    EXPECT_FALSE(CTrophy::IsUnlocked(3));
    EXPECT_EQ(CTrophy::GetProgress(3), 40);
    CTrophy::Trigger(3);
    EXPECT_TRUE(CTrophy::IsUnlocked(3));
    CTrophy::Trigger(3, 10);
    EXPECT_TRUE(CTrophy::IsUnlocked(3)) << "a later progress does not lock it again";
    CTrophy::Trigger(-1);
    EXPECT_FALSE(CTrophy::IsUnlocked(-1));
    EXPECT_EQ(CTrophy::GetProgress(8), 0);
    // Achievements are static state, so clearing them also keeps this unlock out of the tests that
    // follow.
    CTrophy::Clear();
    EXPECT_FALSE(CTrophy::IsUnlocked(3));
}
} // namespace
