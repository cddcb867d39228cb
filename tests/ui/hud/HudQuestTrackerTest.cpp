// The quest tracker (27): it flashes on a change of the quest state, plays the success sound once, and
// closes itself when the game leaves play, to flash again when it opens.
#include "ui/TestMenuList.h"
#include "ui/hud/HudQuestTracker.h"
#include "ui/hud/QuestScreens.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/session/MainGameValues.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/game/entities/EntityFixture.h" // the test values
#include "support/DebugMenuEntries.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<int32_t>* s_pTrackerSounds = nullptr;

class CTrackerValues : public CTestValues
{
public:
    CTrackerValues() { nState = 1; } // play
};

class HudQuestTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CHUDQuestTracker::kMenuIndex, CHUDQuestTracker::CreateScreen()));
        m_pPreviousValues = SetMainGameValues(&m_values);
        s_pTrackerSounds = &m_sounds;
        m_pPreviousSounds = CGameMenu::SetSoundPlayer([](int32_t n) { s_pTrackerSounds->push_back(n); });
        ASSERT_EQ(m_menus.PushMenu(CHUDQuestTracker::kMenuIndex, 0, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
    }
    void TearDown() override
    {
        CGameMenu::SetSoundPlayer(m_pPreviousSounds);
        s_pTrackerSounds = nullptr;
        SetMainGameValues(m_pPreviousValues);
        SetMenuList(m_pPreviousMenus);
    }
    static CHUDQuestTracker& Tracker() { return *CHUDQuestTracker::Get(); }
    static SQuestTrackerState State(int32_t nQuestId, int32_t nQuestState)
    {
        SQuestTrackerState s{};
        s.nQuestId = nQuestId;
        s.nQuestState = nQuestState;
        s.fCompletionTime = -1.0f;
        return s;
    }

    menutest::CTestMenuList m_menus;
    CTrackerValues m_values;
    std::vector<int32_t> m_sounds;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
    CGameMenu::SoundPlayer m_pPreviousSounds = nullptr;
};

TEST_F(HudQuestTrackerTest, TheFlashIsFullForTwoAndAHalfSecondsThenFadesToItsRest)
{
    const struct
    {
        float fFlashTime;
        uint32_t nAlpha;
    } kCases[] = {{5.0f, 255}, {3.0f, 255}, {2.5f, 255}, {2.0f, 204}, {1.0f, 152}, {0.1f, 152}, {0.0f, 0x99},
                  {-0.5f, 0x99}};
    for (const auto& c : kCases)
        EXPECT_EQ(CHUDQuestTracker::FlashAlpha(c.fFlashTime), c.nAlpha) << c.fFlashTime;
}

// The state reaches the tracker through the quest screens; the same state again does not flash, a changed
// objective does.
TEST_F(HudQuestTrackerTest, AChangedStateFlashesTheSameStateDoesNot)
{
    SQuestTrackerState state = State(1234, 1);
    CQuestScreens::Get().ShowTrackerState(state);
    EXPECT_EQ(Tracker().GetTrackerState().nQuestId, 1234);
    EXPECT_FLOAT_EQ(Tracker().GetFlashTime(), CHUDQuestTracker::kFlashSeconds);
    m_menus.Update(5.5f);
    EXPECT_LT(Tracker().GetFlashTime(), 0.0f);

    CQuestScreens::Get().ShowTrackerState(state);
    EXPECT_LT(Tracker().GetFlashTime(), 0.0f) << "nothing changed";
    state.aObjectives[3] = {};
    state.aObjectives[3].nState = 2;
    CQuestScreens::Get().ShowTrackerState(state);
    EXPECT_FLOAT_EQ(Tracker().GetFlashTime(), CHUDQuestTracker::kFlashSeconds);
}

