/*
 * Spawns the bramble patch's sprites and flames into the current particle pool and moves them
 * frame by frame. The patch code reaches the four spawners through the table that
 * InstallBrambleEffects hands over. Bits, ash and smoke share one path: BrambleSprite fills the
 * common fields, the spawner writes an SBrambleBit into the sprite's payload, and the sprite's
 * update callback reads it back. Flames are particles instead, each with its own emitter inside
 * the record.
 */
#include "game/fx/blasts/FxBrambles.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxFlames.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/levels/objects/hazards/Brambles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
struct SBrambleFlame
{
    CFxEmitter m_Flame;
    float m_vPosition[3];
};


// A sprite of the common kind (texture 0x10000, UV mode 0, transparency 4, blend 0, 1.5 s); null when full.
SFxSprite* BrambleSprite(const float* P, const float* pOffset, float fSize, const uint8_t (&aRgba)[4],
                         void (*pfnUpdate)(SFxSprite*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    if (!s)
        return nullptr;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] = P[i] + pOffset[i];
    s->m_fSize = fSize;
    std::memcpy(s->m_Color, aRgba, 4);
    s->m_nTexture = kBrambleTexture;
    s->m_nUVMode = 0;
    s->m_nTransparency = 4;
    s->m_nBlendMode = 0;
    s->m_fLife = kBrambleSpriteLife;
    // The payload is left unset: the spawner must fill its SBrambleBit before this callback first
    // runs.
    s->m_pfnUpdate = pfnUpdate;
    return s;
}

void TurnPhase(SFxSprite* s, SBrambleBit* b, float fTurnsPerSecond, float dt)
{
    // 512 phase units make one turn: at 1.5 turns a second and dt 0.02 the phase grows by 15.36.
    // The fraction stays in m_fPhase, so slow turning isn't lost when the angle is cut to an
    // integer.
    b->m_fPhase += dt * 512.0f * fTurnsPerSecond;
    if (b->m_fPhase > 512.0f)
        b->m_fPhase -= 512.0f;
    s->m_nAngle = int32_t(std::trunc(b->m_fPhase));
}

void FallingBitUpdate(SFxSprite* s, float fGravity)
{
    const float dt = FxDt();
    SBrambleBit* b = FxPayload<SBrambleBit>(s);
    b->m_vVelocity[1] -= fGravity * dt;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += b->m_vVelocity[i] * dt;
    TurnPhase(s, b, 1.5f, dt);
}
} // namespace

void SpawnBrambleHitBurst(const float* P)
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    const float L = pMeteo ? pMeteo->m_fLuminosityLevelReturnValue : 0.0f;
    // Runs from 2 at luminosity level 0 to 1 at level 1. At level 0 an ambient channel of 0.5
    // becomes 2 x 128 x 0.5 = 128. A missing weather object counts as level 0, a missing cycle as
    // ambient 1.
    const float c = 2.0f * (1.0f - 0.5f * L);
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    const float* A = pCycle ? pCycle->m_AmbientColor : nullptr;
    const uint8_t aRgba[4] = {FxByte(c * 128.0f * (A ? A[0] : 1.0f)), FxByte(c * 128.0f * (A ? A[1] : 1.0f)),
                              FxByte(c * 128.0f * (A ? A[2] : 1.0f)), 255};
    for (int32_t n = 0; n < kBrambleHitBits; ++n)
    {
        const float aOffset[3] = {FxUniform(-30, 30), FxUniform(-30, 30), FxUniform(-30, 30)};
        SFxSprite* s = BrambleSprite(P, aOffset, FxUniform(20, 50), aRgba, &BrambleHitUpdate);
        if (!s)
            continue;
        SBrambleBit* b = FxPayload<SBrambleBit>(s);
        float v[3] = {FxUniform(-1, 1), 0.0f, FxUniform(-1, 1)};
        // Flattened to unit length first, so that the vertical part added next sets the slope on
        // its own: at most 0.8 to 1, about 39 degrees up or down. The second pass makes it a unit
        // direction again for fSpeed.
        FxNormalise3(v);
        v[1] = FxUniform(-0.8f, 0.8f);
        FxNormalise3(v);
        const float fSpeed = FxUniform(200, 400);
        for (int32_t i = 0; i < 3; ++i)
            b->m_vVelocity[i] = v[i] * fSpeed;
        b->m_fPhase = FxUniform(0, 512);
        b->m_fStrength = 1.0f;
    }
}

