#pragma once
// The level editor's navigation build: the navigation nodes of the placed items' meshes give the walkable
// triangles, their obstacle nodes give convex volumes, and Recast's tiled layer pipeline makes a tiled
// navigation mesh with a tile cache on the level's navigation-mesh manager. Drop and jump links are
// searched in every layer. Main thread, editor only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/navigation/NavMeshManager.h"

struct rcConfig;
struct rcHeightfield;
struct rcCompactHeightfield;
class CKelvarWorld;
class rcContext;
struct dtTileCacheLayerHeader;

// A convex volume of the build: an obstacle node's hull with its area.
struct SConvexVolume : SConvexObstacle
{
    uint8_t nArea = 0;
    int32_t nObstacleRef = -1;
};

// A compressed layer made for the tile cache (data from Detour's allocator).
struct STileCacheData
{
    unsigned char* pData = nullptr;
    int32_t nSize = 0;
};

class CNavMeshBuilder
{
public:
    static constexpr float kCellSize = 10.0f;
    static constexpr float kCellHeight = 5.0f;
    static constexpr int32_t kTileCells = 64;
    static constexpr int32_t kBorderCells = 16;
    static constexpr float kAgentHeight = 200.0f;
    static constexpr float kAgentClimb = 40.0f;
    static constexpr int32_t kMaxLayers = 32;
    static constexpr int32_t kMaxObstacles = 16384;
    static constexpr int32_t kVolumeGrowth = 200;

    explicit CNavMeshBuilder(CNavMeshManager& manager);
    ~CNavMeshBuilder();
    CNavMeshBuilder(const CNavMeshBuilder&) = delete;
    CNavMeshBuilder& operator=(const CNavMeshBuilder&) = delete;

    // Forgets the input and frees the manager's navigation.
    void Clear();
    // Forgets the input only.
    void ReleaseData();

    // One placed item's navigation nodes (as triangles) and obstacle nodes (as convex volumes, also offered
    // to the manager as obstacles). False when the mesh is unknown or has no nodes. A face indexing past
    // its node's vertices is skipped, logged.
    bool AddItemGeometry(int32_t nMesh, const float* pPosition, const float* pRotation, const float* pScale,
                         bool bNavigation, bool bObstacles);
    // Appends world-space triangles (indices into the given vertices).
    void AddTriangles(const float* pVertices, int32_t nVertexCount, const int32_t* pTriangles,
                      int32_t nTriangleCount);
    SConvexVolume& AddConvexVolume();

    // The whole build; false with no input or when the tile cache, mesh or query cannot be set up.
    bool BuildTiledNavigation();
    // The compressed layers of one tile (at most nMaxLayers); each is the caller's to free with dtFree.
    int32_t RasterizeTileLayers(rcContext& ctx, int32_t nTx, int32_t nTy, const rcConfig& cfg,
                                STileCacheData* pLayers, int32_t nMaxLayers);

    // Searches a compressed layer of the tile being rasterised (its solid and compact heightfields) for
    // ledges and adds drop and jump links to the manager's table, tested against the collision world.
    void BuildOffMeshLinks(const unsigned char* pLayerData, int32_t nLayerSize, const rcHeightfield& solid,
                           const rcCompactHeightfield& chf, const rcConfig& cfg);

    CNavMeshManager& GetManager() { return m_Manager; }

    // The world whose collision the links are tested against (null: the process-wide world).
    void SetCollisionWorld(CKelvarWorld* pWorld) { m_pWorld = pWorld; }

    // Clear, then the manager reads the file.
    void Reload(const char* pPath);

    // ---- reachability map and navigation view (NavigationView.cpp)
    // Receives a triangle of the map mesh (three points); false when the mesh is full.
    using FAddMapTriangle = bool (*)(void* pMap, const float* p0, const float* p1, const float* p2);
    static constexpr float kViewRange = 4000.0f;
    // Paints every ground polygon a path reaches from one of the spawns (each spawn on its own, so a
    // polygon reachable from several is painted once per spawn) into the map, through its detail
    // triangles. A spawn off the mesh is shown by message and skipped; a full map ends the spawn's
    // painting (logged once). The triangles painted.
    int32_t BuildReachabilityMap(const std::vector<SVec3>& spawns, FAddMapTriangle pfnAdd, void* pMap);
    // Mode 0 only updates the manager; 1 draws the mesh near the eye (within 4,000 in x and z), its links,
    // the reachable-item entries, the debug agent and its straight path, and the build's figures; 2 draws
    // the polygon edges over everything.
    void DrawNavigation(int32_t nMode, const SVec3& vEye, float fDt);
    // Writes the manager's navigation; nothing while it has none.
    bool SaveNavMeshFile(const char* pPath);


    int32_t GetTriangleCount() const { return m_nTriangles; }
    int32_t GetVertexCount() const { return m_nVertices; }
    const float* GetVertices() const { return m_Vertices.data(); }
    const int32_t* GetTriangles() const { return m_Triangles.data(); }
    int32_t GetConvexVolumeCount() const { return int32_t(m_Volumes.size()); }
    const SConvexVolume& GetConvexVolume(int32_t i) const { return *m_Volumes[size_t(i)]; }

    float m_fNavMemoryKb = 0.0f;
    float m_fCompressedMemoryKb = 0.0f;
    float m_fRawMemoryKb = 0.0f;
    uint32_t m_anAreaColours[64] = {};
    float m_fBuildTime = 0.0f;

private:
    int32_t m_nTriangles = 0;
    int32_t m_nVertices = 0;
    std::vector<float> m_Vertices;
    std::vector<int32_t> m_Triangles;
    CNavMeshManager& m_Manager;
    std::vector<std::unique_ptr<SConvexVolume>> m_Volumes;
    float m_afBoundsMin[3] = {};
    float m_afBoundsMax[3] = {};
    CKelvarWorld* m_pWorld = nullptr;
};
