// Texture handle table.
#include "engine/scene/texture/TextureHandle.h"

#include <memory>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/texture/BitmapTable.h"

namespace
{
// A capacity of 0 means there is no table yet. m_nNextFree is the slot the next allocation tries,
// and m_nLevelStart is the highest handle in use when the level began; at -1 a level release takes
// every handle.
struct STextureHandleTable
{
    int32_t m_nCapacity = 0;
    int32_t m_nNextFree = 0;
    std::vector<std::unique_ptr<TextureHandleEntry>> m_apEntries;
    std::vector<uint8_t> m_aLevelFlags;
    int32_t m_nArenaMode = 1;
    int32_t m_nLevelStart = -1;
    int32_t m_nDefault = -1;
};
STextureHandleTable s_table; // see the header for its threads

bool EnsureTable()
{
    return s_table.m_nCapacity > 0 || InitTextureHandleTable(kTextureHandleCapacity);
}

bool ValidHandle(int32_t h, const char* szWhere)
{
    if (!EnsureTable())
        return false;
    if (h < 0 || h >= s_table.m_nCapacity)
    {
        AssetLog(e_AssetLogProgram, "%s : texture handle %d outside the table of %d\n", szWhere, h, s_table.m_nCapacity);
        return false;
    }
    return true;
}

int32_t HighestUsed()
{
    for (int32_t h = s_table.m_nCapacity - 1; h >= 0; --h)
        if (s_table.m_apEntries[size_t(h)])
            return h;
    return -1;
}
} // namespace

bool InitTextureHandleTable(int32_t nCount)
{
    // Starting over drops all entries, so handles given out before must no longer be used.
    ReleaseTextureHandleTable();
    if (nCount <= 0)
        return false;
    s_table.m_nCapacity = nCount;
    s_table.m_apEntries.resize(size_t(nCount));
    s_table.m_aLevelFlags.assign(size_t(nCount), 0);
    return true;
}

void ReleaseTextureHandleTable()
{
    if (s_table.m_nCapacity == 0)
        return;
    // The counts are read from the entries, so the log line has to come before the reset, which
    // also clears the default handle and the level mark.
    EngineLogSection(2, false, false, "Texture Handles\t\t= %d / %d  (Max ID = %d)\n", GetTextureHandleUsedCount(),
                     s_table.m_nCapacity, HighestUsed());
    s_table = STextureHandleTable();
}

int32_t AllocTextureHandle(int32_t nBitmap)
{
    if (!EnsureTable())
        return -1;
    const int32_t h = s_table.m_nNextFree;
    if (s_table.m_apEntries[size_t(h)])
    {
        // Every slot is live: refusing keeps the live handles' entries intact.
        AssetLog(e_AssetLogProgram, "AllocTextureHandle : the table of %d handles is full (bitmap %d)\n",
                 s_table.m_nCapacity, nBitmap);
        return -1;
    }
    // The first empty slot after it, wrapping; unchanged when no other slot is empty.
    for (int32_t i = 1; i < s_table.m_nCapacity; ++i)
    {
        // The search starts behind h, whose entry is not made yet: with 4 slots, h = 2 and slot 3
        // in use, it tries 3, then (2 + 2) % 4 = 0.
        const int32_t n = (h + i) % s_table.m_nCapacity;
        if (!s_table.m_apEntries[size_t(n)])
        {
            s_table.m_nNextFree = n;
            break;
        }
    }
    GetTextureHandleEntry(h)->m_nBitmap = nBitmap;
    return h;
}

int32_t FindTextureHandleByBitmap(int32_t nBitmap)
{
    // Several handles may name the bitmap; the lowest one is returned.
    for (int32_t h = 0; h < s_table.m_nCapacity; ++h)
        if (s_table.m_apEntries[size_t(h)] && s_table.m_apEntries[size_t(h)]->m_nBitmap == nBitmap)
            return h;
    return -1;
}

void ReleaseTextureHandle(int32_t nHandle)
{
    if (nHandle < 0 || nHandle >= s_table.m_nCapacity)
        return;
    // Only the entry goes. The bitmap it named stays, so a caller that owns it must release it
    // first, as TextureRefRelease does.
    s_table.m_apEntries[size_t(nHandle)].reset();
    s_table.m_aLevelFlags[size_t(nHandle)] = 0;
}

int32_t GetTextureHandleBitmap(int32_t nHandle)
{
    // Asking about an empty slot makes an entry there and returns its initial bitmap 0, not -1.
    // Test with IsTextureHandleUsed where the handle may have been released.
    const TextureHandleEntry* p = GetTextureHandleEntry(nHandle);
    return p ? p->m_nBitmap : -1;
}

