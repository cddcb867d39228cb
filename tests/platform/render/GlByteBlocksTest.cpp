// The blocks carrying written memory to the OpenGL context thread: large and small writes keep to their own
// blocks, so the large block a frame writes again and again is reused as it is, and any free small block
// takes any small write as it is.
#include "platform/render/gl/GlByteBlocks_local.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using Gpu::CByteBlocks;

constexpr size_t kRingBytes = 3 * CByteBlocks::kLargeBytes; // a frame's dynamic vertex ring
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
} // namespace
