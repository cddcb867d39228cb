/*
 * Connects the placed fires to the clock and the light pool through a table of functions. The
 * clock and pool are looked up at each call, not at installation, so a pool made later is still
 * found. A light travels as an opaque pointer that is really an SFxLightEntry.
 */
#include "game/fx/FxFireServices.h"

#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/DayNightCycle.h"
#include "game/fx/FxLightPool.h"
#include "game/levels/objects/FireWaterGenerator.h"

#include <cstring>

namespace
{
// With a day ending at 20, the night factor at 20.5 is 0.5 and from 21 it is 1, until the last
// hour before dawn.
constexpr float kNightRamp = 1.0f; // hours

void SetLight(void* pLight, const SFireLight& light)
{
    // The handle is null when there was no pool to borrow from, so both it and its light are
    // checked.
    auto* pEntry = static_cast<SFxLightEntry*>(pLight);
    CMorvaInstanceLight* p = pEntry ? pEntry->m_pLight : nullptr;
    if (!p)
        return;
    std::memcpy(p->m_aColour, light.vColour, sizeof(light.vColour));
    p->m_aColour[3] = 1.0f;
    p->m_fRange = light.fFarRange;
    p->m_fVolumeParameter = light.fNearRange;
    p->SetIntensity(light.fIntensity);
    const float position[4] = {light.vPosition[0], light.vPosition[1], light.vPosition[2], 1.0f};
    p->SetPosition(position);
    // The intensity factor belongs to the LightsManager entry, so a negative index skips only this
    // part.
    if (pEntry->m_nLightIndex >= 0 && LightsManager::HasInstance())
        SetLightIntensityFactor(LightsManager::GetInstance()->GetLight(pEntry->m_nLightIndex),
                                light.fIntensityFactor);
}
} // namespace

void InstallFireServices()
{
    SFireServices services;
    services.pfnHour = [] { return CDayNightCycle::Get()->GetHour(); };
    services.pfnNightFactor = [] { return CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), kNightRamp, 0); };
    services.pfnAcquireLight = [](uint8_t nKind) -> void* {
        CFxLightPool* pPool = CFxLightPool::Get();
        return pPool ? pPool->Acquire(nKind) : nullptr;
    };
    services.pfnReleaseLight = [](void* pLight) { CFxLightPool::Release(static_cast<SFxLightEntry*>(pLight)); };
    services.pfnSetLight = SetLight;
    SetFireServices(services);
}
