#pragma once
// One-shot effects fired at a point by NPC components, the player and the camp: a dust burst (a ring and
// fifty puffs with a camera shake), hit sparks, a shield hit (two sphere patches and a sound), a transform
// burst of spinning shards, and a blast (glows, rays and a halo turned toward the viewer, with a sound and
// an FX light that fades after it). Each lives only in its pool records; a full list skips the rest of a
// burst silently and a blast without a free light plays without one. Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;
struct SFxOrientedSprite;

void SpawnDustBurst(const float* P);
void SpawnHitSparks(const float* P, const float* pDirection);
void SpawnShieldHitFx(const float* P, const float* pDirection, float fRadius);
void SpawnTransformBurst(const float* P);
// fStrength is both the blast's duration in seconds and the choice of sound (730 below 0.5, else 732).
void SpawnBlastFx(const float* P, float fStrength);

constexpr int32_t kBlastSoundWeak = 730;
constexpr int32_t kBlastSoundStrong = 732;
constexpr int32_t kShieldHitSoundFirst = 702;

void UpdateDustPuff(SFxSprite* pPuff);
void UpdateDustRing(SFxOrientedSprite* pRing);
void UpdateSpark(SFxParticle* pSpark);
void UpdateShieldHit(SFxParticle* pHit);
void UpdateTransformShard(SFxSprite* pShard);
void UpdateBlast(SFxParticle* pBlast);
void EndBlast(SFxParticle* pBlast);
void UpdateBlastGlow(SFxSprite* pGlow);
void UpdateBlastSmallGlow(SFxSprite* pGlow);
void UpdateBlastHalo(SFxSprite* pHalo);
void UpdateBlastRay(SFxParticle* pRay);
void UpdateBlastLightFade(SFxParticle* pFade);
void EndBlastLightFade(SFxParticle* pFade);
