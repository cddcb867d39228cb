#pragma once
// Bramble effects: a burst of falling bits tinted by the ambient light when a bramble patch is hit, delayed
// flames when it catches fire, and black bits and drifting smoke while it burns. The patch decides when and
// where; these decide how each effect looks and moves. All are pool particles, fire-and-forget; a full pool
// drops single bits, puffs or flames. Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;

// The state of a bit or smoke sprite.
struct SBrambleBit
{
    float m_vVelocity[3];
    float m_fPhase;    // 0-512
    float m_fStrength; // smoke: 0-1
};

constexpr int32_t kBrambleHitBits = 30;
constexpr int32_t kBrambleAshBits = 3;
constexpr int32_t kBrambleSmokePuffs = 3;
constexpr float kBrambleSpriteLife = 1.5f;  // seconds
constexpr int32_t kBrambleTexture = 0x10000;

// 30 bits at the point (the patch's position raised by (remaining health + 1) x 40).
void SpawnBrambleHitBurst(const float* P);
// Two flames (the second at 0.7 x the scale) that wait fDelay seconds, then burn fDuration seconds.
void SpawnBrambleFlames(const float* P, float fScale, float fDuration, float fFadeTime, float fDelay);
// Three black bits.
void SpawnBrambleAsh(const float* P);
// Three smoke puffs of the strength (0-1).
void SpawnBrambleSmoke(const float* P, float fStrength);

// The bramble patches' effects become these (the main game's start).
void InstallBrambleEffects();

void BrambleHitUpdate(SFxSprite* pSprite);
void BrambleAshUpdate(SFxSprite* pSprite);
void BrambleSmokeUpdate(SFxSprite* pSprite);
void BrambleFlameUpdate(SFxParticle* pParticle);
