/*
 * Shrinks a bitmap into a smaller one through a row of full-screen passes. SetupDownscaleChain
 * works out the number of passes and takes the targets between them from a pool;
 * DrawDownscaleChain puts the source and destination at the two ends of the same bitmap array and
 * draws each entry into the next. Both work on the one chain kept here, so set-up has to come
 * first: a chain that was not set up has zero steps and draws nothing.
 */
#include "engine/render/EngineExtensions/DownscaleRenderer/DownscaleChain.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"

namespace
{
CVertexShaderSlot s_vsDownScale{EShaderFile::eDownscaleRenderer, "DownScale"};
CPixelShaderSlot s_psDownScale{EShaderFile::eDownscaleRenderer, "DownScale"};
// Written at set-up on the main thread, read per frame by the drawing thread.
DownscaleChain s_Chain;
} // namespace

DownscaleChain* GetDownscaleChain()
{
    return &s_Chain;
}

void SetupDownscaleChain(int32_t nW, int32_t nH, int32_t nw, int32_t nh, RenderTargetPool* pPool)
{
    if (!pPool)
        pPool = RenderTargetPool::GetLevelPool();
    // The chain is reset in place, so a pointer from GetDownscaleChain stays valid, and a refused
    // destination leaves zero steps.
    s_Chain = DownscaleChain();
    s_Chain.m_nSourceWidth = nW;
    s_Chain.m_nSourceHeight = nH;
    s_Chain.m_nDestinationWidth = nw;
    s_Chain.m_nDestinationHeight = nh;
    s_Chain.m_nFormat = 2;
    if (nw <= 0 || nh <= 0)
    {
        LogPrintf("Downscale chain: destination %d x %d refused", nw, nh);
        return;
    }
    // These are integer divisions: 1920 x 1080 to 480 x 270 gives 4 / 2 = 2 on both sides, hence
    // two passes with one 960 x 540 target between them. A factor below 2 on either side gives no
    // passes.
    const int32_t a = (nH / nh) / 2, b = (nW / nw) / 2;
    int32_t n = a < b ? a : b;
    if (n < 0)
        n = 0;
    if (n > DownscaleChain::kMaxSteps)
        n = DownscaleChain::kMaxSteps;
    s_Chain.m_nSteps = n;
    if (n < 2)
        return;
    int32_t w = nW / 2, h = nH / 2;
    for (int32_t i = 1; i < n; ++i)
    {
        RenderTargetPoolEntry* pEntry = pPool ? pPool->Add(RenderTargetDesc::Shared(w, h, 2, true)) : nullptr;
        if (!pEntry)
        {
            // Fewer passes rather than a pass into a missing target.
            LogPrintf("Downscale chain: no %d x %d target, %d steps kept", w, h, i);
            // Entry i becomes the destination's place, so a failure at the first target leaves a
            // single pass straight from source to destination.
            s_Chain.m_nSteps = i;
            return;
        }
        s_Chain.m_anBitmaps[i] = pEntry->m_nBitmap;
        ++s_Chain.m_nIntermediates;
        w >>= 2;
        h >>= 2;
    }
}

int DrawDownscaleChain(int32_t nSource, int32_t nDestination)
{
    const bool bPushed = PushDeviceState();
    const int32_t n = s_Chain.m_nSteps;
    s_Chain.m_anBitmaps[0] = nSource;
    s_Chain.m_anBitmaps[n] = nDestination;
    if (!BindShaderPair(s_vsDownScale, s_psDownScale))
    {
        if (bPushed)
            PopDeviceState();
        return 0;
    }
    int32_t sw, sh;
    ScreenEffect::BitmapSize(nSource, &sw, &sh);
    float(*v)[4] = GetEffectConstantBlock(1);
    v[0][0] = 0.25f / float(sw);
    v[0][1] = 0.25f / float(sh);
    SetVertexShaderConstants(0, v);
    for (int32_t i = 1; i <= n; ++i)
    {
        BitmapBindTexture(s_Chain.m_anBitmaps[i - 1], 0);
        SetSampler(GetSamplerRow(e_SamplerClamp), 0);
        ScreenEffect::BindTarget(s_Chain.m_anBitmaps[i], 0);
        SetBlendState(GetBlendRow(e_BlendOpaque));
        DrawFullScreenQuad(true);
    }
    // The caller's two bitmaps are not kept after the draw; the intermediates between them stay
    // for the next one.
    s_Chain.m_anBitmaps[0] = 0;
    s_Chain.m_anBitmaps[n] = 0;
    if (bPushed)
        PopDeviceState();
    return 1;
}

SShaderSlotList DownscaleChainShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsDownScale};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psDownScale};
    return {s_apVertex, s_apPixel};
}
