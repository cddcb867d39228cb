#pragma once
// The lighting and fog of the hour of the day: keyframe tables over the 24-hour circle whose hours and
// colours are tuning values (sun angle, sun intensity, sun colour, ambient colour, fog distances and
// colour), pulled toward grey by the weather's cloud darkness, and handed to the lights manager's three
// main lights, the directional pass's two ambient colours and the distance fog. Main thread.
#include <cstdint>

// One key of a table: its hour and its value (a scalar or an RGBA colour on the 0-255 scale).
struct SHourKey
{
    float fHour = 0.0f;
    float aValue[4] = {};
};

// Hours from b forward to a round the clock: a - b, or 24 - b + a when that is negative.
float HourDistance(float a, float b);
// The key nearest before the hour (the later key of a tie) blended toward the next one round the circle;
// nChannels values (1 for a scalar). A key whose next key stands at the same hour gives its own value.
// Nothing is written for an empty table.
void SampleHourKeys(const SHourKey* pKeys, int32_t nKeys, float fHour, int32_t nChannels, float* pOut);

// What the hour gives, before it reaches the lights.
struct SDayNightLight
{
    float fSunAngle = 0.0f;        // degrees above the horizon along the sun's heading, in 1/25 steps
    float fSunIntensity = 0.0f;
    float aSun[4] = {};            // 0-1
    float aAmbient[4] = {};        // 0-1, with the clouds
    float aAmbientOfHour[4] = {};  // 0-1, the table's
    float aSunDirection[3] = {};   // towards the ground
    float fPitch = 0.0f;           // main light 0, radians
    float fHeading = 0.0f;
    float fFogStart = 0.0f;
    float fFogEnd = 0.0f;
    uint8_t aFogColour[4] = {};
};

// The tables at the hour, from the tuning values, with the cloud darkness (0-1) applied; bNoFog pushes
// the fog out of sight (the developer camera, underground).
SDayNightLight ComputeDayNightLight(float fHour, float fCloudDarkness, bool bNoFog);
// Main light 0 becomes the sun (its pitch, heading, intensity and colour), main lights 1 and 2 two fills of
// the ambient colour, the directional pass takes the ambient colour (a quarter of it from above), and the
// fog its distances and colour. Every change without a fade; nothing for the lights without a lights
// manager.
void ApplyDayNightLight(const SDayNightLight& light);
// Main lights 1 and 2 dark, as before the hour is known.
void DarkenFillLights();
