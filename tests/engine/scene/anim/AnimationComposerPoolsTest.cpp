// Composer pool: sizes, release lines, compaction of live composers; the animation handle table.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/anim/AnimationComposerPools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The pool and the handle table are process-wide, so each test starts and ends by releasing the
// pool. A pool left over from another test would make the first InitAnimationPools write a release
// line and upset the counts.
class ComposerPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        ReleaseComposerPool();
    }
    void TearDown() override
    {
        ReleaseComposerPool();
        ReleaseAnimationHandles();
    }
};

TEST_F(ComposerPoolTest, ReleaseLinesOnlyWhenTheSizesChange)
{
    const int before = GetComposerPoolReleaseCount();
    ASSERT_TRUE(InitAnimationPools(10, 1024)); // no pool yet: nothing written
    EXPECT_EQ(before, GetComposerPoolReleaseCount());
    ASSERT_TRUE(InitAnimationPools(10, 1024)); // same sizes: a new pool, nothing written
    EXPECT_EQ(before, GetComposerPoolReleaseCount());
    ASSERT_TRUE(InitAnimationPools(30, 30720));
    EXPECT_EQ(before + 1, GetComposerPoolReleaseCount());
    // The text reports the pool being replaced, 1,024 bytes and 10 composers, not the new 30,720
    // and 30.
    EXPECT_EQ(std::string("Composers Pool\t=        0 /     1024 (Bytes)\nAnimation Composers\t= 0 / 10\n"),
              GetComposerPoolReleaseText());
    EXPECT_EQ(30, GetAnimationComposerCapacity());
    EXPECT_EQ(30720, GetAnimationComposerPoolBytes());
    // A negative count is refused before the current pool is touched, so the capacity stays 30.
    EXPECT_FALSE(InitAnimationPools(-1, 10));
    EXPECT_EQ(30, GetAnimationComposerCapacity());

    const AnimationHandleTable* t = GetAnimationHandleTable();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(4093, t->m_nSlots);
    // The mask is the bucket count less one, which only works as an index mask while the count is
    // a power of two.
    EXPECT_EQ(255u, t->m_nBucketMask);
    EXPECT_EQ(256u, t->m_nBuckets);
    EXPECT_EQ(1, t->m_bReady);
    EXPECT_EQ(0, t->m_pChainLinks[511]);
}

TEST_F(ComposerPoolTest, CompactionDropsDeadComposersAndKeepsTheData)
{
    ASSERT_TRUE(InitAnimationPools(8, 4096));
    CompactComposers(); // empty: bytes in use 0 only
    EXPECT_EQ(0, GetComposerBytesInUse());
    const int32_t a = AddComposer(2, 16);
    const int32_t b = AddComposer(3, 0);
    const int32_t c = AddComposer(1, 8);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    std::memcpy(GetComposerBlock(c, 2), "composer", 8);
    std::memset(GetComposerBlock(c, 0), 0x5A, 12);
    const int used = GetComposerBytesInUse();
    uint8_t* pOld = GetComposerBlock(c, 2);
    RemoveComposer(b);
    // The id is dead as soon as it is removed, but its bytes come back only with the compaction
    // below.
    EXPECT_EQ(nullptr, GetComposerBlock(b, 0));
    CompactComposers();
    EXPECT_EQ(2, GetLiveComposerCount());
    EXPECT_LT(GetComposerBytesInUse(), used);
    EXPECT_EQ(used, GetComposerPeakBytes());
    uint8_t* pNew = GetComposerBlock(c, 2);
    EXPECT_GT(pNew, pOld); // moved up into the freed space
    EXPECT_EQ(0, std::memcmp(pNew, "composer", 8));
    EXPECT_EQ(0x5A, GetComposerBlock(c, 0)[11]);
    // For n = 1 the block takes 28 bytes, rounded up to 32, and block 0 lies directly above block
    // 1.
    EXPECT_EQ(GetComposerBlock(c, 0) - GetComposerBlock(c, 1), 32); // 28 n rounded to 8
    // A new composer lands below the packed ones without touching them.
    ASSERT_GE(AddComposer(4, 4), 0);
    EXPECT_EQ(0, std::memcmp(GetComposerBlock(c, 2), "composer", 8));
    EXPECT_NE(nullptr, GetComposerBlock(a, 2));
}

TEST_F(ComposerPoolTest, FullPoolOrTableRefuses)
{
    ASSERT_TRUE(InitAnimationPools(2, 256));
    EXPECT_EQ(-1, AddComposer(100, 0)); // 4,000 bytes
    // The refused add took no id, so both entries of the table are still free. At about 40 bytes
    // per composer the bytes suffice, which leaves the table as the limit for the third add.
    ASSERT_GE(AddComposer(1, 0), 0);
    ASSERT_GE(AddComposer(1, 0), 0);
    EXPECT_EQ(-1, AddComposer(1, 0)); // id table full
}
} // namespace
