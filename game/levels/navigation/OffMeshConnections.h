#pragma once
// The level's off-mesh connections (drop and jump links), handed to every navigation tile the tile cache
// builds and stored in the navigation file.
#include <cstdint>

struct SOffMeshConnections
{
    static constexpr int32_t kMax = 4096;

    int32_t nCount = 0;
    float afEndpoints[kMax * 6] = {}; // start x, y, z, then end x, y, z
    float afRadius[kMax] = {};
    uint8_t anDirection[kMax] = {};   // 1 both ways, 0 from start to end only
    uint8_t anArea[kMax] = {};
    uint16_t anFlags[kMax] = {};
    uint32_t anUserId[kMax] = {};
};
