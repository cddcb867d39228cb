// The quest tracker on the host: objectives that wait for others, gathering capped at the number asked,
// kills shared by the entries of one element, time limits of secondary and mandatory objectives, the end
// when a quest's own NPC dies, and the state the game conditions read.
#include "../EntityFixture.h"

#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "net/object/ScriptedPeer.h"

#include "support/LogCapture.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kTrackerId = 10000;
const uint32_t kQuest = HashStringId("QUEST_ID_TEST");

class QuestTrackerTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0); // the host
        m_pData = std::make_unique<CGameDataXML>();
        m_pTracker = std::make_unique<CGameEntity_QuestTracker>();
        // The tracker is in the pool before its network id is registered, so the lookup below has
        // to hand out this very object instead of another one. The host owns the id, which makes
        // the tracker simulated here.
        m_pPool->AddEntity(m_pTracker.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kTrackerId, kEntityTypeQuestTracker);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeQuestTracker, kTrackerId), m_pTracker.get());
        ASSERT_TRUE(m_pTracker->IsSimulatedHere());
    }
    void TearDown() override
    {
        CGameComponent_QuestTracker::SetNpcQuestLookup(nullptr);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
        // The pool was given a bare pointer, so the tracker has to outlive the base fixture's
        // teardown and is freed last.
        m_pTracker.reset();
    }
    void Add(const SQuestRecord& quest) { ASSERT_GE(m_pData->AddQuest(quest), 0); }
    void Start()
    {
        // A quest is started by the hash of its name, sent as one int32 of 4 bytes, not by its
        // index in the data.
        int32_t nQuest = static_cast<int32_t>(kQuest);
        m_pTracker->SendGameplayMessage(e_MsgQuestStart, &nQuest, 4);
    }
    void Event(uint16_t nEvent, int32_t a, int32_t b = 0, int32_t c = 0)
    {
        // Three int32, the last declared travelling first.
        const int32_t aPayload[3] = {c, b, a};
        m_pTracker->ProcessNetworkEvent(nEvent, aPayload, 12);
    }
    void Items(int32_t nItemId, int32_t nCount)
    {
        // Unlike the events above, this payload is sent in the order written: the item first, then
        // the count.
        const int32_t aPayload[2] = {nItemId, nCount};
        m_pTracker->ProcessNetworkEvent(e_QuestEventItems, aPayload, 8);
    }
    const SQuestTrackerState& State() const { return m_pTracker->GetTracker()->GetState(); }
    int32_t Objective(int n) const { return State().aObjectives[n].nState; }

    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CGameEntity_QuestTracker> m_pTracker;
};

