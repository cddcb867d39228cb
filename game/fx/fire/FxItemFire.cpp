/*
 * Emits the fire of a burning item and the small flames of a smoking tip at a point P given on
 * each call. The emitters subtract the frame time from timers kept in the caller's struct, so they
 * expect one call a frame. When a timer runs out they take sprites from the current particle pool
 * and store a velocity in each sprite's payload; after that the update function set at spawn moves
 * and fades the sprite without the emitter. The glows differ: they are drawn directly on each call
 * from the engine time and keep no state.
 */
#include "game/fx/fire/FxItemFire.h"

#include "engine/render/device/DeviceState.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"

#include <cstring>

namespace
{
// Per-sprite payload shared by the spawners and the three update functions. The velocity is in
// units a second.
struct SDriftSprite
{
    float m_vVelocity[3];
    float m_fStartSize;
};

struct SViewFrame
{
    float C[3];
    float R[3];
    float U[3];
};

SViewFrame ViewZero()
{
    SViewFrame v{};
    CKelvarCamera::GetPosition(0, v.C);
    // Starts as the identity, so the axes have unit length even if the call leaves the matrix
    // unwritten.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, m);
    std::memcpy(v.R, m, sizeof(v.R));
    std::memcpy(v.U, m + 3, sizeof(v.U));
    return v;
}

// Picks a velocity that rises along world Y and leans against the view's R axis. With R = (1, 0,
// 0) and k = -1 the direction is (-0.71, 0.71, 0); k = -0.2 is nearly upright.
void Drift(const SViewFrame& view, float* pOut)
{
    const float k = FxUniform(-1.0f, -0.2f);
    float v[3] = {k * view.R[0], 1.0f + k * view.R[1], k * view.R[2]};
    FxNormalise3(v);
    const float s = FxUniform(70, 180);
    for (int32_t i = 0; i < 3; ++i)
        pOut[i] = v[i] * s;
}

// Returns null when there is no pool or no free sprite, so callers test the result. The velocity
// is not set here: the caller must write it before the sprite's first update, which reads it.
SFxSprite* FireSprite(const float* P, const float* pOffset, float fLife, int32_t nTransparency, int32_t nUV,
                      const uint8_t (&aRgba)[4], float fSize, void (*pfnUpdate)(SFxSprite*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    if (!s)
        return nullptr;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] = P[i] + pOffset[i];
    s->m_fLife = fLife;
    s->m_nTransparency = nTransparency;
    s->m_nUVMode = nUV;
    std::memcpy(s->m_Color, aRgba, 4);
    s->m_fSize = fSize;
    s->m_nTexture = kItemFireTexture;
    s->m_nAngle = RandomInt(512);
    s->m_pfnUpdate = pfnUpdate;
    FxPayload<SDriftSprite>(s)->m_fStartSize = fSize;
    return s;
}

// Two glows toward the viewer at the point, turning in opposite senses at 0.6 turns a second.
void DrawGlows(const SViewFrame& view, const float* P, uint8_t nValue, float fSize)
{
    float D[3] = {view.C[0] - P[0], view.C[1] - P[1], view.C[2] - P[2]};
    FxNormalise3(D);
    CFxParticleDesc desc{};
    CFxParticleDesc::Init(&desc);
    for (int32_t i = 0; i < 3; ++i)
        desc.m_vPos[i] = P[i] + 60.0f * D[i];
    desc.m_Color[0] = desc.m_Color[1] = desc.m_Color[2] = desc.m_Color[3] = nValue;
    desc.m_fSize = fSize;
    desc.m_nTexture = kItemFireTexture;
    desc.m_nUVMode = 0;
    desc.m_nTransparency = 5;
    desc.m_nBlendMode = 1;
    desc.m_fFadeDist = 90.0f;
    const float T = GetEngineTime();
    const float fTurn = T * 512.0f * kItemFireGlowTurns;
    // Angles count 512 to a turn. The wrap at 2^24 keeps the value within int32_t, and since 2^24
    // is a multiple of 512 the rotation does not jump there.
    desc.m_nAngle = int32_t(std::fmod(std::trunc(fTurn), 1 << 24));
    CFxParticleDesc::Draw(&desc, 0);
    desc.m_nAngle = int32_t(std::fmod(std::trunc(-fTurn), 1 << 24));
    CFxParticleDesc::Draw(&desc, 0);
}

// The step timer: below 0 it becomes the step (after a long frame) or carries its debt.
bool StepTimer(float& fTimer, float dt)
{
    fTimer -= dt;
    if (fTimer >= 0.0f)
        return false;
    // Half a step of frame time on a timer at a quarter step leaves -0.25 and gives 0.75 of a
    // step, which keeps the average rate. A frame longer than the step drops the debt, so missed
    // batches are not made up.
    fTimer = dt > kItemFireStep ? kItemFireStep : fTimer + kItemFireStep;
    return true;
}
} // namespace

