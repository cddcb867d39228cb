// The press-start screen, the early-access notice and the credits on a test registry with a recording
// shell: the start press hands the pressing controller to the first player and opens the start screen; the
// notice takes no press before it was shown and 1.5 s had passed; the credits scroll, loop and leave.
#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/title/MenuCredits.h"
#include "ui/frontend/title/MenuPressStart.h"
#include "ui/frontend/title/MenuWarningEarlyAccess.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct STitleRecord
{
    int32_t nPressedBy = -1;  // the controller pressing start this frame (-1 none)
    std::vector<int32_t> firstPlayers;
    int32_t nStatChecks = 0;
    int32_t nMainState = 0;
    double fNow = 50.0;
    std::vector<float> fadesToBlack, fadesFromBlack;
};
STitleRecord* s_pTitle = nullptr;

class TitleScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pTitle = &m_record;
        SFrontDoorShell shell;
        shell.pfnCheckStats = [] { ++s_pTitle->nStatChecks; };
        shell.pfnIsStartPressed = [](int32_t* pController) {
            if (s_pTitle->nPressedBy < 0)
                return false;
            *pController = s_pTitle->nPressedBy;
            return true;
        };
        shell.pfnTakeFirstPlayer = [](int32_t c) { s_pTitle->firstPlayers.push_back(c); };
        shell.pfnGetMainState = [] { return s_pTitle->nMainState; };
        shell.pfnSteadySeconds = [] { return s_pTitle->fNow; };
        shell.pfnFadeToBlack = [](float f) { s_pTitle->fadesToBlack.push_back(f); };
        shell.pfnFadeFromBlack = [](float f) { s_pTitle->fadesFromBlack.push_back(f); };
        m_previous = SetFrontDoorShell(shell);
        ASSERT_TRUE(m_menus.Register(CMenuPressStart::kMenuIndex, CMenuPressStart::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuWarningEarlyAccess::kMenuIndex, CMenuWarningEarlyAccess::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuCredits::kMenuIndex, CMenuCredits::CreateScreen()));
    }
    void TearDown() override
    {
        SetFrontDoorShell(m_previous);
        s_pTitle = nullptr;
    }
    void Push(int32_t nMenu)
    {
        ASSERT_EQ(m_menus.PushMenu(nMenu, 1, 1), CEIHM_MenuList::kPushDone);
    }
    template <class T> T* Screen(int32_t nMenu) { return dynamic_cast<T*>(m_menus.GetMenu(nMenu)); }

    menutest::CTestMenuList m_menus;
    STitleRecord m_record;
    SFrontDoorShell m_previous;
};
} // namespace

TEST_F(TitleScreensTest, TheStartPressMakesItsControllerTheFirstPlayersAndOpensTheStartScreen)
{
    Push(CMenuPressStart::kMenuIndex);
    m_menus.Settle();
    EXPECT_EQ(m_record.nStatChecks, 1);
    m_menus.Update(0.1f);
    EXPECT_TRUE(m_record.firstPlayers.empty());
    m_record.nPressedBy = 2;
    m_menus.Update(0.02f);
    m_menus.Update(0.02f); // still held while the screen closes: taken once
    EXPECT_EQ(m_record.firstPlayers, (std::vector<int32_t>{2}));
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuPressStart::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuStartGame));
}

// When the shell says the early-access notice is due, the press leads to it rather than to the start screen.
TEST_F(TitleScreensTest, TheStartPressLeadsToTheScreenTheShellChooses)
{
    SFrontDoorShell shell = GetFrontDoorShell();
    shell.pfnTitleMenu = [] { return CMenuWarningEarlyAccess::kMenuIndex; };
    SetFrontDoorShell(shell);
    Push(CMenuPressStart::kMenuIndex);
    m_menus.Settle();
    m_record.nPressedBy = 0;
    m_menus.Update(0.02f);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuPressStart::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuWarningEarlyAccess::kMenuIndex));
    EXPECT_FALSE(m_menus.IsMenuInStack(kMenuStartGame));
}

