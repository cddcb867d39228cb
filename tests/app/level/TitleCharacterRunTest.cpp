// The title's character in the built game, drawn through OpenGL: the menu level starts its first player on
// its stage in the title camera's view, and the start screen's frame shows him there, right of the entries,
// head and feet inside the frame, his body's colours apart from the fogged view beside him. The frame is kept
// beside the test binary ("TitleCharacter.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/MorvaPerso.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/MenuStartGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kTitleWidth = 640, kTitleHeight = 360;
// The cameras' projected points: x over 640, y over 480 of the frame.
constexpr float kProjectedWidth = 640.0f, kProjectedHeight = 480.0f;
constexpr float kCharacterHeight = 180.0f;

// The mean colour (red, green, blue, 0..255) of the frame's pixels in [x0, x1) x [y0, y1), clipped to the frame.
struct SColour
{
    double r = 0.0, g = 0.0, b = 0.0;
    double DistanceTo(const SColour& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};
SColour MeanColour(const std::vector<uint32_t>& texels, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    x0 = std::clamp(x0, 0, kTitleWidth), x1 = std::clamp(x1, 0, kTitleWidth);
    y0 = std::clamp(y0, 0, kTitleHeight), y1 = std::clamp(y1, 0, kTitleHeight);
    SColour c;
    int64_t nCount = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++nCount)
        {
            const uint32_t t = texels[size_t(y) * kTitleWidth + size_t(x)];
            c.r += double(t & 0xFF), c.g += double((t >> 8) & 0xFF), c.b += double((t >> 16) & 0xFF);
        }
    if (nCount > 0)
        c.r /= double(nCount), c.g /= double(nCount), c.b /= double(nCount);
    return c;
}
} // namespace

TEST(TitleCharacterRun, TheMenuLevelsPlayerStandsLitInTheTitlesView)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder (the game moves into its run folder)
    CSampleCampRun run(szData, kTitleWidth, kTitleHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    run.Startup().args = {"-device", "gl"}; // the title's start
    std::vector<uint32_t> texels;
    bool bOpenGL = false;
    float aFeet[2] = {-1.0f, -1.0f}, aHead[2] = {-1.0f, -1.0f};
    int32_t nDrawnIn = -2; // the floor zone his character instance is seen in
    run.SetFrameHook(1.0 / 30.0, 600, [&](CMainGame& game) {
        bOpenGL = bOpenGL || DrawsThroughOpenGL();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CMenuStartGame* pStart = CMenuStartGame::Get();
        const CGameSession* pSession = CGameSession::Get();
        CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
        if (!texels.empty() || !pMenus || !IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex) || !pStart ||
            pStart->GetTimeSinceOpen() < 1.0f || !pPlayer)
            return;
        CDisplay* pDisplay = game.GetDisplay();
        if (!pDisplay || !pDisplay->m_pSwapChain)
            return;
        float aAt[3] = {};
        pPlayer->GetPosition(aAt);
        CKelvarCamera::ProjectToScreen(0, aAt, aFeet);
        aAt[1] += kCharacterHeight;
        CKelvarCamera::ProjectToScreen(0, aAt, aHead);
        nDrawnIn = pPlayer->GetCharacterInstance() ? pPlayer->GetCharacterInstance()->m_nFloorZone : -2;
        texels = pDisplay->m_pSwapChain->GetFrameImage();
        pDisplay->SaveLastFramePng((root / "Bin" / "TitleCharacter.png").string().c_str());
        game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    KeepRunPictures(root, keep, {"TitleCharacter.png"});
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kTitleWidth) * kTitleHeight) << "the start screen never showed";

    // He is drawn as standing on the stage, the menu world's second floor zone.
    EXPECT_EQ(nDrawnIn, 1);

    // Head and feet inside the frame, right of the entries (which end at 550 of the 1920 design width).
    const float fX = aFeet[0] / kProjectedWidth * float(kTitleWidth);
    const float fTop = aHead[1] / kProjectedHeight * float(kTitleHeight);
    const float fBottom = aFeet[1] / kProjectedHeight * float(kTitleHeight);
    EXPECT_GT(fX, 550.0f / 1920.0f * float(kTitleWidth));
    EXPECT_LT(fX, float(kTitleWidth));
    EXPECT_GT(fTop, 0.0f);
    EXPECT_LT(fBottom, float(kTitleHeight));
    EXPECT_GT(fBottom - fTop, 0.2f * float(kTitleHeight)) << "a body a fifth of the frame high at least";

    // His body's pixels differ from the view's background (the distance fog) in the same strip beside him,
    // a body's width further right.
    const int32_t nHalf = std::max(int32_t((fBottom - fTop) * 0.1f), 2);
    const int32_t y0 = int32_t(fTop + (fBottom - fTop) * 0.2f), y1 = int32_t(fBottom - (fBottom - fTop) * 0.2f);
    const SColour body = MeanColour(texels, int32_t(fX) - nHalf, y0, int32_t(fX) + nHalf, y1);
    const SColour beside = MeanColour(texels, int32_t(fX) + 4 * nHalf, y0, int32_t(fX) + 6 * nHalf, y1);
    EXPECT_GT(body.DistanceTo(beside), 60.0) << "body " << body.r << " " << body.g << " " << body.b << ", beside "
                                             << beside.r << " " << beside.g << " " << beside.b;
}
