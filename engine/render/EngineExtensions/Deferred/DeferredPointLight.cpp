// The point light of the deferred light shader (kind 3): stencil back and front faces, an optional
// screen-space shadow mask, then the light into light targets A and B; the last call gives back the shadow
// renderer's screen targets.
//
// Every pass tests its shader binding: a pass that cannot bind gives back the screen targets it holds and
// ends the light (-1) rather than drawing with whatever shaders are bound.
#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/Lights/LightEffectCommon.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"

using namespace LightEffect;

namespace
{
CVertexShaderSlot s_vsLight{EShaderFile::eLightShader, "PointLightShader"};
CPixelShaderSlot s_psLight{EShaderFile::eLightShader, "PointLightShader"};
CVertexShaderSlot s_vsLightShadow{EShaderFile::eLightShader, "PointLightShadowShader"};
CPixelShaderSlot s_psLightShadow{EShaderFile::eLightShader, "PointLightShadowShader"};
CVertexShaderSlot s_vsFlat{EShaderFile::eLightShader, "FlatShader"};
CPixelShaderSlot s_psFlat{EShaderFile::eLightShader, "FlatShader"};
CVertexShaderSlot s_vsShadow{EShaderFile::eLightShader, "ShadowShader"};
CPixelShaderSlot s_psShadowParaboloid{EShaderFile::eLightShader, "ShadowParaboloidShader"};

int Decline(const RenderRecord* pItem)
{
    Release(pItem);
    return -1;
}

// The same volume is drawn in two calls that differ in cull mode, stencil preset and result: 2
// after the back faces, 1 after the front faces.
int StencilPass(const RenderRecord* pItem, bool bBack)
{
    if (!BindShaderPair(s_vsFlat, s_psFlat))
        return Decline(pItem);
    UploadVolumeVertexBlock(pItem);
    // Targets are changed for the back faces only; the front pass sets none and draws with what is
    // bound when it runs.
    if (bBack)
    {
        ScreenEffect::BindTarget(-1, 0);
        SetRenderTarget(nullptr, 1);
        BitmapBindRenderTarget(-1, 1);
    }
    SetBlendState(GetBlendRow(e_BlendOpaque));
    SetRasterizerState(GetRasterizerRow(bBack ? e_RasterCullCounterClockwise : e_RasterCullClockwise));
    const int nStencil = bBack ? e_EffectVolumeMarkBehindRead : e_EffectVolumeDrawMarked;
    SetDepthStencilState(GetEffectDepthStencilPreset(nStencil), 1);
    return bBack ? 2 : 1;
}

int MaskPass(RenderRecord* pItem, LightsManagerLight* pRecord, ILightEffectShadows* pShadows)
{
    if (!BindShaderPair(s_vsShadow, s_psShadowParaboloid))
        return Decline(pItem);
    DrawVolumeShadowMask(pItem, pShadows->HasSecondShadowMap(pRecord), 0.0f, 0.6f);
    return 1;
}

int LightPass(const RenderRecord* pItem, const LightsManagerLight* pRecord, bool bShadow)
{
    ILightEffectShadows* pShadows = GetLightEffectShadows();
    // Blurring comes first so that the shaders, viewport, textures and targets set below replace
    // whatever it leaves behind.
    if (bShadow)
        pShadows->BlurShadowMask();
    if (!(bShadow ? BindShaderPair(s_vsLightShadow, s_psLightShadow) : BindShaderPair(s_vsLight, s_psLight)))
        return Decline(pItem);
    const SEffectEnvironment env = GetEffectEnvironment();
    SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight());
    BindGBufferLayers(pItem);
    SetSampler(GetSamplerRow(e_SamplerClamp), 3);
    // Slot 3 gets the mask texture only in the shadowed case, which also has its own shader pair;
    // the clamp sampler is set either way.
    if (bShadow)
        BitmapBindTexture(pShadows->GetHalfTargetA(), 3);
    BindLightTargets();
    UploadVolumeVertexBlock(pItem);
    // Pixel registers: 0 the camera position, 1 the light position with the range in w, 2 the
    // colour with the volume value in w, 3 the screen texel and the intensity, 4-7 the inverse
    // view-projection.
    float(*p)[4] = GetEffectConstantBlock(8);
    GetEffectCameraPosition(p[0]);
    // Four floats are asked for, and the range then takes the fourth place, so these two reads
    // must keep their order; the colour and the volume value below follow the same rule.
    ReadFloats(pItem, e_Position, p[1], 4);
    ReadFloats(pItem, e_Range, &p[1][3], 1);
    ReadFloats(pItem, e_Colour, p[2], 4);
    // Only the three colour channels are scaled: with a factor of 0.5, a red of 0.8 reaches the
    // shader as 0.4.
    for (int i = 0; i < 3; ++i)
        p[2][i] *= env.m_fPointLightColourFactor;
    ReadFloats(pItem, e_Volume, &p[2][3], 1);
    ScreenTexel(p[3]);
    // A light without a manager record keeps its full strength.
    p[3][2] = pRecord ? pRecord->m_fRenderIntensityFactor : 1.0f;
    InverseViewProjection(p + 4);
    SetPixelShaderConstants(0, p);
    SetBlendState(GetBlendRow(e_BlendAddColour));
    // This is the same cull row as in the back-face stencil pass, so the light is added through
    // the same side of the volume.
    SetRasterizerState(GetRasterizerRow(e_RasterCullCounterClockwise));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectInsideVolume), -1);
    return 1;
}
} // namespace

int DrawPointLight(SDrawCallbackContext* pContext)
{
    RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    LightsManagerLight* pRecord = Record(pItem);
    const bool bShadow = HasShadow(pRecord, pItem, false);
    // Pass 0 draws the back faces and pass 1 the front faces into the stencil; every other pass
    // goes to DrawShadowedVolume, which receives the mask and light steps as callbacks together
    // with the shadow flag.
    switch (pContext->m_nPass)
    {
    case 0: return StencilPass(pItem, true);
    case 1: return StencilPass(pItem, false);
    default: return DrawShadowedVolume(pContext, pItem, pRecord, bShadow, &MaskPass, &LightPass);
    }
}

SShaderSlotList DeferredPointLightShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsLight, &s_vsLightShadow, &s_vsFlat, &s_vsShadow};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psLight, &s_psLightShadow, &s_psFlat, &s_psShadowParaboloid};
    return {s_apVertex, s_apPixel};
}
