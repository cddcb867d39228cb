/*
 * Holds compressed navigation tile layers and a pool of convex obstacles, and rebuilds the mesh
 * tiles that obstacles touch. Init comes first, since it builds the free lists and the tile hash
 * that the rest relies on. Adding, removing or re-marking an obstacle just queues a request;
 * Update turns requests into a list of touched tiles once that list is empty, then rebuilds one
 * tile per call through BuildNavMeshTile. A rebuilt tile is struck off the obstacles' pending
 * lists, and a removed obstacle gives its slot back when its list runs empty. Slots carry a salt,
 * so references to a freed obstacle stop resolving.
 */
#include "game/levels/navigation/NavTileCache.h"

#include <cmath>
#include <cstring>
#include <new>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include "engine/foundation/debug/Log.h"

namespace
{
constexpr int32_t kMaxVertsPerPoly = 6;

// Unsigned arithmetic lets negative coordinates wrap without undefined overflow. The mask must be
// a power of two minus one: with mask 7, tile (1, 0) lands in bucket 3 and tile (0, 1) in bucket
// 1.
int32_t ComputeTileHash(int32_t nX, int32_t nY, int32_t nMask)
{
    const uint32_t h1 = 0x8da6b343u; // large multiplicative constants, arbitrarily chosen primes
    const uint32_t h2 = 0xd8163841u;
    const uint32_t n = h1 * uint32_t(nX) + h2 * uint32_t(nY);
    return int32_t(n & uint32_t(nMask));
}

bool Contains(const dtCompressedTileRef* pList, int32_t nCount, dtCompressedTileRef nRef)
{
    for (int32_t i = 0; i < nCount; ++i)
        if (pList[i] == nRef)
            return true;
    return false;
}

// Even-odd crossing test of the point (x, z) against the polygon's XZ outline.
bool InsideHull(const float* pHull, int32_t nCount, float fX, float fZ)
{
    bool bInside = false;
    // j starts at the last point so that the closing edge is tested too; with no points the loop
    // does not run and the answer is false.
    for (int32_t i = 0, j = nCount - 1; i < nCount; j = i++)
    {
        const float* pi = &pHull[i * 3];
        const float* pj = &pHull[j * 3];
        // The first test passes just for edges that straddle fZ, which also keeps the divisor from
        // being zero. For a square from 0 to 10 and the point (5, 5), the edge at x = 10 flips the
        // result and the one at x = 0 does not, so the point is inside.
        if (((pi[2] > fZ) != (pj[2] > fZ)) && (fX < (pj[0] - pi[0]) * (fZ - pi[2]) / (pj[2] - pi[2]) + pi[0]))
            bInside = !bInside;
    }
    return bInside;
}

// Frees a rebuild's temporary Detour data through the allocator, whatever the outcome.
struct STileBuildData
{
    dtTileCacheAlloc* pAlloc = nullptr;
    dtTileCacheLayer* pLayer = nullptr;
    dtTileCacheContourSet* pContours = nullptr;
    dtTileCachePolyMesh* pMesh = nullptr;
    ~STileBuildData()
    {
        dtFreeTileCacheLayer(pAlloc, pLayer);
        dtFreeTileCacheContourSet(pAlloc, pContours);
        dtFreeTileCachePolyMesh(pAlloc, pMesh);
    }
};
} // namespace

CNavTileCache::~CNavTileCache()
{
    if (m_pTiles)
    {
        for (int32_t i = 0; i < m_Params.maxTiles; ++i)
        {
            // The header and compressed pointers lie inside the data block, so this one free
            // releases them as well. Without the flag the block still belongs to whoever passed it
            // to AddTile.
            if (m_pTiles[i].flags & DT_COMPRESSEDTILE_FREE_DATA)
                dtFree(m_pTiles[i].data);
        }
    }
    delete[] m_pObstacles;
    delete[] m_pTiles;
    delete[] m_ppLookup;
}

