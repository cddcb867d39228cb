// Tracers, electric arcs, their bolts and flow sprites, and the FX tuning values.
#include "game/fx/trails/FxBulletTracers.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "game/levels/level/GameSounds.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kArcLightRange = 1200.0f;
constexpr float kArcLightSecondRange = 300.0f;
constexpr float kArcLightColour[3] = {0.78f, 0.78f, 0.91f};
constexpr float kArcSoundMinDistance = 600.0f;
constexpr float kArcSoundAttenuation = 1.5f;
constexpr float kArcFlowLife = 0.6f;
constexpr uint32_t kArcGrey = 0xFF808080u;

SFxTuning s_Tuning;              // main thread; the debug menu points at its fields
bool s_bTuningRegistered = false; // main thread

float TracerUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

// The update methods of tracers, bolts and arcs fetch this themselves instead of being handed a
// step, so a second Update call on one record in the same frame ages it twice.
float TracerDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// Normalised into pOut; a zero vector stays as it is (never divided by its length).
void TracerNormalise(const float* v, float* pOut)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        pOut[i] = l > 0.0f ? v[i] / l : v[i];
}

// Fills in what the tracer's and the arc's point sprites have in common. The caller still has to
// set colour, size and texture before drawing.
void TracerDesc(CFxParticleDesc& d, const float* pCentre)
{
    CFxParticleDesc::Init(&d);
    d.m_vPos[0] = pCentre[0], d.m_vPos[1] = pCentre[1], d.m_vPos[2] = pCentre[2];
    d.m_nUVMode = 0;
    d.m_nTransparency = 5;
    d.m_nAngle = 0;
}

} // namespace

void RegisterFxTuningValues()
{
    // Init calls this for every arc, so the flag keeps the entries from being added again.
    if (s_bTuningRegistered)
        return;
    s_bTuningRegistered = true;
    CDebugMenu& menu = GetDebugMenu();
    menu.AddValue(&s_Tuning.fMaxRadius, "FX max radius", 2.0f);
    menu.AddValue(&s_Tuning.fPartSize, "FX part size", 5.0f);
    menu.AddValue(&s_Tuning.fPartSpeed, "FX part speed", 2.0f);
    menu.AddValue(&s_Tuning.fPartColour, "FX part color", 5.0f);
    menu.AddValue(&s_Tuning.fLightningSize, "FX lightning size", 5.0f);
    menu.AddValue(&s_Tuning.fTrailSize, "FX trail size", 20.0f);
    menu.AddValue(&s_Tuning.fFlowSizeMin, "FX flow size min", 20.0f);
    menu.AddValue(&s_Tuning.fFlowSizeMax, "FX flow size max", 20.0f);
}

// Hands out the live record, not a copy, so a write through it shows in the next update or draw
// that reads the field. A bolt's size is the exception: it changes only when the bolt renews.
SFxTuning& GetFxTuning()
{
    return s_Tuning;
}

bool AreFxTuningValuesRegistered()
{
    return s_bTuningRegistered;
}

// ---- tracer ------------------------------------------------------------------------------------------------

void SBulletTracer::Reset()
{
    for (SPuff& p : aPuffs)
        p.fAge = -1.0f;
    nNextPuff = 0;
    // A timer of zero makes the first Update start a puff at once.
    fSpawnTimer = 0.0f;
    fTime = 0.0f;
    // The flash starts at a random moment up to 0.15 s after the reset and Draw shows it for 0.1
    // s, so it is over after 0.25 s at the latest.
    fFlashTime = TracerUniform(0.0f, 0.15f);
    nFlashAngle = RandomInt(512);
    fFlashSize = TracerUniform(20.0f, 35.0f);
}

void SBulletTracer::Update(const float* pPosition3, const float* pDirection3)
{
    const float dt = TracerDeltaTime();
    for (int i = 0; i < 3; ++i)
        afPosition[i] = pPosition3[i];
    TracerNormalise(pDirection3, afDirection);
    fSpawnTimer -= dt;
    fTime += dt;
    // At most one puff starts per call. Adding the interval to the timer, instead of setting it,
    // carries a late start over: at -0.01 s with a drawn interval of 0.10 s the next puff is due
    // in 0.09 s.
    if (fSpawnTimer <= 0.0f)
    {
        SPuff& p = aPuffs[nNextPuff];
        p.fAge = 0.0f;
        p.nAngle = RandomInt(512);
        p.nTexture = kPuffTexture + RandomInt(2);
        // The slots are reused in turn. Three intervals come to at least 0.15 s, longer than the
        // 0.1 s life of a puff, so at ordinary frame rates the slot taken next has already run
        // out.
        nNextPuff = (nNextPuff + 1) % kPuffs;
        fSpawnTimer += TracerUniform(0.05f, 0.15f);
    }
    // The puff started above ages in this same pass, so a step of 0.1 s or more ends it before
    // Draw can show it.
    for (SPuff& p : aPuffs)
        if (p.fAge >= 0.0f)
        {
            p.fAge += dt;
            if (p.fAge >= kPuffLife)
                p.fAge = -1.0f;
        }
}

