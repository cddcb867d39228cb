// Ambient, negative-ambient, diffuse and specular point lights: flat passes, then the light.
//
// The flat passes choose no preset (the draw loop's defaults: nothing written), as the effects always did.
// The light passes add their light into their target: the draw loop's defaults write no colour, so a light
// pass drawn with them would change no pixel. Each draws the volume's far faces once, without a depth test;
// the light falls to nothing at its range from the surface's own position (the inverse view-projection),
// so surfaces seen through the volume but lying before or beyond it take none of it.
#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/EngineExtensions/Lights/LightEffectCommon.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"

using namespace LightEffect;

namespace
{
// Each light's file registers a "FlatShader" pair of its own beside its light pair; the negative ambient
// light draws with the ambient light's shaders.
CVertexShaderSlot s_vsNegativeFlat{EShaderFile::ePointLightNegativeAmbient, "FlatShader"};
CVertexShaderSlot s_vsNegative{EShaderFile::ePointLightNegativeAmbient, "PointLightAmbientShader"};
CPixelShaderSlot s_psNegativeFlat{EShaderFile::ePointLightNegativeAmbient, "FlatShader"};
CPixelShaderSlot s_psNegative{EShaderFile::ePointLightNegativeAmbient, "PointLightAmbientShader"};
CVertexShaderSlot s_vsSpecularFlat{EShaderFile::ePointLightSpecular, "FlatShader"};
CVertexShaderSlot s_vsSpecular{EShaderFile::ePointLightSpecular, "PointLightSpecularShader"};
CPixelShaderSlot s_psSpecularFlat{EShaderFile::ePointLightSpecular, "FlatShader"};
CPixelShaderSlot s_psSpecular{EShaderFile::ePointLightSpecular, "PointLightSpecularShader"};
CVertexShaderSlot s_vsDiffuseFlat{EShaderFile::ePointLightDiffuse, "FlatShader"};
CVertexShaderSlot s_vsDiffuse{EShaderFile::ePointLightDiffuse, "PointLightDiffuseShader"};
CPixelShaderSlot s_psDiffuseFlat{EShaderFile::ePointLightDiffuse, "FlatShader"};
CPixelShaderSlot s_psDiffuse{EShaderFile::ePointLightDiffuse, "PointLightDiffuseShader"};
CVertexShaderSlot s_vsAmbientFlat{EShaderFile::ePointLightAmbient, "FlatShader"};
CVertexShaderSlot s_vsAmbient{EShaderFile::ePointLightAmbient, "PointLightAmbientShader"};
CPixelShaderSlot s_psAmbientFlat{EShaderFile::ePointLightAmbient, "FlatShader"};
CPixelShaderSlot s_psAmbient{EShaderFile::ePointLightAmbient, "PointLightAmbientShader"};

// The light pass's states: its light added to the target's colour, the far faces drawn, no depth test.
void AddLightStates()
{
    SetBlendState(GetBlendRow(e_BlendAddColour));
    SetRasterizerState(GetRasterizerRow(e_RasterCullCounterClockwise));
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
}

int Flat(const RenderRecord* pItem, CVertexShaderSlot& vs, CPixelShaderSlot& ps)
{
    if (!BindShaderPair(vs, ps))
        return 0;
    UploadVolumeVertexBlock(pItem);
    return 1;
}

// Registers 0 (position, range) and 1 (weighted colour, semantic 75).
void PositionAndColour(const RenderRecord* pItem, float* pPosition4, float* pColour4)
{
    ReadFloats(pItem, e_Position, pPosition4, 4);
    ReadFloats(pItem, e_Range, &pPosition4[3], 1);
    ReadFloats(pItem, e_Colour, pColour4, 4);
    ReadFloats(pItem, e_Volume, &pColour4[3], 1);
}

int AmbientLight(const RenderRecord* pItem, CVertexShaderSlot& vs, CPixelShaderSlot& ps)
{
    if (!BindShaderPair(vs, ps))
        return 0;
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    if (LightsManager::HasInstance())
        ScreenEffect::BindTarget(LightsManager::GetInstance()->m_nLightTargetA, 0);
    UploadVolumeVertexBlock(pItem);
    float(*p)[4] = GetEffectConstantBlock(7);
    PositionAndColour(pItem, p[0], p[1]);
    ScreenTexel(p[2]);
    InverseViewProjection(p + 3);
    SetPixelShaderConstants(0, p);
    AddLightStates();
    return 1;
}

int Ambient(SDrawCallbackContext* pContext, CVertexShaderSlot& vsFlat, CPixelShaderSlot& psFlat,
            CVertexShaderSlot& vs, CPixelShaderSlot& ps)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    switch (pContext->m_nPass)
    {
    case 0:
    case 1: return Flat(pItem, vsFlat, psFlat);
    case 2: return AmbientLight(pItem, vs, ps);
    default: return -1;
    }
}
} // namespace

