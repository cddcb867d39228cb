// Bitmap handle table.
//
// [SECTION] table
// [SECTION] records, names and GPU objects
// [SECTION] binding and access
// [SECTION] levels
// [SECTION] device
#include "engine/scene/texture/BitmapTable.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "engine/foundation/io/Crc32.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/texture/BitmapDevice.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/assets/SceneGpu.h"

// ---------------------------------------------------------------------------------------------------
// [SECTION] table
// ---------------------------------------------------------------------------------------------------
namespace
{
// A capacity of 0 marks a table that is not built. The records are owned here through unique_ptr,
// so assigning a fresh SBitmapTable over this one destroys every bitmap.
struct SBitmapTable
{
    int32_t m_nCapacity = 0;
    // The slot the next BitmapCreate takes. It is worked out in advance, when the slot before it
    // is handed out.
    int32_t m_nNextFree = 0;
    std::vector<std::unique_ptr<CBitmap>> m_apRecords;
    std::vector<uint8_t> m_aLevelFlags;
    bool m_bLevelMode = true;
    bool m_bNameLevelMode = true;
    // Highest used handle when the level began. At -1 nothing comes before the level, so
    // ReleaseLevelBitmaps starts at handle 0.
    int32_t m_nLevelStart = -1;
    BitmapHandle m_nDefault = -1;
};
SBitmapTable s_table; // see the header for its threads
void* s_apBoundTextures[kBitmapBindSlots] = {};
void* s_apBoundTargets[kBitmapBindSlots] = {};
void* s_pBoundDepth = nullptr;
int32_t s_aViewport[4] = {0, 0, 0, 0};
BitmapHandle s_nRefreshBitmap = -1; // the renderer's designated refresh bitmap
IBitmapDevice* s_pDevice = nullptr;  // installed by the renderer with its display

// What a texture slot sends to the device: only views the device made.
void SendTexture(const CBitmap* p, int nSlot)
{
    // The call is made even when there is no device view, with null, so the device hears of each
    // bind and not only of those it can draw with.
    if (s_pDevice)
        s_pDevice->BindTexture(p && p->m_bDeviceShaderView ? p->m_pShaderView : nullptr, nSlot);
}

// Whether the CPU texels cover every row of the target (what reading or writing the device's needs).
bool HoldsWholeTarget(const CBitmap& b)
{
    // The height test comes first because a height of 0 would make the needed size 0, which an
    // empty copy would satisfy.
    return b.m_Desc.m_nHeight > 0 && b.m_aTexels.size() >= size_t(b.m_nPitch) * size_t(b.m_Desc.m_nHeight);
}

// The result is a copy: after passing it to ReleaseTarget, the caller still has to clear the
// record's own fields.
SBitmapTargetViews TargetViews(const CBitmap& b)
{
    SBitmapTargetViews v;
    v.m_pShaderView = b.m_pShaderView;
    v.m_pRenderTargetView = b.m_pRenderTargetView;
    v.m_pDepthView = b.m_pDepthView;
    v.m_pReadOnlyDepthView = b.m_pReadOnlyDepthView;
    return v;
}

// Builds the table with the default capacity on first use. A table already built by
// InitBitmapTable keeps its own capacity.
bool EnsureTable()
{
    return s_table.m_nCapacity > 0 || InitBitmapTable(kBitmapCapacity);
}

// Tests only the range, not whether the slot holds a record. The table is built first, since
// before that the capacity is 0 and no handle could pass.
bool ValidHandle(BitmapHandle h, const char* szWhere)
{
    if (!EnsureTable())
        return false;
    if (h < 0 || h >= s_table.m_nCapacity)
    {
        AssetLog(e_AssetLogProgram, "%s : bitmap handle %d outside the table of %d\n", szWhere, h, s_table.m_nCapacity);
        return false;
    }
    return true;
}

// Looks up without creating a record or logging, unlike BitmapGet. Before the table is built the
// capacity of 0 turns away every handle. The pointer lasts until the record is released.
CBitmap* Used(BitmapHandle h)
{
    return h >= 0 && h < s_table.m_nCapacity ? s_table.m_apRecords[size_t(h)].get() : nullptr;
}

int32_t HighestUsed()
{
    for (int32_t h = s_table.m_nCapacity - 1; h >= 0; --h)
        if (s_table.m_apRecords[size_t(h)])
            return h;
    return -1;
}

// A result of 0 means that there is no size per texel, and CreateGpuObjects refuses such a format.
// Formats 4 to 6 reach the default and give 4, so GetLevelSize has to treat them as blocks before
// it asks here.
int BytesPerTexel(int nFormat)
{
    switch (nFormat)
    {
    case 7: case 12: return 1;
    case 9: case 13: return 2;
    case 15: case 19: return 8;
    case 20: return 16;
    case 8: case 11: case 16: case 17: return 0;
    default: return (nFormat >= 1 && nFormat <= 22) ? 4 : 0;
    }
}

// Lower-cases at most nMax characters; false when the name is longer.
bool LowerName(const char* szName, int nMax, char* pOut)
{
    // pOut must have room for nMax + 1 characters, as the terminator is written too.
    const size_t n = std::strlen(szName);
    if (n > size_t(nMax))
        return false;
    // Running to i <= n copies the terminator. The cast to unsigned char is needed because tolower
    // is undefined for negative values other than EOF.
    for (size_t i = 0; i <= n; ++i)
        pOut[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(szName[i])));
    return true;
}
} // namespace

