/*
 * Connects the placed fires to the rest of the game through a table of function pointers that
 * InstallFireServices fills and hands over once. Lights and flame emitters cross that table as
 * void pointers: a handle comes from the acquire or new entry, goes back into the set or emit
 * entry, and must end in the matching release or free entry. Clock, rain and light pool are
 * fetched anew at each call, so the table can be installed before a level has created them. The
 * camp fire's strips and glow need no handle and are rebuilt from the engine clock at each call.
 */
#include "game/fx/fire/FxFireServices.h"

#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kNightRamp = 1.0f; // hours
constexpr float kNoonHour = 12.0f;  // the hour outside a level

// The handle may be null, since the acquire service returns null without a pool, and an entry may
// carry no light; both cases end here without effect.
void SetLight(void* pLight, const SFireLight& light)
{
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
    // A negative index means the entry has no slot in the lights manager, so the factor is skipped
    // while colour, range and position still apply.
    if (pEntry->m_nLightIndex >= 0 && LightsManager::HasInstance())
        SetLightIntensityFactor(LightsManager::GetInstance()->GetLight(pEntry->m_nLightIndex),
                                light.fIntensityFactor);
}
// A camp fire's look: three flame strips swaying together and a glow in front of them.
constexpr uint32_t kCampFireStripColour = 0xFF808080u; // opaque grey 128
constexpr float kCampFireGlowSize = 300.0f;
constexpr float kCampFireGlowHeight = 40.0f;
constexpr float kCampFireGlowToEye = 70.0f;

// fLit scales the strip heights and the glow together, so at 0 the fire has no height and a black
// glow.
void DrawCampFireFlames(const float* P, float fLit, float fIntensity)
{
    const float t = GetEngineClockTime();
    // The scroll is the fraction of the current second, staggered by 0.3 per strip so the sheets
    // don't show the same rows. At t = 12.25 the scrolls are -0.25, 0.05 and 0.35.
    const float f = t - std::floor(t);
    const float fSway = 15.0f * std::sin(2.0f * t);
    struct SStrip
    {
        float fSize, fHeight, fScroll, fWidth;
    };
    const SStrip aStrips[3] = {
        {80.0f, 90.0f * fLit, -f, 0.7f + 0.2f * std::sin(10.0f * (t + 0.6f))},
        {200.0f, 90.0f * fLit, 0.3f - f, 0.2f + 0.1f * std::sin(6.0f * (t + 0.3f))},
        {80.0f, (150.0f + 20.0f * std::sin(t)) * fLit, 0.6f - f, 0.15f + 0.1f * std::sin(6.0f * t)},
    };
    for (const SStrip& k : aStrips)
        DrawFlameStrip(P, k.fSize, k.fHeight, kFxFireTexture, k.fScroll, k.fWidth, fSway, kCampFireStripColour, true,
                       1.0f, 1.0f, 0.45f);

    // The glow: 70 units from the point 40 above the fire toward the eye of view 0.
    CFxParticleDesc glow;
    CFxParticleDesc::Init(&glow);
    // Preset to the fire's base, so the direction below has defined input even if the camera call
    // writes nothing.
    float aEye[3] = {P[0], P[1], P[2]};
    CKelvarCamera::GetPosition(0, aEye);
    const float C[3] = {P[0], P[1] + kCampFireGlowHeight, P[2]};
    float D[3] = {aEye[0] - C[0], aEye[1] - C[1], aEye[2] - C[2]};
    const float fLength = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    if (fLength > 0.0f)
        D[0] /= fLength, D[1] /= fLength, D[2] /= fLength;
    for (int i = 0; i < 3; ++i)
        glow.m_vPos[i] = C[i] + D[i] * kCampFireGlowToEye;
    // Clamped before the cast, because a float outside a byte's range has no defined conversion.
    // Intensity 2 fully lit gives 140; from about 3.65 the value stays 255.
    const float fGrey = std::clamp(fIntensity * 70.0f * fLit, 0.0f, 255.0f);
    glow.m_Color[0] = glow.m_Color[1] = glow.m_Color[2] = uint8_t(fGrey);
    glow.m_Color[3] = 255;
    glow.m_nAngle = 0;
    glow.m_fSize = kCampFireGlowSize;
    glow.m_nTexture = kFxFireTexture;
    glow.m_nTransparency = 5; // additive
    glow.m_nBlendMode = 1;    // fading where it meets the scene
    CFxParticleDesc::Draw(&glow, 0);
}
} // namespace

void InstallFireServices()
{
    SFireServices services;
    services.pfnHour = [] {
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        return pCycle ? pCycle->GetHour() : kNoonHour;
    };
    services.pfnNightFactor = [] { return CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), kNightRamp, 0); };
    services.pfnAcquireLight = [](uint8_t nKind) -> void* {
        CFxLightPool* pPool = CFxLightPool::Get();
        return pPool ? pPool->Acquire(nKind) : nullptr;
    };
    services.pfnReleaseLight = [](void* pLight) { CFxLightPool::Release(static_cast<SFxLightEntry*>(pLight)); };
    services.pfnSetLight = SetLight;
    services.pfnRainIntensity = [] {
        const CFX_Meteo* pMeteo = CFX_Meteo::Get();
        return pMeteo ? pMeteo->GetRainIntensity() : 0.0f;
    };
    services.pfnNewFlameEmitter = []() -> void* { return new SFxFireEmitter; };
    services.pfnFreeFlameEmitter = [](void* p) { delete static_cast<SFxFireEmitter*>(p); };
    services.pfnEmitFlames = [](void* p, const float* pPosition3) {
        auto* pEmitter = static_cast<SFxFireEmitter*>(p);
        // The position goes in before Update, which emits at m_vPosition. The timers live in the
        // emitter, so a fire must keep one emitter across frames.
        std::memcpy(pEmitter->m_vPosition, pPosition3, sizeof(pEmitter->m_vPosition));
        pEmitter->Update();
    };
    services.pfnDrawFlames = DrawCampFireFlames;
    SetFireServices(services);
}
