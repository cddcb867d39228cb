// The repair list (11): made with the registry before the game data is there, it fills at its first
// opening once the data holds repairable items, one row per such item in the data's order: the item's icon,
// its materials as material slots and a "Repair" validation button, scrolled inside the panel.
#include "ui/camp/craft/MenuRepair.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/camp/craft/ButtonMaterial.h"
#include "ui/camp/pause/ButtonValidation.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/menus/MenuCodes.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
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
            item.repairs = {{"ID_MATERIAL_WOOD_01", 25}};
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
        // Each row's widgets: the item's icon, its one material centred on the list, "Repair" at x 1675.
        for (int32_t r = 0; r < 2; ++r)
        {
            const CButtonMaterial* pSlot = pRepair->GetMaterialButton(r, 0);
            ASSERT_NE(pSlot, nullptr);
            EXPECT_TRUE(pSlot->IsVisible());
            EXPECT_FLOAT_EQ(pSlot->GetRect().fX + CButtonMaterial::kIconSize / 2.0f, 960.0f);
            EXPECT_EQ(pSlot->GetQuantity(), 1);
            const SRepairEntry& wood = data.GetObjectRecord(pRepair->GetRowDefinition(r))->repairs[0];
            ASSERT_NE(wood.nTextId, -1);
            EXPECT_EQ(pSlot->GetNamePopUp()->GetNameText(), wood.nTextId) << "the material's name pops up over it";
            EXPECT_EQ(pSlot->GetIcon(), wood.nSpriteId);
            EXPECT_EQ(pRepair->GetMaterialButton(r, 1), nullptr) << "one material";
            const CButtonValidation* pButton = pRepair->GetRepairButton(r);
            ASSERT_NE(pButton, nullptr);
            EXPECT_FLOAT_EQ(pButton->GetRect().fX, 1675.0f);
            EXPECT_FLOAT_EQ(pButton->GetRect().fY, CMenuRepair::RowTop(r) + 20.0f);
            EXPECT_FLOAT_EQ(pButton->GetRect().fWidth, 150.0f);
            EXPECT_FLOAT_EQ(pButton->GetRect().fHeight, 135.0f);
            const CGameButton* pIcon = pRepair->GetIconButton(r);
            ASSERT_NE(pIcon, nullptr);
            std::vector<CEIHM_Button::SIcon>& icons = const_cast<CGameButton*>(pIcon)->GetIcons(e_ButtonState_Normal);
            ASSERT_EQ(icons.size(), 1u);
            EXPECT_EQ(icons[0].nSprite, data.GetObjectRecord(pRepair->GetRowDefinition(r))->GetFirstIcon());
            EXPECT_FLOAT_EQ(icons[0].fScaleX, 0.55f);
        }
        menus.ClearStack();
    }
    // The rows stay as built; a later opening without data keeps them.
    menus.PushMenu(CMenuRepair::kMenuIndex, 1, 1);
    EXPECT_EQ(pRepair->GetRowCount(), 2);
    menus.ClearStack();
}

constexpr int kUpScan = 0x48, kDownScan = 0x50, kBackScan = 0x0E;

class MenuRepairListTest : public menutest::CMenuInputTest
{
protected:
    void UpdateMenu() override { m_menus.Update(kFrame); }
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
};

