/*
 * Measures and draws, frame by frame, how punctually a replicated character's states reach a peer
 * that does not simulate it. ReceiveTimedState only notes the latest arrival; the next Update
 * turns that note into curve samples, clears it and draws the curves over the character. The two
 * curve sets are borrowed from DebugCurvePool while the character projects inside the viewport,
 * and given back when Update finds it outside or simulated here, or on deactivation. LayoutCurves
 * computes the rectangles without drawing them.
 */
#include "game/entities/entity/NetworkStat.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/DebugCurvePool.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/entities/session/MainGameValues.h"

#include <algorithm>
#include <cmath>

class CGameComponent_NetworkStat::CDrawClass : public CGC_DrawInterface
{
public:
    void Reset() override
    {
        m_bPacket = m_bLate = 0;
        m_fClockDiff = 0.0f;
        m_pPackets = m_pClock = nullptr;
    }
    void Deactivate() override { Release(); }

    int32_t ReceiveTimedState(const void*, int32_t, float fTimeStamp) override
    {
        m_bPacket = 1;
        // A state stamped before the interpolation point is late. At clock 10.00 with an
        // interpolation time of 0.10 the point is 9.90, so a stamp of 9.85 gives a difference of
        // -0.05 and sets m_bLate. Of several states in one frame only the last one's values
        // remain.
        const float fPoint = GetEngineClockTime() - CEntityDataManager::GetInterpolationTime();
        m_fClockDiff = fTimeStamp - fPoint;
        m_bLate = fPoint > fTimeStamp ? 1 : 0;
        return 0;
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !MainGameIsNetworkDebugDisplay())
            return;
        if (pEntity->IsSimulatedHere())
        {
            Release();
            return;
        }
        EnsureCurves(*pEntity);
        // m_bLate is set only together with m_bPacket, so a frame without a state gets the on-time
        // colour for its zero clock sample.
        const uint32_t nColour = m_bLate ? kColourLate : kColourOnTime;
        const float fNow = GetEngineClockTime();
        if (m_bPacket)
        {
            if (m_pPackets)
                DebugCurvePool::AddSample(*m_pPackets, fNow, 1.0f, nColour);
            if (m_pClock)
                DebugCurvePool::AddSample(*m_pClock, fNow, m_fClockDiff, kColourWhite);
        }
        else if (m_pClock)
            DebugCurvePool::AddSample(*m_pClock, fNow, 0.0f, nColour);
        // Cleared together once sampled, so that a state is counted in one frame only.
        m_bPacket = m_bLate = 0;
        if (m_pPackets)
            DebugCurvePool::UpdateCurves(*m_pPackets);
        if (m_pClock)
            DebugCurvePool::UpdateCurves(*m_pClock);
        for (const SDebugCurveSet* pSet : {m_pPackets, m_pClock})
            if (pSet)
                DrawCurves(*pSet, fNow);
    }

    SDebugCurveSet* m_pPackets = nullptr;
    SDebugCurveSet* m_pClock = nullptr;

