// The modules screen's statistics table over a player who can value his weapon: one row a statistic of the
// weapon's kind, and rows that scroll inside the table's clip zone: scrolled down, the rows move up and the
// last ones, below the table at first, come into it.
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"
#include "tests/game/player/PlayerItemsFixture.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/framework/buttons/ButtonMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace modules_stats_test
{
// The first cell of each drawn row: the statistic's cell at the table's left, a row high.
constexpr float kLabelCellX = 105.0f, kCellHeight = 35.0f;

class MenuModulesStats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.IsLoaded());
        ASSERT_TRUE(m_menus.Register(CMenuModules::kMenuIndex, CMenuModules::CreateScreen()));
        m_nGun = m_player.GetInventory()->GetInventory().Add(m_data.Stack("ID_GUN"), true);
        ASSERT_GE(m_nGun, 0);
        Modules().SetOwner(&m_player);
        Modules().SetWeapon(m_player.GetInventory(), m_nGun);
        ASSERT_EQ(m_menus.PushMenu(CMenuModules::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
    }
    void TearDown() override { m_menus.ClearStack(); }
    CMenuModules& Modules() { return *static_cast<CMenuModules*>(m_menus.GetMenu(CMenuModules::kMenuIndex)); }
    // The tops of the statistic rows drawn this frame, top to bottom.
    std::vector<float> DrawnRowTops()
    {
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            m_menus.Draw();
        }
        std::vector<float> tops;
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.x == kLabelCellX && q.h == kCellHeight)
                tops.push_back(q.y);
        std::sort(tops.begin(), tops.end());
        return tops;
    }

    playertest::CGearData m_data;
    CPersonnage m_player;
    menutest::CTestMenuList m_menus;
    int32_t m_nGun = -1;
};

TEST_F(MenuModulesStats, ScrolledDownTheRowsMoveUpAndTheLastOnesShow)
{
    const int32_t nRows = Modules().GetStatRowsBuilt();
    ASSERT_EQ(nRows, CMenuModules::StatRowCount(Modules().GetWeaponKind())) << "the player values his weapon";
    const float fTableHeight = CMenuModules::kStatBottom - CMenuModules::kStatTop;
    ASSERT_GT(CMenuModules::kStatStep * float(nRows), fTableHeight) << "more rows than the table shows";

    // At rest: the first row at the table's top, the rows below its bottom left out.
    const std::vector<float> atRest = DrawnRowTops();
    ASSERT_FALSE(atRest.empty());
    EXPECT_EQ(atRest.front(), CMenuModules::kStatTop);
    EXPECT_LT(int32_t(atRest.size()), nRows);
    const float fLastTop = CMenuModules::kStatTop + CMenuModules::kStatStep * float(nRows - 1);
    EXPECT_EQ(std::count(atRest.begin(), atRest.end(), fLastTop), 0);

    // Scrolled to the end: every row moves up by the scroll, the last one lies inside the table.
    CEIHM_ButtonMatrix* pScroll = Modules().GetMatrix(CMenuModules::kMatrixStats);
    ASSERT_NE(pScroll, nullptr);
    pScroll->ScrollBy(0.0f, -10000.0f);
    const float fScroll = pScroll->GetScrollY();
    ASSERT_LT(fScroll, 0.0f) << "scrolling down moves the content up";
    const std::vector<float> scrolled = DrawnRowTops();
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(std::count(scrolled.begin(), scrolled.end(), fLastTop + fScroll), 1) << "the last row shows";
    EXPECT_LE(fLastTop + fScroll + kCellHeight, CMenuModules::kStatBottom + 1.0f);
    for (float y : scrolled)
    {
        EXPECT_GT(y + kCellHeight, CMenuModules::kStatTop) << "a row wholly above the table is left out";
        EXPECT_LT(y, CMenuModules::kStatBottom);
    }
    EXPECT_LT(scrolled.front(), CMenuModules::kStatTop + 1.0f);
}
} // namespace modules_stats_test