void SItemFire::Update(SItemFire* f, const float* P, bool bWeak)
{
    const float dt = FxDt();
    const SViewFrame view = ViewZero();
    // Must precede EmitFlames, which takes the weak state from this field and not from an
    // argument.
    f->m_fWeak = bWeak ? 1.0f : 0.0f;
    EmitFlames(f, P);
    f->m_fEmberTimer -= dt;
    if (f->m_fEmberTimer <= 0.0f)
    {
        // A weak fire throws embers four times as often, yet emits half the smoke below.
        f->m_fEmberTimer = bWeak ? 0.05f : 0.2f;
        static constexpr uint8_t kEmber[4] = {127, 35, 14, 128};
        const float aOffset[3] = {FxUniform(-10, 10), 40.0f, FxUniform(-10, 10)};
        if (SFxSprite* s = FireSprite(P, aOffset, FxUniform(0.6f, 1.2f), 5, 0, kEmber, FxUniform(4, 7), &DriftUpdate))
            Drift(view, FxPayload<SDriftSprite>(s)->m_vVelocity);
    }
    f->m_fSmokeTimer -= dt;
    if (f->m_fSmokeTimer <= 0.0f)
    {
        // Set to the full period without carrying debt, so the interval rounds up to whole frames:
        // at 0.016 s a frame, 0.1 s becomes 7 frames, or 0.112 s.
        f->m_fSmokeTimer = 0.1f;
        static constexpr uint8_t kSmoke[4] = {128, 100, 50, 128};
        for (int32_t n = bWeak ? 1 : 2; n > 0; --n)
        {
            const float aOffset[3] = {FxUniform(-20, 20), 20.0f, FxUniform(-20, 20)};
            const int32_t nUV = RandomInt(2) == 0 ? 1 : 0;
            if (SFxSprite* s = FireSprite(P, aOffset, FxUniform(1, 2), 4, nUV, kSmoke, FxUniform(15, 30), &FireSmokeUpdate))
                Drift(view, FxPayload<SDriftSprite>(s)->m_vVelocity);
        }
    }
}

void SItemFire::EmitFlames(SItemFire* f, const float* P)
{
    const float dt = FxDt();
    const bool bWeak = f->m_fWeak != 0.0f;
    f->m_fFlameTimer -= dt;
    if (f->m_fFlameTimer < 0.0f)
    {
        int32_t n = 2;
        // Weak fires release four flames together every 0.2 s, which gives separate puffs instead
        // of a steady stream of pairs.
        if (bWeak)
            f->m_fFlameTimer = 0.2f, n = 4;
        else
            f->m_fFlameTimer = dt > kItemFireStep ? kItemFireStep : f->m_fFlameTimer + kItemFireStep;
        static constexpr uint8_t kFlame[4] = {128, 128, 128, 128};
        for (int32_t i = 0; i < n; ++i)
        {
            const float aOffset[3] = {FxUniform(-5, 5), 10.0f, FxUniform(-5, 5)};
            const int32_t nUV = RandomInt(2) == 0 ? 1 : 0;
            if (SFxSprite* s = FireSprite(P, aOffset, FxUniform(0.5f, 0.8f), 5, nUV, kFlame, FxUniform(21.0f, 38.5f),
                                          &FadingFlameUpdate))
            {
                float* v = FxPayload<SDriftSprite>(s)->m_vVelocity;
                v[0] = 0.0f, v[1] = FxUniform(70, 180), v[2] = 0.0f;
            }
        }
    }
    // Outside the timer branch, because the glows have to be drawn on every call.
    const SViewFrame view = ViewZero();
    const float Q[3] = {P[0] + 12.0f * view.U[0], P[1] + 12.0f * view.U[1], P[2] + 12.0f * view.U[2]};
    DrawGlows(view, Q, bWeak ? 15 : 30, 120.0f);
}

void SSmokingTip::Update(SSmokingTip* t, const float* P)
{
    // While the 40-unit sphere is in no view the timer stands still, so no backlog of flames
    // builds up before the tip is seen again.
    if (!g_pRasterizer || !g_pRasterizer->GetSphereViewMask(SVec3(P[0], P[1], P[2]), 40.0f))
        return;
    Emit(t, P);
}

void SSmokingTip::Emit(SSmokingTip* t, const float* P)
{
    if (StepTimer(t->m_fTimer, FxDt()))
    {
        static constexpr uint8_t kFlame[4] = {128, 128, 128, 128};
        for (int32_t i = 0; i < 2; ++i)
        {
            const float aOffset[3] = {FxUniform(-5, 5), 0.0f, FxUniform(-5, 5)};
            const int32_t nUV = RandomInt(2) == 0 ? 1 : 0;
            if (SFxSprite* s = FireSprite(P, aOffset, FxUniform(0.2f, 0.4f), 5, nUV, kFlame, FxUniform(15.0f, 27.5f),
                                          &FadingFlameUpdate))
            {
                float* v = FxPayload<SDriftSprite>(s)->m_vVelocity;
                v[0] = 0.0f, v[1] = FxUniform(63, 162), v[2] = 0.0f;
            }
        }
    }
    const SViewFrame view = ViewZero();
    const float Q[3] = {P[0] + 8.0f * view.U[0], P[1] + 8.0f * view.U[1], P[2] + 8.0f * view.U[2]};
    DrawGlows(view, Q, 22, 80.0f);
}

void DriftUpdate(SFxSprite* s)
{
    const float dt = FxDt();
    const float* v = FxPayload<SDriftSprite>(s)->m_vVelocity;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += v[i] * dt;
}

void FadingFlameUpdate(SFxSprite* s)
{
    DriftUpdate(s);
    // The spawn colour of 128 lasts only until the first update; from then on brightness falls
    // from 50 to 0. Size is taken from the stored start size, since scaling the current size each
    // frame would compound. At age ratio 0.5 a flame of size 30 has grey 25 and size 15.
    const uint8_t g = FxByte((1.0f - s->m_fAgeRatio) * 50.0f);
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = g;
    s->m_fSize = (1.0f - s->m_fAgeRatio) * FxPayload<SDriftSprite>(s)->m_fStartSize;
}

void FireSmokeUpdate(SFxSprite* s)
{
    DriftUpdate(s);
    // Only alpha fades, 128 at birth and 96 at age ratio 0.25, while the size grows 100 units a
    // second: a puff of 20 living 1.5 s ends near 170.
    s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 128.0f);
    s->m_fSize += 100.0f * FxDt();
}