TEST_F(QuestTrackerTest, AnObjectiveWaitsForTheOneItRequiresAndGatheringIsCapped)
{
    SQuestRecord quest(kQuest, false, -1);
    quest.nObjectiveCount = 3;
    SQuestObjective& gather = quest.aObjectives[0];
    gather.nKind = e_QuestGather;
    gather.nItemCount = 1;
    gather.aItems[0].nItemId = 77;
    gather.aItems[0].nNumber = 5;
    SQuestObjective& destroy = quest.aObjectives[1];
    destroy.nKind = e_QuestDestroy;
    destroy.nTargetId = 9;
    destroy.nCount = 2;
    // Objective 1 stays pending until objective 0 is done. The value is an index into the same
    // quest's objectives.
    destroy.nRequiredObjective = 0;
    quest.aObjectives[2].nKind = e_QuestTalk; // secondary, never done
    quest.aObjectives[2].bSecondary = true;
    quest.aObjectives[2].nNpcCount = 1;
    quest.aObjectives[2].aNpcs[0].nNpcId = 3;
    Add(quest);

    Start();
    EXPECT_EQ(State().nQuestId, static_cast<int32_t>(kQuest));
    EXPECT_EQ(State().nQuestState, e_QuestStateRunning);
    EXPECT_EQ(Objective(0), e_ObjectiveActive);
    EXPECT_EQ(Objective(1), e_ObjectivePending);
    Event(e_QuestEventDestroy, 9);
    EXPECT_EQ(State().aObjectives[1].Get16(0), 0) << "a pending objective does not count";

    Items(77, 3);
    // Item 55 is not among those asked for, so the count below stays at 3.
    Items(55, 9);
    EXPECT_EQ(State().aObjectives[0].Get16(0), 3);
    // 3 + 4 would be 7; the counter stops at 5, which is enough to finish the objective.
    Items(77, 4);
    EXPECT_EQ(State().aObjectives[0].Get16(0), 5) << "capped at the number asked";
    EXPECT_EQ(Objective(0), e_ObjectiveDone);
    EXPECT_EQ(Objective(1), e_ObjectiveActive) << "activated in the same evaluation";
    EXPECT_EQ(State().nQuestState, e_QuestStateRunning);

    Event(e_QuestEventDestroy, 9);
    // Target 8 is not the one asked for. The counter stays at 1 of 2 and the objective stays
    // active.
    Event(e_QuestEventDestroy, 8);
    EXPECT_EQ(Objective(1), e_ObjectiveActive);
    // The clock is set before the last target falls, because the completion time is taken at the
    // evaluation that completes the quest.
    SetEngineClockTime(123.0f);
    Event(e_QuestEventDestroy, 9);
    EXPECT_EQ(Objective(1), e_ObjectiveDone);
    EXPECT_EQ(State().nQuestState, e_QuestStateCompleted) << "the secondary talk is not needed";
    EXPECT_FLOAT_EQ(State().fCompletionTime, 123.0f);

    // The game conditions read the state through message 195.
    SQuestTrackerAnswer answer;
    m_pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, sizeof(answer));
    EXPECT_EQ(answer.nQuestId, static_cast<int32_t>(kQuest));
    ASSERT_NE(answer.pState, nullptr);
    // The answer gives the state as plain words; the one at index 2 is the quest's state.
    EXPECT_EQ(answer.pState[2], e_QuestStateCompleted);
}

TEST_F(QuestTrackerTest, ASecondaryObjectiveFailsAloneAMandatoryOneFailsTheQuest)
{
    SQuestRecord quest(kQuest, false, -1);
    quest.nObjectiveCount = 2;
    quest.aObjectives[0].nKind = e_QuestDestroy;
    quest.aObjectives[0].bSecondary = true;
    quest.aObjectives[0].fTimeLimit = 1.0f;
    quest.aObjectives[1].nKind = e_QuestDestroy;
    quest.aObjectives[1].fTimeLimit = 2.0f;
    Add(quest);
    Start();
    SetGameFrameTime(0.25f);
    // Five frames of 0.25 s make 1.25 s: past the first limit of 1 s, short of the second of 2 s.
    // The four steps further down bring it to 2.25 s.
    Step(5);
    EXPECT_EQ(Objective(0), e_ObjectiveFailed);
    EXPECT_EQ(Objective(1), e_ObjectiveActive);
    EXPECT_EQ(State().nQuestState, e_QuestStateRunning);
    // A failed secondary objective leaves the session open; the next check shows that the end of
    // the quest closes it.
    EXPECT_EQ(Network::CNetworkSessions::Get().GetLocalSessionStatus(), Network::CNetworkSessions::kSessionOpen);
    Step(4);
    EXPECT_EQ(Objective(1), e_ObjectiveFailed);
    EXPECT_EQ(State().nQuestState, e_QuestStateEnded);
    // Result 1 stands for an end by a failed mandatory objective. The death of a quest's own NPC
    // gives 2.
    EXPECT_EQ(State().nEndResult, 1);
    // The session closes with its quest.
    EXPECT_EQ(Network::CNetworkSessions::Get().GetLocalSessionStatus(), Network::CNetworkSessions::kSessionClosed);
    // An ended quest takes no more progress.
    Event(e_QuestEventDestroy, 0);
    EXPECT_EQ(State().aObjectives[1].Get16(0), 0);
}

