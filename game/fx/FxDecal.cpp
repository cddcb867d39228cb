/*
 * Keeps the decals in a fixed array whose first s_nFxDecals entries are live. Add appends until
 * the array is full and then overwrites the oldest entry in place, so from then on index order is
 * no longer age order.
 */
#include "game/fx/FxDecal.h"

#include "game/entities/session/GameSession.h"

#include <cmath>
#include <cstring>

namespace
{
SFxDecal s_aFxDecals[CFX_Decal::kMaxDecals]; // main thread
int32_t s_nFxDecals = 0;

// The game clock the decals age by: the session's level time, 0 without a session.
float FxDecalNow()
{
    const CGameSession* pSession = CGameSession::Get();
    return pSession ? pSession->GetLevelTime() : 0.0f;
}
} // namespace

void CFX_Decal::Add(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture, float fSize,
                    bool bLit, bool bFlipA, bool bFlipB, float fGrowthSpeed, float fGrowthTime, float fLifetime)
{
    if (!pPosition || !pNormal)
        return;
    int32_t nSlot = s_nFxDecals;
    if (s_nFxDecals < kMaxDecals)
        ++s_nFxDecals;
    else
    {
        // The strict comparison keeps the lowest index among decals of equal creation time.
        nSlot = 0;
        for (int32_t i = 1; i < kMaxDecals; ++i)
            if (s_aFxDecals[i].m_fCreation < s_aFxDecals[nSlot].m_fCreation)
                nSlot = i;
    }
    const float fNow = FxDecalNow();
    SFxDecal& d = s_aFxDecals[nSlot];
    std::memcpy(d.m_vPos, pPosition, sizeof(d.m_vPos));
    d.m_nTexture = nTexture;
    d.m_fSize = fSize;
    d.m_bLit = bLit ? 1 : 0;
    d.m_bFlipA = bFlipA ? 1 : 0;
    d.m_bFlipB = bFlipB ? 1 : 0;
    d.m_fGrowthSpeed = fGrowthSpeed;
    // Growth slows evenly to nothing at the end of the growth time: speed 2 over 4 seconds gives
    // -0.5 a second. A time of 0 or less gives no slowing and avoids the division.
    d.m_fGrowthDeceleration = fGrowthTime > 0.0f ? -fGrowthSpeed / fGrowthTime : 0.0f;
    d.m_fCreation = fNow;
    d.m_fExpiry = fNow + fLifetime;
    const float fLength = std::sqrt(pNormal[0] * pNormal[0] + pNormal[1] * pNormal[1] + pNormal[2] * pNormal[2]);
    // A zero-length normal is stored as it came, which avoids dividing by zero.
    for (int k = 0; k < 3; ++k)
        d.m_vNormal[k] = fLength > 0.0f ? pNormal[k] / fLength : pNormal[k];
    d.m_fAngle = fAngle;
}

void CFX_Decal::Clear()
{
    s_nFxDecals = 0;
}

int32_t CFX_Decal::GetCount()
{
    return s_nFxDecals;
}

const SFxDecal* CFX_Decal::GetDecal(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nFxDecals ? &s_aFxDecals[nIndex] : nullptr;
}
