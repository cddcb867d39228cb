// The pause screen in the sample camp, drawn by the memory device: a run started in the camp, stepped in game
// time, where the first player's pause goal opens the pause menu; the last frame, saved as a PNG, shows the
// menu's shown buttons framed in the game buttons' frame from the menu atlas, the first lit, the others dark,
// and the pointer at the mouse.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "engine/scene/texture/ImageDecode.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/frontend/controls/MenuOptions.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kPauseFrameWidth = 640, kPauseFrameHeight = 360;

// A design point's pixel in the frame, through the menus' own transform.
struct SPixel
{
    int32_t x = 0, y = 0;
};
SPixel DesignPixel(float x, float y, int32_t nWidth = kPauseFrameWidth, int32_t nHeight = kPauseFrameHeight)
{
    float fx = 0.0f, fy = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
    return {int32_t(fx * float(nWidth)), int32_t(fy * float(nHeight))};
}

struct SRgb
{
    int r = 0, g = 0, b = 0;
};

// A PNG of the run folder decoded; its pixels read by position.
struct SPauseFrame
{
    SDecodedImage image;
    bool Load(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const char* pReason = nullptr;
        return file.good() && DecodePng(bytes.data(), bytes.size(), &image, &pReason);
    }
    SRgb At(SPixel p) const
    {
        const size_t i = (size_t(p.y) * image.m_nWidth + size_t(p.x)) * 4;
        return SRgb{image.m_aRgba[i], image.m_aRgba[i + 1], image.m_aRgba[i + 2]};
    }
};
bool IsPauseColourNear(SRgb c, SRgb want, int nTolerance)
{
    return std::abs(c.r - want.r) <= nTolerance && std::abs(c.g - want.g) <= nTolerance &&
           std::abs(c.b - want.b) <= nTolerance;
}

