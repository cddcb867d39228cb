/*
 * Registers render state per engine light id and drives the three main directional lights together
 * with the tweens of angle, intensity and colour. The setters only start tweens from the current
 * value; Update reads the engine clock once and writes the eased values into the lights. Main
 * lights and tween targets are kept as a pointer with the object list's generation and pass
 * through CheckedLight before Update uses them. Init has to create the main lights first, because
 * a record is found through the id the object list hands out.
 */
#include "engine/render/lights/LightsManager.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/world/EngineLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace
{
// Main thread only: created by the first GetInstance, deleted by the level close.
LightsManager* s_pLightsManager = nullptr;

constexpr float kMainLightStartYaw = -2.9670596f;  // -170 degrees
constexpr float kMainLightStartPitch = 1.2217305f; // 70 degrees
} // namespace

// ---- LightTween ---------------------------------------------------------------------------------------

float LightTween::Factor(float fNow)
{
    // A tween without length (started with a duration of 0 or less) ends at its first evaluation.
    if (fNow > m_fEndTime || m_fEndTime <= m_fStartTime)
    {
        // The negative factor makes ValueAt return the exact target, and the flag stops further
        // evaluations, so the end value is applied once.
        m_bFinished = 1;
        return -1.0f;
    }
    // The clamp covers a time before the start, and the test above guarantees a positive divisor.
    // With start 10, end 14 and now 11, t is 0.25 and the factor is 0.0625 x 2.5 = 0.15625.
    const float fClamped = std::clamp(fNow, m_fStartTime, m_fEndTime);
    const float t = (fClamped - m_fStartTime) / (m_fEndTime - m_fStartTime);
    return t * t * (3.0f - 2.0f * t);
}

// ---- LightsManagerLight -------------------------------------------------------------------------------

LightsManagerLight::LightsManagerLight()
{
    m_bCastsShadows = ShadowRenderer::GetShadowQuality() == 3 ? 0 : 1;
}

void LightsManagerLight::Snapshot()
{
    // The flag is cleared once its frame number is taken, so without a new shadow draw the record
    // keeps the number of the last one.
    if (m_Drawn.m_bDrawn)
    {
        m_nLastDrawnFrame = m_Drawn.m_nFrame;
        m_Drawn.m_bDrawn = 0;
    }
    // The matrices have a flag of their own because a draw can leave a frame number without making
    // matrices. This step must precede the render copies below, or they would receive the view
    // from before that draw.
    if (m_Drawn.m_bMatrices)
    {
        std::memcpy(m_aEye, m_Drawn.m_aEye, sizeof(m_aEye));
        std::memcpy(m_aView, m_Drawn.m_aView, sizeof(m_aView));
        std::memcpy(m_aProjection, m_Drawn.m_aProjection, sizeof(m_aProjection));
        std::memcpy(m_aViewProjection, m_Drawn.m_aViewProjection, sizeof(m_aViewProjection));
        m_Drawn.m_bMatrices = 0;
    }
    std::memcpy(m_aRenderView, m_aView, sizeof(m_aView));
    std::memcpy(m_aRenderProjection, m_aProjection, sizeof(m_aProjection));
    std::memcpy(m_aRenderEye, m_aEye, sizeof(m_aEye));
    // A record without a light keeps the render direction it had.
    if (m_pLight)
        m_pLight->GetDirection(m_aRenderDirection);
    m_nRenderViewIndex = m_nViewIndex;
    m_fRenderNear = m_fNear;
    m_fRenderFar = m_fFar;
    m_fRenderIntensityFactor = m_fIntensityFactor;
}

void SetLightIntensityFactor(LightsManagerLight* pRecord, float f)
{
    if (pRecord && f >= 0.0f && f <= 1.0f) // false for NaN
        pRecord->m_fIntensityFactor = f;
}

// ---- LightsManager ------------------------------------------------------------------------------------

LightsManager::LightsManager()
    : m_nMainLightsGeneration(ObjectListGeneration()), m_nFoundGeneration(ObjectListGeneration())
{
}

LightsManager* LightsManager::GetInstance()
{
    // A call after DestroyInstance builds a fresh manager, so code that only wants to know whether
    // one exists uses HasInstance.
    if (s_pLightsManager == nullptr)
        s_pLightsManager = new LightsManager();
    return s_pLightsManager;
}

void LightsManager::DestroyInstance()
{
    // The records are members of the manager, so pointers obtained from GetLight end with it.
    delete s_pLightsManager;
    s_pLightsManager = nullptr;
}

bool LightsManager::HasInstance()
{
    return s_pLightsManager != nullptr;
}

