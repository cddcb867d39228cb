#pragma once
// The player's input goals read from the paddle manager. A goal that the player's paddle does not define
// reads as released (the manager itself would report it each time it is asked). Main thread only.
#include <algorithm>

#include "engine/foundation/input/PaddleManager.h"

// The goals of the paddle configuration that the game reads, by number. Goals 4 to 7 are the aiming
// stick's four directions (placement turns a building with 4 and 5 as well as with 45 and 46); 26 both
// sprints and climbs; 34 uses, confirms a placement and asks for an offered finish move.
enum EPadGoal : int32_t
{
    e_PadGoal_AimRight = 4,
    e_PadGoal_AimLeft = 5,
    e_PadGoal_AimDown = 6,
    e_PadGoal_AimUp = 7,
    e_PadGoal_Confirm = 12,
    e_PadGoal_Cancel = 13,
    e_PadGoal_Pause = 16,
    e_PadGoal_NextWeapon = 18,
    e_PadGoal_PreviousWeapon = 19,
    e_PadGoal_Slot1 = 20, // the three quick weapon slots
    e_PadGoal_Slot2 = 21,
    e_PadGoal_Slot3 = 22,
    e_PadGoal_Fire = 23,
    e_PadGoal_Attack = 24, // the melee attack button
    e_PadGoal_Reload = 25,
    e_PadGoal_Sprint = 26,
    e_PadGoal_CharacterScreens = 30,
    e_PadGoal_QuickUse = 33,
    e_PadGoal_Use = 34,
    e_PadGoal_Chat = 35,
    e_PadGoal_AimKey = 36,
    e_PadGoal_Map = 40,
    e_PadGoal_CampScreens = 41,
    e_PadGoal_RadialChat = 44,
    e_PadGoal_TurnLeft = 45,
    e_PadGoal_TurnRight = 46,
};

// Pressure 0..1 of the goal on the pad; values outside are clamped.
inline float PadGoalPressure(int nPad, int nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads || nPad < 0 || !pPads->HasGoal(nPad, nGoal))
        return 0.0f;
    return std::clamp(pPads->GetPressure(nPad, nGoal), 0.0f, 1.0f);
}

inline bool PadGoalHeld(int nPad, int nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    return pPads && nPad >= 0 && pPads->HasGoal(nPad, nGoal) && pPads->IsPressed(nPad, nGoal);
}

inline bool PadGoalJustPressed(int nPad, int nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    return pPads && nPad >= 0 && pPads->HasGoal(nPad, nGoal) && pPads->IsJustPressed(nPad, nGoal);
}
