/*
 * Loads a navigation file into the manager and writes the same layout back. Parse walks the bytes
 * with a bounds-checked cursor and fills an SParsedFile whose records point into the loaded
 * buffer; LoadNavMesh then replaces the manager's navigation and copies those records into
 * Detour's memory. A refusal by Parse leaves the running navigation as it was, while a later
 * failure leaves it partly built. WriteNavMeshFile emits the fields in the order Parse takes them,
 * so a change on one side needs the same change on the other.
 */
#include "game/levels/navigation/NavMeshFile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <recastnavigation/DetourAlloc.h>

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/process/CallTrace.h"
#include "game/levels/navigation/LockedNavMesh.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/TileCacheServices.h"

namespace
{
constexpr uint32_t kMaxFileBytes = 512u * 1024u * 1024u;
constexpr uint32_t kHeaderBytes = 88;

// Reads little-endian values from a byte span; every read past its end fails and leaves the cursor.
class CByteCursor
{
public:
    CByteCursor(const uint8_t* p, size_t n) : m_p(p), m_nSize(n) {}
    // m_nAt stays at or below m_nSize, so the subtraction cannot wrap, while m_nAt + n could for a
    // huge n. With 10 bytes and the cursor at 8, a read of 4 fails because 4 > 2.
    bool Bytes(void* pOut, size_t n)
    {
        if (n > m_nSize - m_nAt)
            return false;
        // An empty vector may give a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (n)
            std::memcpy(pOut, m_p + m_nAt, n);
        m_nAt += n;
        return true;
    }
    bool U32(uint32_t& n)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& n)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        n = int32_t(u);
        return true;
    }
    bool F32(float& f)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        // Copies the bit pattern, so NaN and infinity come through; where finite numbers are
        // needed they are tested afterwards.
        std::memcpy(&f, &u, 4);
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > m_nSize - m_nAt)
            return false;
        m_nAt += n;
        return true;
    }
    const uint8_t* Here() const { return m_p + m_nAt; }

private:
    const uint8_t* m_p;
    size_t m_nSize;
    size_t m_nAt = 0;
};

// One stored layer or tile. pBytes points into the file buffer, owns nothing and may be unaligned,
// so structures are copied out of it rather than read through a cast.
struct SRecord
{
    uint32_t nRef = 0;
    uint32_t nSize = 0;
    const uint8_t* pBytes = nullptr;
};

// The file checked whole before anything of the manager changes.
struct SParsedFile
{
    std::unique_ptr<SOffMeshConnections> pTable = std::make_unique<SOffMeshConnections>();
    dtNavMeshParams mesh = {};
    dtTileCacheParams tiles = {};
    std::vector<SRecord> layers;
    std::vector<SRecord> navTiles;
    const uint8_t* pIndex = nullptr;
    uint32_t nIndexBytes = 0;
};

// Parse's outcome, which LoadNavMesh turns into a message. e_ParseOldVersion covers any first word
// other than the current version, including a newer number or a missing one.
enum EParse
{
    e_ParseOk,
    e_ParseOldVersion,
    e_ParseIllFormed,
};

bool ReadFloats(CByteCursor& in, float* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!in.F32(p[i]))
            return false;
    return true;
}

// Gives the bits needed to number n things, the smallest count with 2^bits >= n: 1 gives 0, 1024
// gives 10 and 1025 gives 11.
uint32_t BitsFor(uint32_t n)
{
    uint32_t nBits = 0;
    while (nBits < 32 && (uint64_t(1) << nBits) < n)
        ++nBits;
    return nBits;
}

