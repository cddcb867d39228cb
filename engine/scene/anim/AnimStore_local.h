#pragma once
// Private helpers of the animation store reader and samplers.
#include <cstdint>
#include <cstring>

#include "engine/scene/anim/AnimStore.h"

namespace AnimStoreLocal
{
// Little-endian loads from unaligned bytes.
inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline float LoadF32(const uint8_t* p)
{
    const uint32_t n = LoadU32(p);
    float f;
    std::memcpy(&f, &n, 4);
    return f;
}

// A reader that never reads past the bytes it holds. A failed read consumes nothing.
class CBoundedReader
{
public:
    CBoundedReader(const uint8_t* pData, uint64_t nSize) : m_pData(pData), m_nSize(nSize) {}

    uint64_t Left() const { return m_nSize - m_nPos; }
    uint64_t Pos() const { return m_nPos; }
    const uint8_t* Here() const { return m_pData + m_nPos; }

    bool ReadU32(uint32_t& n)
    {
        if (Left() < 4)
            return false;
        n = LoadU32(Here());
        m_nPos += 4;
        return true;
    }
    bool ReadF32(float& f)
    {
        if (Left() < 4)
            return false;
        f = LoadF32(Here());
        m_nPos += 4;
        return true;
    }
    // Hands out a view of n bytes and moves past them.
    bool Take(uint64_t n, const uint8_t*& p)
    {
        if (Left() < n)
            return false;
        p = Here();
        m_nPos += n;
        return true;
    }
    bool Skip(uint64_t n)
    {
        if (Left() < n)
            return false;
        m_nPos += n;
        return true;
    }

private:
    const uint8_t* m_pData;
    uint64_t m_nSize;
    uint64_t m_nPos = 0;
};

// Chunk tags as the 32-bit little-endian value their four stored bytes form.
constexpr uint32_t Tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}
inline constexpr uint32_t kTagNodes = Tag("MANB");
inline constexpr uint32_t kTagHeader = Tag("HINA");
inline constexpr uint32_t kTagTracks = Tag("MINA");
inline constexpr uint32_t kTagKeys = Tag("SYEK");
inline constexpr uint32_t kTagStatic = Tag("YKTS");
inline constexpr uint32_t kTagConstants = Tag("YKFD");
inline constexpr uint32_t kTagRootKeys = Tag("YKSB");

inline constexpr uint32_t kEndCode0 = 0x01234567u;
inline constexpr uint32_t kEndCode1 = 0x89ABCDEFu;

// Memory for sets: the level arena while level-resource mode is on, else the main arena. Null when the
// arena is missing or full.
void* AllocSetBytes(uint64_t nBytes, uint32_t nAlign);

}  // namespace AnimStoreLocal

class CMorvaAnimationTools
{
public:
    // Reads one animation record (the reader holds just the record's stated length); returns the bytes
    // consumed. The record is checked before it is returned: an inconsistent one is left empty.
    static uint64_t CoreLoad(AnimStoreLocal::CBoundedReader& reader, AnimData& anim, const char* szName,
                             int32_t nIndex);
};
