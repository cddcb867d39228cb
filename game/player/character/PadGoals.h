#pragma once
// The player's input goals read from the paddle manager. A goal that the player's paddle does not define
// reads as released (the manager itself would report it each time it is asked). Main thread only.
#include <algorithm>

#include "engine/foundation/input/PaddleManager.h"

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
