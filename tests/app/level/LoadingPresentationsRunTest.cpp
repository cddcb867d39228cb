// A whole run on the sample data (the title screen's start, the memory device): the menu level's load is
// the first after start-up, so the loading thread presents the start-up logos, both of them through to the
// loading animation; a later load (the menu level again, asked from it) presents the loading overlay through
// its shown state to its end; both presentations finish and the game plays on. A direct start's camp load
// is the first too and shows the same logos.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/level/LoadingScreenThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

using namespace apptest;

namespace
{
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
} // namespace
