// The explosion and impact bursts.
#include "game/fx/blasts/FxBursts.h"

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameSounds.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kBurstFlameTexture = 0x1003d; // eight frames to 0x10044
constexpr int32_t kBurstChipTextures[2] = {0x10027, 0x10028};
constexpr int32_t kBurstTrailTexture = 0x10029;
constexpr int32_t kBurstSparkTexture = 0x1048f;
constexpr int32_t kBurstScorchTexture = 0x100e7;
constexpr int32_t kBurstWaterRingTexture = 0x1001c;
constexpr int32_t kBurstWaterSound = 950;
constexpr uint32_t kBurstWaterSplashGrey = 0xFF808080u;
constexpr float kBurstTrailStep = 20.0f;
constexpr float kBurstScorchSpacing = 50.0f;

// Where the last scorch decal was laid. It starts at the world origin, so a first impact within 50
// units of that leaves no mark.
float s_vLastScorch[3] = {0.0f, 0.0f, 0.0f}; // main thread

struct SBurstSpark
{
    float vPos[3]; // a point particle keeps its position in its state
    float vVelocity[3];
    float vTrail[3];
};
struct SBurstRise
{
    float fSpeed;
};
struct SBurstChip
{
    float vVelocity[3];
    // The sprite's angle with its fraction, not a rate: ExplosionChipUpdate adds 1200 a second and
    // copies it to m_nAngle.
    float fSpin;
};
struct SBurstLight
{
    // Null when no light could be had. FxLightParticleEnd gets the same particle at its death, so
    // the layout must stay what that function expects.
    SFxLightEntry* pEntry;
};
struct SBurstFlash
{
    // The impact point. The sprite's own position is set anew from it each frame, so the shift
    // towards the camera doesn't add up.
    float vAnchor[3];
};
struct SBurstImpactSpark
{
    float vVelocity[3];
    float fMinSize;
};

float BurstDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

float BurstRandom()
{
    return RandomFloat();
}

// v normalised, then scaled; a zero vector stays zero.
void BurstScaleTo(float* v, float fLength)
{
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        v[k] = f > 0.0f ? v[k] / f * fLength : 0.0f;
}

void BurstColour(CFxParticleDesc* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p->m_Color[0] = r, p->m_Color[1] = g, p->m_Color[2] = b, p->m_Color[3] = a;
}
} // namespace

