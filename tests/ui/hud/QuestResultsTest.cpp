// The quest results screen's own parts: a Possess objective's items coloured by their held counts, the
// continue button held back while an NPC is on the party around the success, the Elite badge and the list
// of the rewards earned.
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/hud/QuestMenuShell.h"
#include "tests/engine/foundation/text/FontTestBank.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/quests/QuestRecords.h"
#include "game/levels/level/CharacterMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kHeldRgb = 0x208020u, kMissingRgb = 0x802020u;

class QuestResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CMenuQuestResults::kMenuIndex, CMenuQuestResults::CreateScreen()));
        QuestMenus::SHooks hooks;
        hooks.pfnIsKeyboardMouse = [] { return true; };
        m_PreviousHooks = QuestMenus::SetHooks(hooks);
        m_pData = std::make_unique<CGameDataXML>();
    }
    void TearDown() override
    {
        m_pData.reset();
        QuestMenus::SetHooks(m_PreviousHooks);
        SetMenuList(m_pPreviousMenus);
    }
    CMenuQuestResults& Shown(int32_t nQuest, const SQuestTrackerState& state)
    {
        EXPECT_EQ(m_menus.PushMenu(CMenuQuestResults::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        CMenuQuestResults& results = *CMenuQuestResults::Get();
        results.SetResult(7, nQuest, 0, state);
        return results;
    }

    menutest::CTestMenuList m_menus;
    std::unique_ptr<CGameDataXML> m_pData;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    QuestMenus::SHooks m_PreviousHooks;
};

// The tracker counts a Possess objective's items one byte per item entry; each item line is green when its
// own count reaches the required number, red otherwise, whatever the counts of its neighbours.
TEST_F(QuestResultsTest, PossessItemsAreColouredByTheirOwnHeldCounts)
{
    SQuestRecord quest(HashStringId("QUEST_ID_HAVE"), false, 77);
    quest.nObjectiveCount = 1;
    SQuestObjective& have = quest.aObjectives[0];
    have.nKind = e_QuestPossess;
    have.nItemCount = 3;
    have.aItems[0].nNumber = 2;
    have.aItems[1].nNumber = 3;
    have.aItems[2].nNumber = 1;
    have.nGroupCount = 1;
    have.aGroups[0] = {0, 2, 2};
    const int32_t nQuest = m_pData->AddQuest(quest);
    struct SCase
    {
        uint8_t aHeld[3];
        std::vector<uint32_t> colours; // the item lines' colours, in order
    };
    const SCase cases[] = {
        {{2, 1, 1}, {kHeldRgb, kMissingRgb, kHeldRgb}},
        {{0, 3, 0}, {kMissingRgb, kHeldRgb, kMissingRgb}},
        {{2, 3, 1}, {kHeldRgb, kHeldRgb, kHeldRgb}},
    };
    for (const SCase& c : cases)
    {
        SQuestTrackerState state{};
        state.nQuestState = 1;
        state.aObjectives[0].nState = 1; // in progress: listed
        std::memcpy(state.aObjectives[0].aCounters, c.aHeld, sizeof(c.aHeld));
        state.aObjectives[0].Set16(10, 1); // the group's count, after the item bytes
        CMenuQuestResults& results = Shown(nQuest, state);
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            results.DrawMain();
        }
        std::vector<uint32_t> colours;
        for (const auto& text : draw.texts)
            if ((text.nColour & 0xFFFFFFu) == kHeldRgb || (text.nColour & 0xFFFFFFu) == kMissingRgb)
                colours.push_back(text.nColour & 0xFFFFFFu);
        EXPECT_EQ(colours, c.colours) << int(c.aHeld[0]) << " " << int(c.aHeld[1]) << " " << int(c.aHeld[2]);
        results.SelectMenu(CMenuQuestResults::kCodeClose);
        m_menus.Settle();
        m_menus.Settle();
    }
}

