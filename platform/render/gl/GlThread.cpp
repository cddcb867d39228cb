// The OpenGL context thread: EGL display and context on Mesa's surfaceless platform, and the job queue.
#include "platform/render/gl/GlThread_local.h"

#include "platform/render/gl/GlWindowContext_local.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <pthread.h>

#include <future>

namespace Gpu
{
namespace
{

// Keeps an OpenGL context on a thread of its own and feeds it jobs through a fixed ring. Start
// makes the context on the new thread, on the window if it can and else through surfaceless EGL,
// and waits for the outcome. PostRecord then fills ring slots and returns tickets, RunJobs runs
// the slots in order, and WaitFor sleeps until a ticket is done. Two counts under the queue's
// mutex tie the sides together: m_nPosted minus m_nDone is the number of jobs pending, and a count
// modulo kRingJobs is its slot. Posting needs a successful Start first.
struct SEglContext
{
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;

    // Must run on the thread that will draw, since a context is current per thread. Each failure
    // sets the reason and yields false through the comma operator; whatever was made by then is
    // left for Release.
    bool Make(bool bDebug, std::string* pReason)
    {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            return *pReason = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)", false;
        m_Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
            return *pReason = "the EGL surfaceless display cannot be opened", false;
        // The bound API is per-thread and starts as OpenGL ES, so this has to come before the
        // context is created.
        if (!eglBindAPI(EGL_OPENGL_API))
            return *pReason = "EGL does not offer OpenGL", false;
        // Unless told otherwise, EGL looks for configurations that can draw to windows, which a
        // surfaceless display has no use for.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_Display, configAttributes, &config, 1, &count) || count < 1)
            return *pReason = "EGL has no configuration for OpenGL", false;
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_CONTEXT_OPENGL_DEBUG, bDebug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
        m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_Context == EGL_NO_CONTEXT)
            return *pReason = "no OpenGL 4.5 core context can be made", false;
        // Without a surface there is no default framebuffer to draw to: drawing must go to
        // framebuffer objects.
        if (!eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return *pReason = "the OpenGL context cannot be made current without a surface", false;
        return true;
    }
    // The display stays initialised: other devices of the process may use it.
    void Release()
    {
        // The test lets Release follow a Make that failed early. The context is unbound first
        // because EGL puts off destroying one that is still current.
        if (m_Context != EGL_NO_CONTEXT)
        {
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_Display, m_Context);
            m_Context = EGL_NO_CONTEXT;
        }
        eglReleaseThread();
    }
};

} // namespace

bool CGlThread::Start(bool bDebug, void* pWindow, std::string* pReason, std::string* pWindowNote)
{
    struct SStarted
    {
        std::string m_sReason, m_sWindowNote;
        CGlWindowContext* m_pWindowContext = nullptr;
    };
    // Shared with the thread, because a Stop called on that thread drops this object's reference
    // while RunJobs is still using the queue.
    auto queue = std::make_shared<SQueue>();
    queue->m_aRing.resize(kRingJobs);
    std::promise<SStarted> started;
    std::future<SStarted> result = started.get_future();
    m_Thread = std::thread([queue, bDebug, pWindow, started = std::move(started)]() mutable {
        pthread_setname_np(pthread_self(), "GLDevice");
        CGlWindowContext window;
        SEglContext egl;
        SStarted state;
        bool ok = false;
        if (pWindow && window.Make(pWindow, bDebug, &state.m_sWindowNote))
        {
            ok = true;
            // Points at a local of the thread's function, so it is valid only until the thread
            // ends; Stop clears the copy kept in the object.
            state.m_pWindowContext = &window;
        }
        else
            ok = egl.Make(bDebug, &state.m_sReason);
        // Start takes an empty reason as success, so a failure must always carry some text.
        if (!ok && state.m_sReason.empty())
            state.m_sReason = "unknown";
        started.set_value(state);
        if (!ok)
        {
            egl.Release();
            return;
        }
        RunJobs(*queue);
        if (window.IsMade())
            window.Release();
        else
            egl.Release();
    });
    m_Id = m_Thread.get_id();
    const SStarted state = result.get();
    if (pWindowNote)
        *pWindowNote = state.m_sWindowNote;
    if (!state.m_sReason.empty())
    {
        // The thread returns by itself after a failure, but a std::thread still joinable when
        // destroyed would end the process.
        m_Thread.join();
        if (pReason)
            *pReason = state.m_sReason;
        return false;
    }
    m_pWindowContext = state.m_pWindowContext;
    m_pQueue = std::move(queue);
    return true;
}

