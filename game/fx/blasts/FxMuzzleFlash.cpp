// The muzzle flash and the gun smoke.
#include "game/fx/blasts/FxMuzzleFlash.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxStreakQuads.h"

#include <cmath>
#include <cstring>

namespace
{
// Every payload begins with the muzzle matrix, so ForgetMuzzleMatrix reads it alike.
struct SMuzzleTongue
{
    // Borrowed pointer, not a copy: elements 0-2, 3-5 and 6-8 are the matrix's three direction
    // rows and 9-11 its position. Null once ForgetMuzzleMatrix has cut the link.
    const float* pMuzzle;
    float a, b, f; // weights of R1, R2 and R0
    int32_t nTexture; // 0..2
    float h;          // size
};
struct SMuzzleLight
{
    const float* pMuzzle;
    SFxLightEntry* pEntry; // null without a light
};
struct SMuzzleGlow
{
    const float* pMuzzle;
};
struct SGunSmoke
{
    const float* pMuzzle;
    // Unpaused time not yet turned into puffs; the remainder carries over to the next frame.
    float fAccumulator;
    // Advances by one step per puff slot, not by frame time, so puffs dropped in the same frame
    // still get different drags.
    float fElapsed;
    int32_t nPuffs;
    // Copied at spawn: puffs keep the direction of the shot even if the muzzle turns, while their
    // start point is read live.
    float vDirection[3];
};
struct SSmokePuff
{
    // No muzzle pointer here: a puff flies on its own once dropped, so ForgetMuzzleMatrix leaves
    // it alone.
    float vVelocity[3];
    float fDrag;
    float fLift;
};

struct SPetal
{
    float a, b;
};
// Each sideways direction appears twice; the random forward weight and length given at spawn tell
// the two tongues of a pair apart.
constexpr SPetal kPetalsX[8] = {{-1, -1}, {-1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, -1}, {1, 1}, {1, 1}};
constexpr SPetal kPetalsStar[6] = {{0, 1}, {0, 1}, {-0.5f, -0.86f}, {-0.5f, -0.86f}, {0.5f, -0.86f}, {0.5f, -0.86f}};

float MuzzleDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

void SpawnMuzzleTongue(CFxParticles& pool, const float* pMuzzle, float a, float b, float f, float h)
{
    SFxParticle* p = pool.AllocParticle();
    if (!p)
        return;
    p->m_fLife = kMuzzleFlashLife;
    SMuzzleTongue* s = FxPayload<SMuzzleTongue>(p);
    s->pMuzzle = pMuzzle;
    s->a = a, s->b = b, s->f = f;
    s->nTexture = RandomInt(3);
    s->h = h;
    p->m_pfnUpdate = &UpdateFlashTongue;
    p->m_pfnDeath = nullptr;
}

uint8_t MuzzleByte(float f)
{
    // Clamped before the cast because converting a float outside the byte's range is undefined.
    return static_cast<uint8_t>(f <= 0.0f ? 0.0f : (f >= 255.0f ? 255.0f : f));
}
} // namespace

// Returns only counts that SpawnMuzzleFlash has a table for; 0 leaves just the forward tongue.
int32_t MuzzlePetalsOfWeaponType(int32_t nWeaponType)
{
    switch (nWeaponType)
    {
    case 3: // sub-machine guns
    case 4:
        return 4;
    case 7: // shotgun
        return 6;
    default:
        return 0;
    }
}

