/*
 * Keeps a fixed table of off-screen targets and lends them out by flipping an in-use byte. Add
 * appends an entry and has RenderTargetDesc::Create build its bitmap and texture handle; Acquire
 * and Release only search and mark, so neither makes or frees a GPU object. GetLevelPool gives
 * null until CreateLevelPool has run, and FreeLevelPool ends the life of every entry pointer
 * handed out.
 */
#include "engine/render/frame/passes/RenderTargetPool.h"

#include <memory>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// Main thread: made at level load, freed at level close.
std::unique_ptr<RenderTargetPool> s_pLevelPool;
} // namespace

void RenderTargetDesc::Create(RenderTargetPoolEntry* pEntry) const
{
    if (!pEntry)
        return;
    pEntry->m_nBitmap = BitmapCreate(nullptr);
    pEntry->m_nTexture = -1;
    if (pEntry->m_nBitmap >= 0)
    {
        BitmapDesc desc;
        desc.m_nHandle = pEntry->m_nBitmap;
        desc.m_nFlags = 3u | (m_bShared ? 0x10000u : 0u) | (m_bExtraView ? 4u : 0u);
        desc.m_nKind = 1;
        desc.m_nFormat = m_nFormat;
        desc.m_nWidth = m_nWidth;
        desc.m_nHeight = m_nHeight;
        desc.m_nDepth = 1;
        desc.m_nMipCount = 1;
        desc.m_nReserved = 1;
        desc.m_fScaleU = desc.m_fScaleV = 1.0f;
        if (!desc.CreateGpuObjects())
            LogPrintf("Render target %d x %d format %d could not be created", m_nWidth, m_nHeight, m_nFormat);
        pEntry->m_nTexture = AllocTextureHandle(pEntry->m_nBitmap);
        if (pEntry->m_nTexture >= 0)
        {
            SetTextureHandleFilter(pEntry->m_nTexture, 2, 2, 2);
            SetTextureHandleAddressModes(pEntry->m_nTexture, 2, 2, 0);
        }
    }
    // Size and format are recorded even when no bitmap could be made, so Acquire can still match
    // such an entry; its m_nBitmap is then -1.
    pEntry->m_bInUse = m_bInUse;
    pEntry->m_nWidth = m_nWidth;
    pEntry->m_nHeight = m_nHeight;
    pEntry->m_nFormat = m_nFormat;
}

RenderTargetPoolEntry* RenderTargetPool::Add(const RenderTargetDesc& desc)
{
    if (m_nCount >= kEntries)
    {
        LogPrintf("Render target pool full: %d x %d format %d refused", desc.m_nWidth, desc.m_nHeight, desc.m_nFormat);
        return nullptr;
    }
    RenderTargetPoolEntry* pEntry = &m_aEntries[m_nCount++];
    desc.Create(pEntry);
    // An entry made free is reached later through Acquire, so null here does not by itself mean
    // that the creation failed.
    return desc.m_bInUse ? pEntry : nullptr;
}

RenderTargetPoolEntry* RenderTargetPool::Acquire(int32_t nWidth, int32_t nHeight, int32_t nFormat)
{
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        RenderTargetPoolEntry& e = m_aEntries[i];
        // Size and format must match exactly; a larger free target is not handed out in place of a
        // smaller one.
        if (!e.m_bInUse && e.m_nWidth == nWidth && e.m_nHeight == nHeight && e.m_nFormat == nFormat)
        {
            e.m_bInUse = 1;
            return &e;
        }
    }
    return nullptr;
}

void RenderTargetPool::Release(RenderTargetPoolEntry* pEntry)
{
    if (pEntry)
        pEntry->m_bInUse = 0;
}

RenderTargetPool* RenderTargetPool::GetLevelPool()
{
    return s_pLevelPool.get();
}

RenderTargetPool* RenderTargetPool::CreateLevelPool()
{
    if (!s_pLevelPool)
        s_pLevelPool = std::make_unique<RenderTargetPool>();
    return s_pLevelPool.get();
}

void RenderTargetPool::FreeLevelPool()
{
    if (!s_pLevelPool)
        return;
    for (int32_t i = 0; i < s_pLevelPool->m_nCount; ++i)
    {
        RenderTargetPoolEntry& e = s_pLevelPool->m_aEntries[i];
        // The texture handle was allocated from the bitmap, so it goes first, while that bitmap
        // still exists.
        if (e.m_nTexture >= 0)
            ReleaseTextureHandle(e.m_nTexture);
        if (e.m_nBitmap >= 0)
            BitmapRelease(e.m_nBitmap);
    }
    s_pLevelPool.reset();
}
