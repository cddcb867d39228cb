// Character flames and spray bursts.
#include "game/fx/fire/FxFlameSet.h"

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/instances/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kSprayTexture = 0x10000;

// Lives in the sprite's payload. The phase is a float copy of the angle, because the sprite's own
// integer angle would lose the small turn of a short frame.
struct SSprayBlob
{
    float vVelocity[3];
    float fPhase; // 512ths of a turn
    float fSpin;  // 512ths of a turn per second
};

float FlameSetDt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// The channels are kept equal, which lets Update read channel 0 alone as the current level.
void FlameSetTint(CMorvaInstance* pInstance, float fLevel)
{
    pInstance->m_vTint[0] = pInstance->m_vTint[1] = pInstance->m_vTint[2] = fLevel;
}

// Half a turn to a full turn per second in either direction, so no blob hangs still.
float SprayRandomSpin()
{
    const float f = 256.0f + 256.0f * RandomFloat();
    return RandomInt(2) == 0 ? -f : f;
}

// Leaves the payload's velocity unset: the caller must write it right after this call, before the
// sprite's first update reads it.
void SprayBlob(SFxSprite* q, const float* at, float fLife, float fSize, const uint8_t* aColour, int32_t nAngle)
{
    std::memcpy(q->m_vPos, at, 3 * sizeof(float));
    q->m_fLife = fLife;
    q->m_fSize = fSize;
    q->m_nTexture = kSprayTexture;
    q->m_nTransparency = 4;
    std::memcpy(q->m_Color, aColour, 4);
    q->m_nAngle = nAngle;
    SSprayBlob* b = FxPayload<SSprayBlob>(q);
    b->fPhase = float(nAngle);
    b->fSpin = SprayRandomSpin();
    q->m_pfnUpdate = &UpdateSprayBlob;
    q->m_pfnDeath = nullptr;
}
} // namespace

void SFxFlameSet::Init()
{
    // Clears all ten entries, not just the used ones. The owner pointer stays, so AddFlame can
    // follow directly.
    for (SEntry& e : m_aEntries)
    {
        e.flame = CFxEmitter();
        e.nHelper = -1;
        e.fScale = 1.0f;
    }
    m_nCount = 0;
    m_bBurning = 0;
    m_fRestTint = 0.2f;
    m_fPutOutTimer = -1.0f;
}

// Nothing is written until each check has passed, so a refused flame leaves the set as it was. A
// flame added to a burning set stays off until the next Ignite.
bool SFxFlameSet::AddFlame(const char* pHelperName, float fScale)
{
    if (!m_pOwner || !pHelperName || m_nCount >= kMaxFlames)
        return false;
    const int32_t nHelper = m_pOwner->FindHelperIndex(pHelperName);
    if (nHelper < 0)
        return false;
    m_aEntries[m_nCount].nHelper = nHelper;
    m_aEntries[m_nCount].fScale = fScale;
    ++m_nCount;
    return true;
}

void SFxFlameSet::Ignite()
{
    m_bBurning = 1;
    m_fPutOutTimer = -1.0f;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        SEntry& e = m_aEntries[i];
        const float fFade = 1.3f + RandomFloat();
        // Between 0.15 and 0.45 of the entry's scale; a random value of 0.5 gives 0.3.
        const float fScale = (0.5f + RandomFloat()) * 0.3f * e.fScale;
        // The huge duration means the flame burns until PutOut shortens it. It starts without a
        // point, so Update has to set m_pPos before it advances the flame.
        e.flame.Start(nullptr, fScale, 1000000.0f, fFade, 20, 50, 10, 1.0f, 1.0f);
    }
}

void SFxFlameSet::PutOut()
{
    // A second call must not restart the 4 seconds, or repeated put-outs would hold off the end of
    // the set.
    if (!(m_fPutOutTimer < 0.0f))
        return;
    for (int32_t i = 0; i < m_nCount; ++i)
        m_aEntries[i].flame.StartFadeOut();
    m_fPutOutTimer = kPutOutTime;
}

// Cuts the flames off without a fade and leaves the owner's tint at its present level.
void SFxFlameSet::Stop()
{
    m_bBurning = 0;
    m_fPutOutTimer = -1.0f;
    for (SEntry& e : m_aEntries)
        e.flame.Reset();
}

// Tint and put-out timer come first, as they may end the set. Without the recover flag the timer
// never runs down: the flames fade, but the set counts as burning until Stop.
void SFxFlameSet::Update(bool bDraw)
{
    if (!m_bBurning)
        return;
    const float dt = FlameSetDt();
    CMorvaInstance* pInstance = m_pOwner ? m_pOwner->GetEngineInstance() : nullptr;
    if (pInstance)
    {
        const float fLevel = pInstance->m_vTint[0];
        if (m_fPutOutTimer < 0.0f)
        {
            // Tested first so that an owner already darker than the rest tint isn't brightened.
            // From 1.0 down to 0.2 takes about 1.14 seconds.
            if (fLevel > m_fRestTint)
                FlameSetTint(pInstance, std::max(m_fRestTint, fLevel - kDarkenSpeed * dt));
        }
        else if (m_bRecover)
        {
            m_fPutOutTimer -= dt;
            // The flames' fades last at most 2.3 seconds, so they are out before this 4 second
            // end. The tint is set to exactly 1 whatever level it had reached.
            if (m_fPutOutTimer <= 0.0f)
            {
                m_bBurning = 0;
                FlameSetTint(pInstance, 1.0f);
                return;
            }
            // From 0.2 the level reaches 1 after about 2.3 seconds and is held there for the rest
            // of the timer.
            FlameSetTint(pInstance, std::min(1.0f, fLevel + kRecoverSpeed * dt));
        }
    }
    else if (m_fPutOutTimer >= 0.0f && m_bRecover)
    {
        m_fPutOutTimer -= dt;
        if (m_fPutOutTimer <= 0.0f)
        {
            m_bBurning = 0;
            return;
        }
    }
    if (!m_pOwner)
        return;
    float E[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, E);
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        SEntry& e = m_aEntries[i];
        float M[12];
        m_pOwner->GetHelperMatrix(M, e.nHelper);
        // The helper's position is the last three of the matrix's twelve floats.
        const float* T = M + 9;
        float d[3] = {E[0] - T[0], E[1] - T[1], E[2] - T[2]};
        const float fLen = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            e.vPoint[k] = T[k] + (fLen > 0.0f ? kCameraPull * d[k] / fLen : 0.0f);
        // Points into this entry itself, so it is set again each frame; a copied set would
        // otherwise keep following the old entry's point.
        e.flame.m_pPos = e.vPoint;
        e.flame.Update(1.0f, bDraw);
    }
}

