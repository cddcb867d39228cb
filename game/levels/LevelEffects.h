#pragma once
// What the level items need of the effects layer, which sits above the levels and installs its answers at
// start-up: the pool of effect lights that light sources borrow, the day-and-night factor, the editable
// effects that effect sources place, and camera-facing sprites drawn for one frame. Without an installed
// answer no light is free, it is always day, no effect is known and no sprite is drawn. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"

// An effect placed by a level's effect source (the fire barrel): moved to its source and updated each frame.
class CFX_BaseEditor
{
public:
    virtual ~CFX_BaseEditor() = default;
    virtual void Update(float fSeconds) = 0;
    virtual std::unique_ptr<CFX_BaseEditor> Clone() const = 0;
    virtual void SetPosition(const SVec3& vPosition) = 0;
    virtual const SVec3& GetPosition() const = 0;
};

class ILevelEffects
{
public:
    virtual ~ILevelEffects() = default;
    // A light of the pool (shadow-casting when asked and one is free, else plain), switched on; null when
    // none is free.
    virtual void* AcquireLight(bool bShadow) = 0;
    // Back to the pool, switched off.
    virtual void ReleaseLight(void* pLight) = 0;
    // The light's settings: radius, inner radius, colour and intensity.
    virtual void SetupLight(void* pLight, float fRadius, float fInner, const float* pRgb3, float fIntensity) = 0;
    virtual void PlaceLight(void* pLight, const SVec3& vPosition, float fIntensity) = 0;
    // The lights manager's intensity factor of the light.
    virtual void SetLightFactor(void* pLight, float fFactor) = 0;
    // The day-and-night cycle's night factor (ramp -5 hours, flag 1): 0 by day, 1 at night.
    virtual float GetNightFactor() = 0;
    // The effect of an effect source's id ("barrel_fire"); null for an unknown id.
    virtual std::unique_ptr<CFX_BaseEditor> CreateEffect(const char* pId) = 0;
    // A camera-facing sprite of edge fSize (world units) centred at vPosition, drawn for this frame with the
    // texture's packed resource id, its colour (0xRRGGBB) and alpha (0-255). Without effects: nothing.
    virtual void EmitSprite(float /*fSize*/, uint32_t /*nRgb*/, uint8_t /*nAlpha*/, const SVec3& /*vPosition*/,
                            int32_t /*nTexture*/)
    {
    }
};
// Null puts the default answers back.
void SetLevelEffects(ILevelEffects* pEffects);
ILevelEffects& GetLevelEffects();
