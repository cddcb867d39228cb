/*
 * Keeps one shared start state; any value is stored without checking the transition.
 */
#include "game/fx/LevelStartState.h"

namespace
{
int32_t s_nLevelStartState = CLevelStartState::e_NotStarted; // main thread
} // namespace

int32_t CLevelStartState::Get()
{
    return s_nLevelStartState;
}

void CLevelStartState::Set(int32_t nState)
{
    s_nLevelStartState = nState;
}
