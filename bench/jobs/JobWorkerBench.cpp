// Job round trip (queue four empty jobs, wait for all) on the job workers, against the same pattern on
// plain std::thread workers with one mutex and two condition variables. The job workers should reach at
// least half the reference rate.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/foundation/threads/JobWorker.h"
#include "engine/foundation/memory/MixedAllocator.h"

namespace
{
// Each round trip queues four jobs that do nothing, so the time measured is that of queueing,
// waking workers and waiting for them. The plain pool keeps its queue, pending count and stop flag
// under one mutex: Add raises the count, a worker lowers it once the job has run, and WaitAll
// sleeps until it is zero.
void EmptyJob(void*, SJob*) {}

void JobWorkerRoundTrip(benchmark::State& state)
{
    MorvaEngine::CreateFrameArena(1 << 20, 1);
    CJobManager manager(4);
    manager.WaitAll();
    int nFrame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            manager.AddJob(EmptyJob, nullptr, 0, -1, "empty");
        manager.WaitAll();
        // Reset comes after WaitAll, when the queued jobs are done. It runs once per 1024 round
        // trips, or 4096 jobs, which spreads its cost thinly.
        if (++nFrame % 1024 == 0)
            MorvaEngine::GetFrameArena()->Reset();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(JobWorkerRoundTrip)->UseRealTime();

// Reference: four std::thread workers over a locked queue.
class CReferencePool
{
public:
    CReferencePool()
    {
        for (int i = 0; i < 4; ++i)
            m_aThreads.emplace_back([this] { Loop(); });
    }
    // The flag is set under the lock so that a worker about to sleep can't miss the wake-up.
    // Joining comes before the mutex and queue are destroyed.
    ~CReferencePool()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_aThreads)
            t.join();
    }
    void Add(void (*pFunction)())
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(pFunction);
            ++m_nPending;
        }
        m_work.notify_one();
    }
    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [this] { return m_nPending == 0; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;)
        {
            m_work.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            // Woken with nothing queued means stop, so jobs still waiting at shutdown are run
            // first.
            if (m_queue.empty())
                return;
            void (*pFunction)() = m_queue.front();
            m_queue.pop_front();
            // Jobs run without the lock, or the four workers would take turns.
            lock.unlock();
            pFunction();
            lock.lock();
            if (--m_nPending == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work, m_idle;
    std::deque<void (*)()> m_queue;
    // Jobs queued or still running, so an empty queue alone doesn't release WaitAll.
    int m_nPending = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_aThreads;
};

void ReferenceRoundTrip(benchmark::State& state)
{
    CReferencePool pool;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            pool.Add([] {});
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(ReferenceRoundTrip)->UseRealTime();
}
