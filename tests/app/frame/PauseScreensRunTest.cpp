// The pause menu's screens in the sample camp, drawn by the memory device in stepped game time, the first
// player's pause goal opening them: a text warning fades in over the camp; the pad walks the pause menu's
// buttons to the options, which show their slider rows with each value's label below and each bar filled up
// to its value; the combo list holds the bat's jab and its two-jab combo; the pad walks the controls hub's
// menu buttons down to the keyboard bindings, which list their 23 rows, the first page showing each
// action's caption and each key's name in its box; the pad scrolls them to the last page and a pressed row
// listens for its new key.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/pause/MenuCombos.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/frontend/controls/ButtonKeyboardConfig.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/frontend/controls/MenuOptions.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/WarningManager.h"
#include "ui/framework/popups/Warnings.h"
#include "ui/hud/MenuTutorial.h"
#include "engine/foundation/resources/FontIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kScreensWidth = 640, kScreensHeight = 360;

struct SScreensRgb
{
    int r = 0, g = 0, b = 0;
};

// One presented frame's pixels, read through the menus' design transform.
struct SScreensFrame
{
    std::vector<uint32_t> texels;
    bool IsEmpty() const { return texels.size() != size_t(kScreensWidth) * kScreensHeight; }
    SScreensRgb AtDesign(float x, float y) const
    {
        float fx = 0.0f, fy = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
        const int32_t px = std::clamp(int32_t(fx * float(kScreensWidth)), 0, kScreensWidth - 1);
        const int32_t py = std::clamp(int32_t(fy * float(kScreensHeight)), 0, kScreensHeight - 1);
        const uint32_t t = texels[size_t(py) * kScreensWidth + size_t(px)];
        return {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
    }
    // The pixels of a design rectangle that pass the test.
    int32_t Count(float x, float y, float w, float h, const std::function<bool(SScreensRgb)>& test) const
    {
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
        CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
        int32_t n = 0;
        for (int32_t py = std::max(0, int32_t(v0 * kScreensHeight)); py < std::min(kScreensHeight, int32_t(v1 * kScreensHeight)); ++py)
            for (int32_t px = std::max(0, int32_t(u0 * kScreensWidth)); px < std::min(kScreensWidth, int32_t(u1 * kScreensWidth)); ++px)
            {
                const uint32_t t = texels[size_t(py) * kScreensWidth + size_t(px)];
                n += test({int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)});
            }
        return n;
    }
    // The pixels of a design rectangle that differ (by more than the threshold, summed over the channels)
    // from the pixel on their own line at the reference x.
    int32_t CountAgainstLine(float x, float y, float w, float h, float fReferenceX, int nThreshold) const
    {
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f, ur = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
        CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
        CEIHM_DrawInterface::DesignToScreen(fReferenceX, y, 0, -1.0f, &ur, nullptr);
        const int32_t pr = std::clamp(int32_t(ur * kScreensWidth), 0, kScreensWidth - 1);
        const auto rgb = [this](int32_t px, int32_t py) {
            const uint32_t t = texels[size_t(py) * kScreensWidth + size_t(px)];
            return SScreensRgb{int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
        };
        int32_t n = 0;
        for (int32_t py = std::max(0, int32_t(v0 * kScreensHeight)); py < std::min(kScreensHeight, int32_t(v1 * kScreensHeight)); ++py)
            for (int32_t px = std::max(0, int32_t(u0 * kScreensWidth)); px < std::min(kScreensWidth, int32_t(u1 * kScreensWidth)); ++px)
            {
                const SScreensRgb a = rgb(px, py), b = rgb(pr, py);
                n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > nThreshold;
            }
        return n;
    }
};

int ScreensDistance(SScreensRgb a, SScreensRgb b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The first player's menu pad goal held for one frame from now.
class CScreensPad
{
public:
    void Press(int32_t nGoal)
    {
        Release();
        if (CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, nGoal))
        {
            pGoal->m_eForcedState = e_ButtonJustPressed;
            m_nHeld = nGoal;
        }
    }
    void Release()
    {
        if (m_nHeld < 0)
            return;
        if (CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, m_nHeld))
            pGoal->m_eForcedState = e_ButtonNoForcedState;
        m_nHeld = -1;
    }

private:
    int32_t m_nHeld = -1;
};

