// The choice list: its size and place from its choices and the opening button, the answers (a choice,
// cancel, back) after it has left the stack, the ten-choice limit and its drawing.
#include "ui/framework/popups/MenuChoiceList.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/menus/MenuCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Choices = CMenuChoiceList;
// The test's own key for each goal; SetUp links them, and a press of the key then acts as that
// goal on the pad.
constexpr int kChoiceUpScan = 0x48, kChoiceDownScan = 0x50, kChoiceConfirmScan = 0x1C, kChoiceBackScan = 0x0E;
constexpr int32_t kChoicePageUnder = 58; // the screen that opened the list

// The two vectors grow together: entry i of the second tells whether the list was still stacked
// when answer i came.
struct SChoiceAnswers
{
    std::vector<int32_t> answers;
    std::vector<bool> stackedWhenAnswered;
    CEIHM_MenuList* pMenus = nullptr;
};
// The answer function receives only a number, so it finds its record through this pointer. It must
// be set whenever the list can still answer.
SChoiceAnswers* s_pChoiceAnswers = nullptr;

void ChoiceAnswer(int32_t nAnswer)
{
    s_pChoiceAnswers->answers.push_back(nAnswer);
    s_pChoiceAnswers->stackedWhenAnswered.push_back(s_pChoiceAnswers->pMenus->IsMenuInStack(Choices::kMenuIndex));
}

// Eleven texts, one more than the list takes. They are static and distinct because the tests
// compare captions by address, not by content.
const GlyphCode kChoiceTexts[11][2] = {{101, 0}, {102, 0}, {103, 0}, {104, 0}, {105, 0}, {106, 0},
                                       {107, 0}, {108, 0}, {109, 0}, {110, 0}, {111, 0}};

class MenuChoiceListTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        s_pChoiceAnswers = &m_answers;
        m_answers.pMenus = &m_menus;
        SetUpInput({{CGameMenu::kGoalUp, kChoiceUpScan},
                    {CGameMenu::kGoalDown, kChoiceDownScan},
                    {CGameMenu::kGoalConfirm, kChoiceConfirmScan},
                    {CGameMenu::kGoalCancel, kChoiceBackScan}});
        ASSERT_TRUE(m_menus.Register(Choices::kMenuIndex, Choices::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        m_menus.PushMenu(kChoicePageUnder, 1, 1);
    }
    void TearDown() override
    {
        // The choices, the placement and the function are put back first; only then is the
        // record's pointer cleared, so no stored function is left that would use it.
        List().ClearChoices();
        List().ShowAt(Choices::kInitialX, Choices::kInitialY, Choices::kInitialWidth, nullptr);
        s_pChoiceAnswers = nullptr;
        CMenuInputTest::TearDown();
    }
    // What a screen does: the push, the reset, the choices, the placement under its button.
    void Show(int nChoices, float x = 300.0f, float y = 400.0f, float fWidth = 300.0f)
    {
        // A failed ASSERT in a helper leaves only the helper, and the test that called it goes on.
        ASSERT_EQ(m_menus.PushMenu(Choices::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        List().ClearChoices();
        for (int i = 0; i < nChoices; ++i)
            List().AddChoice(kChoiceTexts[i], nullptr);
        List().ShowAt(x, y, fWidth, &ChoiceAnswer);
        // The opening has to end before the test presses anything, as a screen in transition takes
        // no input.
        Settle();
    }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    static Choices& List() { return *Choices::Get(); }
    // The menus' input status takes a press once the button's last release has passed.
    void Click()
    {
        Frame();
        CMenuInputTest::Click();
    }
    // Updates the whole registry and not just the list, so that transitions advance and a closed
    // list really leaves the stack.
    void UpdateMenu() override { m_menus.Update(kFrame); }

    SChoiceAnswers m_answers;
};
} // namespace

TEST_F(MenuChoiceListTest, ItsHeightFollowsItsChoicesAndItsBottomStaysOnTheScreen)
{
    struct SCase
    {
        int nChoices;
        float y, fHeight, fPlacedY;
    };
    // The height is 80 + 50 for each choice: margins of 20 above and below, a 40-high cancel
    // button and rows 50 apart. Three choices need 230, so a list asked for at 900 moves up to
    // 1080 - 230 = 850, while one at 400 stays.
    const SCase cases[] = {{3, 400.0f, 230.0f, 400.0f}, {3, 900.0f, 230.0f, 850.0f}, {1, 1000.0f, 130.0f, 950.0f},
                           {10, 100.0f, 580.0f, 100.0f}, {0, 300.0f, 80.0f, 300.0f}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nChoices << " choices at " << c.y);
        // The list of the previous case is still on top, and pushing it again would be refused; in
        // the first case there is nothing to remove and the stack does not change.
        m_menus.RemoveFromStack(Choices::kMenuIndex);
        Show(c.nChoices, 300.0f, c.y, 300.0f);
        const Choices::SRect panel = List().GetPanel();
        EXPECT_FLOAT_EQ(panel.fHeight, c.fHeight);
        EXPECT_FLOAT_EQ(panel.y, c.fPlacedY);
        EXPECT_FLOAT_EQ(panel.x, 300.0f);
        for (int i = 0; i < c.nChoices; ++i)
        {
            const Choices::SRect b = List().GetButton(i);
            EXPECT_FLOAT_EQ(b.x, 320.0f);
            EXPECT_FLOAT_EQ(b.y, c.fPlacedY + 20.0f + 50.0f * float(i));
            EXPECT_FLOAT_EQ(b.fWidth, 260.0f);
        }
        const Choices::SRect cancel = List().GetButton(Choices::kCodeCancel);
        EXPECT_FLOAT_EQ(cancel.y, c.fPlacedY + 20.0f + 50.0f * float(c.nChoices));
        EXPECT_FLOAT_EQ(cancel.y + cancel.fHeight + 20.0f, c.fPlacedY + c.fHeight) << "cancel ends the list";
        // Asks for the first choice that was not added; with ten choices none is left, so it asks
        // for code 11 instead.
        EXPECT_FALSE(List().IsButtonShown(c.nChoices == 10 ? 9 + 2 : c.nChoices));
    }
}

