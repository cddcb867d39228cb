// Job workers: waking, ordering, counting, idling and the fallback without a frame-arena record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/threads/JobWorker.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "ThreadWait.h"

namespace
{
// Job records live in the frame arena, so each test starts with a new one of 1,048,576 bytes. The
// managers are locals of the test bodies, so they are destroyed before TearDown resets the arena
// under their records.
class JobWorkers : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(MorvaEngine::CreateFrameArena(1 << 20, 1)); }
    void TearDown() override { MorvaEngine::GetFrameArena()->Reset(); }
};

// The counters are read one after another, so the sum is only a settled total after WaitAll, when
// no worker is still adding to its own.
int32_t TotalJobsDone(const CJobManager& manager)
{
    int32_t n = 0;
    for (int32_t i = 0; i < manager.GetWorkerCount(); ++i)
        n += manager.GetWorker(i)->m_nJobsDone.load();
    return n;
}

// Jobs that wait for each other: they can only all finish when each runs on its own worker.
struct SGate
{
    std::atomic<int> m_nArrived{0};
    int m_nExpected = 0;
    std::atomic<bool> m_bTimedOut{false};
};

// The arrival is counted before the wait, so the last job to arrive finds the count complete and
// releases the others. The deadline turns a job that never gets a partner into a failed check
// instead of a hung test.
void GateJob(void* pArgument, SJob*)
{
    auto* pGate = static_cast<SGate*>(pArgument);
    pGate->m_nArrived.fetch_add(1);
    const auto end = std::chrono::steady_clock::now() + testwait::kHungThread;
    while (pGate->m_nArrived.load() < pGate->m_nExpected)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            pGate->m_bTimedOut = true;
            return;
        }
        std::this_thread::yield();
    }
}

struct SOrder
{
    std::mutex m_lock;
    std::vector<int32_t> m_aOrder;
};

// Appends the value under the lock, because a vector can't take pushes from several threads. The
// value recorded is the first of the two integers given to AddJob.
void RecordJob(void* pArgument, SJob* pJob)
{
    auto* pOrder = static_cast<SOrder*>(pArgument);
    std::lock_guard<std::mutex> lock(pOrder->m_lock);
    pOrder->m_aOrder.push_back(pJob->m_nSecondValue);
}

void CountJob(void* pArgument, SJob*) { static_cast<std::atomic<int>*>(pArgument)->fetch_add(1); }
}

TEST_F(JobWorkers, FourNamedWorkersStartIdle)
{
    CJobManager manager(4);
    EXPECT_EQ(g_pJobManager, &manager);
    ASSERT_EQ(manager.GetWorkerCount(), 4);
    EXPECT_STREQ(manager.GetWorkerThreadName(0), "JobWorker00");
    EXPECT_STREQ(manager.GetWorkerThreadName(3), "JobWorker03");
    manager.WaitAll();  // nothing queued: returns once each worker had its first look
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(manager.GetWorker(i)->m_bBusy);
}

TEST_F(JobWorkers, ThreeJobsWakeThreeWorkersOneEach)
{
    CJobManager manager(4);
    // Lets the workers go idle first, so the jobs below have to wake them rather than be found on
    // a worker's first look.
    manager.WaitAll();
    SGate gate;
    // A plain int that the jobs read without a lock, so it must be set before the first AddJob.
    gate.m_nExpected = 3;
    for (int i = 0; i < 3; ++i)
        manager.AddJob(GateJob, &gate, 0, -1, "gate");
    manager.WaitAll();
    // Had one worker taken two of the jobs, it would have sat in the first until the deadline and
    // set this flag.
    EXPECT_FALSE(gate.m_bTimedOut);
    EXPECT_EQ(gate.m_nArrived.load(), 3);
    int32_t nWorkersUsed = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        const CJobWorker* pWorker = manager.GetWorker(i);
        ASSERT_NE(pWorker, nullptr);
        EXPECT_FALSE(pWorker->m_bBusy);
        EXPECT_TRUE(pWorker->m_pDone->IsSet());
        // Adds one only for a worker with exactly one job: counts of 2, 1, 0, 0 would give 1,
        // while 1, 1, 1, 0 gives the expected 3.
        nWorkersUsed += pWorker->m_nJobsDone.load() == 1;
    }
    EXPECT_EQ(nWorkersUsed, 3);
}

