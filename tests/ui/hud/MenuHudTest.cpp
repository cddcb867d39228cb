// The player HUD's return countdown: started by a failed Elite quest, counted down by the game's frame time
// in the middle of the screen, then the party goes back to the camp.
#include "ui/TestMenuList.h"
#include "ui/hud/MenuHud.h"

#include "game/entities/session/MainGameValues.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' code page and font
#include "tests/game/entities/EntityFixture.h" // the test values
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestScreens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The centred texts drawn, each with its place and colour; a text given as null is "-".
class CCentredTexts : public CEIHM_DrawInterface
{
public:
    struct SText
    {
        float x, y;
        uint32_t nColour;
        std::string sText;
    };
    void DrawTextCentred(float x, float y, const GlyphCode* pText, uint32_t, float fSize, uint32_t nColour, float,
                         uint32_t, const SEIHM_TextParams&) override
    {
        std::string s = pText ? "" : "-";
        for (const GlyphCode* p = pText; p && *p; ++p)
            s += char(*p - FontTestBank::kCodeOffset);
        EXPECT_EQ(fSize, CMenu_HUD::kTextSize);
        texts.push_back({x, y, nColour, s});
    }
    std::vector<SText> texts;
};

// A running raid (the kind 2 of the test values) in play.
class CHudValues : public CTestValues
{
public:
    CHudValues() { nState = 1; }
};

// What the HUD asked of the shell.
struct SHudShellRecord
{
    bool bStartAccepted = true;
    int32_t nStarts = 0;
    std::vector<int32_t> connections;
};
SHudShellRecord* s_pHudRecord = nullptr;

class MenuHudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        m_pPreviousMenus = SetMenuList(&m_menus);
        for (int32_t n = 0; n < CMenu_HUD::kHudCount; ++n)
            ASSERT_TRUE(m_menus.Register(CMenu_HUD::kFirstMenuIndex + n, CMenu_HUD::CreateScreen()));
        m_pPreviousValues = SetMainGameValues(&m_values);
        m_pPreviousDraw = &GetDrawInterface();
        SetDrawInterface(&m_draw);
        m_fFrameTime = GetGameFrameTime();
        s_pHudRecord = &m_record;
        CMenu_HUD::SShellHooks hooks;
        hooks.pfnStartDefaultQuest = [] {
            ++s_pHudRecord->nStarts;
            return s_pHudRecord->bStartAccepted;
        };
        hooks.pfnGetCurrentRaidId = [] { return int32_t(77); };
        hooks.pfnOpenConnection = [](int32_t nTarget) { s_pHudRecord->connections.push_back(nTarget); };
        m_previousHooks = CMenu_HUD::SetShellHooks(hooks);
        m_menus.PushMenu(CMenu_HUD::kFirstMenuIndex, 0, 0);
        Hud().Open();
    }
    void TearDown() override
    {
        Hud().Open();
        CMenu_HUD::SetShellHooks(m_previousHooks);
        s_pHudRecord = nullptr;
        SetGameFrameTime(m_fFrameTime);
        SetDrawInterface(m_pPreviousDraw == &m_draw ? nullptr : m_pPreviousDraw);
        SetMainGameValues(m_pPreviousValues);
        SetMenuList(m_pPreviousMenus);
        FontTestBank::UnloadAll();
    }
    static CMenu_HUD& Hud() { return *CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex); }
    // One frame of the menus' drawing with that game frame time; the texts it drew.
    std::vector<CCentredTexts::SText> DrawFrame(float fSeconds)
    {
        SetGameFrameTime(fSeconds);
        m_draw.texts.clear();
        m_menus.Draw();
        return m_draw.texts;
    }

    menutest::CTestMenuList m_menus;
    CHudValues m_values;
    CCentredTexts m_draw;
    SHudShellRecord m_record;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
    CEIHM_DrawInterface* m_pPreviousDraw = nullptr;
    float m_fFrameTime = 0.0f;
    CMenu_HUD::SShellHooks m_previousHooks;
};

TEST_F(MenuHudTest, OnlyTheFourPlayerHudsHaveAScreen)
{
    EXPECT_EQ(CMenu_HUD::Get(18), nullptr);
    EXPECT_NE(CMenu_HUD::Get(19), nullptr);
    EXPECT_NE(CMenu_HUD::Get(22), nullptr);
    EXPECT_EQ(CMenu_HUD::Get(23), nullptr);
    EXPECT_NE(CMenu_HUD::Get(19), CMenu_HUD::Get(20));
}

