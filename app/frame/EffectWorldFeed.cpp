#include "app/frame/EffectWorldFeed.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"

#include <cmath>
#include <mutex>

namespace
{
// What the frame took of the game: the drawing thread reads this copy, never the game's objects, which the
// main thread changes while the previous frame is drawn.
struct SEffectWorldFrame
{
    bool bCycle = false;   // a level's day-and-night cycle exists
    float fHour = 12.0f;   // its hour, 0..24
    float fDawn = 6.0f;    // its day hours
    float fDusk = 20.0f;
    double dGameTime = 0.0; // seconds
    int32_t nPlayers = 0;
    bool abLamp[CGameSession::kMaxLocalPlayers] = {};
    SEffectLamp aLamps[CGameSession::kMaxLocalPlayers];
};

class CGameEffectWorldInputs final : public CEffectWorldRecordInputs
{
public:
    // Main thread, once a frame.
    void Take()
    {
        SEffectWorldFrame f;
        if (const CDayNightCycle* pCycle = CDayNightCycle::Get())
        {
            f.bCycle = true;
            f.fHour = pCycle->GetHour();
            f.fDawn = pCycle->m_fDayStart;
            f.fDusk = pCycle->m_fDayEnd;
        }
        const float fClock = GetEngineClockTime();
        f.dGameTime = std::isfinite(fClock) ? double(fClock) : 0.0;
        // The lamps are lights of the level's effect light pool: none without it.
        if (const CGameSession* pSession = CFxLightPool::Get() ? CGameSession::Get() : nullptr)
        {
            f.nPlayers = pSession->GetLocalPlayerCount();
            for (int32_t n = 0; n < f.nPlayers && n < CGameSession::kMaxLocalPlayers; ++n)
                if (const CMorvaInstanceLight* pLamp = pSession->GetLocalPlayerLamp(n))
                {
                    SEffectLamp& lamp = f.aLamps[n];
                    lamp.m_fIntensity = pLamp->GetIntensity();
                    for (int i = 0; i < 3; ++i)
                    {
                        lamp.m_vPosition[i] = pLamp->m_aPosition[i];
                        lamp.m_vDirection[i] = pLamp->m_aDirection[i];
                    }
                    lamp.m_fRange = pLamp->m_fRange;
                    lamp.m_fVolume = pLamp->m_fVolumeParameter;
                    lamp.m_fConeAngle = pLamp->m_fConeAngle;
                    f.abLamp[n] = true;
                }
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Frame = f;
    }

    // Ramps of |w| hours at dawn and dusk, outside the day hours for w > 0 and inside them for w < 0.
    float GetNightFactor(float w, int32_t) override
    {
        const SEffectWorldFrame f = Copy();
        return f.bCycle ? CDayNightCycle::NightFactorOfHour(f.fHour, f.fDawn, f.fDusk, w) : 0.0f;
    }
    // Ramps of w hours centred on dawn and dusk.
    float GetNightFactorInside(float w) override
    {
        const SEffectWorldFrame f = Copy();
        return f.bCycle ? CDayNightCycle::NightFactorInsideOfHour(f.fHour, f.fDawn, f.fDusk, w) : 0.0f;
    }
    // 0 by day, 1 at night, linear over the hour after dawn and the hour before dusk. The cycle holds the
    // tuning file's dawn and dusk hours when the file gives usable ones (its own defaults otherwise).
    float GetLightNightFactor() override
    {
        const SEffectWorldFrame f = Copy();
        return f.bCycle ? LightNightFactorOfHour(f.fHour, f.fDawn, f.fDusk) : 0.0f;
    }
    // The game clock the frame set (it stands while the game is paused).
    double GetGameTime() override { return Copy().dGameTime; }
    int32_t GetLocalPlayerCount() override { return Copy().nPlayers; }
    bool GetLocalPlayerLamp(int32_t n, SEffectLamp* pOut) override
    {
        if (!pOut || n < 0 || n >= CGameSession::kMaxLocalPlayers)
            return false;
        const SEffectWorldFrame f = Copy();
        if (n >= f.nPlayers || !f.abLamp[n])
            return false;
        *pOut = f.aLamps[n];
        return true;
    }

private:
    SEffectWorldFrame Copy()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Frame;
    }
    std::mutex m_Lock; // guards m_Frame
    SEffectWorldFrame m_Frame;
};
CGameEffectWorldInputs s_gameEffectWorld;
} // namespace

void InstallEffectWorldFeed()
{
    s_gameEffectWorld.Take();
    if (EffectWorld() != &s_gameEffectWorld)
        SetEffectWorldInputs(&s_gameEffectWorld);
}

bool IsEffectWorldFeedInstalled()
{
    return EffectWorld() == &s_gameEffectWorld;
}
