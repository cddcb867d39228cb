// The blower's gusts.
#include "game/fx/trails/FxBlower.h"

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxStreakQuads.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kGustTexture = 65543;
constexpr int32_t kBlowerTexture = 65536;
constexpr int32_t kBlowerBandTexture = 65538;
constexpr int32_t kCurlTexture = 65604;

// Every payload that reads the released flag begins with its pointer.
struct SBlowerGust
{
    const uint8_t* pReleased;
    float vVelocity[3];
    int32_t nTexture;
    float fSize;
    float vPos[3]; // a plain particle keeps its position in its state
};
struct SBlowerStreak
{
    const uint8_t* pReleased;
    float vVelocity[3];
    int32_t nTexture;
    uint8_t bMirrorU, bMirrorV;
    float vPos[3];
};
struct SBlowerCarrier
{
    const uint8_t* pReleased;
    float vVelocity[3];
    float fPhase, fSpin;
    float fHeading;
    float fShedTimer;
};
struct SBlowerCurl
{
    float fHeading;
    float fTurnRate;
};

float BlowerDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

float BlowerLife()
{
    return 1.4f + 1.2f * RandomFloat();
}

// The release handling: a particle before its fade point jumps to it once released.
template <class R>
void BlowerRelease(R* p, const uint8_t* pReleased, float fFadePoint)
{
    if (pReleased && *pReleased && p->m_fAge < p->m_fLife * fFadePoint)
    {
        p->m_fAge = p->m_fLife * fFadePoint;
        p->m_fAgeRatio = fFadePoint;
    }
}

void BlowerMove(float* vPos, const float* vVelocity, float dt)
{
    for (int k = 0; k < 3; ++k)
        vPos[k] += vVelocity[k] * dt;
}
} // namespace

void SFxBlower::Init()
{
    m_fGustTimer = m_fCarrierTimer = m_fStreakTimer = 0.0f;
    m_bReleased = 0;
    std::memset(m_vPosition, 0, sizeof(m_vPosition));
}

