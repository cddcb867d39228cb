#include "engine/render/effects/EffectWorldInputs.h"

#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The stand-in counts what it was asked, so tests see whether an effect consulted the game.
int32_t s_nStandInCalls = 0;

// Full day, no clock and no players; the weather, fog, camera holes, view and texture overrides of the
// engine's own records.
class CStandInWorldInputs final : public CEffectWorldRecordInputs
{
public:
    float GetNightFactor(float, int32_t) override { return ++s_nStandInCalls, 0.0f; }
    float GetNightFactorInside(float) override { return ++s_nStandInCalls, 0.0f; }
    float GetLightNightFactor() override { return ++s_nStandInCalls, 0.0f; }
    // Neither this answer nor the lamp's raises the counter; only the night factors and the player
    // count do.
    double GetGameTime() override { return 0.0; }
    int32_t GetLocalPlayerCount() override { return ++s_nStandInCalls, 0; }
    bool GetLocalPlayerLamp(int32_t, SEffectLamp*) override { return false; }
};
CStandInWorldInputs s_standIn;
IEffectWorldInputs* s_pInputs = &s_standIn;

ClipZoneCountSource s_pfnZoneCount = nullptr;
ClipZoneSource s_pfnZone = nullptr;
MenuDesignSizeSource s_pfnDesign = nullptr;
} // namespace

float EffectWorldRecords::WetSkin()
{
    return GetEffectEnvironment().m_fWetSkin;
}

float EffectWorldRecords::WaterLevel()
{
    return GetEffectEnvironment().m_fWaterLevel;
}

float EffectWorldRecords::CloudValue()
{
    return GetEffectEnvironment().m_fCloud;
}

SDistanceFog EffectWorldRecords::DistanceFog()
{
    const SEffectEnvironment e = GetEffectEnvironment();
    SDistanceFog fog;
    fog.m_fStart = e.m_fFogStart;
    fog.m_fEnd = e.m_fFogEnd;
    std::memcpy(fog.m_aColour, e.m_aFogColour, 4);
    return fog;
}

int32_t EffectWorldRecords::CameraHolesCount()
{
    return GetEffectEnvironment().m_nCameraHoleCount;
}

// The destination needs room for 40 floats (160 bytes); null is ignored.
void EffectWorldRecords::CameraHolesCopyParams(float* pOut40)
{
    if (pOut40)
        std::memcpy(pOut40, GetEffectEnvironment().m_aCameraHoleParams, 40 * sizeof(float));
}

// The first texture is sampled clamped, the second wrapped. With *pSlot at 3 they land in slots 3
// and 4, and *pSlot leaves as 5, ready for the caller's next texture.
void EffectWorldRecords::CameraHolesBindTextures(int32_t* pSlot)
{
    if (!pSlot)
        return;
    const SEffectEnvironment e = GetEffectEnvironment();
    BindTextureHandle(e.m_anCameraHoleTextures[0], *pSlot);
    SetSampler(GetSamplerRow(e_SamplerClamp), *pSlot);
    BindTextureHandle(e.m_anCameraHoleTextures[1], *pSlot + 1);
    SetSampler(GetSamplerRow(e_SamplerWrap), *pSlot + 1);
    *pSlot += 2;
}

// A missing override table gives the same -1 as an instance without an override.
int32_t EffectWorldRecords::TextureOverride(int32_t nInstanceId, int32_t nSubMesh)
{
    const InstanceTextureOverrides* p = InstanceTextureOverrides::Get();
    return p ? p->Get(nInstanceId, nSubMesh) : -1;
}

void EffectWorldRecords::ViewAxes(float* pForward3, float* pRight3)
{
    // The render matrix set's view (column-vector convention): its rows are right, up and backward.
    float v[16];
    GetViewMatrix(v);
    for (int i = 0; i < 3; ++i)
    {
        if (pRight3)
            pRight3[i] = v[i];
        // The third row points backward, hence the sign change: an identity view gives right (1,
        // 0, 0) and forward (0, 0, -1).
        if (pForward3)
            pForward3[i] = -v[8 + i];
    }
}

void EffectWorldRecords::ViewCameraPosition(float* pOut3)
{
    float v[4];
    GetCameraPosition(v);
    if (pOut3)
        std::memcpy(pOut3, v, 3 * sizeof(float));
}

void SetEffectWorldInputs(IEffectWorldInputs* pInputs)
{
    s_pInputs = pInputs ? pInputs : &s_standIn;
}

IEffectWorldInputs* EffectWorld()
{
    return s_pInputs;
}

int32_t GetEffectWorldStandInCalls()
{
    return s_nStandInCalls;
}

void ResetEffectWorldStandInCalls()
{
    s_nStandInCalls = 0;
}

void SetClipZoneSources(ClipZoneCountSource pfnCount, ClipZoneSource pfnZone, MenuDesignSizeSource pfnDesign)
{
    s_pfnZoneCount = pfnCount;
    s_pfnZone = pfnZone;
    s_pfnDesign = pfnDesign;
}

int32_t GetInterfaceClipZoneCount()
{
    return s_pfnZoneCount ? s_pfnZoneCount() : 0;
}

bool GetInterfaceClipZone(int32_t n, SClipZoneCorners* pOut)
{
    // The tests run left to right, so the source is not called with a null pOut. The index is
    // passed on unchecked.
    return s_pfnZone && pOut && s_pfnZone(n, pOut);
}

void GetInterfaceDesignSize(float* pWidth, float* pHeight)
{
    // The source receives these defaults, so a dimension it leaves untouched keeps its value.
    float w = 1920.0f, h = 1080.0f;
    if (s_pfnDesign)
        s_pfnDesign(&w, &h);
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
}