LightsManagerLight* LightsManager::GetLight(int32_t nId)
{
    if (nId < 0 || nId >= kMaxLights)
    {
        // RecordedLightCount shares this flag, so whichever of the two meets an excess id first
        // writes the only message.
        if (!m_bBadIdLogged)
        {
            LogPrintf("LightsManager: engine light id %d is outside 0..%d, ignored\n", nId, kMaxLights - 1);
            m_bBadIdLogged = true;
        }
        return nullptr;
    }
    return &m_aLights[nId];
}

LightsManagerLight* LightsManager::GetMainLightRecord(int32_t nIndex)
{
    // An unset id of -1 is caught here, before GetLight would log it as a bad id.
    if (nIndex < 0 || nIndex >= kMainLightCount || m_anMainLightIds[nIndex] == -1)
        return nullptr;
    return GetLight(m_anMainLightIds[nIndex]);
}

CMorvaBaseLight* LightsManager::GetEngineLight(int32_t nId)
{
    // The pointer is tested before typeid, which throws std::bad_typeid when given a dereferenced
    // null pointer to a polymorphic class.
    MorvaEngine::ILightInfoObject* pObject = ObjectListGet(nId);
    // Nearly every object is exactly an engine light: that case needs no search of the class hierarchy.
    if (pObject && typeid(*pObject) == typeid(CMorvaBaseLight))
        return static_cast<CMorvaBaseLight*>(pObject);
    // This handles classes derived from the engine light; null and objects of other classes both
    // give null.
    return dynamic_cast<CMorvaBaseLight*>(pObject);
}

CMorvaBaseLight* const* LightsManager::GetEngineLights(int32_t* pCount)
{
    // After a clear the same ids can belong to other objects, so the search restarts at id 0.
    if (m_nFoundGeneration != ObjectListGeneration())
    {
        m_nFoundGeneration = ObjectListGeneration();
        m_nFoundLights = 0;
    }
    const int32_t nCount = RecordedLightCount();
    if (nCount < m_nFoundLights)
        m_nFoundLights = nCount; // cannot happen without a clear; kept safe all the same
    // Only new ids are looked up: with 40 found and a count of 43, ids 40 to 42. An id that gave
    // null counts as found and is not tried again in this generation.
    for (; m_nFoundLights < nCount; ++m_nFoundLights)
        m_apEngineLights[m_nFoundLights] = GetEngineLight(m_nFoundLights);
    *pCount = nCount;
    return m_apEngineLights;
}

CMorvaBaseLight* LightsManager::CheckedLight(CMorvaBaseLight* pCached, uint32_t nGeneration)
{
    // Only the generations are compared and pCached is not dereferenced, so the pointer of a
    // deleted light may be passed in.
    return nGeneration == ObjectListGeneration() ? pCached : nullptr;
}

int32_t LightsManager::GetMainLightId(int32_t nIndex) const
{
    // A bad index and an unset main light both answer -1, so the setters' single test also guards
    // their array accesses.
    return nIndex >= 0 && nIndex < kMainLightCount ? m_anMainLightIds[nIndex] : -1;
}

void LightsManager::Init()
{
    CreateMainLights();
    LightsManagerLight* pRecord = GetMainLightRecord(0);
    CMorvaBaseLight* pLight = GetEngineLight(m_anMainLightIds[0]);
    if (pRecord == nullptr || pLight == nullptr)
        return;
    ShadowRenderer::AssignShadowMap(pRecord, 0);
    pRecord->m_pLight = pLight;
    // CreateMainLights leaves all three lights at intensity 0; only main light 0 is lit here, at
    // once and without a tween.
    pLight->SetIntensity(1.0f);
}

