// A walker's overlays in the built game on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it): a walker taken from its pool stands between the play camera and the
// player, as a chat viewer's walker would, lit in its rust-red, and shows its health bar (a dark frame around an olive bar of its
// life) 200 units above it; once it is given the viewer's name, the name is written there too. The frames
// before and after the name are saved beside the test binary as "WalkerOverlays.png" and
// "WalkerOverlaysNamed.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kOverlayFrameWidth = 640, kOverlayFrameHeight = 360;
constexpr float kTowardCamera = 350.0f; // the walker stands this far from the player, on the camera's side,
constexpr float kAside = 200.0f;        // and this far to the right: off the screen's centre
constexpr const char* kViewerName = "Viewer_Ann";

struct SOverlayRgb
{
    int r, g, b;
};
SOverlayRgb OverlayTexel(const std::vector<uint32_t>& texels, int32_t x, int32_t y)
{
    const uint32_t t = texels[size_t(y) * kOverlayFrameWidth + size_t(x)];
    return {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
}
// The bar of life: red and green alike, no blue.
bool IsLifeBar(const SOverlayRgb& c)
{
    return c.r > 70 && c.g > 70 && std::abs(c.r - c.g) < 25 && c.b < c.r / 3;
}
// The walker's lit rust-red body.
bool IsWalkerRust(const SOverlayRgb& c)
{
    return c.r > c.g + 30 && c.r > c.b + 30;
}
// The name's light grey.
bool IsNameGrey(const SOverlayRgb& c)
{
    return std::min({c.r, c.g, c.b}) > 120 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 45;
}
// Pixels of a frame rectangle (clipped to the frame) that pass the test.
template <typename FTest>
int32_t CountOverlayPixels(const std::vector<uint32_t>& texels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, FTest test)
{
    int32_t n = 0;
    for (int32_t y = std::max(0, y0); y < std::min(kOverlayFrameHeight, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(kOverlayFrameWidth, x1); ++x)
            n += test(OverlayTexel(texels, x, y)) ? 1 : 0;
    return n;
}

TEST(NpcOverlaysRun, AWalkerBetweenCameraAndPlayerShowsItsHealthBarAndItsViewersName)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, kOverlayFrameWidth, kOverlayFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> unnamed, named;
    bool bSaved = true, bPlaced = false;
    float aAbove[2] = {-1.0f, -1.0f}; // the point 200 units above the walker, in frame pixels
    float aBody[2] = {-1.0f, -1.0f};  // its chest
    float fLife = 0.0f;
    CGameEntity_Character* pWalker = nullptr;
    int32_t nInPlay = 0;
    // The walkers stand by.
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .bTutorialsSeen = true, .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer || game.IsFading() || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        if (nInPlay == 10)
        {
            const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
            const int32_t nKind = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId("NPC_WALKER")) : -1;
            pWalker = nKind >= 0 ? dynamic_cast<CGameEntity_Character*>(CEntityPool::Get()->TakeEntity(kEntityTypeNpcFirst + nKind))
                                 : nullptr;
            if (!pWalker)
                return game.RequestQuit();
            float c[3], p[3];
            CKelvarCamera::GetPosition(0, c);
            pPlayer->GetPosition(p);
            const float dx = c[0] - p[0], dz = c[2] - p[2], d = std::hypot(dx, dz);
            // Toward the camera, then aside along the horizontal perpendicular (the screen's right).
            const float aAt[3] = {p[0] + (kTowardCamera * dx + kAside * dz) / d, p[1], p[2] + (kTowardCamera * dz - kAside * dx) / d};
            pWalker->SetPosition(aAt, true);
            bPlaced = true;
        }
        else if (nInPlay == 20)
        {
            unnamed = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("WalkerOverlays.png") && bSaved;
            // What the chat's poll does for the viewer whose walker it brings.
            char sName[CNpcComponent_Special::kNameCapacity] = {};
            std::strncpy(sName, kViewerName, sizeof(sName) - 1);
            pWalker->SendDrawMessage(CNpcComponent_Special::kMessageName, sName, sizeof(sName));
        }
        else if (nInPlay == 26)
        {
            named = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("WalkerOverlaysNamed.png") && bSaved;
            float at[3];
            pWalker->GetPosition(at);
            const float aPoint[3] = {at[0], at[1] + CGameComponent_HealthBar::kBarHeight, at[2]};
            float s[2];
            CKelvarCamera::ProjectToScreen(0, aPoint, s); // the 640 x 480 virtual screen over the whole frame
            aAbove[0] = s[0] / 640.0f * kOverlayFrameWidth;
            aAbove[1] = s[1] / 480.0f * kOverlayFrameHeight;
            const float aChest[3] = {at[0], at[1] + 110.0f, at[2]};
            CKelvarCamera::ProjectToScreen(0, aChest, s);
            aBody[0] = s[0] / 640.0f * kOverlayFrameWidth;
            aBody[1] = s[1] / 480.0f * kOverlayFrameHeight;
            fLife = pWalker->GetLife();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_TRUE(bPlaced) << "no walker could be taken from its pool";
    ASSERT_EQ(unnamed.size(), size_t(kOverlayFrameWidth) * kOverlayFrameHeight);
    ASSERT_EQ(named.size(), unnamed.size());
    EXPECT_TRUE(bSaved);
    KeepRunPictures(root, keep, {"WalkerOverlays.png", "WalkerOverlaysNamed.png"});
    ASSERT_GT(fLife, 0.0f) << "the walker lives: its bar and name are drawn";
    // The walker stands lit in its own colour (a body drawn outside the level's lights shows black).
    const int32_t bx = int32_t(std::lround(aBody[0])), by = int32_t(std::lround(aBody[1]));
    EXPECT_GE(CountOverlayPixels(unnamed, bx - 4, by - 4, bx + 4, by + 4, IsWalkerRust), 40)
        << "the walker's chest at (" << bx << ", " << by << ")";
    // The point above the walker lies well inside the frame: the bar is not cut by its edges.
    const int32_t x = int32_t(std::lround(aAbove[0])), y = int32_t(std::lround(aAbove[1]));
    ASSERT_GT(x, 60);
    ASSERT_LT(x, kOverlayFrameWidth - 60);
    ASSERT_GT(y, 20);
    ASSERT_LT(y, kOverlayFrameHeight - 40);
    // The full bar, 94 design units long (of 1920 across) and 8 high (of 1080), its centre 4 above the point:
    // on this frame a line of about 31 pixels, two or three rows thick at its edges' blend.
    const int32_t nBar = CountOverlayPixels(unnamed, x - 14, y - 3, x + 14, y + 1, IsLifeBar);
    EXPECT_GE(nBar, 24) << "the olive bar of its life at (" << x << ", " << y << ")";
    // Nothing olive beside the bar, on the ground at its side.
    EXPECT_LT(CountOverlayPixels(unnamed, x + 24, y - 3, x + 52, y + 1, IsLifeBar), 6);
    // The name: its grey letters about the point, which the frame before the name lacks.
    const int32_t nGreyBefore = CountOverlayPixels(unnamed, x - 80, y - 24, x + 80, y + 24, IsNameGrey);
    const int32_t nGreyAfter = CountOverlayPixels(named, x - 80, y - 24, x + 80, y + 24, IsNameGrey);
    EXPECT_GE(nGreyAfter, nGreyBefore + 40) << "the viewer's name above the walker: " << nGreyAfter << " grey pixels, "
                                            << nGreyBefore << " before";
    // Centred on the point: the letters the name added lie as far left of it as right.
    double fSum = 0.0;
    int32_t nAdded = 0;
    for (int32_t py = std::max(0, y - 24); py < std::min(kOverlayFrameHeight, y + 24); ++py)
        for (int32_t px = std::max(0, x - 80); px < std::min(kOverlayFrameWidth, x + 80); ++px)
            if (IsNameGrey(OverlayTexel(named, px, py)) && !IsNameGrey(OverlayTexel(unnamed, px, py)))
                fSum += px, ++nAdded;
    ASSERT_GT(nAdded, 0);
    EXPECT_NEAR(fSum / nAdded, double(x), 8.0) << "the name's middle";
    // The bar stays under the name.
    EXPECT_GE(CountOverlayPixels(named, x - 14, y - 3, x + 14, y + 1, IsLifeBar), nBar / 2);
}
} // namespace
