/*
 * Builds short effects from records of the current particle pool. A spawn function fills a record,
 * keeps its own state in the payload and sets a callback; sprite callbacks change the record's
 * fields, while the spark, shield and ray callbacks draw their shapes themselves. A blast works as
 * a chain: its update spawns glows, rays and halos, and its death hands the light to a second
 * particle that dims and releases it. Spawn function and callback must agree on the payload type.
 */
#include "game/fx/blasts/FxBlasts.h"

#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "game/levels/level/GameSounds.h"

#include <cstring>

namespace
{
// Payload of a dust puff. Horizontal and vertical motion are kept apart because one slows down
// while the other speeds up.
struct SDustPuff
{
    float m_fHorizontalSpeed;
    float m_vDirection[3];
    float m_fVerticalSpeed;
    float m_fVerticalAcceleration;
};
struct SDustRing
{
    float m_fGrowth;
};
struct SSpark
{
    float m_vVelocity[3];
    int32_t m_nTexture;
    float m_fLength;
    float m_fWidth;
    float m_vPos[3];
};
struct SShieldHit
{
    // The patch's axes as a quaternion, four floats instead of nine; the update turns them back
    // into a matrix.
    float m_aOrientation[4];
    float m_fRadius;
    float m_vPos[3];
};
struct STransformShard
{
    float m_vVelocity[3];
    // The angle is kept as a float so that small steps per frame aren't lost when the sprite's
    // whole-number angle is set.
    float m_fPhase;
    float m_fSpin;
};
// Payload of a running blast. The light is on loan from the light pool, and the generation stored
// with it tells whether that loan still stands.
struct SBlast
{
    float m_afTimers[4]; // glow, small glow, rays, halo
    SFxLightEntry* m_pLight;
    uint32_t m_nLightGeneration;
    float m_vPos[3];
};
struct SBlastSprite
{
    // The sprite's fixed starting point, kept apart because each update overwrites m_vPos.
    float m_vOrigin[3];
};
struct SBlastRay
{
    float m_vOrigin[3];
    float m_vDirection[3];
    uint8_t m_nTexture;
};
struct SBlastLightFade
{
    SFxLightEntry* m_pLight;
    uint32_t m_nLightGeneration;
};

constexpr float kBlastLightColour[3] = {0.502f, 0.510f, 0.925f};
constexpr float kBlastLightRange = 900.0f;
constexpr float kBlastLightSecondRange = 400.0f;
constexpr float kBlastLightIntensity = 2.0f;
constexpr float kBlastLightFade = 1.5f; // seconds

// The light, when it still belongs to the pool it was taken from.
CMorvaInstanceLight* LiveLight(SFxLightEntry* pEntry, uint32_t nGeneration)
{
    // The generation is compared before the entry is followed, so an entry from an earlier pool
    // generation is never read.
    return pEntry && nGeneration == CFxLightPool::GetGeneration() ? pEntry->m_pLight : nullptr;
}

void ReleaseLight(SFxLightEntry*& pEntry, uint32_t nGeneration)
{
    // An entry of an older generation is only forgotten, not given back to the present pool. The
    // pointer is cleared either way, so a second call does nothing.
    if (pEntry && nGeneration == CFxLightPool::GetGeneration())
        CFxLightPool::Release(pEntry);
    pEntry = nullptr;
}

void Sound3D(int32_t nSound, float fVolume, const float* P)
{
    PlaySound3D(nSound, nullptr, fVolume, 1.0f, P, 600.0f, 1.5f);
}

// Toward the viewer by k from the origin.
void TowardViewer(SFxSprite* s, float k)
{
    // The offset is measured from the stored origin, not from the last position, so it doesn't add
    // up over frames. With k = 130 the sprite sits 130 units from the origin on the line to the
    // camera.
    const float* O = FxPayload<SBlastSprite>(s)->m_vOrigin;
    float E[3] = {};
    CKelvarCamera::GetPosition(0, E);
    float u[3] = {E[0] - O[0], E[1] - O[1], E[2] - O[2]};
    FxNormalise3(u);
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] = O[i] + u[i] * k;
}

