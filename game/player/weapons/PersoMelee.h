#pragma once
// The player's melee combo state: the phase of the attack chain, the attack of the weapon's combo set
// being played, its timers, the turn towards the target and the targets already hit by this attack.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CCharacterMessage;

enum EMeleePhase : int32_t
{
    e_MeleePhase_Idle = 0,
    e_MeleePhase_Attacking = 3,
    e_MeleePhase_Finishing = 4,
};

struct SPersoMelee
{
    static constexpr float kHistoryLife = 3.0f;      // seconds: an older history is cleared
    static constexpr float kTargetRange2 = 115600.0f; // 340 units, squared
    static constexpr float kHitRange2 = 90000.0f;     // 300 units, squared
    static constexpr float kCapsuleExtra = 30.0f;
    static constexpr float kSightLift = 100.0f;
    static constexpr float kTargetSightHeight = 0.8f;
    static constexpr float kAimAhead = 150.0f;
    static constexpr float kDefaultCorrectionTime = 0.2f;
    static constexpr float kTargetTurnSpeed = 4.0f; // radians per second

    int32_t nPhase = e_MeleePhase_Idle;
    int32_t nComboSet = -1;
    int32_t nAttack = -1;
    int32_t nPressCursor = 0;
    float fComboLeft = 0.0f;
    float fElapsed = 0.0f;
    float fTurnRate = 0.0f;
    float fViewHeading = 0.0f;
    CCharacterMessage* pTarget = nullptr;
    int32_t nHitId = -1;
    float fFeedback = -1.0f;
    uint8_t bOutOfStamina = 0;
    uint8_t bHeavy = 0;
    // The animation the attack plays on the whole-body row and how long it has played.
    int32_t nRowAnim = -1;
    float fRowTime = 0.0f;
    // A finish move asked for during an attack, asked of the NPC once the attack step is over.
    CCharacterMessage* pLatchedFinish = nullptr;
    uint8_t bLatchedPerfect = 0;
    // The attack dummy: the player's second instance playing the attack the entity interpolation time
    // ahead, carried by the second mover; the weapon's hit spheres are placed on its hand.
    SVec3 vDummyPosition;
    SVec3 vDummyFacing{0.0f, 0.0f, 1.0f};
    static constexpr float kDummyTurnLimit = 400.0f; // radians per second: a full turn at once
};