void SpawnExplosionBurst(const float* P)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !P)
        return;
    // Sparks that trail smoke.
    for (int32_t i = 0; i < 16; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        // A full pool ends this group; the following groups still try on their own.
        if (!p)
            break;
        SBurstSpark* s = FxPayload<SBurstSpark>(p);
        s->vPos[0] = P[0] + 100.0f * BurstRandom() - 50.0f;
        s->vPos[1] = P[1] + 50.0f * BurstRandom();
        s->vPos[2] = P[2] + 100.0f * BurstRandom() - 50.0f;
        p->m_fLife = 0.6f + 0.4f * BurstRandom();
        // Ages from -0.5 to 0 stagger the sparks: ExplosionSparkUpdate holds each one still until
        // its age passes 0.
        p->m_fAge = 0.5f * BurstRandom() - 0.5f;
        s->vVelocity[0] = 2.0f * BurstRandom() - 1.0f;
        // From 0.5 to 3 against at most 1 sideways on each axis, so each spark leaves upward, at
        // 660 to 990 units a second after scaling.
        s->vVelocity[1] = 0.5f + 2.5f * BurstRandom();
        s->vVelocity[2] = 2.0f * BurstRandom() - 1.0f;
        BurstScaleTo(s->vVelocity, 660.0f + 330.0f * BurstRandom());
        // The trail starts at the spark; otherwise the first step would lay smoke from whatever
        // the payload held before.
        std::memcpy(s->vTrail, s->vPos, sizeof(s->vTrail));
        p->m_pfnUpdate = &ExplosionSparkUpdate;
    }
    // Fire puffs.
    for (int32_t i = 0; i < 10; ++i)
    {
        SFxSprite* p = pPool->AllocSprite();
        if (!p)
            break;
        p->m_vPos[0] = P[0] + 160.0f * BurstRandom() - 80.0f;
        p->m_vPos[1] = P[1] + 75.0f + 75.0f * BurstRandom();
        p->m_vPos[2] = P[2] + 160.0f * BurstRandom() - 80.0f;
        p->m_fLife = 0.45f;
        p->m_fAge = 0.3f * BurstRandom() - 0.3f;
        p->m_nTransparency = 5;
        p->m_nTexture = kBurstFlameTexture;
        // Red, green and blue come from ExplosionPuffUpdate, which keeps them at 0 until the age
        // passes 0.
        p->m_Color[3] = 255;
        p->m_fSize = 140.0f + 120.0f * BurstRandom();
        p->m_nAngle = RandomInt(512);
        p->m_pfnUpdate = &ExplosionPuffUpdate;
    }
    // Debris chips.
    for (int32_t i = 0; i < 6; ++i)
    {
        SFxSprite* p = pPool->AllocSprite();
        if (!p)
            break;
        std::memcpy(p->m_vPos, P, sizeof(p->m_vPos));
        p->m_fAge = 0.3f * BurstRandom() - 0.3f;
        p->m_nTransparency = 4;
        p->m_nUVMode = 0;
        p->m_nTexture = kBurstChipTextures[i % 2];
        p->m_fLife = 0.6f + 0.6f * BurstRandom();
        p->m_fSize = 60.0f + 60.0f * BurstRandom();
        p->m_nAngle = RandomInt(512);
        BurstColour(p, 0x80, 0x80, 0x80, 255);
        SBurstChip* c = FxPayload<SBurstChip>(p);
        c->vVelocity[0] = 2.0f * BurstRandom() - 1.0f;
        c->vVelocity[1] = 2.0f * BurstRandom();
        c->vVelocity[2] = 2.0f * BurstRandom() - 1.0f;
        BurstScaleTo(c->vVelocity, 1200.0f + 800.0f * BurstRandom());
        c->fSpin = 512.0f * BurstRandom();
        p->m_pfnUpdate = &ExplosionChipUpdate;
    }
    // The orange flash of light.
    if (SFxParticle* p = pPool->AllocParticle())
    {
        p->m_fLife = 0.5f;
        p->m_pfnUpdate = &ExplosionFlashUpdate;
        p->m_pfnDeath = &FxLightParticleEnd;
        CFxLightPool* pLights = CFxLightPool::Get();
        SFxLightEntry* pEntry = pLights ? pLights->Acquire(0) : nullptr;
        // Stored even when null, so that ExplosionFlashUpdate can tell there is no light to drive.
        FxPayload<SBurstLight>(p)->pEntry = pEntry;
        if (CMorvaInstanceLight* pLight = pEntry ? pEntry->m_pLight : nullptr)
        {
            pLight->m_aColour[0] = 1.0f, pLight->m_aColour[1] = 0.6f, pLight->m_aColour[2] = 0.2f;
            pLight->m_aColour[3] = 1.0f;
            pLight->m_fRange = 700.0f;
            pLight->m_fVolumeParameter = 400.0f;
            pLight->SetIntensity(2.0f);
            const float aAt[4] = {P[0], P[1] + 200.0f, P[2], 1.0f};
            pLight->SetPosition(aAt);
        }
    }
}

void ExplosionSparkUpdate(SFxParticle* p)
{
    if (!(p->m_fAge > 0.0f))
        return;
    SBurstSpark* s = FxPayload<SBurstSpark>(p);
    float* vPos = s->vPos;
    const float dt = BurstDt();
    s->vVelocity[1] -= 1000.0f * dt;
    for (int k = 0; k < 3; ++k)
        vPos[k] += s->vVelocity[k] * dt;
    float vStep[3] = {vPos[0] - s->vTrail[0], vPos[1] - s->vTrail[1], vPos[2] - s->vTrail[2]};
    float d = std::sqrt(vStep[0] * vStep[0] + vStep[1] * vStep[1] + vStep[2] * vStep[2]);
    // Under one step nothing is laid and the gap is kept for the next frame. Past this test d is
    // above 0, as the division below needs.
    if (!(d > kBurstTrailStep))
        return;
    for (float& f : vStep)
        f = f / d * kBurstTrailStep;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // Lays one puff per whole step: with d = 65 they come 20, 40 and 60 units on, and the last 5
    // stay for a later frame. The spacing thus doesn't depend on the spark's speed or the frame
    // rate.
    while (d > kBurstTrailStep)
    {
        for (int k = 0; k < 3; ++k)
            s->vTrail[k] += vStep[k];
        d -= kBurstTrailStep;
        SFxSprite* t = pPool ? pPool->AllocSprite() : nullptr;
        // The trail point and d have already moved on, so a full pool leaves a gap in the smoke
        // but the loop still ends.
        if (!t)
            continue;
        t->m_nTransparency = 4;
        t->m_nTexture = kBurstTrailTexture;
        t->m_nAngle = RandomInt(512);
        BurstColour(t, 0x3c, 0x3c, 0x3c, 0x32);
        t->m_fSize = 50.0f;
        std::memcpy(t->m_vPos, s->vTrail, sizeof(t->m_vPos));
        t->m_fLife = 1.2f + 0.8f * BurstRandom();
        // ExplosionTrailUpdate adds to this speed, so it needs a defined start.
        FxPayload<SBurstRise>(t)->fSpeed = 0.0f;
        t->m_pfnUpdate = &ExplosionTrailUpdate;
    }
}