bool InitBitmapTable(int32_t nCapacity)
{
    // Any earlier table goes first, with all its records, so handles and CBitmap pointers taken
    // before this call must not be used afterwards. A capacity of 0 or less therefore leaves no
    // table.
    FreeBitmapTable();
    if (nCapacity <= 0)
        return false;
    s_table.m_nCapacity = nCapacity;
    // The slots start out null; BitmapGet makes each record when its handle is first asked for.
    s_table.m_apRecords.resize(size_t(nCapacity));
    s_table.m_aLevelFlags.assign(size_t(nCapacity), 0);
    s_table.m_nNextFree = 0;
    s_table.m_bLevelMode = s_table.m_bNameLevelMode = true;
    s_table.m_nLevelStart = -1;
    return true;
}

void FreeBitmapTable()
{
    if (s_table.m_nCapacity == 0)
        return;
    // The log line has to come before the reset, because its counts are read from the live
    // records.
    EngineLogSection(2, false, false, "Bitmap Handles\t\t= %d / %d  (Max ID = %d)\n", BitmapGetUsedCount(),
                     s_table.m_nCapacity, HighestUsed());
    // Destroying the old records runs DestroyGpuObjects on each, so the devices that made their
    // views must still exist here. The default bitmap and the level mark return to -1 as well.
    s_table = SBitmapTable();
}

BitmapHandle BitmapCreate(const char* pszName)
{
    if (!EnsureTable())
        return -1;
    const int32_t h = s_table.m_nNextFree;
    // The search was done when the previous handle was given out, so only the stored slot is
    // tested here.
    if (Used(h))
    {
        AssetLog(e_AssetLogProgram, "BitmapCreate : the table of %d bitmaps is full (%s)\n", s_table.m_nCapacity,
                 pszName ? pszName : "unnamed");
        return -1;
    }
    // The next free slot after h, wrapping; unchanged when no other slot is free.
    for (int32_t i = 1; i < s_table.m_nCapacity; ++i)
    {
        // With a capacity of 4, h = 2 and slot 3 in use, i = 1 gives 3, which is skipped, and i =
        // 2 gives (2 + 2) % 4 = 0. Starting at 1 leaves out h, which is about to be filled but
        // still looks free.
        const int32_t n = (h + i) % s_table.m_nCapacity;
        if (!Used(n))
        {
            s_table.m_nNextFree = n;
            break;
        }
    }
    CBitmap* p = BitmapGet(h);
    if (p && pszName && !p->SetName(pszName))
    {
        // A refused name gives the slot back. The next-free slot has already moved on if another
        // was free, so h comes up again when the rotation returns to it.
        BitmapRelease(h);
        return -1;
    }
    return h;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] records, names and GPU objects
