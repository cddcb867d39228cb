// The filter row (16): at most ten tabs and no filter twice, the current tab in its filter's alternate
// picture, the tab sounds (one for several next-tab presses within 0.1 s), the next-tab label wrapping from
// the last tab to the first and standing after the tabs (aside while the mouse drives the menus), and each
// tab's pop-up naming its filter.
#include "ui/camp/items/MenuFilter.h"

#include "game/data/items/Filters.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/ButtonFilter.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The sound player is a plain function pointer and cannot capture the fixture, so it reaches the
// current test's list through this static.
std::vector<int32_t>* s_pSounds = nullptr;
bool s_bKeyboardMode = false;

// Replaces the row's two outside sources, the sound player and the keyboard mode, with ones the
// tests control, and opens the row alone with no tabs.
class MenuFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the player is installed, which writes through it without a check.
        s_pSounds = &m_sounds;
        m_pPreviousSounds = CGameMenu::SetSoundPlayer([](int32_t n) { s_pSounds->push_back(n); });
        m_pPreviousMode = CMenuFilter::SetKeyboardModeSource([] { return s_bKeyboardMode; });
        // Twelve filters are two more than the row takes, so the limit can be tested.
        for (int32_t n = 0; n < 12; ++n)
        {
            SFilter& f = m_filters[size_t(n)];
            f.sName = "FILTER_" + std::to_string(n);
            f.nId = uint32_t(1000 + n);
            f.nTextId = 0x1025000 + n;
            f.nSpriteId = 0x10500 + n;
            f.nAltSpriteId = n == 1 ? -1 : 0x10600 + n; // the second filter has no alternate picture
        }
        ASSERT_TRUE(m_menus.Register(kMenuPlayerFilter, CMenuFilter::CreateScreen()));
        ASSERT_EQ(m_menus.PushMenu(kMenuPlayerFilter, 1, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
        // A known origin, from which the layout test works out where the tabs and the label stand.
        Row().MoveTo(990.0f, 150.0f);
    }
    void TearDown() override
    {
        // The old player goes back before the list pointer is cleared; a sound in between would
        // otherwise write through null.
        CGameMenu::SetSoundPlayer(m_pPreviousSounds);
        CMenuFilter::SetKeyboardModeSource(m_pPreviousMode);
        s_pSounds = nullptr;
        s_bKeyboardMode = false;
    }
    CMenuFilter& Row() { return *static_cast<CMenuFilter*>(m_menus.GetMenu(kMenuPlayerFilter)); }
    // The picture a tab shows in a state.
    int32_t Picture(int32_t nTab, int32_t nState)
    {
        // Reads the first icon of the state and gives -1 when the state has none.
        const std::vector<CEIHM_Button::SIcon>& icons = Row().GetTab(nTab)->GetIcons(nState);
        return icons.empty() ? -1 : icons.front().nSprite;
    }

    menutest::CTestMenuList m_menus;
    SFilter m_filters[12];
    std::vector<int32_t> m_sounds;
    CGameMenu::SoundPlayer m_pPreviousSounds = nullptr;
    CMenuFilter::KeyboardModeSource m_pPreviousMode = nullptr;
};

TEST_F(MenuFilterTest, AtMostTenTabsNoFilterTwiceAndNoTabsNameNoFilter)
{
    EXPECT_EQ(Row().GetCurrentFilterId(), -1) << "no tabs: the paired lists have no filter";
    EXPECT_TRUE(Row().AddTabUnique(&m_filters[0]));
    EXPECT_FALSE(Row().AddTabUnique(&m_filters[0])) << "a filter already present";
    // Filter 0 already has a place, so n from 1 to 9 fills the row to ten, and 10 and 11 are
    // refused.
    for (int32_t n = 1; n < 12; ++n)
        EXPECT_EQ(Row().AddTab(&m_filters[size_t(n)]), n < CMenuFilter::kMaxTabs) << n;
    EXPECT_EQ(Row().GetTabCount(), CMenuFilter::kMaxTabs);
    // The first tab added is current without being chosen, and later ones do not take its place.
    EXPECT_EQ(Row().GetCurrentFilterId(), 1000);
    EXPECT_EQ(Row().GetTab(3)->GetPopUp()->GetFirstText(), 0x1025003) << "the tab's pop-up names its filter";

    Row().ClearTabs();
    EXPECT_EQ(Row().GetTabCount(), 0);
    EXPECT_EQ(Row().GetCurrentFilterId(), -1);
    // The buttons stay after clearing, so each has to drop its filter's text and picture and
    // return to the defaults.
    EXPECT_EQ(Row().GetTab(3)->GetPopUp()->GetFirstText(), CMenuFilter::kTabPopUpText);
    EXPECT_EQ(Picture(0, e_ButtonState_Normal), int32_t(CButtonFilter::kDefaultIcon));
}

