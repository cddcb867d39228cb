/*
 * Runs posted jobs one at a time on a single thread, in the order they came. Post adds to a queue
 * and wakes Run, which takes jobs out and calls them with the queue unlocked; Drain waits for the
 * moment when the queue is empty and no job is in progress. Stopping lets the loop finish the
 * queue before the thread is joined.
 */
#include "online/account/SaveWriter.h"

#include "engine/foundation/debug/Log.h"

CSaveWriter::~CSaveWriter()
{
    Stop();
}

bool CSaveWriter::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_bRunning)
            return true;
        // Cleared before the thread starts, or Run could see the stop request of an earlier round
        // and end at once.
        m_bStopRequested = false;
        m_bRunning = true;
    }
    m_pThread = CKelvarThread::Create(kStackBytes, kThreadName);
    if (!m_pThread)
    {
        LogPrintf("SaveWriter: the writer thread cannot be made, saves are written on the frame\n");
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_bRunning = false;
        return false;
    }
    SetThread(m_pThread);
    m_pThread->Start();
    return true;
}

void CSaveWriter::Stop()
{
    if (!m_pThread)
        return;
    RequestStop();
    m_pThread->Join();
    CKelvarThread* pThread = m_pThread;
    m_pThread = nullptr;
    SetThread(nullptr);
    CKelvarThread::Destroy(pThread);
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_bRunning = false;
}

bool CSaveWriter::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return m_bRunning && !m_bStopRequested;
}

void CSaveWriter::Post(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_bRunning && !m_bStopRequested)
        {
            m_Jobs.push_back(std::move(job));
            m_Wake.notify_one();
            return;
        }
    }
    job();
}

void CSaveWriter::Drain()
{
    // A job must not call this: its own m_bRunningJob would keep the wait from ending.
    std::unique_lock<std::mutex> lock(m_QueueLock);
    m_Idle.wait(lock, [this] { return m_Jobs.empty() && !m_bRunningJob; });
}

int32_t CSaveWriter::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return static_cast<int32_t>(m_Jobs.size()) + (m_bRunningJob ? 1 : 0);
}

void CSaveWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_QueueLock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return !m_Jobs.empty() || m_bStopRequested; });
        // Every posted job runs before the loop ends: a save posted before the stop still reaches its file.
        if (m_Jobs.empty())
            break;
        Job job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        // Raised before the lock is released: the queue may now be empty while this job is still
        // writing, and Drain must not return yet.
        m_bRunningJob = true;
        lock.unlock();
        job();
        // Frees what the job captured, such as a save's bytes, before the lock is taken again.
        job = nullptr;
        lock.lock();
        m_bRunningJob = false;
        if (m_Jobs.empty())
            m_Idle.notify_all();
    }
    m_Idle.notify_all();
}

void CSaveWriter::RequestStop()
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_bStopRequested = true;
    m_Wake.notify_one();
}
