#pragma once
// The day-and-night clock: the level's clock runs from the raid's start hour (one in-game day per "duree du
// jour en secondes" of game time) and lights the level each frame with the sun, the ambient fills and the
// fog of the hour (DayNightLighting.h); night factors for a ramp around the day's start and end hours; the
// update that publishes the distance fog and the two ambient colours to the effects
// (engine/render/effects/EffectEnvironment.h). Main thread.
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

    // A level's start (the raid's "InitialTime"): the hour at clock 0 as hours x 100 + minutes, whether the
    // hour runs and how fast; the clock starts again from 0.
    void SetDayTime(int32_t nHoursMinutes, bool bRunning, float fSpeed);
    // hours x 100 + minutes as an hour: 1830 gives 18.5.
    static float StartHourOfHHMM(int32_t nHoursMinutes);
    // One frame of fDt seconds of game time: the clock runs, the hour follows, and once the tuning file has
    // given the dawn and dusk hours they become the day's start and end and the hour lights the level (the
    // weather's cloud darkness dims it): while the session has a player, or in the menu level. A day length
    // that is not positive stops the hour at the start hour.
    void Step(float fDt);

    double m_dClock = 0.0;       // seconds into the day's cycle
    float m_fStartHour = 12.0f;  // the hour at clock 0
    float m_fSpeed = 1.0f;       // on the game time
    bool m_bRunning = true;      // the hour runs
    float m_aAmbientColor[4] = {}; // the ambient colour of the hour (0..1)
    float m_aSunColor[4] = {};     // the sun's colour as lit (0..1)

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
