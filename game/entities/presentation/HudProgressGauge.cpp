/*
 * Keeps a fixed pool of timed progress bars and turns each one in use into world sprites every
 * frame. An owner takes an index with TakeFree and calls Show each frame; Show restarts the
 * countdown through Start, and UpdatePool then counts down, places the bar against the current
 * camera and draws it, or frees it once its time is out. Show has to come between TakeFree and the
 * next UpdatePool, because a gauge with no time left is freed there. Camera, display switch and
 * drawing are reached through one shared view pointer.
 */
#include "game/entities/presentation/HudProgressGauge.h"

#include "engine/foundation/math/Angles.h"

#include <algorithm>
#include <cmath>

namespace
{
IHudProgressGaugeView* s_pView = nullptr; // main thread
constexpr uint32_t kBarGrey = 0x808080;
CHudProgressGauge s_aPool[CHudProgressGauge::kPoolSize]; // main thread
} // namespace

int32_t CHudProgressGauge::TakeFree()
{
    for (int32_t i = 0; i < kPoolSize; ++i)
        if (s_aPool[i].IsFree())
        {
            s_aPool[i].SetFree(false);
            return i;
        }
    return -1;
}

void CHudProgressGauge::Show(int32_t nGauge, const float* pAnchor, float fHeight, float fRatio, float /*fSpeed*/,
                             uint32_t nColour, int32_t nMode)
{
    // An index of -1 from a failed TakeFree, or a gauge already back in the pool, is ignored here.
    CHudProgressGauge* pGauge = GetPooled(nGauge);
    if (!pGauge || pGauge->IsFree())
        return;
    pGauge->Start(pAnchor, fHeight, fRatio, kShowTime, static_cast<int32_t>(nColour), nMode);
}

void CHudProgressGauge::UpdatePool(float fDt)
{
    // A gauge taken and not shown since goes back to the pool as well.
    for (CHudProgressGauge& gauge : s_aPool)
        if (!gauge.IsFree())
            gauge.Update(fDt);
}

CHudProgressGauge* CHudProgressGauge::GetPooled(int32_t nGauge)
{
    return nGauge >= 0 && nGauge < kPoolSize ? &s_aPool[nGauge] : nullptr;
}

void CHudProgressGauge::ResetPool()
{
    for (CHudProgressGauge& gauge : s_aPool)
        gauge = CHudProgressGauge();
}

void SetHudProgressGaugeView(IHudProgressGaugeView* pView)
{
    s_pView = pView;
}

IHudProgressGaugeView* GetHudProgressGaugeView()
{
    return s_pView;
}

void CHudProgressGauge::Start(const float* pSource, float fHeightOffset, float fProgress, float fDuration,
                              int32_t nValueA, int32_t nValueB)
{
    if (m_bFresh)
    {
        m_bFresh = false;
        m_nValueA = nValueA;
        m_nValueB = nValueB;
    }
    m_fHeightOffset = fHeightOffset;
    // Set before Place, which returns at once for a bar that is not tracking; a null source thus
    // keeps the last placement.
    m_bTracking = pSource != nullptr;
    if (pSource)
        for (int i = 0; i < 3; ++i)
            m_vSource[i] = pSource[i];
    Place();
    m_fProgress = std::clamp(fProgress, 0.0f, 1.0f);
    m_fRemaining = m_fTotal = fDuration;
}

void CHudProgressGauge::Update(float fDt)
{
    m_fRemaining -= fDt;
    if (m_bTracking)
        Place();
    if (m_fRemaining <= 0.0f)
        SetFree(true);
    else
        Draw();
}

void CHudProgressGauge::SetFree(bool bFree)
{
    m_bTracking = false;
    // Only the step from free to taken makes the bar fresh, so that the next Start stores its two
    // values and later ones leave them.
    if (m_bFree && !bFree)
        m_bFresh = true;
    m_bFree = bFree;
}

uint32_t CHudProgressGauge::GetAlpha() const
{
    if (!(m_fTotal > 0.0f) || m_fRemaining <= 0.0f)
        return 0;
    // With 0.084 of 0.1 seconds left this gives 214; the cap holds when more time remains than the
    // total.
    const float fAlpha = 255.0f * m_fRemaining / m_fTotal;
    return static_cast<uint32_t>(std::min(fAlpha, 255.0f));
}

void CHudProgressGauge::Place()
{
    float vCamera[3], vForward[3];
    if (!m_bTracking || !s_pView || !s_pView->GetCamera(vCamera, vForward))
        return;
    const float vRaised[3] = {m_vSource[0], m_vSource[1] + m_fHeightOffset, m_vSource[2]};
    float d[3] = {vRaised[0] - vCamera[0], vRaised[1] - vCamera[1], vRaised[2] - vCamera[2]};
    const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A camera exactly on the raised point has no direction, so the bar stays at that point.
    if (fLength > 0.0f)
        for (float& c : d)
            c /= fLength;
    for (int i = 0; i < 3; ++i)
        m_vPlacement[i] = vRaised[i] + d[i] * kDistanceBeyond;
    // Heading of the forward vector in the horizontal plane.
    Vector3 flat{vForward[0], 0.0f, vForward[2]};
    const float fFlat = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    if (fFlat > 0.0f)
    {
        flat.x /= fFlat;
        flat.z /= fFlat;
    }
    m_fRotation = HeadingFromDirection(flat) - kPi / 2.0f;
}

void CHudProgressGauge::Draw()
{
    float vCamera[3], vForward[3];
    if (!s_pView || !s_pView->IsWorldSignDisplayEnabled() || !s_pView->GetCamera(vCamera, vForward))
        return;
    const float w = 1.3f * m_fSize;
    SWorldSprite bar;
    for (int i = 0; i < 3; ++i)
        bar.m_vCentre[i] = m_vPlacement[i] + vForward[i] * (w / 2.0f);
    bar.m_fWidth = w;
    bar.m_fHeight = w / 4.0f;
    bar.m_fRotation = m_fRotation;
    bar.m_nColour = (GetAlpha() << 24) | kBarGrey;
    s_pView->DrawWorldSprite(bar);

    // The filled part keeps the bar's left end: narrower, its centre moved back along the bar's axis
    // (the heading m_fRotation), its texture range shortened alike.
    if (m_fProgress <= 0.0f)
        return;
    SWorldSprite fill = bar;
    // At progress 0.25 and the default size, w is 223.6 and the cut 167.7, so the fill is 55.9
    // wide and its centre moves back 83.85, which leaves both left ends together.
    const float fCut = w * (1.0f - m_fProgress);
    fill.m_fWidth = w * m_fProgress;
    fill.m_fU1 = m_fProgress;
    fill.m_vCentre[0] -= std::cos(m_fRotation) * fCut / 2.0f;
    fill.m_vCentre[2] -= std::sin(m_fRotation) * fCut / 2.0f;
    s_pView->DrawWorldSprite(fill);
}
