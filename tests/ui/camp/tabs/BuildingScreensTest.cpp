// A building's bar: at (700, 60) with its information tab chosen, a crafting tab only while the station
// stands and knows recipes, and a chest's inventory tab whose four screens (the player's bag, its filter,
// the chest, its filter) open together with both lists filled; the bar follows the building's life.
#include "game/entities/EntityFixture.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "ui/TestMenuList.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/StandInMenu.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Checks the tab bar that a camp building opens for a player, run on the entity layer with the
// menu list stepped by hand. The fixture registers the bar and the screens its tabs name, then
// gives a player and a building an inventory each. A test opens the bar with OpenBuildingTabs and
// reads back its entries, the filled lists and the menu stack. Later calls to
// RefreshBuildingScreens feed in the building's life and show how the tabs follow it. Opening and
// closing take transitions, so the list is settled before the stack is read.
constexpr int32_t kBuildingUserId = 10011, kBuildingChestId = 10012;
constexpr int32_t kBuildingInfoScreen = 10;
constexpr int32_t kBuildingTabIcon = 0x10499, kStationTabIcon = 0x1043F;

class BuildingScreensTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // The active controller is shared by the menus and outlives a test, and opening a bar
        // changes it, so the old value is kept for TearDown to put back.
        m_nController = CGameMenu::GetActiveController();
        ASSERT_TRUE(m_menus.Register(CMenuCategory::kMenuIndex, CMenuCategory::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(kBuildingInfoScreen, std::make_unique<CStandInMenu>("CMenuBuildingInfo", true)));
        ASSERT_TRUE(m_menus.Register(CMenuCraft::kMenuIndex, CMenuCraft::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(kMenuPlayerInventory, CMenuInventory::CreateScreen(0)));
        ASSERT_TRUE(m_menus.Register(kMenuContainerInventory, CMenuInventory::CreateScreen(1)));
        ASSERT_TRUE(m_menus.Register(kMenuPlayerFilter, CMenuFilter::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(kMenuContainerFilter, CMenuFilter::CreateScreen()));
        JoinSession(0);
        m_pPlayer = Active(kBuildingUserId, 0, kEntityTypePlayer);
        m_pBag = Bag(m_pPlayer);
        m_pChestEntity = Active(kBuildingChestId, 0, kEntityTypeCampBuilding);
        m_pChest = Bag(m_pChestEntity);
    }
    void TearDown() override
    {
        CharacterScreens::ClearMenuPlayers();
        CGameMenu::SetActiveController(m_nController);
        EntityLayerTest::TearDown();
    }
    // Attaches an inventory to the entity before initialising it, then empties it and marks it
    // synchronised. A failed attach is only recorded, since a fatal gtest assertion cannot be used
    // in a function that returns a value.
    static CGameComponent_Inventory* Bag(CTestEntity* pEntity)
    {
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, false);
        EXPECT_GE(pEntity->AddComponent(pInventory), 0);
        pInventory->Init();
        pInventory->GetInventory().Reset();
        pInventory->GetInventory().SetSynchronised(true);
        return pInventory;
    }
    CMenuCategory& Bar() { return *static_cast<CMenuCategory*>(m_menus.GetMenu(CMenuCategory::kMenuIndex)); }
    CMenuInventory& List(int32_t n) { return *static_cast<CMenuInventory*>(m_menus.GetMenu(n)); }
    // Reads a tab's screens in the order the bar holds them, until the bar answers a negative
    // index. The crafting tab gives 8, then 16, then stops at the third question.
    std::vector<int32_t> Screens(int32_t nSlot)
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; Bar().GetEntryScreen(nSlot, i) >= 0; ++i)
            v.push_back(Bar().GetEntryScreen(nSlot, i));
        return v;
    }
    // Sorted, so the tests compare which menus are open and not the order they were pushed in.
    // Expected lists must therefore be written in ascending order.
    std::vector<int32_t> Stacked() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < m_menus.GetStackDepth(); ++i)
            v.push_back(m_menus.GetStackEntry(i));
        std::sort(v.begin(), v.end());
        return v;
    }
    // Only the two switches differ between tests: bCraft asks for the crafting tab and bInventory
    // for the stock tab. The information tab needs no switch.
    CharacterScreens::SBuildingTabs Tabs(bool bCraft, bool bInventory)
    {
        CharacterScreens::SBuildingTabs tabs;
        tabs.nBuildingIcon = kBuildingTabIcon;
        tabs.nCraftIcon = kStationTabIcon;
        tabs.bCraft = bCraft;
        tabs.bInventory = bInventory;
        tabs.nPlayerFlags = 0;
        tabs.nChestFlags = CharacterScreens::kChestListFlags;
        return tabs;
    }

    menutest::CTestMenuList m_menus;
    int32_t m_nController = 0;
    CTestEntity* m_pPlayer = nullptr;
    CTestEntity* m_pChestEntity = nullptr;
    CGameComponent_Inventory* m_pBag = nullptr;
    CGameComponent_Inventory* m_pChest = nullptr;
};

