/*
 * Serves Detour's tile cache with temporary memory, layer compression and the last changes to a
 * tile's polygons before its mesh data is made. The allocator hands out pieces of one buffer and
 * gets them back together at a reset, the compressor turns FastLZ's negative results into Detour
 * statuses, and the mesh process maps areas to flags and lends out the off-mesh table.
 */
#include "game/levels/navigation/TileCacheServices.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include "game/levels/navigation/FastLZ.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/OffMeshConnections.h"

LinearAllocator::LinearAllocator(size_t nCapacity)
{
    SetCapacity(nCapacity);
}

LinearAllocator::~LinearAllocator()
{
    dtFree(m_pBuffer);
}

void LinearAllocator::SetCapacity(size_t nCapacity)
{
    dtFree(m_pBuffer);
    m_pBuffer = static_cast<unsigned char*>(dtAlloc(nCapacity, DT_ALLOC_PERM));
    // Set even when the allocation failed; alloc then refuses on the null buffer.
    m_nCapacity = nCapacity;
    m_nTop = 0;
}

void LinearAllocator::reset()
{
    // The peak is taken here only, so GetPeak leaves out what was allocated since the last reset.
    if (m_nTop > m_nPeak)
        m_nPeak = m_nTop;
    m_nTop = 0;
}

void* LinearAllocator::alloc(size_t nSize)
{
    // Each block starts at the next multiple of kAlignment, so that the structures the tile cache builds
    // in it (polygon meshes, contour sets) are aligned for their members.
    const size_t nStart = (m_nTop + kAlignment - 1) / kAlignment * kAlignment;
    // With an alignment of 16, a top of 20 starts the block at 32. Comparing the size with the
    // room left, instead of adding it to the start, keeps a huge request from wrapping round into
    // an apparent fit.
    if (!m_pBuffer || nStart > m_nCapacity || nSize > m_nCapacity - nStart)
        return nullptr;
    m_nTop = nStart + nSize;
    return m_pBuffer + nStart;
}

int FastLZCompressor::maxCompressedSize(int nBufferSize)
{
    return FastLZ::MaxCompressedSize(nBufferSize);
}

dtStatus FastLZCompressor::compress(const unsigned char* pBuffer, int nBufferSize, unsigned char* pCompressed,
                                    int nMaxCompressedSize, int* pCompressedSize)
{
    const int32_t n = FastLZ::Compress(pBuffer, nBufferSize, pCompressed, nMaxCompressedSize);
    if (n < 0)
        return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    *pCompressedSize = n;
    return DT_SUCCESS;
}

dtStatus FastLZCompressor::decompress(const unsigned char* pCompressed, int nCompressedSize, unsigned char* pBuffer,
                                      int nMaxBufferSize, int* pBufferSize)
{
    const int32_t n = FastLZ::Decompress(pCompressed, nCompressedSize, pBuffer, nMaxBufferSize);
    *pBufferSize = n < 0 ? 0 : n;
    return n < 0 ? DT_FAILURE : DT_SUCCESS;
}

void MeshProcess::process(dtNavMeshCreateParams* pParams, unsigned char* pAreas, unsigned short* pFlags)
{
    for (int32_t i = 0; i < pParams->polyCount; ++i)
    {
        switch (pAreas[i])
        {
        case e_NavAreaBuiltWalkable:
            // The builder's own walkable area is renamed to ground as well, so later queries meet
            // one ground area.
            pAreas[i] = e_NavAreaGround;
            pFlags[i] = e_NavFlagGround;
            break;
        case e_NavAreaGround: pFlags[i] = e_NavFlagGround; break;
        case e_NavAreaCampDoor: pFlags[i] = e_NavFlagCampDoor; break;
        case e_NavAreaCampBuilding: pFlags[i] = e_NavFlagCampBuilding; break;
        default: break;
        }
    }
    if (!m_pTable)
        return;
    // The pointers are lent, not copied, so the table must outlive the building of the tile. Each
    // tile gets the whole table; Detour keeps the links that concern it.
    pParams->offMeshConVerts = m_pTable->afEndpoints;
    pParams->offMeshConRad = m_pTable->afRadius;
    pParams->offMeshConFlags = m_pTable->anFlags;
    pParams->offMeshConAreas = m_pTable->anArea;
    pParams->offMeshConDir = m_pTable->anDirection;
    pParams->offMeshConUserID = m_pTable->anUserId;
    pParams->offMeshConCount = m_pTable->nCount;
}
