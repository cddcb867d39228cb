/*
 * Turns the hour of the day into sun, ambient and fog settings by reading small tables of keys
 * placed round a 24-hour circle. ComputeDayNightLight builds the tables from tuning values on each
 * call, samples them with SampleHourKeys, derives the sun's direction and then blends in the
 * clouds; it touches no light and returns a plain result. ApplyDayNightLight hands that result to
 * the effect environment first and then, if a lights manager exists, to its main lights. No state
 * is kept here between calls.
 */
#include "game/fx/weather/DayNightLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/math/Angles.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/lights/LightsManager.h"
#include "game/data/config/TuningFile.h"
#include "game/levels/objects/defences/BoomerangManager.h"

namespace
{
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kTurnsToRadians = 6.28f / 360.0f; // degrees as the lights manager's angles take them
constexpr float kNoFog = 10000000.0f;

float Tuning(int n)
{
    return CFileVar::GetValue(n);
}

// A colour key: red, green and blue tuning values, each times the intensity tuning value; alpha 0.
SHourKey ColourKey(float fHour, int nRed, int nGreen, int nBlue, int nIntensity)
{
    SHourKey key;
    key.fHour = fHour;
    const float fIntensity = Tuning(nIntensity);
    key.aValue[0] = Tuning(nRed) * fIntensity;
    key.aValue[1] = Tuning(nGreen) * fIntensity;
    key.aValue[2] = Tuning(nBlue) * fIntensity;
    return key;
}

SHourKey ScalarKey(float fHour, float fValue)
{
    SHourKey key;
    key.fHour = fHour;
    key.aValue[0] = fValue;
    return key;
}

// x + (target - x) * f
float Toward(float x, float fTarget, float f)
{
    return x + (fTarget - x) * f;
}

// The colour's red, green and blue toward its weighted luminance times fScale, alpha toward 0, by f.
void TowardGrey(float* pColour, float fScale, float f)
{
    // The luminance is taken before the loop, because the loop overwrites the channels it is made
    // from.
    const float y = (0.3f * pColour[0] + 0.59f * pColour[1] + 0.11f * pColour[2] + 0.0f * pColour[3]) * fScale;
    for (int c = 0; c < 3; ++c)
        pColour[c] = Toward(pColour[c], y, f);
    pColour[3] = Toward(pColour[3], 0.0f, f);
}
} // namespace

float HourDistance(float a, float b)
{
    // The order of the arguments matters: from 20 to 1 o'clock it is 24 - 20 + 1 = 5 hours, from 1
    // to 20 it is 19.
    return a - b >= 0.0f ? a - b : 24.0f - b + a;
}

// Neighbours are found by array index, not by sorting, so a table must list its keys in clock
// order, though it may start anywhere on the circle. Two keys at one hour make a jump: the first
// ends the blend before that hour, the second starts the one after it.
void SampleHourKeys(const SHourKey* pKeys, int32_t nKeys, float fHour, int32_t nChannels, float* pOut)
{
    if (!pKeys || nKeys <= 0 || !pOut)
        return;
    int32_t c = 0;
    float fNearest = HourDistance(fHour, pKeys[0].fHour);
    for (int32_t i = 1; i < nKeys; ++i)
    {
        const float d = HourDistance(fHour, pKeys[i].fHour);
        if (d <= fNearest) // a tie goes to the later key
        {
            fNearest = d;
            c = i;
        }
    }
    // After the last key comes the first, which carries the blend over midnight: from a key at 20
    // to one at 6 the span is 10 hours, so at 1 o'clock t is 5 / 10 = 0.5.
    const int32_t n = c + 1 < nKeys ? c + 1 : 0;
    const float fSpan = HourDistance(pKeys[n].fHour, pKeys[c].fHour);
    // Keys at one hour have no span to blend over: the chosen key's value stands.
    const float t = fSpan > 0.0f ? fNearest / fSpan : 0.0f;
    for (int32_t k = 0; k < nChannels && k < 4; ++k)
        pOut[k] = pKeys[c].aValue[k] + t * (pKeys[n].aValue[k] - pKeys[c].aValue[k]);
}

