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

struct SEglContext
{
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;

    bool Make(bool bDebug, std::string* pReason)
    {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            return *pReason = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)", false;
        m_Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
            return *pReason = "the EGL surfaceless display cannot be opened", false;
        if (!eglBindAPI(EGL_OPENGL_API))
            return *pReason = "EGL does not offer OpenGL", false;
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
        if (!eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return *pReason = "the OpenGL context cannot be made current without a surface", false;
        return true;
    }
    // The display stays initialised: other devices of the process may use it.
    void Release()
    {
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
    auto queue = std::make_shared<SQueue>();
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
            state.m_pWindowContext = &window;
        }
        else
            ok = egl.Make(bDebug, &state.m_sReason);
        if (!ok && state.m_sReason.empty())
            state.m_sReason = "unknown";
        started.set_value(state);
        if (!ok)
        {
            egl.Release();
            return;
        }
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(queue->m_Mutex);
                queue->m_Wake.wait(lock, [&] { return queue->m_bDrop || queue->m_bStop || !queue->m_aJobs.empty(); });
                if (queue->m_bDrop || queue->m_aJobs.empty())
                    break; // dropped, or stopped with nothing left
                job = std::move(queue->m_aJobs.front());
                queue->m_aJobs.pop_front();
            }
            job();
            job = nullptr; // its references go here, still on this thread
        }
        {
            std::lock_guard<std::mutex> lock(queue->m_Mutex);
            queue->m_aJobs.clear();
        }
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
        m_Thread.join();
        if (pReason)
            *pReason = state.m_sReason;
        return false;
    }
    m_pWindowContext = state.m_pWindowContext;
    m_pQueue = std::move(queue);
    return true;
}

void CGlThread::Post(std::function<void()> job)
{
    if (!m_pQueue)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pQueue->m_Mutex);
        m_pQueue->m_aJobs.push_back(std::move(job));
    }
    m_pQueue->m_Wake.notify_one();
}

void CGlThread::Call(const std::function<void()>& job)
{
    if (!m_pQueue)
        return;
    if (OnThread())
        return job();
    std::promise<void> done;
    Post([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void CGlThread::Stop()
{
    if (!m_pQueue)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pQueue->m_Mutex);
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
