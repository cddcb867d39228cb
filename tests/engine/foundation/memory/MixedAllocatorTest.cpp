/*
 * Tests an arena that serves plain memory upwards from the bottom of a block and stacks destructor
 * records downwards from its top, until the two would meet. Reset runs the records and moves on to
 * the next sub-buffer, so a ring of two keeps the previous round's memory intact for one more
 * round. Destructors report through a global pointer to the fixture's vector, which makes their
 * order checkable. Further tests cover alignment, refused requests, the global arenas, locking
 * and, in AddressSanitizer builds, the poisoning of unused bytes.
 */
#include "engine/foundation/memory/MixedAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

using MorvaEngine::CMixedAllocator;

namespace
{
// Records the order in which objects are destroyed.
std::vector<int>* s_pDestroyed = nullptr;
int s_nNextId = 0;

// Ids follow the order of construction, so the destruction log can be compared with it. The
// destructor writes through s_pDestroyed and may run only while a fixture is active.
struct STracked
{
    int m_nId;
    STracked() : m_nId(s_nNextId++) {}
    ~STracked() { s_pDestroyed->push_back(m_nId); }
};

struct SPolymorphicBase
{
    virtual ~SPolymorphicBase() { s_pDestroyed->push_back(-1); }
};

// A complete destruction logs -2 and then -1. Running only the base destructor would log -1 alone.
struct SPolymorphic : SPolymorphicBase
{
    ~SPolymorphic() override { s_pDestroyed->push_back(-2); }
};

class MixedAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pDestroyed = &m_destroyed;
        s_nNextId = 0;
    }
    // A tracked object left in a global arena after this point would write through null when that
    // arena is replaced.
    void TearDown() override { s_pDestroyed = nullptr; }
    std::vector<int> m_destroyed;
};

