// The blocks carrying written memory to the OpenGL context thread: large and small writes keep to their own
// blocks, so the large block a frame writes again and again is reused as it is, and any free small block
// takes any small write as it is; a frame finds every block it needs however far behind the context thread
// is, and a level's load does not keep its blocks.
#include "platform/render/gl/GlByteBlocks_local.h"

#include "support/CountingAllocations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
using Gpu::CByteBlocks;

constexpr size_t kRingBytes = size_t(3) << 20; // a frame's dynamic vertex ring
constexpr size_t kSmallBytes = CByteBlocks::kSmallBytes;     // a constant buffer's write

TEST(GlByteBlocks, ABurstOfSmallWritesLeavesTheFreeLargeBlockToTheNextLargeWrite)
{
    CByteBlocks blocks;
    const std::vector<uint8_t> ring(kRingBytes, 7), small(kSmallBytes, 3);
    std::vector<uint8_t>* pRing = blocks.Take(ring.data(), ring.size());
    const uint8_t* pRingBytes = pRing->data();
    blocks.Give(pRing);

    // Small writes with no small block free, all in flight at once.
    std::vector<std::vector<uint8_t>*> inFlight;
    for (int i = 0; i < 4; ++i)
    {
        inFlight.push_back(blocks.Take(small.data(), small.size()));
        EXPECT_NE(inFlight.back(), pRing) << "small write " << i;
        EXPECT_EQ(*inFlight.back(), small);
    }

    std::vector<uint8_t>* pAgain = blocks.Take(ring.data(), ring.size());
    EXPECT_EQ(pAgain, pRing);
    EXPECT_EQ(pAgain->data(), pRingBytes) << "the ring's block grew again";
    EXPECT_EQ(*pAgain, ring);
    for (std::vector<uint8_t>* p : inFlight)
        blocks.Give(p);
    blocks.Give(pAgain);
}

TEST(GlByteBlocks, ALargeWriteLeavesTheFreeSmallBlocksAsTheyAre)
{
    CByteBlocks blocks;
    const std::vector<uint8_t> ring(kRingBytes, 7), small(kSmallBytes, 3);
    std::vector<uint8_t>* pSmall = blocks.Take(small.data(), small.size());
    const uint8_t* pSmallBytes = pSmall->data();
    blocks.Give(pSmall);

    std::vector<uint8_t>* pRing = blocks.Take(ring.data(), ring.size());
    EXPECT_NE(pRing, pSmall);
    EXPECT_EQ(*pRing, ring);
    std::vector<uint8_t>* pAgain = blocks.Take(nullptr, kSmallBytes);
    EXPECT_EQ(pAgain, pSmall);
    EXPECT_EQ(pAgain->data(), pSmallBytes);
    EXPECT_EQ(*pAgain, std::vector<uint8_t>(kSmallBytes, 0)) << "a write of no bytes given is zeros";
    blocks.Give(pRing);
    blocks.Give(pAgain);
}
TEST(GlByteBlocks, AnyFreeSmallBlockTakesALargerSmallWriteWithoutGrowing)
{
    // A frame's few-byte writes, then, with the context thread further behind, a longer constant write that
    // finds only their blocks free.
    CByteBlocks blocks;
    const std::vector<uint8_t> tiny(16, 5), constants(1024, 9), middle(kSmallBytes + 1, 4);
    std::vector<uint8_t>* pTiny = blocks.Take(tiny.data(), tiny.size());
    const uint8_t* pTinyBytes = pTiny->data();
    blocks.Give(pTiny);

    std::vector<uint8_t>* pConstants = blocks.Take(constants.data(), constants.size());
    EXPECT_EQ(pConstants, pTiny);
    EXPECT_EQ(pConstants->data(), pTinyBytes) << "the small block grew";
    EXPECT_EQ(*pConstants, constants);
    blocks.Give(pConstants);

    // A write past the small size leaves the small block to the small writes.
    std::vector<uint8_t>* pMiddle = blocks.Take(middle.data(), middle.size());
    EXPECT_NE(pMiddle, pTiny);
    EXPECT_EQ(*pMiddle, middle);
    std::vector<uint8_t>* pAgain = blocks.Take(tiny.data(), tiny.size());
    EXPECT_EQ(pAgain, pTiny);
    EXPECT_EQ(pAgain->data(), pTinyBytes);
    blocks.Give(pMiddle);
    blocks.Give(pAgain);
}

