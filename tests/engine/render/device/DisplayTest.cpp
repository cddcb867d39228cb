// The display device: creation and its fallbacks, clears and presents, aspect and layout modes,
// viewports and GPU frame timing.
#include "tests/engine/render/RenderTestFixture.h"

#include "engine/render/device/GpuPerformanceQueries.h"
#include "engine/render/frame/views/Viewports.h"
#include "support/RunFolder.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Each block has its own display, destroyed at the closing brace before the next is made. With
// only hardware refused, creation moves on to WARP. With the three drivers refused, it returns the
// error, leaves the reference driver as the last type tried and has no device.
TEST(DisplayCreate, FallsBackToWarpAndReportsTheLastError)
{
    Gpu::ResetDeviceTestHooks();
    {
        // The mask holds one bit per driver type and must be set before Create, which is when
        // drivers are tried.
        Gpu::DeviceTestHooks().m_nRefusedDriverMask = 1u << Gpu::e_DriverHardware;
        CDisplay display;
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 32;
        p.m_Desc.m_nHeight = 32;
        ASSERT_EQ(0, display.Create(p));
        EXPECT_EQ(int32_t(Gpu::e_DriverWarp), display.m_nDriverType);
        EXPECT_EQ(0xb000u, display.m_nFeatureLevel);
        EXPECT_EQ(1u, display.m_pSwapChain->GetWindowAssociation());
        EXPECT_EQ(&display, GetDisplay());
    }
    EXPECT_EQ(nullptr, GetDisplay());
    {
        Gpu::DeviceTestHooks().m_nRefusedDriverMask =
            1u << Gpu::e_DriverHardware | 1u << Gpu::e_DriverWarp | 1u << Gpu::e_DriverReference;
        CDisplay display;
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 32;
        p.m_Desc.m_nHeight = 32;
        EXPECT_EQ(Gpu::e_Unsupported, display.Create(p));
        EXPECT_EQ(int32_t(Gpu::e_DriverReference), display.m_nDriverType);
        EXPECT_EQ(nullptr, display.m_pDevice);
    }
    {
        // Deferred contexts refused: the display still comes up with its immediate context.
        Gpu::ResetDeviceTestHooks();
        Gpu::DeviceTestHooks().m_bFailDeferredContexts = true;
        // Caps the device at level 10.1, so creation has to settle for 0xa100 instead of the
        // 0xb000 seen above.
        Gpu::DeviceTestHooks().m_nMaxFeatureLevel = Gpu::e_FeatureLevel10_1;
        CDisplay display;
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 32;
        p.m_Desc.m_nHeight = 32;
        p.m_Desc.m_bWindowed = false;
        ASSERT_EQ(0, display.Create(p));
        EXPECT_EQ(0xa100u, display.m_nFeatureLevel);
        EXPECT_EQ(nullptr, GetDeviceContextTable()->m_aSlots[display.m_nSecondarySlot].m_pContext);
        EXPECT_TRUE(display.m_bFullScreenWanted);
        EXPECT_FALSE(display.m_pSwapChain->GetFullscreenState()); // starts windowed
        int8_t keys[256] = {};
        display.SetKeyboardStates(keys);
        // No key is down yet, so this switch comes from the wanted flag alone.
        display.HandleFullScreenToggle(); // the pending switch
        EXPECT_TRUE(display.m_pSwapChain->GetFullscreenState());
        // Changed after SetKeyboardStates and still noticed by the next toggle call: the display
        // reads the caller's array and takes no copy, so the array must stay alive while toggles
        // are handled.
        keys[0x38] = 1;
        keys[0x1C] = 1;
        display.HandleFullScreenToggle(); // the chord toggles back
        EXPECT_FALSE(display.m_pSwapChain->GetFullscreenState());
    }
    Gpu::ResetDeviceTestHooks();
}

// A display cannot come up without a context slot. Marking the slots as taken makes Create return
// e_Fail, even though the device hooks refuse nothing.
TEST(DisplayCreate, NoFreeContextSlotFails)
{
    Gpu::ResetDeviceTestHooks();
    DeviceContextTable* table = GetDeviceContextTable();
    for (DeviceContextSlot& s : table->m_aSlots)
        s.m_nAvailable = 0;
    CDisplay display;
    SDisplayCreateParams p;
    p.m_Desc.m_nWidth = 16;
    p.m_Desc.m_nHeight = 16;
    EXPECT_EQ(Gpu::e_Fail, display.Create(p));
    // The table is global; left full, it would make later displays fail as well.
    ResetDeviceContextTable();
}

// These cases share the fixture's ready display. The plain TEST cases above build their own, since
// their hooks must be in place before Create.
class DisplayTest : public RenderFixture
{
};

