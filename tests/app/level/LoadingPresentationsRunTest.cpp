// A whole run on the sample data (the title screen's start, the memory device): the menu level's load is
// the first after start-up, so the loading thread presents the start-up logos, both of them through to the
// loading animation; a later load (the menu level again, asked from it) presents the loading overlay through
// its shown state to its end; both presentations finish and the game plays on. A direct start's camp load
// is the first too and shows the same logos. The presented frames of both logos show each logo's plate,
// in its colours, centred on the screen, on black, on the memory and the OpenGL device.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/level/LoadingScreenThread.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;
namespace fs = std::filesystem;

namespace
{
constexpr int32_t kLogoFrameWidth = 320;
constexpr int32_t kLogoFrameHeight = 180;

// A presented frame's pixel as red, green and blue (the frame holds RGBA8 texels).
std::array<int, 3> LogoFramePixel(const std::vector<uint32_t>& frame, int32_t x, int32_t y)
{
    const uint32_t t = frame[size_t(y) * kLogoFrameWidth + size_t(x)];
    return {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
}

bool IsLogoFrameBlack(const std::array<int, 3>& rgb)
{
    return rgb[0] < 8 && rgb[1] < 8 && rgb[2] < 8;
}

// What a presented logo frame shows: its lit (not black) pixels, the box around them and the colour at
// the frame's centre.
struct SLogoPicture
{
    int32_t nLit = 0;
    int32_t nLeft = kLogoFrameWidth, nTop = kLogoFrameHeight, nRight = -1, nBottom = -1;
    std::array<int, 3> centre{-1, -1, -1};
};

SLogoPicture MeasureLogoPicture(const std::vector<uint32_t>& frame)
{
    SLogoPicture p;
    if (frame.size() != size_t(kLogoFrameWidth) * kLogoFrameHeight)
        return p;
    for (int32_t y = 0; y < kLogoFrameHeight; ++y)
        for (int32_t x = 0; x < kLogoFrameWidth; ++x)
            if (!IsLogoFrameBlack(LogoFramePixel(frame, x, y)))
            {
                ++p.nLit;
                p.nLeft = std::min(p.nLeft, x), p.nRight = std::max(p.nRight, x);
                p.nTop = std::min(p.nTop, y), p.nBottom = std::max(p.nBottom, y);
            }
    p.centre = LogoFramePixel(frame, kLogoFrameWidth / 2, kLogoFrameHeight / 2);
    return p;
}

TEST(LoadingPresentationsRun, TheFirstLoadShowsTheLogosAndALaterLoadTheOverlay)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = {"-device", "memory"}; // the title screen's start: the menu level loads first

    // The phases each presentation drew, in order, as the loading thread presented them.
    std::mutex lock; // the loading thread's hook against the test's reads
    std::vector<std::pair<int32_t, int32_t>> logoPhases;
    std::vector<int32_t> overlayStates;
    int32_t nLogoLoads = 0, nOverlayLoads = 0;
    CThreadResourceLoader::SetPresentedFrameHook([&](const ILoadingScreen& screen) {
        std::lock_guard<std::mutex> hold(lock);
        if (const auto* pLogos = dynamic_cast<const CLogoSequence*>(&screen))
        {
            const std::pair<int32_t, int32_t> phase(pLogos->m_nStage, pLogos->m_nState);
            if (logoPhases.empty() || logoPhases.back() != phase)
                logoPhases.push_back(phase);
        }
        else if (const auto* pOverlay = dynamic_cast<const CLoadingOverlay*>(&screen))
        {
            if (overlayStates.empty() || overlayStates.back() != pOverlay->m_nState)
                overlayStates.push_back(pOverlay->m_nState);
        }
    });

    bool bCloseAsked = false, bMenuReached = false;
    uint32_t nCloseFrame = 0;
    run.SetFrameHook(1.0 / 30.0, 900, [&](CMainGame& game) {
        if (!game.IsLevelLoaded())
            return;
        if (!bCloseAsked && game.GetLevelKind() == 0 && game.GetFrameCount() >= 30)
        {
            std::lock_guard<std::mutex> hold(lock);
            nLogoLoads = int32_t(logoPhases.size());
            game.RequestClose(0.0f, 0); // the menu level again: a later load
            bCloseAsked = true;
            nCloseFrame = game.GetFrameCount();
        }
        else if (bCloseAsked && game.GetLevelKind() == 0 && game.GetFrameCount() > nCloseFrame + 5)
        {
            std::lock_guard<std::mutex> hold(lock);
            nOverlayLoads = int32_t(overlayStates.size());
            bMenuReached = true;
            game.RequestQuit();
        }
    });
    EXPECT_EQ(run.Play(), 0);
    CThreadResourceLoader::SetPresentedFrameHook(nullptr);
    run.Restore();

    EXPECT_TRUE(bMenuReached) << "the later load finished and the game played on";
    const std::vector<std::pair<int32_t, int32_t>> kLogoOrder = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                                                 {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 3}};
    EXPECT_EQ(logoPhases, kLogoOrder) << "both logos, then the animation until the camp was loaded";
    EXPECT_EQ(nLogoLoads, int32_t(kLogoOrder.size())) << "the menu played after the logos finished";
    ASSERT_GE(overlayStates.size(), 3u);
    EXPECT_EQ(overlayStates.front(), CLoadingOverlay::e_FadeIn);
    EXPECT_NE(std::find(overlayStates.begin(), overlayStates.end(), int32_t(CLoadingOverlay::e_Shown)),
              overlayStates.end())
        << "the spinner's frame: the overlay shown after its fade-in";
    ASSERT_GE(nOverlayLoads, 3);
    EXPECT_EQ(overlayStates[size_t(nOverlayLoads) - 1], CLoadingOverlay::e_Finished)
        << "the menu level plays after the overlay's fade to black";
}