TEST_F(BuildingScreensTest, AChestsBarOpensItsInformationAndFillsBothLists)
{
    ASSERT_TRUE(CharacterScreens::OpenBuildingTabs(m_menus, *m_pPlayer, m_pBag, 2, *m_pChestEntity, m_pChest,
                                                   Tabs(true, true)));
    EXPECT_EQ(Bar().GetX(), 700.0f);
    EXPECT_EQ(Bar().GetY(), 60.0f);
    EXPECT_EQ(CGameMenu::GetActiveController(), 2) << "the player's pad answers the bar";
    ASSERT_EQ(Bar().GetEntryCount(), 3);
    EXPECT_EQ(Bar().GetEntrySprite(0), kBuildingTabIcon);
    EXPECT_EQ(Screens(0), (std::vector<int32_t>{kBuildingInfoScreen}));
    EXPECT_EQ(Bar().GetEntrySprite(1), kStationTabIcon);
    // The crafting tab shares screen 16, the player's filter, with the inventory tab below.
    EXPECT_EQ(Screens(1), (std::vector<int32_t>{8, 16}));
    EXPECT_EQ(Bar().GetEntrySprite(2), CharacterScreens::kInventoryTabSprite);
    EXPECT_EQ(Screens(2), (std::vector<int32_t>{14, 16, 15, 17}));
    EXPECT_EQ(Bar().GetCurrentSlot(), 0) << "the information tab first";
    EXPECT_TRUE(Bar().AreArrowsShown());
    // Both lists are already filled while the information tab is the current one, so choosing the
    // inventory tab later has only to show them.
    EXPECT_EQ(List(14).GetInventory(), m_pBag);
    EXPECT_EQ(List(14).GetOwnerId(), kBuildingUserId);
    EXPECT_EQ(List(15).GetInventory(), m_pChest);
    EXPECT_EQ(List(15).GetOwnerId(), kBuildingChestId);
    EXPECT_EQ(static_cast<CMenuCraft*>(m_menus.GetMenu(8))->GetOwner(), m_pChestEntity) << "the station's crafts";

    m_menus.Settle();
    EXPECT_EQ(Stacked(), (std::vector<int32_t>{CMenuCategory::kMenuIndex, kBuildingInfoScreen}));
    // The inventory tab: the information closes, then the pair and their filters open together.
    Bar().SelectMenu(2);
    // Two passes, because the four screens open only after the information screen has finished
    // closing.
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(Stacked(), (std::vector<int32_t>{CMenuCategory::kMenuIndex, 14, 15, 16, 17}));
    // A second use while the bar is open opens nothing more.
    EXPECT_FALSE(CharacterScreens::OpenBuildingTabs(m_menus, *m_pPlayer, m_pBag, 2, *m_pChestEntity, m_pChest,
                                                    Tabs(true, true)));
    EXPECT_EQ(Bar().GetEntryCount(), 3);
}

