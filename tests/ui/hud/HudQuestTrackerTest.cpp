// The quest tracker (27): it flashes on a change of the quest state, plays the success sound once, and
// closes itself when the game leaves play, to flash again when it opens.
#include "ui/TestMenuList.h"
#include "ui/hud/HudQuestTracker.h"
#include "ui/hud/QuestScreens.h"

#include "game/entities/session/MainGameValues.h"
#include "tests/game/entities/EntityFixture.h" // the test values

#include <gtest/gtest.h>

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
} // namespace
