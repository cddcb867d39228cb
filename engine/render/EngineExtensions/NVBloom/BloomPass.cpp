// The bloom pass of the deferred composition, the bloom targets and the self-rendering bloom bitmaps.
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "platform/render/GpuDevice.h"
#include "engine/render/EngineExtensions/Bloom/BloomEffects.h"
#include "engine/render/EngineExtensions/DownscaleRenderer/DownscaleChain.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/EngineExtensions/SeparableGaussian/SeparableGaussian.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/TextureHandle.h"

using ScreenEffect::RunOnce;
using ScreenEffect::ScreenItem;

namespace
{
SBloomTargets s_Bloom; // made with the frame targets (main thread), read by the drawing thread

// True when the bitmap was already rendered this frame; otherwise stamps it.
bool RenderedThisFrame(int32_t nBitmap)
{
    // The stamp is set here, before the caller has drawn anything. A second bind of the same
    // bitmap in this frame, even one made while it is being rendered, therefore ends at the
    // comparison.
    const int32_t nFrame = GetFrameNumber();
    if (BitmapGetRefreshStamp(nBitmap) == nFrame)
        return true;
    BitmapSetRefreshStamp(nBitmap, nFrame);
    return false;
}

// With bAdd the pool first receives a shared description of the wanted size, so that the request
// below has an entry to find. Returns null without a pool, and null with a log line when no entry
// fits; the callers store -1 as the bitmap handle in both cases.
RenderTargetPoolEntry* TakeTarget(int32_t w, int32_t h, bool bAdd)
{
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    if (!pPool)
        return nullptr;
    if (bAdd)
        pPool->Add(RenderTargetDesc::Shared(w, h, 2, false));
    RenderTargetPoolEntry* p = pPool->Acquire(w, h, 2);
    if (!p)
        LogPrintf("Bloom: no %d x %d target in the pool", w, h);
    return p;
}
} // namespace

SBloomTargets* GetBloomTargets()
{
    return &s_Bloom;
}

// Copies the source to the full-size target, shrinks that to a quarter of each side, blurs it in
// two passes and merges the result with the source into nDestination. When the downscale chain
// returns 0, the blur and the merge are skipped and nDestination is not drawn to here.
void DrawBloomPass(int32_t nSource, int32_t nDestination)
{
    Gpu::IContext* pContext = GetCurrentContext();
    if (pContext)
        pContext->BeginEvent("Separable Gaussian");
    RenderItem item;
    ScreenItem(&item, nSource, s_Bloom.m_nFull);
    RunOnce(&item, &DrawCopyKeepAlpha);
    if (DrawDownscaleChain(s_Bloom.m_nFull, s_Bloom.m_nQuarter) != 0)
    {
        const SeparableGaussianState* g = GetSeparableGaussian();
        // The target comes first and the source last. The horizontal pass goes from the quarter
        // target to the temporary one and the vertical pass comes back, so no pass reads the
        // target it writes and the finished blur ends up in the quarter target, where the merge
        // expects it.
        DrawSeparableGaussian(g->m_nTemporary, g->m_aHorizontal, s_Bloom.m_nQuarter);
        DrawSeparableGaussian(s_Bloom.m_nQuarter, g->m_aVertical, g->m_nTemporary);
        ScreenItem(&item, nSource, nDestination);
        // The merge binds the blurred target itself: its texture handle, not its bitmap handle.
        const int32_t nBlurred = s_Bloom.m_nQuarterTexture;
        SetSemanticValue(GameSemantic(e_GameDiffuseMap), &item, &nBlurred);
        RunOnce(&item, &DrawBloomMerge);
    }
    if (pContext)
        pContext->EndEvent();
}

