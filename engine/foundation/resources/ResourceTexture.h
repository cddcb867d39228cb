// Texture records of the resource banks: the interface textures of type 1 and the glyph pages of fonts.
//
// The foundation reads a texture's payload into the record on the CPU: formats 4, 5 (9) and 13 as the raw
// stream stores them (palette, first level in rows as stored, and the stored smaller levels when the
// record's colour-table entry says so; see RawTextureStreamBytes), format 6 as the bytes of a DDS image
// (after its u32 byte count). Once a record
// is final (a font page after its colour fix) it is handed to the uploader that the renderer's start-up
// installs: the scene side makes a bitmap and a texture handle of it (engine/scene/texture/ResourceTextureUpload.h,
// through TextureFromStream) and keeps the CPU copy. Without an uploader the records keep their texels only.
// The reader itself may also be replaced. Main thread only, like the resource banks.
#pragma once

#include <cstdint>
#include <vector>

class CResourceStream;

// Format codes of the texture reader.
constexpr int32_t kTextureFormatRaw32 = 4;     // 32-bit texels B, G, R, A
constexpr int32_t kTextureFormatPalette8 = 5;  // a 256-colour palette of 32-bit colours, then 8-bit indices
constexpr int32_t kTextureFormatDds = 6;
constexpr int32_t kTextureFormatPalette8Alt = 9; // read as format 5
constexpr int32_t kTextureFormatRgb24 = 13;    // 3-byte texels B, G, R (made opaque)
constexpr uint32_t kTexturePaletteBytes = 256 * 4;

// An entry of the banks' colour table: how the texels of a raw bank texture are made. A texture record
// points at one (entry 0 when it names none).
constexpr uint32_t kTextureDescriptorMips = 0x10; // the smaller levels are stored after the first
constexpr int32_t kColourKeyReplace = 3;          // texels of the key colour take the replacement, alpha 0
struct STextureDescriptor
{
    uint32_t m_nFlags = 0;         // kTextureDescriptorMips
    int32_t m_nColourKeyMode = 0;  // kColourKeyReplace, anything else: no key
    uint32_t m_nKey = 0;           // colour key, low 24 bits as stored (0xRRGGBB)
    uint32_t m_nReplacement = 0;   // colour of keyed texels, low 24 bits (alpha becomes 0)
    uint32_t m_aUnused[2] = {};
};
static_assert(sizeof(STextureDescriptor) == 24, "a colour-table entry is 24 bytes");
constexpr int32_t kColourTableEntries = 16;
// Entry n (0 to 15), null outside; entry 0 is all zero until set.
const STextureDescriptor* GetColourTableEntry(int32_t n);
// False outside the table. Main thread only, before the banks that use it load.
bool SetColourTableEntry(int32_t n, const STextureDescriptor& entry);

// Bytes a raw texture stream of format 4, 5 (9) or 13 holds for nWidth x nHeight texels under the
// descriptor's flags: the palette (format 5), the first level and, with kTextureDescriptorMips, the smaller
// levels stored after it (halving from the even-rounded size while the height is above 8, stopping after a
// level 8 or fewer texels wide; none when that width is 9 or less). 0 for an image of 1 texel or less
// (nothing is stored). False for another format.
bool RawTextureStreamBytes(int32_t nFormat, uint32_t nWidth, uint32_t nHeight, uint32_t nDescriptorFlags,
                           uint64_t* pBytes);
// Texels of the stored smaller levels (the last part of the above).
uint64_t StoredMipTexels(uint32_t nWidth, uint32_t nHeight);

struct SResourceTexture
{
    int32_t m_nWidth = 0;    // texels
    int32_t m_nHeight = 0;   // texels
    int32_t m_nFormat = 0;   // format code of the payload
    int32_t m_nLevels = 1;
    uint32_t m_nFlag = 1;    // the element's flag word, inverted (a zero word gives 1)
    int32_t m_nBitmap = -1;  // the bitmap the uploader made, -1 none
    int32_t m_nTextureHandle = -1;  // the texture handle the uploader made, -1 none
    void* m_pView = nullptr;        // the device view the uploader made
    const STextureDescriptor* m_pDescriptor = nullptr; // colour-table entry; null: entry 0
    std::vector<uint8_t> m_aTexels;  // the payload as read
};

// Reads the payload of one texture into the record; false (logged) when the stream does not hold it or
// the format cannot be read.
using ResourceTextureReader = bool (*)(CResourceStream* pStream, int32_t nWidth, int32_t nHeight, int32_t nLevels,
                                       int32_t nFormat, SResourceTexture* pRecord, uint32_t nFlag);
// Releases what a reader made for the record (the record itself is the caller's).
using ResourceTextureRelease = void (*)(SResourceTexture* pRecord);
// The 32-bit texels for writing, null when the record has none in that form; *pPitch gets the bytes
// between two rows.
using ResourceTextureLock = uint32_t* (*)(SResourceTexture* pRecord, uint32_t* pPitch);
using ResourceTextureUnlock = void (*)(SResourceTexture* pRecord);

// Null for any of them puts the built-in one back.
void SetResourceTextureFunctions(ResourceTextureReader pfnRead, ResourceTextureRelease pfnRelease,
                                 ResourceTextureLock pfnLock, ResourceTextureUnlock pfnUnlock);

// Makes the device texture of a final record; false when it cannot (the record keeps its texels).
using ResourceTextureUpload = bool (*)(SResourceTexture* pRecord);
// The uploader and what releases its textures (called before the record's texels are freed); null none.
void SetResourceTextureUploader(ResourceTextureUpload pfnUpload, ResourceTextureRelease pfnRelease);
// Through the uploader; true with none installed.
bool UploadResourceTexture(SResourceTexture* pRecord);

bool ReadResourceTexture(CResourceStream* pStream, int32_t nWidth, int32_t nHeight, int32_t nLevels, int32_t nFormat,
                         SResourceTexture* pRecord, uint32_t nFlag);
void ReleaseResourceTexture(SResourceTexture* pRecord);
uint32_t* LockResourceTexture(SResourceTexture* pRecord, uint32_t* pPitch);
void UnlockResourceTexture(SResourceTexture* pRecord);

// Format code of a four-character tag: "DDSX" 6, anything else 4 (textures of type 1).
int32_t TextureFormatOfTag(const char* pTag);