// Common setup of the blast's glows and halo. Returns null without a pool or a free record, in
// which case that sprite is simply left out.
SFxSprite* BlastSprite(const float* P, float fLife, int32_t nTexture, float fSize, int32_t nTransparency,
                       int32_t nBlend, float fFade, void (*pfnUpdate)(SFxSprite*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    if (!s)
        return nullptr;
    std::memcpy(s->m_vPos, P, 3 * sizeof(float));
    std::memcpy(FxPayload<SBlastSprite>(s)->m_vOrigin, P, 3 * sizeof(float));
    s->m_fLife = fLife;
    s->m_nTexture = nTexture;
    s->m_fSize = fSize;
    s->m_nTransparency = nTransparency;
    s->m_nBlendMode = nBlend;
    // A fade of 0, as the halo passes, leaves the record's own fade distance as it was.
    if (fFade > 0.0f)
        s->m_fFadeDist = fFade;
    s->m_nAngle = RandomInt(512);
    s->m_nUVMode = 0;
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = s->m_Color[3] = 128;
    s->m_pfnUpdate = pfnUpdate;
    return s;
}
} // namespace

void SpawnDustBurst(const float* P)
{
    // The shake comes before the pool check, so it is felt even when no dust can be made.
    StartCameraShakeAt(0, 0.2f, 50.0f, P, 4000.0f);
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    if (SFxOrientedSprite* r = pPool->AllocOrientedSprite())
    {
        r->m_fLife = 0.5f;
        r->m_vPos[0] = P[0], r->m_vPos[1] = P[1] + 50.0f, r->m_vPos[2] = P[2];
        r->m_vNormal[0] = 0.0f, r->m_vNormal[1] = 1.0f, r->m_vNormal[2] = 0.0f;
        r->m_nTexture = 66858;
        r->m_nUVMode = 0;
        r->m_nTransparency = 4;
        r->m_nBlendMode = 4;
        r->m_nAngle = RandomInt(512);
        r->m_Color[0] = 128, r->m_Color[1] = 128, r->m_Color[2] = 0, r->m_Color[3] = 128;
        r->m_fSize = 150.0f;
        // At 2400 units per second over a life of 0.5 seconds the ring grows from 150 to about
        // 1350.
        FxPayload<SDustRing>(r)->m_fGrowth = 2400.0f;
        r->m_pfnUpdate = &UpdateDustRing;
    }
    for (int32_t n = 0; n < 50; ++n)
    {
        // With the list full the burst stops here and keeps the puffs already made.
        SFxSprite* s = pPool->AllocSprite();
        if (!s)
            return;
        s->m_fLife = 1.0f + 0.5f * RandomFloat();
        s->m_vPos[0] = P[0], s->m_vPos[1] = P[1] + 50.0f, s->m_vPos[2] = P[2];
        s->m_fSize = 50.0f;
        SDustPuff* d = FxPayload<SDustPuff>(s);
        d->m_fHorizontalSpeed = 300.0f + 300.0f * RandomFloat();
        const float a = FxUniform(0.0f, 6.28f);
        // The height component stays 0, so the horizontal speed moves the puff only in x and z.
        d->m_vDirection[0] = std::cos(a), d->m_vDirection[1] = 0.0f, d->m_vDirection[2] = std::sin(a);
        d->m_fVerticalSpeed = 0.0f;
        d->m_fVerticalAcceleration = 60.0f + 60.0f * RandomFloat();
        s->m_nTexture = 65566;
        s->m_nUVMode = 0;
        s->m_nTransparency = 4;
        s->m_nAngle = RandomInt(512);
        s->m_Color[0] = 90, s->m_Color[1] = 70, s->m_Color[2] = 40, s->m_Color[3] = 80;
        s->m_pfnUpdate = &UpdateDustPuff;
    }
}

void UpdateDustRing(SFxOrientedSprite* r)
{
    r->m_fSize += FxPayload<SDustRing>(r)->m_fGrowth * FxDt();
    // Alpha falls from 100 to 0 in steps of two: at an age ratio of 0.25, 37.5 is cut to 37 and
    // doubled to 74. This replaces the 128 set at the spawn.
    r->m_Color[3] = uint8_t(2 * int32_t((1.0f - r->m_fAgeRatio) * 50.0f));
}

