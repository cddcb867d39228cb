// Spot lights (kinds 5 and 6) and the combined quad of the three main directional lights.
#include <cmath>
#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/EngineExtensions/Lights/LightEffectCommon.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/texture/TextureHandle.h"

using namespace LightEffect;

namespace
{
// The spot light file's registrations; the pixel shaders "SpotLightShader" and "SpotLightShadowShader" are
// loaded with the others, but the light pass draws with the textured ones.
CVertexShaderSlot s_vsSpotMask{EShaderFile::eSpotLight, "ShadowShader"};
CVertexShaderSlot s_vsSpotFlat{EShaderFile::eSpotLight, "FlatShader"};
CVertexShaderSlot s_vsSpot{EShaderFile::eSpotLight, "SpotLightShader"};
CVertexShaderSlot s_vsSpotShadow{EShaderFile::eSpotLight, "SpotLightShadowShader"};
CPixelShaderSlot s_psSpotMask{EShaderFile::eSpotLight, "ShadowShader"};
CPixelShaderSlot s_psSpotFlat{EShaderFile::eSpotLight, "FlatShader"};
CPixelShaderSlot s_psSpotPlain{EShaderFile::eSpotLight, "SpotLightShader"};
CPixelShaderSlot s_psSpotPlainShadow{EShaderFile::eSpotLight, "SpotLightShadowShader"};
CPixelShaderSlot s_psSpotShadow{EShaderFile::eSpotLight, "SpotLightTexturedShadowShader"};
CPixelShaderSlot s_psSpot{EShaderFile::eSpotLight, "SpotLightTexturedShader"};
// The directional lights' file.
CVertexShaderSlot s_vsQuadMask{EShaderFile::eDirLight, "ShadowQuadShader"};
CVertexShaderSlot s_vsDir{EShaderFile::eDirLight, "DirLightShader"};
CVertexShaderSlot s_vsDirShadow{EShaderFile::eDirLight, "DirLightShadowShader"};
CPixelShaderSlot s_psQuadMask{EShaderFile::eDirLight, "ShadowQuadShader"};
// Shares the vertex shader s_vsQuadMask with the plain mask; the record's cascade flag picks
// between the two pixel shaders.
CPixelShaderSlot s_psQuadCascade{EShaderFile::eDirLight, "ShadowQuadCascadeShader"};
CPixelShaderSlot s_psDir{EShaderFile::eDirLight, "DirLightShader"};
CPixelShaderSlot s_psDirShadow{EShaderFile::eDirLight, "DirLightShadowShader"};

// Drawn before the directional light: the frame passes' late G-buffer layer unless a test replaces it.
void (*s_pfnLateGBuffer)() = &DrawLateGBufferLayer;

// Runs after BeginShadowMask, so the screen targets are already held. If the shaders cannot be
// bound it gives them back itself before answering 0.
int SpotMask(RenderRecord* pItem, LightsManagerLight* pRecord, ILightEffectShadows* pShadows)
{
    if (!BindShaderPair(s_vsSpotMask, s_psSpotMask))
    {
        pShadows->ReleaseScreenTargets(pRecord);
        return 0;
    }
    DrawVolumeShadowMask(pItem, pShadows->HasSecondShadowMap(pRecord), 1.0f, 1.0f);
    return 1;
}

// Adds one spot light to the light targets. With a shadow, the mask drawn by SpotMask is first
// blurred into half target A, which is then read from slot 4; the blur comes before this pass's
// own binds so that those are the last ones set.
int SpotLight(const RenderRecord* pItem, const LightsManagerLight* pRecord, bool bShadow)
{
    ILightEffectShadows* pShadows = GetLightEffectShadows();
    if (bShadow)
        pShadows->BlurShadowMask();
    if (!(bShadow ? BindShaderPair(s_vsSpotShadow, s_psSpotShadow) : BindShaderPair(s_vsSpot, s_psSpot)))
    {
        // This path is also taken by lights without a shadow, which hold no targets, hence the
        // check. The cast is needed because the service takes a non-const record.
        if (pShadows->GetMaskTarget() != -1)
            pShadows->ReleaseScreenTargets(const_cast<LightsManagerLight*>(pRecord));
        return 0;
    }
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 0);
    BitmapBindTexture(ReadInt(pItem, e_GBuffer1), 1);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 1);
    BitmapBindTexture(ReadInt(pItem, e_GBuffer2), 2);
    SetSampler(GetSamplerRow(e_SamplerClamp), 2);
    const int32_t nProjected = ReadInt(pItem, e_Projected);
    BindTextureHandle(nProjected, 3);
    SetSampler(GetSamplerRow(e_SamplerClamp), 3);
    SetTextureHandleAddressModes(nProjected, 2, 2, 0);
    if (bShadow)
    {
        BitmapBindTexture(pShadows->GetHalfTargetA(), 4);
        SetSampler(GetSamplerRow(e_SamplerClamp), 4);
    }
    BindLightTargets();
    UploadVolumeVertexBlock(pItem);
    // Fourteen registers: camera in 0, position in 1, colour in 2, direction and intensity in 3,
    // scalars in 4, half pixel in 5, inverse view-projection in 6 to 9 and the spot projection in
    // 10 to 13.
    float(*p)[4] = GetEffectConstantBlock(14);
    GetEffectCameraPosition(p[0]);
    ReadFloats(pItem, e_Position, p[1], 4);
    ReadFloats(pItem, e_Colour, p[2], 4);
    // Only three floats are read, because the fourth component carries the intensity factor, or 1
    // when the light has no record.
    ReadFloats(pItem, e_Direction, p[3], 3);
    p[3][3] = pRecord ? pRecord->m_fRenderIntensityFactor : 1.0f;
    float fSpot, fCone;
    ReadFloats(pItem, e_Volume, &p[4][0], 1);
    ReadFloats(pItem, e_Range, &p[4][1], 1);
    ReadFloats(pItem, e_Spot, &fSpot, 1);
    ReadFloats(pItem, e_Cone, &fCone, 1);
    // The semantics hold full angles in radians and the shader gets the cosine of half of each: an
    // angle of 1.0472 (60 degrees) becomes cos(0.5236), about 0.866. A missing angle reads as 0
    // and gives 1.
    p[4][2] = std::cos(fSpot * 0.5f);
    p[4][3] = std::cos(fCone * 0.5f);
    ScreenTexel(p[5]);
    InverseViewProjection(p + 6);
    ReadFloats(pItem, e_SpotProjection, p[10], 16);
    SetPixelShaderConstants(0, p);
    // Culling and stencil preset match those of DrawVolumeShadowMask, so the light covers the same
    // pixels the mask was drawn for. Only the blend differs: the light is added to what earlier
    // lights left in the targets.
    SetRasterizerState(GetRasterizerRow(e_RasterCullCounterClockwise));
    SetBlendState(GetBlendRow(e_BlendAddColour));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectInsideVolume), -1);
    return 1;
}

