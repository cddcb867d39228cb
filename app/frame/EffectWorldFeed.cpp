#include "app/frame/EffectWorldFeed.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"

#include <cmath>

namespace
{
class CGameEffectWorldInputs final : public IEffectWorldInputs
{
public:
    float GetNightFactor(float fWidthHours, int32_t nFlag) override
    {
        return CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), fWidthHours, nFlag);
    }
    float GetNightFactorInside(float fWidthHours) override
    {
        return CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), fWidthHours);
    }
    // 0 by day, 1 at night, linear over the hour after dawn and the hour before dusk. The cycle holds the
    // tuning file's dawn and dusk hours when the file gives usable ones (its own defaults otherwise).
    float GetLightNightFactor() override
    {
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!pCycle)
            return 0.0f;
        const float h = pCycle->GetHour(), fDawn = pCycle->m_fDayStart, fDusk = pCycle->m_fDayEnd;
        if (fDawn + 1.0f < h && h < fDusk - 1.0f)
            return 0.0f;
        if (fDawn < h && h < fDawn + 1.0f)
            return 1.0f - (h - fDawn);
        if (fDusk - 1.0f < h && h < fDusk)
            return 1.0f - (fDusk - h);
        return 1.0f;
    }
    // The game clock the frame set (it stands while the game is paused).
    double GetGameTime() override
    {
        const float fSeconds = GetEngineClockTime();
        return std::isfinite(fSeconds) ? double(fSeconds) : 0.0;
    }
    int32_t GetLocalPlayerCount() override
    {
        const CGameSession* pSession = CGameSession::Get();
        return pSession ? pSession->GetLocalPlayerCount() : 0;
    }
    bool GetLocalPlayerLamp(int32_t n, SEffectLamp* pOut) override
    {
        const CGameSession* pSession = CGameSession::Get();
        const CMorvaInstanceLight* pLamp = pSession ? pSession->GetLocalPlayerLamp(n) : nullptr;
        if (!pLamp || !pOut)
            return false;
        pOut->m_fIntensity = pLamp->GetIntensity();
        for (int i = 0; i < 3; ++i)
        {
            pOut->m_vPosition[i] = pLamp->m_aPosition[i];
            pOut->m_vDirection[i] = pLamp->m_aDirection[i];
        }
        pOut->m_fRange = pLamp->m_fRange;
        pOut->m_fVolume = pLamp->m_fVolumeParameter;
        pOut->m_fConeAngle = pLamp->m_fConeAngle;
        return true;
    }
};
CGameEffectWorldInputs s_gameEffectWorld;
} // namespace

void InstallEffectWorldFeed()
{
    if (EffectWorld() != &s_gameEffectWorld)
        SetEffectWorldInputs(&s_gameEffectWorld);
}

bool IsEffectWorldFeedInstalled()
{
    return EffectWorld() == &s_gameEffectWorld;
}
