#pragma once
// CSaveWriter: the save files' writes, run behind the frame on the "SaveWriter" thread. The save manager
// builds and enciphers a save on the calling thread (the saved objects are read there) and posts the
// durable write, the backup copy and the history copy as one job; the jobs run one after another in the
// order they were posted. Whoever reads, lists or deletes a save file first waits for the posted writes
// (Drain), so a file is never read half-way through its replacement and never older than the last save.
//
// Until Start (and after Stop) a posted job runs at once on the caller's thread. Post, Drain and Stop are
// called under the save manager's lock; the queue has its own lock (m_QueueLock), which a job never holds.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/foundation/threads/Thread.h"

class CSaveWriter final : public CKelvarThreadWorker
{
public:
    using Job = std::function<void()>;
    static constexpr const char* kThreadName = "SaveWriter";
    static constexpr uint32_t kStackBytes = 256u << 10;

    CSaveWriter() = default;
    ~CSaveWriter() override;
    CSaveWriter(const CSaveWriter&) = delete;
    CSaveWriter& operator=(const CSaveWriter&) = delete;

    // Starts the writer thread; true when it runs (also when it already ran).
    bool Start();
    // Runs every posted job, then ends the thread; later jobs run on the caller's thread again.
    void Stop();
    bool IsRunning() const;
    // Queues the job for the writer thread, or runs it at once when the thread does not run.
    void Post(Job job);
    // Returns once every job posted before the call has run.
    void Drain();
    // Jobs posted and not finished yet.
    int32_t GetPendingCount() const;

    // CKelvarThreadWorker: the writer loop.
    void Run() override;
    void RequestStop() override;

private:
    mutable std::mutex m_QueueLock;
    std::condition_variable m_Wake; // a job arrived or the loop is asked to end
    std::condition_variable m_Idle; // the queue ran empty
    std::deque<Job> m_Jobs;         // under m_QueueLock
    bool m_bRunningJob = false;     // under m_QueueLock
    bool m_bStopRequested = false;  // under m_QueueLock
    bool m_bRunning = false;        // under m_QueueLock
    CKelvarThread* m_pThread = nullptr; // the caller's side only (Start, Stop)
};
