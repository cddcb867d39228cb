#pragma once
// The level's tile cache: every tile of the navigation kept as compressed height layers, rebuilt one
// navigation tile per update under convex prism obstacles. An obstacle writes its area id into the layer
// cells under it (area 0 removes the walkable surface); a third request kind changes that area in place.
// Scans of the obstacle slots stop at the obstacle extent. Main thread only, no lock: rebuilt tiles
// replace the mesh's tiles directly.
#include <cstdint>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

enum ENavObstacleState : uint8_t
{
    e_NavObstacleEmpty,
    e_NavObstacleProcessing,
    e_NavObstacleProcessed,
    e_NavObstacleRemoving,
};

enum ENavObstacleRequest : int32_t
{
    e_NavRequestAdd,
    e_NavRequestRemove,
    e_NavRequestChangeArea,
};

struct SNavObstacle
{
    static constexpr int32_t kMaxHullPoints = 16;
    static constexpr int32_t kMaxTouched = 8;

    float afPosition[3] = {};
    float fHeight = 0.0f; // the prism reaches from the hull's Y up by this much
    dtCompressedTileRef anTouched[kMaxTouched] = {};
    dtCompressedTileRef anPending[kMaxTouched] = {};
    uint16_t nSalt = 1;
    uint8_t nState = e_NavObstacleEmpty;
    uint8_t nTouched = 0;
    uint8_t nPending = 0;
    SNavObstacle* pNext = nullptr;
    uint8_t nArea = 0;
    float afHull[kMaxHullPoints * 3] = {};
    int32_t nHullCount = 0;
};

// The size of a decompressed 64 x 64 layer as the build statistics count it.
static constexpr int32_t TileCacheLayerBufferSize = 64 * 64 * 4 + 56;

class CNavTileCache
{
public:
    static constexpr int32_t kRequestQueue = 64;
    static constexpr int32_t kUpdateQueue = 128;
    static constexpr int32_t kMaxLayersAt = 32;
    // A tile query's bounds: tile coordinates within +-kMaxTileCoordinate, at most kMaxQueryColumns columns.
    static constexpr float kMaxTileCoordinate = 1.0e6f;
    static constexpr int64_t kMaxQueryColumns = int64_t(1) << 16;

    CNavTileCache() = default;
    ~CNavTileCache();
    CNavTileCache(const CNavTileCache&) = delete;
    CNavTileCache& operator=(const CNavTileCache&) = delete;

    dtStatus Init(const dtTileCacheParams& params, dtTileCacheAlloc* pAlloc, dtTileCacheCompressor* pCompressor,
                  dtTileCacheMeshProcess* pProcess);

    // Takes a compressed layer (a 56-byte layer header, then the compressed grids); with flags 1 the cache
    // frees the data when the tile goes.
    dtStatus AddTile(unsigned char* pData, int32_t nSize, uint8_t nFlags, dtCompressedTileRef* pResult);
    int32_t GetTilesAt(int32_t nTx, int32_t nTy, dtCompressedTileRef* pTiles, int32_t nMax) const;
    const dtCompressedTile* GetTileAt(int32_t nTx, int32_t nTy, int32_t nLayer) const;
    dtCompressedTileRef GetTileRef(const dtCompressedTile* pTile) const;
    const dtCompressedTile* GetTileByRef(dtCompressedTileRef nRef) const;
    void CalcTightTileBounds(const dtTileCacheLayerHeader* pHeader, float* pMin, float* pMax) const;
    dtStatus QueryTiles(const float* pMin, const float* pMax, dtCompressedTileRef* pResults, int32_t* pCount,
                        int32_t nMax) const;

    // Queues an add; the obstacle's area is set at once. Queue full: 0x80000010; no free slot: 0x80000004.
    dtStatus AddObstacle(const float* pPosition, const float* pHull, int32_t nCount, float fHeight, uint8_t nArea,
                         dtObstacleRef* pResult);
    // Reference 0: success, nothing queued. Queue full: 0x80000010; index beyond the extent: 0x80000008.
    dtStatus RemoveObstacle(dtObstacleRef nRef);
    // The obstacle takes the area at once and its touched tiles are queued for a rebuild.
    dtStatus ChangeObstacleArea(dtObstacleRef nRef, uint8_t nArea);

    // Turns queued requests into tile work while the update queue is empty, then rebuilds one tile.
    dtStatus Update(float fDt, dtNavMesh* pMesh);
    // True when no request and no tile waits.
    bool IsUpToDate() const { return m_nRequests == 0 && m_nUpdates == 0; }

    dtStatus BuildNavMeshTilesAt(int32_t nTx, int32_t nTy, dtNavMesh* pMesh);
    dtStatus BuildNavMeshTile(dtCompressedTileRef nRef, dtNavMesh* pMesh);

    void GetObstacleBounds(const SNavObstacle& obstacle, float* pMin, float* pMax) const;
    dtObstacleRef GetObstacleRef(const SNavObstacle* pObstacle) const;
    const SNavObstacle* GetObstacleByRef(dtObstacleRef nRef) const;

    const dtTileCacheParams& GetParams() const { return m_Params; }
    int32_t GetTileCount() const { return m_Params.maxTiles; }
    const dtCompressedTile* GetTile(int32_t i) const { return &m_pTiles[i]; }
    int32_t GetObstacleCount() const { return m_Params.maxObstacles; }
    const SNavObstacle* GetObstacle(int32_t i) const { return &m_pObstacles[i]; }
    int32_t GetObstacleExtent() const { return m_nExtent; }
    int32_t GetRequestCount() const { return m_nRequests; }
    int32_t GetUpdateCount() const { return m_nUpdates; }
    dtTileCacheAlloc* GetAlloc() const { return m_pAlloc; }
    dtTileCacheCompressor* GetCompressor() const { return m_pCompressor; }

private:
    struct SRequest
    {
        int32_t nAction = e_NavRequestAdd;
        dtObstacleRef nRef = 0;
    };

    int32_t DecodeTileIndex(dtCompressedTileRef nRef) const { return int32_t(nRef & m_nTileMask); }
    uint32_t DecodeTileSalt(dtCompressedTileRef nRef) const { return (nRef >> m_nTileBits) & m_nSaltMask; }
    bool FitsUpdateQueue(const SNavObstacle& obstacle, bool bRecompute, dtCompressedTileRef* pTouched,
                         int32_t* pTouchedCount) const;
    void QueuePending(SNavObstacle& obstacle);
    void PaintObstacle(dtTileCacheLayer& layer, const SNavObstacle& obstacle) const;

    int32_t m_nLookupSize = 0;
    int32_t m_nLookupMask = 0;
    dtCompressedTile** m_ppLookup = nullptr;
    dtCompressedTile* m_pNextFreeTile = nullptr;
    dtCompressedTile* m_pTiles = nullptr;
    uint32_t m_nSaltBits = 0;
    uint32_t m_nTileBits = 0;
    uint32_t m_nTileMask = 0;
    uint32_t m_nSaltMask = 0;
    dtTileCacheParams m_Params = {};
    dtTileCacheAlloc* m_pAlloc = nullptr;
    dtTileCacheCompressor* m_pCompressor = nullptr;
    dtTileCacheMeshProcess* m_pProcess = nullptr;
    int32_t m_nExtent = 0;
    SNavObstacle* m_pObstacles = nullptr;
    SNavObstacle* m_pNextFreeObstacle = nullptr;
    SRequest m_aRequests[kRequestQueue];
    int32_t m_nRequests = 0;
    dtCompressedTileRef m_anUpdate[kUpdateQueue] = {};
    int32_t m_nUpdates = 0;
};
