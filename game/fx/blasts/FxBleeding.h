#pragma once
// Effects of wounded creatures and of the puddles they leave. Bleeding: an emitter fixed to a bone of a
// creature's render instance that throws a blood drop every 0.1 s for a given time (each drop leaving a drip
// trail) and paints a limited number of blood decals on the ground around it, only while the creature is
// drawn. Puddle smoke: puffs rising from a ground puddle, one every 0.15-0.25 s. Spit and puddle textures
// share their first-texture rule here. Main thread only.
#include <cstdint>

class CFxParticles;
class CMorvaInstance;
struct SFxParticle;
struct SFxSprite;

// Process-wide tuning of the bleeding (plain values with these defaults).
struct SBleedingTuning
{
    float m_fDropSpeed = 400.0f;
    float m_fMinUp = 0.8f;
    float m_fDropLifeFactor = 0.5f;
    float m_fDropSize = 35.0f;
    float m_fDropSpacing = 15.0f;
    float m_fDropChance = 0.7f;
    float m_fJitter = 0.4f;
};
SBleedingTuning& GetBleedingTuning();

// The emitter's state (the payload of its point particle).
struct SBleedingEmitter
{
    CMorvaInstance* m_pOwner;
    int32_t m_nBone;
    float m_fDropSpeed;
    float m_fTimer;
    float m_fMinUp;
    int32_t m_nDecalsLeft;
    float m_fLastDecal;   // engine timer's time of the last decal, -1 at start
    uint8_t m_nStain;
    int32_t m_nKind;      // 0 red blood, other: the second blood
    float m_fSize;        // factor of the drops' size, 1 for plain bleeding
};

constexpr float kBleedingPeriod = 0.1f;      // seconds between drops
constexpr float kBleedingDecalGap = 0.25f;   // seconds between decals at least

// One emitter for fTime seconds on the bone of the owner's render instance; null when the pool is full or
// the owner is null.
SFxParticle* SpawnBleeding(CMorvaInstance* pOwner, int32_t nBone, float fTime, int32_t nDecals, uint8_t nStain,
                           int32_t nKind);
// The emitter in a record of that pool (CFxParticles::AttachBoneBlood and SpawnBleeding); null when the pool
// is full or the owner is null.
SFxParticle* SpawnBleedingIn(CFxParticles& pool, CMorvaInstance* pOwner, int32_t nBone, float fTime, int32_t nDecals,
                             uint8_t nStain, int32_t nKind, float fSize);
void BleedingUpdate(SFxParticle* pEmitter);
void BloodDropUpdate(SFxParticle* pDrop);

// The first of the four textures of a spit or puddle of the kind: 66435 for kind 1, else 66428.
int32_t GetSpitTexture(int32_t nKind);

// Puddle smoke: called every frame with the puddle's own timer; one puff each time it runs out.
void EmitPuddleSmoke(float* pTimer, const float* pPoint);
// The first puff comes 0.1 s after this.
void StartPuddleSmokeTimer(float* pTimer);
void PuddleSmokeUpdate(SFxSprite* pPuff);
