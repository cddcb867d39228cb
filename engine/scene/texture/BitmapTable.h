// Bitmap handle table: the engine's handles on GPU images (textures that shaders read, render targets and
// depth buffers, staging copies). Bitmaps are given out in rotation, named (lower case, found by name in any
// letter case), described, bound and released per level; the texture-handle table (TextureHandle.h) refers
// to them.
//
// Records keep their description, the views their texture got from the device seam (SceneGpu.h), and for
// textures and render targets made from a description a CPU copy of the texels (rows padded to a 64-byte
// pitch, as a mapped GPU texture's rows may be) that Lock hands out. While the renderer's bitmap device is
// installed (BitmapDevice.h), render targets are device targets: binding a bitmap sends its views to the
// device, Lock reads the target's texels back into the copy and Unlock writes the copy into the target.
// Handles are checked: a bad one gives nothing and a log line. Used from the thread that loads resources
// and the one that renders, never both at once; the table itself is not locked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/texture/TextureHandle.h"

class IBitmapDevice;

using BitmapHandle = int32_t;

constexpr int kBitmapCapacity = 1000;
constexpr int kTextureHandleCapacity = 1000;
inline constexpr int kBitmapNameStoreMax = 1023;  // characters of a stored name
inline constexpr int kBitmapNameSearchMax = 511;  // characters of a searched name
inline constexpr int kBitmapBindSlots = 16;

struct BitmapDesc
{
    BitmapHandle m_nHandle = -1;
    uint32_t m_nFlags = 0;  // 0x1 texture, 0x2 render target, 0x4 staging copy, 0x800000 views owned elsewhere
    int32_t m_nKind = 1;    // 1 image, 2 single row, 3 cube, 4 volume
    int32_t m_nFormat = 2;  // renderer format number; 21 and 22 are depth formats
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

using BitmapUpdateCallback = bool (*)(BitmapHandle h);

class CBitmap
{
public:
    char* m_sName = nullptr;      // lower case, owned
    uint32_t m_nNameHash = 0;
    BitmapDesc m_Desc;            // flags to scale v (the handle field is the slot)
    int32_t m_nRefreshStamp = -1;
    BitmapUpdateCallback m_pfnUpdate = nullptr;
    bool m_bNameInLevelArena = false;
    bool m_bRenderTarget = false;
    void* m_pShaderView = nullptr;       // from the device seam, or owned elsewhere (flag 0x800000)
    void* m_pRenderTargetView = nullptr;
    void* m_pDepthView = nullptr;
    void* m_pReadOnlyDepthView = nullptr;
    uint32_t m_nPitch = 0;               // CPU texels of a described texture
    std::vector<uint8_t> m_aTexels;
    // The bitmap device that made this render target's views, or the device texture of a texture with a
    // CPU copy (flags 0x1 and 0x4) (BitmapDevice.h); null when the CPU texels stand for them. Lock then reads
    // a target's texels from the device, and Unlock writes the texels back to the target or the texture.
    IBitmapDevice* m_pTargetDevice = nullptr;
    bool m_bDeviceShaderView = false;    // the shader view is a device view that binding may send
    bool m_bLocked = false;

    ~CBitmap();
    // An empty name leaves the record without name (hash 0); longer than 1,023 characters is refused.
    bool SetName(const char* szName);
    void DestroyGpuObjects();
    // Bytes of one mip level.
    uint32_t GetLevelSize(int nLevel) const;
};

bool InitBitmapTable(int32_t nCapacity);
void FreeBitmapTable();
// Takes the next free handle (-1 with a log line when the table is full) and names it.
BitmapHandle BitmapCreate(const char* pszName);
CBitmap* BitmapGet(BitmapHandle h);  // made on first use; null for a bad handle
// -1 when none, or when the name is longer than 511 characters (logged).
BitmapHandle BitmapFindByName(const char* szName);
void BitmapRelease(BitmapHandle h);
// The texels for writing, null when the bitmap has no image; pRowPitch (optional) receives the bytes
// between the starts of two rows.
void* BitmapLock(BitmapHandle h, int nSubResource, int nMode, uint32_t* pRowPitch = nullptr);
void BitmapUnlock(BitmapHandle h, int nSubResource);
int32_t BitmapGetWidth(BitmapHandle h);
int32_t BitmapGetHeight(BitmapHandle h);
uint32_t BitmapGetFlags(BitmapHandle h);
int32_t BitmapGetUsedCount();
int32_t BitmapGetMaxId();  // highest used handle + 1
int32_t BitmapGetCapacity();

// Binding: h -1 means the default bitmap (textures) or the back buffer (targets). BitmapBindTexture returns
// the negation of the update callback's result.
bool BitmapBindTexture(BitmapHandle h, int nSlot);
void BitmapBindRenderTarget(BitmapHandle h, int nSlot);
void BitmapBindDepthTarget(BitmapHandle h);
void BitmapBindDepthTargetReadOnly(BitmapHandle h);
// The viewport that binding an image or row target to slot 0 set: x, y, width, height.
void GetBoundViewport(int32_t* pOut4);
void SetDefaultBitmap(BitmapHandle h);
// The view last bound to a texture slot / render-target slot / depth (null none): what the device received.
void* GetBoundTextureView(int nSlot);
void* GetBoundRenderTargetView(int nSlot);
void* GetBoundDepthView();

void BitmapSetShaderView(BitmapHandle h, void* pView);
void* BitmapGetShaderView(BitmapHandle h);
void BitmapSetSize(BitmapHandle h, int32_t nWidth, int32_t nHeight, uint32_t nFlags);
// The update callback every new record starts with: once a frame, the designated refresh bitmap binds
// itself to texture slot 0 and answers true; every other call answers false.
bool BitmapDefaultUpdate(BitmapHandle h);
void SetRefreshBitmap(BitmapHandle h);
void BitmapSetUpdateCallback(BitmapHandle h, BitmapUpdateCallback pfn);
BitmapUpdateCallback BitmapGetUpdateCallback(BitmapHandle h);
void BitmapSetRefreshStamp(BitmapHandle h, int32_t nValue);
int32_t BitmapGetRefreshStamp(BitmapHandle h);

void BitmapSetLevelResourceMode(bool bOn);
bool IsBitmapLevelResourceMode();
void RecordBitmapLevelStart();
void ReleaseLevelBitmaps();