private:
    // The set over its character on the debug screen.
    static void DrawCurves(const SDebugCurveSet& set, float fNow)
    {
        // Shared by all components: each layout is drawn before the next call overwrites it.
        static CGameComponent_NetworkStat::SStatRect s_aRects[kMaxStatRects]; // main thread
        const int32_t n = LayoutCurves(set, fNow, s_aRects, kMaxStatRects);
        for (int32_t i = 0; i < n; ++i)
        {
            const CGameComponent_NetworkStat::SStatRect& r = s_aRects[i];
            const SFxScreenCorner aQuad[4] = {{r.fLeft, r.fTop, 0.0f, 0.0f, 0.0f, r.nColour},
                                              {r.fRight, r.fTop, 0.0f, 1.0f, 0.0f, r.nColour},
                                              {r.fRight, r.fBottom, 0.0f, 1.0f, 1.0f, r.nColour},
                                              {r.fLeft, r.fBottom, 0.0f, 0.0f, 1.0f, r.nColour}};
            DrawScreenQuad(aQuad, 0, 0, e_GameLayer_Screen2D, 1, 0);
        }
    }

    void EnsureCurves(CGameEntity& entity)
    {
        SEntityPosition at;
        entity.GetPosition(&at);
        const float p[3] = {at.x, at.y, at.z};
        float v[3] = {-1.0f, -1.0f, 0.0f};
        CKelvarCamera::ProjectToViewport(0, p, v);
        // Written as a negated "inside" test so that a NaN coordinate also counts as off screen,
        // as do the -1 start values if the projection leaves them alone.
        if (!(v[0] >= 0.0f && v[0] <= 1.0f && v[1] >= 0.0f && v[1] <= 1.0f))
        {
            Release();
            return;
        }
        // Take may yield null; the pointer then stays null and the next Update tries again. The
        // two sets are independent, so one can be shown without the other.
        if (!m_pPackets && (m_pPackets = DebugCurvePool::Take()) != nullptr)
        {
            m_pPackets->pName = "Network packets";
            m_pPackets->abDisplay[0] = m_pPackets->abDisplay[1] = m_pPackets->abDisplay[2] = 0;
        }
        if (!m_pClock && (m_pClock = DebugCurvePool::Take()) != nullptr)
        {
            m_pClock->pName = "ClockTime diff";
            m_pClock->abDisplay[0] = 0;
        }
        if (m_pPackets)
            m_pPackets->aScreen[0] = v[0], m_pPackets->aScreen[1] = v[1];
        // The clock panel starts 0.1 below the packet panel; with a panel height of 0.05 that
        // leaves a gap of 0.05 between them.
        if (m_pClock)
            m_pClock->aScreen[0] = v[0], m_pClock->aScreen[1] = v[1] + 0.1f;
    }
    void Release()
    {
        DebugCurvePool::Give(m_pPackets);
        DebugCurvePool::Give(m_pClock);
        m_pPackets = m_pClock = nullptr;
    }

    uint8_t m_bPacket = 0;
    uint8_t m_bLate = 0;
    float m_fClockDiff = 0.0f; // seconds
};

int32_t CGameComponent_NetworkStat::LayoutCurves(const SDebugCurveSet& set, float fNow, SStatRect* pOut, int32_t nMax)
{
    if (!pOut || nMax <= 0 || !std::isfinite(fNow))
        return 0;
    const float x0 = set.aScreen[0], y0 = set.aScreen[1];
    const float fBottom = y0 + kPanelHeight;
    int32_t n = 0;
    pOut[n++] = {x0, y0, x0 + kPanelWidth, fBottom, kPanelColour};
    const CDebugCurves::SCurve& curve = set.curves.m_aCurves[0];
    const int32_t nSamples = DebugCurvePool::GetSampleCount(set);
    const float fRange = curve.m_fMax - curve.m_fMin;
    for (int32_t k = 0; k < nSamples && n < nMax; ++k)
    {
        // Walks the ring backwards from the newest sample; adding kSamples keeps the dividend from
        // going negative. In a ring of 8 with the newest at 2, k = 3 gives (2 - 3 + 8) % 8 = 7.
        const int32_t i = (curve.m_nSampleIndex - k + CDebugCurves::kSamples) % CDebugCurves::kSamples;
        const CDebugCurves::SSample& sample = curve.m_aSamples[i];
        const float fAge = fNow - sample.m_fX;
        if (!(fAge <= kShownSeconds)) // older ones (and any that is not a number) are off the panel
            break;
        // Skipped rather than ending the walk, since older samples behind it may still be
        // drawable.
        if (fAge < 0.0f || !std::isfinite(sample.m_fY))
            continue;
        const float fShare = fRange > 0.0f ? std::clamp((sample.m_fY - curve.m_fMin) / fRange, 0.0f, 1.0f) : 1.0f;
        // An age of 0.5 s out of 2 s puts the bar's right edge at three quarters of the panel, x0
        // + 0.09.
        const float fRight = x0 + kPanelWidth * (1.0f - fAge / kShownSeconds);
        pOut[n++] = {fRight - kBarWidth, fBottom - kPanelHeight * fShare, fRight, fBottom, uint32_t(sample.m_nTag)};
    }
    return n;
}

// The draw half is a CDrawClass from here on, which the static_casts in the two getters rely on.
CGameComponent_NetworkStat::CGameComponent_NetworkStat()
    : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass)
{
}

SDebugCurveSet* CGameComponent_NetworkStat::GetPacketCurves() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_pPackets;
}

SDebugCurveSet* CGameComponent_NetworkStat::GetClockCurves() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_pClock;
}