// Detour keeps a tile's index and a polygon's index in one 32-bit reference beside at least 10 bits of
// salt; it takes the counts of the parameters as they come, so counts it cannot number are refused here.
bool NavigationParamsAreSound(const dtNavMeshParams& mesh, const dtTileCacheParams& tiles)
{
    // 22 is what 32 bits leave beside 10 bits of salt: 1024 tiles (10 bits) with 4096 polygons
    // each (12 bits) just pass, and one polygon more needs 13 bits and is refused. The finite
    // tests are needed because NaN is not <= 0 and would pass the comparison.
    if (!AllFinite(mesh.orig, 3) || !std::isfinite(mesh.tileWidth) || !std::isfinite(mesh.tileHeight) ||
        mesh.tileWidth <= 0.0f || mesh.tileHeight <= 0.0f || mesh.maxTiles < 1 || mesh.maxPolys < 1 ||
        BitsFor(uint32_t(mesh.maxTiles)) + BitsFor(uint32_t(mesh.maxPolys)) > 22)
        return false;
    const float afValues[] = {tiles.cs, tiles.ch, tiles.walkableHeight, tiles.walkableRadius, tiles.walkableClimb,
                              tiles.maxSimplificationError};
    // Width and height stop at 255 because Detour's layer header keeps them in single bytes.
    return AllFinite(tiles.orig, 3) && AllFinite(afValues, 6) && tiles.cs > 0.0f && tiles.ch > 0.0f &&
           tiles.walkableClimb >= 0.0f && tiles.width >= 1 && tiles.width <= 255 && tiles.height >= 1 &&
           tiles.height <= 255 && tiles.maxTiles >= 1 && tiles.maxTiles <= (1 << 20) && tiles.maxObstacles >= 0 &&
           tiles.maxObstacles <= (1 << 16);
}