void ExplosionTrailUpdate(SFxSprite* t)
{
    const float c = t->m_fAgeRatio;
    // Falls from 1 to 0.3 over the first 30% of the life, holds, then fades to 0 from 60% on; the
    // pieces meet at 0.3. The alpha is 200 at birth, 60 in the middle and about 30 at ratio 0.8.
    const float k = c < 0.3f ? (1.0f - c / 0.3f) * 0.7f + 0.3f : c > 0.6f ? (1.0f - c) * 0.3f / 0.4f : 0.3f;
    t->m_Color[3] = uint8_t(int32_t(200.0f * k));
    const float dt = BurstDt();
    t->m_fSize += 100.0f * dt;
    float& fRise = FxPayload<SBurstRise>(t)->fSpeed;
    fRise += 200.0f * dt;
    t->m_vPos[1] += fRise * dt;
}

void ExplosionPuffUpdate(SFxSprite* p)
{
    const float c = p->m_fAgeRatio;
    // At ratio 0.4 this is 60, which gives the colour (60, 60, 30): a yellow that darkens to black
    // at the end.
    const int32_t b = p->m_fAge > 0.0f ? int32_t((1.0f - c) * 100.0f) : 0;
    p->m_Color[0] = p->m_Color[1] = uint8_t(b);
    p->m_Color[2] = uint8_t(b / 2);
    // Growth also runs during the wait, so a puff that waits 0.3 s is 90 units larger when it
    // lights up.
    p->m_fSize += 300.0f * BurstDt();
    // Steps through the eight frames: ratio 0.5 gives frame 3, and the last one, 7, is reached at
    // ratio 1.
    p->m_nTexture = kBurstFlameTexture + int32_t(7.0f * c);
}

void ExplosionChipUpdate(SFxSprite* p)
{
    if (!(p->m_fAge > 0.0f))
    {
        // Hidden while waiting: the chip has its place and size from the start and would otherwise
        // hang at the blast point.
        p->m_Color[3] = 0;
        return;
    }
    SBurstChip* c = FxPayload<SBurstChip>(p);
    const float dt = BurstDt();
    p->m_Color[3] = 255;
    c->vVelocity[1] -= 2000.0f * dt;
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] += c->vVelocity[k] * dt;
    c->fSpin += 1200.0f * dt;
    p->m_nAngle = int32_t(c->fSpin);
}

void ExplosionFlashUpdate(SFxParticle* p)
{
    SFxLightEntry* pEntry = FxPayload<SBurstLight>(p)->pEntry;
    if (!pEntry || !pEntry->m_pLight)
        return;
    const float e = p->m_fAgeRatio;
    // Up in the first fifth, full, then down over the last 35%. For the half-second flash that is
    // 0.1 s up, full until 0.325 s and 0.175 s down.
    pEntry->m_pLight->SetIntensity(e < 0.2f ? e / 0.2f : e > 0.65f ? (1.0f - e) / 0.35f : 1.0f);
}

