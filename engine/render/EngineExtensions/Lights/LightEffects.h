#pragma once
// The deferred light effects: the first member of each light volume's chain. Multi-pass: each call draws
// the volume once (stencil passes, an optional shadow mask, the light into light targets A and B) until
// the effect answers -1.
#include "engine/render/effects/EffectFramework.h"

int DrawPointLightAmbient(SDrawCallbackContext* pContext);         // kind 0, intensity >= 0
int DrawPointLightNegativeAmbient(SDrawCallbackContext* pContext); // kind 0, intensity < 0
int DrawPointLightDiffuse(SDrawCallbackContext* pContext);         // kind 1
int DrawPointLightSpecular(SDrawCallbackContext* pContext);        // kind 2
int DrawPointLight(SDrawCallbackContext* pContext);                // kind 3, with optional shadow
int DrawSpotLight(SDrawCallbackContext* pContext);                 // kinds 5 and 6
int DrawDirectionalLights(SDrawCallbackContext* pContext);         // the combined quad of the main lights

// The volumes' chains: the light's effect, then Default, ZPass and Shadow.
int DrawChainPointLightAmbient(SDrawCallbackContext* pContext);
int DrawChainPointLightNegativeAmbient(SDrawCallbackContext* pContext);
int DrawChainPointLightDiffuse(SDrawCallbackContext* pContext);
int DrawChainPointLightSpecular(SDrawCallbackContext* pContext);
int DrawChainPointLight(SDrawCallbackContext* pContext);
int DrawChainSpotLight(SDrawCallbackContext* pContext);
int DrawChainDirectionalLights(SDrawCallbackContext* pContext);

// ---- what the light effects need of the shadow renderer ------------------------------------------------
struct LightsManagerLight;
struct RenderRecord;

// The shadow renderer's services for the light passes: the light's shadow map, the shadow semantics on the
// volume's item, and the screen targets of the mask (the mask target and half target A, bitmap handles).
// The shadow renderer serves them unless a replacement is set (tests record the calls).
class ILightEffectShadows
{
public:
    virtual ~ILightEffectShadows() = default;
    virtual void RenderShadowMap(LightsManagerLight* pRecord) = 0;
    // Puts "SHADOWMAP", "SHADOWMAP3", "SHADOWMAP MATRIX", "SHADOWMAP POSITION", "SHADOWMAP DIRECTION",
    // "SHADOWMAP NEAR" and "SHADOWMAP FAR" on the item.
    virtual void BindShadowParameters(LightsManagerLight* pRecord, RenderRecord* pItem) = 0;
    virtual void AcquireScreenTargets(LightsManagerLight* pRecord) = 0;
    // Gives back the mask target and both half targets (the mask's in-use flag only when the shadow-map
    // size setting differs from the record's map width).
    virtual void ReleaseScreenTargets(LightsManagerLight* pRecord) = 0;
    virtual int32_t GetMaskTarget() = 0;  // -1 when none is held
    virtual int32_t GetHalfTargetA() = 0;
    // Softens the mask into half target A.
    virtual void BlurShadowMask() = 0;
    // Whether the record holds a cached second shadow map.
    virtual bool HasSecondShadowMap(const LightsManagerLight* pRecord) = 0;
};
// Null restores the shadow renderer.
void SetLightEffectShadows(ILightEffectShadows* pShadows);
ILightEffectShadows* GetLightEffectShadows();

// The texture of resource 0x1004F (bank 0, type 1, index 0x4F) that the directional shadow pass binds: its
// texture handle from the resource banks, 0 when the resource is missing.
int32_t GetDirectionalShadowNoiseTexture();
// What the directional light draws before its light pass: the frame passes' late G-buffer layer
// (DrawLateGBufferLayer) unless replaced here; null restores it.
void SetLateGBufferLayerHook(void (*pfn)());