// A navigation tile as Detour lays it out: the parts its header counts fill the record exactly, and every
// index inside names a vertex, polygon, detail vertex or triangle of the tile. Detour reads the parts
// without checking them.
bool NavTileIsSound(const SRecord& r, const dtNavMeshParams& mesh)
{
    dtMeshHeader h;
    if (r.nSize < sizeof(h))
        return false;
    std::memcpy(&h, r.pBytes, sizeof(h));
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
        return false;
    const int32_t anCounts[] = {h.polyCount,    h.vertCount,   h.maxLinkCount,    h.detailMeshCount, h.detailVertCount,
                                h.detailTriCount, h.bvNodeCount, h.offMeshConCount, h.offMeshBase};
    // Without negatives the casts to uint64_t below keep their values, and the cap of 1048576
    // keeps the size sums far from overflowing.
    for (int32_t n : anCounts)
        if (n < 0 || n > (1 << 20))
            return false;
    // Detour chains a tile's links into a free list and writes an end marker into the last one, so
    // at least one link must exist. Testing offMeshBase against polyCount first keeps the
    // subtraction from going negative.
    if (h.polyCount > mesh.maxPolys || h.maxLinkCount < 1 || h.offMeshBase > h.polyCount ||
        h.offMeshConCount > h.polyCount - h.offMeshBase || h.detailMeshCount > h.polyCount)
        return false;
    if (!AllFinite(h.bmin, 3) || !AllFinite(h.bmax, 3) || !std::isfinite(h.bvQuantFactor))
        return false;
    auto align4 = [](uint64_t n) { return (n + 3) & ~uint64_t(3); };
    // These are the byte offsets where the parts start, not counts. Ten vertices of 12 bytes, for
    // example, put nPolys 120 bytes after nVerts. The end of the last part must equal the record's
    // size, which also keeps the copies made at these offsets inside the record.
    const uint64_t nVerts = align4(sizeof(dtMeshHeader));
    const uint64_t nPolys = nVerts + align4(uint64_t(12) * uint64_t(h.vertCount));
    const uint64_t nLinks = nPolys + align4(sizeof(dtPoly) * uint64_t(h.polyCount));
    const uint64_t nDetailMeshes = nLinks + align4(sizeof(dtLink) * uint64_t(h.maxLinkCount));
    const uint64_t nDetailVerts = nDetailMeshes + align4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount));
    const uint64_t nDetailTris = nDetailVerts + align4(uint64_t(12) * uint64_t(h.detailVertCount));
    const uint64_t nBvNodes = nDetailTris + align4(uint64_t(4) * uint64_t(h.detailTriCount));
    const uint64_t nOffMesh = nBvNodes + align4(sizeof(dtBVNode) * uint64_t(h.bvNodeCount));
    const uint64_t nEnd = nOffMesh + align4(sizeof(dtOffMeshConnection) * uint64_t(h.offMeshConCount));
    if (nEnd != r.nSize)
        return false;
    const uint8_t* p = r.pBytes;
    std::vector<float> afVerts(size_t(h.vertCount) * 3);
    if (!afVerts.empty())
        std::memcpy(afVerts.data(), p + nVerts, afVerts.size() * sizeof(float));
    if (!AllFinite(afVerts.data(), int32_t(afVerts.size())))
        return false;
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        dtPoly poly;
        std::memcpy(&poly, p + nPolys + sizeof(dtPoly) * size_t(i), sizeof(poly));
        const bool bOffMesh = poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
        // Ground polygons come first, with 3 to DT_VERTS_PER_POLYGON corners; from offMeshBase on
        // come off-mesh ones with exactly 2. A type that disagrees with its place is refused.
        if (poly.getType() > DT_POLYTYPE_OFFMESH_CONNECTION || bOffMesh != (i >= h.offMeshBase) ||
            poly.vertCount < (bOffMesh ? 2 : 3) || poly.vertCount > (bOffMesh ? 2 : DT_VERTS_PER_POLYGON))
            return false;
        for (int32_t j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= h.vertCount)
                return false;
            // 0 means no neighbour, DT_EXT_LINK marks an edge on the tile's border, and other
            // values are a polygon index plus one: 5 names polygon 4 and needs a polyCount of at
            // least 5.
            const uint16_t nNeighbour = poly.neis[j];
            if (nNeighbour != 0 && !(nNeighbour & DT_EXT_LINK) && nNeighbour - 1 >= h.polyCount)
                return false;
        }
        if (bOffMesh)
            continue;
        // A ground polygon's detail mesh: its vertices and triangles inside the tile's.
        if (i >= h.detailMeshCount)
            return false;
        dtPolyDetail detail;
        std::memcpy(&detail, p + nDetailMeshes + sizeof(dtPolyDetail) * size_t(i), sizeof(detail));
        // Added in 64 bits because the bases are 32-bit values from the file: 0xFFFFFFFF plus 2
        // would wrap to 1 and pass.
        if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(detail.triBase) + detail.triCount > uint64_t(h.detailTriCount))
            return false;
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            const uint8_t* pTri = p + nDetailTris + 4 * (size_t(detail.triBase) + t);
            // Indices below poly.vertCount name the polygon's own corners, the following ones its
            // detail vertices: with 4 corners and 2 detail vertices, 0 to 5 are accepted. The
            // fourth byte of a triangle holds edge flags, not an index, so it is left out.
            for (int32_t k = 0; k < 3; ++k)
                if (pTri[k] >= poly.vertCount + detail.vertCount)
                    return false;
        }
    }
    std::vector<float> afDetailVerts(size_t(h.detailVertCount) * 3);
    if (!afDetailVerts.empty())
        std::memcpy(afDetailVerts.data(), p + nDetailVerts, afDetailVerts.size() * sizeof(float));
    if (!AllFinite(afDetailVerts.data(), int32_t(afDetailVerts.size())))
        return false;
    for (int32_t i = 0; i < h.bvNodeCount; ++i)
    {
        dtBVNode node;
        std::memcpy(&node, p + nBvNodes + sizeof(dtBVNode) * size_t(i), sizeof(node));
        // A node with i >= 0 is a leaf naming a polygon; a negative i is the number of nodes to
        // jump when the box is missed. In a tree of 10 nodes, node 4 may jump 6 at most, which
        // lands just past the end, where Detour's walk stops. Negating in 64 bits keeps the
        // smallest int32_t from overflowing.
        if (node.i >= h.polyCount || (node.i < 0 && -int64_t(node.i) > h.bvNodeCount - i))
            return false;
    }
    for (int32_t i = 0; i < h.offMeshConCount; ++i)
    {
        dtOffMeshConnection con;
        std::memcpy(&con, p + nOffMesh + sizeof(dtOffMeshConnection) * size_t(i), sizeof(con));
        if (con.poly < h.offMeshBase || con.poly >= h.polyCount || !AllFinite(con.pos, 6) || !std::isfinite(con.rad))
            return false;
    }
    return true;
}