TEST(PauseScreenFrameRun, ThePauseMenuShowsItsFramedButtonsTheFirstLitAndThePointer)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kPauseFrameWidth, kPauseFrameHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png", "+direct_start", "+level",
                    "Raids/Camp/Camp/save.xml"};
    constexpr float kMouseX = 1500.0f, kMouseY = 800.0f; // design units, away from the buttons
    int32_t nReadyFrames = 0, nPauseFrame = -1, nRestFrames = 0, nHighlight = -1;
    bool bOpened = false, bDone = false, bCamp = false;
    int32_t nSavedController = -1;
    std::vector<int32_t> shown;
    SPixel mouse;
    // Each shown button's inside, within its frame: its fill, with the caption's strokes across its middle.
    std::vector<std::pair<SPixel, SPixel>> buttonInsides;
    std::vector<SPixel> buttonTops, buttonGaps;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 1500)
            game.RequestQuit();
        if (bDone)
            return;
        // Once the camp has faded in from black: the frame's colours are the screen's own.
        if (!pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 || !game.IsLevelStartFadeDone() ||
            game.IsFading() || !pSession || pSession->GetPlayerCount() == 0 || ++nReadyFrames < 30)
            return;
        // The camp's first tutorials are read and closed.
        if (nPauseFrame < 0 && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            return;
        }
        CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, CGameMenu::kGoalPause);
        // The mouse rests on a free spot of the screen (640 x 480 units), away from the buttons.
        CGameMenu::PlaceMousePointer(kMouseX / 3.0f, kMouseY * 480.0f / 1080.0f);
        if (nPauseFrame < 0)
        {
            if (!pGoal)
            {
                game.RequestQuit();
                return;
            }
            if (nSavedController < 0)
            {
                // The first player plays with the keyboard and the mouse: the menus follow the mouse's pointer.
                nSavedController = GetControls().GetPlayerController(0);
                GetControls().SetPlayerController(0, kControllerKeyboard);
                if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0))
                    pPlayer->SetKeyboardMouseMode(true);
                return;
            }
            // The pause is asked only once the input reads the pointer at rest on its spot, so the menu
            // opens under a pointer that does not move over its buttons.
            const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
            const float fWantX = kMouseX / 1920.0f * 1000.0f, fWantY = kMouseY / 1080.0f * 1000.0f;
            if (!pInput || std::abs(pInput->GetMouse().fX - fWantX) > 5.0f ||
                std::abs(pInput->GetMouse().fY - fWantY) > 5.0f || ++nRestFrames < 3)
                return;
            pGoal->m_eForcedState = e_ButtonJustPressed;
            nPauseFrame = game.GetFrameCount();
            return;
        }
        if (pGoal)
            pGoal->m_eForcedState = e_ButtonNoForcedState;
        // The picture is taken once the menu is on top and has finished opening (its fade-in over); the
        // frame bound only ends a run whose menu never opens.
        if (!apptest::IsMenuOpenOnTop(*pMenus, CMenuUpgrade::kMenuIndex) && game.GetFrameCount() - nPauseFrame < 300)
            return;
        bOpened = pMenus->GetTopMenu() == CMenuUpgrade::kMenuIndex;
        nHighlight = CMenuUpgrade::GetHighlight();
        bCamp = game.IsLevelKind1();
        for (int32_t n = 0; n < CMenuUpgrade::e_Button_Count; ++n)
        {
            if (!CMenuUpgrade::IsButtonShown(n))
                continue;
            shown.push_back(n);
            const float fTop = CMenuUpgrade::kButtonY + CMenuUpgrade::kButtonStep * float(n);
            // Inside the frame's band; just above the panel, on the frame's band.
            constexpr float kInside = CGameMenu::kButtonFrameInset + 4.0f;
            buttonInsides.emplace_back(
                DesignPixel(CMenuUpgrade::kButtonX + kInside, fTop + kInside),
                DesignPixel(CMenuUpgrade::kButtonX + CMenuUpgrade::kButtonWidth - kInside,
                            fTop + CMenuUpgrade::kButtonHeight - kInside));
            buttonTops.push_back(DesignPixel(CMenuUpgrade::kButtonX + 150.0f, fTop - 3.0f));
        }
        // Beside the buttons' column, where the camp shows through.
        buttonGaps.push_back(DesignPixel(CMenuUpgrade::kButtonX - 60.0f, CMenuUpgrade::kButtonY + 300.0f));
        if (const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
            mouse = {int32_t(pInput->GetMouse().fX / 1000.0f * kPauseFrameWidth),
                     int32_t(pInput->GetMouse().fY / 1000.0f * kPauseFrameHeight)};
        bDone = true;
        game.RequestQuit();
    });
    const int nResult = run.Play();
    if (nSavedController >= 0)
        GetControls().SetPlayerController(0, nSavedController);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpened) << "the pause menu did not open";
    // The player's buttons from the combos on; in the camp itself the return to the camp hides.
    std::vector<int32_t> expected;
    for (int32_t n = CMenuUpgrade::e_Button_ComboList; n < CMenuUpgrade::e_Button_Count; ++n)
        if (n != CMenuUpgrade::e_Button_ReturnToCamp || !bCamp)
            expected.push_back(n);
    ASSERT_EQ(shown, expected);
    EXPECT_EQ(nHighlight, shown.front()) << "the menu opens on its first shown button";

    std::ifstream file(root / "Bin/LastFrame.png", std::ios::binary);
    ASSERT_TRUE(file) << "no PNG written";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SDecodedImage image;
    const char* pReason = nullptr;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), &image, &pReason)) << (pReason ? pReason : "");
    ASSERT_EQ(image.m_nWidth, uint32_t(kPauseFrameWidth));
    ASSERT_EQ(image.m_nHeight, uint32_t(kPauseFrameHeight));
    const auto at = [&](SPixel p) {
        const size_t i = (size_t(p.y) * image.m_nWidth + size_t(p.x)) * 4;
        return SRgb{image.m_aRgba[i], image.m_aRgba[i + 1], image.m_aRgba[i + 2]};
    };
    const auto near = [](SRgb c, SRgb want, int nTolerance) {
        return std::abs(c.r - want.r) <= nTolerance && std::abs(c.g - want.g) <= nTolerance &&
               std::abs(c.b - want.b) <= nTolerance;
    };
    // The lit panel's colour 0x79671C doubled (0x80 a channel is full intensity); the frame's gold texels.
    const SRgb kLit{0xF2, 0xCE, 0x38}, kGold{0xF2, 0xCF, 0x39};
    for (size_t k = 0; k < shown.size(); ++k)
    {
        // The fill is what most of the button's inside shows; the caption's strokes and outline are the rest.
        int32_t nInside = 0, nLit = 0, nDark = 0;
        for (int32_t y = buttonInsides[k].first.y; y <= buttonInsides[k].second.y; ++y)
            for (int32_t x = buttonInsides[k].first.x; x <= buttonInsides[k].second.x; ++x)
            {
                const SRgb c = at({x, y});
                ++nInside;
                nLit += near(c, kLit, 12);
                nDark += c.r < 40 && c.g < 40 && c.b < 40;
            }
        ASSERT_GT(nInside, 100) << "button " << shown[k] << " has an inside";
        if (k == 0)
            EXPECT_GT(nLit * 2, nInside) << "the first button is lit: " << nLit << " of " << nInside << " lit";
        else
            EXPECT_GT(nDark * 2, nInside) << "button " << shown[k] << " is dark: " << nDark << " of " << nInside << " dark";
        const SRgb top = at(buttonTops[k]);
        EXPECT_TRUE(near(top, kGold, 24)) << "button " << shown[k] << " is framed: " << top.r << ", " << top.g << ", " << top.b;
    }
    const SRgb beside = at(buttonGaps[0]);
    EXPECT_FALSE(near(beside, kGold, 24) || near(beside, kLit, 12)) << "nothing of the menu beside its buttons";
    // The pointer: the arrow's white core just below and right of the mouse's point, where its tip is.
    int32_t nWhite = 0;
    for (int32_t dy = 0; dy <= 8; ++dy)
        for (int32_t dx = 0; dx <= 6; ++dx)
        {
            const SRgb c = at({mouse.x + dx, mouse.y + dy});
            nWhite += c.r > 230 && c.g > 230 && c.b > 230;
        }
    EXPECT_GT(nWhite, 3) << "the pointer at (" << mouse.x << ", " << mouse.y << ")";
    const std::string log = ReadFileText((root / "Bin/Log.txt").string());
    EXPECT_NE(log.find(" open CMenuUpgrade"), std::string::npos);
}

