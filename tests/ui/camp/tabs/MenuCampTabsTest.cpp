// The character and camp tab bars (31, 35) over stand-in tab screens: which screens each tab opens and
// closes, the shoulder steps wrapping, the pause menu back after the camp's bar; the camp objectives (28)
// shown by the first player's quest states.
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/camp/tabs/MenuTabCategory.h"

#include "game/data/DataTestSupport.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "engine/foundation/resources/FontIds.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace camp_tabs_test
{
// Exercises the character and camp tab bars through a test menu list, then the camp objectives on
// their own. Choosing a tab changes the bar's current tab at once, while its screens close and
// open over later passes, so the tests settle before they read the stack. One test records a bar's
// drawing and compares the shoulder prompts with the tabs' places. The objectives test needs no
// menus: it loads quest links from a temporary file, supplies quest states through a callback and
// counts what is shown.
class MenuCampTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_menus.Register(CMenuPersoCategory::kMenuIndex, CMenuPersoCategory::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuCampCategory::kMenuIndex, CMenuCampCategory::CreateScreen()));
    }
    bool Stacked(int32_t n) const { return m_menus.IsMenuInStack(n); }
    // One choice can set off several transitions in turn, such as the camp bar closing and the
    // pause menu then opening, so the list is settled more than once.
    void Settle()
    {
        for (int i = 0; i < 4; ++i)
            m_menus.Settle();
    }
    menutest::CTestMenuList m_menus;
};

// The codes 0 to 3 choose tabs directly: 0 shows screen 32, 1 shows 13, 14 and 16, 2 shows 30 and
// 3 shows none. The tabs visited are 1, 3, 0, 3 and 2.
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
    // Chosen before the step to tab 3 has settled: the last choice wins, and screen 32 from tab 0
    // must still be closed.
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
    // The camp bar has two tabs, so a second step forward goes from 1 back to 0.
    bar.SelectMenu(bar.NextCode());
    EXPECT_EQ(bar.GetCurrentTab(), 0) << "forward from \"Skills\" wraps to \"Infos\"";
    bar.SelectMenu(kMenuCodeBack);
    Settle();
    EXPECT_FALSE(Stacked(35));
    // The bar was pushed directly and not from the pause menu, yet closing it brings that menu up.
    EXPECT_TRUE(Stacked(kMenuPause));
}

// The shoulder prompts of both bars stand on the tabs' row, beside the tabs: none reaches below the row,
// where the tab's screen draws its title, nor into a tab.
TEST_F(MenuCampTabsTest, TheShoulderPromptsStandOnTheTabsRowBesideTheTabs)
{
    // The font must be loaded before the bar is drawn, as both the prompts and the measuring below
    // use its glyphs.
    ASSERT_TRUE(FontTestBank::LoadCommon());
    for (int32_t nBar : {CMenuPersoCategory::kMenuIndex, CMenuCampCategory::kMenuIndex})
    {
        SCOPED_TRACE(nBar);
        auto& bar = *static_cast<CMenuTabCategory*>(m_menus.GetMenu(nBar));
        ASSERT_EQ(m_menus.PushMenu(nBar, 1, 1), CEIHM_MenuList::kDone);
        Settle();
        menutest::CRecordingDraw draw;
        // The texts are read as they are drawn: the prompts' glyphs live on the drawing call's stack.
        static std::vector<std::string> s_read;
        // The callback captures nothing, so it writes to a static list, which has to be emptied
        // before the second bar is drawn.
        s_read.clear();
        draw.pfnOnText = [](const GlyphCode* pText) {
            std::string text;
            for (const GlyphCode* p = pText; p && *p; ++p)
                text.push_back(char(*p - FontTestBank::kCodeOffset));
            s_read.push_back(text);
        };
        {
            menutest::CRecordingDrawScope scope(draw);
            bar.DrawMain();
        }
        // The two lists are read side by side, text i with position i, which holds only if they
        // are equally long.
        ASSERT_EQ(s_read.size(), draw.texts.size());
        int32_t nPrompts = 0;
        for (size_t i = 0; i < draw.texts.size(); ++i)
        {
            const auto& t = draw.texts[i];
            const std::string& text = s_read[i];
            if (text != "L1" && text != "R1")
                continue;
            ++nPrompts;
            float w = 0.0f, h = 0.0f;
            // Zero-filled, so the two glyphs are followed by the terminator that ends the text for
            // measuring.
            GlyphCode aText[8] = {};
            for (size_t c = 0; c < 2; ++c)
                aText[c] = GlyphCode(FontTestBank::Glyph(text[c]));
            ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(aText, kDefaultFontId, CMenuTabCategory::kPromptSize, &w, &h));
            EXPECT_GE(t.y, CMenuTabCategory::kTabY) << text;
            EXPECT_LE(t.y + CMenuTabCategory::kPromptSize, CMenuTabCategory::kTabY + 45.0f)
                << text << " reaches below the tabs' row";
            // Tab n covers kTabSize from x. A prompt must end at or before that left edge, or
            // start at or after the right one.
            for (int32_t n = 0; n < bar.GetTabCount(); ++n)
            {
                const float x = CMenuTabCategory::kTabX + CMenuTabCategory::kTabStep * float(n);
                EXPECT_TRUE(t.x + w <= x || t.x >= x + CMenuTabCategory::kTabSize) << text << " over tab " << n;
            }
        }
        // Without this count the test would pass if no prompt were drawn at all.
        EXPECT_EQ(nPrompts, 2);
        bar.SelectMenu(kMenuCodeBack);
        Settle();
    }
    FontTestBank::UnloadAll();
}

// The quest state source captures nothing either, so it reaches the test's map through this
// pointer. It is used unchecked and must be set while that source is installed.
std::map<uint32_t, int32_t>* s_pQuestStates = nullptr;

TEST(MenuCampObjectivesTest, AnObjectiveShowsWhileItsQuestIsOnAndItsFollowerNotDone)
{
    datatest::CTempFolder folder{"camp_objectives"};
    const std::string path = folder.File("QuestsList.xml");
    using E = SQuestElementData;
    // The first link waits for quest A and is hidden by B, the second is hidden by C, and the
    // third has no condition and so is counted each time.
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
        // A quest missing from the map answers -1, which neither meets a FinishedQuestID nor hides
        // an objective.
        return it == s_pQuestStates->end() ? -1 : it->second;
    });
    int32_t anTexts[8];
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 2) << "quest A unknown: only the other two";
    states[HashStringId("QUEST_A")] = 1;
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 3);
    states[HashStringId("QUEST_B")] = 2;
    states[HashStringId("QUEST_C")] = 1;
    // B at 2 hides the first link and C at 1 the second, so either state counts as done here and
    // only the third link is left.
    EXPECT_EQ(CMenuCampObjectives::CollectShown(anTexts, 8), 1) << "a finished follower hides its objective";
    // The previous source goes back before the pointer is cleared, so the callback cannot run on a
    // null map.
    CMenuCampObjectives::SetQuestStateSource(previous);
    s_pQuestStates = nullptr;
}
} // namespace camp_tabs_test
