// The combo list screen: the carried melee weapons as rows, the equipped one selected with its combos,
// another row chosen lists its own, and closing brings the pause menu back.
#include "ui/TestMenuList.h"
#include "ui/camp/pause/MenuCombos.h"

#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/GameDataWriter.h"
#include "tests/support/RunFolder.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

namespace
{
int32_t g_nEquippedForTest = -1;

int32_t TwoWeapons(CMenuCombos::SWeapon* pOut, int32_t nCapacity, int32_t* pEquipped)
{
    // With too little room nothing is written, not even the equipped weapon.
    if (nCapacity < 3)
        return 0;
    // The first number is matched with the equipped weapon, the second picks the combo set:
    // equipped 7 fits rows 1 and 2, both using set 0.
    pOut[0] = {4, 1, -1, -1};  // a knife: set 1
    pOut[1] = {7, 0, -1, -1};  // the bat: set 0
    pOut[2] = {7, 0, -1, -1};  // a second bat
    *pEquipped = g_nEquippedForTest;
    return 3;
}

SComboAttack CombosAttack(const char* pType, int32_t nAnim, int32_t nPress, const char* pFollows = "")
{
    SComboAttack a;
    a.sType = pType;
    a.nAnim = nAnim;
    a.nPressType = nPress;
    a.sFollowType = pFollows;
    return a;
}

class MenuCombosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Order matters: the bat's set is written first and becomes index 0, the knife's index 1,
        // as the collector's rows expect.
        SComboSet bat{"COMBO_BAT", false, 0, {CombosAttack("JAB", 1, e_ShortPress), CombosAttack("JAB2", 2, e_ShortPress, "JAB")}};
        SComboSet knife{"COMBO_KNIFE", false, 0, {CombosAttack("STAB", 5, e_LongPress)}};
        const std::string path = m_folder.File("MeleeCombos.xml");
        ASSERT_TRUE(WriteMeleeCombos(path.c_str(), {bat, knife}));
        m_pCombos = std::make_unique<CMeleeCombosXML>(path.c_str());
        m_previous = CMenuCombos::SetWeaponCollector(TwoWeapons);
        ASSERT_TRUE(m_menus.Register(CMenuCombos::kMenuIndex, CMenuCombos::CreateScreen()));
    }
    void TearDown() override
    {
        // The collector outlives the fixture, so the earlier one goes back before another test
        // runs.
        CMenuCombos::SetWeaponCollector(m_previous);
        g_nEquippedForTest = -1;
    }
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CMeleeCombosXML> m_pCombos;
    menutest::CTestMenuList m_menus;
    CMenuCombos::WeaponCollector m_previous = nullptr;
};

TEST_F(MenuCombosTest, TheEquippedWeaponStartsSelectedWithItsCombos)
{
    g_nEquippedForTest = 7;
    m_menus.PushMenu(CMenuCombos::kMenuIndex, 1, 1);
    CMenuCombos* pScreen = CMenuCombos::Get();
    ASSERT_NE(pScreen, nullptr);
    EXPECT_EQ(pScreen->GetRowCount(), 3);
    EXPECT_EQ(pScreen->GetSelectedRow(), 1) << "the first of the two bats";
    EXPECT_EQ(pScreen->GetRow(1)->GetPanelTexture(), CMenuCombos::kSelectedRowTexture);
    EXPECT_EQ(pScreen->GetRow(0)->GetPanelTexture(), CMenuCombos::kRowTexture);
    EXPECT_TRUE(pScreen->GetRow(2)->IsVisible());
    // Row 3 lies past the three weapons, yet its button must exist, as it is dereferenced here; it
    // is merely hidden.
    EXPECT_FALSE(pScreen->GetRow(3)->IsVisible());
    ASSERT_EQ(pScreen->GetCombos().GetCount(), 2) << "the bat's jab and its two-jab combo";
    EXPECT_EQ(pScreen->GetCombos().GetCombo(1).nPressCount, 2);

    // The code passed is the row's index. The knife's set 1 holds one attack, a long press, listed
    // as 1.
    pScreen->SelectMenu(0); // the knife
    EXPECT_EQ(pScreen->GetSelectedRow(), 0);
    EXPECT_EQ(pScreen->GetRow(1)->GetPanelTexture(), CMenuCombos::kRowTexture);
    ASSERT_EQ(pScreen->GetCombos().GetCount(), 1);
    EXPECT_EQ(pScreen->GetCombos().GetCombo(0).aPresses[0], 1);
}

TEST_F(MenuCombosTest, WithoutAnEquippedMeleeWeaponNothingIsListedAndClosingReopensThePause)
{
    m_menus.PushMenu(CMenuCombos::kMenuIndex, 1, 1);
    CMenuCombos* pScreen = CMenuCombos::Get();
    ASSERT_NE(pScreen, nullptr);
    // Equipped is still -1, which matches neither 4 nor 7, so no row is selected.
    EXPECT_EQ(pScreen->GetSelectedRow(), -1);
    EXPECT_EQ(pScreen->GetCombos().GetCount(), 0);
    pScreen->SelectMenu(CMenuCombos::kCodeClose);
    // 40 updates of 0.02 s give the closing 0.8 s to finish.
    for (int i = 0; i < 40; ++i)
        m_menus.Update(0.02f);
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCombos::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuPause));
}

} // namespace
