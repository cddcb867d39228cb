#pragma once
// The hit of an NPC attack that pushes its target to the side of the attacker's path (the rush's charge,
// the underwater bite), and the strike that deals it to every character a sphere touches, each at most once
// a strike.

#include <cstdint>
#include <functional>

class CCharacterMessage;
class CGameEntity_Character;
struct HitInfo;
struct SVec3;

// Fills the hit at impact point c: the impulse is the unit side vector, signed towards the side of the
// attacker's position p on which the target at q stands; the hit takes the next hit id.
void FillSideHit(HitInfo& hit, uint8_t nKind, int32_t nAttackerId, float fDamage, float fStoppingPower, const SVec3& c,
                 const float* p, const float* q, const float* side);

// The characters one strike has struck: the latest kMax network ids are kept.
struct SStruckList
{
    static constexpr int32_t kMax = 16;
    int32_t anIds[kMax] = {};
    int32_t nStruck = 0; // struck since the strike began

    void Clear() { nStruck = 0; }
    bool Contains(int32_t nId) const;
    void Add(int32_t nId);
};

// What a side strike deals.
struct SSideStrike
{
    uint8_t nKind = 0;
    float fDamage = 0.0f;       // already scaled by the NPC damage curve
    float fStoppingPower = 0.0f;
    float fRadius = 0.0f;       // units: the sphere's
    bool bHitNpcs = false;      // NPCs are struck too, not only players
};

// The side strike of the NPC at p (side: its unit side vector) with a sphere at c: every listed character
// other than the NPC, a player unless bHitNpcs, not yet in the struck list and whose body the sphere touches
// takes a side hit, queued for the frame or sent at once where there is no queue. It joins the struck list
// even when the full queue dropped its hit; onStruck then hears of it, with whether its hit was made.
void StrikeSideHits(CGameEntity_Character& npc, const SVec3& c, const float* p, const float* side,
                    const SSideStrike& strike, SStruckList& struck,
                    const std::function<void(CCharacterMessage& struckOne, bool bHitMade)>& onStruck);
