// Render-target pool: creation into bitmaps and handles, search by size and format, room, level close.
#include "engine/render/frame/passes/RenderTargetPool.h"

#include <gtest/gtest.h>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// Gives each test a 1 MiB arena (1u << 20 bytes) and bitmap and handle tables of 128 entries,
// enough for the 64 targets of the full-pool test.
class RenderTargetPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
        ASSERT_TRUE(InitBitmapTable(128));
        ASSERT_TRUE(InitTextureHandleTable(128));
    }
    // The level pool is reached through static functions, so it would outlive the test object;
    // freeing it here keeps one test's entries out of the next.
    void TearDown() override { RenderTargetPool::FreeLevelPool(); }
    static RenderTargetDesc Desc(int32_t w, int32_t h, int32_t f, uint8_t bInUse)
    {
        RenderTargetDesc d;
        d.m_nWidth = w;
        d.m_nHeight = h;
        d.m_nFormat = f;
        d.m_bInUse = bInUse;
        return d;
    }
};

TEST_F(RenderTargetPoolTest, EntriesHoldATargetBitmapAndItsHandle)
{
    RenderTargetPool* pPool = RenderTargetPool::CreateLevelPool();
    RenderTargetDesc d = Desc(64, 32, 2, 1);
    d.m_bShared = 1;
    RenderTargetPoolEntry* p = pPool->Add(d);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, p->m_bInUse);
    ASSERT_GE(p->m_nBitmap, 0);
    EXPECT_EQ(64, BitmapGetWidth(p->m_nBitmap));
    EXPECT_EQ(32, BitmapGetHeight(p->m_nBitmap));
    // 0x10003 is bits 0, 1 and 16. The comparison is exact, so an extra flag fails the test as
    // much as a missing one.
    EXPECT_EQ(0x10003u, BitmapGetFlags(p->m_nBitmap));
    EXPECT_EQ(p->m_nBitmap, GetTextureHandleBitmap(p->m_nTexture));
    int32_t aModes[3];
    ASSERT_TRUE(GetTextureHandleAddressModes(p->m_nTexture, aModes));
    EXPECT_EQ(2, aModes[0]);
    EXPECT_EQ(2, aModes[1]);
    EXPECT_EQ(0, aModes[2]);
}

TEST_F(RenderTargetPoolTest, SearchTakesTheFirstFreeEntryOfSizeAndFormat)
{
    RenderTargetPool* pPool = RenderTargetPool::CreateLevelPool();
    // Not in use: no pointer back, yet the entry exists and is found.
    EXPECT_EQ(nullptr, pPool->Add(Desc(32, 32, 2, 0)));
    // An equal description is not merged with the first: it makes a second entry, which is why the
    // count below is 3.
    EXPECT_EQ(nullptr, pPool->Add(Desc(32, 32, 2, 0)));
    EXPECT_EQ(nullptr, pPool->Add(Desc(32, 32, 22, 0)));
    ASSERT_EQ(3, pPool->GetCount());
    RenderTargetPoolEntry* a = pPool->Acquire(32, 32, 2);
    RenderTargetPoolEntry* b = pPool->Acquire(32, 32, 2);
    EXPECT_EQ(pPool->GetEntry(0), a);
    EXPECT_EQ(pPool->GetEntry(1), b);
    // Entries 0 and 1 are now in use and entry 2 has format 22, so a free entry of the right size
    // alone is not enough.
    EXPECT_EQ(nullptr, pPool->Acquire(32, 32, 2));
    EXPECT_EQ(nullptr, pPool->Acquire(16, 32, 2));
    EXPECT_EQ(pPool->GetEntry(2), pPool->Acquire(32, 32, 22));
    RenderTargetPool::Release(a);
    EXPECT_EQ(a, pPool->Acquire(32, 32, 2));
}

TEST_F(RenderTargetPoolTest, SixtyFifthEntryIsRefusedAndLevelCloseStartsAgain)
{
    RenderTargetPool* pPool = RenderTargetPool::CreateLevelPool();
    // The entries are added as in use because Add answers null for a free one even on success;
    // only this way does null mean that the pool refused.
    for (int i = 0; i < RenderTargetPool::kEntries; ++i)
        ASSERT_NE(nullptr, pPool->Add(Desc(8, 8, 2, 1))) << i;
    EXPECT_EQ(nullptr, pPool->Add(Desc(8, 8, 2, 1)));
    EXPECT_EQ(RenderTargetPool::kEntries, pPool->GetCount());
    // Keep the bitmap's index, not the entry, because the entry goes with the pool.
    const int32_t nBitmap = pPool->GetEntry(0)->m_nBitmap;
    RenderTargetPool::FreeLevelPool();
    EXPECT_EQ(nullptr, RenderTargetPool::GetLevelPool());
    EXPECT_EQ(0, BitmapGetWidth(nBitmap)); // released with the pool
    EXPECT_EQ(0, RenderTargetPool::CreateLevelPool()->GetCount());
}
} // namespace