TEST_F(BuildingScreensTest, ABuildingWithoutRecipesOrStockShowsOnlyItsInformation)
{
    ASSERT_TRUE(CharacterScreens::OpenBuildingTabs(m_menus, *m_pPlayer, m_pBag, -1, *m_pChestEntity, m_pChest,
                                                   Tabs(false, false)));
    EXPECT_EQ(Bar().GetEntryCount(), 1);
    EXPECT_FALSE(Bar().AreArrowsShown()) << "one entry: no arrows";
    // The chest's inventory was passed in, but with bInventory off it is left unused. The screens
    // are new for each test, so null means the list was never filled.
    EXPECT_EQ(List(15).GetInventory(), nullptr) << "the chest's list is not filled";
    m_menus.Settle();
    EXPECT_EQ(Stacked(), (std::vector<int32_t>{CMenuCategory::kMenuIndex, kBuildingInfoScreen}));
}

// The two numbers given to RefreshBuildingScreens are the life now and the life before. The calls
// on the chest follow one another: 60 to 50 is a hit, 50 to 0 the fall, 0 to 25 the repair.
TEST_F(BuildingScreensTest, ABuildingFallingLosesItsCraftAndStockTabsAndGetsThemBackStanding)
{
    ASSERT_TRUE(CharacterScreens::OpenBuildingTabs(m_menus, *m_pPlayer, m_pBag, 0, *m_pChestEntity, m_pChest,
                                                   Tabs(true, true)));
    m_menus.Settle();
    ASSERT_TRUE(CharacterScreens::IsBuildingBarOpen(m_menus));
    CTestEntity* pOther = Active(kBuildingChestId + 1, 0, kEntityTypeCampBuilding);
    // These values would be a fall from 1 to 0 for the bar's own building, so only the different
    // entity keeps the three tabs in place.
    EXPECT_FALSE(CharacterScreens::RefreshBuildingScreens(m_menus, *pOther, 0.0f, 1.0f)) << "not that building's bar";
    EXPECT_EQ(Bar().GetEntryCount(), 3);

    // True says that the open bar belongs to this building, not that its tabs have changed.
    EXPECT_TRUE(CharacterScreens::RefreshBuildingScreens(m_menus, *m_pChestEntity, 50.0f, 60.0f));
    EXPECT_EQ(Bar().GetEntryCount(), 3) << "hit, still standing";
    EXPECT_TRUE(CharacterScreens::RefreshBuildingScreens(m_menus, *m_pChestEntity, 0.0f, 50.0f));
    ASSERT_EQ(Bar().GetEntryCount(), 1) << "only the information is left";
    EXPECT_EQ(Screens(0), (std::vector<int32_t>{kBuildingInfoScreen}));
    EXPECT_FALSE(Bar().AreArrowsShown());
    // Only the building and its life are passed, so the crafting and stock tabs have to be rebuilt
    // from what was given when the bar was opened.
    EXPECT_TRUE(CharacterScreens::RefreshBuildingScreens(m_menus, *m_pChestEntity, 25.0f, 0.0f));
    ASSERT_EQ(Bar().GetEntryCount(), 3) << "repaired: crafts and stock again";
    EXPECT_EQ(Screens(2), (std::vector<int32_t>{14, 16, 15, 17}));
    EXPECT_EQ(List(15).GetInventory(), m_pChest);
    EXPECT_EQ(Bar().GetCurrentSlot(), 0);
}

// A camp building at zero life keeps a bar with its information tab, while a trap's bar closes
// along with its information screen.
TEST_F(BuildingScreensTest, ATrapFallingClosesItsBar)
{
    CTestEntity* pTrap = Active(kBuildingChestId + 2, 0, kEntityTypeCampTrap);
    ASSERT_TRUE(CharacterScreens::OpenBuildingTabs(m_menus, *m_pPlayer, m_pBag, 0, *pTrap, nullptr, Tabs(false, false)));
    m_menus.Settle();
    EXPECT_TRUE(CharacterScreens::RefreshBuildingScreens(m_menus, *pTrap, 0.0f, 10.0f));
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCategory::kMenuIndex));
    EXPECT_FALSE(m_menus.IsMenuInStack(kBuildingInfoScreen));
    // The same trap now gets false: with no bar open there is nothing to refresh, the same answer
    // as for a building the bar does not belong to.
    EXPECT_FALSE(CharacterScreens::RefreshBuildingScreens(m_menus, *pTrap, 0.0f, 0.0f)) << "closed";
}
} // namespace