// ---------------------------------------------------------------------------------------------------
CBitmap::~CBitmap()
{
    DestroyGpuObjects();
    delete[] m_sName;
}

bool CBitmap::SetName(const char* szName)
{
    // The old name goes before the new one is checked, so a refused name leaves the record unnamed
    // with hash 0 rather than under its former name.
    delete[] m_sName;
    m_sName = nullptr;
    m_nNameHash = 0;
    if (!szName || !szName[0])
        return true;
    char szLower[kBitmapNameStoreMax + 1];
    if (!LowerName(szName, kBitmapNameStoreMax, szLower))
    {
        AssetLog(e_AssetLogProgram, "Bitmap : a name of more than %d characters is refused (%.64s...)\n",
                 kBitmapNameStoreMax, szName);
        return false;
    }
    const size_t n = std::strlen(szLower);
    m_sName = new char[n + 1];
    std::memcpy(m_sName, szLower, n + 1);
    // The hash is taken from the lower-cased text, as in BitmapFindByName; the two must stay alike
    // or names would no longer be found.
    m_nNameHash = HashName(m_sName, static_cast<int32_t>(n));
    m_bNameInLevelArena = s_table.m_bNameLevelMode;
    return true;
}

// Three kinds of ownership meet here: views made by a bitmap device return to that device, a
// shader view from the scene seam goes through ReleaseSceneTexture, and a view under flag 0x800000
// is only forgotten. The name, callback and refresh stamp stay.
void CBitmap::DestroyGpuObjects()
{
    if (m_pTargetDevice)
    {
        SBitmapTargetViews v = TargetViews(*this);
        // The views go back to the device that made them, which need not be the one installed now.
        // That device must therefore outlive the record or its target.
        m_pTargetDevice->ReleaseTarget(&v);
        m_pTargetDevice = nullptr;
    }
    else if (!(m_Desc.m_nFlags & 0x800000) && m_pShaderView)
    {
        // A device texture may still be bound: the device lets go of it first. A view made by the recorder
        // (before the device's loader was installed) goes back to the recorder, never to the device.
        if (m_bDeviceShaderView && s_pDevice)
            s_pDevice->Unbind(m_pShaderView);
        ReleaseSceneTexture(m_pShaderView, m_bDeviceShaderView);
    }
    m_pShaderView = m_pRenderTargetView = m_pDepthView = m_pReadOnlyDepthView = nullptr;
    m_bDeviceShaderView = false;
    m_bLocked = false;
    m_aTexels.clear();
    m_nPitch = 0;
    // The handle is saved across the reset because a default description holds -1, while this
    // field must go on naming the record's slot.
    const BitmapHandle h = m_Desc.m_nHandle;
    m_Desc = BitmapDesc();
    m_Desc.m_nHandle = h;
    m_bRenderTarget = false;
}