// Within a minute of the success, either way, continue is hidden while the party is threatened; an ended
// quest and a success further away show it whatever threatens.
TEST(QuestResultsContinue, HiddenWhileThreatenedWithinAMinuteOfTheSuccess)
{
    struct SCase
    {
        int32_t nResultState;
        float fNow, fSuccess;
        bool bThreatened, bShown;
    };
    const SCase cases[] = {
        {2, 130.0f, 100.0f, true, false},  // 30 s after
        {2, 70.0f, 100.0f, true, false},   // 30 s before
        {2, 130.0f, 100.0f, false, true},  // no threat
        {2, 161.0f, 100.0f, true, true},   // 61 s after
        {2, 39.0f, 100.0f, true, true},    // 61 s before
        {3, 130.0f, 100.0f, true, true},   // the quest has ended
        {1, 100.0f, 100.0f, true, false},  // failed, at the very time
        {2, 130.0f, -1.0f, true, true},    // no success time yet, long after the clock's start
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CMenuQuestResults::ShowsContinue(c.nResultState, c.fNow, c.fSuccess, c.bThreatened), c.bShown)
            << c.nResultState << " at " << c.fNow << " of " << c.fSuccess << (c.bThreatened ? " threatened" : "");
}

// A character standing somewhere and targeting a network id.
class CTargetingCharacter : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1.0f, pOut[1] = pOut[2] = 0.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsDead() override { return m_bDead; }
    int32_t GetTargetId() override { return m_nTarget; }
    int32_t m_nTarget = -1;
    bool m_bDead = false;
};

// The lists of listed characters start empty and are left empty.
struct SCharacterListsScope
{
    SCharacterListsScope() { Clear(); }
    ~SCharacterListsScope() { Clear(); }
    static void Clear()
    {
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
    }
};

TEST(QuestResultsThreat, AnNpcInPlayNearAPlayerAndTargetingHimThreatens)
{
    struct SCase
    {
        const char* pName;
        float fDistance;
        int32_t nTarget;
        bool bDead, bThreat;
    };
    const SCase cases[] = {
        {"near, on the player", 1000.0f, 42, false, true},
        {"far, on the player", 1600.0f, 42, false, false},
        {"near, on another", 1000.0f, 43, false, false},
        {"near, on nobody", 1000.0f, -1, false, false},
        {"near, dead", 1000.0f, 42, true, false},
    };
    const float aPlayer[3] = {500.0f, 0.0f, 200.0f};
    for (const SCase& c : cases)
    {
        SCharacterListsScope lists;
        CTargetingCharacter npc;
        const float aAt[3] = {aPlayer[0] + c.fDistance, aPlayer[1], aPlayer[2]};
        npc.SetPosition(aAt, false);
        npc.m_nTarget = c.nTarget;
        npc.m_bDead = c.bDead;
        npc.AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        ASSERT_EQ(CCharacterMessage::GetListedCount(), 1);
        EXPECT_EQ(CMenuQuestResults::IsTargetedNear(42, aPlayer), c.bThreat) << c.pName;
    }
    EXPECT_FALSE(CMenuQuestResults::IsLocalPartyThreatened()) << "no session, no party to threaten";
}

// An Elite quest shows its badge; the reward list shows an entry for each reward whose objective was done,
// labelled with its count, at the reward's place in the quest's list.
TEST_F(QuestResultsTest, TheEliteBadgeAndTheEarnedRewardsShow)
{
    SQuestRecord quest(HashStringId("QUEST_ID_ELITE"), false, 77);
    quest.bElite = true;
    quest.nObjectiveCount = 2;
    quest.aObjectives[0].nKind = e_QuestTrigger;
    quest.aObjectives[1].nKind = e_QuestTrigger;
    quest.nRewardCount = 3;
    quest.aRewards[0] = {-1, int32_t(HashStringId("ITEM_A")), 3, 1};
    quest.aRewards[1] = {-1, int32_t(HashStringId("ITEM_B")), 2, 0};
    quest.aRewards[2] = {-1, int32_t(HashStringId("ITEM_C")), 5, 1};
    const int32_t nElite = m_pData->AddQuest(quest);
    quest.nId = HashStringId("QUEST_ID_PLAIN");
    quest.bElite = false;
    const int32_t nPlain = m_pData->AddQuest(quest);

    SQuestTrackerState state{};
    state.nQuestState = CMenuQuestResults::kStateSucceeded;
    state.aObjectives[0].nState = 2;
    state.aObjectives[1].nState = 1;
    CMenuQuestResults& results = Shown(nElite, state);
    ASSERT_NE(results.GetEliteBadge(), nullptr);
    EXPECT_TRUE(results.GetEliteBadge()->IsVisible());
    const bool aShown[] = {false, true, false};
    for (int32_t k = 0; k < CMenuQuestResults::kRewardEntries; ++k)
    {
        ASSERT_NE(results.GetRewardEntry(k), nullptr) << k;
        EXPECT_EQ(results.GetRewardEntry(k)->IsVisible(), k < 3 && aShown[k]) << "entry " << k;
    }
    GlyphCode aExpected[8] = {};
    TextToGlyphs(aExpected, "2x ", 8);
    const GlyphCode* pLabel = results.GetRewardEntry(1)->GetName();
    EXPECT_EQ(std::vector<GlyphCode>(pLabel, pLabel + 3), std::vector<GlyphCode>(aExpected, aExpected + 3));
    results.SelectMenu(CMenuQuestResults::kCodeClose);
    m_menus.Settle();
    m_menus.Settle();

    CMenuQuestResults& plain = Shown(nPlain, state);
    EXPECT_FALSE(plain.GetEliteBadge()->IsVisible()) << "no badge for a quest that is not Elite";
}

