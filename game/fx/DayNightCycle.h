#pragma once
// The day-and-night clock as far as the renderer's effects read it: night factors for a ramp around the
// day's start and end hours, and the per-frame update that publishes the distance fog and the two ambient
// colours to the effects (engine/render/effects/EffectEnvironment.h). Main thread.
#include <cstdint>

class CDayNightCycle
{
public:
    // The process-wide cycle (made on first use).
    static CDayNightCycle* Get();

    // 0 between the day's start and end hours, 1 at night, linear over fWidth hours just outside the day
    // hours. nFlag is accepted for the callers that pass it and changes nothing here.
    static float GetNightFactor(const CDayNightCycle* pCycle, float fWidth, int32_t nFlag);
    // The same with the ramp lying inside the day hours.
    static float GetNightFactorInside(const CDayNightCycle* pCycle, float fWidth);

    // The hour of the day, 0..24.
    float GetHour() const { return m_fHour; }
    // Publishes the fog and ambient colours (every frame).
    void Update();

    float m_fHour = 12.0f;       // 0..24
    float m_fDayStart = 6.0f;    // hours
    float m_fDayEnd = 20.0f;
    float m_fFogStart = 2000.0f; // world units
    float m_fFogEnd = 5000.0f;
    uint8_t m_aFogColour[4] = {173, 196, 255, 128};
    float m_aAmbientColour1[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float m_aAmbientColour2[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    int32_t m_nUpdates = 0;      // Update calls (tests)
};
