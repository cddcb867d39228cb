/*
 * Reads texture elements into records, passes them to an optional device uploader and releases
 * them again. The public functions check their record and then call through function pointers,
 * which start as the built-in versions working on m_aTexels. A texture goes through
 * ReadResourceTexture, then UploadResourceTexture, and ends in ReleaseResourceTexture, which frees
 * the device side before the texels. The pointers are shared by all records, so changing them
 * while textures are loaded means a record is released by other functions than those that read it.
 */
#include "engine/foundation/resources/ResourceTexture.h"

#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"

namespace
{
// Bounds the first level of a raw image: 16384 x 16384 at 4 bytes is 1 GiB.
constexpr int32_t kMaxTextureSide = 16384; // texels

bool BuiltInRead(CResourceStream* pStream, int32_t nWidth, int32_t nHeight, int32_t nLevels, int32_t nFormat,
                 SResourceTexture* pRecord, uint32_t nFlag)
{
    // Stored before any check, so a record that fails still shows the size and format that were
    // asked for.
    pRecord->m_nWidth = nWidth;
    pRecord->m_nHeight = nHeight;
    pRecord->m_nFormat = nFormat;
    pRecord->m_nLevels = nLevels;
    pRecord->m_nFlag = nFlag;
    pRecord->m_aTexels.clear();
    if (nFormat == kTextureFormatRaw32 || nFormat == kTextureFormatPalette8 || nFormat == kTextureFormatPalette8Alt ||
        nFormat == kTextureFormatRgb24)
    {
        if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxTextureSide || nHeight > kMaxTextureSide)
        {
            LogPrintf("Resource texture: bad size %d x %d\n", nWidth, nHeight);
            return false;
        }
        const STextureDescriptor* pDescriptor =
            pRecord->m_pDescriptor ? pRecord->m_pDescriptor : GetColourTableEntry(0);
        uint64_t nBytes = 0;
        // The result needs no test, as the branch above admits only the four formats this function
        // accepts.
        RawTextureStreamBytes(nFormat, uint32_t(nWidth), uint32_t(nHeight), pDescriptor->m_nFlags, &nBytes);
        // Compared before the resize, so a damaged size cannot allocate more than the stream
        // holds. A 256 x 256 raw 32-bit image needs 262144 bytes.
        if (nBytes > pStream->Remaining())
        {
            LogPrintf("Resource texture: %llu bytes of a %d x %d format %d image but %zu left\n",
                      (unsigned long long)nBytes, nWidth, nHeight, nFormat, pStream->Remaining());
            return false;
        }
        pRecord->m_aTexels.resize(size_t(nBytes));
        // A 1 x 1 image has no stored bytes, so it succeeds with empty texels.
        return nBytes == 0 || pStream->Read(pRecord->m_aTexels.data(), size_t(nBytes), 1) != 0;
    }
    if (nFormat == kTextureFormatDds)
    {
        uint32_t nCount = 0;
        // The four count bytes are already consumed when Remaining is called, so the count is
        // compared with the data that follows it.
        if (!pStream->Read(&nCount, 4, 1) || nCount > pStream->Remaining())
        {
            LogPrintf("Resource texture: DDS byte count missing or beyond the element\n");
            return false;
        }
        pRecord->m_aTexels.resize(nCount);
        return pStream->Read(pRecord->m_aTexels.data(), nCount, 1) != 0;
    }
    LogPrintf("Resource texture: format %d has no reader\n", nFormat);
    return false;
}

void BuiltInRelease(SResourceTexture* pRecord)
{
    pRecord->m_aTexels.clear();
    // clear alone keeps the capacity; this asks for the memory itself to be given back.
    pRecord->m_aTexels.shrink_to_fit();
}

uint32_t* BuiltInLock(SResourceTexture* pRecord, uint32_t* pPitch)
{
    // The first level leads the stored bytes; smaller levels after it are not the caller's to write.
    if (pRecord->m_nFormat != kTextureFormatRaw32 ||
        pRecord->m_aTexels.size() < size_t(pRecord->m_nWidth) * size_t(pRecord->m_nHeight) * 4 ||
        pRecord->m_aTexels.empty())
        return nullptr;
    // The pitch is in bytes although the returned pointer is to 32-bit texels: a width of 256
    // gives 1024.
    if (pPitch)
        *pPitch = uint32_t(pRecord->m_nWidth) * 4;
    return reinterpret_cast<uint32_t*>(pRecord->m_aTexels.data());
}

void BuiltInUnlock(SResourceTexture*) {}

// Main thread only, set at start-up.
STextureDescriptor s_aColourTable[kColourTableEntries];
// These four are never null, since SetResourceTextureFunctions puts the built-in version back for
// a null argument, so they are called without a test. The two upload pointers further down may be
// null and are tested.
ResourceTextureReader s_pfnRead = BuiltInRead;
ResourceTextureRelease s_pfnRelease = BuiltInRelease;
ResourceTextureLock s_pfnLock = BuiltInLock;
ResourceTextureUnlock s_pfnUnlock = BuiltInUnlock;
ResourceTextureUpload s_pfnUpload = nullptr;
ResourceTextureRelease s_pfnUploadRelease = nullptr;
} // namespace

