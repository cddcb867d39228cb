#pragma once
// What the level items need of the effects layer, which sits above the levels and installs its answers at
// start-up: the pool of effect lights that light sources borrow, the day-and-night factor, the editable
// effects that effect sources place, camera-facing sprites and heat-haze trails drawn for one frame, and
// the weather the level
// editor saves, restarts and restores. Without an installed answer no light is free, it is always day, no
// effect is known, no sprite is drawn and there is no weather. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"

// An effect placed by a level's effect source (the fire barrel) or lent to a camp building: moved to its
// place and updated each frame. Release gives back the pooled resources it holds (lights, sounds).
class CFX_BaseEditor
{
public:
    virtual ~CFX_BaseEditor() = default;
    virtual void Update(float fSeconds) = 0;
    // A new effect of the same class (fresh, nothing copied), owned by the caller.
    virtual std::unique_ptr<CFX_BaseEditor> Clone() const = 0;
    virtual void Release() {}
    virtual void SetPosition(const SVec3& vPosition) { m_vPosition = vPosition; }
    const SVec3& GetPosition() const { return m_vPosition; }

    uint8_t m_bFree = 1; // 1 while it lies idle in the effect manager's pool

protected:
    SVec3 m_vPosition; // world units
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

struct SFxHeatHazeTrail;
struct SFxBoneSparkSlots;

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
    virtual void EmitSprite(float fSize, uint32_t nRgb, uint8_t nAlpha, const SVec3& vPosition,
                            int32_t nTexture) = 0;
    // The weather's state into a record and back, and the weather cycle restarted (from the sun). Without
    // a weather the record is left as it is and nothing restarts.
    // The heat-haze trail's two ribbons for this frame (the trail may be emptied when the clock ran back).
    virtual void DrawHeatHazeTrail(SFxHeatHazeTrail& trail) = 0;
    // A burst of bone sparks from slot nSlot of the record (at its anchor node, ahead along the facing
    // direction); true when it fired (the slot's burst time is then kept).
    virtual bool TriggerBoneSparks(SFxBoneSparkSlots& slots, int32_t nSlot, const float* pFacing3) = 0;
    virtual void CopyWeatherToRecord(SWeatherRecord& record) = 0;
    virtual void CopyWeatherFromRecord(const SWeatherRecord& record) = 0;
    virtual void ResetWeather() = 0;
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
    // Without the effects pools there is nothing to draw sprites or trails with, and no weather to keep.
    void EmitSprite(float, uint32_t, uint8_t, const SVec3&, int32_t) override {}
    void DrawHeatHazeTrail(SFxHeatHazeTrail&) override {}
    bool TriggerBoneSparks(SFxBoneSparkSlots&, int32_t, const float*) override { return false; }
    void CopyWeatherToRecord(SWeatherRecord&) override {}
    void CopyWeatherFromRecord(const SWeatherRecord&) override {}
    void ResetWeather() override {}
};
// A heat-haze trail: the last 15 points of a fast flying thing (a thrown boomerang), at most one every
// 0.05 s of the engine clock, each with its time and a texture coordinate u that grows by the distance
// flown (1 per 200 units). The owner records a point after each move (AddHeatHazeTrailPoint) and draws the
// trail each frame through the installed effects (DrawHeatHazeTrail: two ribbons in the screen-distortion
// layers). Once full, a new point replaces the oldest; head is the newest and older points follow at
// decreasing indices, wrapping from 0 to 14.
struct SFxHeatHazeTrail
{
    static constexpr int32_t kPoints = 15;
    static constexpr float kInterval = 0.05f;   // seconds between two recorded points
    static constexpr float kFirstU = -4.0f;     // u of a trail's first point
    static constexpr float kUnitsPerU = 200.0f; // distance flown per unit of u

    struct SPoint
    {
        float x, y, z;
        float u;    // texture coordinate along the trail
        float time; // clock seconds when recorded
    };
    SPoint aPoints[kPoints] = {};
    int32_t nCount = 0;   // points in use, 0-15
    int32_t nHead = -1;   // index of the newest point, -1 when empty
    float fStamp = -1.0f; // clock time of the last recorded point, -1 when empty
};
// Records P at the engine clock's current time (see SFxHeatHazeTrail). A clock earlier than the trail's
// stamp (it ran back) empties the trail and records nothing.
void AddHeatHazeTrailPoint(SFxHeatHazeTrail& trail, const float* P);
// Empty: count 0, head -1, stamp -1.
void ResetHeatHazeTrail(SFxHeatHazeTrail& trail);
// Draws the trail for this frame through the installed effects (nothing without them).
void DrawHeatHazeTrail(SFxHeatHazeTrail& trail);

// Bone sparks: a character keeps 16 such records, each of four slots of an anchor node (-1 none) of its
// body and the engine clock time of the slot's last burst; its animation keys fire a slot (at most one
// burst a slot each 0.2 s, ILevelEffects::TriggerBoneSparks).
class CCharacterMessage;
struct SFxBoneSparkSlots
{
    static constexpr int32_t kSlots = 4;
    const CCharacterMessage* pCharacter = nullptr;
    int32_t anAnchor[kSlots] = {-1, -1, -1, -1};
    float afLastTime[kSlots] = {-100.0f, -100.0f, -100.0f, -100.0f};
};
// No character, every anchor -1, every burst time -100.
void InitBoneSparkSlots(SFxBoneSparkSlots& slots);

// Null puts the default answers back.
void SetLevelEffects(ILevelEffects* pEffects);
ILevelEffects& GetLevelEffects();
