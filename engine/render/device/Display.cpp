// The display device: creation with the driver-type fallback, presenting, full screen, aspect and
// 2D layout modes.
#include "engine/render/device/Display.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/GpuPerformanceQueries.h"
#include "engine/render/device/RenderBitmapDevice.h"
#include "platform/process/CallTrace.h"
#include "platform/render/GpuDevice.h"

#include <cmath>
#include <functional>
#include <thread>

namespace
{
// Atomic because the pointer can be looked up from several threads, and because the destructor
// clears it conditionally in one step.
std::atomic<CDisplay*> s_pDisplay{nullptr};

// Indexed by aspect mode: 0 is 4:3, 1 is 3:2, 2 is 16:9, 3 is 16:10 and 4 is 5:3.
const float kAspectRatios[5] = {1.3333334f, 1.5f, 1.7777778f, 1.6f, 1.6666666f};

// The mask drops the sign bit, so the number is never negative. It stays the same for the life of
// the thread.
int32_t CurrentThreadNumber()
{
    return int32_t(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFF);
}
} // namespace

CDisplay* GetDisplay() { return s_pDisplay.load(); }
void SetDisplay(CDisplay* pDisplay) { s_pDisplay.store(pDisplay); }

float AspectRatioOfMode(int32_t nMode) { return nMode >= 0 && nMode < 5 ? kAspectRatios[nMode] : 0.0f; }

// Picks the mode whose ratio is nearest. 1920x1080 gives 1.778, which differs by 0.444 from mode
// 0, by nothing from mode 2 and by 0.178 from mode 3, so the result is 2. A height of zero or less
// returns mode 0 before the division.
int32_t ChooseAspectMode(int32_t nWidth, int32_t nHeight)
{
    if (nHeight <= 0)
        return 0;
    const float ratio = float(nWidth) / float(nHeight);
    // For modes 1 and 4 the difference is the ratio itself, which for any screen wider than high
    // exceeds the distance to 4:3, 16:9 or 16:10. Such a screen therefore gets mode 0, 2 or 3.
    const float candidates[5] = {4.0f / 3.0f, 0.0f, 16.0f / 9.0f, 1.6f, 0.0f};
    float best = 100000.0f;
    int32_t mode = 0;
    for (int32_t m = 0; m < 5; ++m)
    {
        const float diff = std::fabs(ratio - candidates[m]);
        if (diff < best)
        {
            best = diff;
            mode = m;
        }
    }
    return mode;
}

// Registers the display before it has a device, so code that goes through GetDisplay must still
// check m_pDevice until Create has succeeded.
CDisplay::CDisplay() { SetDisplay(this); }

// Tears down from the users to the owner: caches and context slots first, then the queries and the
// back buffer view, then the swap chain and last the device they were made from.
CDisplay::~CDisplay()
{
    if (m_pDevice)
    {
        // The device layer's caches and the context table point at this device's objects.
        ResetDeviceLayer();
        ResetDeviceContextTable();
        if (GetDisplay() == this)
            InstallRenderBitmapDevice(false);
    }
    delete m_pGpuQueries;
    if (m_pDevice)
        m_pDevice->SetMessageListener(nullptr, nullptr); // objects kept elsewhere may outlive the display
    Gpu::SafeRelease(m_pBackBufferView);
    Gpu::SafeRelease(m_pSwapChain);
    Gpu::SafeRelease(m_pDevice);
    CDisplay* self = this;
    // Clears the global pointer only if it still names this object, so destroying an old display
    // leaves a newer one registered.
    s_pDisplay.compare_exchange_strong(self, nullptr);
}

