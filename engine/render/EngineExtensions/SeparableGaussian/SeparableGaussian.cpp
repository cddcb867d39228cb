// Separable Gaussian blur: 33 taps of sigma 4 folded into 16 bilinear samples per pass.
#include "engine/render/EngineExtensions/SeparableGaussian/SeparableGaussian.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/scene/texture/BitmapTable.h"

namespace
{
CVertexShaderSlot s_vsGaussian{EShaderFile::eSeparableGaussian, "SeparableGaussian"};
CPixelShaderSlot s_psGaussian{EShaderFile::eSeparableGaussian, "SeparableGaussian"};

// Written at set-up, read by the drawing thread's bloom passes.
SeparableGaussianState s_State;
} // namespace

SeparableGaussianState* GetSeparableGaussian()
{
    return &s_State;
}

// Assigning a fresh object brings every member back to its default initialiser, so the size and
// tap blocks are zero until SetupSeparableGaussian runs.
void InitSeparableGaussian()
{
    s_State = SeparableGaussianState();
}

// Samples the bell curve at 33 whole texels and divides by the sum, so the cut-off tails cost no
// brightness. A sigma of zero or less is taken as 1, which keeps the exponent finite.
void MakeGaussianKernel33(float sigma, float* pOut33)
{
    if (!pOut33)
        return;
    double aRaw[33];
    double fSum = 0.0;
    const double s = sigma > 0.0f ? double(sigma) : 1.0;
    for (int i = -16; i <= 16; ++i)
    {
        aRaw[i + 16] = std::exp(-double(i * i) / (2.0 * s * s)) / (s * std::sqrt(2.0 * M_PI));
        fSum += aRaw[i + 16];
    }
    for (int i = 0; i < 33; ++i)
        pOut33[i] = float(aRaw[i] / fSum);
}

// Folds two neighbouring taps into one bilinear fetch: a sample placed b / (a + b) of the way
// between two texels returns both in the right proportion once scaled by a + b. The last pair is
// taps 14 and 15, so tap 16 stays out and the weights sum to about 0.00003 less than 1 at sigma 4.
void PairGaussianTaps(const float* pKernel33, float* pWeights16, float* pOffsets16)
{
    if (!pKernel33 || !pWeights16 || !pOffsets16)
        return;
    for (int k = 0; k < 16; ++k)
    {
        const float a = pKernel33[2 * k - 16 + 16];
        const float b = pKernel33[2 * k - 15 + 16];
        const float w = a + b;
        pWeights16[k] = w;
        // Pair k = 8 covers taps 0 and 1: with b / a near 0.969 the offset is about 0.492 texels.
        // A zero weight falls back to the left texel instead of dividing by zero.
        pOffsets16[k] = float(2 * k - 16) + (w != 0.0f ? b / w : 0.0f);
    }
}

void BuildGaussianTapSets(SeparableGaussianState* pState, int32_t w, int32_t h)
{
    if (!pState)
        return;
    float aKernel[33], aWeights[16], aOffsets[16];
    MakeGaussianKernel33(4.0f, aKernel);
    PairGaussianTaps(aKernel, aWeights, aOffsets);
    const float fWidth = w > 0 ? float(w) : 1.0f;
    const float fRatio = h > 0 ? float(w) / float(h) : 1.0f;
    // The loop writes one component of each offset pair, so the other axis has to be cleared here.
    std::memset(pState->m_aHorizontal, 0, sizeof(pState->m_aHorizontal));
    std::memset(pState->m_aVertical, 0, sizeof(pState->m_aVertical));
    for (int k = 0; k < 16; ++k)
    {
        pState->m_aWeights[k / 4][k % 4] = aWeights[k];
        // Two offsets share a register: k = 5 lands in register 2, components z or w. Multiplying
        // by width / height turns o / width into o / height for the vertical pass.
        const float o = aOffsets[k] / fWidth;
        pState->m_aHorizontal[k / 2][(k % 2) * 2 + 0] = o;
        pState->m_aVertical[k / 2][(k % 2) * 2 + 1] = o * fRatio;
    }
}

// Must run again whenever the target size changes, because the stored offsets are already divided
// by it.
void SetupSeparableGaussian(int32_t w, int32_t h, RenderTargetPool* pPool)
{
    s_State.m_nWidth = w;
    s_State.m_nHeight = h;
    s_State.m_nFormat = 2;
    BuildGaussianTapSets(&s_State, w, h);
    if (!pPool)
        pPool = RenderTargetPool::GetLevelPool();
    const RenderTargetPoolEntry* pEntry = pPool ? pPool->Add(RenderTargetDesc::Shared(w, h, 2, true)) : nullptr;
    s_State.m_nTemporary = pEntry ? pEntry->m_nBitmap : -1;
    if (!pEntry)
        LogPrintf("Separable Gaussian: no %d x %d temporary target", w, h);
}

int DrawSeparableGaussian(int32_t nTarget, const float (*pOffsets)[4], int32_t nSource)
{
    PushDeviceState();
    if (!BindShaderPair(s_vsGaussian, s_psGaussian))
    {
        PopDeviceState();
        return 0;
    }
    SetBlendState(GetBlendRow(e_BlendOpaque));
    BitmapBindTexture(nSource, 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    ScreenEffect::BindTarget(nTarget, 0);
    int32_t w, h;
    ScreenEffect::BitmapSize(nSource, &w, &h);
    float(*v)[4] = GetEffectConstantBlock(9);
    v[0][0] = 0.25f / float(w);
    v[0][1] = 0.25f / float(h);
    // The offset block must hold 8 registers, as m_aHorizontal and m_aVertical do; they fill
    // vertex registers 1 to 8.
    v[0][2] = 0.0f;
    if (pOffsets)
        std::memcpy(v[1], pOffsets, 8 * sizeof(v[0]));
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(4);
    // The weights come from the shared state whichever offsets the caller passes, so set-up has to
    // come before the first pass.
    std::memcpy(p, s_State.m_aWeights, sizeof(s_State.m_aWeights));
    SetPixelShaderConstants(0, p);
    DrawFullScreenQuad(true);
    PopDeviceState();
    return 1;
}

SShaderSlotList SeparableGaussianShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsGaussian};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psGaussian};
    return {s_apVertex, s_apPixel};
}