// Called once before the light on each route that reaches it, and ahead of DirectionalLight's
// binds, so that the light's shaders, targets and constants are set last.
void LateGBuffer()
{
    s_pfnLateGBuffer();
}

// Declared early because DirectionalMask falls back to it when no mask target is free.
int DirectionalLight(const RenderRecord* pItem, const LightsManagerLight* pRecord, bool bShadow);

// Draws the full-screen shadow mask of pass 0. The record is read without a null check, so this
// may be called only when HasShadow was true.
int DirectionalMask(SDrawCallbackContext* pContext, RenderRecord* pItem, LightsManagerLight* pRecord)
{
    ILightEffectShadows* pShadows = BeginShadowMask(pItem, pRecord);
    if (MaskTargetMissing(pShadows, pRecord))
    {
        LateGBuffer();
        // Pass 0 becomes 1 here, so the next call arrives as 2 and releases instead of drawing the
        // light again.
        ++pContext->m_nPass;
        return DirectionalLight(pItem, pRecord, false);
    }
    const bool bCascade = pRecord->m_bCascades != 0;
    if (!BindShaderPair(s_vsQuadMask, bCascade ? s_psQuadCascade : s_psQuadMask))
    {
        pShadows->ReleaseScreenTargets(pRecord);
        return -1;
    }
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    BindTextureHandle(ReadNamedInt(pItem, "SHADOWMAP"), 1);
    SetSampler(GetSamplerRow(e_SamplerClamp), 1);
    ScreenEffect::BindTarget(pShadows->GetMaskTarget(), 0);
    // Follows the binding of the mask target, which it fills with 1; pixels that the quad does not
    // write keep that value.
    ClearAllTargets(1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0);
    float(*v)[4] = GetEffectConstantBlock(1);
    ScreenTexel(v[0]);
    SetVertexShaderConstants(0, v);
    // Registers 0 to 19: ShadowMapBlock uses 1 to 11, and 12 to 19 take the eight sample offsets,
    // written only for a cascaded map.
    float(*p)[4] = GetEffectConstantBlock(20);
    ShadowMapBlock(pItem, p);
    if (bCascade)
    {
        static const float s_aOffsets[8][2] = {{0.2f, 0.7f}, {-0.6f, -0.4f}, {0.5f, -0.6f}, {-0.9f, 0.3f},
                                               {-0.2f, 0.7f}, {0.6f, -0.4f}, {-0.5f, -0.6f}, {0.9f, 0.3f}};
        // Scales the offsets to 1.1 shadow-map texels, the width serving both axes. For a width of
        // 2048 the scale is about 0.000537, so (0.2, 0.7) becomes about (0.000107, 0.000376). A
        // width of 0 or less is replaced by 1 to avoid dividing by zero.
        const float s = 1.1f / float(pRecord->m_nShadowMapWidth > 0 ? pRecord->m_nShadowMapWidth : 1);
        for (int i = 0; i < 8; ++i)
        {
            p[12 + i][0] = s_aOffsets[i][0] * s;
            p[12 + i][1] = s_aOffsets[i][1] * s;
        }
    }
    SetPixelShaderConstants(0, p);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectNoDepthUnmarked4), 4);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