void SpawnBrambleAsh(const float* P)
{
    static constexpr uint8_t kBlack[4] = {0, 0, 0, 170};
    for (int32_t n = 0; n < kBrambleAshBits; ++n)
    {
        const float aOffset[3] = {FxUniform(-30, 30), FxUniform(-100, 100), FxUniform(-100, 100)};
        SFxSprite* s = BrambleSprite(P, aOffset, FxUniform(20, 50), kBlack, &BrambleAshUpdate);
        if (!s)
            continue;
        SBrambleBit* b = FxPayload<SBrambleBit>(s);
        b->m_vVelocity[0] = 0.0f, b->m_vVelocity[1] = FxUniform(-100, 100), b->m_vVelocity[2] = 0.0f;
        b->m_fPhase = FxUniform(0, 512);
        b->m_fStrength = 1.0f;
    }
}

void SpawnBrambleSmoke(const float* P, float fStrength)
{
    // std::clamp would let NaN through, so non-finite strengths become 0, infinity included.
    const float s01 = std::isfinite(fStrength) ? std::clamp(fStrength, 0.0f, 1.0f) : 0.0f;
    const uint8_t aRgba[4] = {40, 40, 40, FxByte(s01 * 255.0f)};
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    for (int32_t n = 0; n < kBrambleSmokePuffs; ++n)
    {
        const float aOffset[3] = {FxUniform(-30, 30), 0.0f, FxUniform(-30, 30)};
        SFxSprite* s = BrambleSprite(P, aOffset, FxUniform(100, 200), aRgba, &BrambleSmokeUpdate);
        if (!s)
            continue;
        SBrambleBit* b = FxPayload<SBrambleBit>(s);
        const float fUp = FxUniform(150, 300), fLeft = FxUniform(0, 100);
        // The first three camera values serve as the sideways axis, and the drift goes along its
        // negative. With the identity preset above, fUp 200 and fLeft 50 give (-50, 200, 0).
        for (int32_t i = 0; i < 3; ++i)
            b->m_vVelocity[i] = (i == 1 ? fUp : 0.0f) - fLeft * aCamera[i];
        b->m_fStrength = s01;
        b->m_fPhase = FxUniform(0, 512);
    }
}

void BrambleHitUpdate(SFxSprite* s)
{
    FallingBitUpdate(s, 1200.0f);
}

void BrambleAshUpdate(SFxSprite* s)
{
    FallingBitUpdate(s, 900.0f);
}

void BrambleSmokeUpdate(SFxSprite* s)
{
    const float dt = FxDt();
    SBrambleBit* b = FxPayload<SBrambleBit>(s);
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += b->m_vVelocity[i] * dt;
    s->m_fSize += 50.0f * dt;
    // Alpha holds until half the life, then falls to 0. At ratio 0.75 and strength 0.8 it is 0.5 x
    // 255 x 0.8 = 102. The strength comes from the payload because the colour is overwritten here.
    if (s->m_fAgeRatio > 0.5f)
        s->m_Color[3] = FxByte((1.0f - (s->m_fAgeRatio - 0.5f) * 2.0f) * 255.0f * b->m_fStrength);
    TurnPhase(s, b, 0.5f, dt);
}

void SpawnBrambleFlames(const float* P, float fScale, float fDuration, float fFadeTime, float fDelay)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    const float fSway = FxUniform(2, 4);
    static constexpr int8_t kShapes[2][3] = {{30, 60, 10}, {20, 40, 30}};
    static constexpr float kScales[2] = {1.0f, 0.7f};
    for (int32_t n = 0; n < 2; ++n)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        SBrambleFlame* f = FxPayload<SBrambleFlame>(p);
        // The payload is raw pool memory, so the emitter is constructed in place before Start uses
        // it. Start gets the record's own copy of the position, since P belongs to the caller.
        new (&f->m_Flame) CFxEmitter();
        std::memcpy(f->m_vPosition, P, 3 * sizeof(float));
        f->m_Flame.Start(f->m_vPosition, fScale * kScales[n], fDuration, fFadeTime, kShapes[n][0], kShapes[n][1],
                         kShapes[n][2], 0.5f, fSway);
        p->m_fLife = fDuration;
        // A negative age is the wait: with fDelay 0.5 the flame starts at -0.5 and
        // BrambleFlameUpdate does nothing until the age passes 0, so fDuration counts from the
        // ignition.
        p->m_fAge = -fDelay;
        p->m_pfnUpdate = &BrambleFlameUpdate;
    }
}

void BrambleFlameUpdate(SFxParticle* p)
{
    if (p->m_fAge <= 0.0f)
        return; // still waiting: nothing drawn, the flame's clock stands still
    SBrambleFlame* f = FxPayload<SBrambleFlame>(p);
    f->m_Flame.m_pPos = f->m_vPosition; // records move inside the pool
    f->m_Flame.Update(1.0f, true);
}

void InstallBrambleEffects()
{
    SBrambleEffects effects;
    effects.pfnHitBurst = &SpawnBrambleHitBurst;
    effects.pfnFlames = &SpawnBrambleFlames;
    effects.pfnAsh = &SpawnBrambleAsh;
    effects.pfnSmoke = &SpawnBrambleSmoke;
    SetBrambleEffects(effects);
}