// A 4:3 window with the interface at its smallest size (GUI scale 0.7): the blocking screens add black bands
// above and below the scaled interface. The pause menu's Options button shows the options' framed panel;
// its Quit button asks with the confirmation pop-up, its left button lit, over the pause menu.
TEST(PauseScreenFrameRun, ALetterboxedWindowShowsTheBandsTheOptionsPanelAndTheQuitPopUp)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    constexpr int32_t kWidth = 640, kHeight = 480;
    CSampleCampRun run(szData, kWidth, kHeight);
    ASSERT_TRUE(run.IsReady());
    GetPlayerOptions().m_fInterfaceScale = 0.0f;
    const fs::path& root = run.Root();
    enum EStep
    {
        e_Ready,
        e_Paused,
        e_Options,
        e_OptionsClosed,
        e_Quit,
        e_Done
    };
    EStep eStep = e_Ready;
    int32_t nReadyFrames = 0, nStepFrame = 0;
    float fGuiScale = 0.0f;
    std::vector<int32_t> tops; // the top screen at each picture
    // Design points' pixels through the menus' transform of the run (its display and GUI scale).
    const auto pixel = [&](float x, float y) { return DesignPixel(x, y, kWidth, kHeight); };
    const float fFirstTop = CMenuUpgrade::kButtonY + CMenuUpgrade::kButtonStep * float(CMenuUpgrade::e_Button_ComboList);
    SPixel firstButton, outerPanel, leftButton, rightButton;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 2000)
            game.RequestQuit();
        if (eStep == e_Done)
            return;
        // Once the camp has faded in from black: the frame's colours are the screen's own.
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
                game.RequestQuit();
                eStep = e_Done;
                return;
            }
            pGoal->m_eForcedState = e_ButtonJustPressed;
            eStep = e_Paused;
            nStepFrame = game.GetFrameCount();
            return;
        }
        if (pGoal)
            pGoal->m_eForcedState = e_ButtonNoForcedState;
        if (game.GetFrameCount() - nStepFrame < 24) // the screen below closes and the next one opens
            return;
        CDisplay* pDisplay = game.GetDisplay();
        const auto picture = [&](const char* szName) {
            tops.push_back(pMenus->GetTopMenu());
            if (pDisplay)
                pDisplay->SaveLastFramePng((root / "Bin" / szName).string().c_str());
            nStepFrame = game.GetFrameCount();
        };
        switch (eStep)
        {
        case e_Paused:
            if (const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
                fGuiScale = pInput->GetGuiScale();
            firstButton = pixel(CMenuUpgrade::kButtonX + 20.0f, fFirstTop + 25.0f);
            outerPanel = pixel(960.0f, CMenuOptions::kPanelY + CMenuOptions::kPanelHeight - 20.0f);
            leftButton = pixel(CMenuPopUpConfirmation::kLeftButtonX + 15.0f, CMenuPopUpConfirmation::kButtonY + 20.0f);
            rightButton = pixel(CMenuPopUpConfirmation::kRightButtonX + 15.0f, CMenuPopUpConfirmation::kButtonY + 20.0f);
            picture("Pause.png");
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Options);
            eStep = e_Options;
            break;
        case e_Options:
            picture("Options.png");
            CMenuOptions::Get()->SelectMenu(CMenuOptions::kCodeCancel);
            eStep = e_OptionsClosed;
            break;
        case e_OptionsClosed:
            nStepFrame = game.GetFrameCount();
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_QuitGame);
            eStep = e_Quit;
            break;
        case e_Quit:
            picture("Quit.png");
            eStep = e_Done;
            game.RequestQuit();
            break;
        default: break;
        }
    });
    const int nResult = run.Play();
    run.Restore();
    GetPlayerOptions() = SPlayerOptions{};
    ASSERT_EQ(nResult, 0);
    EXPECT_FLOAT_EQ(fGuiScale, 0.7f);
    ASSERT_EQ(tops, (std::vector<int32_t>{CMenuUpgrade::kMenuIndex, CMenuOptions::kMenuIndex,
                                          CMenuPopUpConfirmation::kMenuIndex}));

    // The design area is 1440 units high in a 4:3 display; at scale 0.7 the bands are 342 units high each.
    SPauseFrame pause;
    ASSERT_TRUE(pause.Load(root / "Bin/Pause.png"));
    ASSERT_EQ(pause.image.m_nWidth, uint32_t(kWidth));
    ASSERT_EQ(pause.image.m_nHeight, uint32_t(kHeight));
    for (const SPixel p : {SPixel{20, 10}, SPixel{320, 100}, SPixel{620, 400}, SPixel{320, 470}})
    {
        const SRgb c = pause.At(p);
        EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << "a black band at (" << p.x << ", " << p.y << "): " << c.r
                                                       << ", " << c.g << ", " << c.b;
    }
    const SRgb kLit{0xF2, 0xCE, 0x38};
    const SRgb first = pause.At(firstButton);
    EXPECT_TRUE(IsPauseColourNear(first, kLit, 12)) << "the first button lit, scaled: " << first.r << ", " << first.g << ", "
                                         << first.b;

    // The options' outer panel shows below its inner one: its fill 0x3A4A5A at alpha 0xC0 over the camp,
    // which the memory device leaves black, is 0x2C3844 in one frame.
    SPauseFrame options;
    ASSERT_TRUE(options.Load(root / "Bin/Options.png"));
    const SRgb outer = options.At(outerPanel);
    EXPECT_TRUE(IsPauseColourNear(outer, {0x2C, 0x38, 0x44}, 16) || IsPauseColourNear(outer, {0x44, 0x38, 0x2C}, 16))
        << "the options' outer panel: " << outer.r << ", " << outer.g << ", " << outer.b;
    const SRgb band = options.At({320, 10});
    EXPECT_TRUE(band.r == 0 && band.g == 0 && band.b == 0) << "the bands stay";

    // The quit question: its left button lit, its right one dark.
    SPauseFrame quit;
    ASSERT_TRUE(quit.Load(root / "Bin/Quit.png"));
    const SRgb left = quit.At(leftButton);
    const SRgb right = quit.At(rightButton);
    EXPECT_TRUE(IsPauseColourNear(left, kLit, 12)) << "the left button lit: " << left.r << ", " << left.g << ", " << left.b;
    EXPECT_TRUE(right.r < 40 && right.g < 40 && right.b < 40) << "the right one dark: " << right.r << ", " << right.g
                                                              << ", " << right.b;
    const std::string log = ReadFileText((root / "Bin/Log.txt").string());
    EXPECT_NE(log.find(" open CMenuPopUpConfirmation"), std::string::npos);
}

