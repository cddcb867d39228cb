#pragma once
// Bunker dust: when something shakes an underground place, dust trickles from the ceiling around the first
// player, the camera shakes, a rumble plays and the point lights flicker. Either a ten-second quake that
// the shell starts (the end of a kind-7 video, a developer key), or a continuous rumble for every frame the
// game condition "bunker_dust" asks for it. The flicker factor goes to the renderer's point-light pass
// (the effect environment's point-light colour factor; 1 when nothing flickers). Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;

inline constexpr float kBunkerQuakeLife = 10.0f;       // seconds
inline constexpr float kBunkerQuakeDustEnd = 7.5f;     // no dust after this age
inline constexpr float kBunkerDustPeriod = 0.05f;      // seconds between dust rounds
inline constexpr float kBunkerDustRange = 2000.0f;     // sector centres within this of the player
inline constexpr int32_t kBunkerDustSources = 12;      // a round
inline constexpr int32_t kBunkerDustTexture = 0x10025;
inline constexpr int32_t kBunkerQuakeSound = 705;
inline constexpr int32_t kBunkerRumbleSound = 952;
inline constexpr float kBunkerRumbleShakePeriod = 0.2f;

// A quake: ten seconds of dust (for 7.5 s), flickering lights (underground only), a camera shake and its
// sound. Nothing when the particle pool is full.
void StartBunkerQuake();
// Each frame from the effect manager: the continuous rumble while the request flag is set underground.
void UpdateBunkerDust();
// At the effect manager's Init: no request, timers 0, flicker factor 1, the rumble stopped.
void ResetBunkerDust();
// The game condition "bunker_dust" raises it every frame it holds; UpdateBunkerDust clears it.
void RequestBunkerDust();
// Twelve dust sources over the sector centres within 2000 units of the first player (nothing without a
// player or a centre that near).
void SpawnBunkerDust();
float GetBunkerFlickerFactor();
// The continuous rumble's shake intensity (process-wide, 5).
float GetBunkerRumbleIntensity();
void SetBunkerRumbleIntensity(float fIntensity);
bool IsBunkerRumblePlaying();

void BunkerQuakeUpdate(SFxParticle* pQuake);
void BunkerQuakeEnd(SFxParticle* pQuake);
void BunkerDustSourceUpdate(SFxParticle* pSource);
void BunkerDustUpdate(SFxSprite* pDust);
