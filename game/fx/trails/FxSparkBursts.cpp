// Flash-streak bursts, falling sparks, delayed ground fires and mine beacons.
#include "game/fx/trails/FxSparkBursts.h"

#include "game/fx/blasts/FxBlasts.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxStreakQuads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Particle payload of one streak, filled by SpawnFlashStreak and read back by FlashStreakUpdate.
// The tail end vBase stays put and the head runs away from it as fLength grows, so no position is
// stepped.
struct SFlashStreak
{
    float vDirection[3]; // unit length
    // Multiplies the current length to give the drawn width, so a streak widens as it grows: 50
    // long at factor 0.4 is 20 wide.
    float fWidth;        // width factor
    float fLength;
    int32_t nTexture;
    float fScale;
    float fGrowth; // units a second, times the scale
    float vBase[3];
};
struct SSparkDebris
{
    float vVelocity[3];
    int32_t nTexture;
    float fSize;
    uint32_t nColour; // 0xAARRGGBB
    float vPos[3];
};
struct SGroundFire
{
    // Not checked at the spawn; BuildGroundFirePayload tests it against the game database when the
    // particle dies.
    int32_t nItem;
    float vPos[3];
};

// GetSparkBurstSettings hands this out by reference. A change applies to sparks spawned
// afterwards; those in flight keep the size and velocity they were given.
SSparkBurstSettings s_SparkSettings; // main thread

float BurstUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

float BurstDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// A zero vector is left as it is, which avoids a division by zero.
void BurstNormalise(float* v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

struct SStreakSizes
{
    float fLengthMin, fLengthMax;
    float fScale;
    float fBackMin, fBackMax;
};

// One streak; the random values in their order: life, length, width factor, texture (bursts), v, k, growth.
void SpawnFlashStreak(CFxParticles& pool, const float* P, const SStreakSizes& z, bool bBurst, int32_t nType)
{
    SFxParticle* p = pool.AllocParticle();
    if (!p)
        return;
    SFlashStreak* s = FxPayload<SFlashStreak>(p);
    p->m_fLife = BurstUniform(0.2f, 0.4f);
    s->fLength = BurstUniform(z.fLengthMin, z.fLengthMax) * z.fScale;
    s->fWidth = BurstUniform(0.4f, 1.2f);
    if (bBurst)
        s->nTexture = RandomInt(4) + (nType == 1 ? 0x1053E : 0x10009);
    else
        s->nTexture = nType == 1 ? 0x105CE : 0x105CD;
    float v[3] = {BurstUniform(-1.0f, 1.0f), BurstUniform(-1.0f, 1.0f), BurstUniform(-1.0f, 1.0f)};
    const float k = BurstUniform(z.fBackMin, z.fBackMax) * z.fScale;
    // v is still the raw cube vector here, so the tail is set back by k times its length (0 to
    // about 1.73 k). Normalising first would set the tail back by the plain distance k.
    for (int i = 0; i < 3; ++i)
        s->vBase[i] = P[i] - k * v[i];
    BurstNormalise(v);
    std::memcpy(s->vDirection, v, sizeof(v));
    s->fGrowth = BurstUniform(210.0f, 300.0f);
    // Scales the growth. SpawnSparkBurst passes lengths of 60 to 105 at scale 1, which are
    // SpawnBurst's 20 to 35 at scale 3, so the 3 keeps the growth in proportion.
    s->fScale = bBurst ? z.fScale : 3.0f;
    p->m_pfnUpdate = &FlashStreakUpdate;
    p->m_pfnDeath = nullptr;
}
} // namespace

SSparkBurstSettings& GetSparkBurstSettings()
{
    return s_SparkSettings;
}

void CFxParticles::SpawnBurst(const float* P, float fScale, int32_t nType)
{
    // At scale 2 a streak starts 40 to 70 units long and grows by 420 to 600 units a second.
    const SStreakSizes z{20.0f, 35.0f, fScale, 10.0f, 20.0f};
    for (int32_t i = 0; i < kFlashStreaks; ++i)
        SpawnFlashStreak(*this, P, z, true, nType);
}

