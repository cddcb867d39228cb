/*
 * Keeps one weather state and copies part of it into the effect environment. Setting a level's
 * weather, restoring a record and resetting write the fields first and call Publish last, so the
 * effects get finished values; code that writes the public fields directly has to call Publish
 * itself. Besides the weather, it makes unlit lights for the effect systems, sets the point-light
 * colour factor through the same environment update, and registers a focus source that reads the
 * session's camera.
 */
#include "game/fx/FxMeteo.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"

namespace
{
CFX_Meteo s_Meteo;        // main thread
constexpr int32_t kCloudyStatus = 2;
constexpr int32_t kRainingStatus = 3;
constexpr int32_t kRainStoppingStatus = 4;
int32_t s_nPoolLights = 0; // main thread

bool FocusFromSession(float* pOut3)
{
    CGameSession* p = CGameSession::Get();
    // Without a session or a camera the caller gets false and pOut3 is not written.
    if (!p || !p->GetCamera())
        return false;
    p->GetCamera()->GetFocusPosition(pOut3);
    return true;
}
} // namespace

CFX_Meteo* CFX_Meteo::Get()
{
    return &s_Meteo;
}

void CFX_Meteo::Publish()
{
    ++m_nPublished;
    // Only these four values go to the effects; darkness, rain level and status stay in the
    // object.
    UpdateEffectEnvironment([this](SEffectEnvironment& e) {
        e.m_fWetSkin = GetWetSkin();
        e.m_fWeatherLight = m_fLightValue;
        e.m_fWaterLevel = m_fWaterLevel;
        e.m_fCloud = m_fCloud;
    });
}

void CFX_Meteo::SetInitialWeather(int32_t nType)
{
    if (nType < 0 || nType > 5)
        return;
    const bool bWet = nType == 3 || nType == 4;
    m_fCloud = nType == 0 ? 0.0f : 1.0f;
    m_fDarkness = nType >= 2 ? 1.0f : 0.0f;
    m_fSkinDiffuse = m_fWaterLevel = bWet ? 1.0f : 0.0f;
    m_fRainLevel = bWet ? 1.0f : 0.0f;
    // Type 5 gets state 3 with rain level 0, so GetRainIntensity still returns 0. Type 4 also gets
    // state 3, because state 4 means the rain is stopping.
    m_nStatus = nType >= 3 ? kRainingStatus : nType == 0 ? 0 : kCloudyStatus;
    m_fStatusTime = 0.0f;
    Publish();
}

void CFX_Meteo::CopyToRecord(SWeatherRecord& record) const
{
    // One number is kept per value, so level and output are written alike; CopyFromRecord reads
    // back only the level.
    record.fRainLevel = record.fRainOutput = m_fRainLevel;
    record.fLuminosityLevel = record.fLuminosityOutput = m_fDarkness;
    record.fSkinDiffuseLevel = record.fSkinDiffuseOutput = m_fSkinDiffuse;
    record.fWaterLevel = record.fWaterOutput = m_fWaterLevel;
    record.fCloudsLevel = record.fCloudsOutput = m_fCloud;
    record.nStatus = m_nStatus;
    record.fStatusTime = m_fStatusTime;
    record.fStatusChangeTime = m_fStatusChangeTime;
}

void CFX_Meteo::CopyFromRecord(const SWeatherRecord& record)
{
    m_fRainLevel = record.fRainLevel;
    m_fDarkness = record.fLuminosityLevel;
    m_fSkinDiffuse = record.fSkinDiffuseLevel;
    m_fWaterLevel = record.fWaterLevel;
    m_fCloud = record.fCloudsLevel;
    // A state outside 0-5 falls back to 0, while the levels and times are taken as stored.
    m_nStatus = record.nStatus >= 0 && record.nStatus <= 5 ? record.nStatus : 0;
    m_fStatusTime = record.fStatusTime;
    m_fStatusChangeTime = record.fStatusChangeTime;
    Publish();
}

void CFX_Meteo::Reset()
{
    m_fRainLevel = m_fDarkness = m_fSkinDiffuse = m_fWaterLevel = m_fCloud = 0.0f;
    m_nStatus = 0;
    m_fStatusTime = m_fStatusChangeTime = 0.0f;
    Publish();
}

float CFX_Meteo::GetRainIntensity() const
{
    if (m_nStatus == kRainingStatus)
        return m_fRainLevel;
    // With a change time of 4 s, 1 s in the state gives 0.75 and 4 s or more gives 0. A change
    // time of 0 counts as already stopped, which also keeps the division from running on zero.
    if (m_nStatus == kRainStoppingStatus)
        return m_fStatusChangeTime > 0.0f ? 1.0f - std::min(1.0f, m_fStatusTime / m_fStatusChangeTime) : 0.0f;
    return 0.0f;
}

CMorvaInstanceLight* CEffectLightPool::CreateLight(int32_t* pIndex)
{
    if (pIndex)
        *pIndex = -1;
    auto* p = new CMorvaInstanceLight;
    const float aPosition[4] = {0.0f, -50000.0f, 0.0f, 1.0f};
    p->m_aPosition[0] = aPosition[0];
    p->m_aPosition[1] = aPosition[1];
    p->m_aPosition[2] = aPosition[2];
    p->m_nKind = MorvaEngine::e_LightPointShadow;
    p->m_fIntensity = 0.0f;
    p->m_fRange = 0.0f;
    p->m_fVolumeParameter = 0.0f;
    const int nId = ObjectListAdd(p, 0);
    // The light is filled in before it joins the list. If the list refuses it, nobody else holds
    // the pointer, so it is deleted here and not counted.
    if (nId < 0)
    {
        LogPrintf("Effect light pool: the object list refused a light");
        delete p;
        return nullptr;
    }
    p->CMorvaBaseLight::m_nId = -1;
    ++s_nPoolLights;
    if (pIndex)
        *pIndex = nId;
    return p;
}

int32_t CEffectLightPool::GetCreatedCount()
{
    return s_nPoolLights;
}

bool SetPointLightColourFactor(float f)
{
    // NaN compares false with 0, so the sign test alone would let it through.
    if (!std::isfinite(f) || f < 0.0f)
        return false;
    UpdateEffectEnvironment([f](SEffectEnvironment& e) { e.m_fPointLightColourFactor = f; });
    return true;
}

void InstallEffectFocusSource()
{
    SetEffectFocusSource(&FocusFromSession);
}
