#pragma once
// Helpers of the light effects: the volume's semantics, the lights manager's record of its light, whether
// it has a shadow, and the constant registers every volume shares.
#include <cstdint>
#include <cstring>

#include "engine/render/EngineExtensions/Lights/LightEffects.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"

struct LightsManagerLight;

namespace LightEffect
{
// Game semantic offsets of the light volumes.
enum : int32_t
{
    e_GBuffer0 = 41, e_GBuffer1 = 42, e_GBuffer2 = 43, e_LightId = 66, e_Position = 67, e_Direction = 68,
    e_Colour = 69, e_Direction1 = 70, e_Colour1 = 71, e_Direction2 = 72, e_Colour2 = 73, e_Range = 74,
    e_Volume = 75, e_Spot = 76, e_Cone = 77, e_World = 78, e_SpotProjection = 79, e_Projected = 80,
};

// nCount floats of a game semantic (zeros when nothing answers).
void ReadFloats(const RenderRecord* pItem, int32_t nOffset, float* pOut, int nCount);
int32_t ReadInt(const RenderRecord* pItem, int32_t nOffset);
// The same for a semantic named in the game list ("SHADOWMAP MATRIX" ...).
void ReadNamedFloats(const RenderRecord* pItem, const char* szName, float* pOut, int nCount);
int32_t ReadNamedInt(const RenderRecord* pItem, const char* szName);

// The lights manager's record of the volume's light (semantic 66); null without a manager or record.
LightsManagerLight* Record(const RenderRecord* pItem);
// A shadow: a record whose casts-shadows byte is set, with a shadow map, a weighted colour whose red +
// green + blue is not 0 and (unless bDirectional) a render intensity factor above 0.
bool HasShadow(const LightsManagerLight* pRecord, const RenderRecord* pItem, bool bDirectional);

// Vertex registers 0-3: the view-projection times the volume's world matrix.
void UploadVolumeVertexBlock(const RenderRecord* pItem);
// The inverse view-projection into 4 registers.
void InverseViewProjection(float (*pOut)[4]);
// (0.5 / back-buffer width, 0.5 / back-buffer height, 0, 0).
void ScreenTexel(float* pOut4, float fScale = 1.0f);
// The start of a shadow mask pass: renders the light's shadow map, binds its parameters and takes the
// screen targets; returns the shadow renderer.
ILightEffectShadows* BeginShadowMask(RenderRecord* pItem, LightsManagerLight* pRecord);
// After BeginShadowMask: true when the shadow renderer could not supply a mask target (its pool had no free
// one). The targets taken are given back (logged once); the light is then drawn without its shadow.
bool MaskTargetMissing(ILightEffectShadows* pShadows, LightsManagerLight* pRecord);
// The inputs of a volume's shadow mask: G-buffer 0 and "SHADOWMAP" (and "SHADOWMAP3" when bSecond) with
// point samplers, the mask as target 0 and no target 1.
void BindShadowMaskInputs(const RenderRecord* pItem, bool bSecond);
// The rest of a volume's shadow mask pass once its shaders are bound: the inputs, the mask cleared to
// (fClear, fClear, fClear, 1), the volume's vertex block, the shadow map's block with the screen texel
// (ScreenTexel by fTexelScale) in 7.zw and in 12.x 0 with a second shadow map (else 1,000,000); opaque,
// counter-clockwise faces culled, drawn inside the volume's stencil mark.
void DrawVolumeShadowMask(const RenderRecord* pItem, bool bSecond, float fClear, float fTexelScale);
// Passes 2 and 3 of a shadowed volume light. Pass 2 draws the shadow mask (pfnMask, after BeginShadowMask)
// when the light has a shadow and the shadow renderer supplies a mask target; otherwise it draws the light
// without shadow and skips pass 3. Pass 3 draws the light (pfnLight); later passes release.
using VolumeMaskPass = int (*)(RenderRecord* pItem, LightsManagerLight* pRecord, ILightEffectShadows* pShadows);
using VolumeLightPass = int (*)(const RenderRecord* pItem, const LightsManagerLight* pRecord, bool bShadow);
int DrawShadowedVolume(SDrawCallbackContext* pContext, RenderRecord* pItem, LightsManagerLight* pRecord,
                       bool bShadow, VolumeMaskPass pfnMask, VolumeLightPass pfnLight);
// Registers 1-7 (the shadow map's matrix, position, direction, near in 7.x, far in 7.y) and the inverse
// view-projection in 8-11.
void ShadowMapBlock(const RenderRecord* pItem, float (*p)[4]);
// The three G-buffer layers into slots 0-2 with linear samplers.
void BindGBufferLayers(const RenderRecord* pItem);
// The lights manager's light targets A and B as targets 0 and 1 (nothing without a manager).
void BindLightTargets();
// The release call: gives back the shadow renderer's screen targets when it holds a mask; -1.
int Release(const RenderRecord* pItem);
} // namespace LightEffect
