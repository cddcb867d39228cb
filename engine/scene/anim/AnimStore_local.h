#pragma once
// Private helpers of the animation store reader and samplers.
#include <cstdint>
#include <cstring>

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/scene/anim/AnimStore.h"

namespace AnimStoreLocal
{
// Little-endian loads from unaligned bytes (files are read through LittleEndian::CReader).
using LittleEndian::LoadF32;
using LittleEndian::LoadU16;
using LittleEndian::LoadU32;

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
    static uint64_t CoreLoad(LittleEndian::CReader& reader, AnimData& anim, const char* szName,
                             int32_t nIndex);
};