// Returns 0 on success or an error code. The steps depend on each other: the device comes first,
// then the context slots that GetContext reads, then the back buffer view, and finally the first
// clear and the GPU queries.
int32_t CDisplay::Create(const SDisplayCreateParams& params)
{
    Gpu::SSwapChainDesc desc = params.m_Desc;
    m_nBackBufferWidth = int32_t(desc.m_nWidth);
    m_nBackBufferHeight = int32_t(desc.m_nHeight);
    m_bVerticalSync = params.m_bVerticalSync != 0;
    m_bFullScreenWanted = !desc.m_bWindowed;
    // The swap chain always starts windowed. A wish for full screen is kept as a pending request,
    // which HandleFullScreenToggle carries out later.
    desc.m_bWindowed = true;
    m_bFullScreenRestoreRequested.store(m_bFullScreenWanted);

    static const uint32_t kLevels[3] = {Gpu::e_FeatureLevel11_0, Gpu::e_FeatureLevel10_1, Gpu::e_FeatureLevel10_0};
    static const uint32_t kDrivers[3] = {Gpu::e_DriverHardware, Gpu::e_DriverWarp, Gpu::e_DriverReference};
    Gpu::IContext* immediate = nullptr;
    int32_t hr = Gpu::e_Fail;
    // Tries hardware first, then the software drivers, and stops at the first that works.
    // m_nDriverType is left at the driver tried last, which is the one in use on success.
    for (uint32_t driver : kDrivers)
    {
        m_nDriverType = int32_t(driver);
        hr = Gpu::CreateDeviceAndSwapChain(driver, 0, kLevels, 3, &desc, &m_pSwapChain, &m_pDevice, &m_nFeatureLevel,
                                           &immediate);
        if (hr == Gpu::e_Ok)
            break;
    }
    if (hr != Gpu::e_Ok)
    {
        LogPrintf("CDisplay::Create: no render device could be created (0x%x)", static_cast<unsigned>(hr));
        return hr;
    }
    const Gpu::SDeviceChoiceReport report = Gpu::LastDeviceChoiceReport();
    if (report.m_nDevice == Gpu::e_DeviceOpenGL)
    {
        LogPrintf("Render device: OpenGL (%s)\n", report.m_sRenderer.c_str());
        if (report.m_nContextPlace == Gpu::e_ContextOnWindow)
            LogPrintf("Render device: frames are drawn into the window\n");
        else if (!report.m_sWindowNote.empty())
            LogPrintf("Render device: frames are drawn headless and copied into the window (%s)\n",
                      report.m_sWindowNote.c_str());
        // What the driver reports and the draws it cannot make (a shader without a program, a broken
        // program, a format it has no storage for) go to the log.
        m_pDevice->SetMessageListener(
            [](void*, const Gpu::SDeviceMessage& m) {
                LogPrintf("Render device %s: %s\n", m.m_nSeverity == Gpu::e_MessageError ? "error" : "warning",
                          m.m_sText.c_str());
            },
            nullptr);
    }
    else if (!report.m_sFallbackReason.empty())
        LogPrintf("Render device: the memory device, as OpenGL cannot be used (%s)\n", report.m_sFallbackReason.c_str());
    else
        LogPrintf("Render device: the memory device\n");
    if (params.m_bAssociateWindow)
        m_pSwapChain->MakeWindowAssociation(1);

    DeviceContextTable* table = GetDeviceContextTable();
    DeviceContextSlot* slot = nullptr;
    // The immediate context is filed under the creating thread's number, and m_nImmediateSlot is
    // how GetContext finds it afterwards.
    if (!AcquireContextSlot(table, CurrentThreadNumber(), &m_nImmediateSlot, &slot))
    {
        immediate->Release();
        return Gpu::e_Fail;
    }
    AttachImmediateContext(slot, immediate, 1);
    // Gives up the reference that device creation handed out; from here on the context is reached
    // through its slot.
    immediate->Release();
    // Reserves two further slots for this thread, but only the first one's index is remembered, in
    // m_nSecondarySlot.
    for (int i = 0; i < 2; ++i)
    {
        int32_t index = -1;
        if (!AcquireContextSlot(table, CurrentThreadNumber(), &index, &slot))
            return Gpu::e_Fail;
        InitContextSlot(slot, 2, 1, 1, 1);
        if (i == 0)
            m_nSecondarySlot = index;
    }

    Gpu::ITexture2D* back = nullptr;
    hr = m_pSwapChain->GetBuffer(0, &back);
    if (hr != Gpu::e_Ok)
        return hr;
    hr = m_pDevice->CreateRenderTargetView(back, nullptr, &m_pBackBufferView);
    // GetBuffer handed out a reference of its own, which is returned whether or not the view could
    // be made.
    back->Release();
    if (hr != Gpu::e_Ok)
        return hr;

    Gpu::IContext* ctx = GetContext();
    ctx->OMSetRenderTargets(1, &m_pBackBufferView, nullptr);
    SetViewportDirect(0, 0, m_nBackBufferWidth, m_nBackBufferHeight);
    static const float kClear[4] = {0.0f, 0.125f, 0.3f, 1.0f};
    ctx->ClearRenderTargetView(m_pBackBufferView, kClear);

    SetAspectMode(0);
    SetAspectMode(ChooseAspectMode(m_nBackBufferWidth, m_nBackBufferHeight));
    m_nLayoutMode = 1;
    // Drops the queries of an earlier Create, if there was one; deleting null does nothing.
    delete m_pGpuQueries;
    m_pGpuQueries = new GpuPerformanceQueries();
    m_pGpuQueries->Create(m_pDevice);
    // Render-target bitmaps are made on this device from now on, and binding them reaches it.
    if (GetDisplay() == this)
        InstallRenderBitmapDevice(true);
    return 0;
}

