#pragma once
// The named locators of the running level that the player travels between or places things at: placed
// level items registered under a gameplay name in the blocks of the level's grid. Without a running level
// nothing is found. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

namespace PersoLocators
{
// The sectors scanned around a position by the near search: 3 by 3.
constexpr int32_t kNearSectors = 1;
// The positions the near search collects in each sector.
constexpr int32_t kMaxPerSector = 100;

// The first locator of that name in the 3 by 3 sectors around the position whose squared horizontal and
// vertical distance is within fRange2; false when none.
bool FindNear(const char* pName, const SVec3& vAround, float fRange2, SVec3* pOut);
// The first locator of that name anywhere in the level (blocks row by row); with pYaw its yaw (the facing
// of the item in the ground plane). False when none.
bool FindFirst(const char* pName, SVec3* pOut, float* pYaw);
} // namespace PersoLocators