void LightsManager::CreateMainLights()
{
    m_nMainLightsGeneration = ObjectListGeneration();
    for (int32_t i = 0; i < kMainLightCount; ++i)
    {
        auto* pLight = new CMorvaBaseLight();
        pLight->m_nId = -1;
        pLight->m_nKind = MorvaEngine::e_LightDirectional;
        const int nId = ObjectListAdd(pLight, 0);
        if (nId < 0)
        {
            // Refused (logged by the list): the light stays ours and the main light stays unset.
            delete pLight;
            continue;
        }
        // Such a light still gets its id, angles and colour, but GetMainLightRecord answers null
        // for it.
        if (nId >= kMaxLights)
            LogPrintf("LightsManager: main light %d has engine light id %d, beyond the records\n", i, nId);
        // The id and the pointer must be stored before the angles are applied: the Apply methods
        // return early on an id of -1, and the direction is written through the pointer.
        m_anMainLightIds[i] = nId;
        m_apMainLights[i] = pLight;
        ApplyMainLightYaw(i, kMainLightStartYaw);
        ApplyMainLightPitch(i, kMainLightStartPitch);
        const float aWhite[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        std::memcpy(pLight->m_aColour, aWhite, sizeof(aWhite));
        pLight->SetIntensity(0.0f);
    }
}

void LightsManager::StartTween(LightTween& tween, float fFrom, float fTo, float fDuration, int32_t nLight) const
{
    tween.m_fFrom = fFrom;
    tween.m_fTo = fTo;
    tween.m_nLight = nLight;
    // The start is the clock of the last Update, not the moment of the call.
    tween.m_fStartTime = m_fClock;
    // An end time of 0 is not after the start, which Factor takes as a tween without length. With
    // the clock at 12.5, a duration of 2 ends at 14.5 and a duration of 0 reaches the target in
    // the next Update.
    tween.m_fEndTime = fDuration > 0.0f ? m_fClock + fDuration : 0.0f;
    tween.m_bFinished = 0;
}

void LightsManager::SetMainLightYaw(int32_t nIndex, float fAngle, float fDuration)
{
    if (GetMainLightId(nIndex) == -1)
        return;
    // Each main light has one yaw tween, so a new request replaces a running one and continues
    // from the angle reached so far.
    StartTween(m_aYawTweens[nIndex], m_aMainYaw[nIndex], fAngle, fDuration, nIndex);
}

void LightsManager::SetMainLightPitch(int32_t nIndex, float fAngle, float fDuration)
{
    if (GetMainLightId(nIndex) == -1)
        return;
    StartTween(m_aPitchTweens[nIndex], m_aMainPitch[nIndex], fAngle, fDuration, nIndex);
}

void LightsManager::SetMainLightIntensity(int32_t nIndex, float fIntensity, float fDuration)
{
    // Intensity and colour tweens come from pools shared by all engine lights, so the main-light
    // index is turned into an engine light id first.
    const int32_t nId = GetMainLightId(nIndex);
    if (nId != -1)
        StartIntensityTween(nId, fIntensity, fDuration);
}

void LightsManager::SetMainLightColour(int32_t nIndex, float fRed, float fGreen, float fBlue, float fDuration)
{
    const int32_t nId = GetMainLightId(nIndex);
    if (nId != -1)
        StartColourTween(nId, fRed, fGreen, fBlue, fDuration);
}

void LightsManager::StartIntensityTween(int32_t nId, float fIntensity, float fDuration)
{
    CMorvaBaseLight* pLight = nId == -1 ? nullptr : GetEngineLight(nId);
    if (pLight == nullptr)
        return;
    for (LightTween& tween : m_aIntensityTweens)
    {
        if (!tween.IsRunning())
        {
            StartTween(tween, pLight->GetIntensity(), fIntensity, fDuration, nId);
            // Keeping the pointer with its generation spares Update a lookup per frame and lets it
            // notice that the list was cleared.
            tween.m_pTarget = pLight;
            tween.m_nGeneration = ObjectListGeneration();
            return;
        }
    }
}

void LightsManager::StartColourTween(int32_t nId, float fRed, float fGreen, float fBlue, float fDuration)
{
    CMorvaBaseLight* pLight = nId == -1 ? nullptr : GetEngineLight(nId);
    if (pLight == nullptr)
        return;
    float aFrom[4];
    pLight->GetColor(aFrom);
    const float aTo[3] = {fRed, fGreen, fBlue};
    for (auto& group : m_aColourTweens)
    {
        // The red component stands for the whole group, as it does in Update.
        if (group[0].IsRunning())
            continue;
        for (int c = 0; c < 3; ++c)
        {
            StartTween(group[c], aFrom[c], aTo[c], fDuration, nId);
            group[c].m_pTarget = pLight;
            group[c].m_nGeneration = ObjectListGeneration();
        }
        return;
    }
}

void LightsManager::ApplyMainLightDirection(int32_t nIndex)
{
    CMorvaBaseLight* pLight = CheckedLight(m_apMainLights[nIndex], m_nMainLightsGeneration);
    if (pLight == nullptr)
        return;
    const float y = m_aMainYaw[nIndex];
    const float p = m_aMainPitch[nIndex];
    // Yaw 0 and pitch 0 point along +z, and a positive pitch tilts the light downwards. The
    // starting angles of -170 and 70 degrees give about (-0.059, -0.940, -0.337).
    float d[3] = {std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
    const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (fLength > 0.0f)
        for (float& v : d)
            v /= fLength;
    std::memcpy(pLight->m_aDirection, d, sizeof(d)); // the fourth component is kept
}

void LightsManager::ApplyMainLightYaw(int32_t nIndex, float fAngle)
{
    if (GetMainLightId(nIndex) == -1)
        return;
    m_aMainYaw[nIndex] = fAngle;
    ApplyMainLightDirection(nIndex);
}

void LightsManager::ApplyMainLightPitch(int32_t nIndex, float fAngle)
{
    if (GetMainLightId(nIndex) == -1)
        return;
    m_aMainPitch[nIndex] = fAngle;
    ApplyMainLightDirection(nIndex);
}

void LightsManager::Update()
{
    // The clock is read first because every tween below is evaluated against it, and tweens
    // started later take it as their start.
    m_fClock = GetEngineTime();

    for (int32_t i = 0; i < kMainLightCount; ++i)
    {
        if (m_anMainLightIds[i] == -1)
            continue;
        CMorvaBaseLight* pLight = CheckedLight(m_apMainLights[i], m_nMainLightsGeneration);
        const LightsManagerLight* pRecord = GetMainLightRecord(i);
        if (pLight && pRecord && pRecord->m_pShadowMap)
        {
            float aPosition[4];
            // The light is moved back against its direction: with the focus at the origin and a
            // direction of (0, -1, 0), it sits at (0, 5000, 0).
            for (int c = 0; c < 4; ++c)
                aPosition[c] = m_aShadowFocus[c] - kMainLightBack * pLight->m_aDirection[c];
            pLight->SetPosition(aPosition);
        }
        if (m_aYawTweens[i].IsRunning())
            ApplyMainLightYaw(i, m_aYawTweens[i].Evaluate(m_fClock));
        if (m_aPitchTweens[i].IsRunning())
            ApplyMainLightPitch(i, m_aPitchTweens[i].Evaluate(m_fClock));
    }

    for (int j = 0; j < kTweenCount; ++j)
    {
        LightTween& intensity = m_aIntensityTweens[j];
        if (intensity.IsRunning())
        {
            // The value is computed before the light is checked, since Evaluate also marks a tween
            // that has run out as finished.
            const float fValue = intensity.Evaluate(m_fClock);
            if (CMorvaBaseLight* pLight = CheckedLight(intensity.m_pTarget, intensity.m_nGeneration))
                pLight->SetIntensity(fValue);
            else
                intensity.m_bFinished = 1; // its light is gone
        }
        LightTween* pColour = m_aColourTweens[j];
        if (pColour[0].IsRunning())
        {
            // The three components were started together: one factor serves them, unless a component
            // was changed on its own.
            const bool bShared = pColour[1].m_fStartTime == pColour[0].m_fStartTime &&
                                 pColour[1].m_fEndTime == pColour[0].m_fEndTime &&
                                 pColour[2].m_fStartTime == pColour[0].m_fStartTime &&
                                 pColour[2].m_fEndTime == pColour[0].m_fEndTime;
            const float s = pColour[0].Factor(m_fClock);
            float fBlue, fGreen;
            if (bShared)
            {
                // Factor ran on red alone and ValueAt changes no flag, so the finished state is
                // copied to green and blue by hand.
                pColour[1].m_bFinished = pColour[2].m_bFinished = pColour[0].m_bFinished;
                fBlue = pColour[2].ValueAt(s);
                fGreen = pColour[1].ValueAt(s);
            }
            else
            {
                fBlue = pColour[2].Evaluate(m_fClock);
                fGreen = pColour[1].Evaluate(m_fClock);
            }
            const float fRed = pColour[0].ValueAt(s);
            if (CMorvaBaseLight* pLight = CheckedLight(pColour[0].m_pTarget, pColour[0].m_nGeneration))
            {
                const float aColour[4] = {fRed, fGreen, fBlue, 0.0f};
                std::memcpy(pLight->m_aColour, aColour, sizeof(aColour));
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                    pColour[c].m_bFinished = 1;
            }
        }
    }
}

int32_t LightsManager::RecordedLightCount()
{
    const int32_t nCount = ObjectListCount();
    // Callers use the result as a bound for arrays of kMaxLights entries, so a list of 620 objects
    // gives 500.
    if (nCount <= kMaxLights)
        return nCount;
    if (!m_bBadIdLogged)
    {
        LogPrintf("LightsManager: %d engine lights, those from id %d on are ignored\n", nCount, kMaxLights);
        m_bBadIdLogged = true;
    }
    return kMaxLights;
}

void LightsManager::SnapshotShadowLights()
{
    const int nCount = RecordedLightCount();
    for (int nId = 0; nId < nCount; ++nId)
    {
        LightsManagerLight& record = m_aLights[nId];
        // A light at intensity 0 is skipped: its render copies stay as they were, and a drawn
        // shadow not yet taken back waits until the light is lit again.
        if (record.m_pShadowMap && record.m_pLight && record.m_pLight->GetIntensity() != 0.0f)
            record.Snapshot();
    }
}
