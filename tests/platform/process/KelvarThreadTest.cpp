/*
 * Exercises semaphores, events, mutexes and thread objects with real threads. A thread test wraps
 * a lambda in a worker, links it to a thread with SetThread and calls Start; the lambda then runs
 * on the new thread and leaves its results in the test's locals. Those are captured by reference,
 * so the run must be over, through Join or Destroy, before they go out of scope.
 */
#include "platform/process/KelvarThreadPC.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Runs a function on the thread.
class CFunctionWorker : public CKelvarThreadWorker
{
public:
    template <class F>
    explicit CFunctionWorker(F f) : m_fn(std::move(f)) {}
    void Run() override { m_fn(); }
    // Does nothing, so a body that loops must be ended by the test's own flag.
    void RequestStop() override {}

private:
    std::function<void()> m_fn;
};
} // namespace

TEST(KelvarSemaphore, ReleaseBeyondMaximumFails)
{
    // The count starts at 0 with a maximum of 1: the first Release makes it 1, the second is
    // refused, Wait takes it back to 0, and the timed wait then finds nothing, which leaves room
    // for the last Release.
    std::unique_ptr<CKelvarSemaphore> pSem(CKelvarSemaphore::Create(1));
    EXPECT_TRUE(pSem->Release());
    EXPECT_FALSE(pSem->Release());
    EXPECT_TRUE(pSem->Wait());
    EXPECT_FALSE(pSem->WaitFor(1));
    EXPECT_TRUE(pSem->Release());
}

TEST(KelvarSemaphore, WaitBlocksUntilAnotherThreadReleases)
{
    std::unique_ptr<CKelvarSemaphore> pSem(CKelvarSemaphore::Create(4));
    std::atomic<bool> bReleased{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Set before Release, so that the waiter is sure to see it once Wait returns.
        bReleased = true;
        pSem->Release();
    });
    EXPECT_TRUE(pSem->Wait());
    EXPECT_TRUE(bReleased);
    releaser.join();
}

TEST(KelvarEvent, StaysSignalledForEveryWaiterUntilReset)
{
    std::unique_ptr<CKelvarEvent> pEvent(CKelvarEvent::Create());
    EXPECT_FALSE(pEvent->WaitFor(1));
    std::atomic<int> nPassed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            pEvent->Wait();
            ++nPassed;
        });
    // One Set must let all four through. An event that cleared itself after one waiter would leave
    // the others blocked and the joins hanging.
    EXPECT_TRUE(pEvent->Set());
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(4, nPassed.load());
    // Still signalled: later waits pass at once.
    EXPECT_TRUE(pEvent->WaitFor(0));
    EXPECT_TRUE(pEvent->Wait());
    EXPECT_TRUE(pEvent->Reset());
    EXPECT_FALSE(pEvent->WaitFor(1));
}