// The keyboard bindings over the camp, drawn by the memory device on a display of that size at that GUI
// scale (negative: the game's own): the rows scroll inside their clip zone, and the viewport effect cuts
// the row that crosses its bottom edge there. Row 9's key box (dark) shows above the edge and not below
// it, where the panel behind shows as it does between two rows. The pixels are found through the menus'
// own transform while the game runs; the frame is kept as the PNG of that name in the run folder.
void CheckKeyboardBindingsClip(int32_t nWidth, int32_t nHeight, float fGuiScale, const char* szPicture)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, nWidth, nHeight);
    ASSERT_TRUE(run.IsReady());
    using KeyboardConfig = CMenuControls_KeyboardConfig;
    const float fRow9 = KeyboardConfig::RowTop(9); // 785: its key box reaches 845, below the clip's 837.5
    const float x = KeyboardConfig::kKeyX + 100.0f;
    int32_t nReadyFrames = 0, nOpenedAt = -1;
    bool bOpened = false;
    std::vector<uint32_t> texels;
    SPixel inside, cut, between, above;
    float fCutCentre = 0.0f, fEdge = 0.0f, fBoxBottom = 0.0f; // pixel rows, for the message
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 1500)
            game.RequestQuit();
        if (!texels.empty() || !pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 ||
            !game.IsLevelStartFadeDone() || game.IsFading() || !pSession || pSession->GetPlayerCount() == 0 ||
            ++nReadyFrames < 30)
            return;
        if (nOpenedAt < 0)
        {
            if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
            {
                CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
                nReadyFrames = 0;
                return;
            }
            if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get(); pInput && fGuiScale > 0.0f)
                pInput->SetGuiScale(fGuiScale);
            pMenus->PushMenu(KeyboardConfig::kMenuIndex, 1, 1);
            nOpenedAt = game.GetFrameCount();
            return;
        }
        if (game.GetFrameCount() - nOpenedAt < 10) // its 0.1 s opening, and a frame presented after it
            return;
        bOpened = pMenus->GetTopMenu() == KeyboardConfig::kMenuIndex && KeyboardConfig::Get() &&
                  KeyboardConfig::Get()->GetScroll() == 0.0f;
        inside = DesignPixel(x, fRow9 + 40.0f, nWidth, nHeight);                           // the box, inside the clip
        between = DesignPixel(x, fRow9 + KeyboardConfig::kRowHeight + 5.0f, nWidth, nHeight); // below row 9's box
        above = DesignPixel(x, KeyboardConfig::RowTop(8) + 40.0f, nWidth, nHeight);          // row 8's box, wholly inside
        // Below the edge, the first pixel row whose centre lies a pixel past it, inside row 9's box.
        float fx = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, KeyboardConfig::kClipBottom, 0, -1.0f, &fx, &fEdge);
        CEIHM_DrawInterface::DesignToScreen(x, fRow9 + KeyboardConfig::kRowHeight, 0, -1.0f, &fx, &fBoxBottom);
        fEdge *= float(nHeight), fBoxBottom *= float(nHeight);
        cut = {int32_t(fx * float(nWidth)), int32_t(std::floor(fEdge + 0.5f)) + 1};
        fCutCentre = float(cut.y) + 0.5f;
        if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
        {
            texels = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->SaveLastFramePng((run.Root() / "Bin" / szPicture).string().c_str());
        }
        game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpened) << "the keyboard bindings did not open unscrolled";
    ASSERT_EQ(texels.size(), size_t(nWidth) * size_t(nHeight));
    ASSERT_GT(fCutCentre, fEdge + 0.5f) << "the pixel below the edge";
    ASSERT_LT(fCutCentre, fBoxBottom) << "the pixel below the edge still in row 9's box";
    const auto at = [&](SPixel p) {
        const uint32_t t = texels[size_t(p.y) * size_t(nWidth) + size_t(p.x)];
        return SRgb{int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
    };
    const auto sum = [](SRgb c) { return c.r + c.g + c.b; };
    EXPECT_LT(sum(at(inside)) + 30, sum(at(between))) << "row 9's box shows above the clip's edge";
    EXPECT_NEAR(sum(at(inside)), sum(at(above)), 12) << "as dark as row 8's";
    const SRgb c = at(cut), b = at(between);
    EXPECT_TRUE(IsPauseColourNear(c, b, 8))
        << "below the edge the panel shows: " << c.r << ", " << c.g << ", " << c.b << " against " << b.r << ", " << b.g
        << ", " << b.b;
}

TEST(PauseScreenFrameRun, TheKeyboardBindingsCutTheirRowsAtTheClipZone)
{
    CheckKeyboardBindingsClip(kPauseFrameWidth, kPauseFrameHeight, -1.0f, "KeyboardClip.png");
}

// At the smallest interface size (GUI scale 0.7) on a 4:3 display the zone shrinks towards the screen's
// centre with the rows, below the spare height above the design area: the rows inside show, row 9 is cut
// at the zone's edge.
TEST(PauseScreenFrameRun, TheKeyboardBindingsCutTheirRowsAtTheClipZoneAtTheSmallestSizeOnFourByThree)
{
    CheckKeyboardBindingsClip(640, 480, 0.7f, "KeyboardClipSmall43.png");
}
} // namespace
