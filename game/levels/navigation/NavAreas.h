#pragma once
// Navigation areas and the polygon flags they carry.
#include <cstdint>

enum ENavArea : uint8_t
{
    e_NavAreaNone = 0,          // not walkable; obstacles of this area cut the mesh
    e_NavAreaGround = 1,
    e_NavAreaCampDoor = 2,      // NPC paths may cross at a cost
    e_NavAreaOneWayLink = 3,    // a drop
    e_NavAreaTwoWayLink = 4,    // a jump
    e_NavAreaCampBuilding = 5,  // closed to the default filter
    e_NavAreaBuiltWalkable = 63 // as the tile cache builds it; becomes ground
};

enum ENavPolyFlag : uint16_t
{
    e_NavFlagGround = 0x02,
    e_NavFlagCampDoor = 0x04,
    e_NavFlagOneWayLink = 0x08,
    e_NavFlagTwoWayLink = 0x10,
    e_NavFlagCampBuilding = 0x20,
};
