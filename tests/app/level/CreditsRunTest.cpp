// The credits in the built game on the sample data: the start screen's credits entry opens them over their
// background; the lines scroll up; back returns to the start screen. The frame two seconds in is saved as a
// picture.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/frontend/title/MenuCredits.h"
#include "ui/frontend/title/MenuStartGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace creditsrun
{
namespace fs = std::filesystem;

// The frame is one sixth of the 1920 x 1080 units in which the checks below give their places, so
// a 150 x 80 patch averages about 25 x 13 texels.
constexpr int32_t kCreditsWidth = 320, kCreditsHeight = 180;
constexpr int kCreditsConfirmScan = 0x1C;

SMeanColour CreditsColour(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return MeanColourUnder(texels, kCreditsWidth, kCreditsHeight, x, y, w, h);
}
} // namespace creditsrun

using namespace creditsrun;

TEST(CreditsRun, TheCreditsScrollOverTheirBackgroundAndBackReturnsToTheStartScreen)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kCreditsWidth, kCreditsHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 2000});
    const int32_t nController = CGameMenu::GetActiveController();
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png"};
    constexpr int kBackScan = 0x01;
    // 0 waits on the start screen, 1 on the credits, 2 for the start screen's return, and 3 means
    // the whole path was walked. Press moves it from 0 to 1 and from 1 to 2.
    int32_t nStep = 0;
    // In these three frame numbers, -1 stands for "not yet".
    int64_t nCreditsAt = -1;
    int64_t nPointedAt = -1;
    int64_t nReleaseAt = -1;
    int kHeldScan = 0;
    float fScrollAtPicture = 0.0f;
    std::vector<uint32_t> creditsFrame;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const int64_t nFrame = int64_t(game.GetFrameCount());
        // The goals are tied to the scan codes on the first frame, well before the first press,
        // which can come no earlier than frame 10.
        if (nFrame == 1)
            LinkGoalsToKeys({{CGameMenu::kGoalConfirm, kCreditsConfirmScan}, {CGameMenu::kGoalCancel, kBackScan}});
        preamble.Step(game);
        // This stands ahead of the early return below, which would otherwise skip the release and
        // leave the key held.
        if (nFrame == nReleaseAt)
            input.m_backend.Key(kHeldScan, false);
        CEIHM_MenuList* pMenus = GetMenuList();
        // After a press the steps pause while the menus react: a key pressed on frame 100 is
        // released on 101, and the next step is looked at on 108.
        if (!pMenus || nFrame < 10 || nFrame <= nReleaseAt + 6)
            return;
        const auto Press = [&](int nScan) {
            input.m_backend.Key(nScan, true);
            kHeldScan = nScan;
            nReleaseAt = nFrame + 1;
            ++nStep;
        };
        CMenuStartGame* pStart = CMenuStartGame::Get();
        switch (nStep)
        {
        case 0:
            if (IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex) && pStart && pStart->GetTimeSinceOpen() > 0.3f)
            {
                // The player's pointer onto the credits' entry, then the confirm key clicks there.
                if (nPointedAt < 0)
                {
                    // The pointer is set once, to the middle of the entry, and the confirm key
                    // waits three frames so that the menu can notice the pointer first.
                    const CEIHM_Button::SRect r = pStart->GetEntry(CMenuStartGame::e_Entry_Credits)->GetRect();
                    CGameMenu::SetCursorPosition(r.fX + r.fWidth * 0.5f, r.fY + r.fHeight * 0.5f);
                    nPointedAt = nFrame;
                }
                else if (nFrame >= nPointedAt + 3)
                    Press(kCreditsConfirmScan);
            }
            break;
        case 1:
            if (IsMenuOpenOnTop(*pMenus, CMenuCredits::kMenuIndex))
            {
                // Counting starts when the credits are first seen on top, which the pause after
                // the press can delay by some frames. The scroll may therefore be a little past
                // 200 units at the picture.
                if (nCreditsAt < 0)
                    nCreditsAt = nFrame;
                if (nFrame == nCreditsAt + 60) // 2 s of credits
                {
                    // The image and the scroll are taken in the same hook call, because the text's
                    // place in the image is worked out from that scroll. Without a swap chain the
                    // image stays empty and the size check ends the test.
                    const CDisplay* pDisplay = GetDisplay();
                    if (pDisplay && pDisplay->m_pSwapChain)
                        creditsFrame = pDisplay->m_pSwapChain->GetFrameImage();
                    if (pDisplay)
                        pDisplay->SaveLastFramePng((root / "Bin" / "Credits.png").string().c_str());
                    const auto* pCredits = dynamic_cast<const CMenuCredits*>(pMenus->GetMenu(CMenuCredits::kMenuIndex));
                    // A missing menu gives 0, which fails the scroll check after the run.
                    fScrollAtPicture = pCredits ? pCredits->GetScroll() : 0.0f;
                    Press(kBackScan);
                }
            }
            break;
        default:
            if (IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex))
            {
                nStep = 3;
                game.RequestQuit();
            }
            break;
        }
    });
    // Everything is put back before the first check, since a failed ASSERT leaves the test at once
    // and would skip it.
    const int nResult = run.Play();
    run.Restore();
    preamble.Restore();
    CGameMenu::SetActiveController(nController);
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nStep, 3) << "stopped at step " << nStep;
    EXPECT_GT(fs::file_size(root / "Bin" / "Credits.png"), 0u);
    // 2 s at 100 units a second (the frame the credits were first on top had already scrolled).
    EXPECT_LT(fScrollAtPicture, -190.0f);
    // The 30 units beyond 200 allow for about nine frames of scrolling before the count began.
    EXPECT_GT(fScrollAtPicture, -230.0f);
    // The background (the sample's parchment, 1272 x 716 texels at scale 1.51) covers the whole screen, and
    // the first lines, 2 s up from the bottom, stand dark on it.
    ASSERT_EQ(creditsFrame.size(), size_t(kCreditsWidth) * kCreditsHeight);
    // The patches end at height 640, above the first line at about 907, so no text darkens them.
    for (const auto& [x, y] : {std::pair{10.0f, 10.0f}, std::pair{1760.0f, 10.0f}, std::pair{1760.0f, 560.0f}})
    {
        const SMeanColour background = CreditsColour(creditsFrame, x, y, 150.0f, 80.0f);
        EXPECT_GT(background.r, 150.0) << x << "," << y << ": " << background.r << " " << background.g << " " << background.b;
        // Red well above blue asks for a warm tone; a plain white or grey screen would pass the
        // brightness check alone.
        EXPECT_GT(background.r, background.b + 30.0) << x << "," << y;
    }
    // The first line starts at 1.025 x 1080 = 1107, just below the screen, and a scroll of -200
    // brings it to 907.
    const float fFirstLine = 1.025f * 1080.0f + fScrollAtPicture;
    const SMeanColour firstLine = CreditsColour(creditsFrame, 860.0f, fFirstLine, 200.0f, 40.0f);
    // Same height, but to the right of the centred text, so the two patches differ by the
    // lettering.
    const SMeanColour besideIt = CreditsColour(creditsFrame, 1400.0f, fFirstLine, 200.0f, 40.0f);
    EXPECT_LT(firstLine.Brightness(), besideIt.Brightness() - 15.0)
        << firstLine.Brightness() << " against " << besideIt.Brightness();
    const std::string log = ReadFileText((root / "Bin" / "Log.txt").string());
    size_t at = 0;
    for (const char* pStep : {"open CMenuStartGame", "Start game screen: entry 5", "open CMenuCredits", "open CMenuStartGame"})
    {
        // Each search starts after the last hit, so the entries must come in this order and the
        // second "open CMenuStartGame" has to follow the credits.
        const size_t next = log.find(pStep, at);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            at = next + 1;
    }
}
