// The tutorial page a new player meets first, in the sample camp started as the run script starts it
// ("+direct_start +camp +level Raids/Camp/Camp/save.xml"), in stepped game time on the memory device (which
// draws the screens): nobody touches the controls, and some ten seconds into play the map's page opens by
// itself over the running game. It stands at the lower right, whole on the screen, with its lines on the
// light inner panel (dark letters on it in the frame kept beside the test binary as TutorialPage.png) and its
// OK button inside it; every page the game can show has its lines in the sample texts, fits the screen and has
// its narrator's file in the data folder. Its OK gives the game back to play. The key prompts the game's texts
// embed (the use prompt's key or pad button) are tags of the fonts, not shown as their raw codes.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
constexpr int32_t kPageWidth = 640, kPageHeight = 360;
constexpr float kDesignWidth = 1920.0f, kDesignHeight = 1080.0f;
constexpr int32_t kOpenFrames = 10;       // frames the page has stood fully open before its picture
constexpr uint32_t kPageFrameLimit = 3000; // the run's bound: the page never came
constexpr float kButtonWidth = 150.0f;

// A frame's pixels under a design rectangle that are dark (the page's black letters) and light (its inner
// panel's fill).
struct SPanelPixels
{
    int32_t nDark = 0, nLight = 0, nAll = 0;
};
SPanelPixels PanelPixels(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    SPanelPixels counts;
    const float fScale = float(kPageWidth) / kDesignWidth;
    for (int32_t py = int32_t(y * fScale) + 1; py < int32_t((y + h) * fScale) - 1 && py < kPageHeight; ++py)
        for (int32_t px = int32_t(x * fScale) + 1; px < int32_t((x + w) * fScale) - 1 && px < kPageWidth; ++px)
        {
            if (px < 0 || py < 0 || size_t(py * kPageWidth + px) >= texels.size())
                continue;
            const uint32_t t = texels[size_t(py * kPageWidth + px)];
            const int32_t nBright = (int32_t(t & 0xFF) + int32_t((t >> 8) & 0xFF) + int32_t((t >> 16) & 0xFF)) / 3;
            counts.nDark += nBright < 90 ? 1 : 0;
            counts.nLight += nBright > 180 ? 1 : 0;
            ++counts.nAll;
        }
    return counts;
}
} // namespace

