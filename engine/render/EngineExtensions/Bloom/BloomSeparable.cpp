// Separable bloom passes and the final bloom composition.
//
// Each pass keeps the size and tap registers it computed at its first call for the rest of the run.
#include <cmath>
#include <cstring>

#include "engine/render/EngineExtensions/Bloom/BloomEffects.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/ShaderRegistry.h"

namespace
{
CVertexShaderSlot s_vsHorizontal{EShaderFile::eBloomSeparable15Tap, "BloomSeparable15TapHorizontal"};
CPixelShaderSlot s_psHorizontal{EShaderFile::eBloomSeparable15Tap, "BloomSeparable15TapHorizontal"};
CVertexShaderSlot s_vsVertical{EShaderFile::eBloomSeparable15Tap, "BloomSeparable15TapVertical"};
CPixelShaderSlot s_psVertical{EShaderFile::eBloomSeparable15Tap, "BloomSeparable15TapVertical"};
CVertexShaderSlot s_vsFinal{EShaderFile::eFinalRender, "FinalRenderBloom"};
CPixelShaderSlot s_psFinal{EShaderFile::eFinalRender, "FinalRenderBloom"};

// Registers of one blur direction: s_aPass[0] is horizontal, s_aPass[1] vertical. While m_bReady
// is set they are reused without looking at the bitmap sizes again.
struct SBloomPassRegisters
{
    bool m_bReady = false;
    float m_aRegisters[4][4] = {}; // taps 0-2, size
};
// Drawing thread only.
SBloomPassRegisters s_aPass[2];

// Shared body of both bloom directions. Returns -1 for a null context or a later pass, 0 without
// shaders and 1 when the pass is ready to draw.
int DrawSeparablePass(SDrawCallbackContext* pContext, bool bVertical)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    // A pass without its shaders would draw with whatever is bound: the chain falls back instead.
    if (!BindShaderPair(bVertical ? s_vsVertical : s_vsHorizontal, bVertical ? s_psVertical : s_psHorizontal))
        return 0;
    const int32_t nSource = ScreenEffect::Input(pItem, 0);
    const int32_t nDestination = ScreenEffect::Output(pItem);
    BitmapBindTexture(nSource, 0);
    ScreenEffect::BindTarget(nDestination, 0);
    // Each pass replaces its bitmap's content: opaque, whatever blend the source's own rendering left.
    SetBlendState(GetBlendRow(e_BlendOpaque));

    SBloomPassRegisters& r = s_aPass[bVertical ? 1 : 0];
    if (!r.m_bReady)
    {
        int32_t sw, sh, dw, dh;
        ScreenEffect::BitmapSize(nSource, &sw, &sh);
        ScreenEffect::BitmapSize(nDestination, &dw, &dh);
        // Taps lie 0.8 of a destination texel apart along the blurred axis: height for vertical,
        // width for horizontal. With a destination 400 wide the step is 0.002, and the last tap (k
        // = 5) sits at 0.01.
        BuildBloomTapRegisters(0.8f / float(bVertical ? dh : dw), r.m_aRegisters);
        r.m_aRegisters[3][0] = 1.0f / float(sw);
        r.m_aRegisters[3][1] = 1.0f / float(sh);
        r.m_aRegisters[3][2] = 1.0f / float(dw);
        r.m_aRegisters[3][3] = 1.0f / float(dh);
        r.m_bReady = true;
    }
    float(*v)[4] = GetEffectConstantBlock(4);
    // The vertex shaders expect different layouts: vertical takes the size register first and then
    // the three tap registers, horizontal the taps first and the size last. Both pixel shaders get
    // just the taps, in the same order.
    if (bVertical)
    {
        std::memcpy(v[0], r.m_aRegisters[3], sizeof(v[0]));
        std::memcpy(v[1], r.m_aRegisters[0], 3 * sizeof(v[0]));
    }
    else
        std::memcpy(v, r.m_aRegisters, 4 * sizeof(v[0]));
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(3);
    std::memcpy(p, r.m_aRegisters, 3 * sizeof(p[0]));
    SetPixelShaderConstants(0, p);
    return 1;
}
} // namespace

// Builds the six weights first and divides by their sum in a second loop, since the sum is known
// only at the end. The raw weights are about 1, 0.857, 0.539, 0.249, 0.085 and 0.021 with a sum of
// 2.75, so the first tap ends at about 0.363. pOut must have room for three registers.
void BuildBloomTapRegisters(float fStep, float (*pOut)[4])
{
    float aWeights[6];
    float fSum = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        aWeights[k] = std::exp(-float(k * k) / (2.0f * 1.8f * 1.8f));
        fSum += aWeights[k];
    }
    for (int k = 0; k < 6; ++k)
    {
        // Two taps share a register: k = 3 goes to register 1, with its offset in component 2 and
        // its weight in component 3.
        pOut[k / 2][(k % 2) * 2] = float(k) * fStep;
        pOut[k / 2][(k % 2) * 2 + 1] = aWeights[k] / fSum;
    }
}

// Points into the static storage, so the contents change with the first draw of that direction and
// with a reset.
const float (*GetBloomPassRegisters(bool bVertical))[4]
{
    return s_aPass[bVertical ? 1 : 0].m_aRegisters;
}

// A fresh value also clears m_bReady, which is what makes the next draw recompute the registers.
void ResetBloomPassRegisters()
{
    s_aPass[0] = SBloomPassRegisters();
    s_aPass[1] = SBloomPassRegisters();
}

int DrawBloomHorizontal(SDrawCallbackContext* pContext)
{
    return DrawSeparablePass(pContext, false);
}

int DrawBloomVertical(SDrawCallbackContext* pContext)
{
    return DrawSeparablePass(pContext, true);
}

// Binds the source and the target and sends one register, the reciprocal source size, to both
// shader stages. It sets no blend, depth or rasterizer state, so those stay as the caller left
// them.
int DrawFinalRenderBloom(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(s_vsFinal, s_psFinal))
        return 0;
    const int32_t nSource = ScreenEffect::Input(pItem, 0);
    BitmapBindTexture(nSource, 0);
    int32_t sw, sh;
    ScreenEffect::BitmapSize(nSource, &sw, &sh);
    float(*v)[4] = GetEffectConstantBlock(1);
    v[0][0] = 1.0f / float(sw);
    v[0][1] = 1.0f / float(sh);
    ScreenEffect::BindTarget(ScreenEffect::Output(pItem), 0);
    SetVertexShaderConstants(0, v);
    SetPixelShaderConstants(0, v);
    return 1;
}

SShaderSlotList BloomSeparableShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsHorizontal, &s_vsVertical, &s_vsFinal};
    // Horizontal and vertical share a shader file but have separate slots, so each direction needs
    // its own entry.
    static CPixelShaderSlot* const s_apPixel[] = {&s_psHorizontal, &s_psVertical, &s_psFinal};
    return {s_apVertex, s_apPixel};
}
