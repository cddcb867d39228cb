#include "engine/render/RenderingThread.h"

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

void CRenderingThread::Run()
{
    while (!m_bStop.load())
    {
        m_pStart->Wait();
        if (m_bStop.load())
            break;
        DrawSnapshot(m_snapshot);
        m_nFramesDrawn.fetch_add(1);
        if (m_pSuspendHook)
            m_pSuspendHook(m_pSuspendUser);
        m_pDone->Release();
    }
    // A main thread waiting for the frame must not wait for ever.
    m_pDone->Release();
}

void CRenderingThread::DrawSnapshot(const SRenderSnapshot& snapshot)
{
    if (RenderDrawHook hook = s_pDrawHook.load())
        hook(snapshot, s_pDrawUser.load());
}

void CRenderingThread::SetDrawHook(RenderDrawHook pHook, void* pUser)
{
    s_pDrawUser.store(pUser);
    s_pDrawHook.store(pHook);
}