// Copies out the fixed parts but leaves layers, tiles and the index as pointers into bytes, so
// bytes must stay alive and unchanged while file is in use. After a refusal file is only partly
// filled.
EParse Parse(const std::vector<uint8_t>& bytes, SParsedFile& file)
{
    CByteCursor in(bytes.data(), bytes.size());
    int32_t nVersion = 0;
    // An empty buffer also ends here, since there is no version to read.
    if (!in.I32(nVersion) || nVersion != kNavMeshFileVersion)
        return e_ParseOldVersion;
    SOffMeshConnections& table = *file.pTable;
    int32_t n = 0;
    // The reads below fill the table's own arrays without a further bound, so n has to be within
    // kMax first.
    if (!in.I32(n) || n < 0 || n > SOffMeshConnections::kMax)
        return e_ParseIllFormed;
    table.nCount = n;
    if (!ReadFloats(in, table.afEndpoints, n * 6) || !ReadFloats(in, table.afRadius, n) ||
        !in.Bytes(table.anDirection, size_t(n)) || !in.Bytes(table.anArea, size_t(n)))
        return e_ParseIllFormed;
    // The flags block holds n bytes of the 16-bit flags: the first n / 2 connections' flags (and the low
    // byte of the next for odd n). The others take the flags their link area gives them.
    std::vector<uint8_t> flagBytes(static_cast<size_t>(n));
    if (!in.Bytes(flagBytes.data(), size_t(n)))
        return e_ParseIllFormed;
    // With n = 5, bytes 0 to 3 give connections 0 and 1 their full flags. Connection 2 has just
    // byte 4, its low byte, and uses it unless its area is a link area; connections 3 and 4 take
    // the flag of their link area, or 0.
    for (int32_t i = 0; i < n; ++i)
    {
        if (2 * i + 1 < n)
            table.anFlags[i] = uint16_t(flagBytes[size_t(2 * i)] | flagBytes[size_t(2 * i + 1)] << 8);
        else if (table.anArea[i] == e_NavAreaOneWayLink)
            table.anFlags[i] = e_NavFlagOneWayLink;
        else if (table.anArea[i] == e_NavAreaTwoWayLink)
            table.anFlags[i] = e_NavFlagTwoWayLink;
        else
            table.anFlags[i] = 2 * i < n ? flagBytes[size_t(2 * i)] : 0;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!in.U32(table.anUserId[i]))
            return e_ParseIllFormed;

    // The tile count comes before the layer count, though the layers are stored before the tiles.
    uint32_t nTiles = 0, nLayers = 0;
    if (!in.U32(nTiles) || !in.U32(nLayers))
        return e_ParseIllFormed;
    if (!ReadFloats(in, file.mesh.orig, 3) || !in.F32(file.mesh.tileWidth) || !in.F32(file.mesh.tileHeight) ||
        !in.I32(file.mesh.maxTiles) || !in.I32(file.mesh.maxPolys))
        return e_ParseIllFormed;
    dtTileCacheParams& t = file.tiles;
    if (!ReadFloats(in, t.orig, 3) || !in.F32(t.cs) || !in.F32(t.ch) || !in.I32(t.width) || !in.I32(t.height) ||
        !in.F32(t.walkableHeight) || !in.F32(t.walkableRadius) || !in.F32(t.walkableClimb) ||
        !in.F32(t.maxSimplificationError) || !in.I32(t.maxTiles) || !in.I32(t.maxObstacles))
        return e_ParseIllFormed;
    if (!NavigationParamsAreSound(file.mesh, t))
        return e_ParseIllFormed;
    // A record takes at least 8 bytes for its reference and size, so a 1000-byte file cannot hold
    // more than 125; a larger count is refused before the loops start.
    if (nLayers > bytes.size() / 8 || nTiles > bytes.size() / 8)
        return e_ParseIllFormed;
    for (uint32_t i = 0; i < nLayers; ++i)
    {
        SRecord r;
        // An empty layer makes the file ill-formed, unlike an empty tile record below, which is
        // skipped.
        if (!in.U32(r.nRef) || !in.U32(r.nSize) || r.nRef == 0 || r.nSize == 0)
            return e_ParseIllFormed;
        r.pBytes = in.Here();
        if (!in.Skip(r.nSize))
            return e_ParseIllFormed;
        file.layers.push_back(r);
    }
    for (uint32_t i = 0; i < nTiles; ++i)
    {
        SRecord r;
        if (!in.U32(r.nRef) || !in.U32(r.nSize))
            return e_ParseIllFormed;
        if (r.nRef == 0 || r.nSize == 0)
            continue; // the record's header only: the next record follows directly
        r.pBytes = in.Here();
        // Skip goes first, so NavTileIsSound looks at bytes known to lie within the file.
        if (!in.Skip(r.nSize) || !NavTileIsSound(r, file.mesh))
            return e_ParseIllFormed;
        file.navTiles.push_back(r);
    }
    uint32_t nIndexSize = 0;
    if (!in.U32(nIndexSize))
        return e_ParseIllFormed;
    // A longer index is cut to the size of SReachableItemIndex, so the copy in LoadNavMesh cannot
    // run past the manager's index.
    file.nIndexBytes = nIndexSize < sizeof(SReachableItemIndex) ? nIndexSize : uint32_t(sizeof(SReachableItemIndex));
    file.pIndex = in.Here();
    if (!in.Skip(file.nIndexBytes))
        return e_ParseIllFormed;
    return e_ParseOk;
}

