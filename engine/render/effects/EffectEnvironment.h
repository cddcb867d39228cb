#pragma once
// The values of the game's world that the effects read: distance fog, the two ambient colours, weather
// values, the point-light colour factor, the low-health tint, the depth-blur focus and the current view's camera holes.
//
// The game's day-and-night cycle, weather and effect systems write them on the main thread; the effects
// read them on the drawing thread. One mutex guards the record: writers replace fields, readers take a
// copy.
#include <cstdint>

struct SEffectEnvironment
{
    float m_fFogStart = 2000.0f;                  // world units
    float m_fFogEnd = 5000.0f;
    uint8_t m_aFogColour[4] = {173, 196, 255, 128}; // red, green, blue, alpha (0 = no fog pass)
    float m_aAmbientColour1[4] = {};
    float m_aAmbientColour2[4] = {};
    float m_fWetSkin = 0.0f;                      // weather "skinDiffuse" level x 0.55
    float m_fWeatherLight = 0.0f;                 // the weather value the directional light doubles
    float m_fWaterLevel = 0.0f;
    float m_fCloud = 0.0f;
    float m_fPointLightColourFactor = 1.0f;       // kind-3 point lights multiply their colour by it
    float m_fFocusDistance = 2000.0f;             // depth blur
    float m_fBlurFactor = 0.85f;
    float m_fLowHealthAmount = 0.0f;              // 0-0.5: the deferred composition's red edge tint
    // Camera holes of the current view.
    int32_t m_nCameraHoleCount = 0;
    float m_aCameraHoleParams[10][4] = {};
    int32_t m_anCameraHoleTextures[2] = {-1, -1};
};

SEffectEnvironment GetEffectEnvironment();
// Replaces the whole record / applies a change under the lock.
void SetEffectEnvironment(const SEffectEnvironment& env);
template <class F>
void UpdateEffectEnvironment(F&& f)
{
    SEffectEnvironment e = GetEffectEnvironment();
    f(e);
    SetEffectEnvironment(e);
}
void ResetEffectEnvironment();

// Engine ambient colours (the directional light effect reads both).
void SetAmbientColour1(const float* p4);
void SetAmbientColour2(const float* p4);

// The depth blur's focus point: the game camera's, through a source the game installs at start-up.
// False (and nothing written) without a source or when the source has no camera.
using EffectFocusSource = bool (*)(float* pOut3);
void SetEffectFocusSource(EffectFocusSource pfn);
bool GetEffectFocusPoint(float* pOut3);
