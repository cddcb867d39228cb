// The thread that owns an OpenGL context: the only thread that makes OpenGL calls for its device, running
// the work handed to it in the order it was posted. The context is made on the device's window when one is
// given and OpenGL can be had there, else headless.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    // Runs the job on the thread after the jobs posted before it.
    void Post(std::function<void()> job);
    // Posts the job and waits until it has run.
    void Call(const std::function<void()>& job);
    // Runs what is posted, releases the context and ends the thread. Called on the thread itself (the last
    // object of the device released by a job), the jobs left are dropped and the thread ends after this one.
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == m_Id; }
    // The context made on the window; null when headless. Used on the thread only.
    CGlWindowContext* WindowContext() const { return m_pWindowContext; }

private:
    // Shared with the thread, which may outlive this object when stopped from inside.
    struct SQueue
    {
        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        std::deque<std::function<void()>> m_aJobs;
        bool m_bStop = false, m_bDrop = false;
    };
    std::shared_ptr<SQueue> m_pQueue;
    std::thread m_Thread;
    std::thread::id m_Id;
    CGlWindowContext* m_pWindowContext = nullptr; // lives on the thread; set before Start returns
};

} // namespace Gpu
