// Skinned instance playback clock. The playing animation is described by the clock time at which it stood
// at its start (m_fAnimOrigin) and a speed; its position is worked out from the clock when asked for.
// The clock is the frame context's game time, or its real time when m_bUseGameTime is false.
#include <cmath>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/Rasterizer.h"

bool CInstance_Polygonal::HasAnimation(int32_t nAnim) const
{
    if (m_pSkin && nAnim >= -1 && nAnim < m_pSkin->m_nAnimCount)
        return true;
    return m_pMocap && nAnim >= 1000 && nAnim - 1000 < m_pMocap->m_nAnimCount;
}

float CInstance_Polygonal::GetAnimDuration(int32_t nAnim) const
{
    if (nAnim > 999)
    {
        if (!m_pMocap || !m_pMocap->m_pDurations || nAnim - 1000 >= m_pMocap->m_nAnimCount)
            return 0.0f;
        return m_pMocap->m_pDurations[nAnim - 1000];
    }
    if (nAnim < 0 || !m_pSkin || !m_pSkin->m_pAnims || nAnim >= m_pSkin->m_nAnimCount)
        return 0.0f;
    return static_cast<float>(m_pSkin->m_pAnims[nAnim].m_nDuration) * (1.0f / 4096.0f);
}

int32_t CInstance_Polygonal::GetKeyLength(int32_t nAnim) const
{
    if (nAnim < 0 || !m_pSkin || !m_pSkin->m_pAnims || nAnim >= m_pSkin->m_nAnimCount)
        return 0;
    return m_pSkin->m_pAnims[nAnim].m_nKeyLength;
}

void CInstance_Polygonal::SetAnimSpeed(float fSpeed)
{
    m_fAnimSpeed = fSpeed;
    m_fQueuedSpeed = fSpeed;
}

float CInstance_Polygonal::GetPlayLength(int32_t nAnim) const
{
    if (!HasAnimation(nAnim))
        return -1.0f;
    const float fDuration = GetAnimDuration(nAnim);
    // An empty animation (id -1 among them) lasts 0 at any speed rather than 0/0.
    if (fDuration == 0.0f)
        return 0.0f;
    return fDuration / m_fAnimSpeed;
}

float CInstance_Polygonal::GetClock() const
{
    if (!g_pRasterizer)
        return 0.0f;
    return m_bUseGameTime ? g_pRasterizer->m_fGameTime : g_pRasterizer->m_fRealTime;
}

float CInstance_Polygonal::GetElapsed() const
{
    const float fSince = GetClock() - m_fAnimOrigin;
    // The period of a stopped or empty animation is 0 or infinite: the time since the origin is the answer.
    const float fPeriod = m_fAnimSpeed != 0.0f ? GetAnimDuration(m_nAnim) / m_fAnimSpeed : 0.0f;
    if (fPeriod == 0.0f || !std::isfinite(fPeriod))
        return fSince;
    return fPeriod * (fSince / fPeriod);
}

void CInstance_Polygonal::SetPhase(float fPhase)
{
    const float fDuration = GetAnimDuration(m_nAnim);
    if (m_fAnimSpeed == 0.0f)
    {
        // A stopped animation holds its position in m_fAnimTime; the origin would be infinitely far.
        m_fAnimTime = fDuration * fPhase;
        return;
    }
    m_fAnimOrigin = GetClock() - (fDuration / m_fAnimSpeed) * fPhase;
}
