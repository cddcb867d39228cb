/*
 * Turns the movement of a point into falling drops, and an owner's position into bursts of bubbles
 * and ripples. Emit walks from the stored emission point toward the new position and fills pooled
 * particles, while the bubble source works from a timer; both records must be initialised before
 * their first use. From then on each particle lives by its update callback, which reads the values
 * its spawner left in the payload. A drop's callback moves it, draws it and may query the world to
 * place a decal, while the bubble and ripple callbacks change only the sprite's own fields.
 */
#include "game/fx/trails/FxDripTrails.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/fx/water/WaterLevels.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kDropGravity = 1000.0f;
constexpr int32_t kMaxDripSteps = CFxParticles::kMaxParticles; // drop positions one emit call may walk
constexpr float kBubbleRise = 100.0f;        // units/s
constexpr float kBubbleShowDepth = 40.0f;    // a bubble shows within this depth under the surface
constexpr float kSourceSpread = 60.0f;
constexpr float kSourcePeriod = 0.1f;

// A horizontal offset of up to fRadius in a random direction.
void RandomHorizontal(const float* P, float fRadius, float* pOut)
{
    // The radius is drawn evenly from 0 to fRadius, not by area, so the points gather toward the
    // centre. The height is kept.
    const float a = FxUniform(0.0f, 6.28f), r = fRadius * RandomFloat();
    pOut[0] = P[0] + std::cos(a) * r;
    pOut[1] = P[1];
    pOut[2] = P[2] + std::sin(a) * r;
}

// Bubble payload. The full alpha is kept here because UpdateBubble overwrites the sprite's own
// alpha on each call.
struct SBubble
{
    int32_t m_nMaxAlpha;
};
struct SRipple
{
    uint8_t m_nMaxAlpha;
};
} // namespace

void SFxDripTrail::Init(SFxDripTrail* t, const float* P, float fDropSize, float fSpacing, float fChance,
                        uint8_t nIntensity, uint8_t nStain, int32_t nKind)
{
    std::memcpy(t->m_vEmission, P, sizeof(t->m_vEmission));
    t->m_fDropSize = fDropSize;
    t->m_fSpacing = fSpacing;
    t->m_fChance = fChance;
    t->m_nIntensity = nIntensity;
    t->m_nStain = nStain;
    // A countdown of zero lets the very first drop carry the stain flag.
    t->m_nStainCountdown = 0;
    t->m_bReset = 0;
    t->m_nKind = nKind;
}

void SFxDripTrail::Emit(SFxDripTrail* t, const float* P, uint8_t nIntensity)
{
    // Written as a negated comparison so that a NaN spacing is refused as well as zero or a
    // negative one.
    if (!FxFinite3(P) || !(t->m_fSpacing > 0.0f))
        return;
    // After a reset the distance below is zero, so this call places nothing and no drops bridge
    // the jump.
    if (t->m_bReset)
    {
        t->m_bReset = 0;
        std::memcpy(t->m_vEmission, P, sizeof(t->m_vEmission));
    }
    float u[3] = {P[0] - t->m_vEmission[0], P[1] - t->m_vEmission[1], P[2] - t->m_vEmission[2]};
    // FxNormalise3 turns u into a unit vector in place and returns the former length.
    const float d = FxNormalise3(u);
    t->m_nIntensity = nIntensity;
    if (d < t->m_fSpacing)
        return;
    // The drop positions are counted once: a float distance far larger than the spacing would no longer
    // shrink by one spacing per step. A gap of more drop positions than the pool holds points is not
    // drawn: the trail starts again at the position.
    const float fSteps = std::floor(d / t->m_fSpacing);
    if (!(fSteps <= float(kMaxDripSteps)))
    {
        LogPrintf("Drip trail: a jump of %g units (%g drop positions) is not drawn\n", double(d), double(fSteps));
        std::memcpy(t->m_vEmission, P, sizeof(t->m_vEmission));
        return;
    }
    CFxParticles* pPool = CFxParticles::GetCurrent();
    float fTravelled = 0.0f;
    // With a spacing of 20 and a distance of 50 this takes two steps, to 20 and 40, and the
    // remaining 10 count in the next call. The emission point advances even where chance or a full
    // pool leaves no drop.
    for (int32_t nStep = 0; nStep < int32_t(fSteps); ++nStep)
    {
        for (int32_t i = 0; i < 3; ++i)
            t->m_vEmission[i] += u[i] * t->m_fSpacing;
        if (t->m_fChance > RandomFloat())
            if (SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr)
            {
                p->m_fLife = kDropLife;
                p->m_pfnUpdate = &UpdateDrip;
                SFxDrop* drop = FxPayload<SFxDrop>(p);
                std::memcpy(drop->m_vPos, t->m_vEmission, sizeof(drop->m_vPos));
                drop->m_nAngle = 256 * RandomInt(2);
                drop->m_nMirror = uint8_t(RandomInt(4));
                drop->m_fFallSpeed = 0.0f;
                drop->m_fFallDistance = 0.0f;
                drop->m_fSize = t->m_fDropSize * (0.5f + 0.7f * RandomFloat());
                // The strength falls along the path of this one call, starting at full. With an
                // intensity of 200, a distance of 80 and a spacing of 20, the four positions get
                // 200, 150, 100 and 50.
                drop->m_nStrength = int32_t((1.0f - fTravelled / d) * float(t->m_nIntensity));
                drop->m_nKind = t->m_nKind;
                // The flag is read before the countdown is reloaded. Reloading to 3 and
                // subtracting at once leaves 2, then 1, then 0, so drops 1, 4 and 7 get the flag.
                // Positions without a drop do not count.
                drop->m_bStain = t->m_nStainCountdown == 0 ? t->m_nStain : 0;
                if (t->m_nStainCountdown == 0)
                    t->m_nStainCountdown = 3;
                t->m_nStainCountdown -= 1;
                drop->m_bStained = 0;
            }
        fTravelled += t->m_fSpacing;
    }
}