TEST_F(DisplayTest, ClearsToTheStartColourAndPresents)
{
    m_pDisplay->Present();
    const std::vector<uint32_t>& frame = m_pDisplay->m_pSwapChain->GetFrameImage();
    ASSERT_EQ(64u * 48u, frame.size());
    // Red sits in the lowest byte and channels round to nearest: 0.125 * 255 = 31.875 gives 32,
    // and 0.3 * 255 = 76.5 gives 77.
    const uint32_t expected = 0u | 32u << 8 | 77u << 16 | 255u << 24; // (0, 0.125, 0.3, 1)
    EXPECT_EQ(expected, frame[0]);
    EXPECT_EQ(expected, frame.back());
    // The fixture turns the trace on once the display (and its start clear) is made.
    const std::vector<Gpu::STraceRecord> trace = Dev()->GetTrace();
    ASSERT_EQ(1u, trace.size());
    EXPECT_EQ("Present", trace[0].m_sCall);
    EXPECT_EQ("BackBuffer", trace[0].m_aTargets[0]);
}

TEST_F(DisplayTest, ScreenshotAfterClearDecodesToTheClearColour)
{
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // A null target means the back buffer. The 0.5 in green becomes 127.5 and rounds to the 128
    // checked below.
    m_pDisplay->ClearRenderTarget(nullptr, colour);
    m_pDisplay->Present();
    const testsupport::CTempRunFolder folder;
    const std::string path = folder.File("display_shot.png");
    ASSERT_TRUE(m_pDisplay->m_pSwapChain->SaveFramePng(path.c_str()));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Set after the header is read, because that step fills in the file's own format.
    // PNG_IMAGE_SIZE depends on this value, so it must come before the buffer is sized.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    ASSERT_EQ(64u * 48u * 4u, px.size());
    for (size_t i = 0; i < px.size(); i += 4)
    {
        // Asserts stop at the first wrong pixel, where expectations could report thousands.
        ASSERT_EQ(255, px[i]);
        ASSERT_EQ(128, px[i + 1]);
        ASSERT_EQ(0, px[i + 2]);
        ASSERT_EQ(255, px[i + 3]);
    }
}

TEST(DisplayAspect, ModeFromBackBufferSize)
{
    struct SCase
    {
        int32_t w, h, mode;
    };
    // Width over height decides: 1.25 and 1.33 give mode 0, 1.6 gives mode 3 and 1.78 gives mode
    // 2. Mode 1, with ratio 1.5, is not chosen for these sizes but can be set directly.
    const SCase cases[] = {{1280, 1024, 0}, {1920, 1200, 3}, {1920, 1080, 2}, {1024, 768, 0}, {1280, 720, 2}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.mode, ChooseAspectMode(c.w, c.h)) << c.w << "x" << c.h;
    CDisplay d;
    d.SetAspectMode(1);
    EXPECT_FLOAT_EQ(1.5f, d.m_fAspectRatio);
    d.SetAspectMode(9); // unknown: ratio kept
    EXPECT_FLOAT_EQ(1.5f, d.m_fAspectRatio);
}

TEST(DisplayLayout, VirtualRectangles)
{
    CDisplay d;
    d.m_nBackBufferWidth = 1280;
    d.m_nBackBufferHeight = 720;
    d.SetAspectMode(2);
    d.m_nLayoutMode = 1;
    auto eq = [](SVirtualRect a, SVirtualRect b) {
        return std::fabs(a.m_fX - b.m_fX) < 1e-3f && std::fabs(a.m_fY - b.m_fY) < 1e-3f &&
               std::fabs(a.m_fWidth - b.m_fWidth) < 1e-3f && std::fabs(a.m_fHeight - b.m_fHeight) < 1e-3f;
    };
    // The last argument 0 means the display's own layout mode, here 1, which stretches 640 by 480
    // over the back buffer: x is 320 * 1280 / 640 = 640 and y is 240 * 720 / 480 = 360.
    const SVirtualRect stretch = d.MapVirtualRect(320, 240, 64, 48, 0);
    EXPECT_TRUE(eq(stretch, {640, 360, 128, 72}));
    // Centred 4:3 in 16:9: B = 960, k = 1.5, offset 160.
    EXPECT_TRUE(eq(d.MapVirtualRect(0, 0, 640, 480, 2), {160, 0, 960, 720}));
    // Mode 4 puts the 960 wide picture at the left edge. Mode 5 moves it right by the whole spare
    // width, 1280 - 960 = 320.
    EXPECT_TRUE(eq(d.MapVirtualRect(0, 0, 640, 480, 4), {0, 0, 960, 720}));
    EXPECT_TRUE(eq(d.MapVirtualRect(0, 0, 640, 480, 5), {320, 0, 960, 720}));
    EXPECT_EQ(1, d.m_nLayoutMode); // a forced mode applies to one call
    for (int32_t mode : {0, 7})
    {
        // A layout mode with no mapping yields an empty rectangle and does not fall back to
        // stretching.
        d.m_nLayoutMode = mode;
        EXPECT_TRUE(eq(d.MapVirtualRect(10, 10, 10, 10, 0), {0, 0, 0, 0})) << mode;
    }
    // In aspect mode 0, modes 2, 4 and 5 equal mode 1; mode 3 does not.
    d.m_nBackBufferWidth = 1024;
    d.m_nBackBufferHeight = 768;
    d.m_nBackBufferWidth = 1280; // a 5:4 screen keeps aspect mode 0
    d.m_nBackBufferHeight = 1024;
    d.SetAspectMode(0);
    const SVirtualRect one = d.MapVirtualRect(100, 50, 40, 30, 1);
    for (int32_t mode : {2, 4, 5})
        EXPECT_TRUE(eq(one, d.MapVirtualRect(100, 50, 40, 30, mode))) << mode;
    EXPECT_FALSE(eq(one, d.MapVirtualRect(100, 50, 40, 30, 3)));
}