// M is kept by pointer in the spawned particles, so it must outlive them or be passed to
// ForgetMuzzleMatrix first. Each part is allocated separately, and one the pool refuses doesn't
// stop the others.
void SpawnMuzzleFlash(const float* M, int32_t nPetals)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !M)
        return;
    const SPetal* pPetals = nPetals == 4 ? kPetalsX : (nPetals == 6 ? kPetalsStar : nullptr);
    const int32_t nTable = nPetals == 4 ? 8 : (nPetals == 6 ? 6 : 0);
    for (int32_t i = 0; i < nTable; ++i)
    {
        // Between -0.3 and 0.3, so a petal leans slightly forward or back from the plane across
        // the barrel.
        const float f = 0.6f * RandomFloat() - 0.3f;
        SpawnMuzzleTongue(*pPool, M, pPetals[i].a, pPetals[i].b, f, 45.0f + 25.0f * RandomFloat());
    }
    // Weights 0, 0, 1 point this tongue straight along the first row; at 100 to 150 it is longer
    // than the petals' 45 to 70.
    SpawnMuzzleTongue(*pPool, M, 0.0f, 0.0f, 1.0f, 100.0f + 50.0f * RandomFloat());

    if (SFxParticle* p = pPool->AllocParticle())
    {
        p->m_fLife = kMuzzleFlashLife;
        p->m_pfnUpdate = &UpdateFlashLight;
        p->m_pfnDeath = &EndFlashLight;
        const CGameSession* pSession = CGameSession::Get();
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        const bool bSolo = !pSession || pSession->GetLocalPlayerCount() < 2;
        // Kind 1 needs both night and fewer than two local players; a missing session counts as
        // solo, a missing cycle as day.
        const uint8_t nKind = bSolo && pCycle && pCycle->IsNight() ? 1 : 0;
        CFxLightPool* pLights = CFxLightPool::Get();
        SMuzzleLight* s = FxPayload<SMuzzleLight>(p);
        s->pMuzzle = M;
        s->pEntry = pLights ? pLights->Acquire(nKind) : nullptr;
        if (CMorvaInstanceLight* pLight = s->pEntry ? s->pEntry->m_pLight : nullptr)
        {
            pLight->m_aColour[0] = 1.0f, pLight->m_aColour[1] = 1.0f, pLight->m_aColour[2] = 0.85f;
            pLight->m_aColour[3] = 1.0f;
            pLight->m_fRange = kMuzzleLightRange;
            pLight->m_fVolumeParameter = 0.2f * kMuzzleLightRange;
            // Kept dark until UpdateFlashLight has moved it to the muzzle.
            pLight->SetIntensity(0.0f);
        }
    }

    if (SFxSprite* p = pPool->AllocSprite())
    {
        p->m_fLife = kMuzzleGlowLife;
        p->m_nTexture = kMuzzleGlowTexture;
        p->m_nUVMode = 0;
        p->m_nTransparency = 4;
        p->m_nBlendMode = 6;
        p->m_Color[0] = 64, p->m_Color[1] = 64, p->m_Color[2] = 0, p->m_Color[3] = 0;
        p->m_fSize = 200.0f;
        p->m_nAngle = 0;
        std::memcpy(p->m_vPos, M + 9, sizeof(p->m_vPos));
        FxPayload<SMuzzleGlow>(p)->pMuzzle = M;
        p->m_pfnUpdate = &UpdateMuzzleGlow;
        p->m_pfnDeath = nullptr;
    }
    SpawnGunSmoke(M);
}

void SpawnGunSmoke(const float* M)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool && M ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    p->m_fLife = kMuzzleFlashLife;
    SGunSmoke* s = FxPayload<SGunSmoke>(p);
    s->pMuzzle = M;
    s->fAccumulator = 0.0f;
    s->fElapsed = 0.0f;
    s->nPuffs = 0;
    std::memcpy(s->vDirection, M, sizeof(s->vDirection));
    p->m_pfnUpdate = &UpdateGunSmoke;
    p->m_pfnDeath = nullptr;
}

// Must run before the matrix's memory goes away, since the updates read it every frame. Several
// shots may share one matrix, so both lists are walked to the end.
void ForgetMuzzleMatrix(const float* M)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !M)
        return;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        SFxParticle* p = pPool->GetParticle(i);
        // The update callback is what identifies the payload's type; without this test the bytes
        // of a foreign particle would be read as a pointer.
        const bool bOurs = p->m_pfnUpdate == &UpdateFlashTongue || p->m_pfnUpdate == &UpdateFlashLight ||
                           p->m_pfnUpdate == &UpdateGunSmoke;
        if (bOurs && FxPayload<SMuzzleGlow>(p)->pMuzzle == M)
        {
            // With the pointer null, an update that still runs returns early. The light's pool
            // entry is left in place for EndFlashLight to release.
            FxPayload<SMuzzleGlow>(p)->pMuzzle = nullptr;
            p->m_fLife = 0.0f;
        }
    }
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        SFxSprite* p = pPool->GetSprite(i);
        if (p->m_pfnUpdate == &UpdateMuzzleGlow && FxPayload<SMuzzleGlow>(p)->pMuzzle == M)
        {
            FxPayload<SMuzzleGlow>(p)->pMuzzle = nullptr;
            p->m_fLife = 0.0f;
        }
    }
}

void UpdateFlashTongue(SFxParticle* p)
{
    const SMuzzleTongue* s = FxPayload<SMuzzleTongue>(p);
    const float* M = s->pMuzzle;
    if (!M)
        return;
    const float t = p->m_fAgeRatio;
    float D[3];
    for (int k = 0; k < 3; ++k)
        D[k] = s->a * M[3 + k] + s->b * M[6 + k] + s->f * M[k];
    const float fLen = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    if (fLen > 0.0f)
        for (float& d : D)
            d /= fLen;
    // The tongue grows from 30 % to full length while it darkens. With h = 100 and t = 0.5, L is
    // 65, C lies 32.5 ahead of the muzzle and the grey is 70.
    const float L = s->h * (0.3f + 0.7f * t);
    const float C[3] = {M[9] + D[0] * L * 0.5f, M[10] + D[1] * L * 0.5f, M[11] + D[2] * L * 0.5f};
    const uint32_t g = MuzzleByte(std::trunc((1.0f - t) * 140.0f));
    const uint32_t nColour = 0xFF000000u | (g << 16) | (g << 8) | g;
    DrawStreakQuad(C, D, L, 0.2f * s->h, kMuzzleTongueTextures + s->nTexture, 0, 0, nColour, nColour, 0, 0, -1.0f,
                   -1);
}

