/*
 * Builds water effects out of pooled sprites: flat rings, flying drops and a ripple. Each basic
 * spawn function takes a sprite from the current pool, keeps its private state in the sprite's
 * payload and installs the update callback that later animates it; the impact functions only
 * combine these. When the pool is missing or full, the sprites it cannot give are skipped and the
 * effect gets thinner. DrawWaterRippleNow is the exception, drawing directly without a pool
 * sprite.
 */
#include "game/fx/water/FxWaterSplash.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameSounds.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kWaterRingTexture = 0x1001c;
constexpr int32_t kDefaultRingTexture = 0x10019;
constexpr uint32_t kWaterSplashGrey = 0xFF808080u;
constexpr float kColumnSpread = 0.1f;
constexpr float kColumnSpin = 250.0f; // 512ths of a turn, the column's drops do not spin
constexpr int32_t kLargeImpactSound = 14;
constexpr float kImpactSoundMinDistance = 1000.0f;
constexpr float kImpactSoundAttenuation = 1.5f;

// Payload of a ring. SpawnWaterRippleRings writes it and WaterRingUpdate reads it back as the same
// type, so the two must change together.
struct SWaterRing
{
    float fGrowth; // units a second
    float fScale;
};

// A spray or column drop.
struct SWaterDrop
{
    float vVelocity[3];  // units a second at time scale 1
    float fSurface;      // the water surface's height, where the drop was made
    // AddWaterDrop sets both to the same value, so a drop keeps its size unless its creator
    // changes one of them.
    float fStartSize, fEndSize;
    float fTimeScale;    // scales motion and gravity
    float fSpin;         // accumulator, 512ths of a turn
    float fSpinSpeed;    // 512ths of a turn a second
    uint8_t aBase[3];    // red, green, blue
};
constexpr float kSpraySpeedUnit = 400.0f;
constexpr float kSpraySizeUnit = 30.0f;
constexpr float kSprayBaseSize = 30.0f;
constexpr float kSprayDropSizeFactor = 0.7f;
constexpr float kSprayLife = 4.0f;          // seconds; the drops die at the surface long before
constexpr float kSprayGravity = 1020.0f;    // units a second squared
constexpr float kSprayFadeSpeed = -380.0f;  // falling speed at which a drop has faded out
constexpr float kSprayLift = 0.4f;          // a drop's centre stays this share of its size above the surface
constexpr int32_t kWaterRippleBlendMode = 3; // the deferred scene's water layer
constexpr float kRippleFadeIn = 0.3f;        // share of a ripple's life

// A direction about straight up, each axis drawn within the spread (three draws in this order: x, y, z),
// made unit length.
void RandomUpDirection(float fSpread, float (&D)[3])
{
    // Only y is centred on 1. A spread of 0.1 keeps y between 0.9 and 1.1, close to vertical; the
    // impacts' 1.5 lets y range from -0.5 to 2.5, so some jets point below the horizontal.
    D[0] = RandomFloat() * 2.0f * fSpread - fSpread;
    D[1] = RandomFloat() * 2.0f * fSpread - fSpread + 1.0f;
    D[2] = RandomFloat() * 2.0f * fSpread - fSpread;
    const float fLength = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    for (float& f : D)
        f = fLength > 0.0f ? f / fLength : 0.0f;
}

// Drop u (0 the fastest and largest, towards 1 the slowest) of a jet along D from P: its speed and size
// grow with fSize, its size scaled by fSizeFactor; it carries its colour, half opaque, and falls back to
// the surface at P. Null when the pool is full. The caller sets its spin.
SWaterDrop* AddWaterDrop(CFxParticles& pool, const SVec3& P, float u, float fSize, const float (&D)[3],
                         int32_t nTexture, const uint8_t (&aColour)[3], float fSizeFactor, float fTimeScale)
{
    SFxSprite* p = pool.AllocSprite();
    if (!p)
        return nullptr;
    p->m_fLife = kSprayLife;
    p->m_nTexture = nTexture;
    p->m_Color[0] = aColour[0], p->m_Color[1] = aColour[1], p->m_Color[2] = aColour[2];
    p->m_Color[3] = 128;
    p->m_nTransparency = 5;
    p->m_nUVMode = RandomInt(2) ? 2 : 0;
    p->m_vPos[0] = P.x, p->m_vPos[1] = P.y, p->m_vPos[2] = P.z;
    SWaterDrop* pDrop = FxPayload<SWaterDrop>(p);
    // Speed rises with u while size falls. Drop 0 has no speed of its own and is the largest; at
    // fSize 1.5 along a vertical D, u 0.5 gives 300 units a second and, with size factor 0.7, a
    // size of (22.5 + 30 + 1.5) * 0.7 = 37.8.
    for (int32_t k = 0; k < 3; ++k)
        pDrop->vVelocity[k] = u * kSpraySpeedUnit * fSize * D[k];
    pDrop->fSurface = P.y;
    pDrop->fTimeScale = fTimeScale;
    pDrop->fStartSize = pDrop->fEndSize = ((1.0f - u) * kSpraySizeUnit * fSize + kSprayBaseSize + fSize) * fSizeFactor;
    p->m_fSize = pDrop->fStartSize;
    // The base colour is kept apart because WaterSprayUpdate rewrites m_Color every frame; dimming
    // the previous result instead would compound. aColour is a reference to an array, so sizeof
    // gives its 3 bytes, not a pointer's size.
    std::memcpy(pDrop->aBase, aColour, sizeof(aColour));
    p->m_pfnUpdate = &WaterSprayUpdate;
    return pDrop;
}
} // namespace

