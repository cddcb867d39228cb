#pragma once
// What makes a fire look like one. SFxFireEmitter is a small record a burning object owns: each update at
// its base point may release a flame, a heat-haze and a spark sprite from the particle pool. The burning-
// instance fire is the same emission carried by a point particle of the pool that follows a level instance.
// DrawFlameStrip queues for one frame a soft flame sheet: a 3 x 4 vertex grid standing on a point, turned
// to the camera about the vertical axis and coloured only at its heart. Main thread only.
#include <cstdint>

class CKelvarInstance;
struct DynamicDraw;
struct SFxParticle;
struct SFxSprite;

inline constexpr int32_t kFxFireTexture = 0x10000; // the effect bank's fire sheet

struct SFxFireEmitter
{
    static constexpr float kFlamePeriod = 0.1f; // seconds between sprites of each kind
    static constexpr float kHazePeriod = 0.2f;
    static constexpr float kSparkPeriod = 0.15f;

    float m_vPosition[3] = {0.0f, 0.0f, 0.0f}; // the base of the fire, set by the owner
    float m_fFlameTimer = 0.0f; // countdowns to the next sprite of each kind: the first update releases one each
    float m_fHazeTimer = 0.0f;
    float m_fSparkTimer = 0.0f;

    // One emission step with the effect delta time: at most one sprite of each kind. A full sprite list drops
    // that step's sprite (its timer is already rearmed).
    void Update();
};

// A fire that follows the instance while it is linked into a world cell; it lives until the pool's clear at
// the next level setup. It reads the instance only while the world's instance table holds it in its slot,
// so an instance taken out of the level leaves the fire idle. Null when the point list is full.
SFxParticle* SpawnBurningInstanceFire(CKelvarInstance* pInstance);
void BurningInstanceFireUpdate(SFxParticle* pParticle);
// The three sprite kinds: rising, fading in and out over their life and turning 0.3 turn a second.
void FireFlameSpriteUpdate(SFxSprite* pSprite);
void FireHazeSpriteUpdate(SFxSprite* pSprite);
void FireSparkSpriteUpdate(SFxSprite* pSprite);

// One flame strip on P: bottom row w x fBottom wide, top row w x fTop wide at height h and leaning fSway
// along the camera's horizontal side axis, middle row at h x fInner; texture rows scrolled by fScroll. Only
// the two inner vertices of the middle row take the colour (0xAARRGGBB); the additive flag picks the blend.
// The draw made; null when the frame has no draw list or room.
DynamicDraw* DrawFlameStrip(const float* P, float w, float h, int32_t nTexture, float fScroll, float fTop,
                            float fSway, uint32_t nColour, bool bAdditive, float fBottom, float fMiddle,
                            float fInner);
