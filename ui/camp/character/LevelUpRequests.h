#pragma once
// The level queries and level-up requests the level-up screens send to an entity with a global level.

#include <cstdint>

class CGameEntity;

// The level and progression of the entity's global level; false (outputs kept) when nothing answers.
bool QueryGlobalLevel(CGameEntity& entity, int32_t* pLevel, int32_t* pProgress);
// Sends the level-up request to the entity with the given network id, with the level and progression the
// screen saw; nRequester is the requesting player's network id, -1 none.
bool SendLevelUpRequest(int32_t nTargetId, int32_t nRequester, int32_t nLevel, int32_t nProgress);
