#include "game/fx/DayNightCycle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/effects/EffectEnvironment.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/DayNightLighting.h"
#include "game/fx/FxMeteo.h"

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

float CDayNightCycle::StartHourOfHHMM(int32_t v)
{
    return float(v / 100) + float(v % 100) / 60.0f;
}

void CDayNightCycle::SetDayTime(int32_t nHoursMinutes, bool bRunning, float fSpeed)
{
    m_fStartHour = StartHourOfHHMM(nHoursMinutes);
    m_bRunning = bRunning;
    m_fSpeed = std::isfinite(fSpeed) ? fSpeed : 1.0f;
    m_dClock = 0.0;
    m_fHour = m_fStartHour;
}

namespace
{
// The tuning file gave the dawn and dusk hours, within the day.
bool HasDayHours()
{
    for (int n : {0, 1})
        if (!CFileVar::IsFound(n) || !(CFileVar::GetValue(n) >= 0.0f && CFileVar::GetValue(n) <= 24.0f))
            return false;
    return true;
}

// The lights follow the hour while someone sees the level: a player of the session, or the menu level.
bool IsLevelSeen()
{
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetPlayerCount() > 0)
        return true;
    return MainGameGetLevelKind() == IMainGameValues::e_LevelKind_Menu;
}
} // namespace

void CDayNightCycle::Step(float fDt)
{
    const float fDayLength = CFileVar::GetValue(2);
    if (std::isfinite(fDt) && fDt > 0.0f)
    {
        m_dClock += double(fDt) * double(m_fSpeed);
        if (fDayLength > 0.0f && m_dClock > double(fDayLength))
            m_dClock -= double(fDayLength);
    }
    // The hour within the day, taken modulo 24 in double precision: a subtraction loop would never end on
    // an hour so large that taking 24 off leaves it unchanged (a tiny day length, a huge start hour).
    double dHour = std::isfinite(m_fStartHour) ? double(m_fStartHour) : 0.0;
    if (m_bRunning && fDayLength > 0.0f)
        dHour += std::fmod(m_dClock, double(fDayLength)) / double(fDayLength) * 24.0;
    dHour = std::fmod(dHour, 24.0);
    if (dHour < 0.0)
        dHour += 24.0;
    const float h = std::isfinite(dHour) ? std::min(float(dHour), 24.0f) : 0.0f;
    m_fHour = h;
    if (!HasDayHours())
        return;
    m_fDayStart = CFileVar::GetValue(0);
    m_fDayEnd = CFileVar::GetValue(1);

    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    const SDayNightLight light = ComputeDayNightLight(h, pMeteo ? pMeteo->m_fDarkness : 0.0f, false);
    std::memcpy(m_aAmbientColor, light.aAmbientOfHour, sizeof(m_aAmbientColor));
    if (!IsLevelSeen())
    {
        DarkenFillLights();
        return;
    }
    ApplyDayNightLight(light);
    for (int i = 0; i < 4; ++i)
    {
        m_aSunColor[i] = light.aSun[i] * (light.fSunIntensity < 1.0f ? light.fSunIntensity : 1.0f);
        m_aAmbientColour1[i] = light.aAmbient[i] * 0.25f;
        m_aAmbientColour2[i] = light.aAmbient[i];
        m_aFogColour[i] = light.aFogColour[i];
    }
    m_fFogStart = light.fFogStart;
    m_fFogEnd = light.fFogEnd;
}