TEST(LoadingPresentationsRun, ADirectStartsCampLoadShowsTheLogosAndALaterLoadTheOverlay)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180); // "+direct_start" into the camp: its load is the first
    ASSERT_TRUE(run.IsReady());

    std::mutex lock; // the loading thread's hook against the test's reads
    std::vector<std::pair<int32_t, int32_t>> logoPhases;
    int32_t nOverlayFrames = 0;
    CThreadResourceLoader::SetPresentedFrameHook([&](const ILoadingScreen& screen) {
        std::lock_guard<std::mutex> hold(lock);
        if (const auto* pLogos = dynamic_cast<const CLogoSequence*>(&screen))
        {
            const std::pair<int32_t, int32_t> phase(pLogos->m_nStage, pLogos->m_nState);
            if (logoPhases.empty() || logoPhases.back() != phase)
                logoPhases.push_back(phase);
        }
        else if (dynamic_cast<const CLoadingOverlay*>(&screen))
            ++nOverlayFrames;
    });

    bool bCloseAsked = false, bLaterLoad = false;
    uint32_t nCloseFrame = 0;
    int32_t nLogoPhasesAtPlay = 0;
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        if (!game.IsLevelLoaded())
            return;
        if (!bCloseAsked && game.GetFrameCount() >= 30)
        {
            std::lock_guard<std::mutex> hold(lock);
            nLogoPhasesAtPlay = int32_t(logoPhases.size());
            game.RequestClose(0.0f, 0); // the menu level: a later load
            bCloseAsked = true;
            nCloseFrame = game.GetFrameCount();
        }
        else if (bCloseAsked && game.GetFrameCount() > nCloseFrame + 5)
        {
            bLaterLoad = true;
            game.RequestQuit();
        }
    });
    EXPECT_EQ(run.Play(), 0);
    CThreadResourceLoader::SetPresentedFrameHook(nullptr);
    run.Restore();

    EXPECT_TRUE(bLaterLoad) << "the later load finished and the game played on";
    const std::vector<std::pair<int32_t, int32_t>> kLogoOrder = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                                                 {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 3}};
    EXPECT_EQ(logoPhases, kLogoOrder) << "the camp's load showed both logos, then the animation";
    EXPECT_EQ(nLogoPhasesAtPlay, int32_t(kLogoOrder.size())) << "the camp played once the logos finished";
    EXPECT_GT(nOverlayFrames, 0) << "the later load presented the overlay";
}

