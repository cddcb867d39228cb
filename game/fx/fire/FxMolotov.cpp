// The molotov fire.
#include "game/fx/fire/FxMolotov.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/GroundHeight.h"

#include <cmath>
#include <cstring>

namespace
{
// Set by the constructor and cleared by the destructor; Get, Create and Destroy work through it.
CFX_Molotov* s_pMolotov = nullptr; // main thread

struct SMolotovPattern
{
    // Doubles as the built flag: the constructor fills the table only while this is 0.
    int32_t nCount = 0;
    float aPoints[CFX_Molotov::kMaxPatternPoints][3] = {};
};
SMolotovPattern s_Pattern; // built once a process

// State of one flame, kept in the payload of its pool particle. SpawnMolotovFire fills it once,
// and UpdateMolotovFlame only reads it.
struct SMolotovFlame
{
    float vPoint[3];     // the flame's foot
    float fFlickerRate;  // 0.7..1.3
    float fScale;        // 0.425..1.275
};

float MolotovDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

float MolotovFrac(float f)
{
    // Subtracting the floor keeps the result in 0..1 for negative input too: -0.25 gives 0.75.
    return f - std::floor(f);
}

uint8_t MolotovByte(float f)
{
    // Clamped before the cast, because converting a float outside the byte's range is undefined in
    // C++.
    return static_cast<uint8_t>(f <= 0.0f ? 0.0f : (f >= 255.0f ? 255.0f : f));
}

// Sets what rings and sheets share: a normal straight up, the texture and no death callback. The
// black set here is a starting value that the update callbacks overwrite.
void MolotovOriented(SFxOrientedSprite* p)
{
    p->m_vNormal[0] = 0.0f, p->m_vNormal[1] = 1.0f, p->m_vNormal[2] = 0.0f;
    p->m_nTexture = CFX_Molotov::kTexture;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 0;
    p->m_Color[3] = 255;
    p->m_pfnDeath = nullptr;
}
} // namespace

CFX_Molotov::CFX_Molotov()
{
    s_pMolotov = this;
    // The pattern outlives the singleton, so a later level finds it filled and must not append the
    // points again.
    if (s_Pattern.nCount != 0)
        return;
    for (int32_t i = -3; i <= 3; ++i)
        for (int32_t j = -3; j <= 3; ++j)
        {
            const float x = float(i) / 3.0f, z = float(j) / 3.0f;
            // Keeps grid points inside a circle: in grid steps i * i + j * j must stay below 7.2.
            // So (1, 2) with 5 is in and (2, 2) with 8 is out, which leaves 21 points.
            if (x * x + z * z < 0.8f && s_Pattern.nCount < kMaxPatternPoints)
            {
                float* v = s_Pattern.aPoints[s_Pattern.nCount++];
                v[0] = x, v[1] = 0.0f, v[2] = z;
            }
        }
}

CFX_Molotov::~CFX_Molotov()
{
    // Clears the pointer only if it still names this object, so destroying an older instance
    // cannot unregister a newer one.
    if (s_pMolotov == this)
        s_pMolotov = nullptr;
}

CFX_Molotov* CFX_Molotov::Get()
{
    return s_pMolotov;
}

CFX_Molotov* CFX_Molotov::Create()
{
    // The old instance goes first, so its destructor has cleared the pointer before the new
    // constructor sets it.
    Destroy();
    return new CFX_Molotov();
}

void CFX_Molotov::Destroy()
{
    delete s_pMolotov; // the destructor clears the pointer
}

int32_t CFX_Molotov::GetPatternCount()
{
    return s_Pattern.nCount;
}

const float* CFX_Molotov::GetPatternPoint(int32_t n)
{
    return n >= 0 && n < s_Pattern.nCount ? s_Pattern.aPoints[n] : nullptr;
}

