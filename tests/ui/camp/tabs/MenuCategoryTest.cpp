// The category bar: arrows only from two entries, tab steps that wrap, a tab change that closes the old
// tab's screens before it opens the new ones in the bar's layer, and what removing entries chooses.
#include "ui/camp/tabs/MenuCategory.h"

#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "tests/game/entities/session/MainGameValuesBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class MenuCategoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_menus.Register(CMenuCategory::kMenuIndex, CMenuCategory::CreateScreen()));
        ASSERT_EQ(m_menus.PushMenu(CMenuCategory::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        Bar().Layout(1445.0f, 60.0f);
    }
    CMenuCategory& Bar() { return *static_cast<CMenuCategory*>(m_menus.GetMenu(CMenuCategory::kMenuIndex)); }
    // The character menu's five tabs, the fourth chosen.
    void CharacterTabs()
    {
        Bar().SetEntry(212, 32, true, 0x1023c82);
        Bar().AddSubEntry(Bar().SetEntry(213, 30, true, 0x1023c91), 16);
        Bar().AddSubEntry(Bar().SetEntry(214, 8, true, 0x1023c8c), 16);
        const int32_t nInventory = Bar().SetEntry(215, 14, true, 0x1023c87);
        Bar().AddSubEntry(nInventory, 13);
        Bar().AddSubEntry(nInventory, 16);
        Bar().AddSubEntry(Bar().SetEntry(216, 60, true, 0x1023c7d), 16);
        Bar().Clear(nInventory, true);
    }
    std::vector<int32_t> Stacked() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < m_menus.GetStackDepth(); ++i)
            v.push_back(m_menus.GetStackEntry(i));
        return v;
    }

    menutest::CTestMenuList m_menus;
};

TEST_F(MenuCategoryTest, ArrowsShowFromTheSecondEntryAndStepsWrap)
{
    EXPECT_EQ(Bar().SetEntry(212, 32, true, -1), 0);
    EXPECT_FALSE(Bar().AreArrowsShown()) << "one entry: no arrows";
    EXPECT_EQ(Bar().SetEntry(214, 8, true, -1), 1);
    EXPECT_TRUE(Bar().AreArrowsShown());
    EXPECT_EQ(Bar().SetEntry(218, 14, true, -1), 2);
    Bar().Clear(0, false);
    struct SStep
    {
        int32_t nCode;
        int32_t nSlot;
    };
    const SStep steps[] = {{CMenuCategory::kPreviousCode, 2}, {CMenuCategory::kNextCode, 0}, {CMenuCategory::kNextCode, 1},
                           {CMenuCategory::kNextCode, 2},     {CMenuCategory::kNextCode, 0}, {2, 2},
                           {7, 2}};
    for (const SStep& s : steps)
    {
        Bar().SelectMenu(s.nCode);
        EXPECT_EQ(Bar().GetCurrentSlot(), s.nSlot) << "code " << s.nCode;
    }
    for (int32_t n = 3; n < CMenuCategory::kSlots; ++n)
        EXPECT_EQ(Bar().SetEntry(200 + n, 8, true, -1), n);
    EXPECT_EQ(Bar().SetEntry(230, 8, true, -1), -1) << "an eleventh entry is refused";
}

TEST_F(MenuCategoryTest, AChosenTabOpensItsScreensInTheBarsLayerOnceTheOldOnesHaveLeft)
{
    CharacterTabs();
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(Stacked(), (std::vector<int32_t>{9, 14, 13, 16}));
    for (const int32_t n : {14, 13, 16})
        EXPECT_EQ(m_menus.GetMenu(n)->GetLayer(), Bar().GetLayer()) << n;

    Bar().SelectMenu(2); // crafting: 8 and 16
    // The old tab's screens close first: the new ones come only once none is left.
    for (int32_t nFrame = 0; nFrame < 4; ++nFrame)
    {
        m_menus.Settle();
        const bool bOld = m_menus.IsMenuInStack(14) || m_menus.IsMenuInStack(13);
        EXPECT_FALSE(bOld && m_menus.IsMenuInStack(8)) << "frame " << nFrame;
    }
    EXPECT_EQ(Stacked(), (std::vector<int32_t>{9, 8, 16}));

    Bar().SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_EQ(Stacked(), std::vector<int32_t>{}) << "closing the bar closes its tab's screens";
}

TEST_F(MenuCategoryTest, RemovingEntriesChoosesAnotherOrClosesTheBar)
{
    // Slot 0 holds an entry: it takes over from a removed current tab.
    Bar().SetEntry(212, 10, true, -1);
    Bar().SetEntry(214, 8, true, -1);
    Bar().SetEntry(218, 14, true, -1);
    Bar().Clear(2, false);
    EXPECT_TRUE(Bar().RemoveEntry(218));
    EXPECT_EQ(Bar().GetCurrentSlot(), 0);
    EXPECT_FALSE(Bar().RemoveEntry(218)) << "no such entry any more";
    EXPECT_FALSE(Bar().IsTabShown(2));

    // Slot 0 free: the first remaining entry takes over.
    EXPECT_TRUE(Bar().RemoveEntry(212));
    EXPECT_EQ(Bar().GetCurrentSlot(), 1);
    EXPECT_FALSE(Bar().AreArrowsShown()) << "one entry left";
    EXPECT_EQ(Bar().SetEntry(219, 14, true, -1), 0) << "the lowest free slot is used again";
    Bar().Clear(1, false);
    EXPECT_TRUE(Bar().RemoveEntry(214));
    EXPECT_EQ(Bar().GetCurrentSlot(), 0);

    // The last entry gone: the bar closes.
    EXPECT_TRUE(Bar().RemoveEntry(219));
    EXPECT_EQ(Bar().GetEntryCount(), 0);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCategory::kMenuIndex));
}

// The main game's states as a camp level's shell keeps them.
class CCampLevelStates final : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return 1; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
    int32_t GetState() const override { return states.empty() ? IMainGameValues::e_StatePlay : states.back(); }
    void SetState(int32_t nState) override { states.push_back(nState); }
    std::vector<int32_t> states;
};

// The bar is a full-screen menu over the running game: each opening puts the main game in state 0, its close
// back in play (1), whether it closes by back or with its last entry.
TEST_F(MenuCategoryTest, TheBarHoldsTheMenuStateFromItsOpeningToItsClose)
{
    CCampLevelStates level;
    IMainGameValues* pPrevious = SetMainGameValues(&level);
    m_menus.ClearStack();
    level.states.clear();
    ASSERT_EQ(m_menus.PushMenu(CMenuCategory::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    Bar().Layout(700.0f, 60.0f);
    Bar().SetEntry(212, 10, true, -1);
    Bar().Clear(0, false);
    m_menus.Settle();
    EXPECT_EQ(level.states, std::vector<int32_t>{IMainGameValues::e_StateMenu});
    Bar().SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCategory::kMenuIndex));
    EXPECT_EQ(level.states, (std::vector<int32_t>{IMainGameValues::e_StateMenu, IMainGameValues::e_StatePlay}));

    level.states.clear();
    ASSERT_EQ(m_menus.PushMenu(CMenuCategory::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    Bar().SetEntry(212, 10, true, -1);
    EXPECT_TRUE(Bar().RemoveEntry(212));
    m_menus.Settle();
    EXPECT_EQ(level.states, (std::vector<int32_t>{IMainGameValues::e_StateMenu, IMainGameValues::e_StatePlay}));
    SetMainGameValues(pPrevious);
}
} // namespace