// A list of objectives taller than its box scrolls inside it: the lines are clipped to the box's zone,
// the scroll stops once the last line reaches the box's bottom, and a new opening starts at the top.
TEST_F(QuestResultsTest, ObjectivesTallerThanTheirBoxScrollInsideIt)
{
    SQuestRecord quest(HashStringId("QUEST_ID_LONG"), false, 77);
    quest.nObjectiveCount = kMaxQuestObjectives;
    for (int32_t i = 0; i < quest.nObjectiveCount; ++i)
        quest.aObjectives[i].nKind = e_QuestVideo; // one line each
    const int32_t nQuest = m_pData->AddQuest(quest);
    SQuestTrackerState state{};
    state.nQuestState = 1;
    for (int32_t i = 0; i < quest.nObjectiveCount; ++i)
        state.aObjectives[i].nState = 1;
    // The objective lines are the texts at x 560.
    auto lineYs = [&](CMenuQuestResults& results, int32_t* pZone) {
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            results.DrawMain();
        }
        std::vector<float> ys;
        for (const auto& text : draw.texts)
            if (text.x == 560.0f)
            {
                ys.push_back(text.y);
                *pZone = text.nClipZone;
            }
        return ys;
    };
    CMenuQuestResults& results = Shown(nQuest, state);
    int32_t nZone = -2;
    std::vector<float> ys = lineYs(results, &nZone);
    ASSERT_EQ(ys.size(), 10u);
    EXPECT_FLOAT_EQ(ys.front(), 465.0f) << "30 below the heading, 5 below the box top";
    CEIHM_ButtonMatrix* pScroll = results.GetMatrix(CMenuQuestResults::kMatrixObjectives);
    ASSERT_NE(pScroll, nullptr);
    SClipZoneRect zone;
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(nZone, &zone)) << "the lines are drawn in the box's clip zone";
    EXPECT_EQ(zone.m_fTop, 430.0f);
    EXPECT_EQ(zone.m_fBottom, 610.0f);
    // Content: the box top + 15 + the 30 of the heading, 10 lines of 25 and 20 below = 745.
    EXPECT_FLOAT_EQ(pScroll->GetScrollView().content.fBottom, 745.0f);

    pScroll->ScrollBy(0.0f, -1000.0f);
    EXPECT_FLOAT_EQ(pScroll->GetScrollY(), 610.0f - 745.0f);
    ys = lineYs(results, &nZone);
    ASSERT_EQ(ys.size(), 10u);
    EXPECT_FLOAT_EQ(ys.front(), 465.0f - 135.0f);

    results.SelectMenu(CMenuQuestResults::kCodeClose);
    m_menus.Settle();
    m_menus.Settle();
    CMenuQuestResults& again = Shown(nQuest, state);
    EXPECT_EQ(again.GetMatrix(CMenuQuestResults::kMatrixObjectives)->GetScrollY(), 0.0f);
}