// acos covers just half a turn, so a negative z is mirrored into the other half: (0, 0, -1) gives
// pi / 2 first, then 3 pi / 2.
float HeadingFromUnitXZ(const float* v)
{
    const float a = std::acos(v[0]);
    return v[2] < 0.0f ? 2.0f * kPi - a : a;
}

void SpawnSprayBurst(const float* P, const float* d)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !P || !d)
        return;
    // Two points along d are projected and their screen difference gives the blobs' angle. If both
    // land on the same pixel position, the heading stays 0.
    const float A[3] = {P[0] + 25.0f * d[0], P[1] + 25.0f * d[1], P[2] + 25.0f * d[2]};
    const float B[3] = {P[0] + 75.0f * d[0], P[1] + 75.0f * d[1], P[2] + 75.0f * d[2]};
    float a2[2] = {0.0f, 0.0f}, b2[2] = {0.0f, 0.0f};
    CKelvarCamera::ProjectToScreen(0, A, a2);
    CKelvarCamera::ProjectToScreen(0, B, b2);
    float sx = b2[0] - a2[0], sy = b2[1] - a2[1];
    const float fLen = std::sqrt(sx * sx + sy * sy);
    float h = 0.0f;
    if (fLen > 0.0f)
    {
        Vector3 s = {sx / fLen, 0.0f, sy / fLen};
        h = HeadingFromDirection(s);
    }
    const int32_t N = static_cast<int32_t>(std::trunc(-512.0f * h));

    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    const float n = CDayNightCycle::GetNightFactorInside(pCycle, 1.0f);
    uint8_t aColour[4] = {0, 0, 0, 255};
    for (int k = 0; k < 3; ++k)
    {
        const float c = pCycle ? pCycle->m_SunColor[k] : 1.0f;
        // Blends from the sun colour by day to 0.15 at full night: a channel of 1 gives 128 at n =
        // 0 and 19 at n = 1.
        const float v = std::trunc((c + (0.15f - c) * n) * 128.0f);
        aColour[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }

    float V[3] = {2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f};
    float fV = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    const float fSpeed = 200.0f + 200.0f * RandomFloat();
    for (float& f : V)
        f = fV > 0.0f ? f / fV * fSpeed : 0.0f;
    // Folds a downward throw upward, so the first blob leaves the ground side at 200 to 400 units
    // per second in total.
    V[1] = std::fabs(V[1]);
    if (SFxSprite* q = pPool->AllocSprite())
    {
        SprayBlob(q, A, 2.0f, 50.0f, aColour, N);
        std::memcpy(FxPayload<SSprayBlob>(q)->vVelocity, V, sizeof(V));
    }
    if (SFxSprite* q = pPool->AllocSprite())
    {
        SprayBlob(q, B, 2.0f, 50.0f, aColour, N);
        // The second large blob starts at rest and simply falls.
        std::memset(FxPayload<SSprayBlob>(q)->vVelocity, 0, sizeof(V));
    }
    const float C[3] = {P[0] + 50.0f * d[0], P[1] + 50.0f * d[1], P[2] + 50.0f * d[2]};
    for (int32_t i = 0; i < 12; ++i)
    {
        SFxSprite* q = pPool->AllocSprite();
        if (!q)
            break;
        SprayBlob(q, C, 2.5f, 25.0f, aColour, N);
        float U[3] = {2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f};
        const float fU = std::sqrt(U[0] * U[0] + U[1] * U[1] + U[2] * U[2]);
        // Scaling a unit direction by a random speed from 0 to 400 fills a ball, not just its
        // shell.
        const float fMag = 400.0f * RandomFloat();
        for (int k = 0; k < 3; ++k)
            FxPayload<SSprayBlob>(q)->vVelocity[k] = (fU > 0.0f ? U[k] / fU : U[k]) * fMag;
        q->m_nAngle = 0;
    }
}

void UpdateSprayBlob(SFxSprite* p)
{
    SSprayBlob* b = FxPayload<SSprayBlob>(p);
    const float dt = FlameSetDt();
    // Velocity changes before position, so a blob at rest moves in its first step: with dt 0.02 it
    // gains 30 units per second and drops 0.6 units.
    b->vVelocity[1] -= 1500.0f * dt;
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] += b->vVelocity[k] * dt;
    b->fPhase += b->fSpin * dt;
    p->m_nAngle = static_cast<int32_t>(std::trunc(b->fPhase));
}