// Each logo held on screen, as presented: a loading frame is presented at the start of the loading
// thread's next turn, so the picture presented when the hook runs is the one drawn at its previous call.
// The logos are the sample bank's plates (a red-orange and a blue one, each with a lighter frame) drawn
// in their own colours (the grey tint leaves a texel as it is) about the screen's centre; the rest of the
// screen is black while a logo holds.
TEST(LoadingPresentationsRun, EachLogoIsPresentedInItsColoursAtTheScreensCentre)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    struct SDeviceCase
    {
        const char* szDevice;
        const char* szPicture; // the first logo's presented frame, saved in the run's "Bin"
    };
    const SDeviceCase kCases[] = {{"memory", "StartupLogo.png"}, {"gl", "StartupLogoGL.png"}};
    // The plates' colours at their holds (the bank's images 2 and 5).
    const std::array<int, 3> kPlates[2] = {{0xE0, 0x40, 0x18}, {0x20, 0x48, 0xE0}};
    for (const SDeviceCase& c : kCases)
    {
        const bool bOpenGLCase = std::string(c.szDevice) == "gl";
        if (bOpenGLCase && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            continue;
        SCOPED_TRACE(c.szDevice);
        CSampleCampRun run(szData, kLogoFrameWidth, kLogoFrameHeight, c.szDevice);
        ASSERT_TRUE(run.IsReady());
        run.Startup().args = {"-device", c.szDevice}; // the title screen's start: the menu level loads first
        const fs::path& root = run.Root();

        std::mutex lock; // the loading thread's hook against the test's reads
        std::pair<int32_t, int32_t> drawnBefore(-1, -1); // the phase the presented picture was drawn in
        std::vector<uint32_t> aHeld[2];                   // each logo's presented hold frame
        bool bSaved = false, bOpenGL = false;
        CThreadResourceLoader::SetPresentedFrameHook([&](const ILoadingScreen& screen) {
            std::lock_guard<std::mutex> hold(lock);
            const auto* pLogos = dynamic_cast<const CLogoSequence*>(&screen);
            const CDisplay* pDisplay = GetDisplay();
            if (!pLogos || !pDisplay || !pDisplay->m_pSwapChain)
                return;
            bOpenGL = bOpenGL || DrawsThroughOpenGL();
            const std::pair<int32_t, int32_t> presented = drawnBefore;
            drawnBefore = {pLogos->m_nStage, pLogos->m_nState};
            if (presented.second != CLogoSequence::e_Hold || presented.first < CLogoSequence::e_FirstLogo ||
                presented.first > CLogoSequence::e_SecondLogo || !aHeld[presented.first].empty())
                return;
            aHeld[presented.first] = pDisplay->m_pSwapChain->GetFrameImage();
            if (presented.first == CLogoSequence::e_FirstLogo)
                bSaved = pDisplay->SaveLastFramePng((root / "Bin" / c.szPicture).string().c_str());
        });
        run.SetFrameHook(1.0 / 30.0, 900, [&](CMainGame& game) {
            if (game.IsLevelLoaded() && game.GetFrameCount() >= 5)
                game.RequestQuit();
        });
        const int nResult = run.Play();
        CThreadResourceLoader::SetPresentedFrameHook(nullptr);
        run.Restore();
        EXPECT_EQ(nResult, 0);
        if (bOpenGLCase)
        {
            ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
        }
        EXPECT_TRUE(bSaved);
        KeepRunPictures(root, keep, {c.szPicture});

        for (int32_t nLogo = 0; nLogo < 2; ++nLogo)
        {
            SCOPED_TRACE(nLogo == 0 ? "first logo" : "second logo");
            ASSERT_EQ(aHeld[nLogo].size(), size_t(kLogoFrameWidth) * kLogoFrameHeight) << "no held frame presented";
            const SLogoPicture p = MeasureLogoPicture(aHeld[nLogo]);
            ASSERT_GT(p.nLit, 0) << "the presented frame is all black";
            // The plate, centred on the screen (a pixel of slack for the rounding of its edges), covering
            // only part of it.
            EXPECT_NEAR(p.nLeft + p.nRight, kLogoFrameWidth - 1, 2);
            EXPECT_NEAR(p.nTop + p.nBottom, kLogoFrameHeight - 1, 2);
            EXPECT_GT(p.nRight - p.nLeft, kLogoFrameWidth / 8);
            EXPECT_GT(p.nBottom - p.nTop, kLogoFrameHeight / 8);
            EXPECT_LT(p.nLit, kLogoFrameWidth * kLogoFrameHeight / 2);
            EXPECT_EQ(p.nLit, (p.nRight - p.nLeft + 1) * (p.nBottom - p.nTop + 1)) << "one solid plate";
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p.centre[size_t(i)], kPlates[nLogo][size_t(i)], 6) << "channel " << i;
            EXPECT_TRUE(IsLogoFrameBlack(LogoFramePixel(aHeld[nLogo], 0, 0)));
            EXPECT_TRUE(IsLogoFrameBlack(LogoFramePixel(aHeld[nLogo], kLogoFrameWidth - 1, kLogoFrameHeight - 1)));
        }
    }
}
} // namespace