TEST(KelvarMutex, IsRecursiveForItsOwner)
{
    std::unique_ptr<CKelvarMutex> pMutex(CKelvarMutex::Create());
    EXPECT_TRUE(pMutex->Lock());
    EXPECT_TRUE(pMutex->Lock());
    std::atomic<bool> bOtherGotIt{false};
    std::thread other([&] {
        CKelvarMutexLock guard(pMutex.get());
        bOtherGotIt = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(bOtherGotIt);
    // Two locks need two unlocks; the other thread can get in only after the second.
    EXPECT_TRUE(pMutex->Unlock());
    EXPECT_TRUE(pMutex->Unlock());
    other.join();
    EXPECT_TRUE(bOtherGotIt);
}

TEST(KelvarThread, NamesAreCutForTheObjectAndTheSystem)
{
    struct SCase
    {
        const char* pName;
        std::string sObject;
        std::string sSystem;
    };
    const std::string s40(40, 'x');
    // Forty x's are cut to 31 for the object and to 15 for the system, since Linux allows 16 bytes
    // with the terminator. Null and empty names both get the default name.
    const SCase aCases[] = {
        {"RenderingThread", "RenderingThread", "RenderingThread"},
        {nullptr, "Kelvar Thread", "Kelvar Thread"},
        {"", "Kelvar Thread", "Kelvar Thread"},
        {s40.c_str(), std::string(31, 'x'), std::string(15, 'x')},
    };
    for (const SCase& c : aCases)
    {
        CKelvarThread* pThread = CKelvarThread::Create(0, c.pName);
        EXPECT_EQ(c.sObject, pThread->GetName());
        char sSystem[64] = {};
        CFunctionWorker worker([&] { pthread_getname_np(pthread_self(), sSystem, sizeof(sSystem)); });
        worker.SetThread(pThread);
        pThread->Start();
        pThread->Join();
        EXPECT_EQ(c.sSystem, sSystem);
        CKelvarThread::Destroy(pThread);
    }
}

TEST(KelvarThread, SmallStacksAreRaisedToTheMinimum)
{
    CKelvarThreadPC thread(1024, "WindowThread");
    EXPECT_EQ(CKelvarThreadPC::kMinStackSize, thread.GetStackSize());
    size_t nActual = 0;
    CFunctionWorker worker([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &nActual);
        pthread_attr_destroy(&attr);
    });
    worker.SetThread(&thread);
    thread.Start();
    thread.Join();
    EXPECT_GE(nActual, size_t(CKelvarThreadPC::kMinStackSize));
    EXPECT_EQ(0u, CKelvarThreadPC(0, nullptr).GetStackSize());
    EXPECT_EQ(1u << 20, CKelvarThreadPC(1u << 20, nullptr).GetStackSize());
}

TEST(KelvarThread, StartTwiceWaitsForTheFirstThread)
{
    std::unique_ptr<CKelvarEvent> pGo(CKelvarEvent::Create());
    std::atomic<int> nRunning{0};
    std::atomic<int> nMaxRunning{0};
    std::atomic<int> nRuns{0};
    CFunctionWorker worker([&] {
        int n = ++nRunning;
        int nMax = nMaxRunning.load();
        // Raises the maximum to n. A failed exchange reloads nMax, so the loop also ends once
        // another run has stored an equal or larger value.
        while (n > nMax && !nMaxRunning.compare_exchange_weak(nMax, n)) {}
        // Only the first run waits. The event stays signalled, so a Set that comes before the Wait
        // is not lost.
        if (nRuns++ == 0)
            pGo->Wait();
        --nRunning;
    });
    CKelvarThread* pThread = CKelvarThread::Create(0, "Twice");
    worker.SetThread(pThread);
    pThread->Start();
    // The second Start blocks until the first run ends; let it go from another thread.
    std::thread opener([&] {
        while (nRuns.load() == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pGo->Set();
    });
    pThread->Start();
    opener.join();
    CKelvarThread::Destroy(pThread);
    // Read after Destroy, so both runs must have ended by then: two in all, never two at once.
    EXPECT_EQ(2, nRuns.load());
    EXPECT_EQ(1, nMaxRunning.load());
}

TEST(KelvarThread, SetThreadRelinksWorkers)
{
    CFunctionWorker first([] {});
    CFunctionWorker second([] {});
    CKelvarThread* pThread = CKelvarThread::Create(0, nullptr);
    first.SetThread(pThread);
    EXPECT_EQ(pThread, first.GetThread());
    EXPECT_EQ(&first, pThread->GetWorker());
    second.SetThread(pThread);
    EXPECT_EQ(nullptr, first.GetThread());
    EXPECT_EQ(&second, pThread->GetWorker());
    // Destroying the thread clears the worker's link to it; the worker itself is a local of the
    // test.
    CKelvarThread::Destroy(pThread);
    EXPECT_EQ(nullptr, second.GetThread());
    CKelvarThread::Destroy(nullptr);
}

TEST(KelvarThread, ThreadWithoutWorkerOrStartIsHarmless)
{
    CKelvarThread* pThread = CKelvarThread::Create(0, "Idle");
    pThread->Join();
    pThread->Suspend();
    pThread->Resume();
    pThread->Stop();
    pThread->Start(); // no worker: the thread ends at once
    pThread->Join();
    EXPECT_FALSE(pThread->IsStarted());
    CKelvarThread::Destroy(pThread);
}

TEST(KelvarThread, SuspendedWorkerWaitsAtItsSuspendPoint)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> nLoops{0};
    CFunctionWorker worker([&] {
        while (!bStop)
        {
            CKelvarThread::SuspendPoint();
            ++nLoops;
            std::this_thread::yield();
        }
    });
    CKelvarThread* pThread = CKelvarThread::Create(0, "Loop");
    worker.SetThread(pThread);
    pThread->Start();
    while (nLoops.load() == 0)
        std::this_thread::yield();
    pThread->Suspend();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int nAtSuspend = nLoops.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Suspension takes hold at SuspendPoint, so a worker already past it when nAtSuspend was read
    // may count once more before it parks.
    EXPECT_LE(nLoops.load(), nAtSuspend + 1);
    // Set before Resume, so the woken worker leaves at its next loop test; a stop request alone
    // would not end this loop.
    bStop = true;
    pThread->Resume();
    CKelvarThread::Destroy(pThread);
}
