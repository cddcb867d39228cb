// The game-over screen: its penalty lines over the dark overlay, any confirmation once it is open, and
// what its closing asks of the game: the players brought back, or in an Elite quest outside the camp the
// party sent back to the camp (a failed return still closes the screen without moving anyone).
#include "ui/TestMenuList.h"
#include "ui/hud/MenuGameOver.h"

#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' font and code page
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr float kOverFrame = 0.02f;
constexpr int kOverConfirmScan = 0x1C;

// What the screen asked of the game and the answers it gets.
struct SGameOverWorld
{
    bool bCamp = true;
    bool bElite = false;
    bool bReturnStarts = true;
    int32_t nLost = 0;
    int nBlackScreens = 0, nReturnsToCamp = 0, nPlayerReturns = 0;
    std::vector<float> fx;
};
SGameOverWorld* s_pWorld = nullptr;

// The texts drawn, as 8-bit strings of the test code page, with their line.
struct SGameOverLine
{
    float y;
    std::string text;
    uint32_t nColour;
};
struct SGameOverPicture
{
    std::vector<SGameOverLine> lines;
    std::vector<uint32_t> covers; // alphas of the full-screen black rectangles
};

class CGameOverTexts final : public CEIHM_DrawInterface
{
public:
    void DrawText(float, float y, const GlyphCode* pText, uint32_t, float, uint32_t nColour, float, uint32_t,
                  const SEIHM_TextParams&) override
    {
        std::string s;
        for (; pText && *pText; ++pText)
            s += char(*pText - FontTestBank::kCodeOffset);
        picture.lines.push_back({y, s, nColour});
    }
    void DrawQuad(float x, float y, float w, float h, const float (&)[4], uint32_t nTexture, uint32_t nColour) override
    {
        if (x == 0.0f && y == 0.0f && w == 3840.0f && h == 2160.0f && nTexture == 0x10000u)
            picture.covers.push_back(nColour >> 24);
    }
    SGameOverPicture picture;
};

class MenuGameOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        s_pWorld = &m_world;
        CMenuGameOver::SShellHooks hooks;
        hooks.pfnSpawnFx = [](float f) { s_pWorld->fx.push_back(f); };
        hooks.pfnGetLostExperience = [] { return s_pWorld->nLost; };
        hooks.pfnIsCampLevel = [] { return s_pWorld->bCamp; };
        hooks.pfnIsEliteQuest = [] { return s_pWorld->bElite; };
        hooks.pfnGetCampPenaltyPercent = [] { return 10; };
        hooks.pfnGetQuestPenaltyPercent = [] { return 25; };
        hooks.pfnDrawBlackScreen = [] { ++s_pWorld->nBlackScreens; };
        hooks.pfnReturnToCamp = [] { ++s_pWorld->nReturnsToCamp; return s_pWorld->bReturnStarts; };
        hooks.pfnReturnPlayers = [] { ++s_pWorld->nPlayerReturns; };
        m_previousHooks = CMenuGameOver::SetShellHooks(hooks);
        m_nController = CGameMenu::GetActiveController();
        ASSERT_TRUE(m_menus.Register(CMenuGameOver::kMenuIndex, CMenuGameOver::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        CGameMenu::SetActiveController(0);
        ASSERT_TRUE(m_pads.SetLinkKeyboard(0, CGameMenu::kGoalConfirm, KeyOfScanCode(kOverConfirmScan)));
        m_pads.SetPlayerPaddle(0, 0, 0);
        m_pads.CreatePeripheral(CDevice::e_Type_Mouse, 1);
        m_input.m_backend.m_bHasWindow = true;
        for (int i = 0; i < 6; ++i)
            m_pads.Update(kOverFrame);
    }
    void TearDown() override
    {
        CMenuGameOver::SetShellHooks(m_previousHooks);
        CGameMenu::SetActiveController(m_nController);
        s_pWorld = nullptr;
        FontTestBank::UnloadAll();
    }
    void Frame()
    {
        m_pads.Update(kOverFrame);
        m_menus.Update(kOverFrame);
    }
    void RunSeconds(float fSeconds)
    {
        for (int i = 0; i < int(fSeconds / kOverFrame + 0.5f); ++i)
            Frame();
    }
    void Confirm()
    {
        m_input.m_backend.Key(kOverConfirmScan, true);
        Frame();
        m_input.m_backend.Key(kOverConfirmScan, false);
        Frame();
    }
    // A click of the mouse's first button at a design position (the window's client area is 1280 x 960).
    void ClickAt(float fX, float fY)
    {
        m_input.m_backend.m_nCursorX = static_cast<int>(fX / 1920.0f * 1280.0f);
        m_input.m_backend.m_nCursorY = static_cast<int>(fY / 1080.0f * 960.0f);
        Frame();
        m_input.m_backend.m_Mouse.aButtons[0] = 0x80;
        Frame();
        m_input.m_backend.m_Mouse.aButtons[0] = 0;
        Frame();
    }
    bool Shown() const { return m_menus.IsMenuInStack(CMenuGameOver::kMenuIndex); }
    // The screen's drawing now.
    SGameOverPicture Draw()
    {
        CGameOverTexts draw;
        SetDrawInterface(&draw);
        CMenuGameOver::Get()->DrawMain();
        SetDrawInterface(nullptr);
        return draw.picture;
    }
    // Opens the screen and waits out its opening.
    void OpenScreen()
    {
        ASSERT_EQ(m_menus.PushMenu(CMenuGameOver::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        RunSeconds(1.6f);
        ASSERT_EQ(CMenuGameOver::Get()->GetState(), e_MenuState_Open);
    }

    inputtest::CFakeInputScope m_input;
    CPaddleManager m_pads;
    menutest::CTestMenuList m_menus;
    SGameOverWorld m_world;
    CMenuGameOver::SShellHooks m_previousHooks;
    int32_t m_nController = 0;
};

TEST_F(MenuGameOverTest, InTheCampItShowsTheLossesAndBringsThePlayersBack)
{
    m_world.nLost = 37;
    ASSERT_EQ(m_menus.PushMenu(CMenuGameOver::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(CMenuGameOver::Get()->GetLostExperience(), 37);
    RunSeconds(0.74f); // half-way into the 1.5 s opening
    {
        const SGameOverPicture draw = Draw();
        EXPECT_TRUE(draw.lines.empty()) << "no text while opening";
        ASSERT_FALSE(draw.covers.empty());
        EXPECT_NEAR(float(draw.covers[0]), 75.0f, 3.0f) << "the dark overlay at half strength";
        ASSERT_FALSE(m_world.fx.empty());
        EXPECT_NEAR(m_world.fx.back(), 0.5f, 0.03f);
    }
    Confirm(); // still opening: not taken
    RunSeconds(1.0f);
    ASSERT_TRUE(Shown());
    {
        const SGameOverPicture draw = Draw();
        ASSERT_EQ(draw.covers.size(), 1u);
        EXPECT_EQ(draw.covers[0], 150u);
        std::vector<std::pair<float, std::string>> lines;
        for (const auto& l : draw.lines)
        {
            lines.emplace_back(l.y, l.text);
            EXPECT_EQ(l.nColour, CMenuGameOver::kTextColour);
        }
        const std::vector<std::pair<float, std::string>> expected = {{530.0f, " -10%"}, {560.0f, " 37"}};
        EXPECT_EQ(lines, expected);
    }
    Confirm();
    RunSeconds(0.74f);
    ASSERT_TRUE(Shown()) << "the 1.5 s fade to black";
    {
        const SGameOverPicture draw = Draw();
        ASSERT_EQ(draw.covers.size(), 2u);
        EXPECT_NEAR(float(draw.covers[1]), 127.0f, 4.0f);
    }
    RunSeconds(1.0f);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_world.nBlackScreens, 1);
    EXPECT_EQ(m_world.nPlayerReturns, 1);
    EXPECT_EQ(m_world.nReturnsToCamp, 0);
}

TEST_F(MenuGameOverTest, WhereTheReturnGoesByLevelAndQuest)
{
    struct SCase
    {
        bool bCamp, bElite, bReturnStarts;
        int nPlayerReturns, nReturnsToCamp;
        const char* pPenalty; // the line at y 530
    };
    const SCase kCases[] = {
        {false, false, true, 1, 0, " -25%"}, // a raid: a spawn point of the level
        {true, true, true, 1, 0, " -10%"},   // an Elite quest in the camp: back beside a building
        {false, true, true, 0, 1, " -25%"},  // an Elite quest outside: the party goes back to the camp
        {false, true, false, 0, 1, " -25%"}, // that return failing still closes the screen, nobody moved
    };
    for (const SCase& c : kCases)
    {
        m_world = {};
        m_world.bCamp = c.bCamp;
        m_world.bElite = c.bElite;
        m_world.bReturnStarts = c.bReturnStarts;
        OpenScreen();
        const SGameOverPicture draw = Draw();
        bool bFound = false;
        for (const auto& l : draw.lines)
            bFound |= l.y == 530.0f && l.text == c.pPenalty;
        EXPECT_TRUE(bFound) << c.pPenalty;
        Confirm();
        RunSeconds(1.6f);
        EXPECT_FALSE(Shown());
        EXPECT_EQ(m_world.nPlayerReturns, c.nPlayerReturns) << c.bCamp << c.bElite;
        EXPECT_EQ(m_world.nReturnsToCamp, c.nReturnsToCamp) << c.bCamp << c.bElite;
        EXPECT_EQ(m_world.nBlackScreens, 1);
    }
}

// A click anywhere confirms too, once the screen is open: here in a corner, far from every line.
TEST_F(MenuGameOverTest, AClickAnywhereConfirmsOnceOpen)
{
    ASSERT_EQ(m_menus.PushMenu(CMenuGameOver::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    RunSeconds(0.5f);
    ClickAt(60.0f, 1020.0f); // still opening: not taken
    RunSeconds(1.2f);
    ASSERT_EQ(CMenuGameOver::Get()->GetState(), e_MenuState_Open);
    ClickAt(60.0f, 1020.0f);
    RunSeconds(1.6f);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_world.nPlayerReturns, 1);
}

} // namespace
