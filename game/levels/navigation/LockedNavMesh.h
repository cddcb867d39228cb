#pragma once
// A Detour navigation mesh with a writers-preference readers/writer lock of five semaphores (maximum count
// 1 each). Mesh initialisation and tile addition are writers; tile lookups of the file writer and the
// navigation views are readers. A waiting writer holds back new readers. A failed semaphore wait never
// blocks: the steps it guards are skipped.
#include <atomic>
#include <cstdint>

#include <recastnavigation/DetourNavMesh.h>

class CKelvarSemaphore;

class CLockedNavMesh : public dtNavMesh
{
public:
    // Made through Detour's allocator (permanent); null when memory cannot be had.
    static CLockedNavMesh* Allocate();
    // Destroys the mesh made by Allocate (null does nothing).
    static void Free(CLockedNavMesh* pMesh);

    CLockedNavMesh();
    ~CLockedNavMesh();
    CLockedNavMesh(const CLockedNavMesh&) = delete;
    CLockedNavMesh& operator=(const CLockedNavMesh&) = delete;

    void BeginRead();
    void EndRead();
    // False when the writers' semaphore could not be taken: the caller then fails without EndWrite.
    bool BeginWrite();
    void EndWrite();

    // Writer sections around Detour's init and addTile; Detour's status, failure when the lock failed.
    dtStatus InitLocked(const dtNavMeshParams* pParams);
    dtStatus AddTileLocked(unsigned char* pData, int32_t nSize, int32_t nFlags, dtTileRef nLastRef,
                           dtTileRef* pResult);
    // Reader section around the tile count.
    int32_t GetMaxTilesLocked();

    // Writers inside or waiting, and readers inside (for views and checks, from any thread). The counts
    // change under their semaphores; they are atomic so that a thread outside the lock reads them whole.
    int32_t GetWriterCount() const { return m_nWriters.load(std::memory_order_acquire); }
    int32_t GetReaderCount() const { return m_nReaders.load(std::memory_order_acquire); }

private:
    enum ESemaphore
    {
        e_WriteCount,
        e_ReadCount,
        e_Readers,
        e_Writers,
        e_ReadersLimit,
        e_SemaphoreCount
    };
    bool Wait(ESemaphore e);
    void Release(ESemaphore e);

    std::atomic<int32_t> m_nWriters{0}; // changed under e_WriteCount
    std::atomic<int32_t> m_nReaders{0}; // changed under e_ReadCount
    CKelvarSemaphore* m_apSemaphores[e_SemaphoreCount] = {};
};