uint32_t CBitmap::GetLevelSize(int nLevel) const
{
    uint32_t w = uint32_t(m_Desc.m_nWidth), h = uint32_t(m_Desc.m_nHeight), d = uint32_t(m_Desc.m_nDepth);
    for (int i = 0; i < nLevel; ++i)
    {
        // Each level halves and rounds down but never falls below 1: a width of 10 runs 10, 5, 2,
        // 1, 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    const int f = m_Desc.m_nFormat;
    // These formats are stored as 4 x 4 blocks, and a partly filled block counts whole. For 256 x
    // 64 in format 4, level 7 is 2 x 1 texels, which makes 1 x 1 block of 8 bytes; level 0 in
    // format 5 is 64 x 16 blocks of 16 bytes, or 16384.
    if (f == 4 || f == 5 || f == 6)
        return ((w + 3) / 4) * ((h + 3) / 4) * (f == 4 ? 8u : 16u);
    const uint32_t b = uint32_t(BytesPerTexel(f));
    switch (m_Desc.m_nKind)
    {
    case 1: case 3: return w * h * b;
    case 2: return w * b;
    case 4: return w * h * d * b;
    default: return 0;
    }
}

CBitmap* BitmapGet(BitmapHandle h)
{
    if (!ValidHandle(h, "BitmapGet"))
        return nullptr;
    std::unique_ptr<CBitmap>& p = s_table.m_apRecords[size_t(h)];
    if (!p)
    {
        p = std::make_unique<CBitmap>();
        p->m_Desc.m_nHandle = h;
        p->m_pfnUpdate = &BitmapDefaultUpdate;
        // The mode is read when the record is made; switching it later does not change records
        // that already exist.
        s_table.m_aLevelFlags[size_t(h)] = s_table.m_bLevelMode ? 1 : 0;
    }
    return p.get();
}

BitmapHandle BitmapFindByName(const char* szName)
{
    if (!szName || !EnsureTable())
        return -1;
    char szLower[kBitmapNameSearchMax + 1];
    if (!LowerName(szName, kBitmapNameSearchMax, szLower))
    {
        AssetLog(e_AssetLogProgram, "BitmapFindByName : a name of more than %d characters is refused (%.64s...)\n",
                 kBitmapNameSearchMax, szName);
        return -1;
    }
    const uint32_t nHash = HashName(szLower, static_cast<int32_t>(std::strlen(szLower)));
    // The scan goes upwards, so when several records share a name the lowest handle wins. An empty
    // name finds nothing, because SetName stores no text for it.
    for (int32_t h = 0; h < s_table.m_nCapacity; ++h)
    {
        const CBitmap* p = Used(h);
        // The hash finds it; the name settles a collision of two names on one hash.
        if (p && p->m_sName && p->m_nNameHash == nHash && std::strcmp(p->m_sName, szLower) == 0)
            return h;
    }
    return -1;
}

// The description is checked, copied into the record, and then backed by a device target, a device
// texture or plain CPU texels, in that order of preference. A bad handle, size or format returns
// false before the record is touched.
bool BitmapDesc::CreateGpuObjects() const
{
    CBitmap* p = Used(m_nHandle);
    if (!p)
    {
        AssetLog(e_AssetLogProgram, "CreateGpuObjects : bitmap %d does not exist\n", m_nHandle);
        return false;
    }
    // Views owned elsewhere need no image, so only the description is stored and neither size nor
    // format is checked.
    if (m_nFlags & 0x800000)
    {
        p->m_Desc = *this;
        return true;
    }
    const int nBytes = BytesPerTexel(m_nFormat);
    // The limits keep a row within 16384 * 16 = 262144 bytes, which fits an int. A whole image can
    // reach 4 GiB, which is why the texel sizes below are multiplied as size_t.
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > 16384 || m_nHeight > 16384 || nBytes == 0)
        return false;
    if (p->m_pTargetDevice)
    {
        // A target made again: the device's earlier views go first.
        SBitmapTargetViews v = TargetViews(*p);
        p->m_pTargetDevice->ReleaseTarget(&v);
        p->m_pTargetDevice = nullptr;
        p->m_pShaderView = nullptr;
        p->m_bDeviceShaderView = false;
    }
    p->m_Desc = *this;
    p->m_bRenderTarget = (m_nFlags & 0x2) != 0;
    // With neither bit set only the description is kept, and no texels or views are made here.
    if (m_nFlags & 0x3)
    {
        // Rounds the row up to a multiple of 64: 100 texels of 4 bytes are 400 bytes, and (400 +
        // 63) & ~63 gives 448.
        p->m_nPitch = (uint32_t(m_nWidth * nBytes) + 63u) & ~63u;
        const bool bDepth = m_nFormat == 21 || m_nFormat == 22;
        SBitmapTargetViews v;
        if (p->m_bRenderTarget && s_pDevice && s_pDevice->CreateTarget(m_nHandle, m_nFormat, m_nWidth, m_nHeight, &v))
        {
            // A device target: its views are bound for real; the texels are Lock's copy, made by the first
            // lock (most targets are never read back on the CPU).
            std::vector<uint8_t>().swap(p->m_aTexels);
            // Remembering the maker routes later reads, writes and the release to the same device,
            // and tells BitmapLock that an empty copy may still be filled.
            p->m_pTargetDevice = s_pDevice;
            p->m_pShaderView = v.m_pShaderView;
            p->m_bDeviceShaderView = v.m_pShaderView != nullptr;
            p->m_pRenderTargetView = v.m_pRenderTargetView;
            p->m_pDepthView = v.m_pDepthView;
            p->m_pReadOnlyDepthView = v.m_pReadOnlyDepthView;
            return true;
        }
        // A texture the CPU writes through its copy (a video's pictures): a device texture that each unlock
        // refreshes, sampled as any texture.
        const bool bWrittenTexture = !p->m_bRenderTarget && (m_nFlags & 0x5) == 0x5 && !bDepth;
        if (bWrittenTexture && s_pDevice && s_pDevice->CreateTexture(m_nHandle, m_nFormat, m_nWidth, m_nHeight, &v))
        {
            p->m_aTexels.assign(size_t(p->m_nPitch) * size_t(m_nHeight), 0);
            p->m_pTargetDevice = s_pDevice;
            p->m_pShaderView = v.m_pShaderView;
            p->m_bDeviceShaderView = v.m_pShaderView != nullptr;
            return true;
        }
        // A refusal is not a failure: after the log line the bitmap falls back to CPU texels and
        // the function still returns true.
        if ((p->m_bRenderTarget || bWrittenTexture) && s_pDevice)
            AssetLog(e_AssetLogProgram, "CreateGpuObjects : the device refuses %s %d (%d x %d, format %d)\n",
                     p->m_bRenderTarget ? "target" : "texture", m_nHandle, m_nWidth, m_nHeight, m_nFormat);
        p->m_aTexels.assign(size_t(p->m_nPitch) * size_t(m_nHeight), 0);
        // No device: the texels stand for the texture and the views are their address.
        p->m_pRenderTargetView = p->m_bRenderTarget && !bDepth ? p->m_aTexels.data() : nullptr;
        // These views point into m_aTexels, so the vector must not be reallocated without setting
        // them again. The read-only view is one byte further on, which keeps it distinct from the
        // writable one when bound views are compared.
        p->m_pDepthView = p->m_bRenderTarget && bDepth ? p->m_aTexels.data() : nullptr;
        p->m_pReadOnlyDepthView = p->m_pDepthView ? p->m_aTexels.data() + 1 : nullptr;
    }
    return true;
}

