// The profile, raid and camp level numbers.
#include "game/data/characters/GameLevels.h"

#include <gtest/gtest.h>

// Checks the starting levels and the setters' range. A value outside 1 to 100 is ignored, not
// clamped: 101 leaves the camp level at 1, and -5 leaves the raid level at 100.
TEST(GameLevels, SettersKeepLevelsWithin1To100)
{
    SGameLevels levels;
    levels.Init();
    EXPECT_EQ(levels.m_nProfileLevel, 100);
    EXPECT_EQ(levels.m_nRaidLevel, 100);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    levels.SetCampLevel(0);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    levels.SetCampLevel(101);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    levels.SetCampLevel(100);
    EXPECT_EQ(levels.m_nCampLevel, 100);
    levels.SetRaidLevel(-5);
    levels.SetProfileLevel(1);
    EXPECT_EQ(levels.m_nRaidLevel, 100);
    EXPECT_EQ(levels.m_nProfileLevel, 1);
}
