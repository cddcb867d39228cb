/*
 * Draws the frames on a worker that takes turns with the main thread through two semaphores. Run
 * waits on start, passes its snapshot to DrawFrame and releases done. DrawSnapshot takes the same
 * path on the caller's thread with the inline flag set. The draw hook is shared by both paths, so
 * it is static rather than kept per worker.
 */
#include "engine/render/frame/handoff/RenderingThread.h"

#include "engine/render/frame/handoff/FrameHandoff.h"

namespace
{
// Set before the rendering thread starts, read by it.
std::atomic<RenderDrawHook> s_pDrawHook{nullptr};
std::atomic<void*> s_pDrawUser{nullptr};
} // namespace

CRenderingThread::CRenderingThread(CKelvarSemaphore* pStart, CKelvarSemaphore* pDone)
    : m_pStart(pStart), m_pDone(pDone)
{
}

void CRenderingThread::SetSuspendHook(RenderSuspendHook pHook, void* pUser)
{
    m_pSuspendHook = pHook;
    m_pSuspendUser = pUser;
}

bool CRenderingThread::CreateSemaphores(CKelvarSemaphore** ppStart, CKelvarSemaphore** ppDone)
{
    CKelvarSemaphore* pStart = CKelvarSemaphore::Create(1);
    CKelvarSemaphore* pDone = CKelvarSemaphore::Create(1);
    if (!pStart || !pDone)
    {
        delete pStart;
        delete pDone;
        *ppStart = *ppDone = nullptr;
        return false;
    }
    pDone->Release();
    pStart->Release();
    // The release and the wait cancel out, so start ends where it began, while done keeps its one
    // release.
    pStart->Wait();
    *ppStart = pStart;
    *ppDone = pDone;
    return true;
}

void CRenderingThread::Run()
{
    while (!m_bStop.load())
    {
        m_pStart->Wait();
        // Checked again after the wait, since the release that follows RequestStop brings no new
        // frame and the old snapshot would be drawn twice.
        if (m_bStop.load())
            break;
        DrawFrame(m_snapshot, false);
        m_nFramesDrawn.fetch_add(1);
        if (m_pSuspendHook)
            m_pSuspendHook(m_pSuspendUser);
        m_pDone->Release();
    }
    // A main thread waiting for the frame must not wait for ever.
    m_pDone->Release();
}

void CRenderingThread::DrawFrame(const SRenderSnapshot& snapshot, bool bInline)
{
    if (RenderDrawHook hook = s_pDrawHook.load())
        hook(snapshot, s_pDrawUser.load());
    // The renderer's frame, once its draw lists exist.
    if (snapshot.pDrawList)
        DrawRenderFrame(bInline, snapshot);
}

void CRenderingThread::DrawSnapshot(const SRenderSnapshot& snapshot)
{
    DrawFrame(snapshot, true);
}

void CRenderingThread::SetDrawHook(RenderDrawHook pHook, void* pUser)
{
    // The user pointer goes first, so a thread that loads the new hook also finds its user.
    s_pDrawUser.store(pUser);
    s_pDrawHook.store(pHook);
}
