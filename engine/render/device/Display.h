#pragma once
// The display device: owns the render device, the swap chain and the back buffer, chooses the screen's
// aspect mode, presents, switches between windowed and full screen, and maps rectangles of the 640 x 480
// virtual 2D screen to pixels by a 2D layout mode.
//
// One process-wide instance, reached through GetDisplay(); its constructor makes it the display. Created
// by the main game object before any other renderer object. Present and the full-screen handling run on
// the game (or loading) thread while the rendering thread is idle; the window thread only raises the
// full-screen request and reads the full-screen state (both atomics).
#include <atomic>
#include <cstdint>

#include "platform/render/GpuTypes.h"

namespace Gpu
{
class IDevice;
class ISwapChain;
class IRenderTargetView;
class IDepthStencilView;
class IContext;
} // namespace Gpu

class GpuPerformanceQueries;

// What the display step of the start-up passes to CDisplay::Create.
struct SDisplayCreateParams
{
    Gpu::SSwapChainDesc m_Desc;   // width, height, 60/1, format 28, 1 sample, usage 0x20, 1 buffer, window,
                                  // windowed flag, discard, flags 2
    uint8_t m_bVerticalSync = 0;
    uint8_t m_bAssociateWindow = 1;
};

struct SVirtualRect
{
    float m_fX, m_fY, m_fWidth, m_fHeight;
};

// The keyboard chord that toggles full screen: any of three modifiers (state > 0) with the toggle key
// (state != 0), as indices into the keyboard device's key-state table.
struct SFullScreenChord
{
    int m_aModifiers[3] = {0x38, 0xB8, 0x1D}; // left alt, right alt, left control
    int m_nToggle = 0x1C;                     // return
};

class CDisplay
{
public:
    CDisplay();  // becomes the display
    ~CDisplay(); // releases the device objects; stops being the display

    // 0 on success; else the error of the last failing device creation, of the back-buffer access or of
    // the render-target view, or 0x80004005 when no context slot is free.
    int32_t Create(const SDisplayCreateParams& params);

    void Present();
    // Writes the last presented frame as a PNG; false (and a log line) when it cannot.
    bool SaveLastFramePng(const char* sPath) const;
    void BeginFrame();   // begins the frame's GPU timing on the immediate context
    void EndGpuFrame();  // ends it (GpuPerformanceQueries::OnNewFrame)

    // Asks for full screen at the next HandleFullScreenToggle. Any thread.
    void RequestFullScreen();
    void RequestFullScreenRestore() { RequestFullScreen(); }
    // The swap chain's full-screen state. Main thread.
    void SetFullScreen(bool bFullScreen);
    // Leaves full screen before a quit (SetFullScreen(false), counted). Main thread.
    void LeaveFullScreen();
    // Every frame: takes a pending request, then toggles on the keyboard chord. Nothing without a keyboard.
    void HandleFullScreenToggle();
    // The keyboard device's key states (256 signed bytes), null for none.
    void SetKeyboardStates(const int8_t* pStates) { m_pKeyStates = pStates; }

    void SetAspectMode(int32_t nMode);
    // The virtual rectangle in pixels; a forced layout mode (non-zero) replaces the display's for this call.
    SVirtualRect MapVirtualRect(float x, float y, float w, float h, int32_t nForcedLayoutMode) const;
    float GetGpuFrameTimeMs() const;

    // These three act on the calling thread's context (GetCurrentContext): a thread recording a level
    // load sends them to its deferred context. View or null for the back buffer; colour or null for zero.
    void ClearRenderTarget(Gpu::IRenderTargetView* pView, const float* pColour);
    void ClearDepthStencil(Gpu::IDepthStencilView* pView, uint32_t nFlags, float fDepth, uint8_t nStencil);
    // One viewport, depth 0 to 1.
    void SetViewportDirect(int32_t x, int32_t y, int32_t w, int32_t h);

    Gpu::IContext* GetContext() const; // the immediate context

    int32_t m_nBackBufferWidth = 0;   // pixels
    int32_t m_nBackBufferHeight = 0;  // pixels
    int32_t m_nAspectMode = 0;        // 0 4:3, 1 3:2, 2 16:9, 3 16:10, 4 5:3
    float m_fAspectRatio = 1.3333334f;
    int32_t m_nLayoutMode = 1;        // 2D layout mode 1-6
    int32_t m_nDriverType = 3;        // the driver type being tried
    uint32_t m_nFeatureLevel = 0xb000;
    Gpu::IDevice* m_pDevice = nullptr;
    bool m_bVerticalSync = false;
    bool m_bFullScreenWanted = false;
    // The full-screen state: written by the main thread, read by the window thread.
    std::atomic<bool> m_bFullScreen{false};
    // The pending full-screen switch: raised by any thread, taken by the main thread.
    std::atomic<bool> m_bFullScreenRestoreRequested{false};
    Gpu::IRenderTargetView* m_pBackBufferView = nullptr;
    int32_t m_nImmediateSlot = -1;
    int32_t m_nSecondarySlot = -1;
    Gpu::ISwapChain* m_pSwapChain = nullptr;
    GpuPerformanceQueries* m_pGpuQueries = nullptr;
    SFullScreenChord m_Chord;
    int m_nLeaveFullScreenCalls = 0; // main thread

private:
    const int8_t* m_pKeyStates = nullptr;
};

// The display, null until one is constructed. Set by the main thread, read by any thread.
CDisplay* GetDisplay();
void SetDisplay(CDisplay* pDisplay);

// The aspect ratio of a mode (the table of CDisplay::SetAspectMode), 0 for another value.
float AspectRatioOfMode(int32_t nMode);
// The mode Create picks for a back-buffer size.
int32_t ChooseAspectMode(int32_t nWidth, int32_t nHeight);
