// The player in the sample camp on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it where no context can be made): his lit material's colour shows where
// the play camera frames him, across the middle of the frame, and his shadow lies on the ground at his feet.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "net/NetworkLayer.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 320, kFrameHeight = 180;

// The pixels of a kind in a frame: how many, their mean place and their lowest row.
struct SPixelSet
{
    int32_t nCount = 0;
    double fSumX = 0.0, fSumY = 0.0;
    int32_t nLowest = -1;
    void Add(int32_t x, int32_t y)
    {
        ++nCount;
        fSumX += x;
        fSumY += y;
        nLowest = std::max(nLowest, y);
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
    CTempRunFolder folder;
    const fs::path root = folder.Path();
    fs::copy(szData, root / "Data", fs::copy_options::recursive);
    fs::create_directories(root / "Data/ObjetCommun/WldExportation/Layer1");
    fs::copy(root / "Data/Layer1", root / "Data/ObjetCommun/WldExportation/Layer1", fs::copy_options::recursive);
    fs::create_directories(root / "Bin/Shaders");
    fs::copy(root / "Data/Shaders", root / "Bin/Shaders", fs::copy_options::recursive);
    SGeneralSettings settings;
    settings.SetToolDefaults();
    settings.m_nWidth = kFrameWidth;
    settings.m_nHeight = kFrameHeight;
    settings.m_nWindowed = 1;
    settings.m_nVerticalSync = 0;
    ASSERT_TRUE(WriteGeneralConfigFile((root / "Bin" / kGeneralConfigName).string().c_str(), settings));
    SetDatedLogging(false);
    ResetNetworkLayerRecord();
    GetPlayerOptions() = SPlayerOptions{};
    const uint32_t nSavedChoice = Gpu::GetDeviceChoice();

    SGameStartup startup;
    startup.sWorkingFolder = (root / "Bin").string();
    startup.nShowCommand = 0;
    startup.bLoadingQuiz = false;
    startup.args = {"-device", "gl", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    std::vector<uint32_t> texels;
    int32_t nFramesAfterFade = 0;
    bool bOpenGL = false;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        const CDisplay* pDisplay = GetDisplay();
        bOpenGL = bOpenGL || (pDisplay && pDisplay->m_pDevice && Gpu::LastDeviceChoiceReport().m_nDevice == Gpu::e_DeviceOpenGL);
        // Once the level's fade is over and the player has stood a second at his spawn.
        const CGameSession* pSession = CGameSession::Get();
        if (game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
            pSession->GetPlayerCount() > 0 && ++nFramesAfterFade == 30)
        {
            if (pDisplay && pDisplay->m_pSwapChain)
                texels = pDisplay->m_pSwapChain->GetFrameImage();
            game.RequestQuit();
        }
        if (game.GetFrameCount() >= 900)
            game.RequestQuit();
    };
    const int nResult = GameMain(startup);
    Gpu::SetDeviceChoice(nSavedChoice);
    SetDatedLogging(true);
    GetGeneralSettings().SetStartValues();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kFrameWidth) * kFrameHeight) << "the camp's frame was not presented";

    // His shirt: the material's blues, lit (blue well above red and green). The ground: the checker's
    // greens; in shadow, well darker than the lit ground's usual green.
    SPixelSet player, shadow;
    std::vector<int> greens;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            const uint32_t t = texels[size_t(y) * kFrameWidth + x];
            const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
            if (b > r + 40 && b > g + 20)
                player.Add(x, y);
            else if (g > r && g > b)
                greens.push_back(g);
        }
    ASSERT_FALSE(greens.empty()) << "no ground in the frame";
    std::nth_element(greens.begin(), greens.begin() + greens.size() / 2, greens.end());
    const int nLitGreen = greens[greens.size() / 2];
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            const uint32_t t = texels[size_t(y) * kFrameWidth + x];
            const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
            if (g > r && g > b && g * 10 < nLitGreen * 7)
                shadow.Add(x, y);
        }
    ASSERT_GE(player.nCount, 20) << "the player's lit shirt is not in the frame";
    EXPECT_GT(player.X(), kFrameWidth * 0.3) << "framed across the middle";
    EXPECT_LT(player.X(), kFrameWidth * 0.7);
    EXPECT_LT(player.Y(), kFrameHeight * 0.75);
    ASSERT_GE(shadow.nCount, 10) << "no shadow on the ground (lit green " << nLitGreen << ")";
    // The shadow lies on the ground about his feet: beside his lowest row, not across the frame.
    EXPECT_LT(std::abs(shadow.X() - player.X()), kFrameWidth * 0.2) << shadow.X() << " " << player.X();
    EXPECT_LT(std::abs(shadow.Y() - player.nLowest), kFrameHeight * 0.2) << shadow.Y() << " " << player.nLowest;
}
} // namespace