// Reads the static pattern, not the singleton. Before the first CFX_Molotov is built the pattern
// is empty, and only the rings and sheets appear.
void SpawnMolotovFire(const float* P)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !P)
        return;
    for (int32_t n = 0; n < s_Pattern.nCount; ++n)
    {
        const float px = s_Pattern.aPoints[n][0], pz = s_Pattern.aPoints[n][2];
        // Up to 60 units of scatter on each axis, against 100 between neighbouring grid points
        // (300 / 3), hides the regular grid.
        const float rx = 60.0f * (2.0f * RandomFloat() - 1.0f);
        const float rz = 60.0f * (2.0f * RandomFloat() - 1.0f);
        // The ground search starts 50 units above the impact. Where it finds no ground, the flame
        // stays at that height.
        float F[3] = {P[0] + CFX_Molotov::kPatternRadius * px + rx, P[1] + 50.0f,
                      P[2] + CFX_Molotov::kPatternRadius * pz + rz};
        float fGround = 0.0f;
        if (FindGroundHeightUnder(SVec3(F[0], F[1], F[2]), &fGround))
            F[1] = fGround;
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue; // a nearly full pool shows the flames that found a record
        p->m_fLife = 5.5f + 1.5f * RandomFloat();
        // A negative age delays the flame by its distance from the centre, since the update draws
        // nothing until the age passes 0. The centre flame has no delay; pattern point (1/3, 2/3)
        // lies 0.745 out and waits about 0.6 s.
        p->m_fAge = -0.8f * std::sqrt(px * px + pz * pz);
        SMolotovFlame* s = FxPayload<SMolotovFlame>(p);
        std::memcpy(s->vPoint, F, sizeof(F));
        s->fFlickerRate = 0.7f + 0.6f * RandomFloat();
        s->fScale = 0.425f + 0.85f * RandomFloat();
        p->m_pfnUpdate = &UpdateMolotovFlame;
        p->m_pfnDeath = nullptr;
    }
    for (int32_t n = 0; n < 2; ++n)
    {
        SFxOrientedSprite* p = pPool->AllocOrientedSprite();
        if (!p)
            break;
        MolotovOriented(p);
        p->m_fLife = 0.48f;
        p->m_vPos[0] = P[0], p->m_vPos[1] = P[1] + 40.0f, p->m_vPos[2] = P[2];
        p->m_nSizeMode = 0;
        p->m_nBlendMode = 1;
        // Starts at nothing; UpdateMolotovRing sets the size from the age ratio.
        p->m_fSize = 0.0f;
        p->m_nUVMode = 0;
        p->m_nTransparency = 4;
        p->m_fFadeDist = 90.0f;
        p->m_nAngle = RandomInt(512);
        p->m_pfnUpdate = &UpdateMolotovRing;
    }
    // One sheet for each lifetime. The staggered ends make the flash thin out in steps instead of
    // vanishing at once.
    const float kSheetLives[3] = {0.2f, 0.3f, 0.4f};
    for (float fLife : kSheetLives)
    {
        SFxOrientedSprite* p = pPool->AllocOrientedSprite();
        if (!p)
            break;
        MolotovOriented(p);
        p->m_fLife = fLife;
        p->m_vPos[0] = P[0];
        p->m_vPos[1] = P[1] + 80.0f * RandomFloat() - 40.0f;
        p->m_vPos[2] = P[2] + 80.0f * RandomFloat() - 40.0f;
        const float W = 150.0f + 150.0f * RandomFloat();
        p->m_fWidth = W;
        p->m_fHeight = 0.0f;
        p->m_nSizeMode = 1;
        // Raises the sheet by 0.3 of its random width, which is 45 to 90 units.
        p->m_vPos[1] += 0.3f * W;
        p->m_nTransparency = 5;
        p->m_nAngle = 0;
        p->m_nUVMode = RandomInt(2) == 0 ? 1 : 0;
        p->m_pfnUpdate = &UpdateMolotovSheet;
    }
}

