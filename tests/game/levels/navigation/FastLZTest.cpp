/*
 * Checks the FastLZ block coder from both ends. Round trips cover empty, tiny, random, repetitive
 * and large inputs and bound the packed size. Blocks written out by hand pin the byte format
 * itself, which a round trip cannot do because an encoder and a decoder sharing one mistake would
 * still agree. The remaining tests give too small a buffer or a broken block and expect -1 instead
 * of a partial result.
 */
#include "game/levels/navigation/FastLZ.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& in, int32_t* pCompressed = nullptr)
{
    const int32_t nSize = int32_t(in.size());
    std::vector<uint8_t> packed(size_t(FastLZ::MaxCompressedSize(nSize)));
    const int32_t nPacked = FastLZ::Compress(in.data(), nSize, packed.data(), int32_t(packed.size()));
    EXPECT_GE(nPacked, 0);
    if (pCompressed)
        *pCompressed = nPacked;
    // The spare byte lets an output one byte too long show up in nOut, and gives the empty input a
    // buffer that is not empty.
    std::vector<uint8_t> out(in.size() + 1);
    const int32_t nOut = FastLZ::Decompress(packed.data(), nPacked, out.data(), int32_t(out.size()));
    EXPECT_EQ(nOut, nSize);
    // A failed decode gives -1, which as a size_t would ask for an enormous vector; it becomes an
    // empty result instead.
    out.resize(size_t(nOut < 0 ? 0 : nOut));
    return out;
}
} // namespace

TEST(FastLZTest, RoundTripsEveryKindOfInput)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(5000);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    // Runs of 300 equal bytes with the values 0 to 3, so the pattern repeats after 1,200 bytes:
    // byte 299 is 0, byte 300 is 1 and byte 1,200 is 0 again.
    std::vector<uint8_t> runs(70000);
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i] = uint8_t((i / 300) & 3);
    std::vector<uint8_t> big(1 << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t((i * 7 / 13) ^ (i % 251 == 0 ? rng() : 0));
    const std::vector<std::vector<uint8_t>> cases = {{}, {42}, {1, 2}, {9, 9, 9, 9, 9}, noise, runs, big};
    for (const auto& in : cases)
    {
        int32_t nPacked = 0;
        EXPECT_EQ(RoundTrip(in, &nPacked), in) << "size " << in.size();
        // Bytes without matches go out as literal runs of up to 32, with one control byte for each
        // run. For the 5,000 noise bytes the limit is 5,000 + 156 + 2 = 5,158.
        EXPECT_LE(nPacked, int32_t(in.size() + in.size() / 32 + 2));
    }
    int32_t nRunsPacked = 0;
    RoundTrip(runs, &nRunsPacked);
    EXPECT_LT(nRunsPacked, int32_t(runs.size() / 20));
}

TEST(FastLZTest, NeverWritesPastTheCapacity)
{
    EXPECT_GE(FastLZ::MaxCompressedSize(1), 2);
    // 37 is odd, so i * 37 gives 100 different byte values. There is no match to find and the data
    // cannot shrink into 50 bytes.
    std::vector<uint8_t> in(100);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 37);
    // The buffer is larger than the capacity passed on, so a write past byte 50 lands on a 0xEE
    // marker and is seen.
    std::vector<uint8_t> out(200, 0xEE);
    EXPECT_EQ(FastLZ::Compress(in.data(), 100, out.data(), 50), -1);
    for (size_t i = 50; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE);
}

TEST(FastLZTest, HandBuiltBlocksDecodeExactly)
{
    // The top three bits of a control byte choose the kind. 0 is a literal run of the low bits
    // plus one, so 2 means three bytes. 1 to 6 is a match of that number plus two. 7 adds a length
    // byte: 7 + 2 + 5 = 14 bytes. The distance is stored less one.
    struct Case
    {
        std::vector<uint8_t> block;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> longRun(2 + 9 + 5, 'z');
    longRun[0] = 'a';
    const std::vector<Case> cases = {
        {{2, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        // Short match: 3 bytes from distance 3 (stored 2).
        {{2, 'a', 'b', 'c', 1 << 5, 2}, {'a', 'b', 'c', 'a', 'b', 'c'}},
        // Overlapping short match: 5 copies of the previous byte.
        {{0, 'x', 3 << 5, 0}, {'x', 'x', 'x', 'x', 'x', 'x'}},
        // Long match: 9 + 5 bytes of the previous byte, then a literal.
        {{1, 'a', 'z', 7 << 5, 5, 0, 0, 'k'}, [&] { auto v = longRun; v.push_back('k'); return v; }()},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.expected.size());
        ASSERT_EQ(FastLZ::Decompress(c.block.data(), int32_t(c.block.size()), out.data(), int32_t(out.size())),
                  int32_t(c.expected.size()));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FastLZTest, CorruptBlocksFail)
{
    // The output holds one byte after the first literal. The first case reaches back 5 + 1 = 6
    // bytes, and the second copies 6 + 2 = 8 bytes where three are left.
    const std::vector<std::vector<uint8_t>> cases = {
        {0, 'a', 1 << 5, 5},            // match before the output's start
        {0, 'a', 6 << 5, 0},            // match past the 4-byte output
        {9, 'a', 'b'},                  // literal run past the input
        {0, 'a', 7 << 5, 3},            // long match missing its distance byte
        {0, 'a', 1 << 5},               // short match missing its distance byte
        {1 << 5, 'a'},                  // a block of another level
    };
    for (const auto& block : cases)
    {
        uint8_t out[4] = {};
        EXPECT_EQ(FastLZ::Decompress(block.data(), int32_t(block.size()), out, 4), -1);
    }
}