// Twelve repairable items: the rows run past the panel. The rows' boxes and the buttons are cut at the
// panel's clip zone, rows far below it are not drawn, the pad scrolls a row at a time within the list,
// "Repair" only resets the buttons, back closes the list.
TEST_F(MenuRepairListTest, TheRowsScrollInsideThePanelAndRepairResetsTheButtons)
{
    SetUpInput({{CGameMenu::kGoalUp, kUpScan}, {CGameMenu::kGoalDown, kDownScan}, {CGameMenu::kGoalCancel, kBackScan}});
    CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
    datatest::CTempFolder folder("menu_repair_list");
    SWorldDescriptionData world = datatest::FixtureWorld();
    const SItemData pattern = world.items.front();
    for (int i = 0; i < 12; ++i)
    {
        SItemData item = pattern;
        item.sId = "ID_WORN_" + std::to_string(i);
        item.nStartDurability = 100;
        item.repairs = {{"ID_PLANK", 25}, {"ID_PLANK", 10}};
        world.items.push_back(item);
    }
    const std::string path = folder.File("WDM2_RepairList.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    ASSERT_TRUE(m_menus.Register(CMenuRepair::kMenuIndex, CMenuRepair::CreateScreen()));
    auto* pRepair = static_cast<CMenuRepair*>(m_menus.GetMenu(CMenuRepair::kMenuIndex));
    m_menus.PushMenu(CMenuRepair::kMenuIndex, 1, 1);
    Settle();
    ASSERT_EQ(pRepair->GetRowCount(), 12);
    // Two materials 160 apart, centred.
    EXPECT_FLOAT_EQ(pRepair->GetMaterialButton(0, 0)->GetRect().fX + 35.0f, 880.0f);
    EXPECT_FLOAT_EQ(pRepair->GetMaterialButton(0, 1)->GetRect().fX + 35.0f, 1040.0f);

    const auto RowBoxes = [&](std::vector<float>& tops, int32_t& nZone) {
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            pRepair->DrawMain();
        }
        tops.clear();
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.w == CMenuRepair::kRowWidth && q.h == CMenuRepair::kRowHeight && q.nColour == 0xCC111111u)
            {
                tops.push_back(q.y);
                nZone = q.nClipZone;
            }
        const menutest::CRecordingDraw::SQuad* pPanel = draw.QuadAt(CMenuRepair::kPanelX, CMenuRepair::kPanelY);
        return pPanel && pPanel->nColour == 0xCCC0C0C0u;
    };
    std::vector<float> tops;
    int32_t nZone = -1;
    ASSERT_TRUE(RowBoxes(tops, nZone)) << "the light grey panel";
    // The panel ends at 1050: rows 0 to 6 start within 300 of it; row 7, at 1501, is not drawn.
    ASSERT_EQ(tops.size(), 7u);
    EXPECT_FLOAT_EQ(tops[0], 192.0f);
    EXPECT_FLOAT_EQ(tops[5], 192.0f + 187.0f * 5.0f);
    EXPECT_GE(nZone, 0) << "cut at the panel's clip zone";
    EXPECT_EQ(nZone, m_menus.GetMenu(CMenuRepair::kMenuIndex)->GetMatrix(0)->GetScrollView().nZone);

    Press(kDownScan);
    EXPECT_FLOAT_EQ(pRepair->GetScrollY(), -187.0f);
    ASSERT_TRUE(RowBoxes(tops, nZone));
    EXPECT_FLOAT_EQ(tops[0], 5.0f) << "row 0 above the panel, within 300 of it";
    for (int i = 0; i < 20; ++i)
        Press(kDownScan);
    // The list ends with the last row's gap at the panel's bottom.
    EXPECT_FLOAT_EQ(pRepair->GetScrollY(), 1050.0f - CMenuRepair::RowTop(12));
    Press(kUpScan);
    EXPECT_FLOAT_EQ(pRepair->GetScrollY(), 1050.0f - CMenuRepair::RowTop(12) + 187.0f);

    // "Repair" pressed: reported after its delay, the buttons reset and the list stays.
    const CButtonValidation* pButton = pRepair->GetRepairButton(11);
    const_cast<CButtonValidation*>(pButton)->SetStateFromMatrix(e_ButtonState_Pressed);
    Settle();
    EXPECT_EQ(pButton->GetState(), e_ButtonState_Normal);
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuRepair::kMenuIndex);
    Press(kBackScan);
    Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuRepair::kMenuIndex));
}
} // namespace
