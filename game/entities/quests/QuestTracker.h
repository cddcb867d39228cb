#pragma once
// The quest tracker: the component (kind 36) of the level's one quest-tracker entity (type 2007) that
// follows the current quest: each objective pending, active, done or failed with its counters and time
// left, and the quest running, completed or ended. The peer that simulates the entity (the host) changes
// the progress in answer to the progress events that players and NPCs send; the 304-byte state block
// replicates to everybody, and every peer's presentation half answers the game conditions (message 195),
// runs the objectives' hooks and drives the quest screens through the interface the shell installs.
// Main thread only.
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/EventRecord.h"

#include <cstdint>

struct SQuestRecord;

enum EQuestState : int32_t
{
    e_QuestStateNone = 0,
    e_QuestStateRunning = 1,
    e_QuestStateCompleted = 2,
    e_QuestStateEnded = 3,
};

enum EObjectiveState : int32_t
{
    e_ObjectivePending = 0,
    e_ObjectiveActive = 1,
    e_ObjectiveDone = 2,
    e_ObjectiveFailed = 3,
};

enum EQuestTrackerMessage : int32_t
{
    e_MsgQuestStart = 99,     // gameplay: quest id int32
    e_MsgContainerOpened = 137, // presentation, to a container: answers 1 once opened
    e_MsgContainerTarget = 138, // presentation, to a container: answers its target id
    e_MsgQuestTrackerState = 195, // presentation: SQuestTrackerAnswer
};

enum EQuestTrackerEvent : uint16_t
{
    e_QuestEventNpcTrigger = 283,
    e_QuestEventNpcTriggerEnd = 284,
    e_QuestEventStart = 314,
    e_QuestEventStop = 315,
    e_QuestEventItems = 316,
    e_QuestEventKill = 317,
    e_QuestEventTalk = 318,
    e_QuestEventDestroy = 319,
    e_QuestEventPossessions = 320,
    e_QuestEventRefresh = 321,
    e_QuestEventTriggerCount = 323,
    e_QuestEventEnd = 324,
};

// Events 314 (start: the quest id) and 324 (end: the result, 1 or 2), and the other events of one int32.
struct SQuestIntEvent
{
    static constexpr uint16_t kId = e_QuestEventStart;
    static constexpr int32_t kBytes = 4;
    static constexpr const char* kName = "CGameComponent_QuestTracker";
    int32_t nValue = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nValue); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nValue); }
};

// Event 316: items gathered or held: the item's id, then the count.
struct SQuestItemsEvent
{
    static constexpr uint16_t kId = e_QuestEventItems;
    static constexpr int32_t kBytes = 8;
    int32_t nItemId = 0;
    int32_t nCount = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nItemId), NetworkRecord::Get(in, nCount); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nItemId), NetworkRecord::Put(out, nCount); }
};

// One objective's progress: 28 bytes.
struct SObjectiveProgress
{
    int32_t nState;
    float fTimeLeft;
    uint8_t aCounters[20];

    // The per-kind counters: 16-bit (Gather per entry, Destroy at 0, Possess groups from byte 10), 8-bit
    // (Possess and Kill per entry, Talk's talked byte), 32-bit (Trigger's count and Open's target at 0).
    uint16_t Get16(int32_t nByte) const;
    void Set16(int32_t nByte, uint16_t nValue);
    int32_t Get32(int32_t nByte) const;
    void Set32(int32_t nByte, int32_t nValue);

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nState);
        Get(in, fTimeLeft);
        Get(in, aCounters);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nState);
        Put(out, fTimeLeft);
        Put(out, aCounters);
    }
};

// The replicated state block: 304 bytes, little-endian in the order of the fields.
struct SQuestTrackerState
{
    static constexpr int32_t kBytes = 304;
    static constexpr int32_t kObjectives = 10;
    int32_t nQuestId;       // HashStringId of the tracked quest, 0 none
    int32_t nRecordId;      // the quest record's id
    float fCompletionTime;  // engine clock when every mandatory objective was done, -1 before
    int32_t nQuestState;    // EQuestState
    int32_t nEndResult;     // 1 failed, 2 failed because a quest NPC died
    SObjectiveProgress aObjectives[kObjectives];
    uint8_t bRunning;
    uint8_t aPad[3];

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nQuestId);
        Get(in, nRecordId);
        Get(in, fCompletionTime);
        Get(in, nQuestState);
        Get(in, nEndResult);
        for (auto& o : aObjectives)
            o.Read(in);
        Get(in, bRunning);
        Get(in, aPad);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nQuestId);
        Put(out, nRecordId);
        Put(out, fCompletionTime);
        Put(out, nQuestState);
        Put(out, nEndResult);
        for (const auto& o : aObjectives)
            o.Write(out);
        Put(out, bRunning);
        Put(out, aPad);
    }
};
static_assert(sizeof(SQuestTrackerState) == 304);