// The allocator, compressor and mesh process are kept as plain pointers and not freed here, so
// they must outlive the cache's use of them. A failure can leave the cache half set up.
dtStatus CNavTileCache::Init(const dtTileCacheParams& params, dtTileCacheAlloc* pAlloc,
                             dtTileCacheCompressor* pCompressor, dtTileCacheMeshProcess* pProcess)
{
    m_Params = params;
    m_pAlloc = pAlloc;
    m_pCompressor = pCompressor;
    m_pProcess = pProcess;
    m_nRequests = 0;
    m_nUpdates = 0;
    m_nExtent = 0;
    if (params.maxObstacles < 0 || params.maxTiles < 0)
        return DT_FAILURE | DT_INVALID_PARAM;

    delete[] m_pObstacles;
    m_pObstacles = new (std::nothrow) SNavObstacle[size_t(params.maxObstacles > 0 ? params.maxObstacles : 1)];
    if (!m_pObstacles)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    m_pNextFreeObstacle = nullptr;
    // Walking backwards makes the free list hand out slot 0 first. Salts start at 1 so that a
    // reference is not 0, the null value: slot 0 gives 0x00010000.
    for (int32_t i = params.maxObstacles - 1; i >= 0; --i)
    {
        m_pObstacles[i].nSalt = 1;
        m_pObstacles[i].pNext = m_pNextFreeObstacle;
        m_pNextFreeObstacle = &m_pObstacles[i];
    }

    // About four tiles share a bucket, rounded up to a power of two for the mask: 100 tiles give
    // 25, then 32 buckets. Fewer than four tiles give 0, hence the minimum of one below.
    m_nLookupSize = int32_t(dtNextPow2(uint32_t(params.maxTiles / 4)));
    if (!m_nLookupSize)
        m_nLookupSize = 1;
    m_nLookupMask = m_nLookupSize - 1;
    delete[] m_pTiles;
    delete[] m_ppLookup;
    // The trailing parentheses zero the tiles; the lookups test header for null and the destructor
    // reads the flags of unused slots.
    m_pTiles = new (std::nothrow) dtCompressedTile[size_t(params.maxTiles > 0 ? params.maxTiles : 1)]();
    m_ppLookup = new (std::nothrow) dtCompressedTile*[size_t(m_nLookupSize)]();
    if (!m_pTiles || !m_ppLookup)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    m_pNextFreeTile = nullptr;
    for (int32_t i = params.maxTiles - 1; i >= 0; --i)
    {
        m_pTiles[i].salt = 1;
        m_pTiles[i].next = m_pNextFreeTile;
        m_pNextFreeTile = &m_pTiles[i];
    }

    // A tile reference splits 32 bits into salt and index: 100 tiles need 7 index bits and leave
    // 25 for the salt. The cap of 31 avoids a shift by 32 when there is one tile or none.
    m_nTileBits = dtIlog2(dtNextPow2(uint32_t(params.maxTiles)));
    m_nSaltBits = dtMin(31u, 32u - m_nTileBits);
    // Fewer than 10 salt bits means more than 22 index bits, so over 4194304 tiles are refused.
    if (m_nSaltBits < 10)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nTileMask = (1u << m_nTileBits) - 1u;
    m_nSaltMask = (1u << m_nSaltBits) - 1u;
    return DT_SUCCESS;
}

// A bucket chain can mix tiles from different coordinates, so the header is compared as well.
// Layers beyond nMax are dropped without notice, and before Init the result is 0.
int32_t CNavTileCache::GetTilesAt(int32_t nTx, int32_t nTy, dtCompressedTileRef* pTiles, int32_t nMax) const
{
    int32_t n = 0;
    const int32_t h = ComputeTileHash(nTx, nTy, m_nLookupMask);
    for (const dtCompressedTile* pTile = m_ppLookup ? m_ppLookup[h] : nullptr; pTile; pTile = pTile->next)
    {
        if (pTile->header && pTile->header->tx == nTx && pTile->header->ty == nTy && n < nMax)
            pTiles[n++] = GetTileRef(pTile);
    }
    return n;
}

// The first match is the sole one, because AddTile refuses a second tile with the same coordinates
// and layer.
const dtCompressedTile* CNavTileCache::GetTileAt(int32_t nTx, int32_t nTy, int32_t nLayer) const
{
    const int32_t h = ComputeTileHash(nTx, nTy, m_nLookupMask);
    for (const dtCompressedTile* pTile = m_ppLookup ? m_ppLookup[h] : nullptr; pTile; pTile = pTile->next)
    {
        if (pTile->header && pTile->header->tx == nTx && pTile->header->ty == nTy &&
            pTile->header->tlayer == nLayer)
            return pTile;
    }
    return nullptr;
}

dtCompressedTileRef CNavTileCache::GetTileRef(const dtCompressedTile* pTile) const
{
    if (!pTile)
        return 0;
    const uint32_t nIndex = uint32_t(pTile - m_pTiles);
    // With 7 index bits, salt 1 and index 5 give 1 * 128 + 5 = 133.
    return (pTile->salt << m_nTileBits) | nIndex;
}

const dtCompressedTile* CNavTileCache::GetTileByRef(dtCompressedTileRef nRef) const
{
    if (!nRef)
        return nullptr;
    const int32_t nIndex = DecodeTileIndex(nRef);
    // The index bits can name more slots than exist: 100 tiles use 7 bits, which reach 127.
    if (nIndex >= m_Params.maxTiles)
        return nullptr;
    const dtCompressedTile* pTile = &m_pTiles[nIndex];
    return pTile->salt == DecodeTileSalt(nRef) ? pTile : nullptr;
}