template <class T>
uintptr_t Address(T* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST_F(MixedAllocatorTest, ZeroElementsGiveNullAndWriteNull)
{
    CMixedAllocator arena(1024, 1);
    // The out pointers start as some non-null address, never followed, so that the null written by
    // the call can be told from an untouched variable.
    int* pOut = reinterpret_cast<int*>(&arena);
    EXPECT_EQ(nullptr, arena.AllocPlain<int>(0, &pOut));
    EXPECT_EQ(nullptr, pOut);
    STracked* pTracked = reinterpret_cast<STracked*>(&arena);
    EXPECT_EQ(nullptr, arena.Alloc<STracked>(0, &pTracked));
    EXPECT_EQ(nullptr, pTracked);
    EXPECT_EQ(arena.GetBlock(), arena.GetTop());
    EXPECT_EQ(0u, arena.GetRecordCount());
}

TEST_F(MixedAllocatorTest, PlainRequestEndingAtTheFloorIsRefused)
{
    CMixedAllocator arena(256, 1);
    uint8_t* pFloor = arena.GetFloor();
    ASSERT_EQ(arena.GetBlock() + 256, pFloor);
    uint8_t* pOut = nullptr;
    // A request has to end strictly below the floor, so a 256-byte sub-buffer gives out at most
    // 255 bytes. A refusal also leaves the top where it was.
    EXPECT_EQ(nullptr, arena.AllocBytes(256, &pOut));
    EXPECT_EQ(nullptr, pOut);
    EXPECT_EQ(arena.GetBlock(), arena.GetTop());
    uint8_t* p = arena.AllocBytes(255);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(arena.GetBlock(), p);
    // One byte is left under the floor, but taking it would end exactly at the floor.
    EXPECT_EQ(nullptr, arena.AllocBytes(1));
    EXPECT_EQ(pFloor, arena.GetFloor());
}

TEST_F(MixedAllocatorTest, TypedRequestEndingWhereItsRecordBeginsIsRefused)
{
    CMixedAllocator arena(256, 1);
    const uint32_t nArrayRecord = sizeof(CMixedAllocator::CArrayVirtualDestructor<uint8_t>);
    // One element of 256 - record bytes would end exactly at the record's start.
    struct SBlob
    {
        uint8_t m_a[256 - sizeof(CMixedAllocator::CMemberVirtualDestructor<uint8_t>)];
    };
    // The refusal must leave no trace: no record counted, top and floor unmoved. A record pushed
    // before the size check would later destroy an object that was never built.
    EXPECT_EQ(nullptr, arena.Alloc<SBlob>(1));
    EXPECT_EQ(0u, arena.GetRecordCount());
    EXPECT_EQ(arena.GetBlock(), arena.GetTop());
    EXPECT_EQ(arena.GetBlock() + 256, arena.GetFloor());
    // An array pushes the larger record; ending right at it is refused, one byte less fits.
    EXPECT_EQ(nullptr, arena.Alloc<uint8_t>(256 - nArrayRecord));
    uint8_t* p = arena.Alloc<uint8_t>(256 - nArrayRecord - 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1u, arena.GetRecordCount());
    // The record took its space from the high end, lowering the floor by exactly its size.
    EXPECT_EQ(arena.GetBlock() + 256 - nArrayRecord, arena.GetFloor());
}

TEST_F(MixedAllocatorTest, ResetRunsRecordsNewestFirstAndArraysInIndexOrder)
{
    CMixedAllocator arena(4096, 1);
    STracked* pFirst = arena.Alloc<STracked>(1);
    STracked* pSecond = arena.Alloc<STracked>(1);
    STracked* pFive = arena.Alloc<STracked>(5);
    ASSERT_TRUE(pFirst && pSecond && pFive);
    EXPECT_EQ(0, pFirst->m_nId);
    EXPECT_EQ(1, pSecond->m_nId);
    EXPECT_EQ(3u, arena.GetRecordCount());
    arena.Reset();
    // The single objects have ids 0 and 1 and the array 2 to 6. The newest record comes first, but
    // inside the array the order is by index.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 1, 0}), m_destroyed);
    EXPECT_EQ(0u, arena.GetRecordCount());
    EXPECT_EQ(arena.GetBlock(), arena.GetTop());
}

TEST_F(MixedAllocatorTest, PolymorphicObjectsRunTheirWholeDestructor)
{
    CMixedAllocator arena(4096, 1);
    ASSERT_NE(nullptr, arena.Alloc<SPolymorphic>(1));
    arena.Reset();
    EXPECT_EQ((std::vector<int>{-2, -1}), m_destroyed);
}

TEST_F(MixedAllocatorTest, TwoSubBuffersAlternate)
{
    CMixedAllocator arena(1024, 2);
    uint8_t* pBlock = arena.GetBlock();
    ASSERT_NE(nullptr, arena.AllocInts(10));
    arena.Reset();
    // Reset does not rewind in place: top and floor now enclose the second 1024 bytes of the same
    // block. The next Reset wraps back to the first.
    EXPECT_EQ(1u, arena.GetCurrentSubBuffer());
    EXPECT_EQ(pBlock + 1024, arena.GetTop());
    EXPECT_EQ(pBlock + 2048, arena.GetFloor());
    // Memory of the first sub-buffer stays untouched while the second is used.
    uint8_t* pSecond = arena.AllocBytes(1000);
    EXPECT_EQ(pBlock + 1024, pSecond);
    arena.Reset();
    EXPECT_EQ(0u, arena.GetCurrentSubBuffer());
    EXPECT_EQ(pBlock, arena.GetTop());
    EXPECT_EQ(pBlock + 1024, arena.GetFloor());
}

TEST_F(MixedAllocatorTest, ElementsAlignToTheLargestPowerOfTwoNotAboveTheirSize)
{
    static_assert(CMixedAllocator::AlignmentFor(1) == 1);
    // 24 lies between 16 and 32, so the alignment is 16; likewise 40 and 48 give 32.
    static_assert(CMixedAllocator::AlignmentFor(24) == 16);
    static_assert(CMixedAllocator::AlignmentFor(40) == 32);
    static_assert(CMixedAllocator::AlignmentFor(48) == 32);
    static_assert(CMixedAllocator::AlignmentFor(64) == 64);
    CMixedAllocator arena(1 << 16, 1);
    struct SCase
    {
        void* p;
        uintptr_t nAlign;
    };
    for (int i = 0; i < 3; ++i)
    {
        // Takes 1, 4 and 7 bytes in turn, so each round starts from a different offset.
        arena.AllocBytes(1 + i * 3); // knock the top off any alignment
        // A braced list is evaluated from left to right, so each request starts where the one
        // before it left the top.
        const SCase aCases[] = {
            {arena.AllocShorts(3), 2},       {arena.AllocInts(3), 4},        {arena.AllocKeys(3), 8},
            {arena.AllocAligned16(3), 16},   {arena.AllocRecords20(3), 16},  {arena.AllocRecords24(3), 16},
            {arena.AllocRecords40(3), 32},   {arena.AllocRecord40(), 32},    {arena.AllocMatrices(3), 32},
            {arena.AllocAligned64Elements(3), 64},
        };
        for (const SCase& c : aCases)
        {
            ASSERT_NE(nullptr, c.p);
            EXPECT_EQ(0u, Address(c.p) % c.nAlign) << "alignment " << c.nAlign;
        }
    }
}

TEST_F(MixedAllocatorTest, ImpossibleBlockRefusesEveryRequest)
{
    // 2^62 bytes times 8 sub-buffers is 2^65, which wraps to 0 in 64 bits. An unchecked product
    // would ask for an empty block and appear to succeed.
    CMixedAllocator arena(uint64_t(1) << 62, 8);
    EXPECT_EQ(nullptr, arena.GetBlock());
    EXPECT_EQ(nullptr, arena.AllocBytes(1));
    EXPECT_EQ(nullptr, arena.Alloc<STracked>(1));
    // Reset has to cope with having no block. No STracked was built either, so the log stays
    // empty.
    arena.Reset();
    EXPECT_TRUE(m_destroyed.empty());
}

TEST_F(MixedAllocatorTest, DestroyingTheArenaRunsItsRecords)
{
    {
        CMixedAllocator arena(1024, 1);
        arena.Alloc<STracked>(2);
    }
    EXPECT_EQ((std::vector<int>{0, 1}), m_destroyed);
}

TEST_F(MixedAllocatorTest, GlobalArenasAreReplaced)
{
    EXPECT_TRUE(MorvaEngine::CreateFrameArena(4096, 2));
    CMixedAllocator* pFrame = MorvaEngine::GetFrameArena();
    ASSERT_NE(nullptr, pFrame);
    EXPECT_EQ(2u, pFrame->GetSubBufferCount());
    pFrame->Alloc<STracked>(1);
    // The old arena goes away during this call, which makes pFrame a dangling pointer; it is not
    // used again.
    EXPECT_TRUE(MorvaEngine::CreateFrameArena(4096, 1));
    EXPECT_EQ((std::vector<int>{0}), m_destroyed); // the old arena was destroyed, its records run
    EXPECT_TRUE(MorvaEngine::CreateLevelArena(8192));
    EXPECT_TRUE(MorvaEngine::CreateMainArena(8192));
    EXPECT_EQ(8192u, MorvaEngine::GetLevelArena()->GetSubBufferSize());
    EXPECT_TRUE(MorvaEngine::GetMainArena()->GetFlags() & CMixedAllocator::kFlagSingleBuffer);
}

TEST_F(MixedAllocatorTest, LockedArenaSerialisesThreads)
{
    CMixedAllocator arena(1 << 20, 1);
    // The lock is attached before the threads start, so every concurrent request goes through it.
    arena.AttachLock();
    ASSERT_TRUE(arena.IsLockEnabled());
    std::vector<std::thread> threads;
    std::vector<std::vector<uint32_t*>> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread appends only to its own vector, so the results need no lock. The
            // assertions wait until the threads have been joined.
            for (int i = 0; i < 500; ++i)
                results[t].push_back(arena.AllocInts(4));
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<uintptr_t> all;
    for (const auto& r : results)
        for (uint32_t* p : r)
        {
            ASSERT_NE(nullptr, p);
            all.push_back(Address(p));
        }
    std::sort(all.begin(), all.end());
    // Four 32-bit integers take 16 bytes. Sorted addresses at least that far apart prove that no
    // two requests overlap.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i] - all[i - 1], 16u);
    // 4 threads times 500 requests of 16 bytes put the top exactly 32000 bytes up: no update was
    // lost and no padding was added.
    EXPECT_EQ(arena.GetBlock() + 2000 * 16, arena.GetTop());
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

namespace
{
bool Poisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }

// Writes one byte past a 16-byte request: the overrun stays inside the arena's block.
void WritePastARequest()
{
    CMixedAllocator arena(4096, 1);
    // volatile keeps the compiler from dropping a write whose result is never read.
    volatile uint8_t* p = arena.AllocBytes(16);
    p[16] = 1;
}
} // namespace

// With AddressSanitizer, the bytes no request holds are poisoned: an overrun inside the block is reported,
// and a sub-buffer the ring comes back to is released with everything in it.
TEST_F(MixedAllocatorTest, BytesNoRequestHoldsArePoisoned)
{
    CMixedAllocator arena(1024, 2);
    EXPECT_TRUE(Poisoned(arena.GetBlock())) << "nothing requested yet";
    uint8_t* p = arena.AllocBytes(13);
    ASSERT_NE(nullptr, p);
    EXPECT_FALSE(Poisoned(p));
    EXPECT_FALSE(Poisoned(p + 12));
    EXPECT_TRUE(Poisoned(p + 13)) << "one past the request";
    uint64_t* pKeys = arena.AllocKeys(2);
    ASSERT_NE(nullptr, pKeys);
    // After 13 bytes the next multiple of 8 is 16, so three bytes of padding precede the keys.
    EXPECT_EQ(p + 16, reinterpret_cast<uint8_t*>(pKeys));
    EXPECT_FALSE(Poisoned(pKeys + 1));
    EXPECT_TRUE(Poisoned(pKeys + 2));
    STracked* pObject = arena.Alloc<STracked>(1);
    ASSERT_NE(nullptr, pObject);
    EXPECT_FALSE(Poisoned(arena.GetFloor())) << "the destructor record is held";

    arena.Reset(); // the second sub-buffer: the first one stays readable while the ring is away
    // Data from the previous round may still be in use, so the poisoning waits until the ring
    // returns to this sub-buffer.
    EXPECT_FALSE(Poisoned(p));
    uint8_t* pSecond = arena.AllocBytes(8);
    EXPECT_FALSE(Poisoned(pSecond));
    arena.Reset(); // back to the first: released
    EXPECT_TRUE(Poisoned(p));
    EXPECT_TRUE(Poisoned(pKeys));
    EXPECT_FALSE(Poisoned(pSecond)) << "the sub-buffer just left stays readable";
}

TEST_F(MixedAllocatorTest, AnOverrunInsideTheBlockIsReported)
{
    // The statement runs in a child process, so the abort ends only that process. Its error output
    // must contain the given text.
    EXPECT_DEATH(WritePastARequest(), "use-after-poison");
}
#endif