int32_t SBulletTracer::CountLivePuffs() const
{
    int32_t n = 0;
    for (const SPuff& p : aPuffs)
        n += p.fAge >= 0.0f ? 1 : 0;
    return n;
}

void SBulletTracer::Draw() const
{
    CFxParticleDesc d;
    TracerDesc(d, afPosition);
    d.m_Color[3] = 128;
    float b = 0.0f;
    for (const SPuff& p : aPuffs)
    {
        if (p.fAge < 0.0f)
            continue;
        // A puff grows from 7 to 20 units while its grey fades from 128 to 0: at age 0.05 s f is
        // 0.5, the size 13.5 and the grey 64. The strongest e is kept in b for the streak.
        const float f = p.fAge / kPuffLife;
        const float e = 1.0f - f;
        d.m_fSize = 7.0f + 13.0f * f;
        d.m_Color[0] = d.m_Color[1] = d.m_Color[2] = uint8_t(128.0f * e);
        d.m_nAngle = p.nAngle;
        d.m_nTexture = p.nTexture;
        CFxParticleDesc::Draw(&d, 0);
        b = std::max(b, e);
    }
    float afCentre[3], afDirection[3];
    for (int i = 0; i < 3; ++i)
        afCentre[i] = afPosition[i] - 10.0f * afDirection[i], afDirection[i] = this->afDirection[i];
    // With no live puff b stays 0 and the streak is still submitted, in black. A brightest puff at
    // e 0.5 gives g 64 and the packed colour 0xFF404040.
    const uint32_t g = uint32_t(128.0f * b);
    DrawStreakQuad(afCentre, afDirection, 40.0f, 20.0f, kStreakTexture, 0, 1, 0xFF000000u | (g << 16) | (g << 8) | g,
                   0u, 0, 0, -1.0f, -1);
    // The window test also bounds the fade: the ratio below runs from 0 to 1, so c falls from 128
    // to 0 and is about 96 once 0.025 s of the flash have passed. The reused descriptor still
    // holds the tracer's position.
    if (fTime >= fFlashTime && fTime <= fFlashTime + 0.1f)
    {
        d.m_nAngle = nFlashAngle;
        d.m_fSize = fFlashSize;
        d.m_nTexture = kFlashTexture;
        const uint8_t c = uint8_t(128.0f * (1.0f - (fTime - fFlashTime) / 0.1f));
        d.m_Color[0] = d.m_Color[1] = d.m_Color[2] = c;
        d.m_Color[3] = 128;
        CFxParticleDesc::Draw(&d, 0);
    }
}

// ---- arc ---------------------------------------------------------------------------------------------------

void SArcBolt::Reset()
{
    // Drawing in a cube and normalising favours the cube's diagonals slightly over its axes.
    const float v[3] = {TracerUniform(-1.0f, 1.0f), TracerUniform(-1.0f, 1.0f), TracerUniform(-1.0f, 1.0f)};
    TracerNormalise(v, afDirection);
    fPhase = TracerUniform(0.0f, 1.0f);
    const float L = s_Tuning.fLightningSize;
    // With the default lightning size of 70 a bolt measures 21 to 70 units. The tuning value is
    // read only here, so a change reaches a bolt at its next renewal.
    fSize = TracerUniform(0.3f * L, L);
    fTimer = TracerUniform(0.3f, 0.7f);
    fSpin = 0.0f;
}

void SArcBolt::Update()
{
    const float dt = TracerDeltaTime();
    fTimer -= dt;
    // A renewal replaces direction, phase, size and timer together, so the bolt jumps to a new
    // place instead of turning. Whatever the timer overran is not carried over.
    if (fTimer <= 0.0f)
        Reset();
    fSpin += s_Tuning.fPartSpeed * dt;
    // The phase runs through ten cycles a second and Draw gives each of the three textures a third
    // of a cycle, so the picture changes about every 0.033 s.
    fPhase += 10.0f * dt;
    if (fPhase >= 1.0f)
        fPhase -= 1.0f;
}

