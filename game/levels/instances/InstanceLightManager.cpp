/*
 * Keeps lights fixed to the helpers of a game instance, and dark while that instance is not being
 * drawn. Attach builds a linked list that Update walks each frame, after comparing the engine
 * instance's last drawn frame with the rasterizer's counter. One flag, shared by Update and
 * SwitchAllOff, records which state the whole list is in.
 */
#include "game/levels/instances/InstanceLightManager.h"

#include "engine/render/lights/LightsManager.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/levels/instances/GameObject.h"

#include <algorithm>
#include <cmath>

CInstanceLightManager::~CInstanceLightManager()
{
    // The head moves on before the delete, so the next pointer is never read from freed memory.
    // The lights themselves are left as they are.
    while (SAttachment* p = m_pAttachments)
    {
        m_pAttachments = p->m_pNext;
        delete p;
    }
}

void CInstanceLightManager::Attach(int32_t nHelper, int32_t nLight, int32_t nAxis, bool bNegate)
{
    // The clamp keeps the three floats read from the axis inside the 12-float matrix: 9 + 2 = 11
    // is the last entry.
    auto* p = new SAttachment{nHelper, nLight, std::clamp(nAxis, 0, 9), bNegate, m_pAttachments};
    m_pAttachments = p;
}

int32_t CInstanceLightManager::GetAttachmentCount() const
{
    int32_t n = 0;
    for (const SAttachment* p = m_pAttachments; p; p = p->m_pNext)
        ++n;
    return n;
}

void CInstanceLightManager::SwitchAllOff()
{
    for (const SAttachment* p = m_pAttachments; p; p = p->m_pNext)
        if (CMorvaBaseLight* pLight = LightsManager::GetEngineLight(p->m_nLight))
            pLight->SwitchOff();
    m_bSwitchedOff = true;
}

void CInstanceLightManager::Update()
{
    if (!m_pAttachments || !m_pOwner)
        return;
    CMorvaInstance* pEngine = m_pOwner->GetEngineInstance();
    // The frame the engine instance was last submitted for drawing, -1 when never.
    const int32_t nLastDrawn = pEngine ? (pEngine->m_nDrawFrame >= 0 ? pEngine->m_nDrawFrame : -1) : 0;
    const int32_t nFrame = g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
    // One frame of lag is allowed: drawn in frame 41, the lights stay on in frame 42 and go off in
    // frame 43.
    if (nLastDrawn + 1 < nFrame)
    {
        // Not drawn in the previous frame: off once, then left alone.
        if (!m_bSwitchedOff)
            SwitchAllOff();
        return;
    }
    m_pOwner->UpdateSkeleton(1);
    float fRange = 0.0f;
    for (const SAttachment* p = m_pAttachments; p; p = p->m_pNext)
    {
        CMorvaBaseLight* pLight = LightsManager::GetEngineLight(p->m_nLight);
        if (!pLight)
            continue;
        // Only a light that is off is switched on: switching on restores the intensity saved by the last
        // switch-off, which a light never switched off does not have.
        if (m_bSwitchedOff && pLight->IsSwitchedOff())
            pLight->SwitchOn();
        float m[12];
        m_pOwner->GetHelperMatrix(m, p->m_nHelper);
        const float aPosition[4] = {m[9], m[10], m[11], 0.0f};
        pLight->SetPosition(aPosition);
        float d[3] = {m[p->m_nAxis], m[p->m_nAxis + 1], m[p->m_nAxis + 2]};
        if (p->m_bNegate)
            for (float& f : d)
                f = -f;
        const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero-length axis is left as a zero direction, since dividing by it would give NaN.
        if (fLength != 0.0f)
            for (float& f : d)
                f /= fLength;
        pLight->m_aDirection[0] = d[0];
        pLight->m_aDirection[1] = d[1];
        pLight->m_aDirection[2] = d[2];
        pLight->m_aDirection[3] = 0.0f;
        fRange = std::max(fRange, pLight->GetRange());
    }
    // The engine instance gets the largest range among the lights found, or 0 when none was.
    if (pEngine)
        pEngine->m_fLightRadius = fRange;
    // Cleared only after the loop, because every light in it still has to see the old value to be
    // switched back on.
    m_bSwitchedOff = false;
}