TEST_F(MenuFilterTest, TheCurrentTabShowsItsAlternatePictureAndTheNextLabelWraps)
{
    for (int32_t n = 0; n < 3; ++n)
        ASSERT_TRUE(Row().AddTab(&m_filters[size_t(n)]));
    EXPECT_EQ(Picture(0, e_ButtonState_Normal), 0x10600) << "the first tab is current";
    EXPECT_EQ(Picture(0, e_ButtonState_Pressed), 0x10600);
    EXPECT_EQ(Picture(2, e_ButtonState_Normal), 0x10502);
    EXPECT_EQ(Picture(2, e_ButtonState_Pressed), 0x10602) << "pressed always shows the alternate picture";

    // A tab's code is its index. The change has to repaint both the new tab and the old one.
    Row().SelectMenu(2);
    EXPECT_EQ(Row().GetCurrentTab(), 2);
    EXPECT_EQ(Picture(2, e_ButtonState_Normal), 0x10602);
    EXPECT_EQ(Picture(2, e_ButtonState_Highlighted), 0x10602);
    EXPECT_EQ(Picture(0, e_ButtonState_Normal), 0x10500) << "the old tab gets its own picture back";
    ASSERT_EQ(m_sounds.size(), 1u);
    // The sound is one of three neighbouring numbers, so the test accepts the range rather than
    // one value.
    EXPECT_GE(m_sounds[0], 524);
    EXPECT_LE(m_sounds[0], 526);

    // Three presses of the next-tab label within 0.1 s: one sound, and the tabs wrap past the last.
    m_sounds.clear();
    // Tab 2 is the last of three and current, so the first press already wraps to 0.
    const std::vector<int32_t> expected = {0, 1, 2};
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < 3; ++i)
    {
        Row().SelectMenu(CMenuFilter::kNextCode);
        chosen.push_back(Row().GetCurrentTab());
        // Three frames of 0.02 s make 0.06 s, so all the presses fall within the 0.1 s in which
        // the sound is held back. The tab still changes with each press.
        Row().Update(0.02f);
    }
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(m_sounds.size(), 1u);
    EXPECT_EQ(Picture(1, e_ButtonState_Normal), 0x10501) << "a filter without an alternate picture keeps its own";
    // This carries the time past the limit, so the next press sounds again and wraps from tab 2 to
    // 0.
    Row().Update(0.2f);
    Row().SelectMenu(CMenuFilter::kNextCode);
    EXPECT_EQ(m_sounds.size(), 2u) << "past 0.1 s the label sounds again";
    EXPECT_EQ(Row().GetCurrentTab(), 0);
}

TEST_F(MenuFilterTest, TheNextLabelStandsAfterTheTabsOrAsideForTheMouse)
{
    for (int32_t n = 0; n < 4; ++n)
        ASSERT_TRUE(Row().AddTab(&m_filters[size_t(n)]));
    // The label is placed during the update, so a frame has to pass before its position is read.
    Row().Update(0.02f);
    // Four tabs take indexes 0 to 3, so the label starts where a fifth would stand.
    EXPECT_FLOAT_EQ(Row().GetNextLabel()->GetAnchorX(), 990.0f + 4.0f * CMenuFilter::kTabWidth);
    EXPECT_FLOAT_EQ(Row().GetNextLabel()->GetAnchorY(), 150.0f + CMenuFilter::kNextDrop);
    EXPECT_FLOAT_EQ(Row().GetTab(3)->GetRect().fX, 990.0f + 3.0f * CMenuFilter::kTabWidth);
    EXPECT_TRUE(Row().GetTab(3)->IsVisible());
    // The first button without a filter stays hidden.
    EXPECT_FALSE(Row().GetTab(4)->IsVisible());
    // The source is asked again in the update, so switching to the mouse moves the label without
    // rebuilding the tabs.
    s_bKeyboardMode = true;
    Row().Update(0.02f);
    EXPECT_FLOAT_EQ(Row().GetNextLabel()->GetAnchorX(), CMenuFilter::kParked);
    EXPECT_LT(Row().GetNextLabel()->GetRect().fWidth, 1.0f) << "the label never takes the pointer";
}
} // namespace
