/*
 * Maintains a fog map seen from above on the graphics side and a copy of it that the processor can
 * sample. Two targets take turns: BeginUpdate draws from the finished one into the current one,
 * and FinishUpdate swaps their roles. ReadBack then copies the finished target, through a smaller
 * one if there is one, into the unpublished of two memory buffers and publishes it. Sample reads
 * the published buffer, and AddQuad queues squares using the same mapping from world to map.
 */
#include "engine/render/effects/VolumeFogMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/EngineExtensions/EffectLibraryShaders.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The one map, owned here: Create replaces it and Destroy deletes it, after which pointers from
// Create or Get are no longer valid.
VolumeFogMap* s_pMap = nullptr;

// The copy screen effect through a render item of its own (semantic 41 the source, 45 the target), opaque,
// with the full-screen draw.
void CopyWithScreenEffect(int32_t nSource, int32_t nTarget)
{
    RenderItem item;
    RenderItem::InitTemporary(&item);
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), &item, &nSource);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), &item, &nTarget);
    SDrawCallbackContext context{static_cast<RenderRecord*>(&item), 0, 0, &DrawCopy};
    // A result of zero or less means the effect is not ready to draw, so the quad is skipped.
    if (DrawCopy(&context) <= 0)
        return;
    SetBlendState(GetBlendRow(e_BlendOpaque));
    DrawFullScreenQuad(true);
}
// SetDownscaleCopy puts this function back when given null.
VolumeFogMap::DownscaleCopy s_pfnCopy = &CopyWithScreenEffect;

constexpr size_t kFolderCapacity = 1024; // what the texture finder's paths hold
constexpr const char* kFogFolder = "ObjetCommun/DDS/";
constexpr const char* kFogTexture = "3D_volumetex.dds";
constexpr const char* kFogTextureLower = "3d_volumetex.dds";

// Returns a texture handle, or -1 after a log line when the path is too long or the file is
// missing or fails to load. Create carries on with -1.
int32_t LoadFogTexture(const char* szDataFolder)
{
    char szFolder[kFolderCapacity];
    const int n = std::snprintf(szFolder, sizeof(szFolder), "%s%s", szDataFolder ? szDataFolder : "", kFogFolder);
    // snprintf returns the full length without the terminator, so a path of 1023 characters fits
    // and one of 1024 is already cut short.
    if (n < 0 || size_t(n) >= sizeof(szFolder))
    {
        LogPrintf("Volume fog: data folder too long for the texture folder (%d characters), no fog texture", n);
        return -1;
    }
    // A missing texture is declined here, quietly: the texture finder would stop the level load with an
    // error box. The finder looks the name up in lower case.
    if (!MorvaEngine::CFile::Exists(kFogTexture, szFolder) && !MorvaEngine::CFile::Exists(kFogTextureLower, szFolder))
    {
        LogPrintf("Volume fog: no %s under %s, the fog volumes are not drawn", kFogTexture, szFolder);
        return -1;
    }
    const char* szOld = GetTextureFolder(0);
    // Copied because the returned pointer may not outlast the change of folder below.
    const std::string sOld = szOld ? szOld : "";
    SetTextureFolder(0, szFolder);
    const int32_t nBitmap = BitmapFindOrLoad(kFogTexture, kFogTexture);
    // Restored before the result is tested, so a failed load does not leave the fog folder in
    // place for other textures.
    SetTextureFolder(0, szOld ? sOld.c_str() : nullptr);
    if (nBitmap < 0)
    {
        LogPrintf("Volume fog: %s%s not loaded", szFolder, kFogTexture);
        return -1;
    }
    // A handle that already exists for the bitmap is reused, and it receives the sampling settings
    // below as well.
    int32_t nTexture = FindTextureHandleByBitmap(nBitmap);
    if (nTexture < 0)
        nTexture = AllocTextureHandle(nBitmap);
    if (nTexture >= 0)
    {
        SetTextureHandleAddressModes(nTexture, 2, 3, 3);
        SetTextureHandleAnisotropy(nTexture, 8.0f);
        SetTextureHandleFilter(nTexture, 0, 0, 0);
    }
    return nTexture;
}
} // namespace