// Null until Create has filled the immediate slot, which is why the frame functions test the
// result before using it.
Gpu::IContext* CDisplay::GetContext() const
{
    DeviceContextTable* table = GetDeviceContextTable();
    if (m_nImmediateSlot < 0 || m_nImmediateSlot >= kContextSlots)
        return nullptr;
    return table->m_aSlots[m_nImmediateSlot].m_pContext;
}

void CDisplay::Present()
{
    // The first argument is the sync interval: 1 waits for the vertical blank, 0 presents at once.
    if (m_pSwapChain)
        m_pSwapChain->Present(m_bVerticalSync ? 1 : 0, 0);
}

// A missing swap chain, a null path and a failed save all end in the same log line and false. The
// null path is replaced in the log because printing a null string is undefined.
bool CDisplay::SaveLastFramePng(const char* sPath) const
{
    if (!m_pSwapChain || !sPath || !m_pSwapChain->SaveFramePng(sPath))
    {
        LogPrintf("The last frame could not be saved as %s\n", sPath ? sPath : "(no path)");
        return false;
    }
    LogPrintf("The last presented frame is saved as %s\n", sPath);
    return true;
}

void CDisplay::BeginFrame()
{
    if (m_pGpuQueries && GetContext())
        m_pGpuQueries->BeginFrame(GetContext());
}

void CDisplay::EndGpuFrame()
{
    if (m_pGpuQueries && GetContext())
        m_pGpuQueries->OnNewFrame(GetContext());
}

// Only leaves a request; the switch happens in the next HandleFullScreenToggle that has key
// states.
void CDisplay::RequestFullScreen()
{
    TraceCall("CDisplay::RequestFullScreenRestore");
    m_bFullScreenRestoreRequested.store(true);
}

// The flag is stored even without a swap chain, so HandleFullScreenToggle has a state to fall back
// on.
void CDisplay::SetFullScreen(bool bFullScreen)
{
    if (m_pSwapChain)
        m_pSwapChain->SetFullscreenState(bFullScreen);
    m_bFullScreen.store(bFullScreen);
}

void CDisplay::LeaveFullScreen()
{
    TraceCall("CDisplay::LeaveFullScreen");
    ++m_nLeaveFullScreenCalls;
    SetFullScreen(false);
}

// Serves a pending restore request, then the key chord. Without key states it returns early and
// the request stays pending.
void CDisplay::HandleFullScreenToggle()
{
    if (!m_pKeyStates)
        return;
    // Reading and clearing in one step means a request is served once, and one stored by another
    // thread at that moment is not lost.
    if (m_bFullScreenRestoreRequested.exchange(false))
        SetFullScreen(true);
    bool modifier = false;
    // Any one of the modifiers is enough. Entries outside 0 to 255 are ignored, so they can mark
    // unused places in the chord.
    for (int m : m_Chord.m_aModifiers)
        modifier |= m >= 0 && m < 256 && m_pKeyStates[m] > 0;
    const int t = m_Chord.m_nToggle;
    // Toggles from the swap chain's own state when there is one, and uses the stored flag only
    // without it.
    if (modifier && t >= 0 && t < 256 && m_pKeyStates[t] != 0)
        SetFullScreen(!(m_pSwapChain ? m_pSwapChain->GetFullscreenState() : m_bFullScreen.load()));
}

// A mode outside 0 to 4 is stored but leaves the previous ratio in place.
void CDisplay::SetAspectMode(int32_t nMode)
{
    m_nAspectMode = nMode;
    if (nMode >= 0 && nMode < 5)
        m_fAspectRatio = kAspectRatios[nMode];
}

