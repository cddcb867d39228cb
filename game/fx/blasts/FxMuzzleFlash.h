#pragma once
// The muzzle flash of a firearm's shot and the smoke the muzzle sheds: a tongue of fire along the barrel,
// optional petals around it, a glow turned toward the viewer, a short flash of light around dusk, night
// and dawn, and a tenth of a second of smoke puffs. Every piece is a pool particle that keeps a pointer to
// the caller's muzzle matrix and reads it each frame, so the flash follows the weapon while it lives
// (0.1 to 0.2 s). The caller keeps that matrix alive and updated for at least 0.2 s after the shot, or
// calls ForgetMuzzleMatrix before it goes. Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;

// The muzzle matrix: R0 (the barrel's direction), R1, R2 (across the barrel), then the muzzle position T.
inline constexpr int32_t kMuzzleMatrixFloats = 12;

inline constexpr int32_t kMuzzleTongueTextures = 65540;  // + 0..2
inline constexpr int32_t kMuzzleGlowTexture = 65543;
inline constexpr int32_t kGunSmokeTextures = 65604;      // + 0..1
inline constexpr float kMuzzleFlashLife = 0.1f;          // seconds: tongues, light and smoke source
inline constexpr float kMuzzleGlowLife = 0.2f;
inline constexpr float kMuzzleLightRange = 700.0f;       // world units
inline constexpr float kGunSmokeStep = 1.0f / 60.0f;     // seconds between puffs

// Petals by the requested count (4: an X of eight, 6: a three-pointed star of six, other counts none),
// the central tongue, the flash light, the glow and the gun smoke.
void SpawnMuzzleFlash(const float* pMuzzle12, int32_t nPetals);
// The smoke source alone (its direction fixed now, its start point following the muzzle).
void SpawnGunSmoke(const float* pMuzzle12);
// Every live muzzle particle reading this matrix ends at once (its light goes back to the pool): the owner
// of a matrix that goes before its flashes end calls it. Safe with no pool.
void ForgetMuzzleMatrix(const float* pMuzzle12);
// Petals a weapon type's shot shows (7.104's table: shotguns a star, automatic guns an X, others none).
int32_t MuzzlePetalsOfWeaponType(int32_t nWeaponType);

void UpdateFlashTongue(SFxParticle* p);
void UpdateFlashLight(SFxParticle* p);
void EndFlashLight(SFxParticle* p);
void UpdateMuzzleGlow(SFxSprite* p);
void UpdateGunSmoke(SFxParticle* p);
void UpdateSmokePuff(SFxSprite* p);