int DrawPointLightAmbient(SDrawCallbackContext* pContext)
{
    return pContext ? Ambient(pContext, s_vsAmbientFlat, s_psAmbientFlat, s_vsAmbient, s_psAmbient) : -1;
}

int DrawPointLightNegativeAmbient(SDrawCallbackContext* pContext)
{
    return pContext ? Ambient(pContext, s_vsNegativeFlat, s_psNegativeFlat, s_vsNegative, s_psNegative) : -1;
}

int DrawPointLightDiffuse(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    if (pContext->m_nPass == 0)
        return Flat(pItem, s_vsDiffuseFlat, s_psDiffuseFlat);
    if (pContext->m_nPass != 1)
        return -1;
    if (!BindShaderPair(s_vsDiffuse, s_psDiffuse))
        return 0;
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    BitmapBindTexture(ReadInt(pItem, e_GBuffer1), 1);
    UploadVolumeVertexBlock(pItem);
    float(*p)[4] = GetEffectConstantBlock(7);
    PositionAndColour(pItem, p[0], p[1]);
    ScreenTexel(p[2]);
    InverseViewProjection(p + 3);
    SetPixelShaderConstants(0, p);
    AddLightStates();
    return 1;
}

int DrawPointLightSpecular(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    if (pContext->m_nPass == 0 || pContext->m_nPass == 1)
        return Flat(pItem, s_vsSpecularFlat, s_psSpecularFlat);
    if (pContext->m_nPass != 2)
        return -1;
    if (!BindShaderPair(s_vsSpecular, s_psSpecular))
        return 0;
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    // The surface's normal, which the highlight follows (not left to whatever the slot last held).
    BitmapBindTexture(ReadInt(pItem, e_GBuffer1), 1);
    if (LightsManager::HasInstance())
        ScreenEffect::BindTarget(LightsManager::GetInstance()->m_nLightTargetB, 0);
    UploadVolumeVertexBlock(pItem);
    float(*p)[4] = GetEffectConstantBlock(8);
    GetEffectCameraPosition(p[0]);
    PositionAndColour(pItem, p[1], p[2]);
    ScreenTexel(p[3]);
    InverseViewProjection(p + 4);
    SetPixelShaderConstants(0, p);
    AddLightStates();
    return 1;
}

namespace
{
int Chain(SDrawCallbackContext* pContext, DrawCallback pfnFirst)
{
    const DrawCallback aMembers[] = {pfnFirst, &DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    return RunEffectChain(pContext, aMembers, 4);
}
} // namespace

int DrawChainPointLightAmbient(SDrawCallbackContext* p) { return Chain(p, &DrawPointLightAmbient); }
int DrawChainPointLightNegativeAmbient(SDrawCallbackContext* p) { return Chain(p, &DrawPointLightNegativeAmbient); }
int DrawChainPointLightDiffuse(SDrawCallbackContext* p) { return Chain(p, &DrawPointLightDiffuse); }
int DrawChainPointLightSpecular(SDrawCallbackContext* p) { return Chain(p, &DrawPointLightSpecular); }
int DrawChainPointLight(SDrawCallbackContext* p) { return Chain(p, &DrawPointLight); }
int DrawChainSpotLight(SDrawCallbackContext* p) { return Chain(p, &DrawSpotLight); }
int DrawChainDirectionalLights(SDrawCallbackContext* p) { return Chain(p, &DrawDirectionalLights); }

SShaderSlotList PointLightEffectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsNegativeFlat, &s_vsNegative, &s_vsSpecularFlat,
        &s_vsSpecular, &s_vsDiffuseFlat, &s_vsDiffuse, &s_vsAmbientFlat, &s_vsAmbient};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psNegativeFlat, &s_psNegative, &s_psSpecularFlat, &s_psSpecular,
        &s_psDiffuseFlat, &s_psDiffuse, &s_psAmbientFlat, &s_psAmbient};
    return {s_apVertex, s_apPixel};
}
