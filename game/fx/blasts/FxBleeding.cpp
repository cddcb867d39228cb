/*
 * Lets a character bleed from a bone and puddles give off smoke. An emitter particle bound to an
 * instance's bone releases a falling drop each period; the drop draws a trail, and the emitter now
 * and then lays a stain on the ground nearby. Spawn values come from one shared tuning record, of
 * which some are copied into the emitter and others are read afresh for each drop. The smoke works
 * on a timer owned by the caller, which must be started before the first emit call.
 */
#include "game/fx/blasts/FxBleeding.h"

#include "engine/render/device/DeviceState.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"

#include <cstring>

namespace
{
SBleedingTuning s_BleedingTuning; // main thread

struct SBloodDrop
{
    float m_vVelocity[3];
    float m_vPos[3];
    SFxDripTrail m_Trail;
};

bool DrawnThisFrame(const CMorvaInstance* pInstance)
{
    return pInstance && g_pRasterizer && pInstance->m_nDrawFrame == g_pRasterizer->m_nFrameCounter;
}

float EngineNow()
{
    return GetEngineTime();
}
} // namespace

SBleedingTuning& GetBleedingTuning()
{
    return s_BleedingTuning;
}

SFxParticle* SpawnBleeding(CMorvaInstance* pOwner, int32_t nBone, float fTime, int32_t nDecals, uint8_t nStain,
                           int32_t nKind)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    return pPool ? SpawnBleedingIn(*pPool, pOwner, nBone, fTime, nDecals, nStain, nKind, 1.0f) : nullptr;
}

SFxParticle* SpawnBleedingIn(CFxParticles& pool, CMorvaInstance* pOwner, int32_t nBone, float fTime, int32_t nDecals,
                             uint8_t nStain, int32_t nKind, float fSize)
{
    SFxParticle* p = pOwner ? pool.AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    // A time that isn't finite becomes 0, which keeps NaN out of the drop's life computed from it
    // later.
    p->m_fLife = std::isfinite(fTime) ? fTime : 0.0f;
    p->m_pfnUpdate = &BleedingUpdate;
    p->m_pfnDeath = nullptr;
    SBleedingEmitter* e = FxPayload<SBleedingEmitter>(p);
    e->m_pOwner = pOwner;
    e->m_nBone = nBone;
    // Drop speed and least upward share are fixed here for the emitter's whole life; later tuning
    // changes reach only new emitters.
    e->m_fDropSpeed = s_BleedingTuning.m_fDropSpeed;
    e->m_fTimer = 0.0f;
    e->m_fMinUp = s_BleedingTuning.m_fMinUp;
    e->m_nDecalsLeft = nDecals;
    e->m_fLastDecal = -1.0f;
    e->m_nStain = nStain;
    e->m_nKind = nKind;
    e->m_fSize = std::isfinite(fSize) && fSize > 0.0f ? fSize : 1.0f;
    return p;
}

// Same emitter with the arguments in another order, decals before seconds, and with stain 0. It
// draws from this pool, not from the current one.
SFxParticle* CFxParticles::AttachBoneBlood(CMorvaInstance* pInstance, int32_t nBone, float fSize, int32_t nDecals,
                                           float fSeconds, int32_t nBloodType)
{
    return SpawnBleedingIn(*this, pInstance, nBone, fSeconds, nDecals, 0, nBloodType, fSize);
}

