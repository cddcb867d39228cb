/*
 * Keeps bitmaps and texture handles in two fixed arrays in main memory, where a handle is simply
 * an array index. A bitmap is first created as an empty slot, then its descriptor is filled in and
 * CreateGpuObjects stores it and, for some flags, allocates texels that BitmapLock exposes.
 * Texture handles name a bitmap and carry three address modes; they do not own the bitmap.
 */
#include "engine/scene/BitmapTable.h"

#include <cstring>
#include <vector>

namespace
{
struct SBitmapRecord
{
    bool m_bUsed = false;
    BitmapDesc m_Desc;
    uint32_t m_nPitch = 0;
    std::vector<uint8_t> m_Texels;
};

struct STextureHandle
{
    bool m_bUsed = false;
    BitmapHandle m_nBitmap = -1;
    int32_t m_nModes[3] = {0, 0, 0};
};

// Main thread only.
SBitmapRecord s_Bitmaps[kBitmapCapacity];
STextureHandle s_TextureHandles[kTextureHandleCapacity];

// The common handle check: an index out of range or a slot not in use gives null, which callers
// turn into 0, false or no action.
SBitmapRecord* Record(BitmapHandle h)
{
    return (h >= 0 && h < kBitmapCapacity && s_Bitmaps[h].m_bUsed) ? &s_Bitmaps[h] : nullptr;
}

int BytesPerTexel(int nFormat)
{
    switch (nFormat)
    {
    case 7:
    case 12:
        return 1;
    case 9:
    case 13:
        return 2;
    case 15:
    case 19:
        return 8;
    case 20:
        return 16;
    default:
        // A result of 0 marks an unknown format, which CreateGpuObjects refuses.
        return (nFormat >= 1 && nFormat <= 22) ? 4 : 0;
    }
}
} // namespace

bool BitmapDesc::CreateGpuObjects() const
{
    SBitmapRecord* p = Record(m_nHandle);
    const int nBytes = BytesPerTexel(m_nFormat);
    if (!p || m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > 16384 || m_nHeight > 16384 || nBytes == 0)
        return false;
    p->m_Desc = *this;
    // Without either of these two flag bits no texels are allocated here.
    if (m_nFlags & 0x3)
    {
        // Rounds the row up to a multiple of 64 bytes: 100 texels of 4 bytes are 400, giving a
        // pitch of 448. Code that writes texels must step by this pitch, not by the width.
        p->m_nPitch = (uint32_t(m_nWidth * nBytes) + 63u) & ~63u;
        p->m_Texels.assign(size_t(p->m_nPitch) * size_t(m_nHeight), 0);
    }
    return true;
}

BitmapHandle BitmapCreate(const char* /*pszName*/)
{
    // Takes the lowest free slot, so a released handle value is soon given out again; -1 means the
    // table is full.
    for (int h = 0; h < kBitmapCapacity; ++h)
        if (!s_Bitmaps[h].m_bUsed)
        {
            s_Bitmaps[h] = SBitmapRecord();
            s_Bitmaps[h].m_bUsed = true;
            s_Bitmaps[h].m_Desc.m_nHandle = h;
            return h;
        }
    return -1;
}

void BitmapRelease(BitmapHandle h)
{
    if (SBitmapRecord* p = Record(h))
        *p = SBitmapRecord();
}

void* BitmapLock(BitmapHandle h, int /*nSubResource*/, int /*nMode*/, uint32_t* pRowPitch)
{
    SBitmapRecord* p = Record(h);
    if (!p || p->m_Texels.empty())
        return nullptr;
    if (pRowPitch)
        *pRowPitch = p->m_nPitch;
    // Points straight into the record's storage, so it holds only until the bitmap is released or
    // its texels are assigned again.
    return p->m_Texels.data();
}

void BitmapUnlock(BitmapHandle, int) {}

int32_t BitmapGetWidth(BitmapHandle h)
{
    const SBitmapRecord* p = Record(h);
    return p ? p->m_Desc.m_nWidth : 0;
}

int32_t BitmapGetHeight(BitmapHandle h)
{
    const SBitmapRecord* p = Record(h);
    return p ? p->m_Desc.m_nHeight : 0;
}

int32_t BitmapGetUsedCount()
{
    int n = 0;
    for (const SBitmapRecord& r : s_Bitmaps)
        n += r.m_bUsed ? 1 : 0;
    return n;
}

int32_t AllocTextureHandle(BitmapHandle h)
{
    for (int i = 0; i < kTextureHandleCapacity; ++i)
        if (!s_TextureHandles[i].m_bUsed)
        {
            s_TextureHandles[i] = STextureHandle();
            s_TextureHandles[i].m_bUsed = true;
            // Stored without a check, and releasing the bitmap later does not update it.
            s_TextureHandles[i].m_nBitmap = h;
            return i;
        }
    return -1;
}

void ReleaseTextureHandle(int32_t nHandle)
{
    if (nHandle >= 0 && nHandle < kTextureHandleCapacity)
        s_TextureHandles[nHandle] = STextureHandle();
}

BitmapHandle GetTextureHandleBitmap(int32_t nHandle)
{
    if (nHandle < 0 || nHandle >= kTextureHandleCapacity || !s_TextureHandles[nHandle].m_bUsed)
        return -1;
    return s_TextureHandles[nHandle].m_nBitmap;
}

void SetTextureHandleAddressModes(int32_t nHandle, int32_t nU, int32_t nV, int32_t nW)
{
    if (nHandle < 0 || nHandle >= kTextureHandleCapacity || !s_TextureHandles[nHandle].m_bUsed)
        return;
    const int32_t modes[3] = {nU, nV, nW};
    // Mode 3 is stored as 2, so modes 3, 1, 0 read back as 2, 1, 0.
    for (int i = 0; i < 3; ++i)
        s_TextureHandles[nHandle].m_nModes[i] = modes[i] == 3 ? 2 : modes[i];
}

bool GetTextureHandleAddressModes(int32_t nHandle, int32_t* pModes3)
{
    if (nHandle < 0 || nHandle >= kTextureHandleCapacity || !s_TextureHandles[nHandle].m_bUsed || !pModes3)
        return false;
    std::memcpy(pModes3, s_TextureHandles[nHandle].m_nModes, sizeof(s_TextureHandles[nHandle].m_nModes));
    return true;
}