void BitmapRelease(BitmapHandle h)
{
    // An empty slot is passed over silently, which lets ReleaseLevelBitmaps walk a range with
    // gaps.
    if (h < 0 || h >= s_table.m_nCapacity || !s_table.m_apRecords[size_t(h)])
        return;
    s_table.m_apRecords[size_t(h)].reset();
    s_table.m_aLevelFlags[size_t(h)] = 0;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] binding and access
// ---------------------------------------------------------------------------------------------------
void* BitmapLock(BitmapHandle h, int /*nSubResource*/, int /*nMode*/, uint32_t* pRowPitch)
{
    CBitmap* p = Used(h);
    // A device target is created without a copy, so the first lock allocates one, zeroed, before
    // the read-back needs somewhere to write.
    if (p && p->m_pTargetDevice && p->m_aTexels.empty())
        p->m_aTexels.assign(size_t(p->m_nPitch) * size_t(p->m_Desc.m_nHeight), 0);
    // A failed read below is only logged and the lock still succeeds. The returned pointer holds
    // until the image is remade or the record is released.
    if (!p || p->m_aTexels.empty())
        return nullptr;
    // A device target is read back first, so the texels are what the passes drew (a rewritten texture's
    // copy is what was last written).
    if (p->m_pTargetDevice && p->m_bRenderTarget && HoldsWholeTarget(*p) &&
        !p->m_pTargetDevice->ReadTarget(TargetViews(*p), p->m_aTexels.data(), p->m_nPitch, p->m_Desc.m_nHeight))
        AssetLog(e_AssetLogProgram, "BitmapLock : the texels of target %d cannot be read\n", h);
    p->m_bLocked = true;
    if (pRowPitch)
        *pRowPitch = p->m_nPitch;
    return p->m_aTexels.data();
}