void UpdateMolotovFlame(SFxParticle* p)
{
    float a = p->m_fAge;
    const float L = p->m_fLife;
    // Still waiting for its turn in the outward spread; see the negative age set at the spawn.
    if (!(a > 0.0f))
        return;
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    // Rain moves the age forward to the start of the die-down, so the flame fades instead of
    // vanishing. With a life of 6 s and an age of 2 s the age jumps to 4.5 s, leaving 1.5 s. The
    // last condition stops the jump from repeating and holding the flame there; the first lets it
    // finish catching.
    if (a > 0.5f && pMeteo && pMeteo->m_fRainLevelReturnValue > CFX_Molotov::kRainPutOutLevel &&
        a < L - CFX_Molotov::kDieDownTime)
        p->m_fAge = a = L - CFX_Molotov::kDieDownTime;
    // Both factors rise from 0 to 1 in the first half second. At the end only v falls back to 0,
    // so the strips shrink while w keeps its full strength.
    float u = 1.0f, v = 1.0f;
    if (a < 0.5f)
        u = v = 2.0f * a;
    else if (a > L - CFX_Molotov::kDieDownTime)
        v = (L - a) / CFX_Molotov::kDieDownTime;

    const SMolotovFlame* s = FxPayload<SMolotovFlame>(p);
    const float* F = s->vPoint;
    const float x = F[0], z = F[2];
    const float T = GetEngineClockTime();
    const float sc = s->fScale, f = s->fFlickerRate;
    // The foot's x and z shift the phase of the sines, so neighbouring flames do not sway in step.
    // At u = 1 this value runs from -75 to -45.
    const float w = (std::sin(2.0f * T + z + x) * 15.0f - 60.0f) * u;
    // Falls by half the flicker rate each second and then wraps, so at a rate of 1 a cycle takes 2
    // s. The other scroll has the same speed, shifted by 0.3.
    const float fScroll1 = 0.3f - MolotovFrac(T * f * 0.5f);
    const float fScroll2 = 0.6f - MolotovFrac(T * f * 0.5f);
    const float g = 0.2f + 0.1f * std::sin((T + 0.3f + x) * 6.0f);
    const float r = 0.15f + 0.1f * std::sin(6.0f * T + z);
    const float q = 150.0f + 20.0f * std::sin(z + T);
    constexpr uint32_t kColour = 0xFF505050u; // 80 grey, opaque
    constexpr float kInner = 0.45f;
    // Four strips in two pairs, one wide and one narrow. The second strip of each pair is 1.2
    // times as large and has 0.5 added to its g or r value, so the two do not show the same
    // pattern.
    DrawFlameStrip(F, 300.0f * sc, 90.0f * sc * v, CFX_Molotov::kTexture, fScroll1, g, w, kColour, true, 1.0f, 1.0f,
                   kInner);
    DrawFlameStrip(F, 360.0f * sc, 108.0f * sc * v, CFX_Molotov::kTexture, fScroll1, g + 0.5f, w, kColour, false,
                   1.0f, 1.0f, kInner);
    DrawFlameStrip(F, 120.0f * sc, q * sc * v, CFX_Molotov::kTexture, fScroll2, r, w, kColour, true, 1.0f, 1.0f,
                   kInner);
    DrawFlameStrip(F, 144.0f * sc, 1.2f * q * sc * v, CFX_Molotov::kTexture, fScroll2, r + 0.5f, w, kColour, false,
                   1.0f, 1.0f, kInner);

    CFxParticleDesc glow;
    CFxParticleDesc::Init(&glow);
    float E[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, E);
    float c[3] = {F[0], F[1] + 50.0f, F[2]};
    float d[3] = {E[0] - c[0], E[1] - c[1], E[2] - c[2]};
    const float fLen = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Moves the glow 70 units from its centre toward the camera. The length test avoids dividing
    // by zero when the camera is exactly at the centre.
    for (int k = 0; k < 3; ++k)
        glow.m_vPos[k] = c[k] + (fLen > 0.0f ? 70.0f * d[k] / fLen : 0.0f);
    glow.m_fSize = 500.0f;
    glow.m_nTexture = CFX_Molotov::kTexture;
    glow.m_nUVMode = 0;
    glow.m_nTransparency = 5;
    glow.m_nBlendMode = 1;
    glow.m_fFadeDist = 90.0f;
    glow.m_nAngle = 0;
    // Follows v, so the glow catches and dies with its flame. It is faint: a grey of 10 at full
    // strength, 5 at v = 0.5.
    glow.m_Color[0] = glow.m_Color[1] = glow.m_Color[2] = MolotovByte(std::trunc(10.0f * v));
    glow.m_Color[3] = 255;
    CFxParticleDesc::Draw(&glow, 0);
}

void UpdateMolotovRing(SFxOrientedSprite* p)
{
    const float t = p->m_fAgeRatio;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 128;
    // Alpha falls from 254 to 0 while the ring widens: halfway, trunc(63.5) = 63 gives 126 at a
    // size of 300.
    p->m_Color[3] = MolotovByte(2.0f * std::trunc((1.0f - t) * 127.0f));
    p->m_fSize = 600.0f * t;
}

void UpdateMolotovSheet(SFxOrientedSprite* p)
{
    // Grows from 0 by 1200 units a second, so the sheet that lives 0.4 s ends near 480 while its
    // grey fades from 127 toward 0.
    p->m_fHeight += 1200.0f * MolotovDt();
    p->m_fWidth = p->m_fHeight;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = MolotovByte(std::trunc((1.0f - p->m_fAgeRatio) * 127.0f));
}