// A null pool returns at once and leaves an existing map alone; otherwise the old map goes first.
// The caller does not own the result.
VolumeFogMap* VolumeFogMap::Create(RenderTargetPool* pPool, const char* szDataFolder)
{
    if (!pPool)
        return nullptr;
    Destroy();
    VolumeFogMap* p = new VolumeFogMap();
    RenderTargetDesc desc;
    desc.m_nWidth = desc.m_nHeight = kMapSize;
    desc.m_nFormat = 13;
    desc.m_bInUse = 1;
    desc.m_bShared = 1;
    p->m_apTargets[0] = pPool->Add(desc);
    p->m_apTargets[1] = pPool->Add(desc);
    if (p->m_bSmallTarget)
    {
        // Set before the buffers are allocated, since their size comes from it. The fallback below
        // has to set it back for the same reason.
        p->m_nCpuSize = kSmallSize;
        RenderTargetDesc small;
        small.m_nWidth = small.m_nHeight = kSmallSize;
        small.m_nFormat = 7;
        small.m_bInUse = 1;
        small.m_bShared = 1;
        small.m_bExtraView = 1;
        p->m_pSmallTarget = pPool->Add(small);
        if (!p->m_pSmallTarget)
        {
            // A full pool: the finished target is read at its own size.
            p->m_bSmallTarget = false;
            p->m_nCpuSize = kMapSize;
        }
    }
    const size_t nBytes = size_t(p->m_nCpuSize) * size_t(p->m_nCpuSize) * size_t(p->m_nBytesPerTexel);
    // Zero fill makes Sample answer 0 until the first ReadBack succeeds.
    p->m_aCpu[0].assign(nBytes, 0);
    p->m_aCpu[1].assign(nBytes, 0);
    p->m_nFogTexture = LoadFogTexture(szDataFolder);
    p->m_bEnabled = true;
    s_pMap = p;
    return p;
}

VolumeFogMap* VolumeFogMap::Get()
{
    return s_pMap;
}

void VolumeFogMap::Destroy()
{
    delete s_pMap;
    s_pMap = nullptr;
}

void VolumeFogMap::SetDownscaleCopy(DownscaleCopy pfn)
{
    s_pfnCopy = pfn ? pfn : &CopyWithScreenEffect;
}

// The finished target is the one not being written: with m_nCurrent at 0 it is target 1. A target
// that was not created gives -1.
int32_t VolumeFogMap::GetFinishedTargetBitmap() const
{
    const RenderTargetPoolEntry* p = m_apTargets[(m_nCurrent + 1) % 2];
    return p ? p->m_nBitmap : -1;
}

// Returns the bitmap now being written, or -1 when nothing was drawn.
int32_t VolumeFogMap::BeginUpdate()
{
    // Cleared first and set only after the draw, so FinishUpdate does not swap the targets after a
    // failed attempt.
    m_bUpdating = false;
    const RenderTargetPoolEntry* pCurrent = m_apTargets[m_nCurrent % 2];
    const int32_t nFinished = GetFinishedTargetBitmap();
    if (!m_bEnabled || !pCurrent || pCurrent->m_nBitmap < 0 || nFinished < 0)
        return -1;
    RenderItem item;
    RenderItem::InitTemporary(&item);
    const int32_t nCurrent = pCurrent->m_nBitmap;
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), &item, &nFinished);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), &item, &nCurrent);
    SDrawCallbackContext context{static_cast<RenderRecord*>(&item), 0, 0, &DrawVolumeFogUpdate};
    if (DrawVolumeFogUpdate(&context) <= 0)
        return -1;
    DrawFullScreenQuad(true);
    m_bUpdating = true;
    return nCurrent;
}

void VolumeFogMap::FinishUpdate()
{
    if (!m_bUpdating)
        return;
    m_bUpdating = false;
    // The target just written becomes the finished one, and the next update reads it as its
    // source.
    m_nCurrent = (m_nCurrent + 1) % 2;
}

int32_t VolumeFogMap::GetSmallTargetBitmap() const
{
    return m_pSmallTarget ? m_pSmallTarget->m_nBitmap : -1;
}

// Queues a square centred on the position's x and z; its height is not used.
void VolumeFogMap::AddQuad(const float* pPosition3, float fSide, int32_t nResourceId, uint32_t nColour)
{
    if (!pPosition3)
        return;
    DrawList* pList = DrawList::Get();
    // Without a draw list or a free command the quad is dropped silently.
    DrawCommand* pCommand = pList ? pList->NewCommand(1, e_DrawLayers, kDrawLayer) : nullptr;
    if (!pCommand)
        return;
    DynamicDraw* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nVertexCount = 4;
    pDraw->m_nPrimitiveType = 1;
    pDraw->m_pfnCallback = &DrawChain2DShader;
    // Resource -1 takes texture handle 0 instead of a lookup.
    const int32_t nTexture = nResourceId == -1 ? 0 : ResourceTextureHandle(uint32_t(nResourceId));
    const float fType = 1.0f;
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nTexture, &pDraw->m_pParameters, pArena);
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters, pArena);

    float* pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    uint32_t* pColours = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    float* pTexCoords = static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2));
    if (!pPositions || !pColours || !pTexCoords)
        return; // the record is marked refused and draws nothing
    const float h = fSide * 0.5f, x = pPosition3[0], z = pPosition3[2];
    // Corners c0, c1, c2, c3 counter-clockwise from (-, -); sent as the strip c0, c1, c3, c2.
    const float aCorners[4][2] = {{x - h, z - h}, {x + h, z - h}, {x + h, z + h}, {x - h, z + h}};
    const float aUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // As a strip this gives the triangles c0 c1 c3 and c1 c3 c2, which fill the square. In plain
    // order 0, 1, 2, 3 the two triangles would overlap and leave a quarter of it empty.
    const int aOrder[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        const int c = aOrder[i];
        // Maps the centre to 0.5 and the edges at one half extent to 0 and 1. With the centre at 0
        // and a half extent of 50, a square of side 10 at x = 25 spans 0.7 to 0.8. Sample uses the
        // same formula, so change both together.
        pPositions[i * 3 + 0] = ((aCorners[c][0] - m_vCentre[0]) / m_fHalfExtent) * 0.5f + 0.5f;
        pPositions[i * 3 + 1] = ((aCorners[c][1] - m_vCentre[2]) / m_fHalfExtent) * 0.5f + 0.5f;
        pPositions[i * 3 + 2] = 0.0f;
        pTexCoords[i * 2 + 0] = aUv[c][0];
        pTexCoords[i * 2 + 1] = aUv[c][1];
        pColours[i] = nColour;
    }
}