// Lights the screen with all three main lights in one quad. The shadow flag adds a mask in slot 3
// and a noise texture in slot 4.
int DirectionalLight(const RenderRecord* pItem, const LightsManagerLight* pRecord, bool bShadow)
{
    ILightEffectShadows* pShadows = GetLightEffectShadows();
    const bool bCascade = pRecord && pRecord->m_bCascades;
    // A cascaded mask is used as drawn, while any other is blurred into half target A. The choice
    // of texture for slot 3 below depends on the same flag, so the two must change together.
    if (bShadow && !bCascade)
        pShadows->BlurShadowMask();
    if (!(bShadow ? BindShaderPair(s_vsDirShadow, s_psDirShadow) : BindShaderPair(s_vsDir, s_psDir)))
    {
        if (pShadows->GetMaskTarget() != -1)
            pShadows->ReleaseScreenTargets(const_cast<LightsManagerLight*>(pRecord));
        return 0;
    }
    BindGBufferLayers(pItem);
    if (bShadow)
    {
        BitmapBindTexture(bCascade ? pShadows->GetMaskTarget() : pShadows->GetHalfTargetA(), 3);
        SetSampler(GetSamplerRow(e_SamplerClamp), 3);
        BindTextureHandle(GetDirectionalShadowNoiseTexture(), 4);
        SetSampler(GetSamplerRow(e_SamplerWrap), 4);
    }
    BindLightTargets();
    float(*v)[4] = GetEffectConstantBlock(1);
    // The quad's vertex shader gets only the half-pixel offset; there is no world matrix to upload
    // as there is for a volume.
    ScreenTexel(v[0]);
    SetVertexShaderConstants(0, v);
    const SEffectEnvironment env = GetEffectEnvironment();
    float(*p)[4] = GetEffectConstantBlock(14);
    GetEffectCameraPosition(p[0]);
    for (int i = 0; i < 4; ++i)
        p[1][i] = env.m_aAmbientColour1[i] - env.m_aAmbientColour2[i];
    for (int l = 0; l < 3; ++l)
    {
        // Directions and colours alternate in the semantics and in the registers: lights 0, 1 and
        // 2 read directions 68, 70, 72 into registers 2, 4, 6 and colours 69, 71, 73 into 3, 5, 7.
        // Reordering the enum would break this.
        ReadFloats(pItem, e_Direction + 2 * l, p[2 + 2 * l], 4);
        // The direction is passed on reversed, so (0, -1, 0) arrives as (0, 1, 0).
        for (int i = 0; i < 4; ++i)
            p[2 + 2 * l][i] = -p[2 + 2 * l][i];
        ReadFloats(pItem, e_Colour + 2 * l, p[3 + 2 * l], 4);
    }
    InverseViewProjection(p + 8);
    std::memcpy(p[12], env.m_aAmbientColour2, sizeof(p[12]));
    // A phase that runs from 0 up to 1 and starts again about every 333.3 units of engine time; at
    // 500 the product is 1.5 and the result 0.5. The wrap is done in double, before narrowing to
    // float, so that a long run does not wear away the fraction.
    p[13][0] = float(std::fmod(double(GetEngineTime()) * 0.003, 1.0));
    p[13][1] = env.m_fWeatherLight * 2.0f;
    SetPixelShaderConstants(0, p);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    // Overwrites the light targets, where spot lights add to them. Light drawn into the covered
    // pixels before this quad is lost, so the adding volumes have to come after it.
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}
} // namespace