// Selects the glowing part of the composite into the full-size target, then sets off the bloom
// bitmaps by binding them: their update callbacks do the blur and the final draw. Does nothing
// while any handle of that chain is negative, as after a failed creation or a release.
void DrawBloomGlow()
{
    SScreenFrameTargets* p = GetScreenFrameTargets();
    const int32_t nComposite = p->m_nCompositeTarget;
    if (s_Bloom.m_nTrigger < 0 || s_Bloom.m_nFull < 0 || s_Bloom.m_anBloom[0] < 0 || s_Bloom.m_anBloom[1] < 0 ||
        nComposite < 0)
        return;
    Gpu::IContext* pContext = GetCurrentContext();
    if (pContext)
        pContext->BeginEvent("Bloom Glow");
    const bool bPushed = PushDeviceState();
    // The full-size bloom target is free again once the bloom pass has merged its blur.
    RenderItem item;
    ScreenItem(&item, nComposite, s_Bloom.m_nFull);
    // The selection callback is called directly because its result decides the rest: only a value
    // above 0 means that its state is bound and a quad may be drawn.
    SDrawCallbackContext ctx{static_cast<RenderRecord*>(&item), 0, 0, &DrawBloomFogSelect};
    if (DrawBloomFogSelect(&ctx) > 0)
    {
        DrawFullScreenQuad(true);
        // The horizontal pass reads the published composite target: for the glow, the selection.
        p->m_nCompositeTarget = s_Bloom.m_nFull;
        // Bloom bitmap 2 renders first (and bitmap 1 with it), so that the final pass, which binds it, adds
        // to the scene with this blend and not with what the separable passes leave behind.
        BitmapBindTexture(s_Bloom.m_anBloom[1], 0);
        SetBlendState(GetBlendRow(e_BlendAddColour));
        BitmapBindTexture(s_Bloom.m_nTrigger, 0);
        BitmapBindTexture(-1, 0);
        // The horizontal callback looks the composite target up when it runs, so the real one may
        // return only after both binds, and must return before other readers use it.
        p->m_nCompositeTarget = nComposite;
    }
    if (bPushed)
        PopDeviceState();
    if (pContext)
        pContext->EndEvent();
}

// Registers the full-size and the quarter-size target and sets up the downscale chain and the
// Gaussian with the same quarter size, so that their passes match. The division drops fractions:
// 1366 x 768 gives 341 x 192. A missing pool or entry leaves -1 in the handles.
void CreateBloomTargets()
{
    const int32_t W = GetBackBufferWidth(), H = GetBackBufferHeight();
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    RenderTargetDesc d;
    d.m_nFormat = 2;
    d.m_bInUse = 1;
    d.m_bShared = 1;
    d.m_nWidth = W;
    d.m_nHeight = H;
    RenderTargetPoolEntry* pFull = pPool ? pPool->Add(d) : nullptr;
    SetupDownscaleChain(W, H, W / 4, H / 4, pPool);
    d.m_nWidth = W / 4;
    d.m_nHeight = H / 4;
    RenderTargetPoolEntry* pQuarter = pPool ? pPool->Add(d) : nullptr;
    s_Bloom.m_nFull = pFull ? pFull->m_nBitmap : -1;
    s_Bloom.m_nQuarter = pQuarter ? pQuarter->m_nBitmap : -1;
    s_Bloom.m_nQuarterTexture = pQuarter ? pQuarter->m_nTexture : -1;
    SetupSeparableGaussian(W / 4, H / 4, pPool);
}

void CreateBloomBitmaps()
{
    const int32_t w = GetViewportWidth(), h = GetViewportHeight();
    // The trigger bitmap is created once; a later call finds the handle and only sets its size and
    // GPU objects again.
    if (s_Bloom.m_nTrigger < 0)
        s_Bloom.m_nTrigger = BitmapCreate(nullptr);
    if (s_Bloom.m_nTrigger >= 0)
    {
        BitmapDesc desc;
        desc.m_nHandle = s_Bloom.m_nTrigger;
        desc.m_nFlags = 0;
        desc.m_nFormat = 1;
        desc.m_nWidth = w;
        desc.m_nHeight = h;
        desc.m_nReserved = 1;
        desc.CreateGpuObjects();
        BitmapSetUpdateCallback(s_Bloom.m_nTrigger, &RenderBloomFinal);
        AllocTextureHandle(s_Bloom.m_nTrigger);
        SetFrameBitmap(s_Bloom.m_nTrigger);
    }
    s_Bloom.m_nHalfWidth = int32_t(float(w) * 0.5f);
    s_Bloom.m_nHalfHeight = int32_t(float(h) * 0.5f);
    const int32_t bw = int32_t(float(s_Bloom.m_nHalfWidth) * 0.5f), bh = int32_t(float(s_Bloom.m_nHalfHeight) * 0.5f);
    // The order matters: bitmap 0 gets the horizontal pass and bitmap 1 the vertical one, which
    // reads bitmap 0.
    const BitmapUpdateCallback apfn[2] = {&RenderBloomHorizontal, &RenderBloomVertical};
    for (int i = 0; i < 2; ++i)
    {
        RenderTargetPoolEntry* p = TakeTarget(bw, bh, true);
        s_Bloom.m_anBloom[i] = p ? p->m_nBitmap : -1;
        if (p)
            BitmapSetUpdateCallback(p->m_nBitmap, apfn[i]);
    }
}

