#pragma once
// The blood that NPC hit reactions and deaths spill: a burst of the effect pool at the character's chest
// (its position raised by 0.75 x its capsule height). Nothing before the effect manager's first level
// setup. Main thread only.
#include <cstdint>

class CGameEntity_Character;

inline constexpr float kNpcBloodBurstHeight = 0.75f; // of the capsule height
inline constexpr float kHitBloodBurstSize = 0.7f;
inline constexpr float kDeathBloodBurstSize = 0.9f;
inline constexpr float kExplosionBloodBurstSize = 2.5f;

// nBloodType: 0 normal blood, 1 alien blood.
void SpawnNpcBloodBurst(CGameEntity_Character& npc, float fSize, int32_t nBloodType);