void SFxBlower::Update(const float* P, const float* D, bool bFiring)
{
    std::memcpy(m_vPosition, P, sizeof(m_vPosition));
    if (!bFiring)
    {
        m_bReleased = 1;
        return;
    }
    m_bReleased = 0;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    const float dt = BlowerDt();
    float H[3] = {D[0], 0.0f, D[2]};
    const float fH = std::sqrt(H[0] * H[0] + H[2] * H[2]);
    if (fH > 0.0f)
        H[0] /= fH, H[2] /= fH;
    const Vector3 vD = {D[0], D[1], D[2]};
    const float h = HeadingFromDirection(vD);

    m_fGustTimer -= dt;
    if (m_fGustTimer <= 0.0f)
    {
        m_fGustTimer += kGustPeriod;
        if (SFxParticle* p = pPool->AllocParticle())
        {
            p->m_fLife = BlowerLife();
            SBlowerGust* g = FxPayload<SBlowerGust>(p);
            g->pReleased = &m_bReleased;
            g->nTexture = kGustTexture;
            g->fSize = 105.0f + 90.0f * RandomFloat();
            const float a = h + 0.7536f * RandomFloat() - 0.3768f;
            const float fSpeed = 350.0f + 300.0f * RandomFloat();
            g->vVelocity[0] = std::cos(a) * fSpeed, g->vVelocity[1] = 0.0f, g->vVelocity[2] = std::sin(a) * fSpeed;
            float* vPos = g->vPos;
            for (int k = 0; k < 3; ++k)
                vPos[k] = P[k] - 60.0f * D[k];
            p->m_pfnUpdate = &UpdateGust;
        }
    }
    m_fCarrierTimer -= dt;
    if (m_fCarrierTimer <= 0.0f)
    {
        m_fCarrierTimer += kCarrierPeriod;
        if (SFxSprite* p = pPool->AllocSprite())
        {
            p->m_fLife = BlowerLife();
            for (int k = 0; k < 3; ++k)
                p->m_vPos[k] = P[k] + 40.0f * D[k];
            SBlowerCarrier* c = FxPayload<SBlowerCarrier>(p);
            c->pReleased = &m_bReleased;
            const float fSpeed = 350.0f + 300.0f * RandomFloat();
            for (int k = 0; k < 3; ++k)
                c->vVelocity[k] = H[k] * fSpeed;
            const Vector3 vH = {H[0], 0.0f, H[2]};
            c->fHeading = HeadingFromDirection(vH);
            p->m_nTexture = kBlowerTexture;
            p->m_fSize = 300.0f;
            p->m_nTransparency = 4;
            p->m_nBlendMode = 4;
            p->m_Color[0] = 128, p->m_Color[1] = 128, p->m_Color[2] = 20, p->m_Color[3] = 0;
            c->fSpin = 256.0f;
            c->fPhase = 512.0f * RandomFloat();
            c->fShedTimer = RandomFloat() * p->m_fLife / 2.0f;
            p->m_pfnUpdate = &UpdateBlowerCarrier;
        }
    }
    m_fStreakTimer -= dt;
    if (m_fStreakTimer <= 0.0f)
    {
        m_fStreakTimer += kStreakPeriod;
        if (SFxParticle* p = pPool->AllocParticle())
        {
            p->m_fLife = BlowerLife();
            SBlowerStreak* s = FxPayload<SBlowerStreak>(p);
            s->pReleased = &m_bReleased;
            const float fSpeed = 350.0f + 300.0f * RandomFloat();
            for (int k = 0; k < 3; ++k)
                s->vVelocity[k] = H[k] * fSpeed;
            s->nTexture = kBlowerTexture;
            s->bMirrorU = RandomInt(2) == 0 ? 1 : 0;
            s->bMirrorV = RandomInt(2) == 0 ? 1 : 0;
            float* vPos = s->vPos;
            for (int k = 0; k < 3; ++k)
                vPos[k] = P[k] + 40.0f * D[k];
            p->m_pfnUpdate = &UpdateBlowerStreak;
        }
    }
}

void SFxBlower::Forget()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        SFxParticle* p = pPool->GetParticle(i);
        if ((p->m_pfnUpdate == &UpdateGust || p->m_pfnUpdate == &UpdateBlowerStreak) &&
            FxPayload<SBlowerGust>(p)->pReleased == &m_bReleased)
            FxPayload<SBlowerGust>(p)->pReleased = nullptr, p->m_fLife = 0.0f;
    }
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        SFxSprite* p = pPool->GetSprite(i);
        if (p->m_pfnUpdate == &UpdateBlowerCarrier && FxPayload<SBlowerCarrier>(p)->pReleased == &m_bReleased)
            FxPayload<SBlowerCarrier>(p)->pReleased = nullptr, p->m_fLife = 0.0f;
    }
}

void UpdateGust(SFxParticle* p)
{
    SBlowerGust* g = FxPayload<SBlowerGust>(p);
    float* vPos = g->vPos;
    const float dt = BlowerDt();
    BlowerMove(vPos, g->vVelocity, dt);
    BlowerRelease(p, g->pReleased, SFxBlower::kGustFadePoint);
    const float t = p->m_fAgeRatio;
    const float c = t < SFxBlower::kGustFadePoint ? 1.0f : (1.0f - t) / 0.3f;
    g->fSize += 150.0f * dt;
    const float fAlpha = std::trunc(10.0f * (c < 0.0f ? 0.0f : c));
    DrawVolumeFogDisturbance(vPos, g->fSize, g->nTexture, 0x808080u | (uint32_t(fAlpha) << 24));
}

