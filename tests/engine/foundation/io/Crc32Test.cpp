/*
 * Checks a table-driven CRC against fixed values and against a slow reference that shifts in one
 * bit at a time. The result is the bare register, so it can seed a further call, and the
 * split-message test relies on this. Inputs under four bytes return the seed unchanged, which
 * shapes the lengths and split points used here. Name hashing and file checksums are tested as the
 * same sum started from the name seed.
 */
#include "engine/foundation/io/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <random>
#include <vector>

namespace
{
// The register form spelled out one bit at a time: the reference the table-driven code must match.
uint32_t BitwiseCrc(const unsigned char* p, size_t n, uint32_t crc)
{
    for (size_t i = 0; i < n; ++i)
    {
        // Message bits enter at the low end, highest bit of a byte first. From seed 0 the first 32
        // shifts push out only zeros, so no XOR happens and "abcd" leaves 0x61626364.
        for (int bit = 7; bit >= 0; --bit)
        {
            const bool bTop = (crc & 0x80000000u) != 0;
            crc = (crc << 1) | ((p[i] >> bit) & 1u);
            if (bTop)
                crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}
} // namespace

TEST(Crc32, KnownValues)
{
    struct Case
    {
        const char* szText;
        int32_t nLength;
        uint32_t nSeed;
        uint32_t nExpected;
    };
    const Case cases[] = {
        {"abcd", 4, 0u, 0x61626364u},          // the first four bytes come out unchanged
        {"abcd", 4, kCrc32NameSeed, 0x6B643039u},
        {"abc", 3, 0u, 0u},                     // under four bytes: the seed
        {"abc", 3, 0x12345678u, 0x12345678u},
        {"", 0, 0xDEADBEEFu, 0xDEADBEEFu},
        {"abcdef", -5, 7u, 7u},                 // negative lengths leave the seed
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32Update(c.szText, c.nLength, c.nSeed), c.nExpected) << c.szText << " " << c.nLength;
}

TEST(Crc32, HashNameOfShortNamesIsTheSeed)
{
    for (const char* sz : {"", "a", "ab", "abc"})
        EXPECT_EQ(HashName(sz, static_cast<int32_t>(std::strlen(sz))), 0xCD16A0B9u) << sz;
    EXPECT_EQ(HashName("abcd", 4), 0x6B643039u);
    EXPECT_EQ(HashName(nullptr, 10), kCrc32NameSeed);
}

TEST(Crc32, MatchesBitwiseLongDivisionAtEveryLengthAndAlignment)
{
    std::mt19937 rng(1234);
    std::vector<unsigned char> data(300);
    for (auto& b : data)
        b = static_cast<unsigned char>(rng());
    // Lengths start at 4 because the reference would shift in shorter input, while Crc32Update
    // returns the seed. The step of 7 takes the length through every remainder modulo 8.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 4; n + offset <= data.size(); n += 7)
        {
            const uint32_t seed = rng();
            ASSERT_EQ(Crc32Update(data.data() + offset, static_cast<int32_t>(n), seed),
                      BitwiseCrc(data.data() + offset, n, seed))
                << "offset " << offset << " length " << n;
        }
}

TEST(Crc32, SplitMessageEqualsOneCall)
{
    const char sz[] = "The quick brown fox jumps over the lazy dog";
    const int32_t n = static_cast<int32_t>(sizeof(sz) - 1);
    const uint32_t whole = Crc32Update(sz, n, 0x1234u);
    // Both parts keep at least four bytes; a shorter part would be dropped and the sums would
    // differ.
    for (int32_t split = 4; split <= n - 4; ++split)
    {
        const uint32_t first = Crc32Update(sz, split, 0x1234u);
        EXPECT_EQ(Crc32Update(sz + split, n - split, first), whole) << split;
    }
}

TEST(Crc32, FileIgnoresATailOfUnderFourBytes)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto pathA = dir / ("crc32_a_" + std::to_string(::getpid()));
    const auto pathB = dir / ("crc32_b_" + std::to_string(::getpid()));
    std::vector<unsigned char> data(16386);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 31 + 7);
    {
        // The temporary stream closes at the end of its statement, so the bytes are on file before
        // the checksum reads them.
        std::ofstream(pathA, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 16386);
        data[16385] ^= 0xFF; // differs only in the 2-byte tail
        std::ofstream(pathB, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 16386);
    }
    uint32_t crcA = 0, crcB = 0;
    EXPECT_TRUE(Crc32File(pathA.c_str(), crcA));
    EXPECT_TRUE(Crc32File(pathB.c_str(), crcB));
    EXPECT_EQ(crcA, crcB);
    // 16386 is 16384 plus a tail of 2, and the file sum stops at 16384. Crc32Update given all
    // 16386 bytes would include the tail.
    EXPECT_EQ(crcA, Crc32Update(data.data(), 16384, kCrc32NameSeed));
    EXPECT_EQ(Crc32File(pathA.c_str()), crcA);
    std::filesystem::remove(pathA);
    std::filesystem::remove(pathB);

    // Starts at 1 so that the check below proves a failed open stores the seed.
    uint32_t crcMissing = 1;
    EXPECT_FALSE(Crc32File((dir / "crc32_missing_file").c_str(), crcMissing));
    EXPECT_EQ(crcMissing, kCrc32NameSeed);
}