// Returns the first byte of the texel under the position, without filtering, and 0 outside the
// map. With 64 texels a side, u = 0.7 gives 44.8 and so column 44.
uint8_t VolumeFogMap::Sample(const float* pPosition3) const
{
    if (!pPosition3)
        return 0;
    const float u = ((pPosition3[0] - m_vCentre[0]) / m_fHalfExtent) * 0.5f + 0.5f;
    const float v = ((pPosition3[2] - m_vCentre[2]) / m_fHalfExtent) * 0.5f + 0.5f;
    const float fx = float(m_nCpuSize) * u, fz = float(m_nCpuSize) * v;
    // Compared as floats first: a NaN or a huge position never reaches the integer conversion.
    if (!(fx >= 0.0f && fx < float(m_nCpuSize) && fz >= 0.0f && fz < float(m_nCpuSize)))
        return 0;
    const int32_t x = int32_t(fx), z = int32_t(fz);
    // The acquire pairs with the release in ReadBack: whoever sees the new index also sees the
    // texels copied before it.
    const std::vector<uint8_t>& a = m_aCpu[m_nPublished.load(std::memory_order_acquire)];
    return a[(size_t(z) * size_t(m_nCpuSize) + size_t(x)) * size_t(m_nBytesPerTexel)];
}

void VolumeFogMap::ReadBack()
{
    if (!m_bEnabled)
        return;
    // Call after FinishUpdate to get the newest map, because this picks the finished target.
    int32_t nSource = GetFinishedTargetBitmap();
    if (m_bSmallTarget && m_pSmallTarget)
    {
        if (s_pfnCopy)
            s_pfnCopy(nSource, m_pSmallTarget->m_nBitmap);
        nSource = m_pSmallTarget->m_nBitmap;
    }
    uint32_t nPitch = 0;
    const uint8_t* pTexels = static_cast<const uint8_t*>(BitmapLock(nSource, 0, 0, &nPitch));
    // On failure the index is untouched, so Sample keeps answering from the previous copy.
    if (!pTexels)
        return;
    const CBitmap* pBitmap = BitmapGet(nSource);
    const size_t nRow = size_t(m_nCpuSize) * size_t(m_nBytesPerTexel);
    // A pitch of 0 is taken as tightly packed rows.
    if (nPitch == 0)
        nPitch = uint32_t(nRow);
    // A target smaller than the copy is refused rather than read past its end.
    if (!pBitmap || nPitch < nRow || pBitmap->m_aTexels.size() < size_t(nPitch) * size_t(m_nCpuSize - 1) + nRow)
    {
        // The size test counts only nRow bytes for the last row: 64 rows of 256 bytes at a pitch
        // of 512 need 512 * 63 + 256 = 32512. The lock is released on this path too.
        BitmapUnlock(nSource, 0);
        return;
    }
    // The buffer that Sample is not directed to. A relaxed load is enough because no other
    // function here stores the index.
    const int32_t nBack = 1 - m_nPublished.load(std::memory_order_relaxed);
    std::vector<uint8_t>& a = m_aCpu[nBack];
    // Copied row by row because the source pitch may be wider than a row of the copy.
    for (int32_t y = 0; y < m_nCpuSize; ++y)
        std::memcpy(a.data() + size_t(y) * nRow, pTexels + size_t(y) * nPitch, nRow);
    BitmapUnlock(nSource, 0);
    // Must stay after the copy, or Sample could be sent to a buffer that is only partly filled.
    m_nPublished.store(nBack, std::memory_order_release);
}