void UpdateDustPuff(SFxSprite* s)
{
    const float dt = FxDt();
    SDustPuff* d = FxPayload<SDustPuff>(s);
    d->m_fVerticalSpeed += d->m_fVerticalAcceleration * dt;
    s->m_vPos[1] += d->m_fVerticalSpeed * dt;
    // A puff that starts at 450 is down to 150 after one second.
    d->m_fHorizontalSpeed -= 300.0f * dt;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += d->m_vDirection[i] * d->m_fHorizontalSpeed * dt;
    s->m_fSize += 220.0f * dt;
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    // The sum of the three ambient channels scales the brown of the dust, so a sum of 0.5 turns
    // 90, 70, 40 into 45, 35, 20. Without a day cycle the factor 1 keeps the full colour.
    const float f = pCycle ? pCycle->m_AmbientColor[0] + pCycle->m_AmbientColor[1] + pCycle->m_AmbientColor[2] : 1.0f;
    s->m_Color[0] = FxByte(90.0f * f), s->m_Color[1] = FxByte(70.0f * f), s->m_Color[2] = FxByte(40.0f * f);
    // Alpha keeps its spawn value of 80 for the first half. The fade starts at 0.5 * 160 = 80, so
    // there is no jump.
    if (s->m_fAgeRatio > 0.5f)
        s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 160.0f);
}

void SpawnHitSparks(const float* P, const float* pDirection)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // A NaN or infinite input would spread through the normalising and the motion into the drawn
    // quad, so the whole burst is refused.
    if (!pPool || !FxFinite3(P) || !FxFinite3(pDirection))
        return;
    float u[3] = {pDirection[0], pDirection[1], pDirection[2]};
    FxNormalise3(u);
    for (int32_t n = 0; n < 15; ++n)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            return;
        p->m_fLife = 0.2f + 0.2f * RandomFloat();
        SSpark* s = FxPayload<SSpark>(p);
        std::memcpy(s->m_vPos, P, sizeof(s->m_vPos));
        s->m_nTexture = 65568;
        s->m_fLength = 10.0f + 10.0f * RandomFloat();
        s->m_fWidth = 10.0f;
        float v[3];
        // Each component is shifted by -0.6 to 0.6, which spreads the sparks in a cone around the
        // direction. Normalising afterwards leaves the speed to fSpeed alone, 150 to 300.
        for (int32_t i = 0; i < 3; ++i)
            v[i] = u[i] + 1.2f * RandomFloat() - 0.6f;
        FxNormalise3(v);
        const float fSpeed = 150.0f + 150.0f * RandomFloat();
        for (int32_t i = 0; i < 3; ++i)
            s->m_vVelocity[i] = v[i] * fSpeed;
        p->m_pfnUpdate = &UpdateSpark;
    }
}

void UpdateSpark(SFxParticle* p)
{
    const float dt = FxDt();
    SSpark* s = FxPayload<SSpark>(p);
    // Gravity acts on the velocity first, so the position step and the streak's direction below
    // both use the new value.
    s->m_vVelocity[1] -= 1200.0f * dt;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += s->m_vVelocity[i] * dt;
    // One level fills all four bytes, so colour and alpha fade together: at half life it is 50 and
    // the colour 0x32323232.
    const uint32_t g = FxByte((1.0f - p->m_fAgeRatio) * 100.0f);
    const uint32_t nColour = g << 24 | g << 16 | g << 8 | g;
    const float C[3] = {s->m_vPos[0], s->m_vPos[1], s->m_vPos[2]};
    const float D[3] = {s->m_vVelocity[0], s->m_vVelocity[1], s->m_vVelocity[2]};
    DrawStreakQuad(C, D, s->m_fLength, s->m_fWidth, s->m_nTexture, 0, 0, nColour, nColour, 0, 0, -1.0f, -1);
}

