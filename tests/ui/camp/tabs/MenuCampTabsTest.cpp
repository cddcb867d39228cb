// The character and camp tab bars (31, 35) over stand-in tab screens: which screens each tab opens and
// closes, the shoulder steps wrapping, the pause menu back after the camp's bar; the camp objectives (28)
// shown by the first player's quest states.
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/camp/tabs/MenuTabCategory.h"

#include "game/data/DataTestSupport.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace camp_tabs_test
{
class MenuCampTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_menus.Register(CMenuPersoCategory::kMenuIndex, CMenuPersoCategory::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuCampCategory::kMenuIndex, CMenuCampCategory::CreateScreen()));
    }
    bool Stacked(int32_t n) const { return m_menus.IsMenuInStack(n); }
    void Settle()
    {
        for (int i = 0; i < 4; ++i)
            m_menus.Settle();
    }
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuCampTabsTest, CharacterTabsSwapTheirScreensAndWrap)
{
    auto& bar = *static_cast<CMenuPersoCategory*>(m_menus.GetMenu(31));
    ASSERT_EQ(m_menus.PushMenu(31, 1, 1), CEIHM_MenuList::kDone);
    Settle();
    EXPECT_EQ(bar.GetCurrentTab(), 1) << "the bar opens on its inventory tab";
    EXPECT_TRUE(Stacked(14) && Stacked(13) && Stacked(16));
    EXPECT_FALSE(Stacked(32) || Stacked(30));
    // "Craft" closes the other tabs' screens and opens nothing.
    bar.SelectMenu(3);
    Settle();
    EXPECT_FALSE(Stacked(14) || Stacked(13) || Stacked(16) || Stacked(30) || Stacked(32));
    // Next from the last tab wraps to "Infos"; previous from the first wraps to "Craft".
    bar.SelectMenu(bar.NextCode());
    Settle();
    EXPECT_EQ(bar.GetCurrentTab(), 0);
    EXPECT_TRUE(Stacked(32));
    bar.SelectMenu(bar.PreviousCode());
    EXPECT_EQ(bar.GetCurrentTab(), 3);
    bar.SelectMenu(2);
    Settle();
    EXPECT_TRUE(Stacked(30));
    EXPECT_FALSE(Stacked(32));
    // Back closes the bar with its screens.
    bar.SelectMenu(kMenuCodeBack);
    Settle();
    EXPECT_FALSE(Stacked(31) || Stacked(30));
}

TEST_F(MenuCampTabsTest, CampTabsWrapAndGiveThePauseMenuBack)
{
    auto& bar = *static_cast<CMenuCampCategory*>(m_menus.GetMenu(35));
    ASSERT_EQ(m_menus.PushMenu(35, 1, 1), CEIHM_MenuList::kDone);
    Settle();
    EXPECT_EQ(bar.GetCurrentTab(), 0);
    EXPECT_TRUE(Stacked(36));
    bar.SelectMenu(bar.NextCode());
    Settle();
    EXPECT_TRUE(Stacked(30));
    EXPECT_FALSE(Stacked(36));
    bar.SelectMenu(bar.NextCode());
    EXPECT_EQ(bar.GetCurrentTab(), 0) << "forward from \"Skills\" wraps to \"Infos\"";
    bar.SelectMenu(kMenuCodeBack);
    Settle();
    EXPECT_FALSE(Stacked(35));
    EXPECT_TRUE(Stacked(kMenuPause));
}

std::map<uint32_t, int32_t>* s_pQuestStates = nullptr;

TEST(MenuCampObjectivesTest, AnObjectiveShowsWhileItsQuestIsOnAndItsFollowerNotDone)
{
    datatest::CTempFolder folder{"camp_objectives"};
    const std::string path = folder.File("QuestsList.xml");
    using E = SQuestElementData;
    const std::vector<E> links = {
        E{"Quest", {{"FinishedQuestID", "QUEST_A"}, {"NotFinishedQuestID", "QUEST_B"}}, "", {}},
        E{"Quest", {{"NotFinishedQuestID", "QUEST_C"}}, "", {}},
        E{"Quest", {}, "", {}},
    };
    ASSERT_TRUE(WriteQuestsList(path.c_str(), {}, links));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadQuests(path.c_str()));
    ASSERT_EQ(data.GetIntraCampQuestCount(), 3);
    std::map<uint32_t, int32_t> states;
    s_pQuestStates = &states;
    const auto previous = CMenuCampObjectives::SetQuestStateSource([](uint32_t nId) {
        const auto it = s_pQuestStates->find(nId);
        return it == s_pQuestStates->end() ? -1 : it->second;
    });
    int32_t anTexts[8];
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 2) << "quest A unknown: only the other two";
    states[HashStringId("QUEST_A")] = 1;
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 3);
    states[HashStringId("QUEST_B")] = 2;
    states[HashStringId("QUEST_C")] = 1;
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 1) << "a finished follower hides its objective";
    CMenuCampObjectives::SetQuestStateSource(previous);
    s_pQuestStates = nullptr;
}
} // namespace camp_tabs_test