// The buffer is kept, not copied, so it must stay alive as long as the tile. With
// DT_COMPRESSEDTILE_FREE_DATA the destructor frees it through dtFree, so it must come from
// dtAlloc. On failure nothing is stored and the caller still owns it.
dtStatus CNavTileCache::AddTile(unsigned char* pData, int32_t nSize, uint8_t nFlags, dtCompressedTileRef* pResult)
{
    if (!pData || nSize < dtAlign4(int32_t(sizeof(dtTileCacheLayerHeader))))
        return DT_FAILURE | DT_INVALID_PARAM;
    auto* pHeader = reinterpret_cast<dtTileCacheLayerHeader*>(pData);
    if (pHeader->magic != DT_TILECACHE_MAGIC)
        return DT_FAILURE | DT_WRONG_MAGIC;
    if (pHeader->version != DT_TILECACHE_VERSION)
        return DT_FAILURE | DT_WRONG_VERSION;
    if (GetTileAt(pHeader->tx, pHeader->ty, pHeader->tlayer))
        return DT_FAILURE;
    dtCompressedTile* pTile = m_pNextFreeTile;
    if (!pTile)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    // The next pointer serves both the free list and the bucket chain, so the free list must move
    // on before the link is overwritten below.
    m_pNextFreeTile = pTile->next;
    const int32_t h = ComputeTileHash(pHeader->tx, pHeader->ty, m_nLookupMask);
    pTile->next = m_ppLookup[h];
    m_ppLookup[h] = pTile;
    const int32_t nHeaderSize = dtAlign4(int32_t(sizeof(dtTileCacheLayerHeader)));
    pTile->header = pHeader;
    pTile->data = pData;
    pTile->dataSize = nSize;
    pTile->compressed = pData + nHeaderSize;
    pTile->compressedSize = nSize - nHeaderSize;
    pTile->flags = nFlags;
    if (pResult)
        *pResult = GetTileRef(pTile);
    return DT_SUCCESS;
}

// The usable cell range is inclusive, hence the + 1 at the far edge: with cell size 10, an origin
// of 100 and cells 2 to 5, the bounds run from 120 to 160. The header's miny and maxy count cells
// along Z, not height.
void CNavTileCache::CalcTightTileBounds(const dtTileCacheLayerHeader* pHeader, float* pMin, float* pMax) const
{
    const float cs = m_Params.cs;
    pMin[0] = pHeader->bmin[0] + float(pHeader->minx) * cs;
    pMin[1] = pHeader->bmin[1];
    pMin[2] = pHeader->bmin[2] + float(pHeader->miny) * cs;
    pMax[0] = pHeader->bmin[0] + float(pHeader->maxx + 1) * cs;
    pMax[1] = pHeader->bmax[1];
    pMax[2] = pHeader->bmin[2] + float(pHeader->maxy + 1) * cs;
}

