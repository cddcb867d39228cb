// The editor's panel widgets: the entry column, paging with the arrows in each mode, the title row,
// clicks handed to the shown element, dragging kept on the screen, and names cut at 63 characters.
#include "game/levels/editor/DisplayList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An element that keeps the last input it was given.
class CProbe : public CDisplayListElement
{
public:
    explicit CProbe(const char* pName) { SetName(pName); }
    void Draw() override {}
    int32_t OnInput(int32_t nInput, bool bPressed) override
    {
        nLastInput = nInput;
        bLastPressed = bPressed;
        // An answer the list does not give by itself, so a 7 coming out of the list can only be
        // the element's.
        return 7;
    }
    // Stays at -1 until the element is handed some input, which lets tests prove that none
    // arrived.
    int32_t nLastInput = -1;
    bool bLastPressed = false;
};

// Pointer positions in screen fractions.
void PointAt(float fx, float fy)
{
    SetPanelPointer(fx * kPanelVirtualWidth, fy * kPanelVirtualHeight);
}

class DisplayListTest : public ::testing::Test
{
protected:
    // The drag anchor is shared by all panels, so one left by an earlier test could move a panel
    // here.
    void SetUp() override { ResetPanelDragAnchor(); }
    void TearDown() override
    {
        ResetPanelDragAnchor();
        SetPanelPointer(0.0f, 0.0f);
    }
    // A panel over the whole screen with elements a, b, c (indices 1..3).
    void Fill(CDisplayList& list)
    {
        // Index 0 is the list's own entry column, so the added elements count from 1.
        list.AddElement(&m_a, false);
        list.AddElement(&m_b, false);
        list.AddElement(&m_c, false);
    }
    // Clicks in the arrow row (y 0.075 of a full-screen panel), left or right of the middle.
    static void Arrow(CDisplayList& list, bool bLeft)
    {
        // The row lies between the title row, clicked at 0.02 in another test, and the content,
        // which starts at 0.1.
        PointAt(bLeft ? 0.3f : 0.7f, 0.075f);
        EXPECT_EQ(list.OnInput(e_PanelInputLeft, true), 0);
    }
    CProbe m_a{"a"}, m_b{"b"}, m_c{"c"};
};
} // namespace

TEST_F(DisplayListTest, ArrowsGoRoundInWrapModeAndStopAtTheEndsInClampMode)
{
    CDisplayList wrap(3);
    wrap.SetMode(CDisplayList::e_ModeWrap);
    Fill(wrap);
    ASSERT_EQ(wrap.GetCurrent(), 0);
    Arrow(wrap, true);
    EXPECT_EQ(wrap.GetCurrent(), 3) << "left of element 0 is the last";
    Arrow(wrap, false);
    EXPECT_EQ(wrap.GetCurrent(), 0) << "right of the last is element 0";

    // No mode is set here, so this also shows that a new list clamps.
    CDisplayList clamp(3);
    Fill(clamp);
    Arrow(clamp, true);
    EXPECT_EQ(clamp.GetCurrent(), 0);
    clamp.SetCurrent(3);
    Arrow(clamp, false);
    EXPECT_EQ(clamp.GetCurrent(), 3);
    Arrow(clamp, true);
    EXPECT_EQ(clamp.GetCurrent(), 2);
}

TEST_F(DisplayListTest, FixedModeIgnoresTheArrowsButTheTitleRowShowsTheEntries)
{
    CDisplayList fixed(3);
    fixed.SetMode(CDisplayList::e_ModeFixed);
    Fill(fixed);
    fixed.SetCurrent(2);
    Arrow(fixed, false);
    EXPECT_EQ(fixed.GetCurrent(), 2);
    // A click at 0.02 of the height falls in the title row, which leads back to the entry column
    // even where the arrows do nothing.
    PointAt(0.5f, 0.02f);
    fixed.OnInput(e_PanelInputLeft, true);
    EXPECT_EQ(fixed.GetCurrent(), 0);
}

TEST_F(DisplayListTest, AnEntryChoosesItsElementAndAClickPastTheLastChoosesNothing)
{
    CDisplayList list(3);
    list.SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    Fill(list);
    list.Draw(); // lays the entry column out in the content area
    ASSERT_EQ(list.GetSelection().GetCount(), 3u);
    EXPECT_STREQ(list.GetSelection().GetEntry(1), "b");
    // The entry column starts at 0.1 of the height; each entry is 0.05 of the column's height (0.045 here).
    const float fColumnTop = 0.1f, fLine = 0.9f * 0.05f;
    // The half line aims at the middle of an entry: 0.1 + 1.5 * 0.045 = 0.1675 is within entry 1,
    // which spans 0.145 to 0.19.
    PointAt(0.5f, fColumnTop + 1.5f * fLine);
    list.OnInput(e_PanelInputLeft, true);
    EXPECT_EQ(list.GetCurrent(), 2) << "entry 1 names element 2";
    list.SetCurrent(0);
    // The three entries end at 0.235 and this click is at 0.3475, inside the column but on no
    // entry.
    PointAt(0.5f, fColumnTop + 5.5f * fLine);
    list.OnInput(e_PanelInputLeft, true);
    EXPECT_EQ(list.GetCurrent(), 0) << "past the last entry";
    // The entry column used these clicks itself, so no element saw them.
    EXPECT_EQ(m_a.nLastInput, -1);
}