void UpdateDrip(SFxParticle* p)
{
    const float dt = FxDt();
    SFxDrop* drop = FxPayload<SFxDrop>(p);
    // The speed is advanced before the distance: with steps of 0.02 s the drop has fallen 0.4
    // units after the first and 1.2 after the second.
    drop->m_fFallSpeed += kDropGravity * dt;
    drop->m_fFallDistance += drop->m_fFallSpeed * dt;

    CFxParticleDesc desc{};
    CFxParticleDesc::Init(&desc);
    desc.m_nSizeMode = 1;
    desc.m_fWidth = drop->m_fSize;
    // The stored position stays put and the quad stretches instead. With a size of 10 and a fall
    // of 40 the height is 50 and the centre 20 lower, so the top stays 5 above the start and the
    // bottom reaches 45 below it.
    desc.m_fHeight = drop->m_fSize + drop->m_fFallDistance;
    desc.m_vPos[0] = drop->m_vPos[0];
    desc.m_vPos[1] = drop->m_vPos[1] - 0.5f * drop->m_fFallDistance;
    desc.m_vPos[2] = drop->m_vPos[2];
    desc.m_nTexture = drop->m_nKind != 0 ? kDropTextureKind : kDropTexture;
    desc.m_nAngle = drop->m_nAngle;
    desc.m_nUVMode = drop->m_nMirror;
    desc.m_nTransparency = 4;
    desc.m_nBlendMode = 0;
    desc.m_Color[0] = desc.m_Color[1] = desc.m_Color[2] = 128;
    desc.m_Color[3] = FxByte((1.0f - p->m_fAgeRatio) * float(drop->m_nStrength));
    CFxParticleDesc::Draw(&desc, 0);

    // A drop places one stain at most. Until then the whole path fallen so far is queried again on
    // each update, as its lower end moves down.
    if (!drop->m_bStain || drop->m_bStained || !g_pKelvarWorld)
        return;
    const SVec3 from(drop->m_vPos[0], drop->m_vPos[1], drop->m_vPos[2]);
    const SVec3 to(drop->m_vPos[0], drop->m_vPos[1] - drop->m_fFallDistance, drop->m_vPos[2]);
    g_pKelvarWorld->QuerySegment(from, to);
    if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon && WorldQueryResult.m_nHitState != e_WorldHit_Instance)
        return;
    drop->m_bStained = 1;
    // The hit distance is used as a fraction of the segment: from height 100 to 60, a value of
    // 0.25 puts the stain at 90.
    const float w = WorldQueryResult.m_fHitDistance;
    const float aPoint[3] = {from.x + FxUniform(-30, 30), from.y + (to.y - from.y) * w, from.z + FxUniform(-30, 30)};
    const float t = FxUniform(0.0f, 6.28f);
    // The direction points down with a tilt of about 14 degrees to a random side.
    float N[3] = {std::cos(t), -4.0f, std::sin(t)};
    FxNormalise3(N);
    const int32_t nSet = drop->m_nKind != 0 ? 1 : 0;
    CFX_Decal::Add(aPoint, N, 0.0f, kBloodStains[nSet][RandomInt(6)], 26.0f + 13.0f * RandomFloat(), true,
                   RandomInt(2) == 0, true, 0.0f, 1.0f, 100.0f);
}