// Each second of game time takes a second off the line under the title; the paused game stops it; below 0
// the party goes back to the camp and the connection screen opens for the current raid.
TEST_F(MenuHudTest, TheCountdownShowsTheSecondsLeftAsGameTimeStepsThenReturnsToTheCamp)
{
    Hud().StartReturnCountdown(CMenu_HUD::kReturnFailed);
    EXPECT_TRUE(Hud().IsReturnCountdownRunning());
    const char* const kLines[] = {" 4s", " 3s", " 2s", " 1s", " 0s"};
    for (const char* pLine : kLines)
    {
        const std::vector<CCentredTexts::SText> texts = DrawFrame(1.0f);
        ASSERT_EQ(texts.size(), 4u) << pLine << ": the title and the line, each over its shadow";
        EXPECT_EQ(texts[0].nColour, CMenu_HUD::kShadowColour);
        EXPECT_EQ(texts[0].x, 961.0f) << "one unit lower right";
        EXPECT_EQ(texts[0].y, 491.0f);
        EXPECT_EQ(texts[1].nColour, CMenu_HUD::kTextColour);
        EXPECT_EQ(texts[1].x, 960.0f);
        EXPECT_EQ(texts[1].y, 490.0f);
        EXPECT_EQ(texts[3].x, 960.0f);
        EXPECT_EQ(texts[3].y, 540.0f);
        EXPECT_EQ(texts[3].sText, pLine) << "no line text in the test's bank: the seconds alone";
        EXPECT_EQ(texts[2].sText, texts[3].sText) << "the shadow shows the same text";
    }
    EXPECT_TRUE(DrawFrame(0.0f).size() == 4u) << "a paused game keeps the countdown where it is";
    EXPECT_TRUE(m_record.connections.empty());
    EXPECT_TRUE(DrawFrame(0.5f).empty()) << "below 0: nothing more is shown";
    EXPECT_FALSE(Hud().IsReturnCountdownRunning());
    EXPECT_EQ(m_record.nStarts, 1);
    EXPECT_EQ(m_record.connections, std::vector<int32_t>{77});
    EXPECT_TRUE(DrawFrame(1.0f).empty());
    EXPECT_EQ(m_record.nStarts, 1) << "the return runs once";
}

// A refused return ends the countdown without a connection screen.
TEST_F(MenuHudTest, ARefusedReturnOpensNoConnectionScreen)
{
    m_record.bStartAccepted = false;
    Hud().StartReturnCountdown(CMenu_HUD::kReturnNpcDied);
    DrawFrame(5.5f);
    EXPECT_FALSE(Hud().IsReturnCountdownRunning());
    EXPECT_EQ(m_record.nStarts, 1);
    EXPECT_TRUE(m_record.connections.empty());
}

// While the game view is covered the countdown runs on but shows nothing.
TEST_F(MenuHudTest, ACoveredGameViewHidesTheCountdownWhichRunsOn)
{
    Hud().StartReturnCountdown(CMenu_HUD::kReturnFailed);
    m_menus.PushMenu(7, 0, 1); // the pause menu blocks the game
    EXPECT_TRUE(DrawFrame(1.0f).empty());
    EXPECT_FLOAT_EQ(Hud().GetReturnTime(), 4.0f);
    m_menus.RemoveFromStack(7);
    m_values.nState = 0;
    EXPECT_TRUE(DrawFrame(1.0f).empty()) << "a menu over the running game";
    m_values.nState = 1;
    m_values.nKind = 0;
    EXPECT_TRUE(DrawFrame(1.0f).empty()) << "a front-end level";
    m_values.nKind = 2;
    EXPECT_EQ(DrawFrame(1.0f).size(), 4u);
    EXPECT_FLOAT_EQ(Hud().GetReturnTime(), 1.0f);
}

TEST_F(MenuHudTest, OnlyTheTwoFailureResultsStartTheCountdown)
{
    for (const int32_t nResult : {0, 3, -1})
    {
        Hud().StartReturnCountdown(nResult);
        EXPECT_FALSE(Hud().IsReturnCountdownRunning()) << nResult;
    }
    Hud().StartReturnCountdown(CMenu_HUD::kReturnNpcDied);
    EXPECT_EQ(Hud().GetReturnMode(), CMenu_HUD::kReturnNpcDied);
    EXPECT_FLOAT_EQ(Hud().GetReturnTime(), CMenu_HUD::kReturnSeconds);
}

// A HUD pushed again (its player came back) starts without a countdown; one that is not stacked counts
// nothing down.
TEST_F(MenuHudTest, AHudOpenedAgainHasNoCountdown)
{
    Hud().StartReturnCountdown(CMenu_HUD::kReturnFailed);
    m_menus.RemoveFromStack(CMenu_HUD::kFirstMenuIndex);
    EXPECT_TRUE(DrawFrame(1.0f).empty());
    EXPECT_FLOAT_EQ(Hud().GetReturnTime(), CMenu_HUD::kReturnSeconds) << "not stacked: not drawn, not counted";
    m_menus.PushMenu(CMenu_HUD::kFirstMenuIndex, 0, 0);
    EXPECT_FALSE(Hud().IsReturnCountdownRunning());
}

// The quest tracker's end of a failed Elite quest reaches the first player's HUD.
TEST_F(MenuHudTest, AFailedEliteQuestStartsTheFirstPlayersCountdown)
{
    CQuestScreens::Get().ShowEndResult(CMenu_HUD::kReturnNpcDied);
    EXPECT_TRUE(Hud().IsReturnCountdownRunning());
    EXPECT_EQ(Hud().GetReturnMode(), CMenu_HUD::kReturnNpcDied);
    EXPECT_FALSE(CMenu_HUD::Get(20)->IsReturnCountdownRunning());
}
} // namespace