// The quest tracker component opens and closes the tracker through the quest screens: on the menu stack.
TEST_F(HudQuestTrackerTest, TheQuestScreensPushAndRemoveTheTracker)
{
    CQuestScreens& screens = CQuestScreens::Get();
    screens.CloseScreen(CHUDQuestTracker::kMenuIndex);
    EXPECT_FALSE(m_menus.IsMenuInStack(CHUDQuestTracker::kMenuIndex));
    EXPECT_FALSE(screens.IsScreenOpen(CHUDQuestTracker::kMenuIndex));
    screens.OpenScreen(CHUDQuestTracker::kMenuIndex);
    screens.OpenScreen(CHUDQuestTracker::kMenuIndex);
    EXPECT_EQ(m_menus.GetTopMenu(), CHUDQuestTracker::kMenuIndex);
    EXPECT_TRUE(screens.IsScreenOpen(CHUDQuestTracker::kMenuIndex));
    m_menus.TakeOffStack(CHUDQuestTracker::kMenuIndex);
    EXPECT_FALSE(m_menus.IsMenuInStack(CHUDQuestTracker::kMenuIndex)) << "stacked once only";
}

// The success sound plays once however long the quest stays succeeded; outside play the tracker closes
// and flashes when it opens again.
TEST_F(HudQuestTrackerTest, TheSuccessSoundPlaysOnceAndTheTrackerClosesOutsidePlay)
{
    Tracker().SetState(State(1, CHUDQuestTracker::kStateSucceeded));
    for (int32_t n = 0; n < 10; ++n)
        m_menus.Update(0.5f);
    EXPECT_EQ(m_sounds, std::vector<int32_t>{CHUDQuestTracker::kSoundSuccess});
    EXPECT_TRUE(m_menus.IsMenuInStack(CHUDQuestTracker::kMenuIndex));
    EXPECT_FALSE(m_menus.IsAnyOpenMenuBlocking());

    m_values.nState = 0;
    m_menus.Update(0.1f);
    m_menus.Update(0.5f);
    EXPECT_FALSE(m_menus.IsMenuInStack(CHUDQuestTracker::kMenuIndex));
    EXPECT_FLOAT_EQ(Tracker().GetFlashTime(), CHUDQuestTracker::kFlashSeconds);
}

// The lines the tracker draws (the shadows left out), as text when drawn, each with its colour's red,
// green and blue.
struct STrackerDrawn
{
    std::vector<std::string> lines;
    std::vector<uint32_t> colours;
};
std::vector<std::string>* s_pTrackerTexts = nullptr;
void KeepTrackerText(const GlyphCode* pText)
{
    std::string line;
    for (const GlyphCode* p = pText; p && *p; ++p)
        line += char(*p - FontTestBank::kCodeOffset);
    s_pTrackerTexts->push_back(line);
}
STrackerDrawn DrawTracker(CHUDQuestTracker& tracker)
{
    std::vector<std::string> texts;
    s_pTrackerTexts = &texts;
    menutest::CRecordingDraw draw;
    draw.pfnOnText = &KeepTrackerText;
    {
        menutest::CRecordingDrawScope scope(draw);
        tracker.DrawMain();
    }
    s_pTrackerTexts = nullptr;
    STrackerDrawn out;
    for (size_t i = 0; i < draw.texts.size() && i < texts.size(); ++i)
    {
        if ((draw.texts[i].nColour & 0xFFFFFFu) == 0)
            continue; // the shadow
        out.lines.push_back(texts[i]);
        out.colours.push_back(draw.texts[i].nColour & 0xFFFFFFu);
    }
    return out;
}

