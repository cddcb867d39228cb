// The OpenGL device on a window: where its context goes, frames copied into the window by the GPU, and the
// headless fallback when the window cannot take a context.
//
// A window on a real display cannot be made here; SDL's offscreen driver makes OpenGL windows (EGL
// surfaces without a display), which these tests use to reach the same code. Set ROOKFIELD_SKIP_GL_TESTS=1
// to skip them on a machine without OpenGL.
#include "platform/window/WindowPC.h"
#include "platform/render/GpuDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u; // bytes R, G, B, A

TEST(GlContextPlace, GoesOnTheWindowOnlyWhereThereIsADisplay)
{
    const struct
    {
        const char* m_sDriver;
        bool m_bWindow, m_bWithoutDisplay;
        uint32_t m_nPlace;
    } kCases[] = {
        {"x11", true, false, e_ContextOnWindow},      {"wayland", true, false, e_ContextOnWindow},
        {"KMSDRM", true, false, e_ContextOnWindow},   {"x11", false, false, e_ContextHeadless},
        {"dummy", true, false, e_ContextHeadless},    {"offscreen", true, false, e_ContextHeadless},
        {"DUMMY", true, false, e_ContextHeadless},    {nullptr, true, false, e_ContextHeadless},
        {"", true, false, e_ContextHeadless},         {"offscreen", true, true, e_ContextOnWindow},
        {"offscreen", false, true, e_ContextHeadless},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ChooseContextPlace(c.m_sDriver, c.m_bWindow, c.m_bWithoutDisplay), c.m_nPlace)
            << (c.m_sDriver ? c.m_sDriver : "(none)") << " window " << c.m_bWindow << " forced " << c.m_bWithoutDisplay;
}

int64_t IgnoringProc(CWindowPC*, uint32_t, uint64_t, int64_t) { return 0; }

// A window of the video driver given (SDL's driver for the test's duration), and an OpenGL device
// presenting to it. Restores the driver variable, the device choice and the hooks.
class GlWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* skip = std::getenv("ROOKFIELD_SKIP_GL_TESTS"); skip && *skip == '1')
            GTEST_SKIP() << "OpenGL tests skipped (ROOKFIELD_SKIP_GL_TESTS)";
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        m_bHadDriver = driver != nullptr;
        m_sDriver = driver ? driver : "";
        m_nChoice = GetDeviceChoice();
    }
    void TearDown() override
    {
        SafeRelease(m_pBackView);
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
        if (m_pWindow)
            CWindowPC::Destroy(m_pWindow);
        if (m_bHadDriver)
            setenv("SDL_VIDEODRIVER", m_sDriver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        SetDeviceChoice(m_nChoice);
        ResetDeviceTestHooks();
    }

    void MakeWindow(const char* sDriver, int width, int height)
    {
        setenv("SDL_VIDEODRIVER", sDriver, 1);
        SWindowDesc desc;
        desc.pTitle = "gl window";
        desc.nWidth = width;
        desc.nHeight = height;
        desc.pProc = IgnoringProc;
        m_pWindow = CWindowPC::Create(desc);
        ASSERT_NE(m_pWindow, nullptr);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), sDriver) << "SDL video was already started with another driver";
    }
    void MakeDevice(uint32_t width, uint32_t height)
    {
        SetDeviceChoice(e_DeviceOpenGL);
        SSwapChainDesc d;
        d.m_nWidth = width;
        d.m_nHeight = height;
        d.m_pWindow = m_pWindow->GetNativeHandle();
        ASSERT_EQ(CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &m_pChain, &m_pDevice, nullptr,
                                           &m_pContext),
                  e_Ok)
            << LastDeviceChoiceReport().m_sFallbackReason;
        ITexture2D* back = nullptr;
        m_pChain->GetBuffer(0, &back);
        m_pDevice->CreateRenderTargetView(back, nullptr, &m_pBackView);
        back->Release();
    }
    // Fills the back buffer: the upper half with one colour, the lower half with another.
    void DrawHalves(uint32_t upper, uint32_t lower)
    {
        const SSwapChainDesc& d = m_pChain->GetDesc();
        std::vector<uint32_t> texels(size_t(d.m_nWidth) * d.m_nHeight, lower);
        std::fill(texels.begin(), texels.begin() + ptrdiff_t(texels.size() / 2), upper);
        ITexture2D* back = nullptr;
        m_pChain->GetBuffer(0, &back);
        m_pContext->UpdateSubresource(back, 0, texels.data(), d.m_nWidth * 4);
        back->Release();
    }
    bool HasMessage(const std::string& sPart) const
    {
        for (const SDeviceMessage& m : m_pDevice->GetMessages())
            if (m.m_sText.find(sPart) != std::string::npos)
                return true;
        return false;
    }

    CWindowPC* m_pWindow = nullptr;
    IDevice* m_pDevice = nullptr;
    IContext* m_pContext = nullptr;
    ISwapChain* m_pChain = nullptr;
    IRenderTargetView* m_pBackView = nullptr;
    bool m_bHadDriver = false;
    std::string m_sDriver;
    uint32_t m_nChoice = e_DeviceMemory;
};

