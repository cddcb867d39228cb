#pragma once
// The weapon in the player's hands as the melee code samples it: its item and the points along its blade
// or shaft. The weapon meshes with their hit spheres come with the equipment meshes; until then no point
// can be taken. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CPersoWeaponTracker
{
public:
    // The database index of the weapon in the hands, -1 for none.
    int32_t GetItem() const { return m_nItem; }
    // The point at fAlong (0 grip .. 1 tip) of the weapon in world space; false while the weapon has no
    // tracked mesh.
    bool GetPointAlong(float /*fAlong*/, SVec3* /*pOut*/) const { return false; }

private:
    int32_t m_nItem = -1;
};