// The lock is held except while a job runs or is destroyed, so others can post meanwhile.
void CGlThread::RunJobs(SQueue& q)
{
    std::unique_lock<std::mutex> lock(q.m_Mutex);
    for (;;)
    {
        // A stop alone does not end the loop while jobs are pending: with 5 posted and 3 done, the
        // last two still run. A drop ends it at once.
        q.m_Wake.wait(lock, [&] { return q.m_bDrop || q.m_bStop || q.m_nDone != q.m_nPosted; });
        if (q.m_bDrop || q.m_nDone == q.m_nPosted)
            break; // dropped, or stopped with nothing left
        // The record stays the thread's until m_nDone passes it: posters write only past it.
        SJob& job = q.m_aRing[size_t(q.m_nDone % kRingJobs)];
        lock.unlock();
        job.m_pfnRun(job.m_aBytes);
        job.m_pfnDestroy(job.m_aBytes); // its references go here, still on this thread
        lock.lock();
        // Counted only after the job is destroyed, so a finished ticket also means its references
        // are gone and its slot can be reused.
        ++q.m_nDone;
        // Wakes all, as posters facing a full ring and callers of WaitFor sleep on the same
        // condition.
        q.m_Freed.notify_all();
    }
    // Dropped: the jobs left go unrun (what they hold is let go on this thread, the lock not held).
    q.m_bEnded = true;
    while (q.m_nDone != q.m_nPosted)
    {
        SJob& job = q.m_aRing[size_t(q.m_nDone % kRingJobs)];
        lock.unlock();
        job.m_pfnDestroy(job.m_aBytes);
        lock.lock();
        ++q.m_nDone;
    }
    q.m_Freed.notify_all();
}

// pfnPlace runs under the queue's mutex, so it must not post or wait here. With a ring of 4 and 6
// jobs posted, the next goes into slot 2 and gets ticket 7.
uint64_t CGlThread::PostRecord(void (*pfnRun)(void*), void (*pfnDestroy)(void*), void (*pfnPlace)(void*, void*),
                               void* pJob)
{
    SQueue& q = *m_pQueue;
    uint64_t ticket = 0;
    {
        std::unique_lock<std::mutex> lock(q.m_Mutex);
        // A full ring holds the poster back until a job finishes, so pending work is bounded.
        q.m_Freed.wait(lock, [&] { return q.m_bEnded || q.m_nPosted - q.m_nDone < kRingJobs; });
        if (q.m_bEnded)
            return 0; // the thread has gone: nothing runs the job
        SJob& job = q.m_aRing[size_t(q.m_nPosted % kRingJobs)];
        pfnPlace(job.m_aBytes, pJob);
        job.m_pfnRun = pfnRun;
        job.m_pfnDestroy = pfnDestroy;
        // Counting before returning keeps tickets above 0, which WaitFor treats as nothing to wait
        // for.
        ticket = ++q.m_nPosted;
    }
    q.m_Wake.notify_one();
    return ticket;
}

// Also returns once the thread has ended, so after a drop it does not prove the job ran. A job
// must not wait for its own ticket, which is counted only after it returns.
void CGlThread::WaitFor(uint64_t ticket)
{
    if (!m_pQueue || ticket == 0)
        return;
    SQueue& q = *m_pQueue;
    std::unique_lock<std::mutex> lock(q.m_Mutex);
    q.m_Freed.wait(lock, [&] { return q.m_bEnded || q.m_nDone >= ticket; });
}

void CGlThread::Stop()
{
    if (!m_pQueue)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pQueue->m_Mutex);
        // A thread cannot join itself, so a Stop from inside a job drops the rest and detaches;
        // from elsewhere the pending jobs run first and the caller waits for them.
        if (OnThread())
            m_pQueue->m_bDrop = true;
        else
            m_pQueue->m_bStop = true;
    }
    m_pQueue->m_Wake.notify_one();
    if (OnThread())
        m_Thread.detach();
    else
        m_Thread.join();
    m_pQueue.reset();
    m_pWindowContext = nullptr;
}

} // namespace Gpu