// Both refusals leave the count at 0, so a caller that ignores the status, as FitsUpdateQueue
// does, sees no tiles. Matches beyond nMax are dropped.
dtStatus CNavTileCache::QueryTiles(const float* pMin, const float* pMax, dtCompressedTileRef* pResults,
                                   int32_t* pCount, int32_t nMax) const
{
    int32_t n = 0;
    *pCount = 0;
    // Tile size in world units. With a width of 480 and origin 0, x from -5 to 500 covers tiles -1
    // to 1; floor, unlike a plain cast, keeps -5 out of tile 0.
    const float tw = float(m_Params.width) * m_Params.cs;
    const float th = float(m_Params.height) * m_Params.cs;
    // The query's tile range. One outside what a tile coordinate holds, or over more tile columns than any
    // obstacle covers (a grid of very small tiles, an origin very far away), touches no tile: it is refused.
    const float afTiles[4] = {std::floor((pMin[0] - m_Params.orig[0]) / tw), std::floor((pMax[0] - m_Params.orig[0]) / tw),
                              std::floor((pMin[2] - m_Params.orig[2]) / th), std::floor((pMax[2] - m_Params.orig[2]) / th)};
    // The comparison is written as a negation so that NaN is refused too.
    for (float f : afTiles)
        if (!(f >= -kMaxTileCoordinate && f <= kMaxTileCoordinate))
        {
            LogPrintf("Navigation tile cache: a query at tile %g lies outside the tile grid, refused\n", double(f));
            return DT_FAILURE | DT_INVALID_PARAM;
        }
    // The casts must follow the range check, since converting a float that does not fit an int is
    // undefined.
    const int32_t tx0 = int32_t(afTiles[0]), tx1 = int32_t(afTiles[1]);
    const int32_t ty0 = int32_t(afTiles[2]), ty1 = int32_t(afTiles[3]);
    // 64-bit arithmetic keeps the product of the two spans from overflowing before it is compared.
    if ((int64_t(tx1) - tx0 + 1) * (int64_t(ty1) - ty0 + 1) > kMaxQueryColumns)
    {
        LogPrintf("Navigation tile cache: a query over tiles %d..%d x %d..%d is too wide, refused\n", tx0, tx1, ty0, ty1);
        return DT_FAILURE | DT_INVALID_PARAM;
    }
    dtCompressedTileRef aTiles[kMaxLayersAt];
    for (int32_t ty = ty0; ty <= ty1; ++ty)
    {
        for (int32_t tx = tx0; tx <= tx1; ++tx)
        {
            const int32_t nTiles = GetTilesAt(tx, ty, aTiles, kMaxLayersAt);
            for (int32_t i = 0; i < nTiles; ++i)
            {
                const dtCompressedTile* pTile = &m_pTiles[DecodeTileIndex(aTiles[i])];
                float tmin[3], tmax[3];
                CalcTightTileBounds(pTile->header, tmin, tmax);
                if (dtOverlapBounds(pMin, pMax, tmin, tmax) && n < nMax)
                    pResults[n++] = aTiles[i];
            }
        }
    }
    *pCount = n;
    return DT_SUCCESS;
}

dtObstacleRef CNavTileCache::GetObstacleRef(const SNavObstacle* pObstacle) const
{
    if (!pObstacle)
        return 0;
    const uint32_t nIndex = uint32_t(pObstacle - m_pObstacles);
    // The salt takes the high 16 bits and the slot the low 16: slot 3 with salt 1 is 0x00010003.
    return (uint32_t(pObstacle->nSalt) << 16) | nIndex;
}

const SNavObstacle* CNavTileCache::GetObstacleByRef(dtObstacleRef nRef) const
{
    if (!nRef || !m_pObstacles)
        return nullptr;
    const int32_t nIndex = int32_t(nRef & 0xFFFF);
    if (nIndex >= m_Params.maxObstacles)
        return nullptr;
    const SNavObstacle* pObstacle = &m_pObstacles[nIndex];
    // The salt changes when a slot is given back, so a reference to its former obstacle gives
    // null.
    return pObstacle->nSalt == (nRef >> 16) ? pObstacle : nullptr;
}

// The hull is taken as flat: the first point's Y is the base, so Y 20 and height 50 give 20 to 70.
// Without points X and Z stay inverted; AddObstacle refuses such hulls.
void CNavTileCache::GetObstacleBounds(const SNavObstacle& obstacle, float* pMin, float* pMax) const
{
    pMin[0] = pMin[2] = 3.4e38f;
    pMax[0] = pMax[2] = -3.4e38f;
    for (int32_t i = 0; i < obstacle.nHullCount; ++i)
    {
        const float* p = &obstacle.afHull[i * 3];
        pMin[0] = dtMin(pMin[0], p[0]);
        pMin[2] = dtMin(pMin[2], p[2]);
        pMax[0] = dtMax(pMax[0], p[0]);
        pMax[2] = dtMax(pMax[2], p[2]);
    }
    const float fY = obstacle.nHullCount > 0 ? obstacle.afHull[1] : obstacle.afPosition[1];
    pMin[1] = fY;
    pMax[1] = fY + obstacle.fHeight;
}

// Takes a slot and queues the add once the checks have passed, so a failure changes nothing. The
// reference is valid on return, but the mesh changes only as Update rebuilds the touched tiles.
dtStatus CNavTileCache::AddObstacle(const float* pPosition, const float* pHull, int32_t nCount, float fHeight,
                                    uint8_t nArea, dtObstacleRef* pResult)
{
    if (m_nRequests >= kRequestQueue)
        return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    if (nCount <= 0 || !pHull)
        return DT_FAILURE | DT_INVALID_PARAM;
    SNavObstacle* pObstacle = m_pNextFreeObstacle;
    if (!pObstacle)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    m_pNextFreeObstacle = pObstacle->pNext;
    // The salt must survive the reset of the slot; otherwise references to its earlier obstacles
    // could match again.
    const uint16_t nSalt = pObstacle->nSalt;
    *pObstacle = SNavObstacle();
    pObstacle->nSalt = nSalt;
    pObstacle->nState = e_NavObstacleProcessing;
    dtVcopy(pObstacle->afPosition, pPosition);
    pObstacle->fHeight = fHeight;
    // Points past the fixed array are cut off, which can change the outline, so callers should
    // limit the hull beforehand.
    pObstacle->nHullCount = dtMin(nCount, SNavObstacle::kMaxHullPoints);
    std::memcpy(pObstacle->afHull, pHull, sizeof(float) * 3 * size_t(pObstacle->nHullCount));
    pObstacle->nArea = nArea;
    SRequest& request = m_aRequests[m_nRequests++];
    request.nAction = e_NavRequestAdd;
    request.nRef = GetObstacleRef(pObstacle);
    if (pResult)
        *pResult = request.nRef;
    return DT_SUCCESS;
}

