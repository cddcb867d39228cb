#pragma once
// Spark bursts, armour sparks, delayed ground fires and mine beacons. A flash-streak burst is fifteen short streaks that
// shoot out of a point and fade (CFxParticles::SpawnBurst: creature hits and deaths; SpawnSparkBurst: the
// camp's impact bursts, with 200 falling sparks). A delayed ground fire waits for its delay in a point
// particle, then starts a ground puddle (pooled entity 2008) with the item's values: the puddles that acid
// and glue grenades scatter over a disc, the nearest first. A
// mine beacon is the blinking red light of a mine: one blink of 0.3 s every 3.3 s. Main thread only.
#include <cstdint>

#include "game/fx/blasts/FxBlasts.h"

struct SFxParticle;

inline constexpr int32_t kFlashStreaks = 15;
inline constexpr int32_t kGroundFireMessage = 129;
inline constexpr int32_t kGroundFirePayloadBytes = 44;
inline constexpr int32_t kMineBeaconTexture = 0x10049;

// The falling sparks of SpawnSparkBurst: count, size factor and speed factor (process-wide values).
struct SSparkBurstSettings
{
    int32_t nSparks = 200;
    float fSizeFactor = 2.2f;
    float fSpeedFactor = 1.5f;
};
SSparkBurstSettings& GetSparkBurstSettings();

// Fifteen streaks of SpawnSparkBurst's sizes, then the falling sparks; type 1 picks the second texture.
void SpawnSparkBurst(const float* P, int32_t nType);
// One point particle that lives the delay and then lights the ground fire of the item (a game-database
// index): a pooled puddle entity started with message 129 (the acid and glue grenades' scattered puddles).
// Nothing when the pool is full or a coordinate is not a number (logged); an item outside the game
// database starts no fire and takes no entity.
SFxParticle* SpawnDelayedGroundFire(const float* P, int32_t nItem, float fDelay);
// Sparks off struck armour: the hit sparks of an NPC's hit (SpawnHitSparks, FxBlasts.h), kArmorSparks grey
// streaks at P living 0.2 to 0.4 s, thrown at 150 to 300 units a second around the direction and falling.
// A full list drops some. Their update is the hit sparks' own.
inline constexpr int32_t kArmorSparks = 15;
void SpawnArmorSparks(const float* P, const float* pDirection3);
inline constexpr void (&ArmorSparkUpdate)(SFxParticle*) = UpdateSpark;
void FlashStreakUpdate(SFxParticle* pStreak);
void SparkDebrisUpdate(SFxParticle* pSpark);
void DelayedGroundFireDeath(SFxParticle* pFire);
// The 44 bytes of message 129 for a fire of that item at P; false (nothing written) for an item outside the
// game database.
bool BuildGroundFirePayload(const float* P, int32_t nItem, uint8_t (&aOut)[kGroundFirePayloadBytes]);

struct SMineBeacon
{
    enum EState : int32_t
    {
        e_Waiting = 0,
        e_Rising = 1,
        e_Falling = 2,
    };
    static constexpr float kHalfBlink = 0.15f; // seconds
    static constexpr float kPause = 3.0f;

    float fTime = 0.0f;
    int32_t nState = e_Waiting;

    // Waiting a random 0-3 s, so that mines placed together blink out of step.
    void Init();
    // Once a frame from the mine's draw half with the mine's position; the brightness drawn (0: nothing).
    float Update(const float* pMine3);
};
