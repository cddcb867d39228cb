// The sample camp on the OpenGL device: the player in its frame, and the sky dome above the horizon.
//
// The player in the sample camp on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it where no context can be made): his lit material's colour shows where
// the play camera frames him (in the middle across, his feet in the upper third: the rig looks at a point
// 100 below and 200 in front of him, his head below the frame's top edge), and his shadow lies on the ground
// at his feet.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/FxManager.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 320, kFrameHeight = 180;
constexpr float kLookUpPitch = -0.2f; // radians: the play camera turned a little above the horizontal

// Where the play camera at rest puts a point on the ground at the focus, as a fraction of the frame's height
// from the top: the rig's target is 100 below and 200 nearer than the focus, its eye 1390 back at a pitch of
// 0.658 rad; the 36-degree field of view spans the frame's height, whatever its width.
double FocusRowFraction()
{
    const double fPitch = 0.65798914, fDistance = 1390.0, fAhead = 200.0, fBelow = 100.0;
    const double fUp = fAhead * std::sin(fPitch) + fBelow * std::cos(fPitch);
    const double fDepth = fDistance + fAhead * std::cos(fPitch) - fBelow * std::sin(fPitch);
    const double fHalfHeight = std::tan(18.0 * 3.14159265358979 / 180.0);
    return 0.5 - 0.5 * (fUp / fDepth) / fHalfHeight;
}

// The pixels of a kind in a frame: how many, their mean place and their lowest row.
struct SPixelSet
{
    int32_t nCount = 0;
    double fSumX = 0.0, fSumY = 0.0;
    int32_t nLowest = -1, nHighest = -1;
    void Add(int32_t x, int32_t y)
    {
        ++nCount;
        fSumX += x;
        fSumY += y;
        nLowest = std::max(nLowest, y);
        nHighest = nHighest < 0 ? y : std::min(nHighest, y);
    }
    double X() const { return nCount ? fSumX / nCount : -1.0; }
    double Y() const { return nCount ? fSumY / nCount : -1.0; }
};

TEST(PlayerInFrame, TheCampFrameShowsTheLitPlayerAndHisShadow)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // The run's layout, as the run script makes it.
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    std::vector<uint32_t> texels;
    int32_t nFramesAfterFade = 0;
    // The camp's walkers stay off him: this frame is about him, not the fight.
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .nLevelKind = e_LevelKind_Editor, .bAnyState = true});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        // Once the level's fade is over and the player has stood a second at his spawn.
        if (preamble.Step(game) && ++nFramesAfterFade == 30)
        {
            if (pDisplay && pDisplay->m_pSwapChain)
                texels = pDisplay->m_pSwapChain->GetFrameImage();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kFrameWidth) * kFrameHeight) << "the camp's frame was not presented";

    // His shirt: the material's blues, lit (blue well above red and green); the largest such patch is the
    // player (a farther figure wearing the same body may stand in the frame too). The ground: the checker's
    // greens; in shadow, well darker than the lit ground's usual green.
    const auto rgb = [&](int32_t x, int32_t y, int& r, int& g, int& b) {
        const uint32_t t = texels[size_t(y) * kFrameWidth + x];
        r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
    };
    std::vector<int32_t> patch(texels.size(), -1); // -1 not blue, -2 blue not yet visited, else patch index
    std::vector<int> greens;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            if (b > r + 40 && b > g + 20)
                patch[size_t(y) * kFrameWidth + x] = -2;
            else if (g > r && g > b)
                greens.push_back(g);
        }
    std::vector<SPixelSet> patches;
    for (size_t i = 0; i < patch.size(); ++i)
    {
        if (patch[i] != -2)
            continue;
        SPixelSet set;
        std::vector<size_t> open{i};
        patch[i] = int32_t(patches.size());
        while (!open.empty())
        {
            const size_t n = open.back();
            open.pop_back();
            const int32_t x = int32_t(n % kFrameWidth), y = int32_t(n / kFrameWidth);
            set.Add(x, y);
            const int32_t aNext[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : aNext)
            {
                if (q[0] < 0 || q[1] < 0 || q[0] >= kFrameWidth || q[1] >= kFrameHeight)
                    continue;
                const size_t m = size_t(q[1]) * kFrameWidth + size_t(q[0]);
                if (patch[m] == -2)
                {
                    patch[m] = int32_t(patches.size());
                    open.push_back(m);
                }
            }
        }
        patches.push_back(set);
    }
    ASSERT_FALSE(patches.empty()) << "the player's lit shirt is not in the frame";
    const SPixelSet player =
        *std::max_element(patches.begin(), patches.end(), [](const SPixelSet& a, const SPixelSet& b) { return a.nCount < b.nCount; });
    ASSERT_GE(player.nCount, 20) << "the player's lit shirt is not in the frame";
    // Across, he stands in the middle of the frame; his feet (the shirt's lowest row) are where the rig puts
    // the focus, and his body rises from there toward the top edge.
    EXPECT_NEAR(player.X(), kFrameWidth * 0.5, kFrameWidth * 0.04) << "framed across the middle";
    const double fFeetRow = FocusRowFraction() * kFrameHeight;
    EXPECT_NEAR(player.nLowest, fFeetRow, kFrameHeight * 0.05) << "his feet at row " << fFeetRow;
    EXPECT_LT(player.Y(), player.nLowest);
    // His whole body: the top of his head is in the frame, clear of its top edge.
    EXPECT_GT(player.nHighest, 0) << "his head is cut off at the frame's top";

    // His shadow: ground well darker than the lit ground's usual green, about his feet.
    ASSERT_FALSE(greens.empty()) << "no ground in the frame";
    std::nth_element(greens.begin(), greens.begin() + greens.size() / 2, greens.end());
    const int nLitGreen = greens[greens.size() / 2];
    SPixelSet shadow;
    const int32_t nSpanX = kFrameWidth / 6, nSpanY = kFrameHeight / 10;
    for (int32_t y = std::max(0, player.nLowest - nSpanY); y < std::min(kFrameHeight, player.nLowest + nSpanY); ++y)
        for (int32_t x = std::max(0, int32_t(player.X()) - nSpanX); x < std::min(kFrameWidth, int32_t(player.X()) + nSpanX); ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            if (g > r && g > b && g * 10 < nLitGreen * 7)
                shadow.Add(x, y);
        }
    EXPECT_GE(shadow.nCount, 10) << "no shadow on the ground about his feet (lit green " << nLitGreen << ")";
}