// The run's steps.
enum EScreensStep
{
    e_ScreensReady,
    e_ScreensWarning,
    e_ScreensWarningShown,
    e_ScreensPaused,
    e_ScreensOptions,
    e_ScreensOptionsShown,
    e_ScreensOptionsClosed,
    e_ScreensCombos,
    e_ScreensCombosClosed,
    e_ScreensHub,
    e_ScreensHubDown,
    e_ScreensHubShown,
    e_ScreensKeyboard,
    e_ScreensKeyboardDown,
    e_ScreensKeyboardBottom,
    e_ScreensKeyboardListen,
    e_ScreensDone
};

constexpr float kSliderFractions[3] = {0.2f, 0.5f, 0.8f}; // music, sound, voice
} // namespace

TEST(PauseScreensRun, OptionsSlidersCombosAndTheKeyboardBindingsFromThePauseMenu)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kScreensWidth, kScreensHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    CScreensPad pad;
    EScreensStep eStep = e_ScreensReady;
    int32_t nReadyFrames = 0, nStepFrame = 0;
    std::vector<int32_t> tops;
    SScreensFrame beforeWarning, warning, warningShown, options, combos, hub, keyboardTop, keyboardBottom;
    std::vector<SScreensFrame> keyboardListening;
    float fKeyboardScroll = -1.0f;
    int32_t nListenRow = -1, nListenFrame = -1;
    bool bListening = false;
    int32_t nHubHighlight = -1;
    GlyphCode aWarning[64] = {};
    float fWarningOpacity = -1.0f, fWarningShownOpacity = -1.0f, fTextW = 0.0f, fTextH = 0.0f;
    float afShownFractions[3] = {-1.0f, -1.0f, -1.0f};
    std::vector<std::vector<int32_t>> comboPresses;
    std::vector<std::string> rowNames;
    std::vector<std::u16string> rowGlyphs;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 4000)
            game.RequestQuit();
        pad.Release();
        if (eStep == e_ScreensDone)
            return;
        if (!pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 || !game.IsLevelStartFadeDone() || !pSession ||
            pSession->GetPlayerCount() == 0 || ++nReadyFrames < 30)
            return;
        if (eStep == e_ScreensReady && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            return;
        }
        const auto grab = [&](SScreensFrame& frame, const char* szPng) {
            if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            {
                frame.texels = pDisplay->m_pSwapChain->GetFrameImage();
                if (szPng)
                    pDisplay->SaveLastFramePng((root / "Bin" / szPng).string().c_str());
            }
        };
        const auto next = [&](EScreensStep eNext) {
            eStep = eNext;
            nStepFrame = game.GetFrameCount();
        };
        const int32_t nSince = game.GetFrameCount() - nStepFrame;
        const auto settled = [&](int32_t nMenu) { return nSince >= 12 && IsMenuOpenOnTop(*pMenus, nMenu); };
        // On the settled pause menu, the pad walks the highlight down to the button, one press every third
        // frame, and confirms it there; true once confirmed.
        const auto choosePaused = [&](int32_t nButton) {
            if (!settled(CMenuUpgrade::kMenuIndex) || nSince % 3 != 0)
                return false;
            if (CMenuUpgrade::GetHighlight() != nButton)
            {
                if (nSince < 90)
                    pad.Press(CGameMenu::kGoalDown);
                return false;
            }
            pad.Press(CGameMenu::kGoalConfirm);
            return true;
        };
        switch (eStep)
        {
        case e_ScreensReady:
            // A text warning shown and released over the camp.
            grab(beforeWarning, nullptr);
            TextToGlyphs(aWarning, "A warning over the camp", 64);
            ErrorViewer::GetWarningManager().ShowCustomText(aWarning, true);
            next(e_ScreensWarning);
            return;
        case e_ScreensWarning:
            if (nSince < 16) // half of its 1 s fade-in, and the frame presented
                return;
            fWarningOpacity = ErrorViewer::GetWarningManager().GetOpacity(ErrorViewer::e_WarningCustom);
            CEIHM_DrawInterface::MeasureText(aWarning, kDefaultFontId, ErrorViewer::kWarningFontSize, &fTextW,
                                             &fTextH);
            grab(warning, "Warning.png");
            eStep = e_ScreensWarningShown;
            return;
        case e_ScreensWarningShown:
            if (nSince < 46) // fully shown (1.5 s)
                return;
            fWarningShownOpacity = ErrorViewer::GetWarningManager().GetOpacity(ErrorViewer::e_WarningCustom);
            grab(warningShown, nullptr);
            pad.Press(CGameMenu::kGoalPause);
            next(e_ScreensPaused);
            return;
        case e_ScreensPaused:
            if (tops.empty() && settled(CMenuUpgrade::kMenuIndex))
                tops.push_back(pMenus->GetTopMenu());
            if (!choosePaused(CMenuUpgrade::e_Button_Options))
                return;
            next(e_ScreensOptions);
            return;
        case e_ScreensOptions:
            if (!settled(CMenuOptions::kMenuIndex))
                return;
            tops.push_back(pMenus->GetTopMenu());
            for (int32_t nRow = 0; nRow < 3; ++nRow)
                CMenuOptions::Get()->SetSliderFraction(nRow, kSliderFractions[nRow]);
            next(e_ScreensOptionsShown);
            return;
        case e_ScreensOptionsShown:
            if (nSince < 3) // drawn, then presented
                return;
            for (int32_t nRow = 0; nRow < 3; ++nRow)
                afShownFractions[nRow] = CMenuOptions::Get()->GetSliderFraction(nRow);
            grab(options, "Options.png");
            CMenuOptions::Get()->SelectMenu(CMenuOptions::kCodeCancel);
            next(e_ScreensOptionsClosed);
            return;
        case e_ScreensOptionsClosed:
            if (!choosePaused(CMenuUpgrade::e_Button_ComboList))
                return;
            next(e_ScreensCombos);
            return;
        case e_ScreensCombos:
            if (!settled(CMenuCombos::kMenuIndex))
                return;
            tops.push_back(pMenus->GetTopMenu());
            for (int32_t k = 0; k < CMenuCombos::Get()->GetCombos().GetCount(); ++k)
            {
                const SComboEntry& combo = CMenuCombos::Get()->GetCombos().GetCombo(k);
                comboPresses.emplace_back(combo.aPresses, combo.aPresses + combo.nPressCount);
            }
            grab(combos, "Combos.png");
            CMenuCombos::Get()->SelectMenu(CMenuCombos::kCodeClose);
            next(e_ScreensCombosClosed);
            return;
        case e_ScreensCombosClosed:
            if (!choosePaused(CMenuUpgrade::e_Button_Controls))
                return;
            next(e_ScreensHub);
            return;
        case e_ScreensHub:
            if (!settled(CMenuChooseControls::kMenuIndex))
                return;
            tops.push_back(pMenus->GetTopMenu());
            next(e_ScreensHubDown);
            return;
        case e_ScreensHubDown:
            // The pad moves the highlight down to the keyboard bindings' row, one press every third frame.
            if (nSince % 3 != 0)
                return;
            if (CMenuChooseControls::Get()->GetHighlight() != CMenuChooseControls::e_Row_Keyboard)
            {
                if (nSince < 60)
                    pad.Press(CGameMenu::kGoalDown);
                return;
            }
            next(e_ScreensHubShown);
            return;
        case e_ScreensHubShown:
            if (nSince < 3) // drawn, then presented
                return;
            nHubHighlight = CMenuChooseControls::Get()->GetHighlight();
            grab(hub, "ControlsHub.png");
            pad.Press(CGameMenu::kGoalConfirm);
            next(e_ScreensKeyboard);
            return;
        case e_ScreensKeyboard:
            if (!settled(CMenuControls_KeyboardConfig::kMenuIndex))
                return;
            tops.push_back(pMenus->GetTopMenu());
            for (int32_t nRow = 0; nRow < CMenuControls_KeyboardConfig::kRowCount; ++nRow)
            {
                std::string sName;
                for (const GlyphCode* p = CMenuControls_KeyboardConfig::Get()->GetRowCaption(nRow); p && *p; ++p)
                    sName += char(*p < 128 ? *p : '?');
                rowNames.push_back(sName);
                std::u16string glyphs;
                for (const GlyphCode* p = CMenuControls_KeyboardConfig::Get()->GetRowCaption(nRow); p && *p; ++p)
                    glyphs.push_back(char16_t(*p));
                rowGlyphs.push_back(glyphs);
            }
            grab(keyboardTop, "KeyboardTop.png");
            next(e_ScreensKeyboardDown);
            return;
        case e_ScreensKeyboardDown:
            // The pad walks the highlight down to the last row, the rows scrolling with it.
            if (nSince % 3 != 0)
                return;
            if (CMenuControls_KeyboardConfig::Get()->GetHighlight() != CMenuControls_KeyboardConfig::kRowCount - 1)
            {
                if (nSince < 150)
                    pad.Press(CGameMenu::kGoalDown);
                return;
            }
            next(e_ScreensKeyboardBottom);
            return;
        case e_ScreensKeyboardBottom:
            if (nSince < 3)
                return;
            fKeyboardScroll = CMenuControls_KeyboardConfig::Get()->GetScroll();
            grab(keyboardBottom, "KeyboardBottom.png");
            pad.Press(CGameMenu::kGoalUp); // to the row before the last, then pressed
            next(e_ScreensKeyboardListen);
            return;
        case e_ScreensKeyboardListen:
            if (nSince == 3)
            {
                nListenRow = CMenuControls_KeyboardConfig::Get()->GetHighlight();
                pad.Press(CGameMenu::kGoalConfirm);
            }
            // Listening from 0.2 s after the press; the frame drawn then presented.
            if (nSince < 3 || !CMenuControls_KeyboardConfig::Get()->IsListening())
            {
                if (nSince > 90)
                {
                    next(e_ScreensDone);
                    game.RequestQuit();
                }
                return;
            }
            if (nListenFrame < 0)
                nListenFrame = nSince;
            // Four frames 4 apart (0.13 s): the prompt's blink (0.25 s shown, 0.25 s not) shows in one of them
            // at least and is off in another.
            if (nSince < nListenFrame + 3 || (nSince - nListenFrame - 3) % 4 != 0)
                return;
            bListening = CMenuControls_KeyboardConfig::Get()->IsListening();
            keyboardListening.emplace_back();
            grab(keyboardListening.back(), ("KeyboardListening" + std::to_string(keyboardListening.size()) + ".png").c_str());
            if (keyboardListening.size() < 4)
                return;
            next(e_ScreensDone);
            game.RequestQuit();
            return;
        default:
            return;
        }
    };
    const int nResult = run.Play();
    pad.Release();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(eStep, e_ScreensDone);
    ASSERT_EQ(tops, (std::vector<int32_t>{CMenuUpgrade::kMenuIndex, CMenuOptions::kMenuIndex, CMenuCombos::kMenuIndex,
                                          CMenuChooseControls::kMenuIndex, CMenuControls_KeyboardConfig::kMenuIndex}));

    // The warning half-way into its fade-in: its text, centred on (960, 30) over its box, shows at half the
    // brightness it has once fully shown, and the camp below it is as it was. (The top of the camp's frame is
    // black there: the box's black does not show on it.)
    ASSERT_FALSE(beforeWarning.IsEmpty());
    ASSERT_FALSE(warning.IsEmpty());
    ASSERT_FALSE(warningShown.IsEmpty());
    EXPECT_NEAR(fWarningOpacity, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(fWarningShownOpacity, 1.0f);
    ASSERT_GT(fTextW, 40.0f);
    const float fTextX = 960.0f - fTextW * 0.5f, fTextY = ErrorViewer::kWarningTop - fTextH * 0.5f - 4.0f;
    const double fBefore = MeanColourUnder(beforeWarning.texels, kScreensWidth, kScreensHeight, fTextX, fTextY, fTextW, fTextH).Brightness();
    const double fHalf = MeanColourUnder(warning.texels, kScreensWidth, kScreensHeight, fTextX, fTextY, fTextW, fTextH).Brightness();
    const double fFull = MeanColourUnder(warningShown.texels, kScreensWidth, kScreensHeight, fTextX, fTextY, fTextW, fTextH).Brightness();
    ASSERT_GT(fFull - fBefore, 8.0) << "the text shows";
    // Half-way in, the text is on its way: brighter than the camp alone, dimmer than once fully shown.
    EXPECT_GT(fHalf - fBefore, 0.25 * (fFull - fBefore)) << fBefore << " " << fHalf << " " << fFull;
    EXPECT_LT(fHalf, fFull - 1.0) << fBefore << " " << fHalf << " " << fFull;
    const SMeanColour belowBefore = MeanColourUnder(beforeWarning.texels, kScreensWidth, kScreensHeight, fTextX, 80.0f, fTextW, 20.0f);
    const SMeanColour belowAfter = MeanColourUnder(warning.texels, kScreensWidth, kScreensHeight, fTextX, 80.0f, fTextW, 20.0f);
    EXPECT_NEAR(belowAfter.Brightness(), belowBefore.Brightness(), 6.0) << "nothing of the warning below it";

    // The options: each slider row at its value, with the value's label under the bar's middle and nothing
    // of it further along.
    ASSERT_FALSE(options.IsEmpty());
    for (int32_t nRow = 0; nRow < 3; ++nRow)
    {
        EXPECT_NEAR(afShownFractions[nRow], kSliderFractions[nRow], 0.011f);
        const float y = CMenuOptions::kRowY + CMenuOptions::kRowStep * float(nRow);
        const float fBarX = CMenuOptions::kControlX + 4.0f, fBarW = CMenuOptions::kSliderWidth - 8.0f;
        // The label's band under the bar: its middle differs from the band's start, its last quarter not.
        const float fLabelY = y + CMenuOptions::kRowHeight * 0.5f + 12.0f;
        const int32_t nLabel = options.CountAgainstLine(fBarX + fBarW * 0.5f - 30.0f, fLabelY, 60.0f, 22.0f, fBarX + 10.0f, 60);
        const int32_t nBeside = options.CountAgainstLine(fBarX + fBarW * 0.75f, fLabelY, 60.0f, 22.0f, fBarX + 10.0f, 60);
        EXPECT_GT(nLabel, 4) << "row " << nRow << "'s value label";
        EXPECT_EQ(nBeside, 0) << "row " << nRow << ": nothing beside the label";
        // The bar is gold from its start to the value, and not beyond.
        const float fBarTop = y + (CMenuOptions::kRowHeight - MenuSprites::kSliderFillHeight) * 0.5f;
        const float fFillEnd = fBarX + fBarW * kSliderFractions[nRow];
        const auto gold = [](SScreensRgb c) { return c.r > 120 && c.g > 90 && c.b * 2 < c.r; };
        const float fInner = float(MenuSprites::kSliderFillHeight) - 8.0f;
        const int32_t nFilled = options.Count(fBarX + 6.0f, fBarTop + 4.0f, fFillEnd - fBarX - 12.0f, fInner, gold);
        const int32_t nFilledAll = options.Count(fBarX + 6.0f, fBarTop + 4.0f, fFillEnd - fBarX - 12.0f, fInner,
                                                 [](SScreensRgb) { return true; });
        const int32_t nRest = options.Count(fFillEnd + 6.0f, fBarTop + 4.0f, fBarX + fBarW - fFillEnd - 12.0f, fInner, gold);
        EXPECT_GT(nFilled, nFilledAll * 9 / 10) << "row " << nRow << "'s filled part";
        EXPECT_EQ(nRest, 0) << "row " << nRow << ": the bar after the value";
    }

    // The combos of the bat: the list holds its jab, a single short press, and the two-jab combo.
    ASSERT_FALSE(combos.IsEmpty());
    ASSERT_EQ(comboPresses.size(), 2u);
    EXPECT_EQ(comboPresses[0], std::vector<int32_t>{0});
    EXPECT_EQ(comboPresses[1], (std::vector<int32_t>{0, 0}));
    // The legend's run badge (green) and rush badge (orange), centred on (125, 310) and (125, 365).
    const int32_t nRunBadge = combos.Count(112.0f, 297.0f, 26.0f, 26.0f, [](SScreensRgb c) {
        return c.g > c.r + 60 && c.g > c.b + 60;
    });
    const int32_t nRushBadge = combos.Count(112.0f, 352.0f, 26.0f, 26.0f, [](SScreensRgb c) {
        return c.r > c.g + 60 && c.g > c.b + 40;
    });
    EXPECT_GT(nRunBadge, 8) << "the run badge";
    EXPECT_GT(nRushBadge, 8) << "the rush badge";

    // The controls hub: seven menu buttons, the pad's highlight on the keyboard bindings' row, lit in gold
    // among dark rows.
    ASSERT_FALSE(hub.IsEmpty());
    EXPECT_EQ(nHubHighlight, int32_t(CMenuChooseControls::e_Row_Keyboard));
    const auto hubRow = [&](int32_t nRow) {
        const float fTop = CMenuChooseControls::kButtonY + CMenuChooseControls::kButtonStep * float(nRow);
        return MeanColourUnder(hub.texels, kScreensWidth, kScreensHeight, CMenuChooseControls::kButtonX + 10.0f,
                               fTop + 10.0f, CMenuChooseControls::kButtonWidth - 20.0f,
                               CMenuChooseControls::kButtonHeight - 20.0f);
    };
    const SMeanColour lit = hubRow(CMenuChooseControls::e_Row_Keyboard);
    EXPECT_GT(lit.r, 1.5 * lit.b) << "the lit row is gold";
    for (int32_t nRow = 0; nRow < CMenuChooseControls::e_Row_Count; ++nRow)
        if (nRow != CMenuChooseControls::e_Row_Keyboard)
        {
            EXPECT_GT(lit.Brightness(), hubRow(nRow).Brightness() + 30.0) << "row " << nRow << " is dark";
        }

    // The keyboard bindings: 23 rows; the first page shows rows 0 to 8 whole, each key box with its key's
    // name.
    ASSERT_EQ(rowNames.size(), size_t(CMenuControls_KeyboardConfig::kRowCount));
    ASSERT_FALSE(keyboardTop.IsEmpty());
    const auto keyText = [](const SScreensFrame& frame, float fTop) {
        const SScreensRgb box = frame.AtDesign(CMenuControls_KeyboardConfig::kKeyX + 8.0f, fTop + 8.0f);
        return frame.Count(CMenuControls_KeyboardConfig::kKeyX + 20.0f, fTop + 10.0f,
                           CMenuControls_KeyboardConfig::kKeyWidth - 40.0f, CMenuControls_KeyboardConfig::kRowHeight - 20.0f,
                           [&](SScreensRgb c) { return ScreensDistance(c, box) > 40; });
    };
    for (int32_t nRow = 0; nRow <= 8; ++nRow)
        if (!rowNames[size_t(nRow)].empty())
        {
            EXPECT_GT(keyText(keyboardTop, CMenuControls_KeyboardConfig::RowTop(nRow)), 1) << "row " << nRow << "'s key";
        }
    // Each row of the first page shows its action's caption left of its key box.
    const auto captionText = [](const SScreensFrame& frame, float fTop) {
        const float fRight = CMenuControls_KeyboardConfig::kCaptionX + CMenuControls_KeyboardConfig::kCaptionWidth;
        return frame.CountAgainstLine(CMenuControls_KeyboardConfig::kCaptionX + 10.0f, fTop + 10.0f,
                                      CMenuControls_KeyboardConfig::kCaptionWidth - 60.0f,
                                      CMenuControls_KeyboardConfig::kRowHeight - 20.0f, fRight - 20.0f, 60);
    };
    for (int32_t nRow = 0; nRow <= 8; ++nRow)
    {
        EXPECT_GT(captionText(keyboardTop, CMenuControls_KeyboardConfig::RowTop(nRow)), 4) << "row " << nRow << "'s caption";
    }
    // Each row its own caption: the sample's short aiming caption (row 4) takes far less of its row than
    // the walking back one (row 1).
    const int32_t nWalkCaption = captionText(keyboardTop, CMenuControls_KeyboardConfig::RowTop(1));
    const int32_t nAimCaption = captionText(keyboardTop, CMenuControls_KeyboardConfig::RowTop(4));
    EXPECT_LT(nAimCaption * 10, nWalkCaption * 7) << "aim " << nAimCaption << ", walk back " << nWalkCaption;
    // Walked down to the last row, the rows have scrolled up: the last page shows rows 14 to 22 (row 15 hidden
    // and row 16 in its place), each key box with its key's name, the mouse's and the key left of 1 among them.
    ASSERT_FALSE(keyboardBottom.IsEmpty());
    const float fLastTop = CMenuControls_KeyboardConfig::RowTop(CMenuControls_KeyboardConfig::kRowCount - 1);
    EXPECT_GT(fKeyboardScroll, 0.0f);
    EXPECT_LE(fLastTop - fKeyboardScroll + CMenuControls_KeyboardConfig::kRowHeight, 837.5f + 1.0f) << "the last row whole";
    for (int32_t nRow = 14; nRow < CMenuControls_KeyboardConfig::kRowCount; ++nRow)
        if (nRow != 15)
        {
            EXPECT_FALSE(rowNames[size_t(nRow)].empty()) << "row " << nRow << " has a key name";
            EXPECT_GT(keyText(keyboardBottom, CMenuControls_KeyboardConfig::RowTop(nRow) - fKeyboardScroll), 1)
                << "row " << nRow << "'s key";
        }
    const auto asGlyphs = [](const char* szText) {
        GlyphCode aGlyphs[32] = {};
        TextToGlyphs(aGlyphs, szText, 32);
        std::u16string glyphs;
        for (const GlyphCode* p = aGlyphs; *p; ++p)
            glyphs.push_back(char16_t(*p));
        return glyphs;
    };
    for (const int32_t nMouseRow : {4, 5, 11, 12})
    {
        const std::u16string& name = rowGlyphs[size_t(nMouseRow)];
        EXPECT_TRUE(name.find(asGlyphs("button")) != std::u16string::npos || name.find(asGlyphs("Wheel")) != std::u16string::npos)
            << "row " << nMouseRow << " names a mouse button: " << rowNames[size_t(nMouseRow)];
    }

    // The pressed row listens: its key's name gives way to the press-a-key prompt, longer, which blinks.
    ASSERT_EQ(nListenRow, CMenuControls_KeyboardConfig::kRowCount - 2);
    ASSERT_TRUE(bListening);
    ASSERT_EQ(keyboardListening.size(), 4u);
    const float fListenTop = CMenuControls_KeyboardConfig::RowTop(nListenRow) - fKeyboardScroll;
    const int32_t nNameText = keyText(keyboardBottom, fListenTop);
    int32_t nPromptMost = 0, nPromptLeast = 1 << 30;
    for (const SScreensFrame& frame : keyboardListening)
    {
        ASSERT_FALSE(frame.IsEmpty());
        const int32_t n = keyText(frame, fListenTop);
        nPromptMost = std::max(nPromptMost, n);
        nPromptLeast = std::min(nPromptLeast, n);
    }
    EXPECT_GT(nNameText, 1) << "the row's key name before";
    EXPECT_GT(nPromptMost, 2 * nNameText + 4) << "the prompt " << nPromptMost << ", the name " << nNameText;
    EXPECT_LE(nPromptLeast, 1) << "the prompt blinks off";

    const std::string log = ReadFileText((root / "Bin/Log.txt").string());
    EXPECT_NE(log.find(" open CMenuControls_KeyboardConfig"), std::string::npos);
}
