// A pop-up over another screen covers that screen's text as it covers its boxes, on both devices: in the
// sample camp the pause menu opens, its Quit button asks with the confirmation pop-up over it, and the frame
// is read. The pause menu's captions that lie inside the pop-up's panel no longer show in their own colour
// there (they stand beneath the panel, seen only through its translucency), while those outside the panel
// and the pop-up's own button captions do. The frames are kept beside the test binary ("PopUpCover.png",
// "PopUpCoverGL.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/hud/MenuTutorial.h"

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
constexpr int32_t kCoverWidth = 640, kCoverHeight = 360;

struct SDesignRect
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool Contains(const SDesignRect& r) const { return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h; }
    bool Meets(const SDesignRect& r) const { return r.x < x + w && x < r.x + r.w && r.y < y + h && y < r.y + r.h; }
};

// The pixels of a design rectangle in a presented frame whose colour lies within the tolerance of the given
// one (0xRRGGBB), through the menus' own transform (taken while the game runs).
int32_t CountColour(const std::vector<uint32_t>& texels, const SDesignRect& r, uint32_t nRgb, int nTolerance)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(r.x, r.y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(r.x + r.w, r.y + r.h, 0, -1.0f, &u1, &v1);
    const int want[3] = {int((nRgb >> 16) & 0xFF), int((nRgb >> 8) & 0xFF), int(nRgb & 0xFF)};
    int32_t n = 0;
    for (int32_t py = std::max(0, int32_t(v0 * kCoverHeight)); py < std::min(kCoverHeight, int32_t(v1 * kCoverHeight)); ++py)
        for (int32_t px = std::max(0, int32_t(u0 * kCoverWidth)); px < std::min(kCoverWidth, int32_t(u1 * kCoverWidth)); ++px)
        {
            const uint32_t t = texels[size_t(py) * kCoverWidth + size_t(px)];
            const int c[3] = {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
            n += std::abs(c[0] - want[0]) <= nTolerance && std::abs(c[1] - want[1]) <= nTolerance &&
                 std::abs(c[2] - want[2]) <= nTolerance;
        }
    return n;
}

struct SCoverFrames
{
    std::vector<uint32_t> pause, popUp; // the pause menu alone, then with the pop-up over it
    std::vector<SDesignRect> covered;   // captions of the pause menu inside the pop-up's panel
    std::vector<SDesignRect> uncovered; // captions of the pause menu away from it
    std::vector<SDesignRect> own;       // the pop-up's unlit button's caption
    bool bOpenGL = false;
};

void RunPopUpOverPause(const char* szData, const char* szDevice, const char* szPicture, SCoverFrames& out)
{
    CSampleCampRun run(szData, kCoverWidth, kCoverHeight, szDevice);
    ASSERT_TRUE(run.IsReady());
    const fs::path keep = fs::current_path(); // the test binary's folder (the game moves into its run folder)
    const fs::path& root = run.Root();
    run.Startup().args = {"-device", szDevice, "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    enum EStep
    {
        e_Ready,
        e_Paused,
        e_Quit,
        e_Done
    };
    EStep eStep = e_Ready;
    int32_t nReadyFrames = 0, nStepFrame = 0;
    int32_t nTop = -1;
    const auto frame = [] {
        const CDisplay* pDisplay = GetDisplay();
        return pDisplay && pDisplay->m_pSwapChain ? pDisplay->m_pSwapChain->GetFrameImage() : std::vector<uint32_t>{};
    };
    run.SetFrameHook(1.0 / 30.0, 2000, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (eStep == e_Done)
            return;
        out.bOpenGL = out.bOpenGL || DrawsThroughOpenGL();
        if (!pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 || !game.IsLevelStartFadeDone() ||
            game.IsFading() || !pSession || pSession->GetPlayerCount() == 0 || ++nReadyFrames < 30)
            return;
        if (eStep == e_Ready && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            return;
        }
        CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, CGameMenu::kGoalPause);
        if (eStep == e_Ready)
        {
            if (!pGoal)
            {
                eStep = e_Done;
                game.RequestQuit();
                return;
            }
            pGoal->m_eForcedState = e_ButtonJustPressed;
            eStep = e_Paused;
            nStepFrame = game.GetFrameCount();
            return;
        }
        if (pGoal)
            pGoal->m_eForcedState = e_ButtonNoForcedState;
        if (game.GetFrameCount() - nStepFrame < 24) // the screen opens and its fade-in ends
            return;
        if (eStep == e_Paused)
        {
            out.pause = frame();
            nStepFrame = game.GetFrameCount();
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_QuitGame);
            eStep = e_Quit;
            return;
        }
        // The pop-up over the pause menu: the pause menu's captions sorted by where they lie.
        nTop = pMenus->GetTopMenu();
        out.popUp = frame();
        if (CDisplay* pDisplay = game.GetDisplay())
            pDisplay->SaveLastFramePng((root / "Bin" / szPicture).string().c_str());
        using Confirm = CMenuPopUpConfirmation;
        const SDesignRect panel{Confirm::kPanelX, Confirm::kPanelY, Confirm::kPanelWidth, Confirm::kPanelHeight};
        const SDesignRect left{Confirm::kLeftButtonX, Confirm::kButtonY, Confirm::kButtonWidth, Confirm::kButtonHeight};
        const SDesignRect right{Confirm::kRightButtonX, Confirm::kButtonY, Confirm::kButtonWidth, Confirm::kButtonHeight};
        for (int32_t n = 0; n < CMenuUpgrade::e_Button_AllCount; ++n)
        {
            if (!CMenuUpgrade::IsButtonShown(n) || n == CMenuUpgrade::GetHighlight())
                continue;
            float x = 0.0f, y = 0.0f;
            CMenuUpgrade::ButtonBox(n, &x, &y);
            // The caption's band inside the button's frame.
            const SDesignRect caption{x + 20.0f, y + 8.0f, CMenuUpgrade::kButtonWidth - 40.0f,
                                      CMenuUpgrade::kButtonHeight - 16.0f};
            if (panel.Contains(caption) && !caption.Meets(left) && !caption.Meets(right))
                out.covered.push_back(caption);
            else if (!panel.Meets(caption))
                out.uncovered.push_back(caption);
        }
        // The pop-up opens with its left button lit: the right one's caption is in the unlit colour.
        out.own.push_back({right.x + 5.0f, right.y + 5.0f, right.w - 10.0f, right.h - 10.0f});
        eStep = e_Done;
        game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    KeepRunPictures(root, keep, {szPicture});
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(nTop, CMenuPopUpConfirmation::kMenuIndex) << "the pop-up is on top";
}

TEST(PopUpCoverRun, APopUpsPanelCoversTheTextOfTheScreenBeneathOnBothDevices)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    struct SDeviceCase
    {
        const char* szDevice;
        const char* szPicture;
    };
    const SDeviceCase kCases[] = {{"memory", "PopUpCover.png"}, {"gl", "PopUpCoverGL.png"}};
    // An unlit button's caption colour as it reaches the frame.
    const uint32_t kCaption = CGameMenu::kButtonCaptionColour & 0xFFFFFFu;
    constexpr int kTolerance = 12;
    for (const SDeviceCase& c : kCases)
    {
        const bool bOpenGLCase = std::string(c.szDevice) == "gl";
        if (bOpenGLCase && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            continue;
        SCOPED_TRACE(c.szDevice);
        SCoverFrames frames;
        ASSERT_NO_FATAL_FAILURE(RunPopUpOverPause(szData, c.szDevice, c.szPicture, frames));
        if (bOpenGLCase)
        {
            ASSERT_TRUE(frames.bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
        }
        ASSERT_EQ(frames.pause.size(), size_t(kCoverWidth) * kCoverHeight);
        ASSERT_EQ(frames.popUp.size(), size_t(kCoverWidth) * kCoverHeight);
        ASSERT_FALSE(frames.covered.empty()) << "no caption of the pause menu lies inside the pop-up's panel";
        ASSERT_FALSE(frames.uncovered.empty());
        for (const SDesignRect& r : frames.covered)
        {
            SCOPED_TRACE("a caption at y " + std::to_string(int(r.y)) + " beneath the pop-up");
            // Drawn in its colour while the pause menu stands alone; under the panel not one pixel of it.
            EXPECT_GT(CountColour(frames.pause, r, kCaption, kTolerance), 20);
            EXPECT_EQ(CountColour(frames.popUp, r, kCaption, kTolerance), 0);
        }
        for (const SDesignRect& r : frames.uncovered)
            EXPECT_GT(CountColour(frames.popUp, r, kCaption, kTolerance), 20) << "a caption at y " << r.y << " beside it";
        for (const SDesignRect& r : frames.own)
            EXPECT_GT(CountColour(frames.popUp, r, kCaption, kTolerance), 10) << "the pop-up's own caption";
    }
}
} // namespace
