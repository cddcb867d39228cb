#pragma once
// Camera shakes and explosions. A camera shake runs on a camera slot, kept going by a timer particle of the
// pool that hands the camera the effect delta time each frame (so it stands still while the game is paused).
// An explosion is a set of pool particles: a borrowed light that flares and fades, flames that light up one
// after the other, a flash, streaks of fire thrown outwards and debris falling with a trail of smoke, and a
// shake of the players' camera when they are near, and a shockwave over the screen when the blast is in
// view. Every particle the pool refuses is dropped. Main thread.
#include <cstdint>

class CMorvaInstance;
struct SFxParticle;
struct SFxSprite;

// The target camera's shake amplitude for one unit of a shake's intensity.
constexpr float kCameraShakeAmplitudePerIntensity = 0.01f * 0.05f;
// A shake of camera slot n for d seconds at intensity i (the target camera's amplitude i x 0.0005).
void StartCameraShake(int32_t nSlot, float fDuration, float fIntensity);
// The same scaled by how near P lies to the players' camera target: full within half the radius R, fading
// to nothing at R; nothing without a game session.
void StartCameraShakeAt(int32_t nSlot, float fDuration, float fIntensity, const float* P, float fRadius);
// The same shake along a direction (the camera's directional shake; factors per axis).
void StartDirectionalCameraShake(int32_t nSlot, float fDuration, float fIntensity, const float* pDirection3);
void CameraShakeTick(SFxParticle* pParticle);

// The explosions at a point: the players within 3000 rumble, and the explosion throws smoking pieces of hot
// air. Under water a large one is the water's big impact and a medium one the impact burst, nothing more.
// A large explosion within 3000 of the players' camera target and in view 0 (in front of the camera and
// projected inside the viewport) sends a screen shockwave; a medium one only needs to be in view.
void SpawnLargeExplosionFx(const float* P);
void SpawnMediumExplosionFx(const float* P);
inline constexpr int32_t kDebrisExplosionPieces = 100;
inline constexpr float kDebrisExplosionSoundMinDistance = 600.0f;
inline constexpr float kDebrisExplosionSoundAttenuation = 1.5f;
// The blast of an explosive round: a short light and flash, a shake, 100 pieces of debris trailing smoke and
// the strong blast sound (kBlastSoundStrong); under water the impact burst alone.
void SpawnDebrisExplosionFx(const float* P);
// The flash of an exploding object: a brighter light and flames, the flash and the streaks, a strong shake
// and a screen shockwave wherever it is.
void SpawnExplosionFlashFx(const float* P);
// A piece of debris flying from P with the velocity, smoking and burning as it falls; a life of 0 or less
// asks for a random one (1.25-1.75 s).
void SpawnSmokingDebris(const float* P, const float* pVelocity3, float fSize, float fLife);
void SmokingDebrisUpdate(SFxParticle* pParticle);
void DebrisSmokePuffUpdate(SFxSprite* pSprite);
void DebrisFireUpdate(SFxSprite* pSprite);
// A piece of hot air flying from P with the velocity: a sprite of size s x 400 that falls like the debris
// and is drawn twice a frame, dark in the distortion layer (26) and by the pool in layer 25; a life of 0
// or less asks for a random one (0.75-1.5 s).
void SpawnHeatHazeDebris(const float* P, const float* pVelocity3, float fSize, float fLife);
void HeatHazeDebrisUpdate(SFxSprite* pSprite);
// The smoke and fire of one smoking piece and the hot air over a bone of an instance (a piece of a broken
// object): the smoke drops a puff and a flame every 0.05 s for 1.25-1.75 s, the hot air (0.5-1 s, size
// s x 400) is drawn 200 units toward the camera in the distortion layer and by the pool; both show only in
// frames where the instance's skeleton was posed. Whoever lets the instance go first calls
// ForgetAttachedEffects, which ends what still rides it.
void SpawnAttachedHeatHaze(CMorvaInstance* pInstance, int32_t nBone, float fSize);
void AttachedSmokeUpdate(SFxParticle* pParticle);
void AttachedHeatHazeUpdate(SFxSprite* pSprite);
void ForgetAttachedEffects(const CMorvaInstance* pInstance);
// A smoke puff and a flame of a smoking piece of size s at the point.
void DropDebrisSmokeAndFire(const float* pAt3, float fSize);
// The effect event 1560 with sub-code 0: the flash, the explosion burst and ten smoking pieces of hot air
// thrown upward or level.
void SpawnExplosionWithDebris(const float* P);

// A gas jet at P blowing along the direction D: sparks every 0.05 s and smoke every 0.15 s until the
// caller's stop flag turns non-zero (then the jet ends within a frame; its last sparks and smoke fade out
// as usual). The caller keeps the flag alive while the jet may run: a level object for the level's life,
// whose close clears the pool.
void SpawnGasJetFire(const float* P, const float* D, const int32_t* pStop);
void GasJetUpdate(SFxParticle* pParticle);
void GasJetSparkUpdate(SFxSprite* pSprite);
void GasJetSmokeUpdate(SFxSprite* pSprite);

// The explosion light's timer: the borrowed light flares over the first fifth of its life and fades over
// the last 35 %; at its end the light goes back to the pool.
void FxLightParticleUpdate(SFxParticle* pParticle);
void FxLightParticleEnd(SFxParticle* pParticle);
void DebrisUpdate(SFxParticle* pParticle);
void DebrisTrailSmokeUpdate(SFxSprite* pSprite);
void ExplosionFlameUpdate(SFxSprite* pSprite);
void ExplosionFlameUpdateBright(SFxSprite* pSprite);
void ExplosionFlashSpriteUpdate(SFxSprite* pSprite);
void FireStreakUpdate(SFxParticle* pParticle);
// The screen shockwave's timer (a second at the explosion point), each frame: a quad over the whole screen
// in layer 25 (texture 0x10000, colour 64, 64 and a blue of 110 x the hot air's fade, alpha 255) sorted
// 5000 units in front of camera slot 0, and a small glow where the point 150 units above the blast shows
// on view 0 (texture 0x10007, colour 64, 64, 0), sorted at the blast; no glow for a point behind the camera.
void ExplosionShockwaveUpdate(SFxParticle* pParticle);

// The effects' answers to the levels' blasts (game/levels/objects/props/ExplosionBlast.h): the water level, the
// medium and large explosions and the water splash; and to the gas containers (their jets and their
// explosion). Start-up.
void InstallBlastEffects();
