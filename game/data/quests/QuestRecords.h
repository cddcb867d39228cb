#pragma once
// Quest records of the quests list ("QuestsList.xml"): per quest its id, raid, texts, objectives (with
// their targets, rewards, time limits and effects) and start conditions; the intra-camp links between
// quests. Read once by the game database; NPC indices are filled at each level reset. Main thread.
#include <cstdint>

#include "game/data/quests/Conditions.h"

namespace tinyxml2
{
class XMLElement;
}
class CGameDataXML;

constexpr int kQuestIdChars = 31;       // characters kept of "QuestID"
constexpr int kMaxQuestObjectives = 10;
constexpr int kMaxQuestRewards = 10;
constexpr int kMaxQuestConditions = 5;

enum EQuestObjectiveKind : int32_t
{
    e_QuestGather = 0,
    e_QuestTalk = 1,
    e_QuestKill = 2,
    e_QuestProtect = 3,
    e_QuestPossess = 4,
    e_QuestTrigger = 5,
    e_QuestDestroy = 6,
    e_QuestOpen = 7,
    e_QuestVideo = 8,
    e_QuestAttackCamp = 9,
    e_QuestKindCount
};

// An objective's effect: called by the quest tracker when the objective starts, runs or ends.
using FQuestEffect = void (*)();

struct SQuestReward
{
    int32_t nItemIndex = -1;  // FindObjectIndexById of the id, -1 when absent
    int32_t nItemId = 0;      // HashStringId of "ResourceID"
    uint16_t nNumber = 0;
    uint16_t nObjective = 0;  // position of the objective that held it
};

struct SQuestItemEntry
{
    int32_t nItemIndex = -1;
    int32_t nItemId = 0;
    uint16_t nNumber = 0;
};

struct SQuestNpcEntry
{
    int32_t nNpcId = -1;        // HashName of the NPC description's name
    int32_t nNpcIndex = -1;     // filled at each level reset
    int32_t nTextId = -1;       // Talk, Protect
    int32_t nNameTextId = -1;   // Talk
    int32_t nGivenItemId = 0;   // Talk
    bool bAlwaysGive = false;   // Talk
    uint8_t nNumber = 0;        // Kill
    uint8_t nElement = 0;       // Kill: the "NPC" element it came from
};

struct SQuestPossessGroup
{
    uint8_t nFirst = 0;
    uint8_t nLast = 0;
    uint8_t nRequired = 0;
};

struct SQuestObjective
{
    static constexpr int kMaxItems = 10;  // Gather (Possess holds 5)
    static constexpr int kMaxNpcs = 10;   // Kill (Talk and Protect hold 5)

    int32_t nKind = -1;
    // Gather, Possess.
    SQuestItemEntry aItems[kMaxItems];
    uint16_t nItemCount = 0;
    SQuestPossessGroup aGroups[kMaxItems];
    uint16_t nGroupCount = 0;
    // Talk, Kill, Protect.
    SQuestNpcEntry aNpcs[kMaxNpcs];
    uint16_t nNpcCount = 0;
    // Trigger, Destroy, Open.
    int32_t nObjectiveTextId = -1;
    int32_t nSoundTextId = -1;
    int32_t nMapTextId = -1;
    int32_t nTriggerId = 0;
    int32_t nTargetId = 0;
    int32_t nCount = 1;
    int32_t nTargetKind = 1;   // 0 the player, 1 a named target, 2 a movable object
    bool bStartStay = false;
    bool bEndStay = true;

    int32_t nId = 0;               // "ID"
    int32_t nRequiredObjective = -1; // position of the required objective, or the raw "RequieredID"
    int32_t nExperience = 0;
    float fTimeLimit = 0.0f;       // seconds, 0 for none
    bool bSecondary = false;
    bool bHidden = false;
    bool bCompletesParent = false;
    FQuestEffect pfnStart = nullptr;
    FQuestEffect pfnAll = nullptr;
    FQuestEffect pfnEnd = nullptr;
};

