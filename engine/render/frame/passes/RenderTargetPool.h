#pragma once
// The render-target pool: the per-level table of off-screen targets that the passes share. Each entry
// couples a bitmap (texture with its render-target views) with a texture handle and an in-use byte; a pass
// takes the first free entry of the size and format it needs and gives it back by clearing the byte.
//
// Entries are created on the main thread during level set-up and never removed before the pool is freed
// at level close. The in-use bytes are toggled by the drawing thread (and by the main thread only before
// it draws the level), so the table takes no lock.
#include <cstdint>

struct RenderTargetPoolEntry
{
    uint8_t m_bInUse = 0;   // 1 = taken by a pass or a slot
    int32_t m_nBitmap = -1; // bitmap handle, -1 when none could be made
    int32_t m_nTexture = -1;
    int32_t m_nWidth = 0, m_nHeight = 0; // pixels
    int32_t m_nFormat = 0;  // device layer format code (2 colour, 22 depth 24 + stencil 8)
};

struct RenderTargetDesc
{
    int32_t m_nWidth = 0, m_nHeight = 0, m_nFormat = 2;
    uint8_t m_bInUse = 0;     // the new entry's in-use byte
    uint8_t m_bShared = 0;    // bitmap flag 0x10000
    uint8_t m_bExtraView = 0; // bitmap flag 4

    // A shared target of that size and format, in use from its creation or not.
    static RenderTargetDesc Shared(int32_t nWidth, int32_t nHeight, int32_t nFormat, bool bInUse)
    {
        RenderTargetDesc d;
        d.m_nWidth = nWidth;
        d.m_nHeight = nHeight;
        d.m_nFormat = nFormat;
        d.m_bInUse = bInUse ? 1 : 0;
        d.m_bShared = 1;
        return d;
    }

    // Makes the bitmap (flags 3 and the optional ones) and its texture handle (filters 2, 2, 2; address
    // modes 2, 2, 0) and fills the entry. A failed creation leaves the handle the bitmap layer gave (-1).
    void Create(RenderTargetPoolEntry* pEntry) const;
};

class RenderTargetPool
{
public:
    static constexpr int kEntries = 64;

    // The next entry, made from the description: returned when its in-use byte is set, null otherwise.
    // With every entry made, null and one log line (the table has room for kEntries).
    RenderTargetPoolEntry* Add(const RenderTargetDesc& desc);
    // The first free entry of that size and format (in creation order), now in use; null when none.
    RenderTargetPoolEntry* Acquire(int32_t nWidth, int32_t nHeight, int32_t nFormat);
    static void Release(RenderTargetPoolEntry* pEntry);

    int32_t GetCount() const { return m_nCount; }
    RenderTargetPoolEntry* GetEntry(int32_t n) { return n >= 0 && n < m_nCount ? &m_aEntries[n] : nullptr; }

    // The level's pool: made by the level load when absent, freed (bitmaps and handles released) at close.
    static RenderTargetPool* GetLevelPool();
    static RenderTargetPool* CreateLevelPool();
    static void FreeLevelPool();

private:
    RenderTargetPoolEntry m_aEntries[kEntries];
    int32_t m_nCount = 0;
};
