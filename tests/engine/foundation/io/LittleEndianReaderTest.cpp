// The bounded little-endian reader: each width against the writer's bytes, and each read one byte short.
#include "engine/foundation/io/LittleEndianReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/foundation/io/LittleEndianWriter.h"

namespace
{
template <typename T>
uint64_t Bits(T n)
{
    if constexpr (std::is_same_v<T, float>)
    {
        uint32_t nBits;
        std::memcpy(&nBits, &n, 4);
        return nBits;
    }
    else
    {
        return static_cast<std::make_unsigned_t<T>>(n);
    }
}

// One read of a T, given bytes of 0xAA beforehand; the bits it leaves (widened to 64) in v.
template <typename T, bool (LittleEndian::CReader::*Read)(T&)>
bool ReadAs(LittleEndian::CReader& reader, uint64_t& v)
{
    T n;
    std::memset(&n, 0xAA, sizeof n);
    const bool bRead = (reader.*Read)(n);
    v = Bits(n);
    return bRead;
}

struct SWidth
{
    const char* m_szName;
    size_t m_nBytes;
    bool (*m_pfnRead)(LittleEndian::CReader&, uint64_t&);
};
const SWidth s_aWidths[] = {
    {"u8", 1, &ReadAs<uint8_t, &LittleEndian::CReader::ReadU8>},
    {"u16", 2, &ReadAs<uint16_t, &LittleEndian::CReader::ReadU16>},
    {"u32", 4, &ReadAs<uint32_t, &LittleEndian::CReader::ReadU32>},
    {"i32", 4, &ReadAs<int32_t, &LittleEndian::CReader::ReadI32>},
    {"u64", 8, &ReadAs<uint64_t, &LittleEndian::CReader::ReadU64>},
    {"f32", 4, &ReadAs<float, &LittleEndian::CReader::ReadF32>},
};

// What a failed read leaves: the value it was given.
uint64_t Untouched(size_t nBytes)
{
    return 0xAAAAAAAAAAAAAAAAull >> (64 - 8 * nBytes);
}
} // namespace

TEST(LittleEndianReader, EachWidthReadsTheLowByteFirst)
{
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0x99};
    for (const SWidth& w : s_aWidths)
    {
        SCOPED_TRACE(w.m_szName);
        LittleEndian::CReader reader(bytes.data(), bytes.size());
        uint64_t v = 0;
        ASSERT_TRUE(w.m_pfnRead(reader, v));
        uint64_t expected = 0;
        for (size_t k = 0; k < w.m_nBytes; ++k)
            expected |= uint64_t(bytes[k]) << (8 * k);
        EXPECT_EQ(v, expected);
        EXPECT_EQ(reader.Pos(), w.m_nBytes);
        EXPECT_EQ(reader.Left(), bytes.size() - w.m_nBytes);
        EXPECT_FALSE(reader.Short());
    }
}

TEST(LittleEndianReader, WhatTheWriterWritesReadsBack)
{
    std::vector<uint8_t> bytes;
    LittleEndian::PutU16(bytes, 0xBEEF);
    LittleEndian::PutU32(bytes, 0xDEADBEEFu);
    LittleEndian::PutF32(bytes, -2.5f);
    LittleEndian::PutU32(bytes, uint32_t(-7));
    LittleEndian::CReader reader(bytes.data(), bytes.size());
    uint16_t a = 0;
    uint32_t b = 0;
    float f = 0;
    int32_t c = 0;
    EXPECT_TRUE(reader.ReadU16(a) && reader.ReadU32(b) && reader.ReadF32(f) && reader.ReadI32(c));
    EXPECT_EQ(a, 0xBEEF);
    EXPECT_EQ(b, 0xDEADBEEFu);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(reader.Left(), 0u);
    EXPECT_FALSE(reader.Short());
}

// Every read with one byte too few, after a byte already read: it fails, the value and the position stay, the
// reader says it ran short, and a read that fits still works.
TEST(LittleEndianReader, EachShortReadFailsAndConsumesNothing)
{
    for (const SWidth& w : s_aWidths)
    {
        SCOPED_TRACE(w.m_szName);
        std::vector<uint8_t> bytes(w.m_nBytes, 0x5C); // the leading byte and one byte short of the value
        LittleEndian::CReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(reader.Skip(1));
        uint64_t v = 0;
        EXPECT_FALSE(w.m_pfnRead(reader, v));
        EXPECT_EQ(v, Untouched(w.m_nBytes));
        EXPECT_EQ(reader.Pos(), 1u);
        EXPECT_TRUE(reader.Short());
        if (w.m_nBytes > 1)
        {
            uint8_t n = 0;
            EXPECT_TRUE(reader.ReadU8(n));
            EXPECT_EQ(n, 0x5C);
        }
    }
}

TEST(LittleEndianReader, BlocksViewsAndSkipsStayWithinTheBytes)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    LittleEndian::CReader reader(bytes, sizeof bytes);
    uint8_t block[4] = {9, 9, 9, 9};
    const uint8_t* p = nullptr;
    EXPECT_FALSE(reader.ReadBytes(block, 7));
    EXPECT_EQ(block[0], 9);
    EXPECT_FALSE(reader.Take(7, p));
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(reader.Skip(7));
    EXPECT_EQ(reader.Pos(), 0u);
    EXPECT_TRUE(reader.ReadBytes(block, 4));
    EXPECT_EQ(block[3], 4);
    EXPECT_TRUE(reader.Take(2, p));
    EXPECT_EQ(p, bytes + 4);
    EXPECT_TRUE(reader.ReadBytes(block, 0)); // nothing asked at the end: no failure
    EXPECT_FALSE(reader.Skip(1));

    // No bytes at all: every read fails, nothing is dereferenced.
    LittleEndian::CReader none(nullptr, 100);
    uint32_t n = 0;
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_FALSE(none.ReadU32(n));
    EXPECT_TRUE(none.Short());
}