const STextureDescriptor* GetColourTableEntry(int32_t n)
{
    return n >= 0 && n < kColourTableEntries ? &s_aColourTable[n] : nullptr;
}

bool SetColourTableEntry(int32_t n, const STextureDescriptor& entry)
{
    if (n < 0 || n >= kColourTableEntries)
        return false;
    s_aColourTable[n] = entry;
    return true;
}

// Counts the texels of the smaller levels stored after the first, from a size rounded down to
// even. 64 x 32 gives 32 x 16 + 16 x 8 = 640 and stops as the height reaches 8; 16 x 64 gives only
// 8 x 32 = 256, as the width is then 8.
uint64_t StoredMipTexels(uint32_t nWidth, uint32_t nHeight)
{
    uint64_t w = nWidth & ~1u, h = nHeight & ~1u, nTexels = 0;
    if (w <= 9)
        return 0;
    while (h > 8)
    {
        w /= 2;
        h /= 2;
        nTexels += w * h;
        if (w <= 8)
            break;
    }
    return nTexels;
}

bool RawTextureStreamBytes(int32_t nFormat, uint32_t nWidth, uint32_t nHeight, uint32_t nDescriptorFlags,
                           uint64_t* pBytes)
{
    uint64_t nTexelBytes = 0, nLead = 0;
    if (nFormat == kTextureFormatRaw32)
        nTexelBytes = 4;
    else if (nFormat == kTextureFormatPalette8 || nFormat == kTextureFormatPalette8Alt)
        nTexelBytes = 1, nLead = kTexturePaletteBytes;
    else if (nFormat == kTextureFormatRgb24)
        nTexelBytes = 3;
    else
        return false;
    const uint64_t nTexels = uint64_t(nWidth) * nHeight;
    uint64_t nBytes = 0;
    // Zero or one texel takes no bytes at all, not even the palette. A 64 x 32 raw 32-bit image
    // takes 8192 bytes, or 8192 + 640 x 4 = 10752 with the mip flag.
    if (nTexels > 1)
    {
        nBytes = nLead + nTexels * nTexelBytes;
        if (nDescriptorFlags & kTextureDescriptorMips)
            nBytes += StoredMipTexels(nWidth, nHeight) * nTexelBytes;
    }
    if (pBytes)
        *pBytes = nBytes;
    return true;
}

void SetResourceTextureUploader(ResourceTextureUpload pfnUpload, ResourceTextureRelease pfnRelease)
{
    // Records loaded before this call are not uploaded by it.
    s_pfnUpload = pfnUpload;
    s_pfnUploadRelease = pfnRelease;
}

bool UploadResourceTexture(SResourceTexture* pRecord)
{
    // Having no uploader counts as success; the texels simply stay in memory.
    if (!pRecord || !s_pfnUpload)
        return true;
    if (!s_pfnUpload(pRecord))
    {
        LogPrintf("Resource texture: %d x %d of format %d could not be made on the device\n", pRecord->m_nWidth,
                  pRecord->m_nHeight, pRecord->m_nFormat);
        return false;
    }
    return true;
}

void SetResourceTextureFunctions(ResourceTextureReader pfnRead, ResourceTextureRelease pfnRelease,
                                 ResourceTextureLock pfnLock, ResourceTextureUnlock pfnUnlock)
{
    s_pfnRead = pfnRead ? pfnRead : BuiltInRead;
    s_pfnRelease = pfnRelease ? pfnRelease : BuiltInRelease;
    s_pfnLock = pfnLock ? pfnLock : BuiltInLock;
    s_pfnUnlock = pfnUnlock ? pfnUnlock : BuiltInUnlock;
}

bool ReadResourceTexture(CResourceStream* pStream, int32_t nWidth, int32_t nHeight, int32_t nLevels, int32_t nFormat,
                         SResourceTexture* pRecord, uint32_t nFlag)
{
    return pStream && pRecord && s_pfnRead(pStream, nWidth, nHeight, nLevels, nFormat, pRecord, nFlag);
}

void ReleaseResourceTexture(SResourceTexture* pRecord)
{
    if (!pRecord)
        return;
    // The device release is called only for a record that holds a device object; a negative handle
    // or bitmap means none.
    if (s_pfnUploadRelease && (pRecord->m_nTextureHandle >= 0 || pRecord->m_nBitmap >= 0 || pRecord->m_pView))
        s_pfnUploadRelease(pRecord);
    s_pfnRelease(pRecord);
}

uint32_t* LockResourceTexture(SResourceTexture* pRecord, uint32_t* pPitch)
{
    return pRecord ? s_pfnLock(pRecord, pPitch) : nullptr;
}

void UnlockResourceTexture(SResourceTexture* pRecord)
{
    if (pRecord)
        s_pfnUnlock(pRecord);
}

int32_t TextureFormatOfTag(const char* pTag)
{
    // Compares exactly four bytes, so the tag needs no terminator. Any other tag, "TEXR" included,
    // is read as raw 32-bit texels.
    return std::memcmp(pTag, "DDSX", 4) == 0 ? kTextureFormatDds : kTextureFormatRaw32;
}