void SpawnWaterSplashFx(const SVec3& P, uint32_t nColour, float fSize, float fTimeScale)
{
    SpawnWaterRippleRings(P, fSize, -1);
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    // Takes red, green and blue from the low 24 bits. The top byte is ignored, as drops start at
    // alpha 128 whatever the colour says.
    const uint8_t aColour[3] = {uint8_t(nColour >> 16), uint8_t(nColour >> 8), uint8_t(nColour)};
    // One direction for the whole column.
    float D[3];
    RandomUpDirection(kColumnSpread, D);
    for (int32_t i = 0; i < kWaterColumnDrops; ++i)
        if (SWaterDrop* pDrop = AddWaterDrop(*pPool, P, float(i) / float(kWaterColumnDrops), fSize, D,
                                             kWaterColumnTexture, aColour, 1.0f, fTimeScale))
        {
            // With no spin speed, WaterSprayUpdate writes the same angle each frame, so the whole
            // column keeps one orientation.
            pDrop->fSpin = kColumnSpin;
            pDrop->fSpinSpeed = 0.0f;
        }
}

void SpawnWaterRippleRings(const SVec3& P, float fScale, int32_t nTexture)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // The second ring lives half as long and grows twice as fast, so both gain 200 * fScale over
    // their life: at scale 2 each goes from 30 to about 430, one in 1 s, the other in 0.5 s.
    const float aLife[2] = {1.0f, 0.5f}, aGrowth[2] = {200.0f, 400.0f};
    for (int32_t n = 0; n < 2; ++n)
    {
        SFxOrientedSprite* p = pPool ? pPool->AllocOrientedSprite() : nullptr;
        if (!p)
            continue;
        p->m_fLife = aLife[n];
        *FxPayload<SWaterRing>(p) = {aGrowth[n], fScale};
        // Raised half a unit so that the flat ring does not lie exactly in the plane of P.
        p->m_vPos[0] = P.x, p->m_vPos[1] = P.y + 0.5f, p->m_vPos[2] = P.z;
        p->m_vNormal[0] = 0.0f, p->m_vNormal[1] = 1.0f, p->m_vNormal[2] = 0.0f;
        p->m_nAngle = RandomInt(512);
        p->m_nTexture = nTexture == -1 ? kDefaultRingTexture : nTexture;
        p->m_fSize = 15.0f * fScale;
        p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = 128;
        p->m_nTransparency = 5;
        p->m_nUVMode = 0;
        p->m_nBlendMode = 1;
        p->m_fFadeDist = 30.0f;
        p->m_pfnUpdate = &WaterRingUpdate;
    }
}

// Alpha and grey fall in a straight line with age, to 90 and 64 at half life. The size is
// accumulated from frame time, not derived from the age ratio, so this must run exactly once a
// frame.
void WaterRingUpdate(SFxOrientedSprite* p)
{
    const float r = p->m_fAgeRatio;
    p->m_Color[3] = uint8_t((1.0f - r) * 180.0f);
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = uint8_t((1.0f - r) * 128.0f);
    const SWaterRing* pRing = FxPayload<SWaterRing>(p);
    p->m_fSize += CFxManager::Get().GetUnpausedFrameTime() * pRing->fGrowth * pRing->fScale;
}

