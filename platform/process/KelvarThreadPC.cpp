// Threads, events, mutexes and semaphores on POSIX threads.
#include "platform/process/KelvarThreadPC.h"

#include "platform/process/DebugOutput.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
// The thread object of the calling thread; set by the entry routine, read by SuspendPoint.
thread_local CKelvarThreadPC* t_pCurrentThread = nullptr;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Worker and thread base

CKelvarThreadWorker::~CKelvarThreadWorker()
{
    // Clears the thread's pointer only if it still refers to this worker, so a newer link is not
    // broken.
    if (m_pThread && m_pThread->m_pWorker == this)
        m_pThread->m_pWorker = nullptr;
}

// Keeps the link one to one by clearing up to two old partners. If A runs on T1 and B on T2,
// A.SetThread(T2) leaves T1 without a worker, B without a thread, and A and T2 linked. No lock is
// taken, and ThreadMain reads the link on the new thread, so set it before Start.
void CKelvarThreadWorker::SetThread(CKelvarThread* pThread)
{
    if (m_pThread && m_pThread != pThread && m_pThread->m_pWorker == this)
        m_pThread->m_pWorker = nullptr;
    m_pThread = pThread;
    if (!pThread)
        return;
    if (pThread->m_pWorker && pThread->m_pWorker != this)
        pThread->m_pWorker->m_pThread = nullptr;
    pThread->m_pWorker = this;
}

CKelvarThread::~CKelvarThread()
{
    if (m_pWorker && m_pWorker->m_pThread == this)
        m_pWorker->m_pThread = nullptr;
}

CKelvarThread* CKelvarThread::Create(uint32_t nStackSize, const char* pName)
{
    return new CKelvarThreadPC(nStackSize, pName);
}

void CKelvarThread::Destroy(CKelvarThread* pThread)
{
    // The virtual destructor reaches CKelvarThreadPC, which joins first; this call therefore
    // blocks until the worker's Run returns.
    delete pThread;
}

void CKelvarThread::SuspendPoint()
{
    // Threads not started through EntryRoutine have no current object and pass straight through.
    if (CKelvarThreadPC* pThread = CKelvarThreadPC::Current())
        pThread->WaitWhileSuspended();
}

// ---------------------------------------------------------------------------------------------------------
// CKelvarThreadPC

CKelvarThreadPC::CKelvarThreadPC(uint32_t nStackSize, const char* pName)
    : m_nStackSize(nStackSize == 0 ? 0 : std::max(nStackSize, kMinStackSize))
{
    const char* pSource = (pName && pName[0]) ? pName : "Kelvar Thread";
    std::strncpy(m_sName, pSource, kNameCapacity - 1);
    // strncpy adds no terminator when it has to cut the name.
    m_sName[kNameCapacity - 1] = '\0';
}

CKelvarThreadPC::~CKelvarThreadPC()
{
    // Must happen here and not in the base destructor: the running thread still uses this object's
    // members and its worker link.
    Stop();
}

CKelvarThreadPC* CKelvarThreadPC::Current()
{
    return t_pCurrentThread;
}

// pthread_create needs a plain function, so the object arrives as the parameter. The thread-local
// pointer is set before the worker runs, so that SuspendPoint works from its first call.
void* CKelvarThreadPC::EntryRoutine(void* pParam)
{
    CKelvarThreadPC* pThis = static_cast<CKelvarThreadPC*>(pParam);
    t_pCurrentThread = pThis;
    pThis->ThreadMain();
    t_pCurrentThread = nullptr;
    return nullptr;
}

void CKelvarThreadPC::ThreadMain()
{
    char sOsName[kOsNameLength + 1];
    // The system name is a shortened copy because pthread_setname_np refuses names that are too
    // long; m_sName keeps the longer form.
    std::strncpy(sOsName, m_sName, kOsNameLength);
    sOsName[kOsNameLength] = '\0';
    pthread_setname_np(pthread_self(), sOsName);
    if (m_pWorker)
        m_pWorker->Run();
}

void CKelvarThreadPC::Start()
{
    // Overwriting the handle of an unjoined thread would lose the means to join it.
    if (m_bHasThread)
        Stop();

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    if (m_nStackSize != 0)
        pthread_attr_setstacksize(&attr, m_nStackSize);
    {
        std::lock_guard<std::mutex> guard(m_suspendLock);
        // A suspension requested after the previous body had ended may still be set; it would hold
        // the new thread at its first SuspendPoint.
        m_bSuspended = false;
    }
    pthread_t handle;
    const int nError = pthread_create(&handle, &attr, &CKelvarThreadPC::EntryRoutine, this);
    if (nError == 0)
    {
        m_nHandle = static_cast<unsigned long>(handle);
        // Set only on success, so that after a failed start Stop, Suspend and Join do nothing.
        m_bHasThread = true;
        ++m_nStartCount;
    }
    else
    {
        char sLine[96];
        std::snprintf(sLine, sizeof(sLine), "\nThread %s could not be started (error %d)\n", m_sName, nError);
        OutputDebugText(sLine);
    }
    pthread_attr_destroy(&attr);
}