void BitmapUnlock(BitmapHandle h, int)
{
    CBitmap* p = Used(h);
    // An unlock without a matching lock must not send the copy, since it could overwrite what has
    // been drawn since the last read-back.
    if (!p || !p->m_bLocked)
        return;
    p->m_bLocked = false;
    // What the caller wrote goes back into a colour target or the rewritten texture.
    if (p->m_pTargetDevice && (p->m_pRenderTargetView || !p->m_bRenderTarget) && HoldsWholeTarget(*p))
        p->m_pTargetDevice->WriteTarget(TargetViews(*p), p->m_aTexels.data(), p->m_nPitch);
}

// This and the getters after it use Used, so asking about an absent bitmap gives 0 without
// creating a record.
int32_t BitmapGetWidth(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_Desc.m_nWidth : 0;
}

int32_t BitmapGetHeight(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_Desc.m_nHeight : 0;
}

uint32_t BitmapGetFlags(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_Desc.m_nFlags : 0;
}

int32_t BitmapGetUsedCount()
{
    int n = 0;
    for (const auto& p : s_table.m_apRecords)
        n += p ? 1 : 0;
    return n;
}

int32_t BitmapGetMaxId()
{
    // Gaps count: with only handles 0 and 7 in use this gives 8, while BitmapGetUsedCount gives 2.
    return s_table.m_nCapacity ? HighestUsed() + 1 : 0;
}

int32_t BitmapGetCapacity()
{
    return s_table.m_nCapacity;
}

bool BitmapBindTexture(BitmapHandle h, int nSlot)
{
    if (h == -1)
        h = s_table.m_nDefault;
    CBitmap* p = Used(h);
    // The callback runs before the view is read, so a view it sets is the one bound below. It
    // receives the default's handle when h was -1, and it must not release that bitmap, because p
    // is used afterwards. A slot out of range still runs it.
    const bool bCallback = p && p->m_pfnUpdate ? p->m_pfnUpdate(h) : false;
    if (nSlot >= 0 && nSlot < kBitmapBindSlots)
    {
        s_apBoundTextures[nSlot] = p ? p->m_pShaderView : nullptr;
        SendTexture(p, nSlot);
    }
    return !bCallback;
}

