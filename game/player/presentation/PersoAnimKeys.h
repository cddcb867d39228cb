#pragma once
// The player's animation keys and transition blends. Code asks for an animation by key: keys 8000..8047
// name an animation of the weapon animation set in the hands ("WeaponAnimSets.xml"), every other number
// is the animation id itself. When an animation starts, the transition table says whether and how long
// the animation player blends from the old one. The ground choice decides between standing and moving
// from the player's speed. Pure functions; main thread.
#include <cstdint>

struct SWeaponAnimSet;

enum EPersoAnimKey : uint32_t
{
    e_AnimKey_First = 8000,
    e_AnimKey_Idle = 8000,
    e_AnimKey_LongIdle = 8001,
    e_AnimKey_Walk = 8002,
    e_AnimKey_Run = 8003,
    e_AnimKey_Rush = 8004,
    e_AnimKey_Fall = 8011,
    e_AnimKey_Landing = 8012,
    e_AnimKey_HardLanding = 8013,
    e_AnimKey_AimFrontUpDown = 8016, // 3
    e_AnimKey_AimMove = 8019,        // 8: front, front-left, left, back-left, back, back-right, right, front-right
    e_AnimKey_AimTurn = 8027,        // 2
    e_AnimKey_ShootMiddle = 8029,    // 3
    e_AnimKey_ShootUp = 8032,        // 3
    e_AnimKey_ShootDown = 8035,      // 3
    e_AnimKey_Reload = 8038,
    e_AnimKey_BowShootStart = 8039,  // 3
    e_AnimKey_BowShootLoop = 8042,   // 3
    e_AnimKey_JavelinAimStart = 8045, // 3
    e_AnimKey_Last = 8047,
};

enum EPersoAnim : int32_t
{
    e_PersoAnim_Fall = 16,
    e_PersoAnim_Landing = 17,
    e_PersoAnim_HardLanding = 18,
    e_PersoAnim_Roll = 19,
};

// The animation of a key with the animation set in hand (its ids 0 without one); nLandingKey answers 8012.
int32_t ResolvePersoAnimKey(uint32_t nKey, const SWeaponAnimSet* pSet, int32_t nLandingKey);

// What the animation player is told when an animation starts.
struct SAnimTransition
{
    bool bFirst = false;  // blend the whole pose
    bool bSecond = false; // blend the row
    float fTime = 0.0f;   // seconds
};
// Kind 1: first flag and 0.2 s; kinds 3..5: second flag and 0.1 s; kind 2 and above 5: nothing. Kind 0
// looks the transition table up (keys resolved with the set in hand); no row: first flag and 0.2 s.
SAnimTransition GetPersoTransition(int32_t nOldAnim, int32_t nNewAnim, int32_t nKind, const SWeaponAnimSet* pSet,
                                   int32_t nLandingKey);

// The ground choice's speed test: a standing player starts moving above 12 (20 while aiming), a moving one
// keeps moving down to 4. Updates the was-moving byte; true when the player moves.
struct SGroundGait
{
    static constexpr float kStopSpeed = 4.0f;
    static constexpr float kStartSpeed = 12.0f;
    static constexpr float kAimStartSpeed = 20.0f;
    static bool IsMoving(float fSpeed, bool bAiming, uint8_t& bWasMoving);
};
