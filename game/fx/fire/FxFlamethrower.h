#pragma once
// The flamethrower's stream. While a player fires the flamethrower, the player's visible interface calls
// SFxFlamethrower::Emit every frame with the nozzle and the aim, and Reset when the trigger is released.
// The stream is pooled particles flying 1200 units a second for about half a second: flame tongues, burn
// sprites, heat haze and a glare toward the viewer; they stop where the stream meets a wall or object and
// rise from there as fire. The burn sprites also act: each sweeps the characters it passes and sends each
// of them at most one fire hit, and where it stops it ignites a burnable object or a dry fire source and
// leaves a scorch decal.
//
// Hits, ignitions and object events are sent only by the peer that owns the shooter (the owner-local flag
// the burn sprite takes at its spawn): every peer draws every stream, so a hit sent by each of them would
// land once per peer. Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;

inline constexpr float kFlameSpeed = 1200.0f;           // units a second
inline constexpr float kFlameLife = 31.0f / 60.0f;      // the flight life of every stream particle, seconds
inline constexpr float kFlameNozzleReach = 85.0f;       // the nozzle moves this far along the aim
inline constexpr float kFlameWallProbe = 200.0f;        // the wall test looks this far back from the nozzle
inline constexpr float kFlameReach = 500.0f;            // the reach test's length
inline constexpr float kFlameRise = 600.0f;             // a stopped particle's upward speed
inline constexpr float kFlameGravity = 700.0f;          // units a second squared
inline constexpr float kFlameTonguePeriod = 1.0f / 45.0f;
inline constexpr float kFlameBurnPeriod = 1.0f / 15.0f;
inline constexpr float kFlameHazePeriod = 1.0f / 45.0f;
inline constexpr float kFlameGlarePeriod = 1.0f / 30.0f;
inline constexpr float kFlameBurnSweepEnd = 0.85f;      // burn sprites sweep characters until this age ratio
inline constexpr float kFlameDamageDivisor = 15.0f;     // a fire hit takes the weapon's damage over this
inline constexpr int32_t kFlameBurnTextures = 65620;    // + 0..62
inline constexpr int32_t kFlameTongueTextures = 65683;  // + 0..83 (also the impact's animation)
inline constexpr int32_t kFlameHazeTexture = 65536;
inline constexpr int32_t kFlameGlareTexture = 65671;
inline constexpr int32_t kFlameScorchTexture = 65767;
inline constexpr int32_t kFlameSmokeTextures[2] = {65536, 65604};
inline constexpr uint32_t kFlameTypeIgnites = 42;       // world object type codes the stream acts on
inline constexpr uint32_t kFlameTypeBurns = 56;
inline constexpr uint16_t kFlameEventIgnite = 51;       // network event of a type-42 object
inline constexpr uint16_t kFlameEventLightSource = 141; // network event of a dry fire source
inline constexpr uint8_t kFlameFireHitFlag = 1;         // a fire hit's third flag byte (effect hits, kind 28)

// The emitter of one player's stream (owned by the player's visible interface).
struct SFxFlamethrower
{
    float m_vNozzle[3] = {};    // nozzle position of the last emit (before the move along the aim)
    float m_vDirection[3] = {}; // its direction as given
    float m_fTongueTimer = 0.0f; // seconds until the next spawn of each kind
    float m_fBurnTimer = 0.0f;
    float m_fGlareTimer = 0.0f;
    float m_fHazeTimer = 0.0f;
    int32_t m_nSmokeCounter = 0; // cycles 3, 2, 1, 0: every fourth tongue smokes

    // One frame of the stream from the nozzle along the direction. pNozzle3 is in-out: it comes back moved
    // 85 units forward along the normalised direction, and callers read the moved point (it is where the
    // flame leaves the weapon). nOwnerId is the shooter's instance id (its low 16 bits index the world's
    // instances); nWeapon the weapon's object-list index. An owner id naming no instance makes Emit do
    // nothing (logged once); the pool full, the kinds that find no room are skipped.
    void Emit(float* pNozzle3, const float* pDirection3, int32_t nOwnerId, int32_t nWeapon);
    // The four timers and the smoke counter to 0: the next emit spawns one particle of each kind at once.
    void Reset();
};

// The fire splash and its scorch decal where a burn sprite stops.
void SpawnFlameImpact(const float* pPosition3, const float* pNormal3);
// The damage value of the weapon's object definition; 0 for an index outside the object list.
float GetWeaponDamage(int32_t nWeapon, int32_t nOwnerId);

void UpdateFlameTongue(SFxParticle* p);
void UpdateFlameBurn(SFxSprite* p);
void UpdateFlameHaze(SFxSprite* p);
void UpdateFlameGlare(SFxSprite* p);
void UpdateFlameEmber(SFxSprite* p);
void UpdateFlameSmoke(SFxSprite* p);
void UpdateFlameImpact(SFxSprite* p);

// What a burn sprite holds (tests read it): its struck object's instance slot (-1 none), whether its
// shooter is local, whether its impact is still to come and how many ids its struck list holds.
struct SFlameBurnView
{
    int32_t nStruckObject;
    int32_t nAttacker;
    int32_t nWeapon;
    bool bOwnerLocal;
    bool bImpactPending;
    int32_t nStruckCount;
    bool bMoving;
    uint8_t nStop;
};
// False when the sprite is no burn sprite.
bool GetFlameBurnView(SFxSprite* p, SFlameBurnView* pOut);
