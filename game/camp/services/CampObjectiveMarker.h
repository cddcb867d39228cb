#pragma once
// The level-map marker of a camp object that a quest objective names (a container to open, an object to
// destroy, an item to pick up): shown once a player simulated on this peer comes near the object.
#include <cstdint>

class CGameEntity;

namespace CampObjectiveMarker
{

inline constexpr float kDistance = 750.0f;        // a local player this near sees the marker
inline constexpr int32_t kKind = 0x000103A0;      // the level map's marker sprite
inline constexpr float kScale = 0.3f;

// Adds the marker of objective nObjective at afPosition for pEntity, once for each local player nearer than
// kDistance (for the first such player only when bOnce); returns how many were added.
int32_t Place(const CGameEntity* pEntity, const float afPosition[3], int32_t nObjective, bool bOnce);

} // namespace CampObjectiveMarker