TEST_F(JobWorkers, TenJobsAreAllCountedAndOneWorkerKeepsQueueingOrder)
{
    {
        // The inner scope ends this manager before the single-worker one is built, so the two
        // never exist together.
        CJobManager manager(4);
        std::atomic<int> nRan{0};
        for (int i = 0; i < 10; ++i)
            manager.AddJob(CountJob, &nRan, i, -1, "count");
        manager.WaitAll();
        EXPECT_EQ(nRan.load(), 10);
        EXPECT_EQ(TotalJobsDone(manager), 10);
        // Read before the report, which sets the counters back to zero.
        const int32_t nFirst = manager.GetWorker(0)->m_nJobsDone.load();
        ScreenLogReset(true);
        manager.PrintJobCounts();
        char szExpected[64];
        std::snprintf(szExpected, sizeof(szExpected), "THREAD 0 : nb jobs done %d", nFirst);
        const char* pLine = ScreenLogNext();
        ASSERT_NE(pLine, nullptr);
        EXPECT_STREQ(pLine, szExpected);
        EXPECT_EQ(TotalJobsDone(manager), 0);  // the report restarts the counters
        ScreenLogReset(true);
    }
    // Start order follows queueing order only with a single worker; with four, the recorded
    // sequence could differ from run to run.
    CJobManager single(1);
    SOrder order;
    for (int i = 0; i < 10; ++i)
        single.AddJob(RecordJob, &order, i, -1, "order");
    // After this no job is left to push, so m_aOrder can be read without its lock.
    single.WaitAll();
    std::vector<int32_t> aExpected;
    for (int i = 0; i < 10; ++i)
        aExpected.push_back(i);
    EXPECT_EQ(order.m_aOrder, aExpected);
}

TEST_F(JobWorkers, QueueingWhileWorkersTurnIdleNeverLosesAJob)
{
    CJobManager manager(4);
    std::atomic<int> nRan{0};
    int nQueued = 0;
    // Round n queues n % 6 + 1 jobs, from one to six, which makes 1746 over the 500 rounds. Bursts
    // of changing size meet the workers in different states, some busy and some just turning idle.
    for (int nRound = 0; nRound < 500; ++nRound)
    {
        for (int i = 0; i <= nRound % 6; ++i, ++nQueued)
            manager.AddJob(CountJob, &nRan, i, -1, "stress");
        // Only every third round waits; the two after it queue onto workers that may still be
        // running. As 48 is a multiple of 3, the arena reset inside is reached in rounds 0, 48, 96
        // and so on up to 480.
        if (nRound % 3 == 0)
        {
            manager.WaitAll();
            if (nRound % 48 == 0)
                MorvaEngine::GetFrameArena()->Reset();  // records are reused only after a WaitAll
        }
    }
    manager.WaitAll();
    EXPECT_EQ(nRan.load(), nQueued);
}

TEST_F(JobWorkers, LongNamesAreCutAndMissingRecordsRunInline)
{
    CJobManager manager(2);
    // A full frame arena: the job runs on the calling thread.
    ASSERT_TRUE(MorvaEngine::CreateFrameArena(64, 1));
    // Takes records until the arena returns null, so that AddJob can't get one either.
    while (MorvaEngine::GetFrameArena()->AllocPlain<SJob>(1))
    {
    }
    std::atomic<int> nRan{0};
    manager.AddJob(CountJob, &nRan, 0, -1, "a name well beyond thirty-one characters long");
    // Checked before WaitAll, since the job has already run inside AddJob. It belongs to no
    // worker, which is why the total below stays 0.
    EXPECT_EQ(nRan.load(), 1);
    manager.WaitAll();
    EXPECT_EQ(TotalJobsDone(manager), 0);
    // Gives the arena room again, so the next job gets a record and goes to a worker.
    ASSERT_TRUE(MorvaEngine::CreateFrameArena(1 << 20, 1));

    struct SName
    {
        char m_szName[JOB_NAME_LENGTH];
    } name{};
    // The name is copied out while the job runs, because the record belongs to the arena and not
    // to the test.
    manager.AddJob([](void* p, SJob* pJob) { std::memcpy(static_cast<SName*>(p)->m_szName, pJob->m_szName, JOB_NAME_LENGTH); },
                   &name, 0, -1, "a name well beyond thirty-one characters long");
    manager.WaitAll();
    EXPECT_STREQ(name.m_szName, "a name well beyond thirty-one c");
}