// Queues the removal without comparing the salt. Update does that when it takes the request, so a
// repeated removal is skipped if the slot has been given back by then. A null reference counts as
// success.
dtStatus CNavTileCache::RemoveObstacle(dtObstacleRef nRef)
{
    if (!nRef)
        return DT_SUCCESS;
    if (m_nRequests >= kRequestQueue)
        return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    if (int32_t(nRef & 0xFFFF) >= m_nExtent)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_aRequests[m_nRequests++] = {e_NavRequestRemove, nRef};
    return DT_SUCCESS;
}

// The area is stored at once, so a tile rebuilt before the request is taken already gets the new
// value; the request then queues the obstacle's touched tiles for rebuilding.
dtStatus CNavTileCache::ChangeObstacleArea(dtObstacleRef nRef, uint8_t nArea)
{
    if (!nRef)
        return DT_SUCCESS;
    if (m_nRequests >= kRequestQueue)
        return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    const int32_t nIndex = int32_t(nRef & 0xFFFF);
    if (nIndex >= m_nExtent)
        return DT_FAILURE | DT_INVALID_PARAM;
    SNavObstacle& obstacle = m_pObstacles[nIndex];
    obstacle.nState = e_NavObstacleProcessing;
    obstacle.nArea = nArea;
    m_aRequests[m_nRequests++] = {e_NavRequestChangeArea, nRef};
    return DT_SUCCESS;
}

// Fills in the touched tiles and tells whether the update queue has room for them. An add finds
// them from the bounds; other requests reuse the stored list, because those are the tiles the
// obstacle was painted into.
bool CNavTileCache::FitsUpdateQueue(const SNavObstacle& obstacle, bool bRecompute, dtCompressedTileRef* pTouched,
                                    int32_t* pTouchedCount) const
{
    if (bRecompute)
    {
        float bmin[3], bmax[3];
        GetObstacleBounds(obstacle, bmin, bmax);
        QueryTiles(bmin, bmax, pTouched, pTouchedCount, SNavObstacle::kMaxTouched);
    }
    else
    {
        *pTouchedCount = obstacle.nTouched;
        std::memcpy(pTouched, obstacle.anTouched, sizeof(dtCompressedTileRef) * obstacle.nTouched);
    }
    int32_t nNew = 0;
    // Tiles already queued or repeated earlier in the list take no extra room: with A and B
    // queued, touching B and C adds one.
    for (int32_t i = 0; i < *pTouchedCount; ++i)
        if (!Contains(m_anUpdate, m_nUpdates, pTouched[i]) && !Contains(pTouched, i, pTouched[i]))
            ++nNew;
    return m_nUpdates + nNew <= kUpdateQueue;
}

// Restarts the pending list from the touched tiles. The update queue is not checked for room here,
// so FitsUpdateQueue must have said yes first.
void CNavTileCache::QueuePending(SNavObstacle& obstacle)
{
    obstacle.nPending = 0;
    for (int32_t i = 0; i < obstacle.nTouched; ++i)
    {
        const dtCompressedTileRef nRef = obstacle.anTouched[i];
        if (!Contains(m_anUpdate, m_nUpdates, nRef))
            m_anUpdate[m_nUpdates++] = nRef;
        if (!Contains(obstacle.anPending, obstacle.nPending, nRef))
            obstacle.anPending[obstacle.nPending++] = nRef;
    }
}

