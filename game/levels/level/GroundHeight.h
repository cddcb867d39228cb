#pragma once
// The ground under a point of the level's world, for what is placed or dropped onto it. Main thread only.
#include "engine/scene/world/SceneVector.h"

// The ground height under the point (the world's polygons or a standing instance); false, the height
// untouched, without a world or without a floor below.
bool FindGroundHeightUnder(const SVec3& vPoint, float* pHeight);
