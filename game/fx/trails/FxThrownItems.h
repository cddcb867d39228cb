#pragma once
// Thrown items and impact shards: projectiles and thrown weapons that travel as effects rather than as
// entities, handed over by the bullet manager on its network events. A ballistic item (event 80) flies under
// gravity 1500 until it meets the world or 3 s pass; a physics-driven item (event 135) is a pooled rigid
// body until it comes to rest; a hit (event 134) bounces a javelin back as a physics-driven item, and plays an
// impact (a sound and eight spinning shards) for anything else. Flying items draw their model; on the peer
// responsible, a landed item becomes a world item that players can pick up, through the landing hook the
// camp installs. Main thread only.
#include <cstdint>

struct SFxParticle;
class CMorvaInstancePhysicDynamic;

constexpr float kBallisticLife = 3.0f;          // seconds
constexpr float kBallisticGravity = 1500.0f;    // units/s² of event 80
constexpr float kThrownPhysicsLife = 15.0f;     // seconds
constexpr float kThrownRestAge = 0.5f;          // seconds before the rest test
constexpr float kThrownRestSpeedSquared = 2500.0f; // 50 units/s
constexpr float kShardLife = 2.5f;
constexpr int32_t kImpactSound = 513;
constexpr int32_t kShardTexture = 0x10051;
constexpr int32_t kSmallShardTextures[2] = {0x10052, 0x10053};
constexpr int32_t kThrownProjectileKindBounce = 3; // a javelin bounces back from a hit

struct SBallisticItem
{
    float m_vVelocity[3];
    float m_vDirection[3];
    uint8_t m_bHit;
    uint8_t m_bOrient;
    float m_fGravity;
    int32_t m_nItem;
    float m_vPos[3];
};

struct SThrownPhysicsItem
{
    CMorvaInstancePhysicDynamic* m_pInstance;
    int32_t m_nPhysicsType;
    int32_t m_nItem;
    int32_t m_nThrower;     // network id of the thrower
    float m_aStartRotation[4];
    uint8_t m_bFirstFrame;
};

struct SShard
{
    float m_vBase[3];
    float m_vVelocity[3];
    float m_fSpin;          // radians a second
    uint32_t m_nColour;     // 0xAARRGGBB
    int32_t m_nTexture;
    float m_fSize;
    float m_vPos[3];
};

// What turns a landed item into a world item (an entity of type 2002 with the item's pick-up id, count 1, at
// the pose): installed by the camp; false when no pooled entity came.
using FThrownItemLanding = bool (*)(int32_t nItem, const float* pPose12);
void SetThrownItemLanding(FThrownItemLanding pfnLanding);
// Whether the entity of a network id exists and is simulated here; installed by the camp. None: no thrower.
using FThrowerHere = bool (*)(int32_t nNetworkId);
void SetThrowerTest(FThrowerHere pfnTest);
// Whether this peer holds the gameplay-validator role (installed for tests; the network sessions by default).
using FValidatorRole = bool (*)();
void SetValidatorRoleTest(FValidatorRole pfnTest);

// Item ids outside the game database and non-finite values make nothing (logged once).
SFxParticle* SpawnBallisticItem(int32_t nItem, const float* pStart, const float* pVelocity, bool bOrient, float fGravity);
SFxParticle* SpawnThrownPhysicsItem(int32_t nItem, int32_t nPhysicsType, const float* pPose12, const float* pVelocity,
                                    const float* pAngularVelocity, int32_t nThrower);
void SpawnImpactShards(const float* P, const float* pDirection);
// Event 134 as the bullet manager read it: a javelin (projectile kind 3) bounces back as a physics-driven
// item that becomes nStaysItem (the javelin's weapon) once at rest; anything else shatters.
void HandleThrownItemHit(int32_t nItem, int32_t nStaysItem, const float* pPosition, const float* pRotation4, const float* pVelocity,
                         int32_t nThrower);

// The pose a landed ballistic item lies at: along its direction, 15 past its point, the record's stick depth.
void BallisticLandingPose(const float* P, const float* pDirection, float* pOut12);

void BallisticItemUpdate(SFxParticle* p);
void BallisticItemDeath(SFxParticle* p);
void ThrownPhysicsItemUpdate(SFxParticle* p);
void ThrownPhysicsItemDeath(SFxParticle* p);
void ShardUpdate(SFxParticle* p);
void SmallShardUpdate(SFxParticle* p);
