// The start screen's footer in the built game, drawn by the memory device at 1280 x 720: its three lines and
// the build stamp below them read as four rows of text apart from one another, the sample font's lines being
// taller than the footer's 25-unit step. The frame is kept beside the test binary ("TitleFooter.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/MenuStartGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kFooterWidth = 1280, kFooterHeight = 720;

TEST(TitleFooterRun, TheFootersLinesAndTheBuildStampStandApart)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kFooterWidth, kFooterHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path keep = fs::current_path(); // the test binary's folder (the game moves into its run folder)
    const fs::path& root = run.Root();
    run.Startup().args = {"-device", "memory"}; // the title's start
    std::vector<uint32_t> texels;
    int32_t nTop = 0, nBottom = 0; // the footer's pixel rows: from above its first line to the screen's bottom
    run.SetFrameHook(1.0 / 30.0, 2000, [&](CMainGame& game) {
        CEIHM_MenuList* pMenus = GetMenuList();
        const CMenuStartGame* pStart = CMenuStartGame::Get();
        if (!texels.empty() || !pMenus || !IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex) || !pStart ||
            pStart->GetTimeSinceOpen() < 0.5f)
            return;
        CDisplay* pDisplay = game.GetDisplay();
        if (!pDisplay || !pDisplay->m_pSwapChain)
            return;
        texels = pDisplay->m_pSwapChain->GetFrameImage();
        pDisplay->SaveLastFramePng((root / "Bin" / "TitleFooter.png").string().c_str());
        float fx = 0.0f, fTop = 0.0f, fBottom = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(960.0f, 850.0f, 0, -1.0f, &fx, &fTop);
        CEIHM_DrawInterface::DesignToScreen(960.0f, 1080.0f, 0, -1.0f, &fx, &fBottom);
        nTop = int32_t(fTop * kFooterHeight);
        nBottom = std::min(kFooterHeight, int32_t(fBottom * kFooterHeight));
        game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    KeepRunPictures(root, keep, {"TitleFooter.png"});
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(texels.size(), size_t(kFooterWidth) * kFooterHeight) << "the start screen never showed";

    // The rows holding the footer's gold (0x7E6C02) across the screen's middle third, in runs.
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t y = nTop; y < nBottom; ++y)
    {
        bool bLit = false;
        for (int32_t x = kFooterWidth / 3; x < kFooterWidth * 2 / 3 && !bLit; ++x)
        {
            const uint32_t t = texels[size_t(y) * kFooterWidth + size_t(x)];
            const int r = int(t & 0xFF), b = int((t >> 16) & 0xFF);
            bLit = r > 60 && r > b + 30;
        }
        if (bLit && (runs.empty() || runs.back().second != y - 1))
            runs.push_back({y, y});
        else if (bLit)
            runs.back().second = y;
    }
    ASSERT_EQ(runs.size(), 4u) << "three footer lines and the stamp, each apart";
    for (const auto& [nFirst, nLast] : runs)
        EXPECT_GT(nLast - nFirst, 6) << "a row of text from pixel row " << nFirst;
    EXPECT_LT(runs.back().second, kFooterHeight - 1) << "the stamp ends on the screen";
}
} // namespace
