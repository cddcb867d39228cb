// The thread that owns an OpenGL context: the only thread that makes OpenGL calls for its device, running
// the work handed to it in the order it was posted. The context is made on the device's window when one is
// given and OpenGL can be had there, else headless.
//
// Work goes to the thread through a ring of fixed records made once at the start: each record keeps its
// job (a callable of at most kJobBytes) in place, so posting allocates nothing. A poster finding the ring
// full waits for the thread to free a record. Each post has a ticket (its place in the order), which a
// caller can wait for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Gpu
{

class CGlWindowContext;

class CGlThread
{
public:
    CGlThread() = default;
    CGlThread(const CGlThread&) = delete;
    CGlThread& operator=(const CGlThread&) = delete;
    ~CGlThread() { Stop(); }

    // Starts the thread, which makes an OpenGL 4.5 core context (a debug context when bDebug) and keeps it
    // current: on pWindow (an SDL window) when given, else, or when the window cannot have one (pWindowNote
    // then says why), through EGL on Mesa's surfaceless platform. False with the reason when neither can be
    // made.
    bool Start(bool bDebug, void* pWindow, std::string* pReason, std::string* pWindowNote);
    // Runs the job on the thread after the jobs posted before it; its ticket (0 when the thread is not
    // running). Posted from the thread itself (an object let go by a job), the job runs at once.
    template <class F> uint64_t Post(F&& job);
    // Posts the job and waits until it has run (at once on the thread itself).
    template <class F> void Call(F&& job);
    // Waits until the job of the ticket has run (or been dropped).
    void WaitFor(uint64_t ticket);
    // Runs what is posted, releases the context and ends the thread. Called on the thread itself (the last
    // object of the device released by a job), the jobs left are dropped and the thread ends after this one.
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == m_Id; }
    // The context made on the window; null when headless. Used on the thread only.
    CGlWindowContext* WindowContext() const { return m_pWindowContext; }

    static constexpr size_t kJobBytes = 2560; // the largest job: a draw with its whole pipeline state
    static constexpr uint32_t kRingJobs = 512;

private:
    // One record of the ring: a job kept in place, with what runs it and what destroys it.
    struct SJob
    {
        alignas(std::max_align_t) unsigned char m_aBytes[kJobBytes];
        void (*m_pfnRun)(void*) = nullptr;
        void (*m_pfnDestroy)(void*) = nullptr;
    };
    // Shared with the thread, which may outlive this object when stopped from inside. Posters write the
    // record at m_nPosted, the thread runs the one at m_nDone; both counters and the flags are guarded by
    // m_Mutex, a record by its place between them.
    struct SQueue
    {
        std::mutex m_Mutex;
        std::condition_variable m_Wake;  // the thread: a job was posted, or a stop
        std::condition_variable m_Freed; // posters and waiters: a job ran
        std::vector<SJob> m_aRing;
        uint64_t m_nPosted = 0, m_nDone = 0;
        bool m_bStop = false, m_bDrop = false, m_bEnded = false;
    };
    // Runs the queue on the thread until stopped; then destroys what is left unrun.
    static void RunJobs(SQueue& q);
    uint64_t PostRecord(void (*pfnRun)(void*), void (*pfnDestroy)(void*), void (*pfnPlace)(void*, void*), void* pJob);

    std::shared_ptr<SQueue> m_pQueue;
    std::thread m_Thread;
    std::thread::id m_Id;
    CGlWindowContext* m_pWindowContext = nullptr; // lives on the thread; set before Start returns
};

template <class F> uint64_t CGlThread::Post(F&& job)
{
    using Job = std::decay_t<F>;
    static_assert(sizeof(Job) <= kJobBytes && alignof(Job) <= alignof(std::max_align_t), "a job too large for its record");
    if (!m_pQueue)
        return 0;
    if (OnThread())
    {
        job();
        return 0;
    }
    return PostRecord([](void* p) { (*static_cast<Job*>(p))(); }, [](void* p) { static_cast<Job*>(p)->~Job(); },
                      [](void* pTo, void* pFrom) { new (pTo) Job(std::forward<F>(*static_cast<Job*>(pFrom))); },
                      const_cast<void*>(static_cast<const void*>(&job)));
}

template <class F> void CGlThread::Call(F&& job)
{
    if (!m_pQueue)
        return;
    if (OnThread())
        return (void)job();
    WaitFor(Post([&job] { job(); }));
}

} // namespace Gpu
