#include "game/levels/navigation/NavMeshFile.h"

#include <cstring>
#include <vector>

#include <recastnavigation/DetourAlloc.h>

#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/CallTrace.h"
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
    bool Bytes(void* pOut, size_t n)
    {
        if (n > m_nSize - m_nAt)
            return false;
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

EParse Parse(const std::vector<uint8_t>& bytes, SParsedFile& file)
{
    CByteCursor in(bytes.data(), bytes.size());
    int32_t nVersion = 0;
    if (!in.I32(nVersion) || nVersion != kNavMeshFileVersion)
        return e_ParseOldVersion;
    SOffMeshConnections& table = *file.pTable;
    int32_t n = 0;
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
    if (nLayers > bytes.size() / 8 || nTiles > bytes.size() / 8)
        return e_ParseIllFormed;
    for (uint32_t i = 0; i < nLayers; ++i)
    {
        SRecord r;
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
        if (!in.Skip(r.nSize))
            return e_ParseIllFormed;
        file.navTiles.push_back(r);
    }
    uint32_t nIndexSize = 0;
    if (!in.U32(nIndexSize))
        return e_ParseIllFormed;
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
    m_pMeshProcess->SetConnections(m_pOffMesh.get());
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
            auto* pData = static_cast<unsigned char*>(dtAlloc(r.nSize, DT_ALLOC_PERM));
            if (!pData)
            {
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
            return m_pNavMesh->AddTileLocked(pData, int32_t(r.nSize), DT_TILE_FREE_DATA, r.nRef, nullptr);
        }))
        return;
    std::memcpy(m_pReachable.get(), parsed.pIndex, parsed.nIndexBytes);
    InitCrowd();
    int32_t nTiles = 0;
    for (int32_t i = 0; i < m_pNavMesh->getMaxTiles(); ++i)
    {
        const dtMeshTile* pTile = static_cast<const dtNavMesh*>(m_pNavMesh)->getTile(i);
        if (pTile && pTile->header)
            ++nTiles;
    }
    LogPrintf("Navigation mesh %s: %d tiles, %d links\n", pName, nTiles, m_pOffMesh->nCount);
}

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
        for (int32_t k = 0; k < n; ++k) // n bytes of the 16-bit flags, as they lie in memory
            out.push_back(uint8_t(table.anFlags[k / 2] >> (8 * (k % 2))));
        for (int32_t i = 0; i < n; ++i)
            PutU32(out, table.anUserId[i]);

        uint32_t nLayers = 0;
        for (int32_t i = 0; i < pCache->GetTileCount(); ++i)
            if (pCache->GetTile(i)->header && pCache->GetTile(i)->dataSize)
                ++nLayers;
        PutU32(out, nTiles);
        PutU32(out, nLayers);
        putMeshParams();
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