void CKelvarThreadPC::Stop()
{
    if (!m_bHasThread)
        return;
    // A suspended thread would stay in SuspendPoint and the join would not return. The worker is
    // not told to end, so a looping one needs RequestStop beforehand.
    Resume();
    Join();
}

// Only raises the flag: the thread keeps running until it reaches its next SuspendPoint.
void CKelvarThreadPC::Suspend()
{
    if (!m_bHasThread)
        return;
    std::lock_guard<std::mutex> guard(m_suspendLock);
    m_bSuspended = true;
}

void CKelvarThreadPC::Resume()
{
    {
        std::lock_guard<std::mutex> guard(m_suspendLock);
        m_bSuspended = false;
    }
    m_suspendWake.notify_all();
}

void CKelvarThreadPC::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> guard(m_suspendLock);
    // The predicate covers spurious wake-ups and returns at once when no suspension is pending.
    m_suspendWake.wait(guard, [this] { return !m_bSuspended; });
}

void CKelvarThreadPC::Join()
{
    if (!m_bHasThread)
        return;
    pthread_join(static_cast<pthread_t>(m_nHandle), nullptr);
    // A handle may be joined once; clearing the flag turns further Join and Stop calls into
    // no-ops.
    m_bHasThread = false;
    m_nHandle = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Events

CKelvarEvent* CKelvarEvent::Create()
{
    return new CKelvarEventPC();
}

bool CKelvarEventPC::Wait()
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The flag is not cleared on the way out, so other waiters and later calls pass too until
    // Reset.
    m_wake.wait(guard, [this] { return m_bSignalled; });
    return true;
}

bool CKelvarEventPC::WaitFor(uint32_t nMilliseconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Yields the state of the flag when the time is up, so 0 milliseconds serves as a poll.
    return m_wake.wait_for(guard, std::chrono::milliseconds(nMilliseconds), [this] { return m_bSignalled; });
}

bool CKelvarEventPC::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bSignalled = true;
    }
    // Wakes everybody, since one Set lets all current waiters through.
    m_wake.notify_all();
    return true;
}

bool CKelvarEventPC::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bSignalled = false;
    return true;
}

bool CKelvarEventPC::IsSet() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bSignalled;
}

// ---------------------------------------------------------------------------------------------------------
// Mutexes

CKelvarMutex* CKelvarMutex::Create()
{
    return new CFastMutexPC();
}

bool CFastMutexPC::Lock()
{
    m_mutex.lock();
    return true;
}

bool CFastMutexPC::Unlock()
{
    m_mutex.unlock();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Semaphores

CKelvarSemaphore* CKelvarSemaphore::Create(int32_t nMaxCount)
{
    return new CKelvarSemaphorePC(nMaxCount);
}

CKelvarSemaphorePC::CKelvarSemaphorePC(int32_t nMaxCount) : m_nMaxCount(nMaxCount) {}

bool CKelvarSemaphorePC::Wait()
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_nMaxCount <= 0)
        return false; // a semaphore that can never be released would wait forever
    // Testing and taking happen under the same lock, so two waiters cannot take the same unit.
    m_wake.wait(guard, [this] { return m_nCount > 0; });
    --m_nCount;
    return true;
}

bool CKelvarSemaphorePC::WaitFor(uint32_t nMilliseconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // No check of the maximum is needed here: with a maximum of 0 the wait simply times out and
    // returns false.
    if (!m_wake.wait_for(guard, std::chrono::milliseconds(nMilliseconds), [this] { return m_nCount > 0; }))
        return false;
    --m_nCount;
    return true;
}

bool CKelvarSemaphorePC::Release()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With a maximum of 2, a third Release without a Wait in between is refused and wakes
        // nobody.
        if (m_nCount >= m_nMaxCount)
            return false;
        ++m_nCount;
    }
    // One added unit can satisfy one waiter, so waking more would be useless.
    m_wake.notify_one();
    return true;
}

// A snapshot: other threads may change the count as soon as the lock is released.
int32_t CKelvarSemaphorePC::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nCount;
}