void SpawnShieldHitFx(const float* P, const float* pDirection, float fRadius)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !FxFinite3(P) || !FxFinite3(pDirection) || !std::isfinite(fRadius))
        return;
    if (SFxParticle* p = pPool->AllocParticle())
    {
        p->m_fLife = 0.25f;
        SShieldHit* h = FxPayload<SShieldHit>(p);
        std::memcpy(h->m_vPos, P, sizeof(h->m_vPos));
        h->m_fRadius = fRadius;
        // The patches face against the incoming direction.
        float F[3] = {-pDirection[0], -pDirection[1], -pDirection[2]};
        FxNormalise3(F);
        // S is level and at right angles to F, and U is their cross product. For F = (0, 0, 1), S
        // is (-1, 0, 0) and U is (0, 1, 0), so U points up for a level hit.
        float S[3] = {-F[2], 0.0f, F[0]};
        FxNormalise3(S); // a vertical direction leaves S zero: the patches collapse
        const float U[3] = {S[1] * F[2] - S[2] * F[1], S[2] * F[0] - S[0] * F[2], S[0] * F[1] - S[1] * F[0]};
        const float m[9] = {F[0], F[1], F[2], U[0], U[1], U[2], S[0], S[1], S[2]};
        MatrixToQuaternion(h->m_aOrientation, m);
        p->m_pfnUpdate = &UpdateShieldHit;
    }
    // Outside the allocation check, so the hit is heard even when no record was free for the
    // patches.
    Sound3D(kShieldHitSoundFirst + RandomInt(3), 1.0f, P);
}

void UpdateShieldHit(SFxParticle* p)
{
    const SShieldHit* h = FxPayload<SShieldHit>(p);
    const float t = p->m_fAgeRatio;
    float m[9];
    CameraMath::QuaternionToMatrix(h->m_aOrientation, m);
    const float basis[3][3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    // The constants are 0.08 pi and 0.32 pi, so the patch opens from 0.08 pi to 0.4 pi over its
    // life.
    const float fSpread = 0.25132743f + 1.0053097f * t;
    CFxParticleDesc desc{};
    CFxParticleDesc::Init(&desc);
    std::memcpy(desc.m_vPos, h->m_vPos, sizeof(desc.m_vPos));
    desc.m_nTexture = 66885;
    desc.m_nTransparency = 5;
    desc.m_nBlendMode = 2;
    // This patch fades through its colour while alpha stays at 255; the second one keeps its
    // colour and fades through alpha.
    desc.m_Color[0] = desc.m_Color[1] = desc.m_Color[2] = FxByte((1.0f - t) * 128.0f);
    desc.m_Color[3] = 255;
    DrawSpherePatch(desc, basis, fSpread, h->m_fRadius, 11);
    CFxParticleDesc::Init(&desc);
    desc.m_nTexture = 66886;
    desc.m_nTransparency = 4;
    desc.m_nBlendMode = 4;
    desc.m_Color[0] = 128, desc.m_Color[1] = 128, desc.m_Color[2] = 0;
    desc.m_Color[3] = FxByte((1.0f - t) * 128.0f);
    DrawSpherePatch(desc, basis, fSpread, h->m_fRadius, 11);
}

void SpawnTransformBurst(const float* P)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    for (int32_t n = 0; n < 15; ++n)
    {
        SFxSprite* s = pPool->AllocSprite();
        if (!s)
            return;
        s->m_fLife = 0.3f + 0.3f * RandomFloat();
        s->m_vPos[0] = P[0], s->m_vPos[1] = P[1] + 50.0f, s->m_vPos[2] = P[2];
        s->m_nTransparency = 4;
        s->m_nUVMode = 0;
        s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = 128;
        s->m_Color[3] = 255;
        s->m_nAngle = RandomInt(512);
        s->m_nTexture = 66888 + RandomInt(5);
        s->m_nBlendMode = 9;
        s->m_fFadeDist = 10.0f;
        s->m_bUseSortPos = 1;
        s->m_fSize = 10.0f + 10.0f * RandomFloat();
        STransformShard* d = FxPayload<STransformShard>(s);
        float v[3] = {FxUniform(-1, 1), FxUniform(-1, 1), FxUniform(-1, 1)};
        FxNormalise3(v);
        // Downward directions are mirrored upward: (0.6, -0.8, 0) becomes (0.6, 0.8, 0). The
        // length stays 1, so the speed range is unaffected.
        v[1] = std::fabs(v[1]);
        const float fSpeed = 350.0f + 350.0f * RandomFloat();
        for (int32_t i = 0; i < 3; ++i)
            d->m_vVelocity[i] = v[i] * fSpeed;
        d->m_fPhase = 512.0f * RandomFloat();
        // 1024 to 2560 angle units per second, in either sense. With the 512 units the update
        // wraps by, that is two to five turns per second.
        d->m_fSpin = (1024.0f + 1536.0f * RandomFloat()) * (RandomInt(2) ? -1.0f : 1.0f);
        s->m_pfnUpdate = &UpdateTransformShard;
    }
}

