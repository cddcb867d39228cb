// The repair list (11): made with the registry before the game data is there, it fills at its first
// opening once the data holds repairable items, one row per such item in the data's order.
#include "ui/camp/craft/MenuRepair.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "ui/TestMenuList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
TEST(MenuRepairTest, AListMadeBeforeTheGameDataFillsOnceTheDataIsThere)
{
    menutest::CTestMenuList menus;
    ASSERT_TRUE(menus.Register(CMenuRepair::kMenuIndex, CMenuRepair::CreateScreen()));
    auto* pRepair = static_cast<CMenuRepair*>(menus.GetMenu(CMenuRepair::kMenuIndex));
    ASSERT_EQ(pRepair->GetRowCount(), 0) << "no game data yet";

    datatest::CTempFolder folder("menu_repair");
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_GUN" || item.sId == "ID_POTION")
        {
            item.nStartDurability = 100;
            item.repairs = {{"ID_PLANK", 25}};
        }
    const std::string path = folder.File("WDM2_Repair.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    {
        CGameDataXML data;
        ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
        const int32_t nGun = data.FindObjectIndexByName("ID_GUN");
        const int32_t nPotion = data.FindObjectIndexByName("ID_POTION");
        ASSERT_GE(nGun, 0);
        ASSERT_EQ(data.GetObjectRecord(nGun)->repairs.size(), 1u);

        menus.PushMenu(CMenuRepair::kMenuIndex, 1, 1);
        ASSERT_EQ(pRepair->GetRowCount(), 2) << "the gun and the potion";
        EXPECT_EQ(pRepair->GetRowDefinition(0), std::min(nGun, nPotion));
        EXPECT_EQ(pRepair->GetRowDefinition(1), std::max(nGun, nPotion));
        EXPECT_EQ(pRepair->GetRowDefinition(2), -1);
        menus.ClearStack();
    }
    // The rows stay as built; a later opening without data keeps them.
    menus.PushMenu(CMenuRepair::kMenuIndex, 1, 1);
    EXPECT_EQ(pRepair->GetRowCount(), 2);
    menus.ClearStack();
}
} // namespace
