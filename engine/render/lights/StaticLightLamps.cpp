#include "engine/render/lights/StaticLightLamps.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/scene/world/EngineLight.h"

namespace StaticLightLamps
{
namespace
{
struct SLamp
{
    CMorvaBaseLight* pLight = nullptr;
    int32_t nStaticLight = -1; // the static light it shines for this frame, -1 dark
};
// Main thread: made with the level's light system, valid while the object list's generation is unchanged.
SLamp s_aLamps[kLamps];
uint32_t s_nGeneration = 0;
uint32_t s_nSeenCursor = 0; // the ring cursor at the last Update

bool IsCurrent()
{
    return s_nGeneration == ObjectListGeneration();
}

void Darken(SLamp& lamp)
{
    lamp.nStaticLight = -1;
    if (lamp.pLight)
        lamp.pLight->SetIntensity(0.0f);
}

// The lamp already shining for that static light, else a dark one taken for it; null when all shine.
SLamp* LampFor(int32_t nStaticLight)
{
    SLamp* pFree = nullptr;
    for (SLamp& lamp : s_aLamps)
    {
        if (!lamp.pLight)
            continue;
        if (lamp.nStaticLight == nStaticLight)
            return &lamp;
        if (!pFree && lamp.nStaticLight < 0)
            pFree = &lamp;
    }
    if (pFree)
        pFree->nStaticLight = nStaticLight;
    return pFree;
}

void Shine(SLamp& lamp, const CKelvarInstanceLight& source)
{
    CMorvaBaseLight& light = *lamp.pLight;
    for (int c = 0; c < 3; ++c)
        light.m_aColour[c] = source.m_aColour[c];
    light.m_aColour[3] = 0.0f;
    light.m_fRange = source.m_fRange;
    const float aPosition[4] = {source.m_vPosition.x, source.m_vPosition.y, source.m_vPosition.z, 1.0f};
    light.SetPosition(aPosition);
    light.SetIntensity(1.0f);
}
} // namespace

bool Create()
{
    Release();
    s_nGeneration = ObjectListGeneration();
    const CKelvarLightSystem* pSystem = CKelvarLightSystem::GetCurrent();
    s_nSeenCursor = pSystem ? pSystem->GetRingCursor() : 0;
    bool bOk = true;
    for (SLamp& lamp : s_aLamps)
    {
        auto* p = new CMorvaBaseLight;
        p->m_nKind = MorvaEngine::e_LightDiffusePoint;
        if (ObjectListAdd(p, 0) < 0)
        {
            delete p;
            bOk = false;
            continue;
        }
        lamp.pLight = p;
    }
    if (!bOk)
        LogPrintf("Static lights: the object list refused some of the %d point lights that shine for them\n",
                  kLamps);
    return bOk;
}

void Release()
{
    for (SLamp& lamp : s_aLamps)
        lamp = SLamp();
    s_nSeenCursor = 0;
}

void Update()
{
    if (!IsCurrent())
    {
        Release(); // the object list was cleared: its lights are gone
        return;
    }
    for (SLamp& lamp : s_aLamps)
        Darken(lamp);
    CKelvarLightSystem* pSystem = CKelvarLightSystem::GetCurrent();
    if (!pSystem || pSystem->GetRingCount() == 0)
        return;
    const uint32_t nRing = pSystem->GetRingCount(), nCursor = pSystem->GetRingCursor();
    uint32_t nHanded = nCursor - s_nSeenCursor; // wraps with the cursor
    s_nSeenCursor = nCursor;
    if (nHanded > nRing)
        nHanded = nRing; // the oldest records of the frame were handed out again
    for (uint32_t k = 0; k < nHanded; ++k)
    {
        const SInstanceLights* pRecord = pSystem->GetRingRecord((nCursor - nHanded + k) % nRing);
        if (!pRecord || !pRecord->m_pOwner)
            continue;
        const auto shine = [&](const int32_t* pList, int32_t nCount) {
            for (int32_t i = 0; i < nCount && i < SInstanceLights::kListSize; ++i)
            {
                const CKelvarInstanceLight* pSource = pList[i] >= 0 ? pSystem->GetLight(uint32_t(pList[i])) : nullptr;
                SLamp* pLamp = pSource ? LampFor(pList[i]) : nullptr;
                if (pLamp)
                    Shine(*pLamp, *pSource);
            }
        };
        shine(pRecord->m_anFirst, pRecord->m_nFirstCount);
        shine(pRecord->m_anSecond, pRecord->m_nSecondCount);
    }
}

const CMorvaBaseLight* FindLampOf(int32_t nStaticLight)
{
    if (!IsCurrent() || nStaticLight < 0)
        return nullptr;
    for (const SLamp& lamp : s_aLamps)
        if (lamp.pLight && lamp.nStaticLight == nStaticLight)
            return lamp.pLight;
    return nullptr;
}
} // namespace StaticLightLamps
