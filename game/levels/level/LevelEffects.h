#pragma once
// What the level items need of the effects layer, which sits above the levels and installs its answers at
// start-up: the pool of effect lights that light sources borrow, the day-and-night factor, the editable
// effects that effect sources place, camera-facing sprites drawn for one frame, and the weather the level
// editor saves, restarts and restores. Without an installed answer no light is free, it is always day, no
// effect is known, no sprite is drawn and there is no weather. Main thread only.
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

// The weather's saved record (the "meteo" element's fields, in its order): the five levels and their five
// outputs, the state and its times, the rain type and the last lightning.
struct SWeatherRecord
{
    float fRainLevel = 0.0f;
    float fLuminosityLevel = 0.0f; // storm darkness
    float fSkinDiffuseLevel = 0.0f;
    float fWaterLevel = 0.0f;
    float fCloudsLevel = 0.0f;
    float fSkinDiffuseOutput = 0.0f;
    float fWaterOutput = 0.0f;
    float fCloudsOutput = 0.0f;
    float fRainOutput = 0.0f;
    float fLuminosityOutput = 0.0f;
    int32_t nStatus = 0;
    float fStatusTime = 0.0f;
    float fStatusMaxTime = 0.0f;
    float fStatusChangeTime = 0.0f;
    float fLastRainTime = -10000.0f;
    int32_t nRainType = 0;
    float fLastLightningTime = -10000.0f;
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
    // The weather's state into a record and back, and the weather cycle restarted (from the sun). Without
    // a weather the record is left as it is and nothing restarts.
    virtual void CopyWeatherToRecord(SWeatherRecord& record) { (void)record; }
    virtual void CopyWeatherFromRecord(const SWeatherRecord& record) { (void)record; }
    virtual void ResetWeather() {}
};
// No effects layer: no light, always day, no effect. The level's effects until the effects layer installs
// its own; a stand-in overrides only what it answers for.
class CNoLevelEffects : public ILevelEffects
{
public:
    void* AcquireLight(bool) override { return nullptr; }
    void ReleaseLight(void*) override {}
    void SetupLight(void*, float, float, const float*, float) override {}
    void PlaceLight(void*, const SVec3&, float) override {}
    void SetLightFactor(void*, float) override {}
    float GetNightFactor() override { return 0.0f; }
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char*) override { return nullptr; }
};
// A position trail: the last 15 positions of a moving thing, one kept every 0.05 s, drawn behind it as a
// fading line of small camera-facing sprites through the installed effects.
class CFxPositionTrail
{
public:
    static constexpr int32_t kPositions = 15;
    static constexpr float kInterval = 0.05f;  // seconds between two kept positions
    static constexpr float kSpriteSize = 20.0f; // the newest position's sprite; older ones shrink
    static constexpr uint8_t kAlpha = 128;      // the newest position's alpha; older ones fade
    static constexpr int32_t kTexture = 0x10000; // the plain white texture

    // The position, kept when the interval has passed since the last kept one (the first is always kept).
    void AddPosition(const SVec3& vPosition, float fSeconds);
    void Draw() const;
    void Reset();
    int32_t GetCount() const { return m_nCount; }
    // Position n, 0 the newest; null outside 0..count-1.
    const SVec3* GetPosition(int32_t n) const;

private:
    SVec3 m_aPositions[kPositions];
    int32_t m_nFirst = 0; // the newest
    int32_t m_nCount = 0;
    float m_fSinceKept = 0.0f;
};

// Null puts the default answers back.
void SetLevelEffects(ILevelEffects* pEffects);
ILevelEffects& GetLevelEffects();
