#pragma once
// Water effects on the particle pool: rings, sprays, columns, ripples and impacts. A full sprite list drops
// what does not fit; the rest of the effect still plays. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

// A water column at P: rings of scale fSize (the default ring), then 20 drops leaving along one direction
// near straight up at evenly spaced speeds up to 400 x fSize units a second (the slowest the largest), in
// the colour's red, green and blue (0xAARRGGBB; its alpha is not used), moving with fTimeScale.
constexpr int32_t kWaterColumnDrops = 20;
constexpr int32_t kWaterColumnTexture = 0x1001a;
void SpawnWaterSplashFx(const SVec3& P, uint32_t nColour, float fSize, float fTimeScale);

struct SFxOrientedSprite;
// Two rings spreading on the water at P (flat pool sprites, the first 1 s growing 200 a second, the second
// 0.5 s growing 400), of size 15 x fScale; nTexture -1 is the default ring.
void SpawnWaterRippleRings(const SVec3& P, float fScale, int32_t nTexture);
void WaterRingUpdate(SFxOrientedSprite* pRing);
// Spray at P (a point on the water surface): nJets jets, each of nDrops drops leaving along one direction
// tilted at random by up to fSpread, at evenly spaced speeds up to 400 x fSize units a second (the slowest
// drops the largest). Drops rise, fall back under gravity scaled with fTimeScale, fade while they fall
// and die under the surface; they spin at fSpin 512ths of a turn a second. nTexture -1 is the default
// drop. A full sprite list drops what does not fit.
struct SFxSprite;
struct DynamicDraw;
constexpr int32_t kDefaultSprayTexture = 0x1001b;
void SpawnWaterSpray(const SVec3& P, float fSize, int32_t nDrops, int32_t nJets, float fTimeScale, float fSpread,
                     float fSpin, int32_t nTexture);
void WaterSprayUpdate(SFxSprite* pDrop);
// A small splash: rings of scale 2 (nRingTexture -1: the default ring), then one jet of 5 spray drops.
void SpawnSmallWaterSplash(const SVec3& P, int32_t nRingTexture);
// A ripple lying on the water at P: size fSize growing to twice that over its fLife seconds, fading in over
// its first 30 % and out over the rest (drawn in the deferred scene's water layer).
constexpr int32_t kWaterRippleTexture = 0x10018;
void SpawnWaterRipple(const SVec3& P, float fSize, float fLife);
void WaterRippleUpdate(SFxOrientedSprite* pRipple);
// One ripple quad of that size at P for this frame only (the wake where a character wades); null when the
// frame has no draw lists or no room.
DynamicDraw* DrawWaterRippleNow(const SVec3& P, float fSize);
// The water effects an animation key asks for at P, moved to the water level there: spray (six jets of ten
// drops), rings of scale 2.5 and a grey column of size 2.
void SpawnKeyWaterEffects(const float* P);
// An impact on the water (a creature bursting out of it): at four spots around P rings, six jets of spray
// and two small columns; a camera shake and a ripple at P.
void SpawnWaterImpact(const SVec3& P);
// A big impact on the water: at four spots around P rings, six jets of spray and three columns; a camera
// shake and the impact's sound.
void SpawnLargeWaterImpact(const SVec3& P);