void SpawnSparkBurst(const float* P, int32_t nType)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool || !P)
        return;
    const SStreakSizes z{60.0f, 105.0f, 1.0f, 30.0f, 60.0f};
    for (int32_t i = 0; i < kFlashStreaks; ++i)
        SpawnFlashStreak(*pPool, P, z, false, nType);
    const SSparkBurstSettings& k = s_SparkSettings;
    for (int32_t i = 0; i < k.nSparks; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        SSparkDebris* s = FxPayload<SSparkDebris>(p);
        std::memcpy(s->vPos, P, sizeof(s->vPos));
        p->m_fLife = BurstUniform(0.6f, 0.9f);
        s->fSize = BurstUniform(20.0f, 30.0f) * k.fSizeFactor;
        s->nTexture = 0x105D5 + RandomInt(4);
        // The height component starts at 0, so sparks leave level or upwards; the gravity in
        // SparkDebrisUpdate brings them down.
        float d[3] = {BurstUniform(-1.0f, 1.0f), BurstUniform(0.0f, 1.0f), BurstUniform(-1.0f, 1.0f)};
        BurstNormalise(d);
        // A grey of 64 to 128, repeated in the three colour bytes under full alpha: 64 gives
        // 0xFF404040.
        const uint32_t g = uint32_t(BurstUniform(0.5f, 1.0f) * 128.0f);
        s->nColour = 0xFF000000u | (g << 16) | (g << 8) | g;
        const float fSpeed = BurstUniform(300.0f, 600.0f) * k.fSpeedFactor;
        for (int j = 0; j < 3; ++j)
            s->vVelocity[j] = d[j] * fSpeed;
        p->m_pfnUpdate = &SparkDebrisUpdate;
        p->m_pfnDeath = nullptr;
    }
}

void FlashStreakUpdate(SFxParticle* p)
{
    SFlashStreak* s = FxPayload<SFlashStreak>(p);
    s->fLength += s->fGrowth * s->fScale * BurstDeltaTime();
    const float r = p->m_fAgeRatio;
    // Full strength for the first 70% of the life, then a straight fade to zero: at ratio 0.85 the
    // factor is 0.5 and the alpha about 75.
    const float k = r > 0.7f ? (1.0f - r) / 0.3f : 1.0f;
    // The clamp works on a signed value, so a ratio past 1 gives alpha 0 instead of wrapping to a
    // large unsigned number.
    const uint32_t a = uint32_t(std::clamp(int32_t(150.0f * k), 0, 255));
    const uint32_t nColour = (a << 24) | 0x808080u;
    float afCentre[3], afDir[3];
    for (int i = 0; i < 3; ++i)
        afCentre[i] = s->vBase[i] + s->vDirection[i] * s->fLength * 0.5f, afDir[i] = s->vDirection[i];
    DrawStreakQuad(afCentre, afDir, s->fLength, s->fLength * s->fWidth, s->nTexture, 0, 1, nColour, nColour, 1, 0,
                   -1.0f, -1);
}

void SparkDebrisUpdate(SFxParticle* p)
{
    SSparkDebris* s = FxPayload<SSparkDebris>(p);
    const float dt = BurstDeltaTime();
    // Gravity goes into the velocity before the move, so the step and the drawn direction use the
    // same new velocity. A 0.02 s frame takes 26 units a second off the climb.
    s->vVelocity[1] -= 1300.0f * dt;
    for (int i = 0; i < 3; ++i)
        s->vPos[i] += s->vVelocity[i] * dt;
    const float afCentre[3] = {s->vPos[0], s->vPos[1], s->vPos[2]};
    const float afDir[3] = {s->vVelocity[0], s->vVelocity[1], s->vVelocity[2]};
    // The velocity can go in at its full length because MakeStreakCorners normalises the
    // direction.
    DrawStreakQuad(afCentre, afDir, s->fSize, s->fSize, s->nTexture, 0, 1, s->nColour, s->nColour, 1, 0, -1.0f, -1);
}

void SpawnArmorSparks(const float* P, const float* D)
{
    if (P && D)
        SpawnHitSparks(P, D);
}

SFxParticle* SpawnDelayedGroundFire(const float* P, int32_t nItem, float fDelay)
{
    // A null point skips this test and ends in the null return below without a log line.
    if (P && !(std::isfinite(P[0]) && std::isfinite(P[1]) && std::isfinite(P[2])))
    {
        LogPrintf("Delayed ground fire: a point that is not a number, no fire\n");
        return nullptr;
    }
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool && P ? pPool->AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    // A negative or non-finite delay counts as none.
    p->m_fLife = std::isfinite(fDelay) && fDelay > 0.0f ? fDelay : 0.0f;
    SGroundFire* f = FxPayload<SGroundFire>(p);
    f->nItem = nItem;
    std::memcpy(f->vPos, P, sizeof(f->vPos));
    // With no update nothing is drawn during the wait; the death callback does the work.
    p->m_pfnUpdate = nullptr;
    p->m_pfnDeath = &DelayedGroundFireDeath;
    return p;
}