dtStatus CNavTileCache::Update(float, dtNavMesh* pMesh)
{
    if (m_nUpdates == 0)
    {
        // A request whose tiles do not all fit the update queue waits, with those after it, for the next
        // empty queue: no touched tile is ever lost.
        int32_t nDone = 0;
        for (; nDone < m_nRequests; ++nDone)
        {
            const SRequest& request = m_aRequests[nDone];
            const int32_t nIndex = int32_t(request.nRef & 0xFFFF);
            if (nIndex >= m_Params.maxObstacles)
                continue;
            SNavObstacle& obstacle = m_pObstacles[nIndex];
            // A request whose slot has since been given back is counted as done and so dropped.
            if (obstacle.nSalt != (request.nRef >> 16))
                continue;
            dtCompressedTileRef aTouched[SNavObstacle::kMaxTouched];
            int32_t nTouched = 0;
            const bool bAdd = request.nAction == e_NavRequestAdd;
            // Stopping at the first request that does not fit, instead of trying later ones, keeps
            // an obstacle's add ahead of its removal.
            if (!FitsUpdateQueue(obstacle, bAdd, aTouched, &nTouched))
                break;
            if (bAdd)
            {
                obstacle.nTouched = uint8_t(nTouched);
                std::memcpy(obstacle.anTouched, aTouched, sizeof(dtCompressedTileRef) * size_t(nTouched));
                QueuePending(obstacle);
                // The extent is an upper bound on the slots in use; the loops over obstacles stop
                // there, so it must cover this slot before a tile is built.
                if (nIndex >= m_nExtent)
                    m_nExtent = nIndex + 1;
            }
            else if (request.nAction == e_NavRequestRemove)
            {
                // BuildNavMeshTile does not paint obstacles in this state, so rebuilding the
                // touched tiles wipes this one out.
                obstacle.nState = e_NavObstacleRemoving;
                QueuePending(obstacle);
                // Trims empty slots from the end but keeps this one, which still has to be seen by
                // the pending loop below. With extent 6, removing slot 2 while 3 to 5 are empty
                // gives 3.
                int32_t i = m_nExtent - 1;
                while (i > nIndex && m_pObstacles[i].nState == e_NavObstacleEmpty)
                    --i;
                m_nExtent = i + 1;
            }
            else
            {
                QueuePending(obstacle);
            }
        }
        // Moves the waiting requests to the front in their order, so they are the first to be
        // taken next time.
        for (int32_t i = nDone; i < m_nRequests; ++i)
            m_aRequests[i - nDone] = m_aRequests[i];
        m_nRequests -= nDone;
    }
    if (m_nUpdates == 0)
        return DT_SUCCESS;

    const dtCompressedTileRef nRef = m_anUpdate[0];
    // The tile leaves the queue even if its build fails. A damaged tile is therefore not retried,
    // and cannot hold up the tiles and obstacles behind it; the caller gets the status.
    const dtStatus status = BuildNavMeshTile(nRef, pMesh);
    --m_nUpdates;
    if (m_nUpdates > 0)
        std::memmove(m_anUpdate, m_anUpdate + 1, sizeof(dtCompressedTileRef) * size_t(m_nUpdates));

    for (int32_t i = 0; i < m_nExtent; ++i)
    {
        SNavObstacle& obstacle = m_pObstacles[i];
        if (obstacle.nState != e_NavObstacleProcessing && obstacle.nState != e_NavObstacleRemoving)
            continue;
        for (int32_t j = 0; j < obstacle.nPending; ++j)
        {
            if (obstacle.anPending[j] == nRef)
            {
                // The last entry fills the gap, as order does not matter. QueuePending leaves no
                // duplicates, so one match is enough.
                obstacle.anPending[j] = obstacle.anPending[--obstacle.nPending];
                break;
            }
        }
        if (obstacle.nPending != 0)
            continue;
        if (obstacle.nState == e_NavObstacleProcessing)
        {
            obstacle.nState = e_NavObstacleProcessed;
        }
        else
        {
            obstacle.nState = e_NavObstacleEmpty;
            obstacle.nSalt = uint16_t(obstacle.nSalt + 1);
            // The salt skips 0 when it wraps after 65535, since slot 0 with salt 0 would give the
            // null reference.
            if (obstacle.nSalt == 0)
                obstacle.nSalt = 1;
            obstacle.pNext = m_pNextFreeObstacle;
            m_pNextFreeObstacle = &obstacle;
        }
    }
    return dtStatusFailed(status) ? status : DT_SUCCESS;
}

// Rebuilds the layers of one tile column directly, without the update queue. It stops at the first
// failure, and layers built before that stay in the mesh.
dtStatus CNavTileCache::BuildNavMeshTilesAt(int32_t nTx, int32_t nTy, dtNavMesh* pMesh)
{
    dtCompressedTileRef aTiles[kMaxLayersAt];
    const int32_t n = GetTilesAt(nTx, nTy, aTiles, kMaxLayersAt);
    for (int32_t i = 0; i < n; ++i)
    {
        const dtStatus status = BuildNavMeshTile(aTiles[i], pMesh);
        if (dtStatusFailed(status))
            return status;
    }
    return DT_SUCCESS;
}

