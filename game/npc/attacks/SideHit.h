#pragma once
// The hit of an NPC attack that pushes its target to the side of the attacker's path.

#include <cstdint>

struct HitInfo;
struct SVec3;

// Fills the hit at impact point c: the impulse is the unit side vector, signed towards the side of the
// attacker's position p on which the target at q stands; the hit takes the next hit id.
void FillSideHit(HitInfo& hit, uint8_t nKind, int32_t nAttackerId, float fDamage, float fStoppingPower, const SVec3& c,
                 const float* p, const float* q, const float* side);