void BitmapBindRenderTarget(BitmapHandle h, int nSlot)
{
    if (nSlot < 0 || nSlot >= kBitmapBindSlots)
        return;
    if (h == -1)
    {
        s_apBoundTargets[nSlot] = nullptr; // the back buffer
        if (s_pDevice)
            s_pDevice->BindRenderTarget(nullptr, nSlot, 0, 0);
        return;
    }
    const CBitmap* p = Used(h);
    if (!p || !(p->m_Desc.m_nFlags & 0x2) || p->m_Desc.m_nKind < 1 || p->m_Desc.m_nKind > 3)
        return;
    // Only slot 0 with an image or single row moves the viewport. Other slots, cubes and the back
    // buffer leave the former values in place.
    if (nSlot == 0 && p->m_Desc.m_nKind <= 2)
    {
        s_aViewport[0] = s_aViewport[1] = 0;
        s_aViewport[2] = p->m_Desc.m_nWidth;
        s_aViewport[3] = p->m_Desc.m_nHeight;
    }
    s_apBoundTargets[nSlot] = p->m_pRenderTargetView;
    // Only views made by the installed device are sent; the address of CPU texels is recorded
    // above but never reaches it.
    if (s_pDevice && p->m_pTargetDevice == s_pDevice && p->m_pRenderTargetView)
        s_pDevice->BindRenderTarget(p->m_pRenderTargetView, nSlot, p->m_Desc.m_nWidth, p->m_Desc.m_nHeight);
}

namespace
{
// The depth view (or its read-only one) of a depth-format bitmap; -1 unbinds. A device without read-only
// depth views gets the writable one.
void BindDepth(BitmapHandle h, bool bReadOnly)
{
    if (h == -1)
    {
        s_pBoundDepth = nullptr;
        if (s_pDevice)
            s_pDevice->BindDepthTarget(nullptr);
        return;
    }
    const CBitmap* p = Used(h);
    // Anything but a depth format is ignored, and the depth view bound before stays bound.
    if (!p || (p->m_Desc.m_nFormat != 21 && p->m_Desc.m_nFormat != 22))
        return;
    const bool bDevice = s_pDevice && p->m_pTargetDevice == s_pDevice;
    // With a device target lacking a read-only view, a read-only request falls back to the
    // writable view. Without the device the read-only field is taken as it is.
    void* pView = bReadOnly && (p->m_pReadOnlyDepthView || !bDevice) ? p->m_pReadOnlyDepthView : p->m_pDepthView;
    s_pBoundDepth = pView;
    if (bDevice)
        s_pDevice->BindDepthTarget(pView);
}
} // namespace

void BitmapBindDepthTarget(BitmapHandle h)
{
    BindDepth(h, false);
}

void BitmapBindDepthTargetReadOnly(BitmapHandle h)
{
    BindDepth(h, true);
}

void GetBoundViewport(int32_t* pOut4)
{
    for (int i = 0; i < 4; ++i)
        pOut4[i] = s_aViewport[i];
}

bool BitmapDefaultUpdate(BitmapHandle h)
{
    CBitmap* p = Used(h);
    // The drawing side binds: the stamp is the drawn frame's, not the counter the game thread advances.
    const int32_t nFrame = g_pRasterizer ? g_pRasterizer->GetDrawnFrameCounter() : 0;
    // A new record's stamp is -1, so its first bind in frame 12 passes and stores 12, and further
    // binds in that frame answer false. Without a rasterizer the frame is always 0, so it passes
    // once until the stamp is set to another value.
    if (!p || h != s_nRefreshBitmap || p->m_nRefreshStamp == nFrame)
        return false;
    p->m_nRefreshStamp = nFrame;
    s_apBoundTextures[0] = p->m_pShaderView;
    SendTexture(p, 0);
    return true;
}

void SetRefreshBitmap(BitmapHandle h)
{
    s_nRefreshBitmap = h;
}

void SetDefaultBitmap(BitmapHandle h)
{
    // The handle is stored unchecked and looked up at each bind. Freeing a built table puts it
    // back to -1, so it has to be set again for the next one.
    s_table.m_nDefault = h;
}

void* GetBoundTextureView(int nSlot)
{
    return nSlot >= 0 && nSlot < kBitmapBindSlots ? s_apBoundTextures[nSlot] : nullptr;
}

void* GetBoundRenderTargetView(int nSlot)
{
    return nSlot >= 0 && nSlot < kBitmapBindSlots ? s_apBoundTargets[nSlot] : nullptr;
}