void SpawnImpactBurst(const float* P)
{
    if (!P)
        return;
    // Comes before the water test, so impacts in water shake the camera as well.
    StartCameraShakeAt(0, 0.5f, 10.0f, P, 3000.0f);
    const SVec3 vAt(P[0], P[1], P[2]);
    if (IsUnderWaterAt(vAt))
    {
        // Rings, four jets of spray, two splashes and the splash's sound.
        SpawnWaterRippleRings(vAt, 1.0f, kBurstWaterRingTexture);
        SpawnWaterSpray(vAt, 1.7f, 10, 4, 0.7f, 1.5f, 300.0f, -1);
        SpawnWaterSplashFx(vAt, kBurstWaterSplashGrey, 6.0f, 0.7f);
        SpawnWaterSplashFx(vAt, kBurstWaterSplashGrey, 3.0f, 0.7f);
        PlaySound3D(kBurstWaterSound, nullptr, 1.0f, 1.0f, P, 1000.0f, 1.5f);
        // No flash, sparks or scorch in water, and the last scorch point stays as it was.
        return;
    }
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (SFxSprite* p = pPool ? pPool->AllocSprite() : nullptr)
    {
        std::memcpy(p->m_vPos, P, sizeof(p->m_vPos));
        std::memcpy(FxPayload<SBurstFlash>(p)->vAnchor, P, sizeof(float) * 3);
        p->m_fLife = 0.3f;
        p->m_nTransparency = 5;
        p->m_nTexture = kBurstFlameTexture;
        p->m_nAngle = RandomInt(512);
        BurstColour(p, 0x80, 0x80, 0x80, 255);
        p->m_fSize = 100.0f + 100.0f * BurstRandom();
        p->m_pfnUpdate = &ImpactFlashUpdate;
    }
    for (int32_t i = 0; i < 100; ++i)
    {
        SFxSprite* p = pPool ? pPool->AllocSprite() : nullptr;
        if (!p)
            break;
        std::memcpy(p->m_vPos, P, sizeof(p->m_vPos));
        p->m_nTransparency = 5;
        p->m_nTexture = kBurstSparkTexture;
        p->m_fLife = 0.3f + 0.3f * BurstRandom();
        p->m_fSize = 20.0f;
        p->m_nAngle = RandomInt(512);
        BurstColour(p, 0x80, 0x80, 0x80, 255);
        SBurstImpactSpark* s = FxPayload<SBurstImpactSpark>(p);
        Vector3 vDirection;
        // 6.28 is close to a full circle in radians, so the sparks spread to all sides at 100 to
        // 500 units a second, with a separate vertical speed from -200 to 1000.
        DirectionFromAngle(vDirection, 6.28f * BurstRandom());
        const float fSpeed = 100.0f + 400.0f * BurstRandom();
        s->vVelocity[0] = vDirection.x * fSpeed;
        s->vVelocity[2] = vDirection.z * fSpeed;
        s->vVelocity[1] = 1200.0f * BurstRandom() - 200.0f;
        s->fMinSize = 3.0f + 3.0f * BurstRandom();
        p->m_pfnUpdate = &ImpactSparkUpdate;
    }
    const float dx = P[0] - s_vLastScorch[0], dy = P[1] - s_vLastScorch[1], dz = P[2] - s_vLastScorch[2];
    // Compares with the last mark alone, so repeated hits on one spot don't pile up decals, while
    // hits in turn on two spots further apart leave one each time.
    if (dx * dx + dy * dy + dz * dz > kBurstScorchSpacing * kBurstScorchSpacing)
    {
        const float aNormal[3] = {0.4f * BurstRandom() - 0.2f, -1.0f, 0.4f * BurstRandom() - 0.2f};
        const float fAngle = 6.28f * BurstRandom();
        const float fSize = (100.0f + 100.0f * BurstRandom()) * 1.5f;
        CFX_Decal::Add(P, aNormal, fAngle, kBurstScorchTexture, fSize, false, false, false, 0.0f, 1.0f, 15.0f);
        // Moved just with a new decal; following each impact instead would let a row of hits under
        // 50 units apart go unmarked.
        SetLastScorchPoint(P);
    }
}

void ImpactFlashUpdate(SFxSprite* p)
{
    const uint8_t c = p->m_fAge > 0.0f ? 255 : 0;
    BurstColour(p, c, c, c, c);
    p->m_nTexture = kBurstFlameTexture + int32_t(7.0f * p->m_fAgeRatio);
    const float* A = FxPayload<SBurstFlash>(p)->vAnchor;
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, vCamera);
    float vToward[3] = {vCamera[0] - A[0], vCamera[1] - A[1], vCamera[2] - A[2]};
    // Drawn 100 units from the impact towards the camera, which keeps the sprite clear of the
    // surface that was hit.
    BurstScaleTo(vToward, 100.0f);
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] = A[k] + vToward[k];
}

void ImpactSparkUpdate(SFxSprite* p)
{
    SBurstImpactSpark* s = FxPayload<SBurstImpactSpark>(p);
    const float dt = BurstDt();
    s->vVelocity[1] -= 1500.0f * dt;
    p->m_fSize -= 80.0f * dt;
    // From 20 the size loses 80 a second: a floor of 4 is reached after 0.2 s, before the shortest
    // life of 0.3 s.
    if (p->m_fSize < s->fMinSize)
        p->m_fSize = s->fMinSize;
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] += s->vVelocity[k] * dt;
}

void GetLastScorchPoint(float* pOut3)
{
    std::memcpy(pOut3, s_vLastScorch, sizeof(s_vLastScorch));
}

void SetLastScorchPoint(const float* P)
{
    // Impacts within 50 units of the point set here leave no scorch until another point replaces
    // it.
    std::memcpy(s_vLastScorch, P, sizeof(s_vLastScorch));
}
