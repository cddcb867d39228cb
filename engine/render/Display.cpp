/*
 * Shares one display pointer and its full-screen flags between threads through atomics, so leaving
 * full screen, requesting its return and replacing the display take no lock.
 */
#include "engine/render/Display.h"

#include "platform/CallTrace.h"

namespace
{
std::atomic<CDisplay*> s_pDisplay{nullptr};
} // namespace

void CDisplay::LeaveFullScreen()
{
    TraceCall("CDisplay::LeaveFullScreen");
    ++m_nLeaveFullScreenCalls;
    m_bFullScreen.store(false);
}

void CDisplay::RequestFullScreenRestore()
{
    TraceCall("CDisplay::RequestFullScreenRestore");
    m_bFullScreenRestoreRequested.store(true);
}

CDisplay* GetDisplay()
{
    return s_pDisplay.load();
}

void SetDisplay(CDisplay* pDisplay)
{
    s_pDisplay.store(pDisplay);
}