TEST_F(DisplayTest, ViewportsInPercentOfTheBackBuffer)
{
    // Percentages of 64 by 48: an origin of 50 gives x = 32, and a size of 50 by 50 gives 32 by
    // 24.
    ViewportSetOrigin(1, 50, 0);
    ViewportSetSize(1, 50, 50);
    ViewportActivate(1);
    ViewportSetOrigin(2, 10, 10);
    ViewportSetLink(2, 1);
    float x, y, w, h;
    ViewportGetOrigin(1, &x, &y);
    EXPECT_FLOAT_EQ(32.0f, x);
    ViewportGetSize(1, &w, &h);
    EXPECT_FLOAT_EQ(32.0f, w);
    EXPECT_FLOAT_EQ(24.0f, h);
    int16_t sx, sy;
    ViewportGetOrigin(2, &sx, &sy);
    EXPECT_EQ(6, sx); // trunc(6.4)
    // Adds the origin of the linked viewport 1 to its own: 6.4 + 32 = 38.4 and 4.8 + 0 = 4.8. The
    // plain getter above leaves the link out.
    ViewportGetOriginLinked(2, &x, &y);
    EXPECT_FLOAT_EQ(38.4f, x);
    EXPECT_FLOAT_EQ(4.8f, y);
    // Clears links and active flags, leaving viewport 0 active. Code that needs default rectangles
    // has to set them itself.
    ViewportReset();
    EXPECT_TRUE(ViewportIsActive(0));
    EXPECT_FALSE(ViewportIsActive(1));
    EXPECT_EQ(-1, ViewportGet(2)->m_nLinked);
    EXPECT_FLOAT_EQ(50.0f, ViewportGet(1)->m_fWidth); // rectangles of 1-3 kept
    EXPECT_EQ(nullptr, ViewportGet(4));
}

// Results are read some frames after they are issued, so the first three frames have none to read.
// A frequency of 0 marks that state, and the time stays 0 with it.
TEST_F(DisplayTest, GpuFrameTimeIsZeroUntilTheFourthFrame)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        m_pDisplay->BeginFrame();
        m_pDisplay->EndGpuFrame();
        EXPECT_EQ(0.0f, m_pDisplay->GetGpuFrameTimeMs()) << frame;
        EXPECT_EQ(0u, m_pDisplay->m_pGpuQueries->m_nFrequency);
    }
    m_pDisplay->BeginFrame();
    DrawFullScreenQuad(false); // counted by the pipeline statistics even without shaders
    m_pDisplay->EndGpuFrame();
    // One tick per nanosecond. The time itself varies from run to run, so only its lower bound is
    // checked.
    EXPECT_EQ(1000000000u, m_pDisplay->m_pGpuQueries->m_nFrequency);
    EXPECT_GE(m_pDisplay->GetGpuFrameTimeMs(), 0.0f);
    EXPECT_EQ(4u, m_pDisplay->m_pGpuQueries->m_nFrameCounter);
}

TEST_F(DisplayTest, HeldBackQueryDataIsWaitedFor)
{
    // Query data is held back for two polls, so a reader that asked just once would miss it and
    // leave the frequency at 0.
    Gpu::DeviceTestHooks().m_nQueryHoldPolls = 2;
    GpuPerformanceQueries* q = m_pDisplay->m_pGpuQueries;
    for (int frame = 0; frame < 4; ++frame)
    {
        m_pDisplay->BeginFrame();
        m_pDisplay->EndGpuFrame();
    }
    EXPECT_EQ(1000000000u, q->m_nFrequency);
    // A device that never answers: the wait ends, the frequency is kept.
    Gpu::DeviceTestHooks().m_nQueryHoldPolls = 1000000;
    // Bounds each wait to 2 ms, without which a million polls could stall the test.
    q->m_nMaxWaitMs = 2;
    // Four more frames, enough for queries issued under the new hold to come up for reading.
    for (int frame = 0; frame < 4; ++frame)
    {
        m_pDisplay->BeginFrame();
        m_pDisplay->EndGpuFrame();
    }
    EXPECT_TRUE(DebugSaid("no query result"));
    // A timed-out read leaves the last good frequency in place instead of clearing it.
    EXPECT_EQ(1000000000u, q->m_nFrequency);
}

TEST_F(DisplayTest, LeaveFullScreenGoesWindowed)
{
    m_pDisplay->SetFullScreen(true);
    EXPECT_TRUE(m_pDisplay->m_bFullScreen.load());
    m_pDisplay->LeaveFullScreen();
    // Asks the swap chain itself, so a display that changed only its own flag would fail here.
    EXPECT_FALSE(m_pDisplay->m_pSwapChain->GetFullscreenState());
    EXPECT_EQ(1, m_pDisplay->m_nLeaveFullScreenCalls);
}

} // namespace
