// Job workers and their manager.
#include "engine/foundation/threads/JobWorker.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"

// Runs a pool of threads that take jobs off one locked list in the order they were queued. AddJob
// links a record at the tail and wakes at most one idle worker; CJobWorker::Run keeps taking from
// the head through TakeJobOrIdle until the list is empty, then sleeps on its go event. WaitAll
// uses the busy count and the done events to learn that the workers have turned idle. The
// destructor raises the stop flag, wakes the workers and joins their threads before it frees what
// they use.
CJobManager* g_pJobManager = nullptr;

namespace
{
constexpr int32_t kMaxWorkers = 64;
// Time slices WaitAll gives up while workers are still busy before it sleeps on their done events: a
// frame's jobs are short, and most rounds end within a few of them.
constexpr int32_t kWaitAllYields = 64;
} // namespace

// ---------------------------------------------------------------------------------------------
// Job record
// ---------------------------------------------------------------------------------------------

void SJob::Reset()
{
    m_pFunction = nullptr;
    m_pArgument = nullptr;
    m_nFirstValue = -1;
    m_nSecondValue = -1;
    m_szName[0] = '\0';
    m_pPrev = nullptr;
    m_pNext = nullptr;
}

void SJob::Set(JobFunction pFunction, void* pArgument, int32_t nSecondValue, int32_t nFirstValue, const char* pName)
{
    m_pFunction = pFunction;
    m_pArgument = pArgument;
    m_nSecondValue = nSecondValue;
    m_nFirstValue = nFirstValue;
    if (!pName)
        pName = "";
    // Reads at most 31 characters of the name, so a 40-character name is copied up to index 30 and
    // the terminator lands on index 31, the last of the array.
    const size_t nLength = strnlen(pName, JOB_NAME_LENGTH - 1);
    std::memcpy(m_szName, pName, nLength);
    m_szName[nLength] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Worker
// ---------------------------------------------------------------------------------------------

CJobWorker::CJobWorker(CJobManager* pManager)
    : m_pGo(CKelvarEvent::Create()), m_pDone(CKelvarEvent::Create()), m_pManager(pManager)
{
}

// The manager joins the thread before deleting its worker; a thread still waiting on m_pGo would
// lose the event under it.
CJobWorker::~CJobWorker()
{
    delete m_pGo;
    delete m_pDone;
}

void CJobWorker::Run()
{
    for (;;)
    {
        SJob* pJob = m_pManager->TakeJobOrIdle(this);
        if (pJob)
        {
            m_pCurrent = pJob;
            pJob->Run();
            m_pCurrent = nullptr;
            m_nJobsDone.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // This check has to sit between the failed take and the wait. TakeJobOrIdle resets m_pGo,
        // so if the destructor has already set it, that wake-up is gone, but the stop flag was
        // raised before it and is seen here. If the destructor sets the event later, the wait
        // below returns.
        if (m_pManager->m_bStopping.load())
            return;
        m_pGo->Wait();
        if (m_pManager->m_bStopping.load())
        {
            // Run what is left before ending, so no queued job is lost.
            while (SJob* pLeft = m_pManager->TakeJobOrIdle(this))
            {
                pLeft->Run();
                m_nJobsDone.fetch_add(1, std::memory_order_relaxed);
            }
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------------------------

CJobManager::CJobManager(int32_t nWorkers)
{
    g_pJobManager = this;
    // The lock must exist before the first thread starts, because a worker takes it in its first
    // call to TakeJobOrIdle.
    m_pLock = CKelvarMutex::Create();
    if (nWorkers < 1 || nWorkers > kMaxWorkers)
    {
        LogPrintf("CJobManager: %d workers asked for, using %d\n", nWorkers, nWorkers < 1 ? 1 : kMaxWorkers);
        nWorkers = nWorkers < 1 ? 1 : kMaxWorkers;
    }
    m_aWorkers = new SWorkerSlot[static_cast<size_t>(nWorkers)];
    m_nWorkerCount = nWorkers;
    m_nBusyWorkers.store(nWorkers); // a worker starts busy, until its first look at the list
    for (int32_t i = 0; i < nWorkers; ++i)
    {
        char szName[32];
        std::snprintf(szName, sizeof(szName), "JobWorker%02d", i);
        SWorkerSlot& slot = m_aWorkers[i];
        slot.m_pWorker = new CJobWorker(this);
        slot.m_pThread = CKelvarThread::Create(JOB_WORKER_STACK, szName);
        slot.m_pWorker->SetThread(slot.m_pThread);
        // Started last: the thread may run jobs at once, while later slots are still being filled.
        // It uses its own worker and the manager's list, not the other slots.
        slot.m_pThread->Start();
    }
}

CJobManager::~CJobManager()
{
    m_bStopping.store(true);
    {
        CKelvarMutexLock lock(m_pLock);
        for (int32_t i = 0; i < m_nWorkerCount; ++i)
            m_aWorkers[i].m_pWorker->m_pGo->Set();
    }
    for (int32_t i = 0; i < m_nWorkerCount; ++i)
    {
        // The join comes before the delete because the thread runs inside the worker object until
        // Run returns.
        CKelvarThread::Destroy(m_aWorkers[i].m_pThread);  // joins
        delete m_aWorkers[i].m_pWorker;
    }
    delete[] m_aWorkers;
    delete m_pLock;
    if (g_pJobManager == this)
        g_pJobManager = nullptr;
}

const char* CJobManager::GetWorkerThreadName(int32_t n) const
{
    return n >= 0 && n < m_nWorkerCount && m_aWorkers[n].m_pThread ? m_aWorkers[n].m_pThread->GetName() : nullptr;
}

SJob* CJobManager::TakeJobOrIdle(CJobWorker* pWorker)
{
    CKelvarMutexLock lock(m_pLock);
    SJob* pJob = m_pFirst;
    if (pJob)
    {
        m_pFirst = pJob->m_pNext;
        if (m_pFirst)
            m_pFirst->m_pPrev = nullptr;
        else
            m_pLast = nullptr;
        // Unlinked completely while the lock is held, so the record belongs to the taking thread
        // alone once it is returned.
        pJob->m_pNext = pJob->m_pPrev = nullptr;
        return pJob;
    }
    // The empty look and the turn to idle are one step for AddJob, which takes the same lock.
    pWorker->m_pGo->Reset();
    pWorker->m_pDone->Set();
    // The destructor wakes idle workers without marking them busy, so a worker can come here with
    // the flag already clear. Counting it down again would take m_nBusyWorkers below zero.
    if (pWorker->m_bBusy)
    {
        pWorker->m_bBusy = false;
        m_nBusyWorkers.fetch_sub(1, std::memory_order_release); // after the done event: WaitAll finds it set
    }
    return nullptr;
}

void CJobManager::AddJob(JobFunction pFunction, void* pArgument, int32_t nSecondValue, int32_t nFirstValue,
                         const char* pName)
{
    if (!pFunction)
    {
        LogPrintf("CJobManager::AddJob: job \"%s\" without a function ignored\n", pName ? pName : "");
        return;
    }
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    SJob* pJob = pArena ? pArena->AllocPlain<SJob>(1) : nullptr;
    if (!pJob)
    {
        // No record: run it here rather than lose it.
        LogPrintf("CJobManager::AddJob: no frame-arena record, job \"%s\" runs on the calling thread\n",
                  pName ? pName : "");
        // A record on the stack is enough, since Run returns before the function ends and the
        // record is never linked.
        SJob local;
        local.Reset();
        local.Set(pFunction, pArgument, nSecondValue, nFirstValue, pName);
        local.Run();
        return;
    }
    // Set leaves the links alone, so Reset has to clear them: the record becomes the tail, and
    // TakeJobOrIdle follows its m_pNext.
    pJob->Reset();
    pJob->Set(pFunction, pArgument, nSecondValue, nFirstValue, pName);

    CKelvarMutexLock lock(m_pLock);
    pJob->m_pPrev = m_pLast;
    if (m_pLast)
        m_pLast->m_pNext = pJob;
    else
        m_pFirst = pJob;
    m_pLast = pJob;
    for (int32_t i = 0; i < m_nWorkerCount; ++i)
    {
        CJobWorker* pWorker = m_aWorkers[i].m_pWorker;
        // A busy worker needs no wake-up: it looks at the list again under this lock before it can
        // turn idle. With all workers busy the job just waits in the list.
        if (pWorker->m_bBusy)
            continue;
        pWorker->m_pDone->Reset();
        // Marked here and not by the woken thread, so a second AddJob that comes before the thread
        // has run passes it over. With workers 0 and 1 idle, two quick jobs wake 0 and then 1.
        pWorker->m_bBusy = true;
        m_nBusyWorkers.fetch_add(1, std::memory_order_relaxed);
        pWorker->m_pGo->Set();
        break;
    }
}

void CJobManager::WaitAll()
{
    // The count only shortens the wait. The loop may give up after 64 rounds with workers still
    // busy, and the done events below then do the waiting.
    for (int32_t n = 0; n < kWaitAllYields && m_nBusyWorkers.load(std::memory_order_acquire) > 0; ++n)
        SleepZero();
    for (int32_t i = 0; i < m_nWorkerCount; ++i)
        m_aWorkers[i].m_pWorker->m_pDone->Wait();
    CKelvarMutexLock lock(m_pLock);
    // Leaves the manager without pointers into the frame arena, whose records end with the frame.
    m_pFirst = m_pLast = nullptr;
}

void CJobManager::PrintJobCounts()
{
    // The exchange reads and clears a counter in one step, so a job finishing meanwhile is counted
    // in this report or the next, not lost. Both reports share the counters, so each shows the
    // jobs since the last call of either.
    for (int32_t i = 0; i < m_nWorkerCount; ++i)
        ScreenPrintf("THREAD %d : nb jobs done %d", i, m_aWorkers[i].m_pWorker->m_nJobsDone.exchange(0));
}

void CJobManager::LogJobCounts()
{
    for (int32_t i = 0; i < m_nWorkerCount; ++i)
        LogPrintf("THREAD %d : nb jobs done %d\n", i, m_aWorkers[i].m_pWorker->m_nJobsDone.exchange(0));
}