// Under its title the tracker lists the objectives that show with their progress: an objective waits for
// its required one, a count of 1 shows no count, a running timer ends its line, a done objective is green;
// the secondary ones follow under their heading, and the bottom is under the last line.
TEST_F(HudQuestTrackerTest, TheObjectivesShowWithTheirProgressUnderTheTitle)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    auto pData = std::make_unique<CGameDataXML>();
    SQuestRecord quest(HashStringId("QUEST_ID_TRACKED"), false, 77);
    quest.nObjectiveCount = 5;
    quest.aObjectives[0].nKind = e_QuestGather;
    quest.aObjectives[0].nItemCount = 1;
    quest.aObjectives[0].aItems[0].nNumber = 5;
    quest.aObjectives[1].nKind = e_QuestTrigger; // waits for objective 0
    quest.aObjectives[1].nCount = 3;
    quest.aObjectives[1].nRequiredObjective = 0;
    quest.aObjectives[2].nKind = e_QuestDestroy;
    quest.aObjectives[2].nCount = 4;
    quest.aObjectives[2].bSecondary = true;
    quest.aObjectives[2].fTimeLimit = 120.0f;
    quest.aObjectives[3].nKind = e_QuestTrigger; // a count of 1: no count
    quest.aObjectives[3].nCount = 1;
    quest.aObjectives[4].nKind = e_QuestKill;
    quest.aObjectives[4].bHidden = true;
    pData->AddQuest(quest);
    SQuestTrackerState state = State(int32_t(HashStringId("QUEST_ID_TRACKED")), 1);
    state.aObjectives[0].nState = 1;
    state.aObjectives[0].Set16(0, 2);
    state.aObjectives[2].nState = 1;
    state.aObjectives[2].Set16(0, 1);
    state.aObjectives[2].fTimeLeft = 75.5f;
    state.aObjectives[3].nState = 2;
    Tracker().SetState(state);

    STrackerDrawn drawn = DrawTracker(Tracker());
    EXPECT_EQ(drawn.lines, (std::vector<std::string>{" :  : 2 / 5", "", "", " : 1 / 4 -  01:15"}));
    EXPECT_EQ(drawn.colours, (std::vector<uint32_t>{CHUDQuestTracker::kUntinted, CHUDQuestTracker::kDoneRgb,
                                                    CHUDQuestTracker::kUntinted, CHUDQuestTracker::kUntinted}));
    const float fTitleY = CHUDQuestTracker::kTitleY;
    const float fSecondaryY = fTitleY + CHUDQuestTracker::kLineStep + 2 * CHUDQuestTracker::kObjectiveStep +
                              CHUDQuestTracker::kObjectiveStep + CHUDQuestTracker::kLineStep;
    EXPECT_NEAR(Tracker().GetBottom(), fSecondaryY + CHUDQuestTracker::kObjectiveStep, 1e-3f);

    // Once objective 0 is done, objective 1 shows with its count.
    state.aObjectives[0].nState = 2;
    state.aObjectives[1].nState = 1;
    state.aObjectives[1].Set32(0, 2);
    Tracker().SetState(state);
    drawn = DrawTracker(Tracker());
    EXPECT_EQ(drawn.lines, (std::vector<std::string>{" :  : 2 / 5", " ( 2 / 3 )", "", "", " : 1 / 4 -  01:15"}));
    pData.reset();
    FontTestBank::UnloadAll();
}
} // namespace

// A visible objective that progresses on the host reaches every peer as the quest HUD's refresh (event
// 321): the tracker flashes again although its state is the same.
TEST_F(HudQuestTrackerTest, TheQuestHudRefreshFlashesTheTrackerAgain)
{
    CQuestScreens::Get().ShowTrackerState(State(1234, 1));
    m_menus.Update(5.5f);
    ASSERT_EQ(CHUDQuestTracker::FlashAlpha(Tracker().GetFlashTime()), CHUDQuestTracker::kRestingAlpha);
    CQuestScreens::Get().RefreshHud();
    EXPECT_EQ(CHUDQuestTracker::FlashAlpha(Tracker().GetFlashTime()), 255u) << "full opacity again";
    EXPECT_EQ(Tracker().GetTrackerState().nQuestId, 1234) << "the same quest";
}


// The quest logs are a developer switch of the debug menu, off until a developer raises it.
TEST_F(HudQuestTrackerTest, TheQuestLogsAreTheDebugMenusSwitch)
{
    CQuestScreens::Install();
    CQuestScreens& screens = CQuestScreens::Get();
    EXPECT_FALSE(screens.AreQuestLogsOn());
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(CQuestScreens::kQuestLogsMenuLabel));
    EXPECT_TRUE(screens.AreQuestLogsOn());
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(CQuestScreens::kQuestLogsMenuLabel, false));
    EXPECT_FALSE(screens.AreQuestLogsOn());
    CQuestScreens::Uninstall();
}