void Refuse(const char* pMessage, const char* pPath)
{
    MessageBoxPrintf("%s", pMessage);
    LogPrintf("Navigation mesh %s: %s\n", pPath, pMessage);
}
} // namespace

// Replaces the manager's navigation with the file's. Up to the end of Parse the manager is
// untouched, so a failure there keeps the old navigation. A later failure returns with what has
// been built so far, and the crowd stays unready, because FreeNavigation cleared it and InitCrowd
// is reached only after the records are in.
void CNavMeshManager::LoadNavMesh(const char* pPath)
{
    TraceCall("CNavMeshManager::LoadNavMesh");
    const char* pName = pPath ? pPath : "";
    std::vector<uint8_t> bytes;
    {
        CZorvFile file;
        if (!pPath || !file.Open(pPath, e_ZorvRead, false))
        {
            MessageBoxPrintf("NavMesh file can't be found : %s", pName);
            LogPrintf("Navigation mesh %s cannot be opened\n", pName);
            return;
        }
        const uint32_t nSize = file.GetSize();
        if (nSize <= kMaxFileBytes)
        {
            bytes.resize(nSize);
            // A short read empties the buffer, so Parse does not work on half a file; a file above
            // kMaxFileBytes leaves it empty too.
            if (nSize && file.Read(bytes.data(), nSize) != nSize)
                bytes.resize(0);
        }
        file.Close();
    }
    SParsedFile parsed;
    switch (Parse(bytes, parsed))
    {
    case e_ParseOldVersion: Refuse("The NavMesh file can't be loaded : older version.", pName); return;
    case e_ParseIllFormed: Refuse("Ill-formed nav mesh.", pName); return;
    case e_ParseOk: break;
    }

    *m_pOffMesh = *parsed.pTable;
    // The process gets the manager's own table, since parsed ends with this function, and gets it
    // before CreateNavigation passes the process to the new tile cache.
    m_pMeshProcess->SetConnections(m_pOffMesh.get());
    // Needed although CreateNavigation frees the old mesh itself: if that fails early, no old tile
    // cache or query is left behind.
    FreeNavigation();
    switch (CreateNavigation(parsed.mesh, parsed.tiles))
    {
    case e_CreateOk: break;
    case e_CreateNoMesh: Refuse("NavMesh can't be created : not enough memory.", pName); return;
    case e_CreateMeshInit: Refuse("NavMesh loading error.", pName); return;
    case e_CreateNoTileCache:
    case e_CreateTileCacheInit: Refuse("Tile cache can't be created : not enough memory.", pName); return;
    case e_CreateNoQuery:
    case e_CreateQueryInit: Refuse("NavMesh query can't be created.", pName); return;
    }

    // Each record's bytes in Detour's memory, handed over; a copy the cache or mesh refuses is freed.
    auto addRecords = [&](const std::vector<SRecord>& records, auto&& add) {
        for (const SRecord& r : records)
        {
            // The FREE_DATA flags below make the receiver release the data through Detour, so it
            // has to come from dtAlloc.
            auto* pData = static_cast<unsigned char*>(dtAlloc(r.nSize, DT_ALLOC_PERM));
            if (!pData)
            {
                // Running out of memory ends the load with the records added so far, whereas a
                // refused record is dropped and the next one tried.
                Refuse("The nav mesh went out of memory, it will not be complete.", pName);
                return false;
            }
            std::memcpy(pData, r.pBytes, r.nSize);
            if (dtStatusFailed(add(pData, r)))
                dtFree(pData);
        }
        return true;
    };
    if (!addRecords(parsed.layers, [&](unsigned char* pData, const SRecord& r) {
            return m_pTileCache->AddTile(pData, int32_t(r.nSize), DT_COMPRESSEDTILE_FREE_DATA, nullptr);
        }))
        return;
    if (!addRecords(parsed.navTiles, [&](unsigned char* pData, const SRecord& r) {
            // r.nRef goes in as the last reference, with which Detour puts the tile back into its
            // old slot with its old salt, so polygon references made before saving still fit.
            return m_pNavMesh->AddTileLocked(pData, int32_t(r.nSize), DT_TILE_FREE_DATA, r.nRef, nullptr);
        }))
        return;
    std::memcpy(m_pReachable.get(), parsed.pIndex, parsed.nIndexBytes);
    // Comes after the tiles, because adding the debug agent looks for the nearest polygon to its
    // start.
    InitCrowd();
    int32_t nTiles = 0;
    for (int32_t i = 0; i < m_pNavMesh->getMaxTiles(); ++i)
    {
        // The cast picks Detour's public const getTile; the other overload is private.
        const dtMeshTile* pTile = static_cast<const dtNavMesh*>(m_pNavMesh)->getTile(i);
        if (pTile && pTile->header)
            ++nTiles;
    }
    LogPrintf("Navigation mesh %s: %d tiles, %d links\n", pName, nTiles, m_pOffMesh->nCount);
}

