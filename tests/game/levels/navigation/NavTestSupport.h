#pragma once
// Small navigation fixtures shared by the navigation tests and the level-load tests.
#include <cstring>

#include "game/levels/navigation/NavMeshFile.h"
#include "game/levels/navigation/NavMeshManager.h"

// Mesh and tile-cache parameters of a grid of nTiles x nTiles tiles of 64 cells of 10 units from the origin.
inline void MakeNavParams(int nTiles, dtNavMeshParams& mesh, dtTileCacheParams& tiles)
{
    mesh = {};
    mesh.tileWidth = 640.0f;
    mesh.tileHeight = 640.0f;
    mesh.maxTiles = 64;
    mesh.maxPolys = 1 << 16;
    tiles = {};
    tiles.cs = 10.0f;
    tiles.ch = 5.0f;
    tiles.width = 64;
    tiles.height = 64;
    tiles.walkableHeight = 200.0f;
    tiles.walkableRadius = 3.0f;
    tiles.walkableClimb = 40.0f;
    tiles.maxSimplificationError = 1.2f;
    tiles.maxTiles = nTiles * nTiles * 4;
    tiles.maxObstacles = 16384;
}

// A version-3 file with no tiles, no layers and no links.
inline bool WriteEmptyNavMeshFile(const char* pPath)
{
    CNavMeshManager manager;
    dtNavMeshParams mesh;
    dtTileCacheParams tiles;
    MakeNavParams(1, mesh, tiles);
    return manager.CreateNavigation(mesh, tiles) == CNavMeshManager::e_CreateOk && WriteNavMeshFile(manager, pPath);
}