TEST_F(QuestTrackerTest, KillsCountForEveryEntryOfTheirElementAndAQuestNpcsDeathEndsIt)
{
    SQuestRecord quest(kQuest, false, -1);
    quest.nObjectiveCount = 1;
    SQuestObjective& kill = quest.aObjectives[0];
    kill.nKind = e_QuestKill;
    kill.nNpcCount = 3;
    kill.aNpcs[0] = SQuestNpcEntry{};
    kill.aNpcs[0].nNpcId = 101;
    kill.aNpcs[0].nNumber = 2;
    kill.aNpcs[1].nNpcId = 102;
    kill.aNpcs[1].nNumber = 2; // same element as the first
    kill.aNpcs[2].nNpcId = 103;
    kill.aNpcs[2].nNumber = 1;
    // The first two entries keep the default element and share their kills; this one is an element
    // of its own and is counted apart.
    kill.aNpcs[2].nElement = 1;
    Add(quest);
    // Tells which quest an NPC belongs to: 500 belongs to the test quest, any other gives -1.
    // TearDown removes it again, as it is process-wide.
    CGameComponent_QuestTracker::SetNpcQuestLookup([](int32_t nNpcId) {
        return nNpcId == 500 ? static_cast<int32_t>(kQuest) : -1;
    });
    Start();
    // One kill of 102 raises the counters of 101 and 102 together. With the next kill of 101 both
    // are at 2, and the third finds no entry of that element still short.
    Event(e_QuestEventKill, 102);
    EXPECT_EQ(State().aObjectives[0].aCounters[0], 1);
    EXPECT_EQ(State().aObjectives[0].aCounters[1], 1);
    EXPECT_EQ(State().aObjectives[0].aCounters[2], 0);
    Event(e_QuestEventKill, 101);
    Event(e_QuestEventKill, 101);
    EXPECT_EQ(State().aObjectives[0].aCounters[0], 2) << "no entry below its number: no count";
    EXPECT_EQ(Objective(0), e_ObjectiveActive);
    Event(e_QuestEventKill, 103);
    EXPECT_EQ(Objective(0), e_ObjectiveDone);

    // A truncated event changes nothing; the quest's own NPC dying ends it with result 2.
    const int32_t nShort = 500;
    m_pTracker->ProcessNetworkEvent(e_QuestEventKill, &nShort, 4);
    EXPECT_EQ(State().nQuestState, e_QuestStateCompleted);
    // The quest was already completed, and the NPC's death still turns it into an ended one. The
    // truncated event with the same id did not.
    Event(e_QuestEventKill, 500);
    EXPECT_EQ(State().nQuestState, e_QuestStateEnded);
    EXPECT_EQ(State().nEndResult, 2);
}
} // namespace

namespace
{
// Trigger 7 holds every point beyond x = 100; trigger 8 holds as many movable objects as set.
class CTestTriggers : public IQuestTriggers
{
public:
    bool IsInTrigger(const float* p, int32_t nTriggerId) override { return nTriggerId == 7 && p[0] > 100.0f; }
    int32_t CountMovablesInTrigger(int32_t nTriggerId) override { return nTriggerId == 8 ? nMovables : 0; }
    int32_t nMovables = 0;
};
} // namespace

