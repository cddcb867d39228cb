// Bitmap handle table and texture handles: the engine's handles on images that shaders read.
//
// Minimal form: records keep their description and a CPU copy of the texels (rows padded to a 64-byte
// pitch, as a mapped GPU texture's rows may be); the GPU objects and the binding operations come with the
// renderer. Main thread only.
#pragma once

#include <cstdint>

using BitmapHandle = int32_t;

constexpr int kBitmapCapacity = 1000;
constexpr int kTextureHandleCapacity = 1000;

struct BitmapDesc
{
    BitmapHandle m_nHandle = -1;
    uint32_t m_nFlags = 0;  // 0x1 texture, 0x2 render target, 0x4 staging copy for CPU access
    int32_t m_nKind = 1;    // 1 plain image
    int32_t m_nFormat = 2;  // renderer format number; 2: four bytes per texel
    int32_t m_nWidth = 0;   // texels
    int32_t m_nHeight = 0;  // texels
    int32_t m_nDepth = 1;
    int32_t m_nMipCount = 1;
    int32_t m_nReserved = 0;
    float m_fScaleU = 1.0f;
    float m_fScaleV = 1.0f;

    // Creates the image of m_nHandle from this description; false for a bad size or handle.
    bool CreateGpuObjects() const;
};

// Takes the next free handle (-1 when the table is full). The name is not kept in this form.
BitmapHandle BitmapCreate(const char* pszName);
void BitmapRelease(BitmapHandle h);
// The texels for writing, null when the bitmap has no image; pRowPitch (optional) receives the bytes
// between the starts of two rows.
void* BitmapLock(BitmapHandle h, int nSubResource, int nMode, uint32_t* pRowPitch = nullptr);
void BitmapUnlock(BitmapHandle h, int nSubResource);
int32_t BitmapGetWidth(BitmapHandle h);
int32_t BitmapGetHeight(BitmapHandle h);
int32_t BitmapGetUsedCount();

// Texture handles refer to bitmaps.
int32_t AllocTextureHandle(BitmapHandle h);
void ReleaseTextureHandle(int32_t nHandle);
BitmapHandle GetTextureHandleBitmap(int32_t nHandle);
// Address-mode codes u, v, w (3 is stored as 2).
void SetTextureHandleAddressModes(int32_t nHandle, int32_t nU, int32_t nV, int32_t nW);
bool GetTextureHandleAddressModes(int32_t nHandle, int32_t* pModes3);