// Writes the obstacle's area into the layer cells whose centre is inside the hull and whose height
// is within its range. Where obstacles overlap, the one painted last wins, which is the one in the
// higher slot.
void CNavTileCache::PaintObstacle(dtTileCacheLayer& layer, const SNavObstacle& obstacle) const
{
    const dtTileCacheLayerHeader& header = *layer.header;
    const float* pOrig = header.bmin;
    const float ics = 1.0f / m_Params.cs;
    const float ich = 1.0f / m_Params.ch;
    float bmin[3], bmax[3];
    dtVcopy(bmin, obstacle.afHull);
    dtVcopy(bmax, obstacle.afHull);
    for (int32_t i = 1; i < obstacle.nHullCount; ++i)
    {
        dtVmin(bmin, &obstacle.afHull[i * 3]);
        dtVmax(bmax, &obstacle.afHull[i * 3]);
    }
    const int32_t w = header.width;
    const int32_t h = header.height;
    // Floor sends a hull just left of the layer to cell -1, so the test below rejects it; a cast
    // would give 0 and touch the first column.
    int32_t minx = int32_t(std::floor((bmin[0] - pOrig[0]) * ics));
    int32_t maxx = int32_t(std::floor((bmax[0] - pOrig[0]) * ics));
    int32_t minz = int32_t(std::floor((bmin[2] - pOrig[2]) * ics));
    int32_t maxz = int32_t(std::floor((bmax[2] - pOrig[2]) * ics));
    // Heights are compared in cell units above the layer's origin: with cell height 5, origin 0,
    // hull Y 20 and height 50, cells from 4 to 14 are painted.
    const int32_t miny = int32_t(std::floor((bmin[1] - pOrig[1]) * ich));
    const int32_t maxy = int32_t(std::floor((bmax[1] + obstacle.fHeight - pOrig[1]) * ich));
    if (maxx < 0 || minx >= w || maxz < 0 || minz >= h)
        return;
    minx = dtMax(minx, 0);
    maxx = dtMin(maxx, w - 1);
    minz = dtMax(minz, 0);
    maxz = dtMin(maxz, h - 1);
    for (int32_t z = minz; z <= maxz; ++z)
    {
        for (int32_t x = minx; x <= maxx; ++x)
        {
            const int32_t y = layer.heights[x + z * w];
            if (y < miny || y > maxy)
                continue;
            const float cx = (float(x) + 0.5f) * m_Params.cs + pOrig[0];
            const float cz = (float(z) + 0.5f) * m_Params.cs + pOrig[2];
            if (InsideHull(obstacle.afHull, obstacle.nHullCount, cx, cz))
                layer.areas[x + z * w] = obstacle.nArea;
        }
    }
}

namespace
{
// The builders walk from a cell to the neighbour its connection bits name without checking the grid's
// edges: a layer whose bits lead outside its grid, or whose usable part lies outside it, is not built.
bool LayerIsSound(const dtTileCacheLayer& layer)
{
    const dtTileCacheLayerHeader& h = *layer.header;
    const int32_t w = h.width, hgt = h.height;
    if (w == 0 || hgt == 0 || h.minx > h.maxx || h.maxx >= w || h.miny > h.maxy || h.maxy >= hgt)
        return false;
    // PaintObstacle turns distances from these bounds into int cells, and an infinity or NaN has
    // no int value.
    for (int32_t i = 0; i < 3; ++i)
        if (!std::isfinite(h.bmin[i]) || !std::isfinite(h.bmax[i]))
            return false;
    for (int32_t y = 0; y < hgt; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // Directions 0..3: -x, +y, +x, -y; the high bits mark portals, which lead nowhere.
            const uint8_t con = layer.cons[x + y * w] & 0xF;
            // A set bit 0 at cell (0, 0), for example, would send a builder to index -1.
            if (((con & 1) && x == 0) || ((con & 2) && y == hgt - 1) || ((con & 4) && x == w - 1) ||
                ((con & 8) && y == 0))
                return false;
        }
    return true;
}
} // namespace