// The answer to presentation message 195: the quest id and the rest of the block (from the record id on).
struct SQuestTrackerAnswer
{
    int32_t nQuestId = 0;
    const int32_t* pState = nullptr;
};

// The quest screens by number.
enum EQuestScreen : int32_t
{
    e_QuestScreenBriefing = 25,
    e_QuestScreenSummary = 26,
    e_QuestScreenTracker = 27, // the HUD tracker
    e_QuestScreenCamp = 28,    // opened in the camp while no screen is open
    e_QuestScreenKeepsTrackerClosed = 38,
};

// The quest screens and HUD the shell installs (all optional).
class IQuestTrackerScreens
{
public:
    virtual ~IQuestTrackerScreens() = default;
    virtual void RefreshHud() = 0;                           // event 321
    virtual void ShowEndResult(int32_t nResult) = 0;     // an elite quest failed (event 324)
    virtual void Notify(uint32_t nPackedTextId) = 0;     // an objective starts with more than 2 players
    // Whether that screen (or any screen) is open; opening and closing one.
    virtual bool IsScreenOpen(int32_t nScreen) = 0;
    virtual bool IsAnyScreenOpen() = 0;
    virtual void OpenScreen(int32_t nScreen) = 0;
    virtual void CloseScreen(int32_t nScreen) = 0;
    // The HUD tracker shows this state block.
    virtual void ShowTrackerState(const SQuestTrackerState& state) = 0;
    // The trigger of an objective that has just become active goes on the level map (50 pins at most).
    virtual void AddMapPin(int32_t nTriggerId) = 0;
    // The summary (26) or briefing (25) screen for a player's entity, with the block and the quest's index
    // in the game data.
    virtual void OpenQuestSummary(int32_t nScreen, int32_t nPlayerEntityId,
                                  const SQuestTrackerState& state, int32_t nQuestIndex) = 0;
    // The developer switch of the quest logs.
    virtual bool AreQuestLogsOn() = 0;
};

// What the level answers about its triggers for the "Trigger" objectives (the level layer installs it).
class IQuestTriggers
{
public:
    virtual ~IQuestTriggers() = default;
    // Whether the point (3 float) lies in an active trigger with that id.
    virtual bool IsInTrigger(const float* pPoint3, int32_t nTriggerId) = 0;
    // The active movable objects whose position lies in an active trigger with that id.
    virtual int32_t CountMovablesInTrigger(int32_t nTriggerId) = 0;
};

class CGameComponent_QuestTracker : public CGameComponent
{
public:
    // The HUD notification of a new objective: bank 1, type 2, index 18478.
    static constexpr uint32_t kNewObjectiveTextId = 0x0102482E;

    CGameComponent_QuestTracker();

    // The host's progress (the gameplay block) and what this peer shows (the presentation block).
    const SQuestTrackerState& GetState() const { return m_State; }
    const SQuestTrackerState& GetShownState() const { return m_Shown; }

    static void SetScreens(IQuestTrackerScreens* pScreens);
    // A player asks for the quest's screen: the summary once the quest's summary was shown, the briefing
    // before (the player character calls it with its entity's network id).
    void ShowQuestSummary(int32_t nPlayerEntityId);
    // None installed: nothing stands in any trigger.
    static void SetTriggers(IQuestTriggers* pTriggers);
    // The quest id of an NPC description (HashName id) the NPC layer installs; none: no NPC belongs to a quest.
    using NpcQuestLookup = int32_t (*)(int32_t nNpcId);
    static void SetNpcQuestLookup(NpcQuestLookup pfnLookup);

    // Makes the session's pool of quest trackers (type 2007, one per level) with this entity, or stops.
    static void InstallInSession();
    static void UninstallFromSession();

private:
    class CGameplay;
    class CDraw;
    friend class CGameplay;
    friend class CDraw;
    SQuestTrackerState m_State;
    SQuestTrackerState m_Shown;
};

// The level's quest-tracker entity; the session host owns it.
class CGameEntity_QuestTracker : public CGameEntity
{
public:
    CGameEntity_QuestTracker();
    void GetPosition(SEntityPosition* pOut) override;
    CGameComponent_QuestTracker* GetTracker() const { return m_pTracker; }

private:
    CGameComponent_QuestTracker* m_pTracker;
};

// The quest record of that id, null when the game database has none.
const SQuestRecord* FindQuestRecord(uint32_t nQuestId);