// Maps a rectangle from the 640x480 layout space to back buffer pixels. A forced mode of 0 means
// the display's own layout mode; an unknown mode gives an empty rectangle.
SVirtualRect CDisplay::MapVirtualRect(float x, float y, float w, float h, int32_t nForcedLayoutMode) const
{
    const int32_t mode = nForcedLayoutMode ? nForcedLayoutMode : m_nLayoutMode;
    const float W = float(m_nBackBufferWidth), H = float(m_nBackBufferHeight);
    const float sx = W / 640.0f, sy = H / 480.0f;
    // B is the width of a 4:3 picture at full height and k its horizontal scale. At 1920x1080, sx
    // is 3, sy is 2.25, B is 1440 and k is 2.25.
    const float B = H * 4.0f / 3.0f, k = B / 640.0f;
    const float hw = w * 0.5f, hh = h * 0.5f;
    // Positions are scaled about the rectangle's centre: (p + half size) * scale - half size * scale.
    auto pos = [](float p, float half, float scale, float shift) { return (p + half) * scale + shift - half * scale; };
    const bool ratio43 = m_nAspectMode == 0;
    switch (mode)
    {
    // Mode 1 stretches to the whole screen; modes 2, 4 and 5 do the same when the aspect mode is
    // 4:3.
    case 1: return {pos(x, hw, sx, 0), pos(y, hh, sy, 0), w * sx, h * sy};
    case 2:
        if (ratio43)
            return {pos(x, hw, sx, 0), pos(y, hh, sy, 0), w * sx, h * sy};
        // Centres the 4:3 picture: at 1920x1080 the shift is (1920 - 1440) / 2 = 240, so a full
        // 640-wide rectangle covers 240 to 1680.
        return {pos(x, hw, k, (W - B) / 2.0f), pos(y, hh, sy, 0), w * k, h * sy};
    // Positions spread over the full width while widths keep the 4:3 scale: at 1920x1080, x 320
    // with width 64 becomes x 960 with width 144.
    case 3: return {pos(x, hw, sx, 0), pos(y, hh, sy, 0), w * k, h * sy};
    case 4:
        if (ratio43)
            return {pos(x, hw, sx, 0), pos(y, hh, sy, 0), w * sx, h * sy};
        // The 4:3 picture sits at the left edge; mode 5 moves it to the right edge by W - B, 480
        // pixels at 1920x1080.
        return {pos(x, hw, k, 0), pos(y, hh, sy, 0), w * k, h * sy};
    case 5:
        if (ratio43)
            return {pos(x, hw, sx, 0), pos(y, hh, sy, 0), w * sx, h * sy};
        return {pos(x, hw, k, W - B), pos(y, hh, sy, 0), w * k, h * sy};
    // Fills the width and lets the height overflow evenly. At 1920x1080 s2 is 3 and the shift is
    // -180, so a full 480-high rectangle runs from -180 to 1260.
    case 6: {
        const float s2 = B / 480.0f;
        return {pos(x, hw, sx, 0), pos(y, hh, s2, (H - B) * 0.5f), w * sx, h * s2};
    }
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

float CDisplay::GetGpuFrameTimeMs() const { return m_pGpuQueries ? m_pGpuQueries->m_fGpuFrameTime * 1000.0f : 0.0f; }

// A null view means the back buffer and a null colour means all zeros, alpha included.
void CDisplay::ClearRenderTarget(Gpu::IRenderTargetView* pView, const float* pColour)
{
    static const float kZero[4] = {0, 0, 0, 0};
    Gpu::IRenderTargetView* view = pView ? pView : m_pBackBufferView;
    if (Gpu::IContext* ctx = GetCurrentContext(); view && ctx)
        ctx->ClearRenderTargetView(view, pColour ? pColour : kZero);
}

// Unlike the colour clear, a null view has no default here and the call does nothing.
void CDisplay::ClearDepthStencil(Gpu::IDepthStencilView* pView, uint32_t nFlags, float fDepth, uint8_t nStencil)
{
    if (Gpu::IContext* ctx = GetCurrentContext(); pView && ctx)
        ctx->ClearDepthStencilView(pView, nFlags, fDepth, nStencil);
}

// Sends the viewport straight to the context with the full 0 to 1 depth range. The DeviceState
// record is not updated, so SetViewport does not learn of the change.
void CDisplay::SetViewportDirect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    Gpu::IContext* ctx = GetCurrentContext();
    if (!ctx)
        return;
    Gpu::SViewport vp;
    vp.m_fX = float(x);
    vp.m_fY = float(y);
    vp.m_fWidth = float(w);
    vp.m_fHeight = float(h);
    vp.m_fMinDepth = 0.0f;
    vp.m_fMaxDepth = 1.0f;
    ctx->RSSetViewports(1, &vp);
}