void SArcBolt::Draw(const float* pOrigin3) const
{
    float afCentre[3], afDir[3];
    // The centre lies half a size out along the direction, so the quad reaches outward from the
    // origin instead of straddling it. Below, a phase of 0.5 gives int32_t(1.5), the second frame.
    for (int i = 0; i < 3; ++i)
        afCentre[i] = pOrigin3[i] + afDirection[i] * fSize * 0.5f, afDir[i] = afDirection[i];
    DrawStreakQuad(afCentre, afDir, fSize, fSize, SElectricArc::kBoltTexture + int32_t(3.0f * fPhase), 1, 1, kArcGrey,
                   kArcGrey, 0, 0, -1.0f, -1);
}

void SElectricArc::Init()
{
    RegisterFxTuningValues();
    for (SArcBolt& b : aBolts)
        b.Reset();
    fTrailPhase = 0.0f;
    // While this is set, Update takes the flow point from the position it is given, so neither the
    // origin nor the flow point needs clearing here.
    bStart = 1;
}

const SFxLightEntry* SElectricArc::GetLight() const
{
    return nLightGeneration == CFxLightPool::GetGeneration() ? pLight : nullptr;
}

void SElectricArc::ReleaseLight()
{
    // Only a light of the current pool goes back. One from an earlier generation is just
    // forgotten, because its entry does not belong to the present pool. Clearing the pointer makes
    // a second call do nothing.
    if (pLight && nLightGeneration == CFxLightPool::GetGeneration())
        CFxLightPool::Release(pLight);
    pLight = nullptr;
}

void SElectricArc::UpdateLight()
{
    if (pLight && nLightGeneration != CFxLightPool::GetGeneration())
        pLight = nullptr; // its pool went with the last level
    // This is reached on each step that finds no light held, so a missing pool or a refused
    // request is tried again at the next Update. Range, colour and intensity are written only when
    // a light is taken.
    if (!pLight)
    {
        CFxLightPool* pPool = CFxLightPool::Get();
        pLight = pPool ? pPool->Acquire(kLightKind) : nullptr;
        nLightGeneration = CFxLightPool::GetGeneration();
        if (CMorvaInstanceLight* p = pLight ? pLight->m_pLight : nullptr)
        {
            p->m_fRange = kArcLightRange;
            p->m_aColour[0] = kArcLightColour[0], p->m_aColour[1] = kArcLightColour[1];
            p->m_aColour[2] = kArcLightColour[2], p->m_aColour[3] = 1.0f;
            p->m_fVolumeParameter = kArcLightSecondRange;
            p->SetIntensity(1.0f);
        }
    }
    // The entry is tested for its light instance separately, since one can be held without the
    // other. The position follows the projectile on each step.
    if (CMorvaInstanceLight* p = pLight ? pLight->m_pLight : nullptr)
    {
        const float aAt[4] = {afOrigin[0], afOrigin[1], afOrigin[2], 1.0f};
        p->SetPosition(aAt);
    }
}

void SElectricArc::Update(const float* pPosition3, const float* pDirection3)
{
    for (int i = 0; i < 3; ++i)
        afOrigin[i] = pPosition3[i];
    TracerNormalise(pDirection3, afDirection);
    // The origin has to be stored first: the light, the flow and the sound all read it.
    UpdateLight();
    // The first step after Init moves the flow point to the projectile, so a record used again
    // does not draw a flow from where its last projectile ended. EmitFlowTrail then finds a
    // distance of zero and adds nothing, which leaves one pair for this step.
    if (bStart)
    {
        for (int i = 0; i < 3; ++i)
            afFlowPoint[i] = afOrigin[i];
        EmitFlow();
        PlaySound3D(kSounds[RandomInt(2)], nullptr, 1.0f, 1.0f, afOrigin, kArcSoundMinDistance, kArcSoundAttenuation);
    }
    for (SArcBolt& b : aBolts)
        b.Update();
    // Five cycles a second are shared by the four frames DrawTrail picks from, so each shows for
    // about 0.05 s.
    fTrailPhase += 5.0f * TracerDeltaTime();
    if (fTrailPhase >= 1.0f)
        fTrailPhase -= 1.0f;
    EmitFlowTrail();
    bStart = 0;
}