void* GetBoundDepthView()
{
    return s_pBoundDepth;
}

void BitmapSetShaderView(BitmapHandle h, void* pView)
{
    if (CBitmap* p = Used(h))
    {
        // The device forgets a view this one replaces (its owner releases it).
        if (p->m_pShaderView && p->m_pShaderView != pView && p->m_bDeviceShaderView && s_pDevice)
            s_pDevice->Unbind(p->m_pShaderView);
        p->m_pShaderView = pView;
        // This flag later decides whether binding sends the view and how DestroyGpuObjects gives
        // it back, so it must describe where pView came from.
        p->m_bDeviceShaderView = pView && GetSceneGpu()->MakesDeviceViews();
    }
    else
        AssetLog(e_AssetLogProgram, "BitmapSetShaderView : bitmap %d does not exist\n", h);
}

void* BitmapGetShaderView(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_pShaderView : nullptr;
}

void BitmapSetSize(BitmapHandle h, int32_t nWidth, int32_t nHeight, uint32_t nFlags)
{
    if (CBitmap* p = Used(h))
    {
        // Only the description changes; texels, pitch and views stay. If the height grows beyond
        // the copy, HoldsWholeTarget stops transfers to and from the device. Setting flag 0x800000
        // here also keeps DestroyGpuObjects from releasing the shader view.
        p->m_Desc.m_nWidth = nWidth;
        p->m_Desc.m_nHeight = nHeight;
        p->m_Desc.m_nFlags = nFlags;
    }
}

void BitmapSetUpdateCallback(BitmapHandle h, BitmapUpdateCallback pfn)
{
    // BitmapGet creates the record if needed, so a callback can be set before the bitmap has an
    // image. A null callback is allowed, and binding then counts it as having answered false.
    if (CBitmap* p = BitmapGet(h))
        p->m_pfnUpdate = pfn;
}

BitmapUpdateCallback BitmapGetUpdateCallback(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_pfnUpdate : nullptr;
}

void BitmapSetRefreshStamp(BitmapHandle h, int32_t nValue)
{
    if (CBitmap* p = BitmapGet(h))
        p->m_nRefreshStamp = nValue;
}

int32_t BitmapGetRefreshStamp(BitmapHandle h)
{
    const CBitmap* p = Used(h);
    return p ? p->m_nRefreshStamp : -1;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] levels
// ---------------------------------------------------------------------------------------------------
void BitmapSetLevelResourceMode(bool bOn)
{
    s_table.m_bLevelMode = s_table.m_bNameLevelMode = bOn;
}

bool IsBitmapLevelResourceMode()
{
    return s_table.m_bLevelMode;
}

void RecordBitmapLevelStart()
{
    EnsureTable();
    // Handles up to this mark outlive ReleaseLevelBitmaps, so bitmaps meant to stay must exist
    // before this call.
    s_table.m_nLevelStart = HighestUsed();
}

void ReleaseLevelBitmaps()
{
    const int32_t nHighest = HighestUsed();
    // With a mark of 9 and a highest handle of 14, handles 10 to 14 are released.
    for (int32_t h = s_table.m_nLevelStart + 1; h <= nHighest; ++h)
        BitmapRelease(h);
    // Creation then restarts from the lowest free slot instead of where the rotation had stopped.
    for (int32_t h = 0; h < s_table.m_nCapacity; ++h)
        if (!Used(h))
        {
            s_table.m_nNextFree = h;
            break;
        }
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] device
// ---------------------------------------------------------------------------------------------------
void SetBitmapDevice(IBitmapDevice* pDevice)
{
    // The pointer is not owned. Bitmaps created earlier keep the device that made their views, so
    // a new device serves only targets and textures created after this call.
    s_pDevice = pDevice;
}

IBitmapDevice* GetBitmapDevice()
{
    return s_pDevice;
}