TEST_F(QuestTrackerTest, TriggerObjectivesCountPlayersAndMovableObjectsInTheirTrigger)
{
    CTestTriggers triggers;
    // The component keeps a bare pointer to a local object, so the pointer and the player list are
    // both cleared at the end of the test.
    CGameComponent_QuestTracker::SetTriggers(&triggers);
    CTestEntity player(0);
    m_Players.players = {{&player, 0}};
    SQuestRecord quest(kQuest, false, -1);
    quest.nObjectiveCount = 2;
    quest.aObjectives[0].nKind = e_QuestTrigger;
    // Target kind 0 counts the players inside the trigger, kind 2 the movable objects.
    quest.aObjectives[0].nTargetKind = 0;
    quest.aObjectives[0].nTriggerId = 7;
    quest.aObjectives[1].nKind = e_QuestTrigger;
    quest.aObjectives[1].nTargetKind = 2;
    quest.aObjectives[1].nTriggerId = 8;
    quest.aObjectives[1].nCount = 2;
    Add(quest);
    Start();
    Step(2);
    EXPECT_EQ(Objective(0), e_ObjectiveActive);
    // Trigger 7 begins beyond x = 100, so this one move puts the player inside.
    player.position.x = 150.0f;
    Step(2);
    EXPECT_EQ(Objective(0), e_ObjectiveDone);

    triggers.nMovables = 1;
    Step(2);
    EXPECT_EQ(Objective(1), e_ObjectiveActive);
    // Trigger progress is read as a 32-bit counter, unlike the gathering and destroying above,
    // which are read with Get16. One object of two is not enough.
    EXPECT_EQ(State().aObjectives[1].Get32(0), 1);
    triggers.nMovables = 2;
    Step(2);
    EXPECT_EQ(Objective(1), e_ObjectiveDone);
    EXPECT_EQ(State().nQuestState, e_QuestStateCompleted);
    m_Players.players.clear();
    CGameComponent_QuestTracker::SetTriggers(nullptr);
}

namespace
{
// The screens as a set of open screen numbers, with the pins, the summaries and the last block shown.
class CTestScreens : public IQuestTrackerScreens
{
public:
    void RefreshHud() override { ++nRefreshes; }
    void Notify(uint32_t nPackedTextId) override { notices.push_back(nPackedTextId); }
    // Opening and closing change the same set that is read here, so the tracker sees the effect of
    // its own calls on its next step.
    bool IsScreenOpen(int32_t nScreen) override { return open.count(nScreen) != 0; }
    bool IsAnyScreenOpen() override { return !open.empty(); }
    void OpenScreen(int32_t nScreen) override { open.insert(nScreen); }
    void CloseScreen(int32_t nScreen) override { open.erase(nScreen); }
    void ShowTrackerState(const SQuestTrackerState& state) override { nShownQuest = state.nQuestId; }
    void AddMapPin(int32_t nTriggerId) override { pins.push_back(nTriggerId); }
    void ShowEndResult(int32_t nResult) override { results.push_back(nResult); }
    void OpenQuestSummary(int32_t nScreen, int32_t nPlayer, const SQuestTrackerState&, int32_t nIndex) override
    {
        summaries.push_back({nScreen, nPlayer, nIndex});
    }
    bool AreQuestLogsOn() override { return bLogs; }
    std::set<int32_t> open;
    int32_t nShownQuest = 0;
    std::vector<int32_t> pins;
    std::vector<int32_t> results;
    std::vector<std::array<int32_t, 3>> summaries;
    bool bLogs = false;
    int32_t nRefreshes = 0;
    std::vector<uint32_t> notices;
};
} // namespace

