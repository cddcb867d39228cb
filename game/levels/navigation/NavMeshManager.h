#pragma once
// The navigation of one level: the locked navigation mesh, its query, the tile cache with its allocator,
// compressor and mesh process, a crowd with one debug agent, the off-mesh connection table and the
// reachable-item index. Filled by reading a ".nvm" file or by the editor's build; at run time it takes
// convex obstacles, advances the tile cache and the crowd once a frame, and sets up the NPC filters.
// Main thread only.
#include <cstdint>
#include <memory>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>

#include "game/levels/navigation/OffMeshConnections.h"
#include "game/levels/navigation/ReachableItemIndex.h"

class CLockedNavMesh;
class CNavTileCache;
class LinearAllocator;
class FastLZCompressor;
class MeshProcess;

// A convex obstacle or volume: a hull in the XZ plane at the lowest Y, grown by the agent radius.
struct SConvexObstacle
{
    int32_t nId = -1;
    float afPosition[3] = {};
    std::unique_ptr<float[]> pHull; // x, y, z per point
    int32_t nHullCount = 0;
    float fLowestY = 16777215.0f;
    float fHighestY = 0.0f;
};

class CNavMeshManager
{
public:
    static constexpr int32_t kQueryNodes = 32768;
    static constexpr size_t kAllocatorCapacity = 48000;
    static constexpr int32_t kMaxCrowdAgents = 10;
    static constexpr float kMaxCrowdAgentRadius = 40.0f;
    static constexpr int32_t kMaxHullPoints = 16;

    CNavMeshManager();
    ~CNavMeshManager();
    CNavMeshManager(const CNavMeshManager&) = delete;
    CNavMeshManager& operator=(const CNavMeshManager&) = delete;

    // Drops the mesh, the query and the tile cache.
    void FreeNavigation();
    // Reads a ".nvm" file; failures are shown by message and logged. A file refused before its records
    // are read leaves the previous navigation in place.
    void LoadNavMesh(const char* pPath);
    bool HasNavigation() const { return m_pNavMesh != nullptr; }

    // Steps for a new navigation: the mesh (initialised in a writer section), the tile cache and the query.
    enum ECreateResult
    {
        e_CreateOk,
        e_CreateNoMesh,
        e_CreateMeshInit,
        e_CreateNoTileCache,
        e_CreateTileCacheInit,
        e_CreateNoQuery,
        e_CreateQueryInit,
    };
    ECreateResult CreateNavigation(const dtNavMeshParams& mesh, const dtTileCacheParams& tiles);

    void InitCrowd();
    // Advances the tile cache by one tile and the crowd by the frame time; nothing without a mesh.
    void Update(float fDt);

    dtStatus AddConvexObstacle(const float* pPosition, const float* pHull, int32_t nCount, float fHeight,
                               uint8_t nArea, dtObstacleRef* pRef);
    dtStatus AddConvexObstacleOnce(const float* pPosition, const float* pHull, int32_t nCount, float fHeight,
                                   dtObstacleRef* pRef);
    // Fills the record's hull from vertices of stride 4 (x, y, z, unused), each scaled, rotated as a row
    // vector by the 3 x 3 rows and moved by the position. No vertices: invalid parameter.
    dtStatus ComputeConvexHull(SConvexObstacle& record, const float* pVertices, int32_t nVertexCount,
                               const float* pRotation, const float* pPosition, const float* pScale) const;
    // An obstacle for each obstacle node (not sphere, capsule or box) of the mesh's CPU mesh.
    void AddMeshObstacles(int32_t nMesh, const float* pPosition, const float* pRotation, const float* pScale,
                          uint8_t nArea);
    dtStatus ChangeObstacleArea(dtObstacleRef nRef, uint8_t nArea);
    dtStatus RemoveObstacle(dtObstacleRef nRef);
    dtStatus RemoveObstacleAt(const float* pPoint);
    // Runs the tile cache until every queued obstacle request has reached the mesh.
    void FlushObstacleRequests();

    void SetDebugAgentStart(const float* pPoint);
    void SetDebugAgentTarget(const float* pPoint);
    const float* GetDebugAgentStart() const { return m_afDebugStart; }
    const float* GetDebugAgentTarget() const { return m_afDebugTarget; }
    int32_t GetDebugAgentIndex() const { return m_nDebugAgent; }

    CLockedNavMesh* GetNavMesh() const { return m_pNavMesh; }
    dtNavMeshQuery* GetQuery() const { return m_pQuery; }
    CNavTileCache* GetTileCache() const { return m_pTileCache.get(); }
    dtCrowd& GetCrowd() { return m_Crowd; }
    LinearAllocator* GetAllocator() const { return m_pAllocator.get(); }
    FastLZCompressor* GetCompressor() const { return m_pCompressor.get(); }
    MeshProcess* GetMeshProcess() const { return m_pMeshProcess.get(); }
    SOffMeshConnections& GetOffMeshConnections() { return *m_pOffMesh; }
    SReachableItemIndex& GetReachableItems() { return *m_pReachable; }
    const SReachableItemIndex& GetReachableItems() const { return *m_pReachable; }

    uint32_t m_nAgentRadius = 30;
    float m_fLinkRiseLimit = 130.0f;
    float m_fLinkProbeHeight = 60.0f;

private:
    void FreeQuery();
    // At most 16 hull points; more are shown by message and logged.
    int32_t LimitHullPoints(const float* pPosition, int32_t nCount) const;
    void MoveDebugAgentTo(float* pTarget, bool bSnapTarget);

    CLockedNavMesh* m_pNavMesh = nullptr;
    dtNavMeshQuery* m_pQuery = nullptr;
    std::unique_ptr<LinearAllocator> m_pAllocator;
    std::unique_ptr<FastLZCompressor> m_pCompressor;
    std::unique_ptr<MeshProcess> m_pMeshProcess;
    std::unique_ptr<CNavTileCache> m_pTileCache;
    float m_afDebugStart[3] = {};
    float m_afDebugTarget[3] = {};
    dtCrowd m_Crowd;
    int32_t m_nDebugAgent = -1;
    bool m_bCrowdReady = false; // the crowd holds a query of the current mesh
    dtCrowdAgentParams m_AgentParams = {};
    std::unique_ptr<SOffMeshConnections> m_pOffMesh;
    std::unique_ptr<SReachableItemIndex> m_pReachable;
};

void SetQueryFilterDefaultFlags(dtQueryFilter& filter);
void SetQueryFilterNpcCosts(dtQueryFilter& filter);
void SetQueryFilterNoTwoWayLinks(dtQueryFilter& filter);
