/*
 * Makes a fixed set of lights once and lends them out by flag, so borrowing and returning never
 * creates or deletes an engine light. Each entry ties a light to its lights-manager record, whose
 * intensity factor is 0 while the light is free and 1 once it is acquired. Get returns null until
 * Init has run. Both Init and Free end the entries handed out earlier, which holders can notice by
 * the changed generation.
 */
#include "game/fx/pools/FxLightPool.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/weather/FxMeteo.h"
#include "platform/process/CallTrace.h"

#include <memory>

namespace
{
std::unique_ptr<CFxLightPool> s_pPool; // main thread
uint32_t s_nPoolGeneration = 0; // main thread: changes with each Init and Free

// The lights-manager record of an object-list index (null when the index has none or no level's lights
// manager exists).
LightsManagerLight* LightRecord(int32_t nIndex)
{
    return nIndex >= 0 && LightsManager::HasInstance() ? LightsManager::GetInstance()->GetLight(nIndex) : nullptr;
}
} // namespace

CFxLightPool& CFxLightPool::Init(int32_t n, int32_t nShadow)
{
    TraceCall("CFxLightPool::Init");
    ++s_nPoolGeneration;
    // The private constructor rules out std::make_unique. Replacing the pool drops its entries,
    // while their lights stay in the object list.
    s_pPool.reset(new CFxLightPool());
    CFxLightPool& pool = *s_pPool;
    // Sized once and not again, so the entry pointers given out by Acquire hold as long as the
    // pool does.
    pool.m_aEntries.resize(static_cast<size_t>(n > 0 ? n : 0));
    int32_t nRefused = 0;
    for (int32_t j = 0; j < pool.GetCount(); ++j)
    {
        SFxLightEntry& e = pool.m_aEntries[static_cast<size_t>(j)];
        e.m_pLight = CEffectLightPool::CreateLight(&e.m_nLightIndex); // parked, switched off, no colour
        // With Init(50, 15), entries 0 to 14 cast shadows and 15 to 49 are plain.
        e.m_nKind = j < nShadow ? 1 : 0;
        if (!e.m_pLight)
        {
            // The entry stays in place with a null light, which Acquire passes over.
            ++nRefused;
            continue;
        }
        LightsManagerLight* pRecord = LightRecord(e.m_nLightIndex);
        SetLightIntensityFactor(pRecord, 0.0f); // a free light adds no light
        if (pRecord && e.m_nKind == 1)
        {
            pRecord->m_pLight = e.m_pLight; // its shadow map is redrawn every frame it is lit
            pRecord->m_bAlwaysUpdate = 1;
        }
    }
    if (nRefused > 0)
        LogPrintf("CFxLightPool::Init: %d of %d lights could not be made\n", nRefused, pool.GetCount());
    return pool;
}

int32_t CFxLightPool::GetShadowView(const SFxLightEntry* pEntry)
{
    const LightsManagerLight* pRecord = pEntry ? LightRecord(pEntry->m_nLightIndex) : nullptr;
    // Both a shadow map and a view index within the light views are needed before the index can
    // serve as a mask bit.
    if (!pRecord || !pRecord->m_pShadowMap || pRecord->m_nViewIndex < CMorvaInstance::kFirstLightView ||
        pRecord->m_nViewIndex > CMorvaInstance::kLastLightView)
        return -1;
    return pRecord->m_nViewIndex;
}

CFxLightPool* CFxLightPool::Get()
{
    return s_pPool.get();
}

void CFxLightPool::Free()
{
    TraceCall("CFxLightPool::Free");
    // Freeing without a pool leaves the generation as it was, since no entry was lost.
    if (s_pPool)
        ++s_nPoolGeneration;
    s_pPool.reset();
}

uint32_t CFxLightPool::GetGeneration()
{
    return s_nPoolGeneration;
}

SFxLightEntry* CFxLightPool::Acquire(uint8_t nKind)
{
    // At most two passes: a shadow request that finds nothing searches again as kind 0, whereas a
    // plain request never takes a shadow light.
    for (;;)
    {
        for (SFxLightEntry& e : m_aEntries)
            if (e.m_bFree && e.m_nKind == nKind && e.m_pLight)
            {
                e.m_bFree = 0;
                SetLightIntensityFactor(LightRecord(e.m_nLightIndex), 1.0f);
                return &e;
            }
        if (nKind == 0)
            return nullptr;
        nKind = 0; // a shadow-casting request falls back to a plain light
    }
}

void CFxLightPool::Release(SFxLightEntry* pEntry)
{
    if (!pEntry)
        return;
    pEntry->m_bFree = 1;
    if (CMorvaInstanceLight* pLight = pEntry->m_pLight)
    {
        for (float& c : pLight->m_aColour)
            c = 0.0f;
        pLight->m_fRange = 0.0f;
        pLight->m_fVolumeParameter = 0.0f;
        pLight->CMorvaBaseLight::m_nId = -1;
        pLight->SetIntensity(0.0f);
    }
    SetLightIntensityFactor(LightRecord(pEntry->m_nLightIndex), 0.0f);
}

int32_t CFxLightPool::CountFree() const
{
    int32_t n = 0;
    for (const SFxLightEntry& e : m_aEntries)
        n += e.m_bFree ? 1 : 0;
    return n;
}

const SFxLightEntry* CFxLightPool::GetEntry(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? &m_aEntries[static_cast<size_t>(nIndex)] : nullptr;
}
