// The low-health tint in the built game on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it): once the sample camp's player falls to a tenth of its life, the
// edges of the frame turn toward dark red while its centre keeps its colour. The frames before and after
// are saved beside the test binary as "LowHealthFull.png" and "LowHealthLow.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kTintFrameWidth = 320, kTintFrameHeight = 180;

struct STintRedness
{
    int nRedder = 0; // pixels whose red leads green and blue by more than before
    int nPixels = 0;
};

// Over a block of the frame: how many pixels lean further to red in the second frame than in the first.
STintRedness CompareTintRed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t x0, int32_t y0, int32_t w,
                    int32_t h)
{
    STintRedness s;
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
        {
            const uint32_t p = a[size_t(y) * kTintFrameWidth + x], q = b[size_t(y) * kTintFrameWidth + x];
            const int nLeadA = int(p & 0xFF) - (int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF)) / 2;
            const int nLeadB = int(q & 0xFF) - (int((q >> 8) & 0xFF) + int((q >> 16) & 0xFF)) / 2;
            s.nRedder += nLeadB > nLeadA + 10 ? 1 : 0;
            ++s.nPixels;
        }
    return s;
}

TEST(LowHealthTintRun, AtATenthOfItsLifeThePlayersFrameReddensAtItsEdges)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // beside the test binary
    CSampleCampRun run(szData, kTintFrameWidth, kTintFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> full, low;
    int32_t nFrames = 0;
    bool bLowered = false;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        const CGameSession* pSession = CGameSession::Get();
        const CDisplay* pDisplay = GetDisplay();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && pDisplay && pDisplay->m_pSwapChain))
        {
            if (game.GetFrameCount() >= 900)
                game.RequestQuit();
            return;
        }
        CPersonnage* pPlayer = pSession->GetPlayer(0);
        ++nFrames;
        if (nFrames == 30)
        {
            full = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("LowHealthFull.png");
            if (pPlayer && pPlayer->GetMaxLife() > 0.0f)
            {
                pPlayer->AddLife(0.1f * pPlayer->GetMaxLife() - pPlayer->GetLife(), false);
                bLowered = pPlayer->GetLife() < 0.2f * pPlayer->GetMaxLife();
            }
        }
        else if (nFrames == 90) // two seconds: the tint has reached its aim of 0.4
        {
            low = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("LowHealthLow.png");
            if (pPlayer)
                pPlayer->RefillLife();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    for (const char* szName : {"LowHealthFull.png", "LowHealthLow.png"})
        if (fs::exists(root / "Bin" / szName))
            fs::copy_file(root / "Bin" / szName, keep / szName, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(bLowered) << "the camp's player was not found";
    ASSERT_EQ(full.size(), size_t(kTintFrameWidth) * kTintFrameHeight) << "the camp's frame was not presented";
    ASSERT_EQ(low.size(), full.size());

    // The four corners redden; the centre, where the tint does not reach, keeps its colour.
    constexpr int32_t kBlock = 24;
    for (const auto& [x, y] : {std::pair{0, 0}, {kTintFrameWidth - kBlock, 0}, {0, kTintFrameHeight - kBlock},
                               {kTintFrameWidth - kBlock, kTintFrameHeight - kBlock}})
    {
        const STintRedness s = CompareTintRed(full, low, x, y, kBlock, kBlock);
        EXPECT_GE(s.nRedder, s.nPixels * 3 / 4) << "corner " << x << ", " << y;
    }
    const STintRedness centre = CompareTintRed(full, low, kTintFrameWidth / 2 - 8, kTintFrameHeight / 2 - 8, 16, 16);
    EXPECT_LE(centre.nRedder, centre.nPixels / 10) << "the centre";
}
} // namespace