// A choice by the pad, cancel by the mouse and back each close the list, and the function hears the
// answer once the list has left the stack; the function stays until the next placement.
TEST_F(MenuChoiceListTest, AChoiceCancelOrBackCloseItAndTheAnswerComesAfterwards)
{
    Show(3);
    // One step down from the first choice, so the confirm that follows answers 1.
    Press(kChoiceDownScan);
    Press(kChoiceConfirmScan);
    EXPECT_TRUE(m_answers.answers.empty()) << "the closing transition plays first";
    Settle();
    Show(3);
    // Cancel follows three rows and starts at 400 + 20 + 150 = 570; the pointer is 5 inside it.
    MouseAt(350.0f, 400.0f + 170.0f + 5.0f);
    Click();
    Settle();
    Show(3);
    Press(kChoiceBackScan);
    Settle();
    Show(2);
    // The highlight passes over hidden buttons in both directions: with two choices, up from 0
    // wraps to cancel, and up again lands on 1, which is the last answer expected below.
    Press(kChoiceUpScan); // from the first choice up to cancel
    EXPECT_EQ(List().GetHighlight(), Choices::kCodeCancel);
    Press(kChoiceUpScan);
    Press(kChoiceConfirmScan);
    Settle();
    const std::vector<int32_t> expected{1, Choices::kCodeCancel, kMenuCodeBack, 1};
    EXPECT_EQ(m_answers.answers, expected);
    // One false for each of the four answers: none came while the list was still stacked.
    EXPECT_EQ(m_answers.stackedWhenAnswered, std::vector<bool>(4, false));
    EXPECT_EQ(m_menus.GetTopMenu(), kChoicePageUnder);
    EXPECT_EQ(List().GetChoiceCount(), 0) << "the list resets as it closes";

    // Opened again without a placement: the stored function still answers.
    ASSERT_EQ(m_menus.PushMenu(Choices::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    Settle();
    Press(kChoiceConfirmScan);
    Settle();
    EXPECT_EQ(m_answers.answers.back(), Choices::kCodeCancel) << "only cancel is shown";
}

TEST_F(MenuChoiceListTest, AnEleventhChoiceIsIgnoredAndHiddenButtonsCannotBeChosen)
{
    ASSERT_EQ(m_menus.PushMenu(Choices::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    List().ClearChoices();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(List().AddChoice(kChoiceTexts[i], nullptr));
    // The refusal is reported by the return value, and the ten choices already there keep their
    // places.
    EXPECT_FALSE(List().AddChoice(kChoiceTexts[10], nullptr));
    EXPECT_EQ(List().GetChoiceCount(), 10);
    EXPECT_EQ(List().GetCaption(9), kChoiceTexts[9]);

    List().ClearChoices();
    List().AddChoice(kChoiceTexts[0], nullptr);
    List().ShowAt(300.0f, 400.0f, 300.0f, &ChoiceAnswer);
    List().SelectMenu(5);
    EXPECT_TRUE(m_menus.IsMenuInStack(Choices::kMenuIndex));
    EXPECT_TRUE(m_answers.answers.empty());
    // With one choice, cancel covers 470 to 510, so 475 hits it. The next point, 525, is still
    // inside the panel, which ends at 530, but no shown button lies there.
    EXPECT_EQ(List().ButtonAt(350.0f, 400.0f + 20.0f + 50.0f + 5.0f), Choices::kCodeCancel);
    EXPECT_EQ(List().ButtonAt(350.0f, 400.0f + 20.0f + 100.0f + 5.0f), -1);
}

TEST_F(MenuChoiceListTest, DrawsItsPanelAndItsShownButtons)
{
    Show(3);
    Press(kChoiceDownScan);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        // Called on the list directly, so the screen underneath adds nothing to the recording.
        List().DrawMain();
    }
    ASSERT_EQ(draw.quads.size(), 5u) << "the panel, three choices and cancel";
    const menutest::CRecordingDraw::SQuad& panel = draw.quads[0];
    EXPECT_FLOAT_EQ(panel.y, 400.0f);
    EXPECT_FLOAT_EQ(panel.h, 230.0f);
    EXPECT_EQ(panel.nTexture, 0x10430u);
    EXPECT_EQ(panel.nColour, 0xE5808080u);
    // Quad 0 is the panel, so choice i is quad i + 1 and the second choice is quad 2.
    EXPECT_EQ(draw.quads[2].nColour, 0xFF79671Cu) << "the highlighted second choice";
    EXPECT_EQ(draw.quads[1].nColour, 0xE5000000u);
    ASSERT_GE(draw.texts.size(), 3u);
    EXPECT_EQ(draw.texts[1].pText, kChoiceTexts[1]);
}