// A quest of the game database. The raid id is kept as nLevelId: HashStringId of the raid's "RaidID"
// (any 32-bit value), -1 for none (video and camp-attack quests).
struct SQuestRecord
{
    SQuestRecord() = default;
    // A quest known by its id only (the shell's own quests and tests).
    SQuestRecord(uint32_t nQuestId, bool bOnce, int32_t nRaidId) : nId(nQuestId), bOneTime(bOnce), nLevelId(nRaidId) {}

    char szQuestId[kQuestIdChars + 1] = {};
    uint32_t nId = 0;          // HashStringId of szQuestId
    bool bOneTime = false;
    int32_t nLevelId = -1;     // the raid id
    int32_t nTitleTextId = -1;
    int32_t nStartTextId = -1;
    int32_t nEndTextId = -1;
    int32_t nSummaryTextId = -1;
    int32_t nVideoKind = -1;   // 3, 4, 5 or 7 for a video quest
    int32_t nAttackWaveId = -1;
    int32_t nGiverNpcId = -1;  // HashName of the giver's "QuestNPCGiverID"
    SQuestReward aRewards[kMaxQuestRewards];
    uint16_t nRewardCount = 0;
    uint16_t nConditionCount = 0;
    CCondition aConditions[kMaxQuestConditions];
    SQuestObjective aObjectives[kMaxQuestObjectives];
    int32_t nObjectiveCount = 0;
    bool bAutoStart = false;
    bool bAutoEnd = false;
    bool bElite = false;
    bool bAlien = false;
    bool bBlocksRespawn = false; // "BlocksRespawn": while it is the raid's quest, the dead do not respawn
};

struct SIntraCampQuest
{
    int32_t nFinishedQuestId = -1;
    int32_t nNotFinishedQuestId = -1;
    int32_t nTextId = -1;
};

// Whether the raid list holds a raid of that id; the raid list installs it (none: every raid is taken).
using FQuestRaidCheck = bool (*)(int32_t nRaidId);
void SetQuestRaidCheck(FQuestRaidCheck pfnCheck);

// The index of the NPC description of that id: false when no description table exists, else true with the
// index (-1 for an id the table does not hold). The NPC layer installs it; none: no table.
using FQuestNpcResolver = bool (*)(int32_t nNpcId, int32_t* pIndex);
void SetQuestNpcResolver(FQuestNpcResolver pfnResolver);
// Hands a talk objective's NPC entry to the pre-created NPCs of its description (the index): the quest's
// id, the objective's "ID" and the entry's text id. The NPC layer installs it; none: nothing is handed.
using FQuestTalkHandout = void (*)(int32_t nNpcIndex, uint32_t nQuestId, int32_t nObjectiveId, int32_t nTextId);
void SetQuestTalkHandout(FQuestTalkHandout pfnHandout);
// The level reset's step: every NPC entry of the talk, kill and protect objectives takes its description
// index; an NPC the table does not hold is reported and keeps -1, a talk entry's NPC found gets the talk.
// Nothing without a table.
void ResolveQuestNpcs(SQuestRecord& quest);
// The description index of an NPC id through the installed resolver; -1 without a table or for an id it
// does not hold.
int32_t FindQuestNpcIndex(int32_t nNpcId);

// One "Quests" element into a record whose giver id is set; false rejects the quest (a raid the raid list
// lacks, or no "QuestID"). Other problems are reported and leave their value at its default.
bool ReadQuest(SQuestRecord& quest, const tinyxml2::XMLElement* pElement, CGameDataXML& data);
// The common part of the quest's next objective; null when the quest holds kMaxQuestObjectives.
SQuestObjective* ReadObjectiveCommon(SQuestRecord& quest, const tinyxml2::XMLElement* pElement, CGameDataXML& data);
bool ReadIntraCampQuest(SIntraCampQuest& link, const tinyxml2::XMLElement* pElement);
// The effect named by an "FX" attribute ("bunker_dust"), null for any other text.
FQuestEffect FindQuestEffect(const char* pName);
// The bunker dust effect's request, for the effects to read and clear each frame.
bool TakeBunkerDustRequest();