// Presses before the notice was ever seen (a video over the game) and in its first 1.5 s do nothing; then
// the button shows and a press opens the start screen.
TEST_F(TitleScreensTest, TheEarlyAccessNoticeTakesNoPressBeforeItWasShownAndItsButtonCame)
{
    auto* pNotice = Screen<CMenuWarningEarlyAccess>(CMenuWarningEarlyAccess::kMenuIndex);
    ASSERT_NE(pNotice, nullptr);
    m_record.nMainState = CMenuWarningEarlyAccess::kStateVideoOver;
    Push(CMenuWarningEarlyAccess::kMenuIndex);
    m_menus.Settle();
    m_record.fNow += 100.0; // long after start-up, still under the video
    m_menus.Update(0.02f);
    for (const int32_t nCode : {0, kMenuCodeBack})
        pNotice->SelectMenu(nCode);
    m_menus.Settle();
    EXPECT_FALSE(pNotice->IsShown());
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuWarningEarlyAccess::kMenuIndex)) << "a press before it was seen";

    m_record.nMainState = 1;
    m_menus.Update(0.02f);
    ASSERT_TRUE(pNotice->IsShown());
    EXPECT_DOUBLE_EQ(pNotice->GetShownAt(), m_record.fNow);
    m_record.fNow += 1.4;
    m_menus.Update(0.02f);
    EXPECT_FALSE(pNotice->IsButtonShown());
    pNotice->SelectMenu(0);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuWarningEarlyAccess::kMenuIndex)) << "a press 1.4 s after";

    m_record.fNow += 0.2;
    m_menus.Update(0.02f);
    EXPECT_TRUE(pNotice->IsButtonShown());
    pNotice->SelectMenu(0);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuWarningEarlyAccess::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuStartGame));
}

// The notice's lines are drawn at 30, or at 22 when the game's language is Thai; their measured block
// shrinks with them.
TEST_F(TitleScreensTest, TheEarlyAccessNoticeDrawsItsLinesSmallerInThai)
{
    auto* pNotice = Screen<CMenuWarningEarlyAccess>(CMenuWarningEarlyAccess::kMenuIndex);
    ASSERT_NE(pNotice, nullptr);
    float afHeights[2] = {};
    for (const bool bThai : {false, true})
    {
        SFrontDoorShell shell = GetFrontDoorShell();
        shell.pfnIsThaiLanguage = bThai ? +[] { return true; } : +[] { return false; };
        SetFrontDoorShell(shell);
        pNotice->Open();
        EXPECT_FLOAT_EQ(pNotice->GetFontSize(), bThai ? 22.0f : 30.0f);
        afHeights[bThai ? 1 : 0] = pNotice->GetTotalHeight();
    }
    if (pNotice->GetLineCount() > 0)
    {
        EXPECT_LT(afHeights[1], afHeights[0]);
    }
}

// The lines scroll 100 units a second from 1.025 x the height; after the last line leaves the top they
// start again; other codes are ignored, back fades to black and opens the start screen.
TEST_F(TitleScreensTest, TheCreditsScrollLoopAndLeaveForTheStartScreen)
{
    auto* pCredits = Screen<CMenuCredits>(CMenuCredits::kMenuIndex);
    ASSERT_NE(pCredits, nullptr);
    Push(CMenuCredits::kMenuIndex);
    EXPECT_EQ(m_record.fadesFromBlack, (std::vector<float>{0.2f}));
    EXPECT_FLOAT_EQ(pCredits->GetLineY(0), 1.025f * 1080.0f);
    m_menus.Update(0.5f);
    EXPECT_FLOAT_EQ(pCredits->GetScroll(), -50.0f);
    EXPECT_FLOAT_EQ(pCredits->GetLineY(1), 1.025f * 1080.0f - 50.0f + 40.0f);

    // The last line is at 1107 + 40 x 274 = 12067 at scroll 0: it leaves the top after 120.67 s.
    for (int32_t n = 0; n < 1200; ++n)
        m_menus.Update(0.1f);
    EXPECT_LT(pCredits->GetScroll(), -12000.0f);
    EXPECT_GE(pCredits->GetLineY(CMenuCredits::kLineCount - 1), 0.0f);
    m_menus.Update(0.1f);
    m_menus.Update(0.1f);
    EXPECT_GT(pCredits->GetScroll(), -50.0f) << "started again from the bottom";

    pCredits->SelectMenu(5);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuCredits::kMenuIndex));
    EXPECT_TRUE(m_record.fadesToBlack.empty());
    pCredits->SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_EQ(m_record.fadesToBlack, (std::vector<float>{0.2f}));
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCredits::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuStartGame));
}