// The briefing lists every reward of the quest as a row of its list and shows the Elite badge of an Elite
// quest, placed in the rewards box's corner.
TEST_F(QuestResultsTest, TheBriefingListsEveryRewardAndShowsTheEliteBadge)
{
    ASSERT_TRUE(m_menus.Register(CMenuQuestSummary::kMenuIndex, CMenuQuestSummary::CreateScreen()));
    SQuestRecord quest(HashStringId("QUEST_ID_BRIEF"), false, 77);
    quest.bElite = true;
    quest.nRewardCount = 3;
    quest.aRewards[0] = {-1, int32_t(HashStringId("ITEM_A")), 3, 0};
    quest.aRewards[1] = {-1, int32_t(HashStringId("ITEM_B")), 2, 0};
    quest.aRewards[2] = {-1, int32_t(HashStringId("ITEM_C")), 5, 0};
    const int32_t nElite = m_pData->AddQuest(quest);
    quest.nId = HashStringId("QUEST_ID_BRIEF_PLAIN");
    quest.bElite = false;
    quest.nRewardCount = 0;
    const int32_t nPlain = m_pData->AddQuest(quest);

    ASSERT_EQ(m_menus.PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    briefing.SetQuest(nElite, 0, nullptr);
    ASSERT_NE(briefing.GetEliteBadge(), nullptr);
    EXPECT_TRUE(briefing.GetEliteBadge()->IsVisible());
    for (int32_t k = 0; k < QuestPanel::kRewardEntries; ++k)
    {
        ASSERT_NE(briefing.GetRewardEntry(k), nullptr) << k;
        EXPECT_EQ(briefing.GetRewardEntry(k)->IsVisible(), k < 3) << "entry " << k;
    }
    GlyphCode aExpected[8] = {};
    TextToGlyphs(aExpected, "5x ", 8);
    const GlyphCode* pLabel = briefing.GetRewardEntry(2)->GetName();
    EXPECT_EQ(std::vector<GlyphCode>(pLabel, pLabel + 3), std::vector<GlyphCode>(aExpected, aExpected + 3));
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        briefing.DrawMain();
    }
    const CEIHM_Button::SRect badge = briefing.GetEliteBadge()->GetRect();
    EXPECT_EQ(badge.fX, QuestPanel::kBoxX + 440.0f - QuestPanel::kEliteMargin);
    EXPECT_EQ(badge.fY, QuestPanel::kRewardsY + 40.0f + QuestPanel::kRewardsBoxHeight - QuestPanel::kEliteMargin);

    briefing.SetQuest(nPlain, 0, nullptr);
    EXPECT_FALSE(briefing.GetEliteBadge()->IsVisible());
    for (int32_t k = 0; k < QuestPanel::kRewardEntries; ++k)
        EXPECT_FALSE(briefing.GetRewardEntry(k)->IsVisible()) << "entry " << k;
}