void SElectricArc::EmitFlowTrail()
{
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = afOrigin[i] - afFlowPoint[i];
    const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float u[3];
    TracerNormalise(d, u);
    // The flow pairs are counted once: a float distance far larger than the step would no longer shrink by
    // one step at a time. A flight of more pairs than the sprite list holds in one step (a broken or forged
    // position) is not drawn: the flow starts again at the projectile.
    const float fPairs = std::floor(L / kFlowStep);
    // The negated comparison also catches a NaN distance, before the cast to int32_t below. The
    // limit of 500 pairs corresponds to 67500 units.
    if (!(fPairs <= float(kMaxFlowPairsPerStep)))
    {
        LogPrintf("Electric arc: a step of %g units is not drawn\n", double(L));
        for (int i = 0; i < 3; ++i)
            afFlowPoint[i] = afOrigin[i];
        return;
    }
    // A distance of 300 gives two pairs, at 135 and 270 units. The flow point stays at the last
    // one and the remaining 30 count toward the next step, so the spacing does not depend on the
    // frame rate.
    for (int32_t nPair = 0; nPair < int32_t(fPairs); ++nPair)
    {
        for (int i = 0; i < 3; ++i)
            afFlowPoint[i] += kFlowStep * u[i];
        EmitFlow();
    }
}

void SElectricArc::EmitFlow()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    for (int32_t k = 0; pPool && k < 2; ++k)
    {
        SFxSprite* p = pPool->AllocSprite();
        if (!p)
            continue; // a full list skips it; the flow point has moved on all the same
        p->m_vPos[0] = afFlowPoint[0], p->m_vPos[1] = afFlowPoint[1], p->m_vPos[2] = afFlowPoint[2];
        p->m_fLife = kArcFlowLife;
        p->m_nUVMode = 0;
        p->m_fSize = s_Tuning.fFlowSizeMin;
        p->m_nAngle = RandomInt(512);
        p->m_pfnDeath = nullptr;
        if (k == 0)
        {
            p->m_nTexture = kFlowGlowTexture;
            p->m_nTransparency = 5;
            p->m_pfnUpdate = &ArcFlowGlowUpdate;
            // The zero colour is only a start value; ArcFlowGlowUpdate derives the grey from the
            // sprite's age.
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = 0;
        }
        else
        {
            p->m_nTexture = kFlowTexture;
            p->m_nTransparency = 4;
            p->m_nBlendMode = 4;
            p->m_pfnUpdate = &ArcFlowUpdate;
            p->m_Color[0] = p->m_Color[1] = 128, p->m_Color[2] = 0, p->m_Color[3] = 0;
        }
    }
}

void SElectricArc::Draw() const
{
    for (const SArcBolt& b : aBolts)
        b.Draw(afOrigin);
    CFxParticleDesc glow;
    TracerDesc(glow, afOrigin);
    glow.m_Color[0] = glow.m_Color[1] = glow.m_Color[2] = 128;
    glow.m_Color[3] = 128;
    glow.m_fSize = s_Tuning.fPartSize;
    glow.m_nTexture = kGlowTexture;
    CFxParticleDesc::Draw(&glow, 0);
    DrawTrail();
}

void SElectricArc::DrawTrail() const
{
    const float fSize = s_Tuning.fTrailSize;
    float afCentre[3], afDir[3];
    // The centre lies half a size behind the projectile, so the trail ends at the origin: with the
    // default of 440 it is 220 units back.
    for (int i = 0; i < 3; ++i)
        afCentre[i] = afOrigin[i] - afDirection[i] * fSize * 0.5f, afDir[i] = afDirection[i];
    DrawStreakQuad(afCentre, afDir, fSize, fSize, kTrailTexture + int32_t(4.0f * fTrailPhase), 0, 0, kArcGrey, kArcGrey,
                   0, 0, -1.0f, -1);
}

// Grows the glow while it fades. With the default tuning, an age ratio of 0.5 gives a size of 275
// and a colour of 16. The clamp matters because the colour value can be changed at run time, and a
// float beyond the range of uint8_t has no defined conversion.
void ArcFlowGlowUpdate(SFxSprite* p)
{
    const float r = p->m_fAgeRatio;
    p->m_fSize = s_Tuning.fFlowSizeMin + (s_Tuning.fFlowSizeMax - s_Tuning.fFlowSizeMin) * r;
    const uint8_t c = uint8_t(std::clamp((1.0f - r) * s_Tuning.fPartColour, 0.0f, 255.0f));
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = c;
}

// Keeps the sprite at 0.8 of the glow's size, so 220 against 275 at half its life with the default
// tuning. The colour stays fixed and only the fourth component fades, from 255 to 0.
void ArcFlowUpdate(SFxSprite* p)
{
    const float r = p->m_fAgeRatio;
    p->m_fSize = 0.8f * s_Tuning.fFlowSizeMin + 0.8f * (s_Tuning.fFlowSizeMax - s_Tuning.fFlowSizeMin) * r;
    p->m_Color[0] = p->m_Color[1] = 128, p->m_Color[2] = 0;
    p->m_Color[3] = uint8_t(std::clamp((1.0f - r) * 255.0f, 0.0f, 255.0f));
}
