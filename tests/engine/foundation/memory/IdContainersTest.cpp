/*
 * Exercises small fixed-capacity containers for 16-bit ids and the shuffled sequences that hand
 * out numbers without repeats. The rings overwrite their oldest entry when full, whereas the timed
 * lists refuse a new id until Expire has made room. Time comes from a global engine clock, which
 * the tests set by hand and put back to 0 at the end. The sequences draw on the global random
 * generator, which is seeded first so that runs repeat.
 */
#include "engine/foundation/memory/IdContainers.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"

#include <gtest/gtest.h>

#include <set>

TEST(SShortRing, OverwritesOldestOnceFull)
{
    SShortRing ring; // capacity 16
    ASSERT_EQ(ring.m_nCapacity, 16);
    for (int i = 1; i <= 20; ++i)
        ring.Push(static_cast<int16_t>(i));
    EXPECT_EQ(ring.m_nCount, 16);
    // Pushes 17 to 20 wrap round to positions 0 to 3 and replace 1 to 4; positions 4 to 15 still
    // hold 5 to 16.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ring.m_pIds[i], 17 + i);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(ring.m_pIds[i], 1 + i);
    EXPECT_FALSE(ring.Contains(4));
    EXPECT_TRUE(ring.Contains(5));
    EXPECT_TRUE(ring.Contains(20));
    ring.Clear();
    EXPECT_FALSE(ring.Contains(20));
}

TEST(SShortRing, CopyFromSmallerKeepsWithinCapacity)
{
    SShortRing big(8);
    for (int i = 0; i < 8; ++i)
        big.Push(static_cast<int16_t>(100 + i));
    // Eight pushes brought the write position back to 0, so 200 replaces 100 there.
    big.Push(200); // next position 1
    SShortRing small(4);
    small.CopyFrom(big);
    EXPECT_EQ(small.m_nCount, 4);
    // The copy takes the first four entries, 200, 101, 102 and 103. The write position has to be
    // valid for the smaller buffer too, or the next Push would write outside it.
    EXPECT_EQ(small.m_nNext, 1);
    EXPECT_TRUE(small.Contains(200));
    EXPECT_FALSE(small.Contains(104));
    small.Push(7); // stays inside the 4 entries
    EXPECT_TRUE(small.Contains(7));

    SShortRing empty(0);
    empty.Push(3); // no buffer: nothing stored, no write
    EXPECT_FALSE(empty.Contains(3));
    // Without its buffer the ring must behave like one of capacity 0.
    ReleaseBuffer(big);
    big.Push(1);
    EXPECT_FALSE(big.Contains(1));
}

TEST(SIdList6, PushGetRemove)
{
    SIdList6 list;
    EXPECT_EQ(list.Get(0), -1);
    for (int i = 1; i <= 8; ++i)
        list.Push(static_cast<int16_t>(i));
    // 7 and 8 overwrote positions 0 and 1.
    EXPECT_EQ(list.Get(0), 7);
    EXPECT_EQ(list.Get(1), 8);
    EXPECT_EQ(list.Get(5), 6);
    EXPECT_EQ(list.Get(6), -1);
    EXPECT_EQ(list.m_nNext, 2);

    list.Remove(8); // the last id (6) moves into position 1
    EXPECT_EQ(list.m_nCount, 5);
    EXPECT_EQ(list.Get(1), 6);
    EXPECT_FALSE(list.Find(8));
    EXPECT_TRUE(list.Find(6));

    SIdList6 dup;
    // Remove fills the hole at position 0 with the last 5 and moves on to position 1. It removes
    // that one as well, and the 5 now at position 0 survives.
    dup.Push(5);
    dup.Push(5);
    dup.Push(5);
    dup.Remove(5); // the moved-in 5 is not examined again
    EXPECT_EQ(dup.m_nCount, 1);
}

