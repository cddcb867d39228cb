// Texture records of the resource banks: the interface textures of type 1 and the glyph pages of fonts.
//
// The foundation reads a texture's payload into the record on the CPU: format 4 as width x height 32-bit
// texels (rows as stored), format 6 as the bytes of a DDS image (after its u32 byte count). Once a record
// is final (a font page after its colour fix) it is handed to the uploader that the renderer's start-up
// installs: the scene side makes a bitmap and a texture handle of it (engine/scene/texture/ResourceTextureUpload.h,
// through TextureFromStream) and keeps the CPU copy. Without an uploader the records keep their texels only.
// The reader itself may also be replaced. Main thread only, like the resource banks.
#pragma once

#include <cstdint>
#include <vector>

class CResourceStream;

// Format codes of the texture reader.
constexpr int32_t kTextureFormatRaw32 = 4;
constexpr int32_t kTextureFormatDds = 6;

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
