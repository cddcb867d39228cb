// The notification pop-up: its one button, back or a click on the button close it, and the caller's
// completion function hears 0 once the pop-up has left the menu stack.
#include "ui/framework/popups/MenuPopUpNotification.h"

#include "ui/MenuInputTest.h"

#include <vector>

namespace
{
using Note = CMenuPopUpNotification;
constexpr int kNotePageUnder = 19;
constexpr int kNoteConfirmScan = 0x1C, kNoteBackScan = 0x0E;

struct SNoteAnswers
{
    std::vector<int32_t> answers;
    bool bStackedDuringAnswer = false;
    CEIHM_MenuList* pMenus = nullptr;
};
SNoteAnswers* s_pNoteAnswers = nullptr;

void NoteAnswer(int32_t nAnswer)
{
    s_pNoteAnswers->answers.push_back(nAnswer);
    s_pNoteAnswers->bStackedDuringAnswer |= s_pNoteAnswers->pMenus->IsMenuInStack(Note::kMenuIndex);
}

class MenuPopUpNotificationTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        s_pNoteAnswers = &m_answers;
        m_answers.pMenus = &m_menus;
        ASSERT_TRUE(m_menus.Register(Note::kMenuIndex, Note::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        SetUpInput({{CGameMenu::kGoalConfirm, kNoteConfirmScan}, {CGameMenu::kGoalCancel, kNoteBackScan}});
        m_menus.PushMenu(kNotePageUnder, 1, 1);
    }
    void TearDown() override
    {
        s_pNoteAnswers = nullptr;
        CMenuInputTest::TearDown();
    }
    void Show(int32_t nText, Note::Callback pfn)
    {
        ASSERT_EQ(m_menus.PushMenu(Note::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        Note::Get()->SetData(nText, pfn);
        Settle();
    }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    // The menus' input status takes a press once the button's last release has passed.
    void Click()
    {
        Frame();
        CMenuInputTest::Click();
    }
    SNoteAnswers m_answers;
};
} // namespace

TEST_F(MenuPopUpNotificationTest, TheButtonBackOrAClickCloseItAndAnswerZeroAfterwards)
{
    for (const int nHow : {0, 1, 2})
    {
        m_answers.answers.clear();
        MouseAt(960.0f, 300.0f);
        Show(0x1023800, &NoteAnswer);
        EXPECT_EQ(Note::Get()->GetTextId(), 0x1023800);
        Click(); // off the button: nothing
        EXPECT_TRUE(m_menus.IsMenuInStack(Note::kMenuIndex));
        if (nHow == 0)
            Press(kNoteConfirmScan);
        else if (nHow == 1)
            Press(kNoteBackScan);
        else
        {
            MouseAt(Note::kButtonX + 50.0f, Note::kButtonY + 20.0f);
            Click();
        }
        EXPECT_TRUE(m_answers.answers.empty()) << "the closing transition plays first";
        Settle();
        EXPECT_EQ(m_answers.answers, std::vector<int32_t>{Note::kAnswer}) << nHow;
        EXPECT_EQ(m_menus.GetTopMenu(), kNotePageUnder);
        EXPECT_EQ(Note::Get()->GetTextId(), -1);
    }
    EXPECT_FALSE(m_answers.bStackedDuringAnswer);
}

TEST_F(MenuPopUpNotificationTest, WithoutAFunctionItStillClosesAndAnOldFunctionIsForgotten)
{
    Note::Get()->SetData(1, &NoteAnswer); // before the push: the opening forgets it
    Show(2, nullptr);
    Press(kNoteConfirmScan);
    Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Note::kMenuIndex));
    EXPECT_TRUE(m_answers.answers.empty());
    Note::Get()->SelectMenu(Note::kCodeButton); // not open: nothing
    EXPECT_TRUE(m_answers.answers.empty());
}