// The context is made on the window and each present is copied there, scaled, upright; the frame image
// is still the back buffer's; a window closed under the device takes nothing and breaks nothing.
TEST_F(GlWindowTest, PresentedFramesAreCopiedIntoTheWindowByTheGpu)
{
    // A headless device first: its EGL display stays open for the process, and with it Mesa's driver,
    // which SDL's own display would otherwise unload at the end (its allocations then go unnamed in the
    // leak report, where the system libraries' are suppressed by name).
    {
        SetDeviceChoice(e_DeviceOpenGL);
        IDevice* pHeadless = nullptr;
        ASSERT_EQ(CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, nullptr, nullptr, &pHeadless, nullptr,
                                           nullptr),
                  e_Ok);
        SafeRelease(pHeadless);
    }
    DeviceTestHooks().m_bWindowContextWithoutDisplay = true;
    ASSERT_NO_FATAL_FAILURE(MakeWindow("offscreen", 64, 48));
    ASSERT_NO_FATAL_FAILURE(MakeDevice(32, 24));
    const SDeviceChoiceReport report = LastDeviceChoiceReport();
    ASSERT_EQ(report.m_nContextPlace, e_ContextOnWindow) << report.m_sWindowNote;
    EXPECT_EQ(report.m_sWindowNote, "");

    for (const auto& colours : {std::pair{kRed, kGreen}, std::pair{kBlue, kRed}})
    {
        DrawHalves(colours.first, colours.second);
        ASSERT_EQ(m_pChain->Present(0, 0), e_Ok);
        std::vector<uint32_t> shown;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(m_pChain->ReadWindowFrame(&shown, &w, &h));
        ASSERT_EQ(w, 64u);
        ASSERT_EQ(h, 48u);
        // Rows near the top and the bottom, away from the scaled seam in the middle.
        for (uint32_t x : {0u, 31u, 63u})
        {
            EXPECT_EQ(shown[size_t(2) * w + x], colours.first) << "x " << x;
            EXPECT_EQ(shown[size_t(h - 3) * w + x], colours.second) << "x " << x;
        }
        const std::vector<uint32_t>& frame = m_pChain->GetFrameImage();
        ASSERT_EQ(frame.size(), size_t(32) * 24);
        EXPECT_EQ(frame.front(), colours.first);
        EXPECT_EQ(frame.back(), colours.second);
    }
    EXPECT_EQ(m_pChain->GetPresentCount(), 2u);

    CWindowPC::Destroy(m_pWindow);
    m_pWindow = nullptr;
    DrawHalves(kGreen, kBlue);
    EXPECT_EQ(m_pChain->Present(0, 0), e_Ok);
    std::vector<uint32_t> shown;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(m_pChain->ReadWindowFrame(&shown, &w, &h));
    EXPECT_EQ(m_pChain->GetFrameImage().front(), kGreen);
    EXPECT_TRUE(HasMessage("the window is gone"));
}

// A window without OpenGL (SDL's dummy driver has none) cannot take the context: the device is made
// headless, says why, and its frames still reach the window as copies.
TEST_F(GlWindowTest, AWindowWithoutOpenGLKeepsTheHeadlessContextAndTakesCopies)
{
    for (const bool forced : {false, true})
    {
        SCOPED_TRACE(forced ? "context asked on the window" : "context placed by the driver");
        ResetDeviceTestHooks();
        DeviceTestHooks().m_bWindowContextWithoutDisplay = forced;
        ASSERT_NO_FATAL_FAILURE(MakeWindow("dummy", 32, 24));
        ASSERT_NO_FATAL_FAILURE(MakeDevice(32, 24));
        const SDeviceChoiceReport report = LastDeviceChoiceReport();
        EXPECT_EQ(report.m_nDevice, e_DeviceOpenGL);
        EXPECT_EQ(report.m_nContextPlace, e_ContextHeadless);
        EXPECT_NE(report.m_sWindowNote.find(forced ? "not made for OpenGL" : "\"dummy\""), std::string::npos)
            << report.m_sWindowNote;

        DrawHalves(kRed, kBlue);
        ASSERT_EQ(m_pChain->Present(0, 0), e_Ok);
        std::vector<uint32_t> shown;
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(m_pChain->ReadWindowFrame(&shown, &w, &h));
        EXPECT_EQ(m_pChain->GetFrameImage().front(), kRed);
        EXPECT_FALSE(HasMessage("could not be shown")) << "the copy reached the window's surface";
        // The copy is in the window's surface.
        SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(m_pWindow->GetNativeHandle()));
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(SDL_LockSurface(surface), 0);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(static_cast<const uint32_t*>(surface->pixels)[0], surface->format, &r, &g, &b);
        SDL_UnlockSurface(surface);
        EXPECT_EQ(r, 255);
        EXPECT_EQ(b, 0);

        SafeRelease(m_pBackView);
        SafeRelease(m_pChain);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
        CWindowPC::Destroy(m_pWindow);
        m_pWindow = nullptr;
    }
}

} // namespace