// Decompresses the layer, paints the obstacles and runs regions, contours, polygons and mesh data
// in turn, each step reading the one before. The old mesh tile is removed only after the new data
// exists, so a failure up to that point leaves it in place.
dtStatus CNavTileCache::BuildNavMeshTile(dtCompressedTileRef nRef, dtNavMesh* pMesh)
{
    const dtCompressedTile* pTile = GetTileByRef(nRef);
    if (!pTile || !pMesh)
        return DT_FAILURE | DT_INVALID_PARAM;

    // Starts the scratch memory afresh, so nothing taken from this allocator in an earlier rebuild
    // may still be in use.
    m_pAlloc->reset();
    STileBuildData bc;
    // Must be set before a return can happen, because the destructor frees through it.
    bc.pAlloc = m_pAlloc;
    // The climb in whole height cells, rounded down: 45 at cell height 10 gives 4.
    const int32_t nClimb = int32_t(m_Params.walkableClimb / m_Params.ch);
    dtStatus status =
        dtDecompressTileCacheLayer(m_pAlloc, m_pCompressor, pTile->data, pTile->dataSize, &bc.pLayer);
    if (dtStatusFailed(status))
        return status;
    if (!LayerIsSound(*bc.pLayer))
    {
        LogPrintf("Navigation tile cache: the layer of tile (%d, %d, %d) is damaged and is not rebuilt\n",
                  pTile->header->tx, pTile->header->ty, pTile->header->tlayer);
        return DT_FAILURE | DT_INVALID_PARAM;
    }

    for (int32_t i = 0; i < m_nExtent; ++i)
    {
        const SNavObstacle& obstacle = m_pObstacles[i];
        if (obstacle.nState != e_NavObstacleProcessing && obstacle.nState != e_NavObstacleProcessed)
            continue;
        // Painting follows the stored touched list, not a new bounds test, so it matches the tiles
        // that QueuePending sends here.
        if (Contains(obstacle.anTouched, obstacle.nTouched, nRef))
            PaintObstacle(*bc.pLayer, obstacle);
    }

    // Regions are split by area, so painting has to be finished before this step.
    status = dtBuildTileCacheRegions(m_pAlloc, *bc.pLayer, nClimb);
    if (dtStatusFailed(status))
        return status;
    bc.pContours = dtAllocTileCacheContourSet(m_pAlloc);
    if (!bc.pContours)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    status = dtBuildTileCacheContours(m_pAlloc, *bc.pLayer, nClimb, m_Params.maxSimplificationError, *bc.pContours);
    if (dtStatusFailed(status))
        return status;
    bc.pMesh = dtAllocTileCachePolyMesh(m_pAlloc);
    if (!bc.pMesh)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    status = dtBuildTileCachePolyMesh(m_pAlloc, *bc.pContours, *bc.pMesh);
    if (dtStatusFailed(status))
        return status;

    const dtTileCacheLayerHeader* pHeader = pTile->header;
    const dtTileRef nOld = pMesh->getTileRefAt(pHeader->tx, pHeader->ty, pHeader->tlayer);
    if (bc.pMesh->npolys == 0)
    {
        // Nothing walkable is left (an area-0 obstacle over the whole layer): the old tile must go.
        if (nOld)
            pMesh->removeTile(nOld, nullptr, nullptr);
        return DT_SUCCESS;
    }

    // Zeroed so that the inputs not set here, such as off-mesh connections, stay empty unless the
    // mesh process fills them.
    dtNavMeshCreateParams params = {};
    params.verts = bc.pMesh->verts;
    params.vertCount = bc.pMesh->nverts;
    params.polys = bc.pMesh->polys;
    params.polyAreas = bc.pMesh->areas;
    params.polyFlags = bc.pMesh->flags;
    params.polyCount = bc.pMesh->npolys;
    params.nvp = kMaxVertsPerPoly;
    params.walkableHeight = m_Params.walkableHeight;
    params.walkableRadius = m_Params.walkableRadius;
    params.walkableClimb = m_Params.walkableClimb;
    params.tileX = pHeader->tx;
    params.tileY = pHeader->ty;
    params.tileLayer = pHeader->tlayer;
    params.cs = m_Params.cs;
    params.ch = m_Params.ch;
    params.buildBvTree = false;
    dtVcopy(params.bmin, pHeader->bmin);
    dtVcopy(params.bmax, pHeader->bmax);
    // Runs before the mesh data is made. The params point at these same area and flag arrays, so
    // what the process writes there ends up in the tile.
    if (m_pProcess)
        m_pProcess->process(&params, bc.pMesh->areas, bc.pMesh->flags);

    unsigned char* pNavData = nullptr;
    int32_t nNavSize = 0;
    if (!dtCreateNavMeshData(&params, &pNavData, &nNavSize))
        return DT_FAILURE;
    // The old tile has to go first, because addTile refuses a place that is already taken.
    if (nOld)
        pMesh->removeTile(nOld, nullptr, nullptr);
    // With DT_TILE_FREE_DATA the mesh owns the data once this succeeds. On failure it is still
    // ours and is freed below.
    status = pMesh->addTile(pNavData, nNavSize, DT_TILE_FREE_DATA, 0, nullptr);
    if (dtStatusFailed(status))
    {
        dtFree(pNavData);
        return status;
    }
    return DT_SUCCESS;
}
