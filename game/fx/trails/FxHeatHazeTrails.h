#pragma once
// Heat-haze trails and bone sparks. A heat-haze trail (recorded by its flying owner, SFxHeatHazeTrail) is
// drawn as two ribbons in the screen-distortion layers 25 and 26, fading in over its newest 0.1 s and out
// over its first second. Bone sparks are a burst of 30 short streaks fired from an anchor node of a
// character's mesh (an animation key of a scraping blade), at most one burst per slot each 0.2 s. Every
// draw goes to the frame's draw list. Main thread only.
#include <cstdint>

#include "game/levels/level/LevelEffects.h"

class CCharacterMessage;
struct DynamicDraw;
struct SFxParticle;

inline constexpr int32_t kHeatHazeTexture = 0x10000;
inline constexpr float kHeatHazeHalfWidth = 27.5f;
inline constexpr int32_t kHeatHazeLayerFirst = 25, kHeatHazeLayerSecond = 26;

// The two ribbons; a clock earlier than the trail's stamp empties it, fewer than 2 points draw nothing.
// The first ribbon's draw (null when none was made).
DynamicDraw* DrawHeatHazeTrailRibbons(SFxHeatHazeTrail& trail);
// The fade of a point of that age: in over 0.1 s, out over 1 s.
float HeatHazePointAlpha(float fAge);

inline constexpr int32_t kBoneSparkCount = 30;
inline constexpr float kBoneSparkInterval = 0.2f; // seconds

// SpawnBoneSparks for slot n with the character's facing direction; the burst's clock time is kept.
bool TriggerBoneSparks(SFxBoneSparkSlots& slots, int32_t nSlot, const float* pFacing3);
// 30 spark streaks at the anchor node's world position, 15 units ahead along the facing direction; false
// (nothing) without a character or anchor, within 0.2 s of the last burst, when the character's body has
// no such node or its skeleton was not posed in this render frame.
bool SpawnBoneSparks(const CCharacterMessage* pCharacter, const float* pFacing3, int32_t nAnchor, float fLastTime);
void BoneSparkUpdate(SFxParticle* pSpark);
// One quad for this frame: A = P + S x L/2, B = A - S x L, then A + D x L and B + D x L; layer 7, additive.
DynamicDraw* DrawSparkStreak(const float* P, const float* D, const float* S, float L, int32_t nTexture, bool bMirror,
                             uint32_t nColour);