// A camp-attack challenge is not offered while the camp could not stand it: with no building life at all
// (half or less) the launch button goes and stays gone until the briefing opens again; an ordinary quest
// keeps its launch button.
TEST_F(QuestResultsTest, TheBriefingHidesAChallengeTheCampCannotTake)
{
    ASSERT_TRUE(m_menus.Register(CMenuQuestSummary::kMenuIndex, CMenuQuestSummary::CreateScreen()));
    SQuestRecord quest(HashStringId("QUEST_ID_RAID"), false, 77);
    quest.nObjectiveCount = 1;
    quest.aObjectives[0].nKind = e_QuestTrigger;
    const int32_t nRaid = m_pData->AddQuest(quest);
    quest.nId = HashStringId("QUEST_ID_CHALLENGE");
    quest.aObjectives[0].nKind = e_QuestAttackCamp;
    const int32_t nChallenge = m_pData->AddQuest(quest);

    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    ASSERT_EQ(m_menus.PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    briefing.SetQuest(nRaid, 0, nullptr);
    m_menus.Settle();
    EXPECT_TRUE(briefing.IsLaunchShown());
    EXPECT_FALSE(briefing.IsChallengeBlocked());
    EXPECT_FALSE(briefing.HasRightsWarning());

    briefing.SetQuest(nChallenge, 0, nullptr);
    m_menus.Update(0.02f);
    EXPECT_TRUE(briefing.IsChallengeBlocked()) << "no building life: the camp is at half or less";
    EXPECT_FALSE(briefing.IsLaunchShown());
    briefing.SetQuest(nRaid, 0, nullptr);
    m_menus.Update(0.02f);
    EXPECT_FALSE(briefing.IsLaunchShown()) << "blocked until the next opening";
    briefing.SelectMenu(CMenuQuestSummary::kCodeBack);
    m_menus.Settle();
    m_menus.Settle();
    ASSERT_EQ(m_menus.PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    briefing.SetQuest(nRaid, 0, nullptr);
    m_menus.Update(0.02f);
    EXPECT_FALSE(briefing.IsChallengeBlocked());
    EXPECT_TRUE(briefing.IsLaunchShown());
}

// In the briefing every line of a timed objective ends, 20 to its right, with the time limit as
// minutes and seconds; untimed objectives have none.
TEST_F(QuestResultsTest, TheBriefingFollowsATimedObjectivesLineWithItsLimit)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    ASSERT_TRUE(m_menus.Register(CMenuQuestSummary::kMenuIndex, CMenuQuestSummary::CreateScreen()));
    SQuestRecord quest(HashStringId("QUEST_ID_TIMED"), false, 77);
    quest.nObjectiveCount = 2;
    quest.aObjectives[0].nKind = e_QuestTrigger;
    quest.aObjectives[0].fTimeLimit = 3725.0f; // 1 h 2 min 5 s: the hours are left out
    quest.aObjectives[1].nKind = e_QuestTrigger;
    const int32_t nQuest = m_pData->AddQuest(quest);
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    ASSERT_EQ(m_menus.PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    briefing.SetQuest(nQuest, 0, nullptr);
    static std::vector<std::vector<GlyphCode>> s_texts;
    s_texts.clear();
    menutest::CRecordingDraw draw;
    draw.pfnOnText = [](const GlyphCode* pText) {
        std::vector<GlyphCode> text;
        for (int32_t i = 0; pText && pText[i] && i < 128; ++i)
            text.push_back(pText[i]);
        s_texts.push_back(text);
    };
    {
        menutest::CRecordingDrawScope scope(draw);
        briefing.DrawMain();
    }
    GlyphCode aExpected[32] = {};
    TextToGlyphs(aExpected, " : 02:05)", 32);
    std::vector<GlyphCode> expected;
    for (int32_t i = 0; aExpected[i]; ++i)
        expected.push_back(aExpected[i]);
    std::vector<float> xs;
    for (size_t i = 0; i < s_texts.size() && i < draw.texts.size(); ++i)
        if (s_texts[i] == expected)
            xs.push_back(draw.texts[i].x);
    ASSERT_EQ(xs.size(), 1u) << "only the timed objective";
    EXPECT_FLOAT_EQ(xs.front(), 580.0f) << "20 right of its (empty) objective text at 560";
    FontTestBank::UnloadAll();
}

// A camp-attack objective in the briefing tells the camp's state: with the camp at half its life or less,
// its title and the two warning lines take 30 + 25 + 20 before the next objective.
TEST_F(QuestResultsTest, TheBriefingsCampAttackObjectiveWarnsOfAWeakCamp)
{
    ASSERT_TRUE(m_menus.Register(CMenuQuestSummary::kMenuIndex, CMenuQuestSummary::CreateScreen()));
    SQuestRecord quest(HashStringId("QUEST_ID_DEFEND"), false, 77);
    quest.nObjectiveCount = 2;
    quest.aObjectives[0].nKind = e_QuestAttackCamp;
    quest.aObjectives[1].nKind = e_QuestVideo; // one line at x 560 that shows where the first ended
    const int32_t nQuest = m_pData->AddQuest(quest);
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    ASSERT_EQ(m_menus.PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    briefing.SetQuest(nQuest, 0, nullptr);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        briefing.DrawMain();
    }
    std::vector<float> ys;
    for (const auto& text : draw.texts)
        if (text.x == 560.0f)
            ys.push_back(text.y);
    // The heading at 435, the first objective 30 below it (its texts are not in the test's bank), the
    // second 30 + 25 + 20 further.
    ASSERT_EQ(ys.size(), 1u);
    EXPECT_FLOAT_EQ(ys.front(), 465.0f + 75.0f);
}
} // namespace
