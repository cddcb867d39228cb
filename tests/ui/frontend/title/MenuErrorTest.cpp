// The error screen: its box sized by its lines, its one button, and its answer: outside a game the button
// calls back once and closes; inside a game a message that leaves the game takes the player out and calls
// back only once the session has ended, then leaves the level.
#include "ui/TestMenuList.h"
#include "ui/frontend/title/MenuError.h"

#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr float kErrorFrame = 0.02f;

struct SErrorShell
{
    std::vector<int32_t> states;
    int32_t nLevelKind = 0;
    bool bInHostSession = true;
    bool bHostRecord = false;
    std::vector<bool> leftGames;
    std::vector<int32_t> leftLevelTargets;
    std::vector<int32_t> answers; // the callback's results, in order
};
SErrorShell* s_pShell = nullptr;

class MenuErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pShell = &m_shell;
        CMenuError::SShellHooks hooks;
        hooks.pfnSetState = [](int32_t n) { s_pShell->states.push_back(n); };
        hooks.pfnGetLevelKind = [] { return s_pShell->nLevelKind; };
        hooks.pfnLeaveGame = [](bool bLock) { s_pShell->leftGames.push_back(bLock); };
        hooks.pfnLeaveLevel = [](float, int32_t nTarget, bool) { s_pShell->leftLevelTargets.push_back(nTarget); };
        hooks.pfnIsInHostSession = [] { return s_pShell->bInHostSession; };
        hooks.pfnHasHostRecord = [] { return s_pShell->bHostRecord; };
        m_previous = CMenuError::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(CMenuError::kMenuIndex, CMenuError::CreateScreen()));
        m_pScreen = dynamic_cast<CMenuError*>(m_menus.GetMenu(CMenuError::kMenuIndex));
        ASSERT_NE(m_pScreen, nullptr);
    }
    void TearDown() override
    {
        CMenuError::SetShellHooks(m_previous);
        s_pShell = nullptr;
    }
    // What CMainGame::ShowStartMenuError does: the push, then the message through the slot.
    void Show(int32_t nTextId, int32_t nLines, bool bLeaveGame)
    {
        ASSERT_EQ(m_menus.PushMenu(CMenuError::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        m_pScreen->SetError(nTextId, nLines, bLeaveGame, [](int32_t n) { s_pShell->answers.push_back(n); });
        m_menus.Settle(); // open
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(kErrorFrame);
    }

    menutest::CTestMenuList m_menus;
    SErrorShell m_shell;
    CMenuError::SShellHooks m_previous;
    CMenuError* m_pScreen = nullptr;
};

// The box is the lines' height plus the margins and the button, centred on the design centre; the button
// sits 10 above its bottom edge.
TEST_F(MenuErrorTest, TheBoxIsSizedByItsLinesAndCentred)
{
    struct SCase
    {
        int32_t nLines;
        bool bText;
        float fHeight;
    };
    const SCase cases[] = {
        {1, false, 1 * 22.0f + 40.0f + 60.0f + 30.0f},
        {3, false, 3 * 22.0f + 40.0f + 60.0f + 30.0f}, // the games list's three-line message
        {0, true, 62.0f + 60.0f + 30.0f},
        {CMenuError::kMaxLines + 40, false, CMenuError::kMaxLines * 22.0f + 130.0f},
    };
    for (const SCase& c : cases)
    {
        if (c.bText)
        {
            const GlyphCode aText[] = {'O', 'o', 'p', 's', 0};
            m_pScreen->SetErrorText(aText, false, nullptr);
        }
        else
            m_pScreen->SetError(0x1023892, c.nLines, false, nullptr);
        const CMenuError::SBox& box = m_pScreen->GetBox();
        EXPECT_FLOAT_EQ(box.fHeight, c.fHeight) << c.nLines;
        EXPECT_FLOAT_EQ(box.y + box.fHeight * 0.5f, 540.0f);
        EXPECT_FLOAT_EQ(box.x + box.fWidth * 0.5f, 960.0f);
        EXPECT_GE(box.fWidth, 40.0f);
        ASSERT_NE(m_pScreen->GetButton(), nullptr);
        EXPECT_FLOAT_EQ(m_pScreen->GetButton()->GetRect().fY, box.y + box.fHeight - 60.0f - 10.0f) << c.nLines;
        EXPECT_FLOAT_EQ(m_pScreen->GetButton()->GetRect().fX, 960.0f - 100.0f);
    }
}

// Outside a game the button and back each call back once, with 1, and close the screen; nothing is left.
TEST_F(MenuErrorTest, OutsideAGameTheAnswerCallsBackOnceAndCloses)
{
    for (const int32_t nCode : {0, CEIHM_Menu::kCodeBack})
    {
        m_shell = SErrorShell{};
        Show(0x1023892, 3, true);
        EXPECT_EQ(m_shell.states, std::vector<int32_t>{0}) << "the game shows the menu state";
        m_pScreen->SelectMenu(nCode);
        m_pScreen->SelectMenu(nCode); // a second press while it closes
        m_menus.Settle();
        EXPECT_EQ(m_shell.answers, std::vector<int32_t>{1}) << nCode;
        EXPECT_FALSE(m_menus.IsMenuInStack(CMenuError::kMenuIndex));
        EXPECT_TRUE(m_shell.leftGames.empty());
        EXPECT_TRUE(m_shell.leftLevelTargets.empty());
        EXPECT_EQ(m_pScreen->GetTextId(), -1) << "the message goes with the screen";
    }
}

// Inside a game, dismissing a message that leaves the game takes the player out of the session and calls
// back only once the session has ended; the closing then leaves the level for the front end. One that does
// not leave the game calls back at the next update and stays in the level.
TEST_F(MenuErrorTest, InsideAGameTheCallbackWaitsForTheSessionsEnd)
{
    m_shell.nLevelKind = 2;
    Show(0x1023182, 2, true);
    m_pScreen->SelectMenu(0);
    EXPECT_EQ(m_shell.leftGames, std::vector<bool>{true});
    EXPECT_EQ(m_pScreen->GetScreenState(), CMenuError::e_State_WaitingSessionEnd);
    Frames(50);
    EXPECT_TRUE(m_shell.answers.empty()) << "the session has not ended";
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuError::kMenuIndex));
    m_shell.bHostRecord = true;
    Frames(1);
    EXPECT_EQ(m_shell.answers, std::vector<int32_t>{1});
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuError::kMenuIndex));
    EXPECT_EQ(m_shell.leftLevelTargets, std::vector<int32_t>{-2});
    EXPECT_EQ(m_shell.states.back(), 1) << "back to play while the level goes";
    EXPECT_EQ(m_shell.leftGames.size(), 1u);
    EXPECT_EQ(m_shell.answers.size(), 1u);

    m_shell = SErrorShell{};
    m_shell.nLevelKind = 2;
    Show(0x1023835, 1, false);
    m_pScreen->SelectMenu(0);
    Frames(1);
    m_menus.Settle();
    EXPECT_EQ(m_shell.answers, std::vector<int32_t>{1});
    EXPECT_TRUE(m_shell.leftGames.empty());
    EXPECT_TRUE(m_shell.leftLevelTargets.empty());
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuError::kMenuIndex));
}

// Opened without a message it shows the default one; a ready text longer than the screen keeps is cut.
TEST_F(MenuErrorTest, WithoutAMessageItShowsTheDefaultAndLongTextsAreCut)
{
    ASSERT_EQ(m_menus.PushMenu(CMenuError::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(m_pScreen->GetTextId(), CMenuError::kTextDefault);
    EXPECT_EQ(m_pScreen->GetLineCount(), 1);
    EXPECT_TRUE(m_pScreen->IsLeaveGame());
    std::vector<GlyphCode> longText(5000, GlyphCode('x'));
    longText.push_back(0);
    m_pScreen->SetErrorText(longText.data(), false, nullptr);
    EXPECT_TRUE(m_pScreen->HasText());
    EXPECT_EQ(m_pScreen->GetTextId(), -1);
    m_pScreen->SelectMenu(0);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuError::kMenuIndex));
}
} // namespace
