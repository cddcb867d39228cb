#include "game/fx/DayNightCycle.h"

#include <cmath>
#include <cstring>

#include "engine/render/effects/EffectEnvironment.h"

namespace
{
CDayNightCycle s_Cycle; // main thread

float Clamp01(float f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
// Hours from a to b going forward round the clock.
float HoursFrom(float a, float b)
{
    float d = std::fmod(b - a, 24.0f);
    return d < 0.0f ? d + 24.0f : d;
}
} // namespace

CDayNightCycle* CDayNightCycle::Get()
{
    return &s_Cycle;
}

float CDayNightCycle::GetNightFactor(const CDayNightCycle* pCycle, float fWidth, int32_t /*nFlag*/)
{
    if (!pCycle || !std::isfinite(pCycle->m_fHour))
        return 0.0f;
    const float h = pCycle->m_fHour;
    const bool bDay = HoursFrom(pCycle->m_fDayStart, h) <= HoursFrom(pCycle->m_fDayStart, pCycle->m_fDayEnd);
    if (bDay)
        return 0.0f;
    if (!(fWidth > 0.0f))
        return 1.0f;
    // Outside the day: ramp up after the end, down before the start.
    const float fAfterEnd = HoursFrom(pCycle->m_fDayEnd, h);
    const float fBeforeStart = HoursFrom(h, pCycle->m_fDayStart);
    const float d = fAfterEnd < fBeforeStart ? fAfterEnd : fBeforeStart;
    return Clamp01(d / fWidth);
}

float CDayNightCycle::GetNightFactorInside(const CDayNightCycle* pCycle, float fWidth)
{
    if (!pCycle || !std::isfinite(pCycle->m_fHour))
        return 0.0f;
    const float h = pCycle->m_fHour;
    const float fDayLength = HoursFrom(pCycle->m_fDayStart, pCycle->m_fDayEnd);
    const float fIntoDay = HoursFrom(pCycle->m_fDayStart, h);
    if (fIntoDay > fDayLength)
        return 1.0f;
    if (!(fWidth > 0.0f))
        return 0.0f;
    const float fToEnd = fDayLength - fIntoDay;
    const float d = fIntoDay < fToEnd ? fIntoDay : fToEnd;
    return Clamp01(1.0f - d / fWidth);
}

void CDayNightCycle::Update()
{
    ++m_nUpdates;
    UpdateEffectEnvironment([this](SEffectEnvironment& e) {
        e.m_fFogStart = m_fFogStart;
        e.m_fFogEnd = m_fFogEnd;
        std::memcpy(e.m_aFogColour, m_aFogColour, sizeof(e.m_aFogColour));
        std::memcpy(e.m_aAmbientColour1, m_aAmbientColour1, sizeof(e.m_aAmbientColour1));
        std::memcpy(e.m_aAmbientColour2, m_aAmbientColour2, sizeof(e.m_aAmbientColour2));
    });
}
