// The confirmation pop-up: the controller's pad and the mouse choose one of its two buttons or back out,
// and the caller's completion function hears the answer once the pop-up has left the menu stack.
#include "ui/framework/popups/MenuPopUpConfirmation.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/popups/MenuPopUpNotification.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <vector>

namespace
{
using Pop = CMenuPopUpConfirmation;
constexpr int kPageUnder = 7; // the screen that asked
// Scan codes of the keys linked to the menu goals of pad 0.
constexpr int kLeftScan = 0x4B, kRightScan = 0x4D, kConfirmScan = 0x1C, kBackScan = 0x0E;

// What the completion function heard, and whether the pop-up was still stacked when it ran.
struct SAnswers
{
    std::vector<int32_t> answers;
    bool bStackedDuringAnswer = false;
    CEIHM_MenuList* pMenus = nullptr;
};
SAnswers* s_pAnswers = nullptr;

void Answer(int32_t nAnswer)
{
    s_pAnswers->answers.push_back(nAnswer);
    s_pAnswers->bStackedDuringAnswer |= s_pAnswers->pMenus->IsMenuInStack(Pop::kMenuIndex);
}

class MenuPopUpConfirmationTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        s_pAnswers = &m_answers;
        m_answers.pMenus = &m_menus;
        ASSERT_TRUE(m_menus.Register(Pop::kMenuIndex, Pop::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuPopUpNotification::kMenuIndex, CMenuPopUpNotification::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        SetUpInput({{CGameMenu::kGoalLeft, kLeftScan},
                    {CGameMenu::kGoalRight, kRightScan},
                    {CGameMenu::kGoalConfirm, kConfirmScan},
                    {CGameMenu::kGoalCancel, kBackScan}});
        m_menus.PushMenu(kPageUnder, 1, 1);
    }
    void TearDown() override
    {
        s_pAnswers = nullptr;
        CMenuInputTest::TearDown();
    }

    // What CMainGame::ShowStartMenuPage does: the push, then the text and the function through the slot;
    // then the opening transition ends.
    void Show(int32_t nText)
    {
        ASSERT_EQ(m_menus.PushMenu(Pop::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        Popup().SetData(nText, &Answer);
        Settle();
    }
    // The opening or closing transition ends (0.2 s, 0.3 s).
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    static Pop& Popup() { return *Pop::Get(); }
    // The menus' input status takes a press once the button's last release has passed.
    void Click()
    {
        Frame();
        CMenuInputTest::Click();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }

    SAnswers m_answers;
};

TEST_F(MenuPopUpConfirmationTest, ThePadChoosesAButtonOrBacksOutAndTheAnswerComesAfterTheClose)
{
    struct SCase
    {
        std::vector<int> presses;
        int32_t nAnswer;
    };
    const SCase cases[] = {
        {{kConfirmScan}, Pop::kAnswerDeclined},                          // the left button has the highlight
        {{kRightScan, kConfirmScan}, Pop::kAnswerConfirmed},             // the right one
        {{kRightScan, kLeftScan, kConfirmScan}, Pop::kAnswerDeclined},   // and back
        {{kRightScan, kRightScan, kConfirmScan}, Pop::kAnswerDeclined},  // two buttons: a move goes to the other
        {{kRightScan, kBackScan}, Pop::kAnswerBack},
    };
    for (const SCase& c : cases)
    {
        m_answers.answers.clear();
        Show(0x10231a5);
        EXPECT_EQ(Popup().GetHighlight(), Pop::kCodeLeft);
        EXPECT_EQ(Popup().GetTextId(), 0x10231a5);
        for (size_t i = 0; i + 1 < c.presses.size(); ++i)
        {
            Press(c.presses[i]);
            EXPECT_TRUE(m_menus.IsMenuInStack(Pop::kMenuIndex)) << "only confirm and back close it";
        }
        Press(c.presses.back());
        EXPECT_EQ(Popup().GetState(), e_MenuState_Closing) << "the closing transition plays";
        EXPECT_TRUE(m_answers.answers.empty()) << "no answer before the pop-up has left";
        Settle();
        EXPECT_EQ(m_answers.answers, std::vector<int32_t>{c.nAnswer}) << "one answer, once";
        EXPECT_FALSE(m_menus.IsMenuInStack(Pop::kMenuIndex));
        EXPECT_EQ(m_menus.GetTopMenu(), kPageUnder) << "the screen that asked is on top again";
        EXPECT_EQ(Popup().GetTextId(), -1);
    }
    EXPECT_FALSE(m_answers.bStackedDuringAnswer) << "the answer comes once the pop-up has left the stack";
}

TEST_F(MenuPopUpConfirmationTest, PressesDuringTheOpeningAreNotChoices)
{
    // The confirm press that asked is still down while the pop-up opens, and a back press comes before the
    // opening transition has ended: neither chooses.
    m_input.m_backend.Key(kConfirmScan, true);
    Frame();
    ASSERT_EQ(m_menus.PushMenu(Pop::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    Popup().SetData(1, &Answer);
    Frame();
    m_input.m_backend.Key(kConfirmScan, false);
    Frame();
    ASSERT_EQ(Popup().GetState(), e_MenuState_Opening);
    Press(kBackScan);
    Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(Pop::kMenuIndex));
    EXPECT_TRUE(m_answers.answers.empty());
    Press(kBackScan);
    Settle();
    EXPECT_EQ(m_answers.answers, std::vector<int32_t>{Pop::kAnswerBack});
}

TEST_F(MenuPopUpConfirmationTest, ThePointerHighlightsAndClicksTheButtons)
{
    EXPECT_EQ(Pop::ButtonAt(760.0f, 594.0f), Pop::kCodeLeft);
    EXPECT_EQ(Pop::ButtonAt(859.0f, 633.0f), Pop::kCodeLeft);
    EXPECT_EQ(Pop::ButtonAt(1060.0f, 594.0f), Pop::kCodeRight);
    EXPECT_EQ(Pop::ButtonAt(1159.0f, 633.0f), Pop::kCodeRight);
    EXPECT_EQ(Pop::ButtonAt(960.0f, 600.0f), -1) << "between the buttons";
    EXPECT_EQ(Pop::ButtonAt(1060.0f, 634.0f), -1) << "under them";

    MouseAt(960.0f, 540.0f);
    Show(2);
    Click();
    EXPECT_TRUE(m_answers.answers.empty()) << "a click on the panel chooses nothing";
    MouseAt(1100.0f, 610.0f);
    EXPECT_EQ(Popup().GetHighlight(), Pop::kCodeRight);
    Click();
    Settle();
    EXPECT_EQ(m_answers.answers, std::vector<int32_t>{Pop::kAnswerConfirmed});
    Click();
    EXPECT_EQ(m_answers.answers.size(), 1u) << "a click once it is closed does nothing";
}

TEST_F(MenuPopUpConfirmationTest, TheFunctionBelongsToOneOpening)
{
    // Given before the push, the function is lost (the opening clears it): the choice still closes.
    Popup().SetData(3, &Answer);
    ASSERT_EQ(m_menus.PushMenu(Pop::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    Settle();
    Press(kConfirmScan);
    Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Pop::kMenuIndex));
    EXPECT_TRUE(m_answers.answers.empty());

    // A second opening of the pop-up already on top is refused by the stack; it takes the new text and
    // function, and one choice answers once.
    Show(4);
    EXPECT_EQ(m_menus.PushMenu(Pop::kMenuIndex, 1, 1), CEIHM_MenuList::kPushRefused);
    Popup().SetData(5, &Answer);
    EXPECT_EQ(m_menus.GetStackDepth(), 2);
    Press(kBackScan);
    Popup().SelectMenu(Pop::kCodeRight); // a second choice while it closes
    Settle();
    EXPECT_EQ(m_answers.answers, std::vector<int32_t>{Pop::kAnswerBack});
    EXPECT_EQ(m_menus.GetTopMenu(), kPageUnder);
    Popup().SelectMenu(Pop::kCodeRight);
    EXPECT_EQ(m_answers.answers.size(), 1u) << "a choice while it is not open answers nothing";
}

std::vector<int32_t>* s_pPopUpSounds = nullptr;

TEST_F(MenuPopUpConfirmationTest, TheLeftButtonClicksAndBackPlaysTheClosingSound)
{
    std::vector<int32_t> sounds;
    s_pPopUpSounds = &sounds;
    const CGameMenu::SoundPlayer pPrevious =
        CGameMenu::SetSoundPlayer([](int32_t nSound) { s_pPopUpSounds->push_back(nSound); });
    struct SCase
    {
        std::vector<int> presses;
        std::vector<int32_t> sounds;
    };
    const SCase cases[] = {
        {{kConfirmScan}, {kInterfaceSoundCancel}},
        {{kRightScan, kConfirmScan}, {}},
        {{kBackScan}, {kInterfaceSoundBack}},
    };
    for (const SCase& c : cases)
    {
        sounds.clear();
        Show(7);
        for (int nScan : c.presses)
            Press(nScan);
        Settle();
        EXPECT_EQ(sounds, c.sounds);
    }
    CGameMenu::SetSoundPlayer(pPrevious);
    s_pPopUpSounds = nullptr;
}
} // namespace

// The shared panel (outer at brightness 178, inner 20 inside it and 0.6 of its height) and the two
// buttons, the highlighted one lit; the notification draws the same panel with its one button.
TEST_F(MenuPopUpConfirmationTest, DrawsThePanelAndItsButtonsTheHighlightedOneLit)
{
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        m_menus.Draw();
        EXPECT_TRUE(draw.quads.empty()) << "nothing before it is shown";
        Show(0x1020100);
        m_menus.Draw();
    }
    using SQuad = menutest::CRecordingDraw::SQuad;
    const SQuad* pOuter = draw.QuadAt(672.0f, 432.0f);
    ASSERT_NE(pOuter, nullptr);
    EXPECT_EQ(pOuter->nTexture, 0x10430u);
    EXPECT_FLOAT_EQ(pOuter->w, 576.0f);
    EXPECT_EQ(pOuter->nColour, 0xB2808080u);
    const SQuad* pInner = draw.QuadAt(692.0f, 452.0f);
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->nTexture, 0x1042Fu);
    EXPECT_FLOAT_EQ(pInner->w, 536.0f);
    EXPECT_NEAR(pInner->h, 129.6f, 1e-3f);
    EXPECT_EQ(pInner->nColour, 0xFF808080u);
    const SQuad* pLeft = draw.QuadAt(760.0f, 594.0f);
    const SQuad* pRight = draw.QuadAt(1060.0f, 594.0f);
    ASSERT_NE(pLeft, nullptr);
    ASSERT_NE(pRight, nullptr);
    EXPECT_EQ(pLeft->nColour, 0xFF79671Cu);
    EXPECT_EQ(pRight->nColour, 0xE5000000u);

    menutest::CRecordingDraw note;
    m_menus.PushMenu(CMenuPopUpNotification::kMenuIndex, 1, 1);
    Settle();
    {
        menutest::CRecordingDrawScope scope(note);
        CMenuPopUpNotification::Get()->DrawMain();
    }
    EXPECT_NE(note.QuadAt(672.0f, 432.0f), nullptr);
    EXPECT_NE(note.QuadAt(910.0f, 594.0f), nullptr);
    EXPECT_EQ(note.quads.size(), 3u);
}

// The closing transition fades the panel out before the pop-up leaves the stack.
TEST_F(MenuPopUpConfirmationTest, TheClosingTransitionFadesThePanel)
{
    Show(0x1020100);
    Press(kBackScan); // 0.14 s of the 0.3 s closing
    ASSERT_EQ(Popup().GetState(), e_MenuState_Closing);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        Popup().DrawMain();
    }
    const menutest::CRecordingDraw::SQuad* pInner = draw.QuadAt(692.0f, 452.0f);
    ASSERT_NE(pInner, nullptr);
    EXPECT_LT(pInner->nColour >> 24, 0xFFu) << "fading";
    EXPECT_GT(pInner->nColour >> 24, 0u);
}
