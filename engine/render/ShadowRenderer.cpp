/*
 * Holds three shared shadow-map slots and the shadow quality setting, and copies a slot's render
 * target into a light's record on request. SetShadowMapSlot fills a slot and AssignShadowMap reads
 * it later, so a slot must be filled before lights are assigned to it. Slots hold plain pointers;
 * nothing here releases the pool entries.
 */
#include "engine/render/ShadowRenderer.h"

#include "engine/foundation/Log.h"
#include "engine/render/LightsManager.h"

namespace
{
// The shared shadow state. Main thread during level set-up; the rendering thread reads the slots in later
// frames only.
struct SShadowSlot
{
    RenderTargetPoolEntry* m_pEntry = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

struct SShadowState
{
    bool m_bCreated = false;
    SShadowSlot m_aSlots[3];
};

SShadowState s_state;
int32_t s_nShadowQuality = 1; // settings file value, read at renderer start-up
} // namespace

void ShadowRenderer::SetShadowQuality(int32_t nQuality)
{
    s_nShadowQuality = nQuality;
}

int32_t ShadowRenderer::GetShadowQuality()
{
    return s_nShadowQuality;
}

int32_t ShadowRenderer::DirectionalMapSize(int32_t nQuality)
{
    switch (nQuality)
    {
    case 0: return 1600;
    case 1: return 2800;
    case 2: return 4096;
    case 3: return 4;
    default: return 2800;
    }
}

int32_t ShadowRenderer::LocalMapSize(int32_t nQuality)
{
    // Quality 2 alone gets 1024; every other value, in or out of range, gets 512.
    return nQuality == 2 ? 1024 : 512;
}

void ShadowRenderer::StaticCreate()
{
    DebugPrintf("ShadowRenderer::StaticCreate");
    s_state.m_bCreated = true;
}

void ShadowRenderer::StaticDestroy()
{
    // A fresh value clears the created flag and all three slots in one go; the quality setting
    // stays.
    s_state = SShadowState{};
}

bool ShadowRenderer::IsCreated()
{
    return s_state.m_bCreated;
}

void ShadowRenderer::SetShadowMapSlot(int32_t nSlot, RenderTargetPoolEntry* pEntry, int32_t nWidth, int32_t nHeight)
{
    if (nSlot < 0 || nSlot > 2)
    {
        LogPrintf("ShadowRenderer: shadow map slot %d does not exist\n", nSlot);
        return;
    }
    s_state.m_aSlots[nSlot] = SShadowSlot{pEntry, nWidth, nHeight};
}

RenderTargetPoolEntry* ShadowRenderer::GetShadowMapSlot(int32_t nSlot)
{
    return nSlot >= 0 && nSlot <= 2 ? s_state.m_aSlots[nSlot].m_pEntry : nullptr;
}

void ShadowRenderer::AssignShadowMap(LightsManagerLight* pRecord, int32_t nSlot)
{
    if (!s_state.m_bCreated)
        StaticCreate();
    if (pRecord == nullptr)
        return;
    if (nSlot < 0 || nSlot > 2)
    {
        LogPrintf("ShadowRenderer: shadow map slot %d does not exist\n", nSlot);
        return;
    }
    const SShadowSlot& slot = s_state.m_aSlots[nSlot];
    pRecord->m_pShadowMap = slot.m_pEntry;
    // An empty slot clears the light's map pointer but leaves its old width and height, so the
    // pointer has to be tested before the size is used.
    if (slot.m_pEntry)
    {
        pRecord->m_nShadowMapWidth = slot.m_nWidth;
        pRecord->m_nShadowMapHeight = slot.m_nHeight;
    }
}