namespace
{
// Writes the first value to slot 0 and the second to slot 1, the reverse of the order in which Set
// and AddJob take them.
void StoreValues(void* p, SJob* pJob)
{
    int32_t* pOut = static_cast<int32_t*>(p);
    pOut[0] = pJob->m_nFirstValue;
    pOut[1] = pJob->m_nSecondValue;
}

// A record's fill keeps names of up to 31 characters whole and cuts longer ones, stores the second value
// before the first as the poster hands them, and leaves the list's links alone; a clear gives -1 values.
TEST(JobRecord, SetCopiesTheNameAndValuesAndLeavesTheLinks)
{
    struct SCase
    {
        const char* pName;
        const char* pStored;
    };
    // These strings must outlive the table below, which keeps only their character pointers.
    // Length 31 is the longest that fits and 32 the shortest that is cut.
    const std::string s31(31, 'x'), s32(32, 'y'), s40(40, 'z');
    const std::string s32Cut(31, 'y'), s40Cut(31, 'z');
    const SCase aCases[] = {
        {s31.c_str(), s31.c_str()}, {s32.c_str(), s32Cut.c_str()}, {s40.c_str(), s40Cut.c_str()}, {"", ""}, {nullptr, ""},
    };
    SJob older, newer;
    for (const SCase& c : aCases)
    {
        SJob job;
        job.m_pPrev = &older;
        job.m_pNext = &newer;
        // Fills the name with non-zero bytes, so a missing terminator would show as trailing q
        // characters.
        std::memset(job.m_szName, 'q', sizeof(job.m_szName));
        job.Set(&StoreValues, &older, 0, -1, c.pName);
        EXPECT_STREQ(job.m_szName, c.pStored) << (c.pName ? c.pName : "(null)");
        EXPECT_EQ(job.m_nSecondValue, 0);
        EXPECT_EQ(job.m_nFirstValue, -1);
        EXPECT_EQ(job.m_pArgument, &older);
        EXPECT_EQ(job.m_pPrev, &older) << "the links are the list's";
        EXPECT_EQ(job.m_pNext, &newer);
    }

    SJob job;
    job.Set(&StoreValues, &older, 7, 9, "values");
    job.m_pPrev = &older;
    job.m_pNext = &newer;
    int32_t aValues[2] = {};
    // Run passes whatever argument the record holds at the time of the call, so replacing it after
    // Set redirects the output here.
    job.m_pArgument = aValues;
    job.Run();
    EXPECT_EQ(aValues[0], 9) << "first value";
    EXPECT_EQ(aValues[1], 7) << "second value";

    // Unlike Set, Reset clears the links too.
    job.Reset();
    EXPECT_EQ(job.m_nFirstValue, -1);
    EXPECT_EQ(job.m_nSecondValue, -1);
    EXPECT_EQ(job.m_pFunction, nullptr);
    EXPECT_EQ(job.m_pArgument, nullptr);
    EXPECT_EQ(job.m_szName[0], '\0');
    EXPECT_EQ(job.m_pPrev, nullptr);
    EXPECT_EQ(job.m_pNext, nullptr);
}

// A record the frame arena hands back holds what an earlier frame left there: the worker sees the values
// the poster passed and a name of its own, never the old record's.
TEST_F(JobWorkers, ARecycledArenaRecordCarriesOnlyThePostersValues)
{
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    SJob* pOld = pArena->AllocPlain<SJob>(1);
    ASSERT_NE(pOld, nullptr);
    // Dirties the record and then hands its memory back, so the first job queued below is built
    // over these bytes.
    std::memset(static_cast<void*>(pOld), 0x5A, sizeof(SJob));
    pArena->Reset();

    CJobManager manager(1);
    int32_t aValues[2] = {};
    manager.AddJob(&StoreValues, aValues, 0, -1, "Fx Rain");
    // Starts at 1, so the check for 0 also fails if the job never ran.
    uintptr_t nPlace = 1;
    manager.AddJob([](void* p, SJob* pJob) { *static_cast<uintptr_t*>(p) = reinterpret_cast<uintptr_t>(pJob) % 64; },
                   &nPlace, 0, -1, "place");
    manager.WaitAll();
    EXPECT_EQ(aValues[0], -1);
    EXPECT_EQ(aValues[1], 0);
    EXPECT_EQ(nPlace, 0u) << "each record on a 64-byte boundary of the arena";
}
} // namespace