// Makes nJets * nDrops drops; note that the drop count comes before the jet count. Each jet draws
// its own direction and its drops share it, spread along it by their different speeds.
void SpawnWaterSpray(const SVec3& P, float fSize, int32_t nDrops, int32_t nJets, float fTimeScale, float fSpread,
                     float fSpin, int32_t nTexture)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || nDrops <= 0)
        return;
    const int32_t nDropTexture = nTexture == -1 ? kDefaultSprayTexture : nTexture;
    constexpr uint8_t kGrey[3] = {128, 128, 128};
    for (int32_t nJet = 0; nJet < nJets; ++nJet)
    {
        float D[3];
        RandomUpDirection(fSpread, D);
        for (int32_t j = 0; j < nDrops; ++j)
            if (SWaterDrop* pDrop = AddWaterDrop(*pPool, P, float(j) / float(nDrops), fSize, D, nDropTexture, kGrey,
                                                 kSprayDropSizeFactor, fTimeScale))
            {
                // The start angle is random even when fSpin is 0; the drop then simply keeps it.
                pDrop->fSpin = float(RandomInt(513));
                pDrop->fSpinSpeed = fSpin;
            }
    }
}

// The order matters: the drop is lifted and faded from its state before this frame's motion, then
// moved, then tested for its end.
void WaterSprayUpdate(SFxSprite* p)
{
    SWaterDrop* pDrop = FxPayload<SWaterDrop>(p);
    const float dt = CFxManager::Get().GetUnpausedFrameTime();
    p->m_fSize = pDrop->fStartSize + (pDrop->fEndSize - pDrop->fStartSize) * p->m_fAgeRatio;
    // A drop is made with its centre on the surface, so this lifts it at once, and a falling drop
    // is held up here again each frame. One of size 37.8 is held about 15 above the surface, while
    // at 60 frames a second it falls at most about 6 a frame before it has faded, so it normally
    // ends by fading and not by crossing the surface.
    const float fLowest = pDrop->fSurface + kSprayLift * p->m_fSize;
    if (p->m_vPos[1] < fLowest)
        p->m_vPos[1] = fLowest;
    int32_t nAlpha = 128;
    const float fVy = pDrop->vVelocity[1];
    // Full alpha while rising, then less as the fall speeds up: at -190 it is 0.5 * 128 = 64, and
    // past -380 it is 0, which ends the drop below.
    if (fVy < 0.0f)
        nAlpha = fVy < kSprayFadeSpeed ? 0 : int32_t((1.0f - fVy / kSprayFadeSpeed) * 128.0f);
    p->m_Color[3] = uint8_t(nAlpha);
    for (int32_t k = 0; k < 3; ++k)
        p->m_Color[k] = uint8_t(int32_t(pDrop->aBase[k]) * nAlpha / 128);
    // Gravity and motion share the scaled step, so a time scale of 0.7 flies the same arc more
    // slowly. The spin below uses plain dt and is not slowed.
    const float fStep = dt * pDrop->fTimeScale;
    pDrop->vVelocity[1] -= kSprayGravity * fStep;
    for (int32_t k = 0; k < 3; ++k)
        p->m_vPos[k] += pDrop->vVelocity[k] * fStep;
    if (p->m_vPos[1] < pDrop->fSurface || nAlpha == 0)
        p->m_fLife = 0.0f;
    pDrop->fSpin += dt * pDrop->fSpinSpeed;
    p->m_nAngle = int32_t(pDrop->fSpin);
}

void SpawnSmallWaterSplash(const SVec3& P, int32_t nRingTexture)
{
    SpawnWaterRippleRings(P, 2.0f, nRingTexture);
    SpawnWaterSpray(P, 1.5f, 5, 1, 1.0f, 0.5f, 0.0f, -1);
}

// The payload is a bare float holding the start size, which WaterRippleUpdate needs because it
// recomputes the size from it every frame.
void SpawnWaterRipple(const SVec3& P, float fSize, float fLife)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxOrientedSprite* p = pPool ? pPool->AllocOrientedSprite() : nullptr;
    if (!p)
        return;
    p->m_fLife = fLife;
    p->m_vPos[0] = P.x, p->m_vPos[1] = P.y, p->m_vPos[2] = P.z;
    p->m_fSize = fSize;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 128;
    p->m_Color[3] = 255;
    p->m_nAngle = 0;
    p->m_nTexture = kWaterRippleTexture;
    p->m_nUVMode = 0;
    p->m_nBlendMode = kWaterRippleBlendMode;
    p->m_vNormal[0] = 0.0f, p->m_vNormal[1] = 1.0f, p->m_vNormal[2] = 0.0f;
    p->m_nTransparency = 4;
    *FxPayload<float>(p) = fSize;
    p->m_pfnUpdate = &WaterRippleUpdate;
}

void WaterRippleUpdate(SFxOrientedSprite* p)
{
    const float r = p->m_fAgeRatio;
    // Rises to 255 at 0.3 of the life, then falls to 0 at its end; it is about 127 at both 0.15
    // and 0.65. The size meanwhile grows from one to two times the start size.
    const float fAlpha = r < kRippleFadeIn ? 255.0f * r / kRippleFadeIn : 255.0f * (1.0f - r) / (1.0f - kRippleFadeIn);
    p->m_Color[3] = uint8_t(fAlpha);
    p->m_fSize = *FxPayload<float>(p) * (1.0f + r);
}

