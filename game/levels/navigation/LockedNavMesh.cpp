/*
 * Puts reader and writer sections around a Detour mesh. The first reader takes e_Writers for the
 * whole group and the last one gives it back; the first writer takes e_Readers, which stops
 * newcomers until no writer is left. The Locked methods wrap a single Detour call in such a
 * section.
 */
#include "game/levels/navigation/LockedNavMesh.h"

#include <new>

#include <recastnavigation/DetourAlloc.h>

#include "platform/process/KelvarThread.h"

// The memory comes from dtAlloc, so the object must go back through Free and not through delete.
CLockedNavMesh* CLockedNavMesh::Allocate()
{
    void* pMemory = dtAlloc(sizeof(CLockedNavMesh), DT_ALLOC_PERM);
    return pMemory ? new (pMemory) CLockedNavMesh() : nullptr;
}

void CLockedNavMesh::Free(CLockedNavMesh* pMesh)
{
    if (!pMesh)
        return;
    pMesh->~CLockedNavMesh();
    dtFree(pMesh);
}

CLockedNavMesh::CLockedNavMesh()
{
    // Semaphores start taken; releasing each once makes all five free.
    for (CKelvarSemaphore*& pSemaphore : m_apSemaphores)
    {
        pSemaphore = CKelvarSemaphore::Create(1);
        if (pSemaphore)
            pSemaphore->Release();
    }
}

CLockedNavMesh::~CLockedNavMesh()
{
    for (CKelvarSemaphore*& pSemaphore : m_apSemaphores)
    {
        if (pSemaphore)
            pSemaphore->Release();
        delete pSemaphore;
        pSemaphore = nullptr;
    }
}

bool CLockedNavMesh::Wait(ESemaphore e)
{
    return m_apSemaphores[e] && m_apSemaphores[e]->Wait();
}

void CLockedNavMesh::Release(ESemaphore e)
{
    if (m_apSemaphores[e])
        m_apSemaphores[e]->Release();
}

void CLockedNavMesh::BeginRead()
{
    if (!Wait(e_ReadersLimit))
        return;
    // Readers queue on e_Readers only while holding e_ReadersLimit, so a writer wanting e_Readers
    // competes with one reader at most.
    if (Wait(e_Readers))
    {
        if (Wait(e_ReadCount))
        {
            if (++m_nReaders == 1)
                Wait(e_Writers);
            Release(e_ReadCount);
        }
        Release(e_Readers);
    }
    Release(e_ReadersLimit);
}

void CLockedNavMesh::EndRead()
{
    if (!Wait(e_ReadCount))
        return;
    // The last reader may be another thread than the one that took e_Writers, which a semaphore
    // permits and an owned mutex would not.
    if (--m_nReaders == 0)
        Release(e_Writers);
    Release(e_ReadCount);
}

bool CLockedNavMesh::BeginWrite()
{
    if (Wait(e_WriteCount))
    {
        // Waiting writers are counted too, so e_Readers stays taken from one writer to the next.
        if (++m_nWriters == 1)
            Wait(e_Readers);
        Release(e_WriteCount);
    }
    return Wait(e_Writers);
}

void CLockedNavMesh::EndWrite()
{
    // Handing over e_Writers first lets a queued writer go on.
    Release(e_Writers);
    if (!Wait(e_WriteCount))
        return;
    if (m_nWriters != 0)
        --m_nWriters;
    if (m_nWriters == 0)
        Release(e_Readers);
    Release(e_WriteCount);
}

dtStatus CLockedNavMesh::InitLocked(const dtNavMeshParams* pParams)
{
    if (!BeginWrite())
        return DT_FAILURE;
    const dtStatus status = init(pParams);
    EndWrite();
    return status;
}

dtStatus CLockedNavMesh::AddTileLocked(unsigned char* pData, int32_t nSize, int32_t nFlags, dtTileRef nLastRef,
                                       dtTileRef* pResult)
{
    if (!BeginWrite())
        return DT_FAILURE;
    const dtStatus status = addTile(pData, nSize, nFlags, nLastRef, pResult);
    EndWrite();
    return status;
}

int32_t CLockedNavMesh::GetMaxTilesLocked()
{
    BeginRead();
    const int32_t n = getMaxTiles();
    EndRead();
    return n;
}