void SFxBubbleSource::Init(SFxBubbleSource* s, const CKelvarInstance* pOwner)
{
    s->m_fTimer = 0.0f;
    // The owner is kept as a pointer and read at each burst, so it must stay valid as long as the
    // source is updated.
    s->m_pOwner = pOwner;
    s->m_aColour[0] = s->m_aColour[1] = s->m_aColour[2] = 127;
    s->m_nAlpha = 30;
}

void SFxBubbleSource::Update(SFxBubbleSource* s)
{
    s->m_fTimer -= FxDt();
    if (s->m_fTimer > 0.0f)
        return;
    // Adding the period carries a late burst over into the next interval. One call makes one burst
    // at most, however long the step was.
    s->m_fTimer += kSourcePeriod;
    if (!s->m_pOwner)
        return;
    const float P[3] = {s->m_pOwner->m_vPosition.x, s->m_pOwner->m_vPosition.y, s->m_pOwner->m_vPosition.z};
    CFxParticles* pPool = CFxParticles::GetCurrent();
    for (int32_t n = 0; n < 6; ++n)
    {
        SFxSprite* b = pPool ? pPool->AllocSprite() : nullptr;
        if (!b)
            break;
        RandomHorizontal(P, kSourceSpread, b->m_vPos);
        FxPayload<SBubble>(b)->m_nMaxAlpha = s->m_nAlpha;
        b->m_nTexture = kBubbleTexture;
        b->m_nUVMode = 0;
        b->m_nAngle = 256;
        b->m_nTransparency = 4;
        b->m_nBlendMode = 0;
        b->m_fLife = 0.5f;
        b->m_fSize = 7.0f + 7.0f * RandomFloat();
        b->m_Color[0] = s->m_aColour[0], b->m_Color[1] = s->m_aColour[1], b->m_Color[2] = s->m_aColour[2];
        b->m_Color[3] = 0;
        b->m_pfnUpdate = &UpdateBubble;
    }
    // The level is taken once, at the owner, and used for all three ripples even though they are
    // spread around it.
    const float W = GetWaterLevelAt(SVec3(P[0], P[1], P[2]));
    for (int32_t n = 0; n < 3; ++n)
    {
        float R[3];
        RandomHorizontal(P, kSourceSpread, R);
        R[1] = W;
        SpawnSurfaceRipple(R, 6.0f + 6.0f * RandomFloat(), s->m_aColour[0], s->m_aColour[1], s->m_aColour[2],
                           s->m_nAlpha);
    }
}

void SpawnSurfaceRipple(const float* P, float fSize, uint8_t nRed, uint8_t nGreen, uint8_t nBlue, uint8_t nAlpha)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxOrientedSprite* r = pPool ? pPool->AllocOrientedSprite() : nullptr;
    if (!r)
        return;
    std::memcpy(r->m_vPos, P, sizeof(r->m_vPos));
    r->m_vNormal[0] = 0.0f, r->m_vNormal[1] = 1.0f, r->m_vNormal[2] = 0.0f;
    r->m_nTexture = kRippleTexture;
    r->m_fSize = fSize;
    r->m_fLife = 0.5f;
    r->m_nAngle = RandomInt(512);
    r->m_nUVMode = 0;
    r->m_nTransparency = 4;
    r->m_nBlendMode = 0;
    r->m_Color[0] = nRed, r->m_Color[1] = nGreen, r->m_Color[2] = nBlue, r->m_Color[3] = nAlpha;
    FxPayload<SRipple>(r)->m_nMaxAlpha = nAlpha;
    r->m_pfnUpdate = &UpdateRipple;
}

void UpdateBubble(SFxSprite* b)
{
    b->m_vPos[1] += kBubbleRise * FxDt();
    const float W = GetWaterLevelAt(SVec3(b->m_vPos[0], b->m_vPos[1], b->m_vPos[2]));
    if (W < b->m_vPos[1])
        b->m_fLife = 0.0f;
    // Depth 40 and below gives 0; at depth 10 the factor is 0.75. A bubble rises about 50 units in
    // its half second, so one that starts more than roughly 90 units down is not seen at all.
    const float f = std::max(0.0f, 1.0f - (W - b->m_vPos[1]) / kBubbleShowDepth);
    b->m_Color[3] = FxByte(float(FxPayload<SBubble>(b)->m_nMaxAlpha) * f);
}

void UpdateRipple(SFxOrientedSprite* r)
{
    // Over its life of 0.5 s a ripple grows by about 50 units while its alpha falls to zero.
    r->m_fSize += 100.0f * FxDt();
    r->m_Color[3] = FxByte((1.0f - r->m_fAgeRatio) * float(FxPayload<SRipple>(r)->m_nMaxAlpha));
}