// Looks like a pooled ripple at full alpha but has no life, growth or fade, so a caller that wants
// it to persist must call this every frame and vary fSize itself.
DynamicDraw* DrawWaterRippleNow(const SVec3& P, float fSize)
{
    CFxOrientedDesc d;
    CFxOrientedDesc::Init(&d);
    d.m_vPos[0] = P.x, d.m_vPos[1] = P.y, d.m_vPos[2] = P.z;
    d.m_Color[0] = d.m_Color[1] = d.m_Color[2] = 128;
    d.m_Color[3] = 255;
    d.m_nAngle = 0;
    d.m_fSize = fSize;
    d.m_nTexture = kWaterRippleTexture;
    d.m_nUVMode = 0;
    d.m_nTransparency = 4;
    d.m_nBlendMode = kWaterRippleBlendMode;
    d.m_vNormal[0] = 0.0f, d.m_vNormal[1] = 1.0f, d.m_vNormal[2] = 0.0f;
    return CFxOrientedDesc::Draw(&d);
}

void SpawnKeyWaterEffects(const float* P)
{
    if (!P)
        return;
    SVec3 Q(P[0], P[1], P[2]);
    // The effects sit at the water level found for the point, not at the height passed in.
    Q.y = GetWaterLevelAt(Q);
    SpawnWaterSpray(Q, 2.5f, 10, 6, 1.0f, 0.5f, 0.0f, -1);
    SpawnWaterRippleRings(Q, 2.5f, -1);
    // This call adds two rings of its own at scale 2, on top of the two at 2.5 above.
    SpawnWaterSplashFx(Q, kWaterSplashGrey, 2.0f, 1.0f);
}

// Heavy on the pool: the four points together ask for 144 spray drops, 24 rings and 8 columns,
// plus the ripple at the end. It plays no sound, unlike SpawnLargeWaterImpact.
void SpawnWaterImpact(const SVec3& P)
{
    const float aOffsets[4][3] = {{0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, -20.0f}, {-40.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 40.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const SVec3 Q(P.x + aOffsets[i][0], P.y + aOffsets[i][1], P.z + aOffsets[i][2]);
        SpawnWaterRippleRings(Q, 1.0f, kWaterRingTexture);
        SpawnWaterSpray(Q, 1.0f, 6, 6, 0.7f, 1.5f, 300.0f, -1);
        // The factor goes by position in the table: the first three points get columns of 1.62 and
        // 0.81, the last 2.7 and 1.35. Reordering aOffsets therefore moves the biggest columns.
        const float d = i < 3 ? 0.27f : 0.45f;
        SpawnWaterSplashFx(Q, kWaterSplashGrey, 6.0f * d, 0.7f);
        SpawnWaterSplashFx(Q, kWaterSplashGrey, 3.0f * d, 0.7f);
    }
    const float aAt[3] = {P.x, P.y, P.z};
    StartCameraShakeAt(0, 0.9f, 30.0f, aAt, 2000.0f);
    SpawnWaterRipple(P, 150.0f, 2.0f);
}

// Asks for 336 spray drops, 32 rings and 12 columns. Unlike SpawnWaterImpact it leaves no lasting
// ripple.
void SpawnLargeWaterImpact(const SVec3& P)
{
    const float aOffsets[4][3] = {{70.0f, 0.0f, -35.0f}, {-70.0f, 0.0f, -35.0f}, {0.0f, 0.0f, 70.0f}, {0.0f, 0.0f, 0.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const SVec3 Q(P.x + aOffsets[i][0], P.y + aOffsets[i][1], P.z + aOffsets[i][2]);
        SpawnWaterRippleRings(Q, 1.0f, kWaterRingTexture);
        SpawnWaterSpray(Q, 2.5f, 14, 6, 0.7f, 1.5f, 300.0f, -1);
        // The centre point is last in this table, so it gets the full sizes 6, 3 and 10, and the
        // outer three get 3.6, 1.8 and 6.
        const float d = i < 3 ? 0.6f : 1.0f;
        const float aSizes[3] = {6.0f, 3.0f, 10.0f};
        for (const float fSize : aSizes)
            SpawnWaterSplashFx(Q, kWaterSplashGrey, fSize * d, 0.7f);
    }
    const float aAt[3] = {P.x, P.y, P.z};
    StartCameraShakeAt(0, 0.9f, 30.0f, aAt, 4000.0f);
    PlaySound3D(kLargeImpactSound, nullptr, 1.0f, 1.0f, aAt, kImpactSoundMinDistance, kImpactSoundAttenuation);
}