TEST_F(QuestTrackerTest, TheScreensPinsSummaryAndLogsFollowTheQuestInPlay)
{
    CTestScreens screens;
    CTestTriggers triggers;
    CGameComponent_QuestTracker::SetScreens(&screens);
    CGameComponent_QuestTracker::SetTriggers(&triggers);
    CTestEntity player(0);
    player.SetNetworkId(42);
    m_Players.players = {{&player, 0}};
    m_Values.nState = 1; // in play
    m_Values.nKind = 1;  // the camp
    Step();
    EXPECT_EQ(screens.open, std::set<int32_t>{e_QuestScreenCamp}) << "the camp's screen; no tracker without a quest";

    SQuestRecord quest(kQuest, false, -1);
    // With this flag the quest needs no outside event to finish: once its objective is done it
    // goes on to the summary by itself.
    quest.bAutoEnd = true;
    quest.nObjectiveCount = 1;
    quest.aObjectives[0].nKind = e_QuestTrigger;
    quest.aObjectives[0].nTargetKind = 0;
    quest.aObjectives[0].nTriggerId = 7;
    Add(quest);
    Start();
    Step(2);
    ASSERT_EQ(Objective(0), e_ObjectiveActive);
    // Two steps have run with the objective active and the list still has one entry, so the pin is
    // not added again on each step.
    EXPECT_EQ(screens.pins, std::vector<int32_t>{7}) << "the active objective's trigger, once";
    EXPECT_TRUE(screens.IsScreenOpen(e_QuestScreenTracker));
    EXPECT_EQ(screens.nShownQuest, static_cast<int32_t>(kQuest));
    // 42 is the player's network id set above, not an index. The same number has to come back in
    // the summary at the end.
    m_pTracker->GetTracker()->ShowQuestSummary(42);
    ASSERT_EQ(screens.summaries.size(), 1u);
    EXPECT_EQ(screens.summaries[0][0], e_QuestScreenBriefing) << "before the end, the briefing";

    // A screen that keeps the tracker closed.
    screens.CloseScreen(e_QuestScreenTracker);
    screens.OpenScreen(e_QuestScreenKeepsTrackerClosed);
    Step();
    EXPECT_FALSE(screens.IsScreenOpen(e_QuestScreenTracker));
    screens.CloseScreen(e_QuestScreenKeepsTrackerClosed);

    // The developer's logs.
    screens.bLogs = true;
    player.position.x = 150.0f;
    // The logs are on for this one step, so the captured text belongs to the step in which the
    // player enters the trigger.
    const std::string log = testsupport::CaptureLog([&] { Step(); });
    screens.bLogs = false;
    EXPECT_NE(log.find("-- Trigger : Player 0 is in trigger 7"), std::string::npos) << log;
    EXPECT_NE(log.find("-- Current quest : " + std::to_string(static_cast<int32_t>(kQuest))), std::string::npos);
    EXPECT_NE(log.find("-- Quest Objective 0 state : 1 - Trigger"), std::string::npos);

    // The quest completes and ends by itself: the tracker closes and the first player sees the summary.
    Step(3);
    ASSERT_EQ(State().nQuestState, e_QuestStateCompleted);
    ASSERT_EQ(screens.summaries.size(), 2u);
    // The third value is the quest's index in the game data, not its hashed id.
    const std::array<int32_t, 3> summary = {e_QuestScreenSummary, 42, m_pData->FindObjectIndexById(kQuest)};
    EXPECT_EQ(screens.summaries[1], summary);
    EXPECT_FALSE(screens.IsScreenOpen(e_QuestScreenTracker));

    m_Values.nState = 0;
    m_Values.nKind = 2;
    m_Players.players.clear();
    CGameComponent_QuestTracker::SetTriggers(nullptr);
    CGameComponent_QuestTracker::SetScreens(nullptr);
}

// The end event (324) shows its result only for an elite quest and only for results 1 and 2; a payload
// that is not one int32 shows nothing.
TEST_F(QuestTrackerTest, AnEliteQuestsEndResultReachesItsScreen)
{
    CTestScreens screens;
    CGameComponent_QuestTracker::SetScreens(&screens);
    for (const bool bElite : {false, true})
    {
        // The same quest id is added in both rounds with a different elite flag, so each round
        // starts from an empty data set.
        m_pData = std::make_unique<CGameDataXML>();
        SQuestRecord quest(kQuest, false, -1);
        quest.bElite = bElite;
        quest.nObjectiveCount = 1;
        quest.aObjectives[0].nKind = e_QuestTrigger;
        quest.aObjectives[0].nTriggerId = 7;
        Add(quest);
        Start();
        Step(2);
        ASSERT_EQ(State().nQuestId, static_cast<int32_t>(kQuest));
        for (const int32_t nResult : {0, 1, 2, 3})
            m_pTracker->ProcessNetworkEvent(e_QuestEventEnd, &nResult, 4);
        // The value 2 would be shown if it came as 4 bytes; here the size alone has to reject it.
        const int64_t nLong = 2;
        m_pTracker->ProcessNetworkEvent(e_QuestEventEnd, &nLong, 8);
        m_pTracker->ProcessNetworkEvent(e_QuestEventEnd, nullptr, 4);
        // The results are not cleared between the rounds, so the ordinary quest, which runs first,
        // must leave the list empty for the elite check to hold.
        EXPECT_EQ(screens.results, bElite ? (std::vector<int32_t>{1, 2}) : std::vector<int32_t>{}) << bElite;
    }
    CGameComponent_QuestTracker::SetScreens(nullptr);
}

