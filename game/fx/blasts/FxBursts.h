#pragma once
// Two ready-made bursts of the particle pool. The explosion burst is the fiery part of an explosion: sparks
// that drop smoke puffs along their flight, fire puffs, debris chips and an orange flash of light. The
// impact burst is a smaller blast: a camera shake, a bright flash turned toward the camera, a shower of
// sparks and a scorch decal, or under water rings, splashes and a sound. Each piece is a pool record with
// its own update; a full pool or light pool makes a smaller burst, silently. Main thread only.
struct SFxParticle;
struct SFxSprite;

void SpawnExplosionBurst(const float* P);
void SpawnImpactBurst(const float* P);

void ExplosionSparkUpdate(SFxParticle* pSpark);
void ExplosionTrailUpdate(SFxSprite* pPuff);
void ExplosionPuffUpdate(SFxSprite* pPuff);
void ExplosionChipUpdate(SFxSprite* pChip);
void ExplosionFlashUpdate(SFxParticle* pFlash);
void ImpactFlashUpdate(SFxSprite* pFlash);
void ImpactSparkUpdate(SFxSprite* pSpark);

// The point of the last scorch decal (an impact within 50 of it leaves none); process-wide, never reset
// by the game. Tests put it back.
void GetLastScorchPoint(float* pOut3);
void SetLastScorchPoint(const float* P);
