/*
 * Answers the levels' effect requests by passing them on to the light pool, the particle sprites,
 * the weather and the day cycle. One static object implements the interface, and installing it
 * also hooks up the carcass decals, the blasts and the tuning values. Levels hold a borrowed light
 * as an opaque pointer that is really a pool entry, so the calls that take one cast it back and do
 * nothing on null. Such a pointer dies with its pool, because the entries are stored inside it.
 */
#include "game/fx/pools/FxLevelEffects.h"

#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/trails/FxBulletTracers.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/trails/FxHeatHazeTrails.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/objects/hazards/TaintedMeal.h"

#include <cstring>

namespace
{
class CFxLevelEffects : public ILevelEffects
{
public:
    void* AcquireLight(bool bShadow) override
    {
        CFxLightPool* pPool = CFxLightPool::Get();
        // Null when no pool exists or no suitable light is free; a shadow request may come back
        // with a plain light.
        SFxLightEntry* pEntry = pPool ? pPool->Acquire(bShadow ? 1 : 0) : nullptr;
        if (pEntry && pEntry->m_pLight)
            pEntry->m_pLight->SwitchOn();
        return pEntry;
    }
    void ReleaseLight(void* pLight) override
    {
        auto* pEntry = static_cast<SFxLightEntry*>(pLight);
        // Release zeroes the light's values but makes no SwitchOff call, so the light is switched
        // off first, mirroring AcquireLight.
        if (pEntry && pEntry->m_pLight)
            pEntry->m_pLight->SwitchOff();
        CFxLightPool::Release(pEntry);
    }
    void SetupLight(void* pLight, float fRadius, float fInner, const float* pRgb3, float fIntensity) override
    {
        CMorvaInstanceLight* p = Light(pLight);
        if (!p)
            return;
        p->m_fRange = fRadius;
        p->m_fVolumeParameter = fInner;
        // pRgb3 must hold three floats; no more than that is overwritten in the light's colour.
        std::memcpy(p->m_aColour, pRgb3, 3 * sizeof(float));
        p->SetIntensity(fIntensity);
    }
    void PlaceLight(void* pLight, const SVec3& vPosition, float fIntensity) override
    {
        CMorvaInstanceLight* p = Light(pLight);
        if (!p)
            return;
        const float aAt[4] = {vPosition.x, vPosition.y, vPosition.z, 1.0f};
        p->SetPosition(aAt);
        p->SetIntensity(fIntensity);
    }
    void SetLightFactor(void* pLight, float fFactor) override
    {
        const auto* pEntry = static_cast<const SFxLightEntry*>(pLight);
        // The factor belongs to the lights manager's record, apart from the intensity that
        // PlaceLight sets; an entry without an index has no record.
        if (pEntry && pEntry->m_nLightIndex >= 0 && LightsManager::HasInstance())
            SetLightIntensityFactor(LightsManager::GetInstance()->GetLight(pEntry->m_nLightIndex), fFactor);
    }
    float GetNightFactor() override { return CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), -5.0f, 1); }
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char* pId) override
    {
        if (pId && std::strcmp(pId, "barrel_fire") == 0)
            return std::make_unique<CFX_BarrelFire>();
        return nullptr;
    }
    void EmitSprite(float fSize, uint32_t nRgb, uint8_t nAlpha, const SVec3& vPosition, int32_t nTexture) override
    {
        CFxParticleDesc desc;
        CFxParticleDesc::Init(&desc);
        desc.m_vPos[0] = vPosition.x, desc.m_vPos[1] = vPosition.y, desc.m_vPos[2] = vPosition.z;
        // Shifts take 0xRRGGBB apart and the casts drop the higher bits: 0xFF8000 gives 255, 128,
        // 0.
        desc.m_Color[0] = uint8_t(nRgb >> 16), desc.m_Color[1] = uint8_t(nRgb >> 8), desc.m_Color[2] = uint8_t(nRgb);
        desc.m_Color[3] = nAlpha;
        desc.m_nAngle = 0;
        desc.m_fSize = fSize;
        desc.m_nTexture = nTexture;
        desc.m_nTransparency = kSpriteAlphaTransparency;
        CFxParticleDesc::Draw(&desc, 0);
    }
    void DrawHeatHazeTrail(SFxHeatHazeTrail& trail) override { DrawHeatHazeTrailRibbons(trail); }
    bool TriggerBoneSparks(SFxBoneSparkSlots& slots, int32_t nSlot, const float* pFacing3) override
    {
        // The leading :: picks the free function; without it the method would call itself without
        // end.
        return ::TriggerBoneSparks(slots, nSlot, pFacing3);
    }
    void CopyWeatherToRecord(SWeatherRecord& record) override
    {
        // Without a weather object the record keeps what the caller put in it.
        if (const CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->CopyToRecord(record);
    }
    void CopyWeatherFromRecord(const SWeatherRecord& record) override
    {
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->CopyFromRecord(record);
    }
    void ResetWeather() override
    {
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->Reset();
    }

private:
    static constexpr int32_t kSpriteAlphaTransparency = 4; // the alpha-type variant
    static CMorvaInstanceLight* Light(void* pLight)
    {
        return pLight ? static_cast<SFxLightEntry*>(pLight)->m_pLight : nullptr;
    }
};

CFxLevelEffects s_Effects;

// A carcass's ground decals are drawn for the frame only: the carcass keeps them. Their flag mirrors the
// picture, as the stains of blood drops are mirrored at random.
void DrawCarcassDecal(const SGroundDecal& decal)
{
    // Passed as unlit, so the decal keeps its own colour; bFlag goes in as the first flip.
    DrawDecalNow(decal.vPosition, decal.vNormal, decal.fAngle, decal.nTexture, decal.nColour, decal.fSize, false,
                 decal.bFlag, false, CFX_Decal::kDecalLayer);
}
} // namespace

void InstallLevelEffects()
{
    // s_Effects is static, so the pointer handed over holds for the whole run.
    SetLevelEffects(&s_Effects);
    CTaintedMeal::SetDecalDrawer(&DrawCarcassDecal);
    InstallBlastEffects();
    // The bullets' tuning values are in the debug menu from the first frame on.
    RegisterFxTuningValues();
}
