/*
 * Sprays water along a polyline and keeps water volumes out of the world's cells. For the spray,
 * Reset measures the polyline's segments once, and Update then spends a timer and asks
 * RandomPointOnPolyline for each spot, weighted by those lengths. The water level object unlinks
 * itself around the base class calls and unlinks another instance when an event names it.
 */
#include "game/fx/water/FxWaterObjects.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/fx/FxManager.h"
#include "game/fx/water/FxWaterSplash.h"

#include <cmath>

namespace
{
constexpr uint32_t kInstanceSlotMask = 0xFFFFFF;
constexpr float kSpraySizeMin = 1.5f;
constexpr float kSpraySizeRange = 1.5f;
constexpr int32_t kSprayDrops = 2;
constexpr int32_t kSprayJets = 2;
constexpr float kSprayTimeScale = 1.0f;
constexpr float kSpraySpread = 0.5f;
} // namespace

// The length array doubles as the ready flag: it is dropped first, so a missing polyline leaves it
// null and Update does nothing. Lengths are not measured again later, so a changed polyline needs
// another Reset. The zero timer makes the first Update spray at once.
void CFX_Instance_WaterSplash::Reset()
{
    m_fTotalLength = 0.0f;
    m_pSegmentLengths.reset();
    m_fTimer = 0.0f;
    const SPolyline* pLine = m_pPolyline;
    if (!pLine || pLine->m_nPointCount <= 0 || !pLine->m_pPoints)
    {
        LogPrintf("Water splash object %d: no polyline, it stays idle\n", m_nId);
        if (AreMessageBoxesEnabled())
            MessageBoxPrintf("Pas de polyline sur Instance Water Splash");
        return;
    }
    const int32_t nPoints = pLine->m_nPointCount;
    m_pSegmentLengths = std::make_unique<float[]>(size_t(nPoints));
    for (int32_t i = 0; i + 1 < nPoints; ++i)
    {
        const float* a = pLine->Point(i);
        const float* b = pLine->Point(i + 1);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        m_pSegmentLengths[size_t(i)] = std::sqrt(dx * dx + dy * dy + dz * dz);
        m_fTotalLength += m_pSegmentLengths[size_t(i)];
    }
}

SVec3 CFX_Instance_WaterSplash::RandomPointOnPolyline() const
{
    const SPolyline* pLine = m_pPolyline;
    if (!pLine || !m_pSegmentLengths || pLine->m_nPointCount <= 0)
        return m_vPosition;
    const int32_t nSegments = pLine->m_nPointCount - 1;
    // Walks the drawn distance along the segments. With lengths 100 and 300 and a draw of 0.5, d
    // is 200; the first segment takes 100 and the point lies a third of the way along the second.
    float d = RandomFloat() * m_fTotalLength;
    for (int32_t i = 0; i < nSegments; ++i)
    {
        const float fLength = m_pSegmentLengths[size_t(i)];
        if (d > fLength)
        {
            d -= fLength;
            continue;
        }
        const float* a = pLine->Point(i);
        const float* b = pLine->Point(i + 1);
        const float t = fLength > 0.0f ? d / fLength : 0.0f;
        return SVec3(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
    }
    const float* pEnd = pLine->Point(nSegments);
    return SVec3(pEnd[0], pEnd[1], pEnd[2]);
}

void CFX_Instance_WaterSplash::Update()
{
    if (!m_pPolyline || !m_pSegmentLengths)
        return;
    m_fTimer -= CFxManager::Get().GetUnpausedFrameTime();
    if (m_fTimer > 0.0f)
        return;
    // Set to the full period without carrying the overshoot, so a long frame gives one round, not
    // several.
    m_fTimer = kSprayPeriod;
    // A polyline of 250 units gets 2 spots a round, and one shorter than 96 gets none.
    const int32_t nSpots = int32_t(m_fTotalLength / kSprayStep);
    for (int32_t n = 0; n < nSpots; ++n)
    {
        const SVec3 Q = RandomPointOnPolyline();
        const float aQ[3] = {Q.x, Q.y, Q.z};
        // A spot out of view is dropped, not drawn again elsewhere, so a partly visible polyline
        // sprays less.
        if (!(GetSphereViewMask(aQ, kSeenRadius) & 1u))
            continue;
        SpawnWaterSpray(Q, RandomFloat() * kSpraySizeRange + kSpraySizeMin, kSprayDrops, kSprayJets, kSprayTimeScale,
                        kSpraySpread, 0.0f, kDropTexture);
    }
}

void CFX_WaterLevelInstance::StopAnimation()
{
    CInstance_Game::StopAnimation();
    UnlinkFromCell();
}

void CFX_WaterLevelInstance::Update()
{
    UnlinkFromCell();
    CInstance_Game::Update();
}

bool CFX_WaterLevelInstance::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kEventHideHeightInstance)
        return CInstance_Game::HandleMessage(pEvent);
    // The slot is the low 24 bits of the argument: 0x05000012 names slot 18.
    const int32_t nSlot = int32_t(uint32_t(pEvent->m_aArgs[1]) & kInstanceSlotMask);
    CKelvarInstance* pShown = pEvent->m_nArgCount > 1 && g_pKelvarWorld ? g_pKelvarWorld->GetInstance(nSlot) : nullptr;
    if (pShown)
        pShown->UnlinkFromCell();
    else
        LogPrintf("Water level object %d: event %u names no instance (slot %d), ignored\n", m_nId, pEvent->m_nId,
                  nSlot);
    return false;
}