// The sky dome on the OpenGL device: with the play camera turned up to the horizon, the band above it shows
// nothing blue while the sky switch is off; once it is on, the dome's blue gradient fills that band.
TEST(PlayerInFrame, TheSkyDomeShowsAboveTheHorizonWithTheSkySwitchOn)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    std::vector<uint32_t> withoutSky, withSky;
    int32_t nInPlay = 0;
    bool bDome = false;
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .nLevelKind = e_LevelKind_Editor, .bAnyState = true});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        if (!preamble.Step(game))
            return;
        ++nInPlay;
        // Looking a little up: the horizon in the frame's lower part.
        if (CRookfieldCameraKillzone* pRig = game.GetCameraRig())
            pRig->MovePitch(kLookUpPitch, 0.0f);
        if (nInPlay == 30 && pDisplay && pDisplay->m_pSwapChain)
        {
            withoutSky = pDisplay->m_pSwapChain->GetFrameImage();
            CFxManager::Get().SetSkyDisplay(true);
            bDome = CFxManager::Get().GetSkyDome() != nullptr;
        }
        else if (nInPlay == 45)
        {
            if (pDisplay && pDisplay->m_pSwapChain)
                withSky = pDisplay->m_pSwapChain->GetFrameImage();
            CFxManager::Get().SetSkyDisplay(false);
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_TRUE(bDome) << "the camp's load made no sky dome";
    ASSERT_EQ(withoutSky.size(), size_t(kFrameWidth) * kFrameHeight);
    ASSERT_EQ(withSky.size(), withoutSky.size());
    // The band above the horizon: the top fifth of the frame.
    const auto blueShare = [&](const std::vector<uint32_t>& texels) {
        int32_t nBlue = 0;
        for (int32_t y = 0; y < kFrameHeight / 5; ++y)
            for (int32_t x = 0; x < kFrameWidth; ++x)
            {
                const uint32_t t = texels[size_t(y) * kFrameWidth + x];
                const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
                nBlue += b > r + 30 && b >= g ? 1 : 0;
            }
        return double(nBlue) / double(kFrameWidth * (kFrameHeight / 5));
    };
    const double fWithout = blueShare(withoutSky), fWith = blueShare(withSky);
    EXPECT_LT(fWithout, 0.2) << "blue above the horizon without the dome";
    // Most of the band: the camp's smoke and whatever walker stands tall there may cover some of it.
    EXPECT_GT(fWith, 0.6) << "the dome's blue above the horizon (without it: " << fWithout << ")";
}
} // namespace
