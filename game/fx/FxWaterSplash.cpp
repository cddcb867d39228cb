/*
 * Records water splashes and spawns the ripple rings that go with them. A splash overwrites the
 * last-splash record and raises a counter; a ring is an oriented sprite from the current particle
 * pool, which WaterRingUpdate grows and fades. A large impact combines both with a camera shake,
 * and a bubble trail turns elapsed frame time into small splashes.
 */
#include "game/fx/FxWaterSplash.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/FxExplosions.h"
#include "game/fx/FxManager.h"
#include "game/fx/FxParticles.h"

namespace
{
SWaterSplashFx s_LastWaterSplash; // main thread
int32_t s_nWaterSplashes = 0;     // main thread

constexpr int32_t kWaterRingTexture = 0x1001c;
constexpr uint32_t kWaterSplashGrey = 0xFF808080u;

struct SWaterRing
{
    float fGrowth; // units a second
    float fScale;
};
} // namespace

void SpawnWaterSplashFx(const SVec3& vAt, uint32_t nColour, float fSize, float fStrength)
{
    s_LastWaterSplash = SWaterSplashFx{vAt, nColour, fSize, fStrength};
    ++s_nWaterSplashes;
}

const SWaterSplashFx& GetLastWaterSplashFx()
{
    return s_LastWaterSplash;
}

int32_t GetWaterSplashFxCount()
{
    return s_nWaterSplashes;
}

void ClearWaterSplashFx()
{
    s_LastWaterSplash = SWaterSplashFx{};
    s_nWaterSplashes = 0;
}

void SpawnWaterRippleRings(const SVec3& P, float fScale, int32_t nTexture)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // Both rings grow by about 200 units at scale 1, from 15 to 215, but the second does it in
    // half the time and so runs ahead of the first.
    const float aLife[2] = {1.0f, 0.5f}, aGrowth[2] = {200.0f, 400.0f};
    for (int32_t n = 0; n < 2; ++n)
    {
        // Without a pool or a free sprite the ring is skipped and nothing is reported.
        SFxOrientedSprite* p = pPool ? pPool->AllocOrientedSprite() : nullptr;
        if (!p)
            continue;
        p->m_fLife = aLife[n];
        *FxPayload<SWaterRing>(p) = {aGrowth[n], fScale};
        // The upward normal lays the ring flat, half a unit above the given point.
        p->m_vPos[0] = P.x, p->m_vPos[1] = P.y + 0.5f, p->m_vPos[2] = P.z;
        p->m_vNormal[0] = 0.0f, p->m_vNormal[1] = 1.0f, p->m_vNormal[2] = 0.0f;
        p->m_nAngle = RandomInt(512);
        p->m_nTexture = nTexture;
        p->m_fSize = 15.0f * fScale;
        p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = 128;
        p->m_nTransparency = 5;
        p->m_nUVMode = 0;
        p->m_nBlendMode = 1;
        p->m_fFadeDist = 30.0f;
        p->m_pfnUpdate = &WaterRingUpdate;
    }
}

void WaterRingUpdate(SFxOrientedSprite* p)
{
    const float r = p->m_fAgeRatio;
    // Halfway through its life the ring has alpha 90 and grey 64. The age ratio has to stay within
    // 0-1 for the byte casts to hold.
    p->m_Color[3] = uint8_t((1.0f - r) * 180.0f);
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = uint8_t((1.0f - r) * 128.0f);
    const SWaterRing* pRing = FxPayload<SWaterRing>(p);
    p->m_fSize += CFxManager::Get().GetUnpausedFrameTime() * pRing->fGrowth * pRing->fScale;
}

void SpawnLargeWaterImpact(const SVec3& P)
{
    // Three points around the impact and the impact point itself. The centre comes last, so the
    // splash record ends up holding it, with size 10.
    const float aOffsets[4][3] = {{70.0f, 0.0f, -35.0f}, {-70.0f, 0.0f, -35.0f}, {0.0f, 0.0f, 70.0f}, {0.0f, 0.0f, 0.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const SVec3 Q(P.x + aOffsets[i][0], P.y + aOffsets[i][1], P.z + aOffsets[i][2]);
        SpawnWaterRippleRings(Q, 1.0f, kWaterRingTexture);
        // The outer points splash at 60%: sizes 3.6, 1.8 and 6 against 6, 3 and 10 at the centre.
        const float d = i < 3 ? 0.6f : 1.0f;
        const float aSizes[3] = {6.0f, 3.0f, 10.0f};
        for (const float fSize : aSizes)
            SpawnWaterSplashFx(Q, kWaterSplashGrey, fSize * d, 0.7f);
    }
    const float aAt[3] = {P.x, P.y, P.z};
    StartCameraShakeAt(0, 0.9f, 30.0f, aAt, 4000.0f);
}

void UpdateBubbleTrail(SBubbleTrail& trail, const SVec3& vAt, float fFrameTime)
{
    trail.fTimer -= fFrameTime;
    if (trail.fTimer > 0.0f)
        return;
    // The timer restarts at the full interval and drops any overshoot, so a call makes one bubble
    // at most, however long the frame was.
    trail.fTimer = SBubbleTrail::kBubbleInterval;
    ++trail.nBubbles;
    SpawnWaterSplashFx(vAt, 0x80FFFFFFu, SBubbleTrail::kBubbleSize, 0.2f);
}

void SpawnWaterBurst(const SVec3& vAt)
{
    SpawnWaterSplashFx(vAt, 0xC0FFFFFFu, 60.0f, 1.0f);
}
