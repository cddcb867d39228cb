// The sample camp's fire barrel and steam vent in the built game on the OpenGL device (EGL surfaceless,
// llvmpipe without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it): where the barrel's effect source projects,
// the frame shows flame and glow pixels warmer and brighter than the ground around; the vent's generator,
// configured by the camp's script (events 1550-1552), keeps its stream of sprites in the particle pool.
// The frame is saved beside the test binary as "CampFire.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/FxBarrelFire.h"
#include "game/fx/FxParticles.h"
#include "game/fx/FxPartGenerator.h"
#include "net/NetworkLayer.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 320, kFrameHeight = 180;

TEST(CampFireRun, TheBarrelBurnsWarmInTheFrameAndTheVentKeepsItsSteamStream)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampFire.png"; // beside the test binary
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    SGameStartup& startup = run.Startup();
    CSteppedTimeSource clock(1.0 / 30.0);
    std::vector<uint32_t> texels;
    int32_t nFrames = 0, nSteam = 0;
    float aProjected[2] = {-1.0f, -1.0f}; // pixels of the frame
    bool bOpenGL = false, bSaved = false, bBarrel = false;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        const CDisplay* pDisplay = GetDisplay();
        bOpenGL = bOpenGL || (pDisplay && pDisplay->m_pDevice && Gpu::LastDeviceChoiceReport().m_nDevice == Gpu::e_DeviceOpenGL);
        apptest::PutNpcsOnThePlayersTeam();
        const CGameSession* pSession = CGameSession::Get();
        if (game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
            pSession->GetPlayerCount() > 0 && ++nFrames == 45)
        {
            // The barrel: where its heat haze rises from (the haze sprites start at the fire's base).
            CFxParticles* pPool = CFxParticles::GetCurrent();
            for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            {
                const SFxSprite* p = pPool->GetSprite(i);
                nSteam += p->m_pfnUpdate == &PartGeneratorParticleUpdate ? 1 : 0;
                if (p->m_nTexture == CFX_BarrelFire::kHazeTexture && !bBarrel)
                {
                    const float aFlame[3] = {p->m_vPos[0], 50.0f, p->m_vPos[2]};
                    CKelvarCamera::ProjectToScreen(0, aFlame, aProjected);
                    bBarrel = true;
                }
            }
            if (pDisplay && pDisplay->m_pSwapChain)
            {
                texels = pDisplay->m_pSwapChain->GetFrameImage();
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampFire.png");
            }
            game.RequestQuit();
        }
        if (game.GetFrameCount() >= 900)
            game.RequestQuit();
    };
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kFrameWidth) * kFrameHeight) << "the camp's frame was not presented";
    EXPECT_TRUE(bSaved);
    if (bSaved) // kept beside the test binary for a look
        fs::copy_file(root / "Bin/CampFire.png", keep, fs::copy_options::overwrite_existing);
    EXPECT_GE(nSteam, 3) << "the vent's generator, configured by the camp's script, streams sprites";
    ASSERT_TRUE(bBarrel) << "the barrel fire released no heat haze: it is not burning in view";

    // The barrel's flame where its source projects: warm (red well above blue) and brighter than the
    // ground's usual pixel.
    const auto rgb = [&](int32_t x, int32_t y, int& r, int& g, int& b) {
        const uint32_t t = texels[size_t(y) * kFrameWidth + x];
        r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
    };
    std::vector<int> lumas;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            lumas.push_back(r + g + b);
        }
    std::nth_element(lumas.begin(), lumas.begin() + lumas.size() / 2, lumas.end());
    const int nUsual = lumas[lumas.size() / 2];
    const int32_t cx = int32_t(aProjected[0] * kFrameWidth / 640.0f), cy = int32_t(aProjected[1] * kFrameHeight / 480.0f); // the 640 x 480 design screen
    ASSERT_TRUE(cx >= 0 && cx < kFrameWidth && cy >= 0 && cy < kFrameHeight)
        << "the barrel projects off the frame at " << aProjected[0] << ", " << aProjected[1];
    int32_t nWarm = 0;
    for (int32_t y = std::max(0, cy - 12); y < std::min(kFrameHeight, cy + 12); ++y)
        for (int32_t x = std::max(0, cx - 12); x < std::min(kFrameWidth, cx + 12); ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            nWarm += (r > b + 40 && r + g + b > nUsual + 30) ? 1 : 0;
        }
    EXPECT_GE(nWarm, 6) << "no flame at the barrel (" << cx << ", " << cy << "), usual brightness " << nUsual;
}
} // namespace
