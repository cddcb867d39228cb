#pragma once
// Job workers: a small pool of named worker threads ("JobWorker00" ..) that run function jobs queued by the
// main thread. Job records live in the frame arena, so the main thread calls WaitAll before the frame arena
// is reset; WaitAll is the point after which the jobs' results are complete.
//
// Threads: the main thread queues jobs and waits; each worker runs jobs. The manager's lock guards the
// pending list and the workers' busy flags; it is never held while a job runs. A worker's last look at the
// list and its turn to idle happen under that lock, so a job queued meanwhile always wakes someone.
#include <atomic>
#include <cstdint>

#include "engine/foundation/threads/Thread.h"

struct SJob;
typedef void (*JobFunction)(void* pArgument, SJob* pJob);

constexpr int32_t JOB_NAME_LENGTH = 32;  // 31 characters and the terminator
constexpr uint32_t JOB_WORKER_STACK = 512000;

// One task of the job list. The record lives in the frame arena; the list owns its two links. A record
// is touched by one thread at a time (filled by the poster before it is linked, run by the worker after
// it was unlinked), so its operations take no lock.
struct SJob
{
    JobFunction m_pFunction = nullptr;
    void* m_pArgument = nullptr;
    int32_t m_nFirstValue = -1;  // given by the poster; the job system never reads them
    int32_t m_nSecondValue = -1;
    char m_szName[JOB_NAME_LENGTH] = {};
    SJob* m_pPrev = nullptr; // older: appended just before this one (the list's)
    SJob* m_pNext = nullptr; // newer: appended just after this one (the list's)

    // No function, no argument, both values -1, an empty name, no links.
    void Reset();
    // Stores the function, the argument and the two values (the second before the first, as AddJob takes
    // them) and the name, cut to its first 31 characters (null: empty). The links stay as they are.
    void Set(JobFunction pFunction, void* pArgument, int32_t nSecondValue, int32_t nFirstValue, const char* pName);
    // Calls the function with the argument and the record, on the calling thread.
    void Run() { m_pFunction(m_pArgument, this); }
};

class CJobManager;

class CJobWorker : public CKelvarThreadWorker
{
public:
    explicit CJobWorker(CJobManager* pManager);
    ~CJobWorker() override;
    void Run() override;
    // The workers run for the life of their manager; its destructor ends them.
    void RequestStop() override {}

    CKelvarEvent* m_pGo = nullptr;    // manual-reset; reset by the worker as it turns idle
    CKelvarEvent* m_pDone = nullptr;  // manual-reset; reset by AddJob as it wakes the worker
    SJob* m_pCurrent = nullptr;       // the job running, null when none (worker thread only)
    bool m_bBusy = true;              // guarded by the manager's lock
    std::atomic<int32_t> m_nJobsDone{0};

private:
    CJobManager* m_pManager;
};

class CJobManager
{
public:
    // Becomes the process-wide manager and starts nWorkers workers (at least 1, at most 64).
    explicit CJobManager(int32_t nWorkers);
    // Ends and joins the workers after the jobs already queued have run.
    ~CJobManager();
    CJobManager(const CJobManager&) = delete;
    CJobManager& operator=(const CJobManager&) = delete;

    // Queues a job (record from the frame arena, cleared then filled) and wakes the first idle worker, if
    // any. Without a frame arena record the job runs at once on the calling thread (logged). The name is
    // cut to 31 characters. The game's jobs pass 0 as the second value and -1 as the first.
    void AddJob(JobFunction pFunction, void* pArgument, int32_t nSecondValue, int32_t nFirstValue, const char* pName);
    // Waits until every worker is idle, then empties the pending list.
    void WaitAll();
    // "THREAD %d : nb jobs done %d" per worker, to the screen log / the log file; the counters restart at 0.
    void PrintJobCounts();
    void LogJobCounts();

    int32_t GetWorkerCount() const { return m_nWorkerCount; }
    CJobWorker* GetWorker(int32_t n) const { return n >= 0 && n < m_nWorkerCount ? m_aWorkers[n].m_pWorker : nullptr; }
    const char* GetWorkerThreadName(int32_t n) const;

private:
    friend class CJobWorker;
    // Takes the first pending job; with none, turns the worker idle (both under the lock).
    SJob* TakeJobOrIdle(CJobWorker* pWorker);

    struct SWorkerSlot
    {
        CKelvarThread* m_pThread = nullptr;
        CJobWorker* m_pWorker = nullptr;
    };

    SJob* m_pFirst = nullptr;  // pending list in queueing order; guarded by m_pLock
    SJob* m_pLast = nullptr;
    CKelvarMutex* m_pLock = nullptr;
    SWorkerSlot* m_aWorkers = nullptr;
    int32_t m_nWorkerCount = 0;
    // Workers whose busy flag is set: changed with the flags under m_pLock, read without it by WaitAll.
    std::atomic<int32_t> m_nBusyWorkers{0};
    std::atomic<bool> m_bStopping{false};
};

// The most recently constructed manager; null when none.
extern CJobManager* g_pJobManager;