// A "Talk" entry's item goes to every player of the session at the first talk; an entry with always-give
// gives it again at every later talk, another entry only once.
TEST_F(QuestTrackerTest, ATalkGivesItsItemOnceOrAtEveryTalkWithAlwaysGive)
{
    Network::CScriptedPeer peer(2);
    CTestEntity host(0), guest(0); // the two players' characters, of peers 0 and 2
    host.SetNetworkId(701);
    guest.SetNetworkId(702);
    // Each character is listed with the number of its peer. The gifts are sent to the characters'
    // network ids, 701 and 702.
    m_Players.players = {{&host, 0}, {&guest, 2}};
    SQuestRecord quest(kQuest, false, -1);
    quest.nObjectiveCount = 2;
    SQuestObjective& talk = quest.aObjectives[0];
    talk.nKind = e_QuestTalk;
    talk.nNpcCount = 2;
    talk.aNpcs[0].nNpcId = 3;
    talk.aNpcs[0].nGivenItemId = 501;
    talk.aNpcs[1].nNpcId = 4;
    talk.aNpcs[1].nGivenItemId = 502;
    talk.aNpcs[1].bAlwaysGive = true;
    quest.aObjectives[1].nKind = e_QuestDestroy; // keeps the quest running
    quest.aObjectives[1].nTargetId = 9;
    quest.aObjectives[1].nCount = 1;
    Add(quest);
    Start();
    Step();
    // Empties what the start of the quest has sent, so that the first talk below sees its own
    // messages and nothing older.
    peer.Receive();
    using SGift = std::pair<int32_t, int32_t>; // player, item
    // Sends one talk event and runs a step so that the gifts go out, then unpacks each inventory
    // addition the guest's peer received into the pair of receiving character and item.
    const auto TalkTo = [&](int32_t nNpc) {
        Event(e_QuestEventTalk, nNpc);
        Step();
        std::vector<SGift> gifts;
        for (const SReceivedEntityEvent& e : ReliableEntityEvents(peer.Receive()))
            if (e.nEvent == e_InventoryEventAdd)
            {
                SItemTransferEvent gift;
                EXPECT_TRUE(gift.m_PackList.Unpack(e.payload.data(), uint32_t(e.payload.size())));
                EXPECT_EQ(gift.nCount, 1);
                gifts.emplace_back(e.nTarget, gift.nId);
            }
        return gifts;
    };
    EXPECT_EQ(TalkTo(3), (std::vector<SGift>{{701, 501}, {702, 501}}));
    EXPECT_EQ(Objective(0), e_ObjectiveActive) << "one of two NPCs talked to";
    // The objective is still active here, so it is the entry's own record of the first talk that
    // stops a second gift.
    EXPECT_TRUE(TalkTo(3).empty()) << "given once";
    EXPECT_EQ(TalkTo(4), (std::vector<SGift>{{701, 502}, {702, 502}}));
    EXPECT_EQ(Objective(0), e_ObjectiveDone);
    // The objective is done by now, yet the always-give entry still hands out its item. The entry
    // of NPC 3 stays silent after that as before.
    EXPECT_EQ(TalkTo(4), (std::vector<SGift>{{701, 502}, {702, 502}})) << "always given";
    EXPECT_TRUE(TalkTo(3).empty());
    EXPECT_EQ(State().nQuestState, e_QuestStateRunning);
    m_Players.players.clear();
}
