#pragma once
// Spit drops: drops of acid or glue an NPC spits, flying under a gravity of 1900 units/s² from the mouth to
// land over a target point. They are drawn on every peer; a drop that strikes the world leaves a ground
// puddle through the spawner the camp installs, only where the spitting NPC is simulated. 128 drops fly at
// most (a launch beyond is dropped). The camp steps them once a frame. Main thread only.
#include <cstdint>

struct CFxParticleDesc;

constexpr int32_t kMaxSpitDrops = 128;
constexpr float kSpitGravity = 1900.0f; // units/s²

// What a landed drop leaves: its point, the surface normal, the puddle's lifetime, damage, stopping power and
// type (0 acid, 1 glue, 2 alien).
struct SSpitLanding
{
    float afPoint[3];
    float afNormal[3];
    float fDuration;
    float fDamage;
    float fStoppingPower;
    int32_t nType;
};
using FSpitPuddleSpawner = void (*)(const SSpitLanding& landing);
void SetSpitPuddleSpawner(FSpitPuddleSpawner pfnSpawner);
// Whether the entity of a network id is simulated here (drops of other peers' NPCs leave no puddle);
// none installed: every drop leaves one.
using FSpitAttackerHere = bool (*)(int32_t nAttackerId);
void SetSpitAttackerTest(FSpitAttackerHere pfnTest);

// Launches a drop from the source over the target point with the upward speed; false (nothing flies) when
// the drop cannot come back down to the target's height, a value is not a number or 128 drops fly.
bool LaunchSpitDrop(const float* pSource3, const float* pTarget3, float fUpSpeed, float fDuration, float fDamage,
                    float fStoppingPower, int32_t nType, int32_t nAttackerId);
// Moves every drop by the frame time; a drop that meets the world lands (and leaves a puddle where its
// attacker is simulated); one that falls 5000 units below its start or has flown 3 s is dropped.
void UpdateSpitDrops(float fSeconds);
int32_t GetSpitDropCount();
// The position of flying drop n, false outside the list.
bool GetSpitDropPosition(int32_t n, float* pOut3);
// How flying drop n is drawn this frame: one of its kind's four spit textures (GetSpitTexture) at a random
// angle, 50 units wide at the launch and growing 80 a second, grey 127 by day dimming to 63 at night
// (the night factor inside the day with 2-hour ramps), opaque. False outside the list.
bool GetSpitDropLook(int32_t n, CFxParticleDesc* pOut);
void ClearSpitDrops();
