// CRC-32 in the register form of plain long division: crc = T[crc >> 24] ^ ((crc << 8) | byte).
//
// [SECTION] tables
// [SECTION] update
//
// Eight bytes at a time: with R the register and b0..b7 the next bytes,
//   R' = (R * x^64 + B(x)) mod P
//      = T7[r0] ^ T6[r1] ^ T5[r2] ^ T4[r3] ^ T3[b0] ^ T2[b1] ^ T1[b2] ^ T0[b3] ^ (b4 b5 b6 b7)
// where Tj[v] = v * x^(32 + 8j) mod P and r0 is the register's top byte. T0 is the usual byte table.
#include "engine/foundation/io/Crc32.h"

#include <array>
#include <cstring>

namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] tables
// ---------------------------------------------------------------------------------------------------
constexpr uint32_t kPolynomial = 0x04C11DB7u;

using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc32Tables MakeTables()
{
    Crc32Tables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
        t[0][i] = c;
    }
    for (int j = 1; j < 8; ++j)
        for (uint32_t i = 0; i < 256; ++i)
        {
            const uint32_t prev = t[j - 1][i];
            t[j][i] = (prev << 8) ^ t[0][prev >> 24];
        }
    return t;
}

// Read-only after compile time, so any thread may use it without a build flag.
constexpr Crc32Tables kTables = MakeTables();
static_assert(kTables[0][1] == kPolynomial);

inline uint32_t LoadBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
} // namespace

void Crc32BuildTable()
{
    // The tables are constant data; nothing to do at run time.
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] update
// ---------------------------------------------------------------------------------------------------
uint32_t Crc32Update(const void* pData, int32_t nLength, uint32_t nSeed)
{
    if (nLength < 4 || pData == nullptr)
        return nSeed;

    const unsigned char* p = static_cast<const unsigned char*>(pData);
    size_t n = static_cast<size_t>(nLength);
    uint32_t crc = nSeed;

    const auto& T = kTables;
    while (n >= 8)
    {
        const uint32_t hi = LoadBigEndian32(p);
        const uint32_t lo = LoadBigEndian32(p + 4);
        crc = T[7][crc >> 24] ^ T[6][(crc >> 16) & 0xFF] ^ T[5][(crc >> 8) & 0xFF] ^ T[4][crc & 0xFF] ^
              T[3][hi >> 24] ^ T[2][(hi >> 16) & 0xFF] ^ T[1][(hi >> 8) & 0xFF] ^ T[0][hi & 0xFF] ^ lo;
        p += 8;
        n -= 8;
    }
    while (n > 0)
    {
        crc = T[0][crc >> 24] ^ ((crc << 8) | *p++);
        --n;
    }
    return crc;
}

uint32_t HashName(const void* pData, int32_t nLength)
{
    return Crc32Update(pData, nLength, kCrc32NameSeed);
}