SDayNightLight ComputeDayNightLight(float h, float fCloud, bool bNoFog)
{
    SDayNightLight out;
    const float D = Tuning(0), K = Tuning(1);
    // With dawn at 6 and dusk at 20 the angle runs from 25 at 6 to 155 at 20, passing 90 at 13; it
    // then drops back to 25 and climbs again through the night.
    const SHourKey aAngle[] = {ScalarKey(D, 155), ScalarKey(D, 25), ScalarKey(K, 155), ScalarKey(K, 25)};
    // With dawn at 6 the strength is 0 at 6, 0.5 at 6.15 and 1 at 6.3, and it falls the same way
    // before dusk. Being 0 at both hours, it hides the jumps of the angle.
    const SHourKey aIntensity[] = {ScalarKey(D - 0.3f, 0), ScalarKey(D, 0),        ScalarKey(D, 0),
                                   ScalarKey(D + 0.3f, 1), ScalarKey(Tuning(43), Tuning(44)), ScalarKey(K - 0.3f, 1),
                                   ScalarKey(K, 0),        ScalarKey(K, 0),        ScalarKey(K + 0.3f, 0)};
    const SHourKey aSun[] = {ColourKey(Tuning(7), 8, 9, 10, 11),    ColourKey(D, 18, 19, 20, 21),
                             ColourKey(D, 26, 27, 28, 29),          ColourKey(Tuning(34), 35, 36, 37, 38),
                             ColourKey(Tuning(45), 35, 36, 37, 38), ColourKey(K, 46, 47, 48, 49),
                             ColourKey(K, 50, 51, 52, 53)};
    // The first and last keys share one colour, so the ambient holds steady across the wrap.
    const SHourKey aAmbient[] = {ColourKey(Tuning(16), 12, 13, 14, 15), ColourKey(D, 30, 31, 32, 33),
                                 ColourKey(Tuning(17), 22, 23, 24, 25), ColourKey(Tuning(34), 39, 40, 41, 42),
                                 ColourKey(Tuning(45), 39, 40, 41, 42), ColourKey(Tuning(58), 59, 60, 61, 62),
                                 ColourKey(K, 54, 55, 56, 57),          ColourKey(Tuning(6), 12, 13, 14, 15)};
    // Fog groups of six tuning values (start, end, R, G, B, A): night, dawn, day, dusk.
    const auto fog = [&](float fHour, int nFirst) {
        SHourKey key;
        key.fHour = fHour;
        for (int i = 0; i < 4; ++i)
            key.aValue[i] = Tuning(nFirst + 2 + i);
        return key;
    };
    const auto distance = [&](float fHour, int nFirst, int nWhich) { return ScalarKey(fHour, Tuning(nFirst + nWhich)); };
    constexpr int kNight = 63, kDawn = 69, kDay = 75, kDusk = 81;
    // Fog changes over 1.5 hours on either side of dawn and dusk: with dusk at 20, the hour 19.25
    // gives half day and half dusk. Equal neighbours, night to night and day to day round the
    // wrap, hold it steady in between.
    const std::pair<float, int> aFogKeys[] = {{K - 1.5f, kDay}, {K, kDusk}, {K + 1.5f, kNight},
                                              {D - 1.5f, kNight}, {D, kDawn}, {D + 1.5f, kDay}};
    SHourKey aFogColour[6], aFogStart[6], aFogEnd[6];
    for (size_t i = 0; i < 6; ++i)
    {
        aFogColour[i] = fog(aFogKeys[i].first, aFogKeys[i].second);
        aFogStart[i] = distance(aFogKeys[i].first, aFogKeys[i].second, 0);
        aFogEnd[i] = distance(aFogKeys[i].first, aFogKeys[i].second, 1);
    }

    SampleHourKeys(aAngle, 4, h, 1, &out.fSunAngle);
    out.fSunAngle = std::trunc(out.fSunAngle * 25.0f) / 25.0f;
    SampleHourKeys(aIntensity, 9, h, 1, &out.fSunIntensity);
    SampleHourKeys(aSun, 7, h, 4, out.aSun);
    SampleHourKeys(aAmbient, 8, h, 4, out.aAmbient);
    for (int c = 0; c < 4; ++c)
    {
        out.aSun[c] /= 255.0f;
        out.aAmbient[c] /= 255.0f;
        out.aAmbientOfHour[c] = out.aAmbient[c];
    }

    // The sun's direction: down at the angle along the heading, turned about that heading by the
    // inclination.
    Vector3 v;
    DirectionFromAngle(v, Tuning(5) * kDegreesToRadians);
    const float a = out.fSunAngle * kDegreesToRadians;
    // At 90 degrees the cosine is 0 and the ray points straight down; past 90 the cosine is
    // negative, so the ray leans back against the heading.
    const float d[3] = {v.x * std::cos(a), -std::sin(a), v.z * std::cos(a)};
    const float aAxis[3] = {v.x, v.y, v.z};
    float m[9];
    CBoomerangManager::MakeAxisAngleMatrix(m, aAxis, Tuning(4) * kDegreesToRadians);
    for (int i = 0; i < 3; ++i)
        out.aSunDirection[i] = m[i] * d[0] + m[3 + i] * d[1] + m[6 + i] * d[2];
    // Rounding can take the component slightly past 1 in size, where asin gives NaN, hence the
    // clamp.
    const float e = std::asin(std::clamp(out.aSunDirection[1], -1.0f, 1.0f));
    Vector3 horizontal = {out.aSunDirection[0], 0.0f, out.aSunDirection[2]};
    const float fLength = std::sqrt(horizontal.x * horizontal.x + horizontal.z * horizontal.z);
    // A vertical ray has no horizontal part, and dividing by its zero length would give NaN.
    if (fLength > 0.0f)
    {
        horizontal.x /= fLength;
        horizontal.z /= fLength;
    }
    const float g = HeadingFromDirection(horizontal);
    out.fPitch = -e * kRadiansToDegrees * kTurnsToRadians;
    out.fHeading = (kTwoPi - g + 90.0f) * kRadiansToDegrees * kTurnsToRadians;

    // Clouds pull the sun toward half its grey and at most half its strength, the ambient toward grey.
    const float c = std::clamp(fCloud, 0.0f, 1.0f);
    // The minimum keeps clouds from brightening a weak sun: 1 falls to 0.5 under full cloud, while
    // 0.3 stays 0.3.
    out.fSunIntensity = Toward(out.fSunIntensity, std::min(out.fSunIntensity, 0.5f), c);
    TowardGrey(out.aSun, 0.5f, c);
    TowardGrey(out.aAmbient, 0.85f, c * 0.7f);

    float aFog[4] = {}, fStart = 0.0f, fEnd = 0.0f;
    SampleHourKeys(aFogColour, 6, h, 4, aFog);
    SampleHourKeys(aFogStart, 6, h, 1, &fStart);
    SampleHourKeys(aFogEnd, 6, h, 1, &fEnd);
    out.fFogStart = bNoFog ? kNoFog : Toward(fStart, 1500.0f, c);
    out.fFogEnd = bNoFog ? kNoFog : Toward(fEnd, 3000.0f, c);
    for (int i = 0; i < 4; ++i)
    {
        const float f = aFog[i] / 255.0f;
        const float v255 = Toward(f, i < 3 ? 0.4862745f : 0.6666667f, c) * 255.0f;
        // Converting a float outside the byte's range is undefined, so the value is limited before
        // the cast.
        out.aFogColour[i] = v255 >= 0.0f ? uint8_t(std::min(v255, 255.0f)) : uint8_t(0); // NaN gives 0
    }
    return out;
}

