#pragma once
// The one implementation of each thread and synchronisation interface, on POSIX threads and the standard
// library. Only platform code and its tests name these classes; everything else uses the Create operations.
#include "platform/process/KelvarThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class CKelvarThreadPC : public CKelvarThread
{
public:
    static constexpr size_t kNameCapacity = 32;     // object name: 31 characters and the terminator
    static constexpr size_t kOsNameLength = 15;     // the OS keeps 15 characters of a thread name
    static constexpr uint32_t kMinStackSize = 256 * 1024; // bytes; smaller requests are raised to it

    CKelvarThreadPC(uint32_t nStackSize, const char* pName);
    ~CKelvarThreadPC() override;

    void ThreadMain() override;
    void Start() override;
    void Stop() override;
    void Suspend() override;
    void Resume() override;
    void Join() override;
    const char* GetName() const override { return m_sName; }
    bool IsStarted() const override { return m_bHasThread; }

    uint32_t GetStackSize() const { return m_nStackSize; }
    // Number of threads this object has created so far.
    uint32_t GetStartCount() const { return m_nStartCount; }

    // The thread object running the calling thread (null on threads not started through this class).
    static CKelvarThreadPC* Current();
    // Blocks while this thread is suspended.
    void WaitWhileSuspended();

private:
    static void* EntryRoutine(void* pParam);

    uint32_t m_nStackSize;           // bytes, 0 = default
    uint32_t m_nStartCount = 0;
    unsigned long m_nHandle = 0;     // the POSIX thread id; valid while m_bHasThread
    bool m_bHasThread = false;       // owned by the thread that starts and stops this object
    char m_sName[kNameCapacity];

    // Suspension gate: m_bSuspended under m_suspendLock.
    std::mutex m_suspendLock;
    std::condition_variable m_suspendWake;
    bool m_bSuspended = false;
};

class CKelvarEventPC : public CKelvarEvent
{
public:
    bool Wait() override;
    bool WaitFor(uint32_t nMilliseconds) override;
    bool Set() override;
    bool Reset() override;
    bool IsSet() const override;

private:
    mutable std::mutex m_lock;       // guards m_bSignalled
    std::condition_variable m_wake;
    bool m_bSignalled = false;
};

class CFastMutexPC : public CKelvarMutex
{
public:
    bool Lock() override;
    bool Unlock() override;

private:
    std::recursive_mutex m_mutex;
};

class CKelvarSemaphorePC : public CKelvarSemaphore
{
public:
    explicit CKelvarSemaphorePC(int32_t nMaxCount);
    bool Wait() override;
    bool WaitFor(uint32_t nMilliseconds) override;
    bool Release() override;
    int32_t GetCount() const;

private:
    mutable std::mutex m_lock;       // guards m_nCount
    std::condition_variable m_wake;
    int32_t m_nCount = 0;
    int32_t m_nMaxCount;
};