// A frame's writes: constants and a few vertices, middle-sized buffers and the dynamic vertex ring.
struct SFrameWrites
{
    std::vector<std::vector<uint8_t>> m_aWrites;
    SFrameWrites()
    {
        for (size_t i = 0; i < 40; ++i)
            m_aWrites.emplace_back(16 + i * 97, uint8_t(i));
        for (size_t i = 0; i < 6; ++i)
            m_aWrites.emplace_back(20 * 1024 + i, uint8_t(i));
        m_aWrites.emplace_back(kRingBytes, uint8_t(7));
    }
    // Takes every write's block: those the context thread has not given back yet stay in flight.
    void Take(CByteBlocks& blocks, std::vector<std::vector<uint8_t>*>* pInFlight) const
    {
        for (const std::vector<uint8_t>& w : m_aWrites)
            pInFlight->push_back(blocks.Take(w.data(), w.size()));
    }
};

void GiveAll(CByteBlocks& blocks, std::vector<std::vector<uint8_t>*>* pInFlight)
{
    for (std::vector<uint8_t>* b : *pInFlight)
        blocks.Give(b);
    pInFlight->clear();
}

TEST(GlByteBlocks, AFrameFindsEveryBlockItNeedsHoweverFarBehindTheContextThreadIs)
{
    CByteBlocks blocks;
    const SFrameWrites frame;
    std::vector<std::vector<uint8_t>*> inFlight, previous;
    inFlight.reserve(2 * frame.m_aWrites.size());
    previous.reserve(frame.m_aWrites.size());
    // A first frame, uploaded as fast as it is written: each block comes back before the next write.
    for (const std::vector<uint8_t>& w : frame.m_aWrites)
        blocks.Give(blocks.Take(w.data(), w.size()));
    blocks.FrameEnded();

    // Then the context thread stalls: a whole frame in flight, then two (one being uploaded, the next
    // written), and every block holds its write.
    const uint64_t nAllocations = testalloc::AllocationsDuring([&] {
        frame.Take(blocks, &inFlight);
        blocks.FrameEnded();
        std::swap(inFlight, previous);
        frame.Take(blocks, &inFlight);
    });
    EXPECT_EQ(nAllocations, 0u) << "a frame the context thread is behind on allocated blocks";
    for (size_t i = 0; i < inFlight.size(); ++i)
    {
        EXPECT_EQ(*inFlight[i], frame.m_aWrites[i]) << "write " << i;
        EXPECT_EQ(*previous[i], frame.m_aWrites[i]) << "write " << i << " of the frame before";
    }
    GiveAll(blocks, &inFlight);
    GiveAll(blocks, &previous);
}

TEST(GlByteBlocks, ALevelLoadsBlocksAreGivenBackOnceSteadyFramesFollow)
{
    CByteBlocks blocks;
    // A load: a hundred textures' levels in flight at once, in one frame.
    const std::vector<uint8_t> level(256 * 1024, 1), constants(256, 2);
    std::vector<std::vector<uint8_t>*> inFlight;
    for (int i = 0; i < 100; ++i)
        inFlight.push_back(blocks.Take(level.data(), level.size()));
    GiveAll(blocks, &inFlight);
    blocks.FrameEnded();

    // Steady frames write constants only; once two whole windows of frames have not needed them, the
    // load's blocks are gone: a new level-sized write finds no free block and makes one.
    for (uint32_t i = 0; i < 3 * CByteBlocks::kWindowFrames; ++i)
    {
        blocks.Give(blocks.Take(constants.data(), constants.size()));
        blocks.FrameEnded();
    }
    std::vector<uint8_t>* b = nullptr;
    EXPECT_GT(testalloc::AllocationsDuring([&] { b = blocks.Take(level.data(), level.size()); }), 0u)
        << "the load's blocks were kept";
    EXPECT_EQ(*b, level);
    blocks.Give(b);
}
} // namespace
