#pragma once
// The process-wide display device, as far as the application shell uses it so far: its back-buffer
// size, the full-screen state, leaving full screen before a quit, and the request to return to full
// screen that the window raises when it gets the focus back.
#include <atomic>
#include <cstdint>

class CDisplay
{
public:
    int32_t m_nBackBufferWidth = 0;   // pixels
    int32_t m_nBackBufferHeight = 0;  // pixels
    // Written by the main thread, read by the window thread when the window gets the focus.
    std::atomic<bool> m_bFullScreen{false};
    // Raised by the window thread, taken by the main thread at its next present.
    std::atomic<bool> m_bFullScreenRestoreRequested{false};

    // Leaves full-screen mode (the swap chain goes windowed). Main thread.
    void LeaveFullScreen();
    // Asks for a return to full screen at the next opportunity. Any thread.
    void RequestFullScreenRestore();

    int m_nLeaveFullScreenCalls = 0; // main thread
};

// The display, null until the main game object creates it. Set by the main thread, read by any thread.
CDisplay* GetDisplay();
void SetDisplay(CDisplay* pDisplay);
