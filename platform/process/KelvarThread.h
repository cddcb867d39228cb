#pragma once
// Threads and synchronisation objects as the engine sees them: small interfaces, one implementation each
// (the *PC classes of KelvarThreadPC.h), made only through the static Create operations.
#include <cstdint>

class CKelvarThread;

// Base of every object a thread runs. A worker and a thread are linked both ways by SetThread.
class CKelvarThreadWorker
{
public:
    virtual ~CKelvarThreadWorker();
    // The thread's body; the thread ends when it returns.
    virtual void Run() = 0;
    // Asks a looping worker to let Run return; workers without a loop do nothing.
    virtual void RequestStop() = 0;

    // Links this worker and the thread (null unlinks); a worker the thread ran before loses its link.
    void SetThread(CKelvarThread* pThread);
    CKelvarThread* GetThread() const { return m_pThread; }

protected:
    friend class CKelvarThread;
    CKelvarThread* m_pThread = nullptr;
};

class CKelvarThread
{
public:
    // A new thread object, not started, no worker. nStackSize is in bytes (0 = the default stack); sizes
    // below a safe minimum are raised to it. pName may be null ("Kelvar Thread"); longer than 31 characters
    // it is cut.
    static CKelvarThread* Create(uint32_t nStackSize, const char* pName);
    // Stops (joins) and deletes the thread object; null is allowed.
    static void Destroy(CKelvarThread* pThread);

    virtual ~CKelvarThread();
    // Runs on the new thread: names it, runs the worker.
    virtual void ThreadMain() = 0;
    // Starts a thread running the worker; a thread still running from an earlier Start is joined first.
    virtual void Start() = 0;
    // Joins the thread (does not ask the worker to end) and forgets it.
    virtual void Stop() = 0;
    // Cooperative: a suspended thread waits in CKelvarThread::SuspendPoint until Resume.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Waits without time limit for the running thread to end (nothing when none runs).
    virtual void Join() = 0;

    virtual const char* GetName() const = 0;
    virtual bool IsStarted() const = 0;

    CKelvarThreadWorker* GetWorker() const { return m_pWorker; }

    // Called by a worker's loop at safe points: blocks while its thread is suspended.
    static void SuspendPoint();

protected:
    friend class CKelvarThreadWorker;
    CKelvarThreadWorker* m_pWorker = nullptr;
};

// Manual-reset event: once Set, every waiter passes until Reset.
class CKelvarEvent
{
public:
    // Manual-reset, not signalled.
    static CKelvarEvent* Create();
    virtual ~CKelvarEvent() = default;
    virtual bool Wait() = 0;
    // Waits at most nMilliseconds; true when signalled.
    virtual bool WaitFor(uint32_t nMilliseconds) = 0;
    virtual bool Set() = 0;
    virtual bool Reset() = 0;
    virtual bool IsSet() const = 0;
};

// Mutex, recursive for the thread that holds it.
class CKelvarMutex
{
public:
    static CKelvarMutex* Create();
    virtual ~CKelvarMutex() = default;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
};

// Holds a CKelvarMutex for a scope; a null mutex is allowed and does nothing.
class CKelvarMutexLock
{
public:
    explicit CKelvarMutexLock(CKelvarMutex* pMutex) : m_pMutex(pMutex) { if (m_pMutex) m_pMutex->Lock(); }
    ~CKelvarMutexLock() { if (m_pMutex) m_pMutex->Unlock(); }
    CKelvarMutexLock(const CKelvarMutexLock&) = delete;
    CKelvarMutexLock& operator=(const CKelvarMutexLock&) = delete;

private:
    CKelvarMutex* m_pMutex;
};

// Counting semaphore: starts at 0, never above the maximum given at creation.
class CKelvarSemaphore
{
public:
    static CKelvarSemaphore* Create(int32_t nMaxCount);
    virtual ~CKelvarSemaphore() = default;
    // Waits without time limit; true when acquired.
    virtual bool Wait() = 0;
    // Waits at most nMilliseconds; true when acquired.
    virtual bool WaitFor(uint32_t nMilliseconds) = 0;
    // Adds one; false (count unchanged) when the count is at its maximum.
    virtual bool Release() = 0;
    virtual bool Ping() { return true; }
};
