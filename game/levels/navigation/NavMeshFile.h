#pragma once
// The ".nvm" navigation file, version 3 (little-endian, no padding): the off-mesh connections (their
// flags block n bytes long: the first n bytes of the 16-bit flags), an 88-byte header of tile and layer
// counts with the mesh's and the tile cache's parameters, the compressed layers, the navigation tiles
// under their references, and the reachable-item index. Without a tile cache a plain layout is written
// (tile count, mesh parameters, tiles) which the reader refuses.
#include <cstdint>

class CNavMeshManager;

static constexpr int32_t kNavMeshFileVersion = 3;

// Writes the manager's navigation; false (shown and logged) when the file cannot be written. Nothing is
// written while the manager has no navigation mesh.
bool WriteNavMeshFile(CNavMeshManager& manager, const char* pPath);