void UpdateFlashLight(SFxParticle* p)
{
    const SMuzzleLight* s = FxPayload<SMuzzleLight>(p);
    CMorvaInstanceLight* pLight = s->pEntry ? s->pEntry->m_pLight : nullptr;
    if (!pLight || !s->pMuzzle)
        return;
    const float aAt[4] = {s->pMuzzle[9], s->pMuzzle[10] + 120.0f, s->pMuzzle[11], 1.0f};
    pLight->SetPosition(aAt);
    // The light fades linearly and is scaled by the night factor: at a quarter of its life with a
    // factor of 0.8 the intensity is 0.6.
    const float n = CDayNightCycle::GetNightFactorShrunk(CDayNightCycle::Get(), 1.5f);
    pLight->SetIntensity((1.0f - p->m_fAgeRatio) * n);
}

void EndFlashLight(SFxParticle* p)
{
    SMuzzleLight* s = FxPayload<SMuzzleLight>(p);
    if (s->pEntry)
        CFxLightPool::Release(s->pEntry);
    // Cleared so that a second call can't release the same entry twice.
    s->pEntry = nullptr;
}

void UpdateMuzzleGlow(SFxSprite* p)
{
    const float* M = FxPayload<SMuzzleGlow>(p)->pMuzzle;
    if (!M)
        return;
    float E[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, E);
    float v[3] = {E[0] - M[9], E[1] - M[10], E[2] - M[11]};
    const float fLen = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Pulled 150 units from the muzzle toward camera 0; with the camera exactly on the muzzle the
    // offset is dropped to avoid dividing by zero.
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] = M[9 + k] + (fLen > 0.0f ? 150.0f * v[k] / fLen : 0.0f);
    p->m_Color[3] = MuzzleByte(std::trunc((1.0f - p->m_fAgeRatio) * 150.0f));
}

void UpdateGunSmoke(SFxParticle* p)
{
    SGunSmoke* s = FxPayload<SGunSmoke>(p);
    if (!s->pMuzzle)
        return;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    s->fAccumulator += MuzzleDt();
    // Fixed steps keep the puff count independent of frame rate: starting from zero, a frame of
    // two and a half steps drops two puffs and keeps half a step.
    while (s->fAccumulator >= kGunSmokeStep)
    {
        s->fAccumulator -= kGunSmokeStep;
        const float n = CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), 1.0f, 0);
        if (SFxSprite* q = pPool ? pPool->AllocSprite() : nullptr)
        {
            q->m_fLife = 0.5f + 0.5f * RandomFloat();
            q->m_nTexture = kGunSmokeTextures + RandomInt(2);
            // Full night darkens the smoke from an even 128 to 38, 44, 56, a bluish grey.
            q->m_Color[0] = MuzzleByte(std::trunc(128.0f - 90.0f * n));
            q->m_Color[1] = MuzzleByte(std::trunc(128.0f - 84.0f * n));
            q->m_Color[2] = MuzzleByte(std::trunc(128.0f - 72.0f * n));
            q->m_Color[3] = 255;
            q->m_fSize = 24.0f + 16.0f * RandomFloat();
            q->m_nAngle = RandomInt(512);
            q->m_nTransparency = 4;
            q->m_nUVMode = 0;
            SSmokePuff* u = FxPayload<SSmokePuff>(q);
            const float fSpeed = 600.0f + 200.0f * RandomFloat();
            for (int k = 0; k < 3; ++k)
                u->vVelocity[k] = s->vDirection[k] * fSpeed;
            std::memcpy(q->m_vPos, s->pMuzzle + 9, sizeof(q->m_vPos));
            u->fLift = 0.0f;
            const float r = p->m_fLife > 0.0f ? s->fElapsed / p->m_fLife : 0.0f;
            // Drag rises with the square of the emitter's progress: 3 for the first puff, 7.75
            // halfway, so later puffs stop nearer the muzzle.
            u->fDrag = 19.0f * r * r + 3.0f;
            ++s->nPuffs;
            q->m_pfnUpdate = &UpdateSmokePuff;
            q->m_pfnDeath = nullptr;
        }
        // Counted even when the pool refused the sprite, so later puffs keep their place in the
        // drag curve.
        s->fElapsed += kGunSmokeStep;
    }
}

void UpdateSmokePuff(SFxSprite* p)
{
    SSmokePuff* u = FxPayload<SSmokePuff>(p);
    const float dt = MuzzleDt();
    // Share of the velocity kept this frame: with a dt of 0.02 and a drag of 3 it is 0.94.
    const float k = 1.0f - dt * u->fDrag;
    u->vVelocity[0] *= k;
    u->vVelocity[2] *= k;
    u->vVelocity[1] = k * u->vVelocity[1] + dt * u->fLift;
    for (int i = 0; i < 3; ++i)
        p->m_vPos[i] += u->vVelocity[i] * dt;
    // Replaces the spawn alpha of 255 from the first update on, fading from 128 to 0.
    p->m_Color[3] = MuzzleByte(std::trunc((1.0f - p->m_fAgeRatio) * 128.0f));
    p->m_fSize += 40.0f * dt;
}
