// The level path block of the level editor side.
#include "game/levels/LevelPathBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(LevelPathBlock, MadeOnceWhenMissingAndKept)
{
    // The block is shared by the whole process, so one left by earlier code is dropped before the
    // null check.
    DestroyLevelPathBlock();
    EXPECT_EQ(GetLevelPathBlock(), nullptr);
    SLevelPathBlock& block = CreateLevelPathBlock();
    EXPECT_STREQ(block.sLevelFile, "");
    std::strcpy(block.sLevelFile, "a.xml");
    // The same address proves that a second create replaces nothing.
    EXPECT_EQ(&CreateLevelPathBlock(), &block);
    EXPECT_STREQ(GetLevelPathBlock()->sLevelFile, "a.xml");
    DestroyLevelPathBlock();
    EXPECT_EQ(GetLevelPathBlock(), nullptr);
}
} // namespace