bool IsTextureHandleUsed(int32_t nHandle)
{
    return nHandle >= 0 && nHandle < s_table.m_nCapacity && s_table.m_apEntries[size_t(nHandle)];
}

TextureHandleEntry* GetTextureHandleEntry(int32_t nHandle)
{
    if (!ValidHandle(nHandle, "GetTextureHandleEntry"))
        return nullptr;
    std::unique_ptr<TextureHandleEntry>& p = s_table.m_apEntries[size_t(nHandle)];
    // An empty slot is filled on the spot with default settings, so setters work on a slot nobody
    // allocated.
    if (!p)
    {
        p = std::make_unique<TextureHandleEntry>();
        s_table.m_aLevelFlags[size_t(nHandle)] = s_table.m_nArenaMode ? 1 : 0;
    }
    return p.get();
}

int32_t GetTextureHandleCount()
{
    // Not the number in use: with handles 0 and 5 live this gives 6, GetTextureHandleUsedCount
    // gives 2.
    return HighestUsed() + 1;
}

int32_t GetTextureHandleUsedCount()
{
    int32_t n = 0;
    for (const auto& p : s_table.m_apEntries)
        n += p ? 1 : 0;
    return n;
}

void SetTextureHandleLevelResourceMode(bool bOn)
{
    s_table.m_nArenaMode = bOn ? 1 : 0;
}

void TextureHandleBeginLevel()
{
    EnsureTable();
    s_table.m_nLevelStart = HighestUsed();
}

void ReleaseLevelTextureHandles()
{
    // A level's handles are told by number: with a mark of 9 and 14 the highest in use, 10 to 14
    // go. Their bitmaps are not touched here. Allocation then restarts at the lowest empty slot.
    const int32_t nHighest = HighestUsed();
    for (int32_t h = s_table.m_nLevelStart + 1; h <= nHighest; ++h)
        ReleaseTextureHandle(h);
    for (int32_t h = 0; h < s_table.m_nCapacity; ++h)
        if (!s_table.m_apEntries[size_t(h)])
        {
            s_table.m_nNextFree = h;
            break;
        }
}

bool BindTextureHandle(int32_t nHandle, int nSlot)
{
    // With no default set the handle stays -1: the lookup logs it and bitmap -1 is passed on.
    if (nHandle == -1)
        nHandle = s_table.m_nDefault;
    const TextureHandleEntry* p = GetTextureHandleEntry(nHandle);
    return BitmapBindTexture(p ? p->m_nBitmap : -1, nSlot);
}

void SetDefaultTextureHandle(int32_t nHandle)
{
    s_table.m_nDefault = nHandle;
}

bool SetTextureHandleAddressModes(int32_t nHandle, int32_t nU, int32_t nV, int32_t nW)
{
    TextureHandleEntry* p = GetTextureHandleEntry(nHandle);
    if (!p)
        return false;
    const int32_t a[3] = {nU, nV, nW};
    for (int i = 0; i < 3; ++i)
        p->m_aAddress[i] = a[i] == 3 ? 2 : a[i];
    return true;
}

bool GetTextureHandleAddressModes(int32_t nHandle, int32_t* pModes3)
{
    // Unlike the setter, this makes no entry for an empty slot, it reports false.
    if (!pModes3 || nHandle < 0 || nHandle >= s_table.m_nCapacity || !s_table.m_apEntries[size_t(nHandle)])
        return false;
    for (int i = 0; i < 3; ++i)
        pModes3[i] = s_table.m_apEntries[size_t(nHandle)]->m_aAddress[i];
    return true;
}

bool SetTextureHandleFilter(int32_t nHandle, int32_t a, int32_t b, int32_t c)
{
    TextureHandleEntry* p = GetTextureHandleEntry(nHandle);
    if (!p)
        return false;
    // Bit 0 is worked out afresh on each call, so an earlier 3 leaves no trace. Filters 3, 1, 7
    // are stored as 3, 1, 0 and set the bit.
    p->m_nFlags &= ~1u;
    const int32_t f[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        p->m_aFilter[i] = f[i] >= 1 && f[i] <= 4 ? f[i] : 0;
        if (f[i] == 3)
            p->m_nFlags |= 1u;
    }
    return true;
}

bool SetTextureHandleAnisotropy(int32_t nHandle, float fValue)
{
    TextureHandleEntry* p = GetTextureHandleEntry(nHandle);
    if (!p)
        return false;
    p->m_fAnisotropy = fValue;
    return true;
}