// Writes three width and height pairs, the last two equal. For 1920 x 1080 the first is 96 x 54
// and the others are 9 x 5, as 9.6 and 5.4 are cut off. Below 720 lines the last two are 512 x 512
// instead.
void GetEffectParameterTargetSizes(int32_t W, int32_t H, int32_t (*pOut)[2])
{
    const int32_t w = int32_t(float(W) * 0.05f), h = int32_t(float(H) * 0.05f);
    int32_t w2 = int32_t(float(w) * 0.1f), h2 = int32_t(float(h) * 0.1f);
    if (H < 720)
        w2 = h2 = 512;
    pOut[0][0] = w;
    pOut[0][1] = h;
    pOut[1][0] = pOut[2][0] = w2;
    pOut[1][1] = pOut[2][1] = h2;
}

void CreateEffectParameterTargets()
{
    int32_t aSizes[3][2];
    GetEffectParameterTargetSizes(GetBackBufferWidth(), GetBackBufferHeight(), aSizes);
    for (int i = 0; i < 3; ++i)
    {
        RenderTargetPoolEntry* p = TakeTarget(aSizes[i][0], aSizes[i][1], true);
        s_Bloom.m_anEffectParameters[i] = p ? p->m_nBitmap : -1;
    }
}

// Only forgets the handles. With the composite target at -1, DrawBloomGlow returns at its first
// check until the targets exist again.
void ReleaseBloomTargets()
{
    s_Bloom = SBloomTargets();
    GetScreenFrameTargets()->m_nCompositeTarget = -1;
    GetScreenFrameTargets()->m_nSceneTarget = -1;
}

// Returns true when it has drawn and false when the bitmap is already up to date for this frame.
// Its input is whatever composite target is published at that moment.
bool RenderBloomHorizontal(int32_t nBitmap)
{
    if (RenderedThisFrame(nBitmap))
        return false;
    const bool bPushed = PushDeviceState();
    static RenderItem s_Item;
    ScreenItem(&s_Item, GetScreenFrameTargets()->m_nCompositeTarget, nBitmap);
    RunOnce(&s_Item, &DrawBloomHorizontal);
    if (bPushed)
        PopDeviceState();
    return true;
}

bool RenderBloomVertical(int32_t nBitmap)
{
    if (RenderedThisFrame(nBitmap))
        return false;
    const bool bPushed = PushDeviceState();
    static RenderItem s_Item;
    ScreenItem(&s_Item, s_Bloom.m_anBloom[0], nBitmap);
    RunOnce(&s_Item, &DrawBloomVertical);
    if (bPushed)
        PopDeviceState();
    return true;
}

// Draws the blurred bitmap into the scene target, not into nBitmap. It does not push the device
// state like the two separable passes, since the blend set by DrawBloomGlow has to reach this
// draw.
bool RenderBloomFinal(int32_t nBitmap)
{
    if (RenderedThisFrame(nBitmap))
        return false;
    static RenderItem s_Item;
    ScreenItem(&s_Item, s_Bloom.m_anBloom[1], GetScreenFrameTargets()->m_nSceneTarget);
    RunOnce(&s_Item, &DrawFinalRenderBloom);
    // Both blur bitmaps are stamped one frame back, so a further bind in this frame renders them
    // anew: in frame 100 they get 99. The trigger keeps 100 and so draws once per frame.
    for (int i = 0; i < 2; ++i)
        if (s_Bloom.m_anBloom[i] >= 0)
            BitmapSetRefreshStamp(s_Bloom.m_anBloom[i], GetFrameNumber() - 1);
    return true;
}
