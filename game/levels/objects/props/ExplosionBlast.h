#pragma once
// Explosions at a point of the level: their effects and sound everywhere, and on the host (or offline) a
// hit to every physic prop and living character in reach and an alert to every NPC that hears it.
// Main thread.
#include <cstdint>

class CCharacterMessage;

// What the effects layer does for a blast; the shell installs it (without it: no water anywhere and no
// visual effect, the sounds still play).
struct SBlastEffects
{
    // The water level at the point; a level below the point's height means the point is above water.
    float (*pfnWaterLevelAt)(const float* pPoint3) = nullptr;
    // Explosion effect of a size (0 medium, 1 large) at a point; water splash at a point.
    void (*pfnExplosion)(int32_t nSize, const float* pPoint3) = nullptr;
    void (*pfnWaterSplash)(const float* pPoint3) = nullptr;
};
void SetBlastEffects(const SBlastEffects& effects);

constexpr float kBlastDefaultRadius = 300.0f;
constexpr float kSmallBlastRadius = 250.0f;
constexpr float kBlastAlertDistance = 2500.0f;
constexpr int32_t kBlastSoundSmall = 12;
constexpr int32_t kBlastSoundLarge = 13;
constexpr int32_t kBlastSoundUnderWater = 14;
constexpr int32_t kNetEventAlert = 2;

// The blast of a bullet: medium effect and sound 12 (or a splash under water), then ExplodeAt with radius
// 250, the damage, player damage 1.0 and no effects of its own.
void ExplodeSmall(const float* pPoint3, int32_t nAttackerId, float fDamage, CCharacterMessage* pExcluded);
// The general blast. The attacker is an engine instance handle (-1 none); the excluded character (may be
// null) is never hit. A negative radius gives 300, negative damages 1.0.
void ExplodeAt(const float* pPoint3, int32_t nAttackerId, float fRadius, float fDamage, float fPlayerDamage,
               bool bWithEffects, CCharacterMessage* pExcluded);