void DarkenFillLights()
{
    if (!LightsManager::HasInstance())
        return;
    LightsManager* pLights = LightsManager::GetInstance();
    pLights->SetMainLightIntensity(1, 0.0f, 0.0f);
    pLights->SetMainLightIntensity(2, 0.0f, 0.0f);
}

void ApplyDayNightLight(const SDayNightLight& light)
{
    float aAbove[4];
    for (int i = 0; i < 4; ++i)
        aAbove[i] = light.aAmbient[i] * 0.25f;
    // Done before the lights manager is looked for, so the fog and ambient colours are published
    // even when there are no lights to set.
    UpdateEffectEnvironment([&](SEffectEnvironment& env) {
        std::memcpy(env.m_aAmbientColour1, aAbove, sizeof(env.m_aAmbientColour1));
        std::memcpy(env.m_aAmbientColour2, light.aAmbient, sizeof(env.m_aAmbientColour2));
        env.m_fFogStart = light.fFogStart;
        env.m_fFogEnd = light.fFogEnd;
        std::memcpy(env.m_aFogColour, light.aFogColour, sizeof(env.m_aFogColour));
    });
    if (!LightsManager::HasInstance())
        return;
    LightsManager* pLights = LightsManager::GetInstance();
    pLights->SetMainLightPitch(0, light.fPitch, 0.0f);
    pLights->SetMainLightYaw(0, light.fHeading, 0.0f);
    pLights->SetMainLightIntensity(0, light.fSunIntensity, 0.0f);
    pLights->SetMainLightColour(0, light.aSun[0], light.aSun[1], light.aSun[2], 0.0f);
    const float fHeading = CFileVar::GetValue(5);
    // The two fills face opposite ways, 180 degrees apart, and follow the tuned heading, not the
    // hour.
    pLights->SetMainLightYaw(1, (fHeading + 60.0f) * kTurnsToRadians, 0.0f);
    pLights->SetMainLightYaw(2, (fHeading - 120.0f) * kTurnsToRadians, 0.0f);
    // This is 60 degrees on the 6.28 scale: 60 * 6.28 / 360.
    pLights->SetMainLightPitch(1, 1.0466667f, 0.0f);
    pLights->SetMainLightPitch(2, 0.0f, 0.0f);
    for (int32_t i = 1; i <= 2; ++i)
    {
        // Set again on each call, since DarkenFillLights may have left these lights at 0.
        pLights->SetMainLightIntensity(i, 1.0f, 0.0f);
        pLights->SetMainLightColour(i, light.aAmbient[0], light.aAmbient[1], light.aAmbient[2], 0.0f);
    }
}
