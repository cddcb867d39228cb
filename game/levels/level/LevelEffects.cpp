#include "game/levels/level/LevelEffects.h"

namespace
{
CNoLevelEffects s_NoEffects;
ILevelEffects* s_pEffects = &s_NoEffects; // main thread
} // namespace

void SetLevelEffects(ILevelEffects* pEffects)
{
    s_pEffects = pEffects ? pEffects : &s_NoEffects;
}

ILevelEffects& GetLevelEffects()
{
    return *s_pEffects;
}

void CFxPositionTrail::AddPosition(const SVec3& vPosition, float fSeconds)
{
    m_fSinceKept += fSeconds > 0.0f ? fSeconds : 0.0f;
    if (m_nCount > 0 && m_fSinceKept < kInterval)
        return;
    m_fSinceKept = 0.0f;
    m_nFirst = (m_nFirst + kPositions - 1) % kPositions;
    m_aPositions[m_nFirst] = vPosition;
    if (m_nCount < kPositions)
        ++m_nCount;
}

const SVec3* CFxPositionTrail::GetPosition(int32_t n) const
{
    return n >= 0 && n < m_nCount ? &m_aPositions[(m_nFirst + n) % kPositions] : nullptr;
}

void CFxPositionTrail::Draw() const
{
    for (int32_t n = 0; n < m_nCount; ++n)
    {
        const float fLeft = 1.0f - float(n) / float(kPositions);
        GetLevelEffects().EmitSprite(kSpriteSize * fLeft, 0xFFFFFF, static_cast<uint8_t>(float(kAlpha) * fLeft),
                                     *GetPosition(n), kTexture);
    }
}

void CFxPositionTrail::Reset()
{
    m_nFirst = 0;
    m_nCount = 0;
    m_fSinceKept = 0.0f;
}