void UpdateTransformShard(SFxSprite* s)
{
    const float dt = FxDt();
    STransformShard* d = FxPayload<STransformShard>(s);
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += d->m_vVelocity[i] * dt;
    // The sort position follows the camera instead of the shard, so it must be refreshed on each
    // update.
    CKelvarCamera::GetPosition(0, s->m_vSortPos);
    d->m_fPhase += d->m_fSpin * dt;
    // Keeps a backward spin from giving a negative angle: -40 becomes 472.
    if (d->m_fPhase < 0.0f)
        d->m_fPhase += 512.0f;
    s->m_nAngle = int32_t(std::trunc(d->m_fPhase));
}

void SpawnBlastFx(const float* P, float fStrength)
{
    if (!FxFinite3(P) || !std::isfinite(fStrength))
        return;
    // Played before a record is sought, so a full list still gives the sound. A strength of
    // exactly 0.5 takes the strong one.
    Sound3D(fStrength < 0.5f ? kBlastSoundWeak : kBlastSoundStrong, 1.0f, P);
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    p->m_fLife = fStrength;
    SBlast* b = FxPayload<SBlast>(p);
    // Timers at zero make all four parts fire on the blast's first update with a positive time
    // step.
    for (float& t : b->m_afTimers)
        t = 0.0f;
    std::memcpy(b->m_vPos, P, sizeof(b->m_vPos));
    b->m_pLight = nullptr;
    b->m_nLightGeneration = CFxLightPool::GetGeneration();
    p->m_pfnUpdate = &UpdateBlast;
    p->m_pfnDeath = &EndBlast;
    CFxLightPool* pLights = CFxLightPool::Get();
    // Acquire may return nothing; LiveLight then gives null and the blast runs unlit.
    b->m_pLight = pLights ? pLights->Acquire(0) : nullptr;
    if (CMorvaInstanceLight* pLight = LiveLight(b->m_pLight, b->m_nLightGeneration))
    {
        pLight->m_aColour[0] = kBlastLightColour[0], pLight->m_aColour[1] = kBlastLightColour[1];
        pLight->m_aColour[2] = kBlastLightColour[2], pLight->m_aColour[3] = 1.0f;
        pLight->m_fRange = kBlastLightRange;
        pLight->m_fVolumeParameter = kBlastLightSecondRange;
        pLight->SetIntensity(kBlastLightIntensity);
        const float aAt[4] = {P[0], P[1] + 50.0f, P[2], 1.0f};
        pLight->SetPosition(aAt);
    }
}

// Runs the blast's four repeating emitters. Each timer counts down on its own and spawns its part
// on reaching zero, and the spawned records then live on independently, even past the end of the
// blast.
void UpdateBlast(SFxParticle* p)
{
    const float dt = FxDt();
    SBlast* b = FxPayload<SBlast>(p);
    static constexpr float kPeriods[4] = {0.3f, 0.2f, 0.05f, 0.5f};
    for (int32_t k = 0; k < 4; ++k)
    {
        b->m_afTimers[k] -= dt;
        if (b->m_afTimers[k] > 0.0f)
            continue;
        // Adding the period instead of restarting it keeps the overshoot, so the average rate
        // holds: a ray timer at -0.01 goes to 0.04. A timer fires at most once per update, however
        // long the frame.
        b->m_afTimers[k] += kPeriods[k];
        switch (k)
        {
        case 0:
            BlastSprite(b->m_vPos, 1.0f, 66869, 130.0f, 5, 9, 60.0f, &UpdateBlastGlow);
            break;
        case 1:
            BlastSprite(b->m_vPos, 0.5f, 66876, 65.0f, 5, 9, 60.0f, &UpdateBlastSmallGlow);
            break;
        case 2:
            for (int32_t n = 0; n < 10; ++n)
            {
                CFxParticles* pPool = CFxParticles::GetCurrent();
                SFxParticle* r = pPool ? pPool->AllocParticle() : nullptr;
                // Leaves only the ray loop; the break after the loop leaves the switch.
                if (!r)
                    break;
                r->m_fLife = 0.1f;
                SBlastRay* ray = FxPayload<SBlastRay>(r);
                std::memcpy(ray->m_vOrigin, b->m_vPos, sizeof(ray->m_vOrigin));
                // An offset that UpdateBlastRay adds to the first ray texture, 66870.
                ray->m_nTexture = uint8_t(RandomInt(4));
                float d[3] = {FxUniform(-1, 1), FxUniform(-1, 1), FxUniform(-1, 1)};
                FxNormalise3(d);
                std::memcpy(ray->m_vDirection, d, sizeof(d));
                r->m_pfnUpdate = &UpdateBlastRay;
            }
            break;
        default:
            BlastSprite(b->m_vPos, 1.0f, 66877, 130.0f, 4, 4, 0.0f, &UpdateBlastHalo);
            break;
        }
    }
}

