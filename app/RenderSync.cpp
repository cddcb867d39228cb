/*
 * Stores the rendering semaphore and waits on it; without one the wait returns at once.
 */
#include "app/RenderSync.h"

#include "engine/foundation/Thread.h"

namespace
{
CKelvarSemaphore* s_pRenderDone = nullptr; // main thread
} // namespace

CKelvarSemaphore* GetRenderDoneSemaphore()
{
    return s_pRenderDone;
}

void SetRenderDoneSemaphore(CKelvarSemaphore* pSemaphore)
{
    s_pRenderDone = pSemaphore;
}

void WaitForRenderedFrame()
{
    if (s_pRenderDone)
    {
        s_pRenderDone->Wait();
        // Gives back what Wait took.
        s_pRenderDone->Release();
    }
}
