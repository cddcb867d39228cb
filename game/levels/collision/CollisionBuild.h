#pragma once
// The level editor's collision build: the "col_" triangles of the placed items, grouped by grid block
// (zone), become a split tree of cells with neighbour links, written as the level's ".gel" world file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/levels/collision/SplitTree.h"

struct SWorldFileData;

class CCollisionBuilder
{
public:
    static constexpr int32_t kCellLimit = 16;
    static constexpr int32_t kClusterLimit = 256;
    static constexpr float kSharedVertexTolerance = 0.1f;

    // Adds the collision nodes (not sphere, capsule or box) of a mesh: each vertex v becomes
    // P + ((v R) * S) Q with the item's own rotation rows R, world scale S and parent's world rotation Q
    // (null: identity). Returns the triangles added; a face indexing past its node's vertices is skipped,
    // logged.
    int32_t AddMeshCollision(int32_t nMesh, const float* pPosition, const float* pRotation, const float* pScale,
                             const float* pParentRotation, int32_t nZone);
    // Adds one triangle of the zone (zones come in ascending order, their triangles together).
    void AddTriangle(const float* a, const float* b, const float* c, int32_t nZone);
    int32_t GetPolygonCount() const { return int32_t(m_Polygons.size()); }

    // The world file of the gathered triangles: false with no triangle.
    bool Build(SWorldFileData& out);
    // Builds and saves beside the level file (its extension replaced by ".gel"); false (shown and logged)
    // when the file cannot be written or there is nothing to write. The path written goes to psGelPath.
    bool Save(const char* pLevelPath, std::string* psGelPath = nullptr);

private:
    std::vector<std::unique_ptr<CPolygone>> m_Polygons;
};

// The level file's path with its file name's extension replaced by ".gel" (a dot in a folder name is
// left alone; a name without extension gets one).
std::string MakeWorldFilePath(const char* pLevelPath);