void EndBlast(SFxParticle* p)
{
    SBlast* b = FxPayload<SBlast>(p);
    if (!b->m_pLight)
        return;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* f = pPool ? pPool->AllocParticle() : nullptr;
    if (!f)
    {
        // With no record to carry the fade, the light goes back at once; otherwise nothing would
        // be left to release it.
        ReleaseLight(b->m_pLight, b->m_nLightGeneration);
        return;
    }
    f->m_fLife = kBlastLightFade;
    SBlastLightFade* fade = FxPayload<SBlastLightFade>(f);
    fade->m_pLight = b->m_pLight;
    fade->m_nLightGeneration = b->m_nLightGeneration;
    // Ownership moves with the pointer, so only the fade particle may release the light.
    b->m_pLight = nullptr;
    f->m_pfnUpdate = &UpdateBlastLightFade;
    f->m_pfnDeath = &EndBlastLightFade;
}

void UpdateBlastGlow(SFxSprite* s)
{
    s->m_fSize += 455.0f * FxDt();
    // Size and offset grow together, from 130 to about 585 in the glow's one second, so the sprite
    // comes nearer the viewer as it swells.
    TowardViewer(s, s->m_fSize);
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 128.0f);
}

void UpdateBlastSmallGlow(SFxSprite* s)
{
    // Starting at 65 with half a second to live, this one reaches about 227.5.
    s->m_fSize += 325.0f * FxDt();
    TowardViewer(s, s->m_fSize);
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 128.0f);
}

void UpdateBlastHalo(SFxSprite* s)
{
    s->m_fSize += 260.0f * FxDt();
    // The extra 200 holds the halo that much further toward the viewer than its size alone would.
    TowardViewer(s, s->m_fSize + 200.0f);
    s->m_Color[0] = 128, s->m_Color[1] = 128, s->m_Color[2] = 0;
    s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 128.0f);
}

void UpdateBlastRay(SFxParticle* p)
{
    const SBlastRay* r = FxPayload<SBlastRay>(p);
    // 227.5 is half of the 455 length passed below, so a quad centred on C begins at the blast's
    // origin.
    const float C[3] = {r->m_vOrigin[0] + r->m_vDirection[0] * 227.5f, r->m_vOrigin[1] + r->m_vDirection[1] * 227.5f,
                        r->m_vOrigin[2] + r->m_vDirection[2] * 227.5f};
    const float D[3] = {r->m_vDirection[0], r->m_vDirection[1], r->m_vDirection[2]};
    const uint32_t g = FxByte((1.0f - p->m_fAgeRatio) * 128.0f);
    const uint32_t nColour = g << 24 | g << 16 | g << 8 | g;
    DrawStreakQuad(C, D, 455.0f, 455.0f, 66870 + r->m_nTexture, 0, 1, nColour, nColour, 0, 1, 50.0f, 21);
}

void UpdateBlastLightFade(SFxParticle* p)
{
    SBlastLightFade* f = FxPayload<SBlastLightFade>(p);
    // Goes from 2.0 down to 0, with 1.0 at half time. If the light pool has changed since, the
    // step is skipped.
    if (CMorvaInstanceLight* pLight = LiveLight(f->m_pLight, f->m_nLightGeneration))
        pLight->SetIntensity((1.0f - p->m_fAgeRatio) * kBlastLightIntensity);
}

void EndBlastLightFade(SFxParticle* p)
{
    SBlastLightFade* f = FxPayload<SBlastLightFade>(p);
    ReleaseLight(f->m_pLight, f->m_nLightGeneration);
}