void UpdateBlowerStreak(SFxParticle* p)
{
    SBlowerStreak* s = FxPayload<SBlowerStreak>(p);
    float* vPos = s->vPos;
    const float dt = BlowerDt();
    BlowerMove(vPos, s->vVelocity, dt);
    BlowerRelease(p, s->pReleased, SFxBlower::kStreakFadePoint);
    const float t = p->m_fAgeRatio;
    const float c = t < SFxBlower::kStreakFadePoint ? 1.0f : 2.0f * (1.0f - t);
    const float L = 150.0f + 550.0f * t;
    const uint32_t a = uint32_t(std::trunc(200.0f * (c < 0.0f ? 0.0f : c)));
    const uint32_t nColour = (a << 24) | 0x808080u;
    const float C[3] = {vPos[0], vPos[1], vPos[2]};
    const float V[3] = {s->vVelocity[0], s->vVelocity[1], s->vVelocity[2]};
    float Dn[3] = {V[0], V[1], V[2]};
    const float fV = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    if (fV > 0.0f)
        for (float& f : Dn)
            f /= fV;
    DrawStreakQuadLayer26(C, Dn, L, 1.5f * L, s->nTexture, s->bMirrorU, s->bMirrorV, nColour, nColour, 0);
    DrawStreakQuadLayer25(C, Dn, L, 1.5f * L, kBlowerBandTexture, s->bMirrorU, s->bMirrorV, nColour, nColour, 1, 0);
}

void UpdateBlowerCarrier(SFxSprite* p)
{
    SBlowerCarrier* c = FxPayload<SBlowerCarrier>(p);
    const float dt = BlowerDt();
    BlowerMove(p->m_vPos, c->vVelocity, dt);
    p->m_fSize = 100.0f + 400.0f * p->m_fAgeRatio;
    BlowerRelease(p, c->pReleased, SFxBlower::kGustFadePoint);
    p->m_Color[3] = 0;
    c->fPhase += c->fSpin * dt;
    p->m_nAngle = static_cast<int32_t>(std::trunc(c->fPhase));
    const bool bReleased = !c->pReleased || *c->pReleased;
    if (!bReleased)
        c->fShedTimer -= dt;
    if (c->fShedTimer > 0.0f)
        return;
    c->fShedTimer = 0.15f;
    if (bReleased)
        return; // a released blower's carriers shed no further curls
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* q = pPool ? pPool->AllocSprite() : nullptr;
    if (!q)
        return;
    std::memcpy(q->m_vPos, p->m_vPos, sizeof(q->m_vPos));
    q->m_nTexture = kCurlTexture;
    q->m_Color[0] = q->m_Color[1] = q->m_Color[2] = 128;
    q->m_Color[3] = 60;
    q->m_fSize = 90.0f + 180.0f * RandomFloat();
    q->m_fLife = 0.3f + 0.2f * RandomFloat();
    q->m_nAngle = RandomInt(512);
    q->m_nUVMode = 0;
    q->m_nTransparency = 4;
    q->m_fFadeDist = 30.0f;
    q->m_nBlendMode = 1;
    SBlowerCurl* u = FxPayload<SBlowerCurl>(q);
    float f = 4.0f * RandomFloat() - 2.0f;
    f += f < 0.0f ? -2.0f : 2.0f;
    f = f > 4.0f ? 4.0f : (f < -4.0f ? -4.0f : f);
    u->fTurnRate = f;
    u->fHeading = c->fHeading + 0.3f * f;
    q->m_pfnUpdate = &UpdateCurl;
}

void UpdateCurl(SFxSprite* p)
{
    SBlowerCurl* u = FxPayload<SBlowerCurl>(p);
    const float dt = BlowerDt();
    u->fHeading += u->fTurnRate * dt;
    p->m_vPos[0] += std::cos(u->fHeading) * 500.0f * dt;
    p->m_vPos[2] += std::sin(u->fHeading) * 500.0f * dt;
    const float t = p->m_fAgeRatio;
    const float a = 100.0f * (t < 0.2f ? t / 0.2f : (1.0f - t) / 0.8f);
    p->m_Color[3] = static_cast<uint8_t>(a <= 0.0f ? 0.0f : (a >= 255.0f ? 255.0f : std::trunc(a)));
}