bool BuildGroundFirePayload(const float* P, int32_t nItem, uint8_t (&aOut)[kGroundFirePayloadBytes])
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pItem =
        pData && nItem >= 0 && nItem < pData->GetObjectCount() ? pData->GetObjectRecord(nItem) : nullptr;
    if (!pItem)
        return false; // a peer's id outside the game database: no record, no fire
    const int32_t nLevel = GetGameLevels().m_nProfileLevel;
    const float P2 = pItem->ammunition.fDOT;
    // Slots 0 to 2 are the point, 3 to 5 a fixed vector, 6 fDOTTime plus up to 2 random seconds, 7
    // and 8 fDOT scaled by two curves at the profile level, 9 the stopping power. Because of the
    // random part, two payloads for the same item differ.
    const float afValues[11] = {P[0],
                                P[1],
                                P[2],
                                0.0f,
                                -1.0f,
                                0.0f,
                                pItem->ammunition.fDOTTime + BurstUniform(0.0f, 2.0f),
                                P2 * pData->GetCurve(e_CurveNpcLifeFactor).Evaluate(nLevel),
                                P2 * pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(nLevel),
                                pItem->ammunition.fStoppingPower,
                                0.0f};
    // Ten floats fill bytes 0 to 39 and the memset below fills 40 to 43, so the whole buffer is
    // written; DelayedGroundFireDeath passes an uninitialised array.
    std::memcpy(aOut, afValues, 10 * sizeof(float));
    std::memset(aOut + 40, 0, 4); // the type byte (0) and the record's tail
    return true;
}

void DelayedGroundFireDeath(SFxParticle* p)
{
    const SGroundFire* f = FxPayload<SGroundFire>(p);
    // The item is looked up before an entity is taken: an item outside the game database must not leave a
    // taken puddle entity that nothing ever starts or gives back.
    uint8_t aPayload[kGroundFirePayloadBytes];
    if (!BuildGroundFirePayload(f->vPos, f->nItem, aPayload))
        return;
    CEntityPool* pEntities = CEntityPool::Get();
    CGameEntity* pPuddle = pEntities ? pEntities->TakeEntity(kEntityTypeGroundPuddle) : nullptr;
    if (!pPuddle)
        return;
    pPuddle->SendGameplayMessage(kGroundFireMessage, aPayload, kGroundFirePayloadBytes);
}

void SMineBeacon::Init()
{
    // Without this call a beacon holds fTime 0 and leaves the wait on its first update, in step
    // with its neighbours.
    nState = e_Waiting;
    fTime = BurstUniform(0.0f, 3.0f);
}

float SMineBeacon::Update(const float* pMine3)
{
    const float dt = BurstDeltaTime();
    float b = 0.0f;
    // fTime counts down while waiting and up during the two half blinks. The brightness is taken
    // before the time advances, so it stays within 0 to 1: 0.075 s into the rise gives 0.5.
    switch (nState)
    {
    case e_Waiting:
        fTime -= dt;
        if (fTime <= 0.0f)
            nState = e_Rising, fTime = 0.0f;
        return 0.0f;
    case e_Rising:
        b = fTime / kHalfBlink;
        fTime += dt;
        if (fTime > kHalfBlink)
            fTime = 0.0f, nState = e_Falling;
        break;
    case e_Falling:
        b = 1.0f - fTime / kHalfBlink;
        fTime += dt;
        if (fTime > kHalfBlink)
            fTime = kPause, nState = e_Waiting;
        break;
    default:
        return 0.0f;
    }
    // Tested after the state has advanced, so a null position skips the drawing but keeps the
    // rhythm.
    if (!(b > 0.0f) || !pMine3)
        return 0.0f;
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    float v[3] = {aCamera[0] - pMine3[0], aCamera[1] - pMine3[1], aCamera[2] - pMine3[2]};
    BurstNormalise(v);
    CFxParticleDesc d;
    CFxParticleDesc::Init(&d);
    // The light sits 100 units from the mine towards the camera; with the camera exactly at the
    // mine, v stays zero and the light is drawn at the mine itself.
    for (int i = 0; i < 3; ++i)
        d.m_vPos[i] = pMine3[i] + 100.0f * v[i];
    d.m_Color[0] = uint8_t(std::clamp(int32_t(128.0f * b), 0, 255));
    d.m_Color[1] = d.m_Color[2] = 0;
    d.m_Color[3] = 128;
    d.m_nAngle = 0;
    d.m_fSize = 30.0f;
    d.m_nTexture = kMineBeaconTexture;
    d.m_nUVMode = 0;
    d.m_nTransparency = 5;
    CFxParticleDesc::Draw(&d, 0);
    return b;
}