TEST(TutorialPageRun, TheFirstPageStandsWholeOnTheScreenWithItsLinesAndItsOkGivesThePlayBack)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const std::filesystem::path keep = std::filesystem::current_path() / "TutorialPage.png"; // beside the binary
    CSampleCampRun run(szData, kPageWidth, kPageHeight);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs();
    run.KeepWalkersWhereTheCampPlacesThem();

    int32_t nShown = -1, nOpenFrames = 0, nPlayFramesAfter = 0;
    bool bSaved = false, bClosed = false;
    CMenuTutorial::SLayout shown; // the page shown, laid out while the game's texts are loaded
    std::vector<uint32_t> texels;
    // Every page the screen can show, in both control modes: its line count and whether it fits the screen.
    struct SPage
    {
        int32_t nTutorial;
        bool bKeyboardMouse;
        CMenuTutorial::SLayout layout;
    };
    std::vector<SPage> pages;
    // The key prompts the game's texts embed (the use prompt's key or pad button, the quick item's key)
    // that the fonts' tags did not match, so that they would show as their raw codes.
    std::vector<std::string> unmatchedPrompts;
    std::vector<int32_t> promptGoals; // the goals of the keyboard rows whose keys they show
    CRunFramePreamble preamble({.nLevelKind = e_LevelKind_Camp, .bAnyState = true});
    run.SetFrameHook(1.0 / 30.0, kPageFrameLimit, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pPlayer || !pMenus)
            return;
        if (bClosed)
        {
            // The page gone, the game plays again.
            if (game.GetState() == IMainGameValues::e_StatePlay && ++nPlayFramesAfter >= kOpenFrames)
                game.RequestQuit();
            return;
        }
        if (!IsMenuOpenOnTop(*pMenus, CMenuTutorial::kMenuIndex) || ++nOpenFrames < kOpenFrames)
            return;
        const CMenuTutorial* pPage = CMenuTutorial::Get();
        nShown = pPage->GetTutorial();
        shown = CMenuTutorial::Layout(CMenuTutorial::GetFirstTextId(nShown, pPlayer->IsKeyboardMouseMode()));
        if (const CDisplay* pDisplay = game.GetDisplay())
        {
            bSaved = pDisplay->SaveLastFramePng(keep.string().c_str());
            if (pDisplay->m_pSwapChain)
                texels = pDisplay->m_pSwapChain->GetFrameImage();
        }
        for (int32_t n = 0; n < CMenuTutorial::kTutorialCount; ++n)
            for (bool bKeys : {false, true})
                pages.push_back({n, bKeys, CMenuTutorial::Layout(CMenuTutorial::GetFirstTextId(n, bKeys))});
        for (const char* pCode : {CPersonnage::kUseKeyCode, CPersonnage::kSecondUseKeyCode,
                                  CPersonnage::kPadUseButtonCode, CMenu_HUD::kQuickKeyPrompt})
        {
            GlyphCode aCode[32];
            int nName = 0;
            const STextTag* pTag = TextToGlyphs(aCode, pCode, 32) > 0 ? MatchInlineTag(aCode, &nName) : nullptr;
            if (!pTag)
                unmatchedPrompts.push_back(pCode + 1);
            else if (pTag->m_nKind == e_TagCallback) // a keyboard row's key: the row of its goal
                promptGoals.push_back(kKeyboardBindingRows[intptr_t(pTag->m_pContext)].anGoals[0]);
        }
        CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
        bClosed = true;
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_GE(nShown, 0) << "no tutorial page opened in the first " << kPageFrameLimit << " frames";
    EXPECT_TRUE(bSaved) << keep;
    EXPECT_GE(nPlayFramesAfter, kOpenFrames) << "the page's OK gave the game back to play";

    EXPECT_TRUE(unmatchedPrompts.empty()) << ::testing::PrintToString(unmatchedPrompts);
    // The use prompt shows the use key's cap, the HUD over the quick strip the quick-use key's.
    ASSERT_EQ(promptGoals.size(), 3u);
    EXPECT_EQ(promptGoals[0], e_PadGoal_Use);
    EXPECT_EQ(promptGoals[2], e_PadGoal_QuickUse);
    for (int32_t n = 0; n < CMenuTutorial::kTutorialCount; ++n)
    {
        const std::filesystem::path voice =
            std::filesystem::path(szData) / "Voices" / (std::string(CMenuTutorial::GetEntry(n)->pVoiceKey) + ".ogg");
        EXPECT_TRUE(std::filesystem::is_regular_file(voice)) << "the narrator of tutorial " << n << ": " << voice;
    }

    // Every page has its lines and stands whole on the screen, its button inside it.
    ASSERT_EQ(pages.size(), size_t(2 * CMenuTutorial::kTutorialCount));
    for (const SPage& page : pages)
    {
        const CMenuTutorial::SLayout& l = page.layout;
        SCOPED_TRACE("tutorial " + std::to_string(page.nTutorial) + (page.bKeyboardMouse ? " keyboard" : " pad"));
        EXPECT_GE(l.nLineCount, 1) << "a page without text";
        EXPECT_GE(l.x, 0.0f);
        EXPECT_GE(l.y, 0.0f);
        EXPECT_LE(l.x + l.fWidth, kDesignWidth);
        EXPECT_LE(l.y + l.fHeight, kDesignHeight);
        EXPECT_GE(l.fButtonX, l.x);
        EXPECT_LE(l.fButtonX + kButtonWidth, l.x + l.fWidth);
    }

    // The page shown: its inner panel light, its lines dark letters on it.
    ASSERT_EQ(texels.size(), size_t(kPageWidth) * kPageHeight);
    EXPECT_GE(shown.nLineCount, 2) << "tutorial " << nShown;
    const SPanelPixels inner = PanelPixels(texels, shown.x + 10.0f, shown.y + 10.0f, shown.fWidth - 20.0f,
                                           shown.fHeight - 30.0f - 50.0f);
    ASSERT_GT(inner.nAll, 0);
    EXPECT_GT(inner.nLight, inner.nAll / 2) << "the inner panel's light fill";
    EXPECT_GT(inner.nDark, 40) << "the lines' letters on it";
    // Left of the panel, the camp: no page drawn there.
    const SPanelPixels left = PanelPixels(texels, shown.x - 200.0f, shown.y + 10.0f, 150.0f, 60.0f);
    EXPECT_LT(left.nLight, left.nAll / 2);
}