// Builds the whole file in memory before opening it, so a manager without a mesh returns early and
// leaves an existing file alone.
bool WriteNavMeshFile(CNavMeshManager& manager, const char* pPath)
{
    CLockedNavMesh* pMesh = manager.GetNavMesh();
    if (!pMesh)
        return false;
    using namespace LittleEndian;
    std::vector<uint8_t> out;
    const CNavTileCache* pCache = manager.GetTileCache();
    const int32_t nMaxTiles = pMesh->GetMaxTilesLocked();
    auto forEachTile = [&](auto&& fn) {
        for (int32_t i = 0; i < nMaxTiles; ++i)
        {
            pMesh->BeginRead();
            const dtMeshTile* pTile = static_cast<const dtNavMesh*>(pMesh)->getTile(i);
            const bool bUsed = pTile && pTile->header && pTile->dataSize;
            const dtTileRef nRef = bUsed ? pMesh->getTileRef(pTile) : 0;
            pMesh->EndRead();
            if (bUsed)
                fn(pTile, nRef);
        }
    };
    uint32_t nTiles = 0;
    // The count stands ahead of the tiles in the file, so it takes a pass of its own, with the
    // same filter putTiles uses.
    forEachTile([&](const dtMeshTile*, dtTileRef) { ++nTiles; });
    pMesh->BeginRead();
    const dtNavMeshParams mesh = *pMesh->getParams();
    pMesh->EndRead();
    auto putMeshParams = [&] {
        for (float f : mesh.orig)
            PutF32(out, f);
        PutF32(out, mesh.tileWidth);
        PutF32(out, mesh.tileHeight);
        PutU32(out, uint32_t(mesh.maxTiles));
        PutU32(out, uint32_t(mesh.maxPolys));
    };
    auto putTiles = [&] {
        forEachTile([&](const dtMeshTile* pTile, dtTileRef nRef) {
            PutU32(out, uint32_t(nRef));
            PutU32(out, uint32_t(pTile->dataSize));
            PutBytes(out, pTile->data, size_t(pTile->dataSize));
        });
    };

    if (!pCache)
    {
        PutU32(out, nTiles);
        putMeshParams();
        putTiles();
    }
    else
    {
        const SOffMeshConnections& table = manager.GetOffMeshConnections();
        const int32_t n = table.nCount;
        PutU32(out, uint32_t(kNavMeshFileVersion));
        PutU32(out, uint32_t(n));
        for (int32_t i = 0; i < n * 6; ++i)
            PutF32(out, table.afEndpoints[i]);
        for (int32_t i = 0; i < n; ++i)
            PutF32(out, table.afRadius[i]);
        PutBytes(out, table.anDirection, size_t(n));
        PutBytes(out, table.anArea, size_t(n));
        // k / 2 picks the connection and k % 2 its byte, low one first: with n = 5 the bytes come
        // from flags 0, 0, 1, 1 and 2.
        for (int32_t k = 0; k < n; ++k) // n bytes of the 16-bit flags, as they lie in memory
            out.push_back(uint8_t(table.anFlags[k / 2] >> (8 * (k % 2))));
        for (int32_t i = 0; i < n; ++i)
            PutU32(out, table.anUserId[i]);

        // Empty slots are left out here and in the writing loop by the same test; Parse would
        // refuse a layer without bytes.
        uint32_t nLayers = 0;
        for (int32_t i = 0; i < pCache->GetTileCount(); ++i)
            if (pCache->GetTile(i)->header && pCache->GetTile(i)->dataSize)
                ++nLayers;
        PutU32(out, nTiles);
        PutU32(out, nLayers);
        putMeshParams();
        // Thirteen values, 52 bytes, in Parse's order; with 8 bytes of counts and 28 of mesh
        // parameters they make up the 88-byte header.
        const dtTileCacheParams& t = pCache->GetParams();
        for (float f : t.orig)
            PutF32(out, f);
        PutF32(out, t.cs);
        PutF32(out, t.ch);
        PutU32(out, uint32_t(t.width));
        PutU32(out, uint32_t(t.height));
        PutF32(out, t.walkableHeight);
        PutF32(out, t.walkableRadius);
        PutF32(out, t.walkableClimb);
        PutF32(out, t.maxSimplificationError);
        PutU32(out, uint32_t(t.maxTiles));
        PutU32(out, uint32_t(t.maxObstacles));
        for (int32_t i = 0; i < pCache->GetTileCount(); ++i)
        {
            const dtCompressedTile* pTile = pCache->GetTile(i);
            if (!pTile->header || !pTile->dataSize)
                continue;
            PutU32(out, pCache->GetTileRef(pTile));
            PutU32(out, uint32_t(pTile->dataSize));
            PutBytes(out, pTile->data, size_t(pTile->dataSize));
        }
        putTiles();
        PutU32(out, uint32_t(sizeof(SReachableItemIndex)));
        // The cells byte for byte; entries are little-endian like every value of the file.
        PutBytes(out, &manager.GetReachableItems(), sizeof(SReachableItemIndex));
    }

    CZorvFile file;
    const bool bOpen = pPath && file.Open(pPath, e_ZorvWrite, false);
    // A null path or a failed Open skips the write, and both end in the message below.
    const bool bWritten = bOpen && file.Write(out.data(), 1, uint32_t(out.size())) == 1;
    file.Close();
    if (!bWritten)
    {
        MessageBoxPrintf("Unable to open '%s'. Be sure the file is not in read-only mode.", pPath ? pPath : "");
        LogPrintf("Navigation mesh %s could not be written\n", pPath ? pPath : "");
        return false;
    }
    return true;
}