TEST_F(DisplayListTest, TheShownElementTakesClicksAndOtherInput)
{
    CDisplayList list(3);
    Fill(list);
    list.SetCurrent(1);
    PointAt(0.5f, 0.5f);
    // For a left click the list answers 0 and drops the element's 7, although the element does get
    // the click.
    EXPECT_EQ(list.OnInput(e_PanelInputLeft, true), 0);
    EXPECT_EQ(m_a.nLastInput, e_PanelInputLeft);
    EXPECT_EQ(list.OnInput(e_PanelInputRight, true), 7) << "the element's answer";
    EXPECT_EQ(m_a.nLastInput, e_PanelInputRight);
    EXPECT_EQ(m_b.nLastInput, -1);
}

TEST_F(DisplayListTest, AListWithOnlyItsEntryColumnHandsNoClickAndIgnoresTheWheel)
{
    // With no elements added, a click has nobody to go to and the wheel is answered with -1, not
    // used.
    CDisplayList empty(2);
    PointAt(0.5f, 0.5f);
    EXPECT_EQ(empty.OnInput(e_PanelInputLeft, true), 0);
    EXPECT_EQ(empty.GetCurrent(), 0);
    EXPECT_EQ(empty.OnInput(e_PanelInputWheelBack, true), -1);
    CDisplayList list(3);
    Fill(list);
    EXPECT_EQ(list.OnInput(e_PanelInputWheelBack, true), 0);
    EXPECT_EQ(list.GetSelection().GetFirstVisible(), 1) << "the wheel scrolls the entries";
    EXPECT_EQ(list.OnInput(e_PanelInputWheelForward, true), 0);
    // The second notch forward comes when the first entry is already on top, and must not scroll
    // past it.
    EXPECT_EQ(list.OnInput(e_PanelInputWheelForward, true), 0);
    EXPECT_EQ(list.GetSelection().GetFirstVisible(), 0);
}

TEST_F(DisplayListTest, ADraggablePanelFollowsThePointerAndStaysOnTheScreen)
{
    CDisplayList panel(1);
    panel.SetDraggable(true);
    panel.SetRect(0.6f, 0.75f, 0.8f, 1.0f);
    CDisplayList still(1);
    still.SetRect(0.6f, 0.75f, 0.8f, 1.0f);
    PointAt(0.7f, 0.8f);
    // The press only notes where the pointer is; the panel moves on the later calls with bPressed
    // false, by the pointer's way since the last one.
    panel.OnInput(e_PanelInputLeft, true); // the anchor
    PointAt(0.75f, 0.7f);
    // The pointer moved by (0.05, -0.1), so the left side goes from 0.6 to 0.65 and the top from
    // 0.75 to 0.65.
    EXPECT_EQ(panel.OnInput(e_PanelInputLeft, false), -1);
    EXPECT_NEAR(panel.ListLeft(), 0.65f, 1e-5f);
    EXPECT_NEAR(panel.ListTop(), 0.65f, 1e-5f);
    // Another 0.25 to the right would put the right side at 1.1. The whole panel is held back
    // instead of being squeezed, so it ends at 0.8 to 1.0.
    PointAt(1.0f, 0.7f);
    panel.OnInput(e_PanelInputLeft, false);
    EXPECT_EQ(panel.ListRight(), 1.0f) << "stops at the right edge";
    EXPECT_NEAR(panel.ListRight() - panel.ListLeft(), 0.2f, 1e-5f) << "the width is kept";
    // This panel has the same place but was not made draggable, so the same input leaves it where
    // it was.
    still.OnInput(e_PanelInputLeft, false);
    EXPECT_EQ(still.ListLeft(), 0.6f);
    EXPECT_EQ(still.ListTop(), 0.75f);
}

TEST_F(DisplayListTest, NamesAndEntriesAreCutAt63Characters)
{
    const std::string sLong(80, 'x');
    CProbe probe(sLong.c_str());
    EXPECT_EQ(probe.GetNameLength(), 63);
    EXPECT_EQ(std::string(probe.GetName()), std::string(63, 'x'));
    CDisplayList list(1);
    list.AddElement(&probe, false);
    EXPECT_EQ(std::string(list.GetSelection().GetEntry(0)).size(), 63u);
    // The lookup works with the name as stored, cut to 63 characters.
    EXPECT_TRUE(list.SelectByName(std::string(63, 'x').c_str()));
    EXPECT_FALSE(list.SelectByName("y"));
    // The list was made for one element and already holds its entry; seven more make 8.
    for (int i = 0; i < 7; ++i)
        list.GetSelection().AddEntry("more");
    EXPECT_EQ(list.GetSelection().GetCount(), 8u) << "the entries grow past the capacity";
}