void SetLateGBufferLayerHook(void (*pfn)())
{
    s_pfnLateGBuffer = pfn ? pfn : &DrawLateGBufferLayer;
}

// With a shadow the passes run 0 and 1 for the stencil, 2 for the mask, 3 for the light and 4 for
// the release. Without one the light is drawn at 2 and pass 3 is skipped.
int DrawSpotLight(SDrawCallbackContext* pContext)
{
    RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    LightsManagerLight* pRecord = Record(pItem);
    // Worked out again on each call, since the effect keeps nothing between passes except the pass
    // number and the targets held by the shadow service.
    const bool bShadow = HasShadow(pRecord, pItem, false);
    switch (pContext->m_nPass)
    {
    case 0:
    case 1:
    {
        if (!BindShaderPair(s_vsSpotFlat, s_psSpotFlat))
            return 0;
        UploadVolumeVertexBlock(pItem);
        // Pass 0 draws the far faces and pass 1 the near ones, by switching the culled winding.
        // Both leave colour untouched and prepare the stencil that the later passes test through
        // e_EffectInsideVolume.
        const bool bBack = pContext->m_nPass == 0;
        SetRasterizerState(GetRasterizerRow(bBack ? e_RasterCullCounterClockwise : e_RasterCullClockwise));
        SetBlendState(GetBlendRow(e_BlendNoWrite));
        const int nStencil = bBack ? e_EffectVolumeMarkBehind : e_EffectVolumeDrawMarked;
        SetDepthStencilState(GetEffectDepthStencilPreset(nStencil), 1);
        return 1;
    }
    default: return DrawShadowedVolume(pContext, pItem, pRecord, bShadow, &SpotMask, &SpotLight);
    }
}

// With a shadow, pass 0 draws the mask, pass 1 the light and pass 2 releases. Without one, pass 0
// draws the light at once and moves the count on, so the next call is already the release.
int DrawDirectionalLights(SDrawCallbackContext* pContext)
{
    RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    LightsManagerLight* pRecord = Record(pItem);
    const bool bShadow = HasShadow(pRecord, pItem, true);
    switch (pContext->m_nPass)
    {
    case 0:
        if (bShadow)
            return DirectionalMask(pContext, pItem, pRecord);
        LateGBuffer();
        ++pContext->m_nPass;
        return DirectionalLight(pItem, pRecord, false);
    case 1:
        LateGBuffer();
        return DirectionalLight(pItem, pRecord, bShadow);
    default: return Release(pItem);
    }
}

// A slot defined above also needs its entry here, at the matching place.
SShaderSlotList SpotAndDirectionalLightsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsSpotMask, &s_vsSpotFlat, &s_vsSpot, &s_vsSpotShadow,
        &s_vsQuadMask, &s_vsDir, &s_vsDirShadow};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psSpotMask, &s_psSpotFlat, &s_psSpotPlain, &s_psSpotPlainShadow,
        &s_psSpotShadow, &s_psSpot, &s_psQuadMask, &s_psQuadCascade, &s_psDir, &s_psDirShadow};
    return {s_apVertex, s_apPixel};
}
