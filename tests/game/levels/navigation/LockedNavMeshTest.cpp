/*
 * Tests the lock around the Detour mesh: readers may share it, a writer has it alone, and a
 * waiting writer goes ahead of readers that come later. The threaded tests keep their own atomic
 * record of who is inside and compare it with what the lock should allow. The last test goes
 * through the locked Detour calls and then takes the lock again, which would hang if one of them
 * had kept it.
 */
#include "game/levels/navigation/LockedNavMesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(LockedNavMeshTest, ReadersAndWritersNeverOverlap)
{
    CLockedNavMesh* pMesh = CLockedNavMesh::Allocate();
    ASSERT_NE(pMesh, nullptr);
    std::atomic<int32_t> nInside{0}; // readers inside, or -1000 per writer inside
    std::atomic<bool> bOverlap{false};
    std::atomic<int32_t> nMaxReaders{0};
    std::vector<std::thread> threads;
    // Six threads make 2,000 passes each and write when t + i divides by 3, which gives 4,000
    // writes among 8,000 reads.
    for (int32_t t = 0; t < 6; ++t)
    {
        threads.emplace_back([&, t] {
            for (int32_t i = 0; i < 2000; ++i)
            {
                if ((t + i) % 3 == 0)
                {
                    ASSERT_TRUE(pMesh->BeginWrite());
                    // A writer alone finds 0 before it subtracts and -1000 before it adds back.
                    // One reader inside would turn these into 1 and -999.
                    if (nInside.fetch_sub(1000) != 0)
                        bOverlap = true;
                    if (nInside.fetch_add(1000) != -1000)
                        bOverlap = true;
                    pMesh->EndWrite();
                }
                else
                {
                    pMesh->BeginRead();
                    const int32_t n = nInside.fetch_add(1) + 1;
                    if (n < 1)
                        bOverlap = true;
                    int32_t nSeen = nMaxReaders.load();
                    // A failed exchange reloads nSeen, so the loop ends once the stored maximum is
                    // at least n.
                    while (n > nSeen && !nMaxReaders.compare_exchange_weak(nSeen, n))
                    {
                    }
                    nInside.fetch_sub(1);
                    pMesh->EndRead();
                }
            }
        });
    }
    // The threads use the mesh and the locals by reference, so they must end before the checks and
    // before Free.
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(bOverlap.load());
    EXPECT_EQ(pMesh->GetReaderCount(), 0);
    EXPECT_EQ(pMesh->GetWriterCount(), 0);
    CLockedNavMesh::Free(pMesh);
}

TEST(LockedNavMeshTest, AWaitingWriterHoldsBackNewReaders)
{
    CLockedNavMesh* pMesh = CLockedNavMesh::Allocate();
    ASSERT_NE(pMesh, nullptr);
    // This read keeps the writer waiting until the main thread lets go.
    pMesh->BeginRead();
    std::atomic<bool> bWriterIn{false};
    std::atomic<bool> bReaderIn{false};
    std::atomic<bool> bReaderBeforeWriter{false};
    std::thread writer([&] {
        ASSERT_TRUE(pMesh->BeginWrite());
        bWriterIn = true;
        if (bReaderIn)
            bReaderBeforeWriter = true;
        pMesh->EndWrite();
    });
    // The writer cannot be inside yet, so a count above 0 means it is waiting. Starting the reader
    // before that would leave the order of the two to chance.
    while (pMesh->GetWriterCount() == 0)
        std::this_thread::yield();
    std::thread reader([&] {
        pMesh->BeginRead();
        bReaderIn = true;
        pMesh->EndRead();
    });
    // The first reader still holds the mesh: neither can be in yet.
    EXPECT_FALSE(bWriterIn.load());
    pMesh->EndRead();
    writer.join();
    reader.join();
    EXPECT_TRUE(bWriterIn.load());
    EXPECT_TRUE(bReaderIn.load());
    EXPECT_FALSE(bReaderBeforeWriter.load());
    CLockedNavMesh::Free(pMesh);
}

TEST(LockedNavMeshTest, WriterSectionsWrapDetour)
{
    CLockedNavMesh* pMesh = CLockedNavMesh::Allocate();
    ASSERT_NE(pMesh, nullptr);
    dtNavMeshParams params = {};
    params.tileWidth = 640.0f;
    params.tileHeight = 640.0f;
    params.maxTiles = 16;
    params.maxPolys = 1024;
    EXPECT_TRUE(dtStatusSucceed(pMesh->InitLocked(&params)));
    EXPECT_EQ(pMesh->GetMaxTilesLocked(), 16);
    dtTileRef ref = 0;
    // Eight zero bytes lack the magic number that opens a Detour tile, so the add fails. This
    // takes the write section through its failure path, which must release the lock as well.
    uint8_t bogus[8] = {};
    EXPECT_TRUE(dtStatusFailed(pMesh->AddTileLocked(bogus, sizeof(bogus), 0, 0, &ref)));
    // Both sections left the lock free.
    pMesh->BeginRead();
    pMesh->EndRead();
    EXPECT_TRUE(pMesh->BeginWrite());
    pMesh->EndWrite();
    CLockedNavMesh::Free(pMesh);
}