TEST(CTimedIdList, KeepsIdsForItsLifetimeUpToItsCapacity)
{
    SetEngineClockTime(10.0f);
    CTimedIdList list(3, 5.0f);
    EXPECT_EQ(list.GetCapacity(), 3);
    EXPECT_FLOAT_EQ(list.GetLifetime(), 5.0f);
    EXPECT_TRUE(list.Add(7));
    SetEngineClockTime(12.0f);
    EXPECT_TRUE(list.Add(8));
    EXPECT_TRUE(list.Add(9));
    EXPECT_FALSE(list.Add(10)) << "full";
    EXPECT_FALSE(list.Find(10));
    // Id 7 was added at 10 with a lifetime of 5, so it ends at exactly 15. Ids 8 and 9 were added
    // at 12 and last until 17.
    SetEngineClockTime(15.0f); // the first id's time is up
    list.Expire();
    EXPECT_FALSE(list.Find(7));
    EXPECT_TRUE(list.Find(8));
    EXPECT_TRUE(list.Find(9));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Add(11)) << "room again";
    // A negative capacity counts as 0, so every Add is refused.
    CTimedIdList none(-4, 1.0f);
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_FALSE(none.Add(1));
    SetEngineClockTime(0.0f);
}

TEST(STimedIdList, AddFindExpire)
{
    SetEngineClockTime(10.0f);
    STimedIdList list;
    // Ids 0 to 3 end at 11, ids 4 to 7 at 15, and id 8 finds the list full.
    for (int i = 0; i < 9; ++i)
        list.Add(static_cast<int16_t>(i), i < 4 ? 1.0f : 5.0f);
    EXPECT_EQ(list.m_nCount, 8); // the ninth was refused
    EXPECT_FALSE(list.Find(8));
    EXPECT_EQ(list.m_aEntries[2].m_fTimeAdded, 10.0f);
    EXPECT_EQ(list.m_aEntries[2].m_fExpiryTime, 11.0f);

    SetEngineClockTime(11.0f); // at the expiry time: gone
    list.Expire();
    EXPECT_EQ(list.m_nCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(list.Find(static_cast<int16_t>(i)));
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(list.Find(static_cast<int16_t>(i)));
    // Expiring moves the survivors together; vacated entries get id -1 and an expiry time in the
    // past.
    EXPECT_EQ(list.m_aEntries[7].m_nId, -1);
    EXPECT_EQ(list.m_aEntries[7].m_fExpiryTime, -100.0f);
    SetEngineClockTime(0.0f);
}

TEST(ShuffledSequences, EachValueOncePerPass)
{
    RandomSeed(42);
    SShuffle100 s;
    for (int pass = 0; pass < 3; ++pass)
    {
        std::set<int> seen;
        for (int i = 0; i < 100; ++i)
            seen.insert(s.Next());
        // A hundred draws with no repeat, the smallest 1 and the largest 100, can only be each
        // number once.
        EXPECT_EQ(seen.size(), 100u);
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), 100);
    }

    SShuffledIndices idx;
    idx.Init(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(idx.Next(), 0);
    idx.Init(7);
    for (int pass = 0; pass < 2; ++pass)
    {
        std::set<int> seen;
        for (int i = 0; i < 7; ++i)
            seen.insert(idx.Next());
        EXPECT_EQ(seen.size(), 7u);
        EXPECT_EQ(*seen.rbegin(), 6);
    }
}

TEST(SRandomPattern, SetsKFlags)
{
    RandomSeed(7);
    struct Case
    {
        int n, k, expectedSet;
    };
    // Asking for more flags than there are positions sets them all: 12 of 5 becomes 5.
    for (const Case& c : {Case{10, 3, 3}, Case{10, 10, 10}, Case{5, 12, 5}, Case{6, 0, 0}})
    {
        SRandomPattern p;
        p.Init(c.n, c.k);
        // The second pass checks that the pattern starts over with the same number of set flags.
        for (int pass = 0; pass < 2; ++pass)
        {
            int nSet = 0;
            for (int i = 0; i < c.n; ++i)
                nSet += p.Next() ? 1 : 0;
            EXPECT_EQ(nSet, c.expectedSet) << c.n << " " << c.k;
        }
    }
    SRandomPattern empty;
    empty.Init(0, 3);
    EXPECT_FALSE(empty.Next());
}
