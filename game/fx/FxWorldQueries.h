#pragma once
// What the effects answer about a place of the running level: whether it lies underground (the level's
// underground heat map, map 19, holds a value above 6 in the place's sector cell). Main thread only.
#include "engine/scene/world/SceneVector.h"

constexpr int32_t kUndergroundHeatMap = 19;
constexpr int32_t kUndergroundThreshold = 6;

// The position's sector cell in map 19 of the level's heat maps; without a position, the game camera's
// target. False without a running level, without heat maps or outside the grid.
bool IsUndergroundAt(const SVec3* pPosition);