void BleedingUpdate(SFxParticle* p)
{
    SBleedingEmitter* e = FxPayload<SBleedingEmitter>(p);
    e->m_fTimer -= FxDt();
    if (e->m_fTimer > 0.0f)
        return;
    // Restarted before the checks below, so an owner that isn't drawn is tried again only after a
    // full period.
    e->m_fTimer = kBleedingPeriod;
    // Skips a null owner, and one not drawn in the current frame.
    if (!DrawnThisFrame(e->m_pOwner))
        return;
    const RenderRecord* pItem = e->m_pOwner->GetRenderItem();
    if (!pItem || !pItem->m_pBoneMatrices || e->m_nBone < 0 || e->m_nBone >= pItem->m_nBoneMatrixCount)
        return;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* pDrop = pPool ? pPool->AllocParticle() : nullptr;
    if (!pDrop)
        return;
    // Twelve floats per bone, so bone 2 starts at float 24. The translation sits at 3, 7 and 11 of
    // the block.
    const float* B = pItem->m_pBoneMatrices + 12 * e->m_nBone; // rows: axis components, translation 4th
    SBloodDrop* d = FxPayload<SBloodDrop>(pDrop);
    d->m_vPos[0] = B[3], d->m_vPos[1] = B[7], d->m_vPos[2] = B[11];
    float D[3] = {B[0], B[4], B[8]}; // the bone's first axis
    // Lifts a bone axis that points too low, so the drop starts with some upward push before
    // gravity takes it.
    if (D[1] < e->m_fMinUp)
        D[1] = e->m_fMinUp;
    FxNormalise3(D);
    const float j = s_BleedingTuning.m_fJitter;
    for (float& c : D)
        c += FxUniform(-j, j);
    FxNormalise3(D);
    for (int32_t i = 0; i < 3; ++i)
        d->m_vVelocity[i] = D[i] * e->m_fDropSpeed;
    // A drop's life shrinks with the emitter's remaining time: with 0.3 seconds left it gets 0.3
    // times the factor, with 5 left just the factor.
    pDrop->m_fLife = s_BleedingTuning.m_fDropLifeFactor * std::min(1.0f, p->m_fLife - p->m_fAge);
    pDrop->m_pfnUpdate = &BloodDropUpdate;
    SFxDripTrail::Init(&d->m_Trail, d->m_vPos, s_BleedingTuning.m_fDropSize * e->m_fSize, s_BleedingTuning.m_fDropSpacing,
                       s_BleedingTuning.m_fDropChance, 255, e->m_nStain, e->m_nKind);

    const float fNow = EngineNow();
    // Past this point the drop already exists; only the stain depends on the count, the gap since
    // the last stain and a world to query.
    if (e->m_nDecalsLeft < 1 || !(fNow - e->m_fLastDecal > kBleedingDecalGap) || !g_pKelvarWorld)
        return;
    float H[3] = {d->m_vVelocity[0], 0.0f, d->m_vVelocity[2]};
    FxNormalise3(H);
    const float fAlong = FxUniform(10, 100);
    const float Q[3] = {d->m_vPos[0] + H[0] * fAlong, d->m_vPos[1], d->m_vPos[2] + H[2] * fAlong};
    // Probes 50 units up and down from a point 10 to 100 units ahead of the drop's level heading.
    const SVec3 from(Q[0], Q[1] + 50.0f, Q[2]), to(Q[0], Q[1] - 50.0f, Q[2]);
    g_pKelvarWorld->QuerySegment(from, to);
    if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon && WorldQueryResult.m_nHitState != e_WorldHit_Instance)
        return;
    e->m_nDecalsLeft -= 1;
    const float w = WorldQueryResult.m_fHitDistance;
    // The hit distance is used as a fraction of the segment: 0.25 gives 25 units above Q.
    const float aPoint[3] = {Q[0], from.y + (to.y - from.y) * w, Q[2]};
    const float a = FxUniform(0.0f, 6.28f);
    // Mostly downward with a random heading; 1 against 4 tilts it about 14 degrees from the
    // vertical.
    float N[3] = {std::cos(a), -4.0f, std::sin(a)};
    FxNormalise3(N);
    const int32_t nSet = e->m_nKind != 0 ? 1 : 0;
    CFX_Decal::Add(aPoint, N, FxUniform(-2, 2), kBloodStains[nSet][RandomInt(6)], FxUniform(42, 72), true,
                   RandomInt(2) == 0, true, 0.0f, 1.0f, 100.0f);
    // Set only once a stain is laid, so a probe that finds no ground costs neither a decal nor the
    // waiting time.
    e->m_fLastDecal = fNow;
}

void BloodDropUpdate(SFxParticle* p)
{
    const float dt = FxDt();
    SBloodDrop* d = FxPayload<SBloodDrop>(p);
    d->m_vVelocity[1] -= 1000.0f * dt;
    for (int32_t i = 0; i < 3; ++i)
        d->m_vPos[i] += d->m_vVelocity[i] * dt;
    // The trail gets the drop's new position with an alpha that falls from 255 to 0 over its life.
    SFxDripTrail::Emit(&d->m_Trail, d->m_vPos, FxByte((1.0f - p->m_fAgeRatio) * 255.0f));
}

int32_t GetSpitTexture(int32_t nKind)
{
    // Every kind other than 1 shares the second texture.
    return nKind == 1 ? 66435 : 66428;
}

void StartPuddleSmokeTimer(float* pTimer)
{
    *pTimer = 0.1f;
}

void EmitPuddleSmoke(float* pTimer, const float* P)
{
    *pTimer -= FxDt();
    // The caller calls this each frame; a puff appears only when the timer runs out, then 0.15 to
    // 0.25 seconds pass before the next.
    if (*pTimer > 0.0f)
        return;
    *pTimer = FxUniform(0.15f, 0.25f);
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    if (!s)
        return;
    s->m_vPos[0] = P[0] + FxUniform(-30, 30);
    s->m_vPos[1] = P[1];
    s->m_vPos[2] = P[2] + FxUniform(-30, 30);
    s->m_fSize = 80.0f;
    s->m_nTexture = 66432 + RandomInt(3);
    s->m_nAngle = RandomInt(512);
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = 128;
    s->m_Color[3] = 255;
    s->m_nUVMode = 0;
    s->m_fLife = FxUniform(0.7f, 1.2f);
    s->m_nTransparency = 4;
    s->m_nBlendMode = 1;
    s->m_fFadeDist = 30.0f;
    s->m_pfnUpdate = &PuddleSmokeUpdate;
}

void PuddleSmokeUpdate(SFxSprite* s)
{
    const float dt = FxDt();
    // At 120 units per second a puff rises 84 to 144 units in its 0.7 to 1.2 seconds.
    s->m_vPos[1] += 120.0f * dt;
    s->m_Color[3] = FxByte((1.0f - s->m_fAgeRatio) * 255.0f);
    s->m_fSize += 50.0f * dt;
}
