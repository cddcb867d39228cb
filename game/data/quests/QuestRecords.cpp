/*
 * Builds quest records from their XML elements and later ties the quests' NPCs to the game.
 * ReadQuest fills the header, then walks the children: conditions go to the quest's array, and
 * each objective passes through ReadObjectiveCommon for the shared attributes, rewards and
 * effects, then ReadKindData for what its kind needs. ResolveQuestNpcs is a separate step for a
 * filled record and turns NPC name hashes into indices. The raid check, NPC resolver and talk
 * handout are hooks in static pointers, so each must be set before the step that uses it; without
 * one that step is skipped.
 */
#include "game/data/quests/QuestRecords.h"

#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
FQuestRaidCheck s_pfnRaidCheck = nullptr; // main thread
FQuestNpcResolver s_pfnNpcResolver = nullptr; // main thread
FQuestTalkHandout s_pfnTalkHandout = nullptr; // main thread
bool s_bBunkerDust = false;               // main thread

// Has the signature of a quest effect and only raises the flag; TakeBunkerDustRequest picks it up.
// Several calls before that count as one request.
void BunkerDust()
{
    s_bBunkerDust = true;
}

// Hashes the whole text without its terminator; the text must not be null. It uses HashName where
// StringId uses HashStringId, so compare an id only with ids made by the same function.
int32_t NameHash(const char* pText)
{
    return static_cast<int32_t>(HashName(pText, static_cast<int32_t>(std::strlen(pText))));
}

int32_t StringId(const char* pText)
{
    return static_cast<int32_t>(HashStringId(pText));
}

// The flag when present and readable (an integer is true when not 0; "true" and "false").
void ReadFlag(const tinyxml2::XMLElement* pElement, const char* pName, bool* pOut)
{
    pElement->QueryBoolAttribute(pName, pOut);
}

// A failed query leaves the variable as it was, so the default survives both an absent attribute
// and one that is no number.
int32_t AttributeInt(const tinyxml2::XMLElement* pElement, const char* pName, int32_t nDefault)
{
    int nValue = nDefault;
    pElement->QueryIntAttribute(pName, &nValue);
    return nValue;
}

// A text id by name; -1 with the message (formatted with the name and the quest) when the table lacks it.
int32_t QuestTextId(const char* pName, const char* pMessage, const SQuestRecord& quest)
{
    const int32_t nId = CTextTable::GetTextId(pName);
    if (nId == -1)
        DataMessage(pMessage, pName, quest.szQuestId);
    return nId;
}

// An item entry by "ResourceID"; false (entry untouched) without it.
bool ReadItemEntry(SQuestItemEntry& entry, const tinyxml2::XMLElement* pElement, const SQuestRecord& quest,
                   CGameDataXML& data)
{
    const char* pId = pElement->Attribute("ResourceID");
    if (!pId)
    {
        DataMessage("Quest %s : item entry without ResourceID skipped", quest.szQuestId);
        return false;
    }
    entry.nItemId = StringId(pId);
    entry.nItemIndex = data.FindObjectIndexById(static_cast<uint32_t>(entry.nItemId));
    // An unknown item is reported but still accepted: the entry keeps its id with a negative
    // index, so users of the entry must test nItemIndex.
    if (entry.nItemIndex < 0)
        DataMessage("Cannot find item '%s' for quest '%s'.", pId, quest.szQuestId);
    entry.nNumber = static_cast<uint16_t>(AttributeInt(pElement, "Number", 0));
    return true;
}

// "Target" of a Destroy or Open objective: target id and objective text id.
const tinyxml2::XMLElement* ReadTarget(SQuestObjective& objective, const tinyxml2::XMLElement* pElement)
{
    const tinyxml2::XMLElement* pTarget = pElement->FirstChildElement("Target");
    if (!pTarget)
        return nullptr;
    if (const char* pId = pTarget->Attribute("ID"))
        objective.nTargetId = StringId(pId);
    if (const char* pText = pTarget->Attribute("ObjectiveTextID"))
        objective.nObjectiveTextId = CTextTable::GetTextId(pText);
    return pTarget;
}

// The "NPC" children carrying the attribute, each an entry {HashName of it, index -1} that fill completes;
// at most 5 entries, the others skipped.
template <typename F>
void ReadNamedNpcs(SQuestObjective& objective, const tinyxml2::XMLElement* pElement, const char* pAttribute, F&& fill)
{
    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement("NPC"); p && objective.nNpcCount < 5;
         p = p->NextSiblingElement("NPC"))
        if (const char* pNpc = p->Attribute(pAttribute))
        {
            // An NPC without the attribute takes no slot. The slot is counted before fill runs, so
            // the callback only completes it and cannot refuse it.
            SQuestNpcEntry& entry = objective.aNpcs[objective.nNpcCount++];
            entry.nNpcId = NameHash(pNpc);
            fill(entry, p);
        }
}

void ReadKindData(SQuestRecord& quest, SQuestObjective& objective, int32_t nKind, const tinyxml2::XMLElement* pElement,
                  CGameDataXML& data)
{
    objective.nKind = nKind;
    switch (nKind)
    {
    case e_QuestGather:
        // The room is tested first, so a full array is not written past; further objects are
        // passed over without a message. A refused entry leaves the count alone, and the next
        // object reuses its slot.
        for (const tinyxml2::XMLElement* p = pElement->FirstChildElement("Object"); p; p = p->NextSiblingElement("Object"))
            if (objective.nItemCount < SQuestObjective::kMaxItems &&
                ReadItemEntry(objective.aItems[objective.nItemCount], p, quest, data))
                ++objective.nItemCount;
        break;
    case e_QuestTalk:
        ReadNamedNpcs(objective, pElement, "NPCID", [&](SQuestNpcEntry& entry, const tinyxml2::XMLElement* p) {
            if (const char* pText = p->Attribute("TextID"))
            {
                entry.nTextId = QuestTextId(pText, "The NPC text ID '%s' for the quest %s can't be found.", quest);
                if (entry.nTextId != -1)
                    data.RegisterTextName(entry.nTextId, pText);
            }
            if (const char* pName = p->Attribute("NPCNameID"))
                entry.nNameTextId = CTextTable::GetTextId(pName);
            if (const char* pGiven = p->Attribute("GivenObject"))
                entry.nGivenItemId = StringId(pGiven);
            ReadFlag(p, "AlwaysGive", &entry.bAlwaysGive);
        });
        break;
    case e_QuestKill:
    {
        // Each ID becomes an entry of its own, and nElement tells which NPC element it came from.
        // One NPC with Number 5 and two IDs, followed by one with Number 2 and a single ID, gives
        // three entries with elements 0, 0, 1 and numbers 5, 5, 2.
        int nElement = 0;
        for (const tinyxml2::XMLElement* p = pElement->FirstChildElement("NPC"); p; p = p->NextSiblingElement("NPC"), ++nElement)
        {
            const auto nNumber = static_cast<uint8_t>(AttributeInt(p, "Number", 0));
            for (const tinyxml2::XMLElement* id = p->FirstChildElement("ID"); id; id = id->NextSiblingElement("ID"))
                if (id->GetText() && objective.nNpcCount < SQuestObjective::kMaxNpcs)
                {
                    SQuestNpcEntry& entry = objective.aNpcs[objective.nNpcCount++];
                    entry.nNpcId = NameHash(id->GetText());
                    entry.nNumber = nNumber;
                    entry.nElement = static_cast<uint8_t>(nElement);
                }
        }
        break;
    }
    case e_QuestProtect:
        ReadNamedNpcs(objective, pElement, "QuestNpcID", [&](SQuestNpcEntry& entry, const tinyxml2::XMLElement* p) {
            if (const char* pText = p->Attribute("TextID"))
                entry.nTextId = QuestTextId(pText, "The NPC text ID '%s' for the quest %s can't be found.", quest);
        });
        break;
    case e_QuestPossess:
        for (const tinyxml2::XMLElement* g = pElement->FirstChildElement("Group"); g && objective.nGroupCount < 5;
             g = g->NextSiblingElement("Group"))
        {
            // All groups share the objective's one item array, and nFirst and nLast mark a group's
            // part of it, both inclusive. A first group of two items gets 0 and 1, a second of
            // three gets 2 and 4, and the limit of 5 items is then reached.
            SQuestPossessGroup& group = objective.aGroups[objective.nGroupCount++];
            group.nRequired = static_cast<uint8_t>(AttributeInt(g, "RequieredCount", 0));
            group.nFirst = static_cast<uint8_t>(objective.nItemCount);
            for (const tinyxml2::XMLElement* p = g->FirstChildElement(); p && objective.nItemCount < 5;
                 p = p->NextSiblingElement())
                if (ReadItemEntry(objective.aItems[objective.nItemCount], p, quest, data))
                    ++objective.nItemCount;
            // The test avoids 0 - 1, which would become 255 in the 8-bit field.
            group.nLast = static_cast<uint8_t>(objective.nItemCount > 0 ? objective.nItemCount - 1 : 0);
        }
        break;
    case e_QuestTrigger:
    {
        const tinyxml2::XMLElement* pTarget = pElement->FirstChildElement("Target");
        if (!pTarget)
            break;
        const char* pId = pTarget->Attribute("ID");
        if (pId)
        {
            // Two hashes of the same text are in use: the HashStringId value only serves to find
            // the name among the move objects, while the objective stores the HashName value.
            const auto nStringId = HashStringId(pId);
            bool bMovable = false;
            for (int32_t i = 0; i < data.GetMoveObjectCount() && !bMovable; ++i)
                bMovable = data.GetMoveObject(i)->nId == nStringId;
            // The target kind is 2 for a move object, 0 for the player and 1 for any other name.
            // The move objects are asked first, so the player's name is compared only when it is
            // not among them.
            if (bMovable)
            {
                objective.nTargetKind = 2;
                objective.nTargetId = NameHash(pId);
            }
            else if (std::strcmp(pId, "ID_PLAYER") == 0)
            {
                objective.nTargetKind = 0;
                objective.nTargetId = 0;
            }
            else
            {
                objective.nTargetKind = 1;
                objective.nTargetId = NameHash(pId);
            }
        }
        else
            DataMessage("Quest %s : Trigger target without ID", quest.szQuestId);
        unsigned nCount = 1;
        pTarget->QueryUnsignedAttribute("Count", &nCount);
        objective.nCount = static_cast<int32_t>(nCount);
        if (const char* pTrigger = pTarget->Attribute("TriggerID"))
            objective.nTriggerId = StringId(pTrigger);
        if (const char* pText = pTarget->Attribute("ObjectiveTextID"))
            objective.nObjectiveTextId = CTextTable::GetTextId(pText);
        ReadFlag(pTarget, "StartStay", &objective.bStartStay);
        ReadFlag(pTarget, "EndStay", &objective.bEndStay);
        if (const char* pSound = pTarget->Attribute("SoundID"))
            objective.nSoundTextId = CTextTable::GetTextId(pSound);
        if (const char* pMap = pTarget->Attribute("DisplayOnMap"))
            objective.nMapTextId = CTextTable::GetTextId(pMap);
        break;
    }
    case e_QuestDestroy:
        if (const tinyxml2::XMLElement* pTarget = ReadTarget(objective, pElement))
            objective.nCount = static_cast<int16_t>(AttributeInt(pTarget, "Count", 1));
        break;
    case e_QuestOpen:
        ReadTarget(objective, pElement);
        break;
    case e_QuestVideo:
    {
        // Replaces the level read from RaidID. ReadQuest has already required and checked that
        // attribute, so a video quest must still carry a RaidID that passes.
        quest.nLevelId = -1;
        static constexpr struct
        {
            const char* pText;
            int32_t nKind;
        } kVideos[] = {{"QUEST_ID_VIDEO_GAMESRULES", 3}, {"QUEST_ID_VIDEO_EAT", 4}, {"QUEST_ID_VIDEO_CAMPATTACK", 5},
                       {"QUEST_ID_VIDEO_END", 7}};
        const char* pText = pElement->GetText();
        // A text outside the table leaves nVideoKind as it was; QUEST_ID_VIDEO_EAT, for example,
        // sets it to 4.
        for (const auto& video : kVideos)
            if (pText && std::strcmp(pText, video.pText) == 0)
                quest.nVideoKind = video.nKind;
        break;
    }
    case e_QuestAttackCamp:
        quest.nLevelId = -1;
        if (const char* pWave = pElement->Attribute("WaveID"))
            quest.nAttackWaveId = StringId(pWave);
        break;
    default:
        break;
    }
}

// The position in this table is used as the objective kind, so the names must stand in the order
// of the enum. A new kind needs its name here and a case in ReadKindData.
constexpr const char* kObjectiveElements[e_QuestKindCount] = {"Gather",  "Talk",    "Kill", "Protect", "Possess",
                                                              "Trigger", "Destroy", "Open", "Video",   "AttackCamp"};
} // namespace

void SetQuestRaidCheck(FQuestRaidCheck pfnCheck)
{
    s_pfnRaidCheck = pfnCheck;
}

void SetQuestNpcResolver(FQuestNpcResolver pfnResolver)
{
    s_pfnNpcResolver = pfnResolver;
}

void SetQuestTalkHandout(FQuestTalkHandout pfnHandout)
{
    s_pfnTalkHandout = pfnHandout;
}

int32_t FindQuestNpcIndex(int32_t nNpcId)
{
    int32_t nIndex = -1;
    return s_pfnNpcResolver && s_pfnNpcResolver(nNpcId, &nIndex) ? nIndex : -1;
}

void ResolveQuestNpcs(SQuestRecord& quest)
{
    int32_t nIndex = -1;
    // Asks first with the id -1: when the resolver answers false, the method ends here and no NPC
    // is reported as invalid. The index it gives is not used.
    if (!s_pfnNpcResolver || !s_pfnNpcResolver(-1, &nIndex))
        return;
    for (int32_t n = 0; n < quest.nObjectiveCount; ++n)
    {
        SQuestObjective& objective = quest.aObjectives[n];
        const char* pKind = objective.nKind == e_QuestTalk      ? "talk"
                            : objective.nKind == e_QuestKill    ? "kill"
                            : objective.nKind == e_QuestProtect ? "protect"
                                                                : nullptr;
        if (!pKind)
            continue;
        for (uint16_t i = 0; i < objective.nNpcCount && i < SQuestObjective::kMaxNpcs; ++i)
        {
            SQuestNpcEntry& entry = objective.aNpcs[i];
            // The return value is not needed: an entry the resolver does not fill keeps its
            // starting index of -1, which the next test catches.
            s_pfnNpcResolver(entry.nNpcId, &entry.nNpcIndex);
            if (entry.nNpcIndex < 0)
                DataMessage("The NPC used to the objective '%s' of the quest '%s' is invalid.", pKind, quest.szQuestId);
            else if (objective.nKind == e_QuestTalk && s_pfnTalkHandout)
                s_pfnTalkHandout(entry.nNpcIndex, quest.nId, objective.nId, entry.nTextId);
        }
    }
}

FQuestEffect FindQuestEffect(const char* pName)
{
    return pName && std::strcmp(pName, "bunker_dust") == 0 ? &BunkerDust : nullptr;
}

bool TakeBunkerDustRequest()
{
    // Read and cleared together, so one request is answered with true once.
    const bool bRequested = s_bBunkerDust;
    s_bBunkerDust = false;
    return bRequested;
}

SQuestObjective* ReadObjectiveCommon(SQuestRecord& quest, const tinyxml2::XMLElement* pElement, CGameDataXML& data)
{
    if (quest.nObjectiveCount >= kMaxQuestObjectives)
        return nullptr;
    const int32_t n = quest.nObjectiveCount;
    SQuestObjective& objective = quest.aObjectives[n];
    objective = SQuestObjective{};
    if (pElement->QueryIntAttribute("ID", &objective.nId) != tinyxml2::XML_SUCCESS)
        DataMessage("Quest %s : objective %d without ID", quest.szQuestId, n);
    objective.nRequiredObjective = AttributeInt(pElement, "RequieredID", -1);
    // Turns the required objective's ID into its position. With earlier IDs 10 and 20, a
    // RequieredID of 20 becomes 1. Only objectives already read are searched, so the required one
    // has to come first in the file.
    if (objective.nRequiredObjective > 0)
        for (int32_t i = 0; i < n; ++i)
            if (quest.aObjectives[i].nId == objective.nRequiredObjective)
            {
                objective.nRequiredObjective = i;
                // Needed for the result, not just for speed, as the loop compares with the field
                // it has just overwritten. With earlier IDs 10, 20 and 1, a RequieredID of 20
                // becomes 1 and would then match the ID 1 and end as 2.
                break;
            }
    ReadFlag(pElement, "Secondary", &objective.bSecondary);
    ReadFlag(pElement, "Hidden", &objective.bHidden);
    ReadFlag(pElement, "CompletesParent", &objective.bCompletesParent);
    if (const char* pLimit = pElement->Attribute("TimeLimit"))
    {
        // Numbers that sscanf does not reach stay 0, and the fields fill from the hours on: 1:30
        // is 5400 seconds, 0:01:30 is 90, and 0:01:30.2 is 290.
        unsigned h = 0, m = 0, s = 0, f = 0;
        std::sscanf(pLimit, "%u:%u:%u.%u", &h, &m, &s, &f);
        // The fourth number adds hundreds of seconds, as the data has always been read.
        objective.fTimeLimit = static_cast<float>(h * 3600u + m * 60u + s + f * 100u);
    }
    if (const tinyxml2::XMLElement* pExp = pElement->FirstChildElement("Exp"))
        objective.nExperience = pExp->GetText() ? std::atoi(pExp->GetText()) : 0;
    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement("Reward"); p; p = p->NextSiblingElement("Reward"))
    {
        // Rewards are stored on the quest, so the limit covers those of all its objectives
        // together; nObjective keeps the link to the one they belong to.
        if (quest.nRewardCount >= kMaxQuestRewards)
        {
            DataMessage("Too many items as reward for the quest %s. (max : %d)", quest.szQuestId, kMaxQuestRewards);
            break;
        }
        // Read into a local first, so that an entry without ResourceID takes no reward slot.
        SQuestItemEntry item;
        if (!ReadItemEntry(item, p, quest, data))
            continue;
        SQuestReward& reward = quest.aRewards[quest.nRewardCount++];
        reward.nItemIndex = item.nItemIndex;
        reward.nItemId = item.nItemId;
        reward.nNumber = item.nNumber;
        reward.nObjective = static_cast<uint16_t>(n);
    }
    if (const tinyxml2::XMLElement* pFx = pElement->FirstChildElement("FX"))
    {
        objective.pfnStart = FindQuestEffect(pFx->Attribute("Start"));
        objective.pfnAll = FindQuestEffect(pFx->Attribute("All"));
        objective.pfnEnd = FindQuestEffect(pFx->Attribute("End"));
    }
    quest.nObjectiveCount = n + 1;
    return &objective;
}

// A false result can leave the record partly filled: szQuestId and nId are already set when RaidID
// is missing or refused.
bool ReadQuest(SQuestRecord& quest, const tinyxml2::XMLElement* pElement, CGameDataXML& data)
{
    const char* pId = pElement->Attribute("QuestID");
    if (!pId)
    {
        DataMessage("Quests : quest without QuestID skipped");
        return false;
    }
    std::snprintf(quest.szQuestId, sizeof(quest.szQuestId), "%s", pId);
    quest.nId = HashStringId(quest.szQuestId);
    const char* pRaid = pElement->Attribute("RaidID");
    if (!pRaid)
    {
        DataMessage("Quests : quest %s without RaidID skipped", quest.szQuestId);
        return false;
    }
    quest.nLevelId = StringId(pRaid);
    if (s_pfnRaidCheck && !s_pfnRaidCheck(quest.nLevelId))
    {
        DataMessage("The raid ID used in quest '%s' is invalid.", quest.szQuestId);
        return false;
    }
    if (const char* p = pElement->Attribute("QuestTextTitleID"))
    {
        quest.nTitleTextId = CTextTable::GetTextId(p);
        if (quest.nTitleTextId == -1)
            DataMessage("The QuestTextTitleID for the quest %s can't be found in Local.Rck.", quest.szQuestId);
    }
    struct SText
    {
        const char* pAttribute;
        int32_t SQuestRecord::*pField;
        const char* pMessage;
    };
    static constexpr SText kTexts[] = {
        {"QuestTextStartID", &SQuestRecord::nStartTextId, "The quest start text ID for the quest %s can't be found."},
        {"QuestTextEndID", &SQuestRecord::nEndTextId, "The quest end text ID for the quest %s can't be found."},
        {"QuestTextSummaryID", &SQuestRecord::nSummaryTextId,
         "The quest summary text ID for the quest %s can't be found."},
    };
    for (const SText& text : kTexts)
        if (const char* p = pElement->Attribute(text.pAttribute))
        {
            quest.*text.pField = CTextTable::GetTextId(p);
            data.RegisterTextName(quest.*text.pField, p);
            if (quest.*text.pField == -1)
                DataMessage(text.pMessage, quest.szQuestId);
        }
    ReadFlag(pElement, "AutoStart", &quest.bAutoStart);
    ReadFlag(pElement, "AutoEnd", &quest.bAutoEnd);
    ReadFlag(pElement, "Elite", &quest.bElite);
    ReadFlag(pElement, "Alien", &quest.bAlien);
    ReadFlag(pElement, "BlocksRespawn", &quest.bBlocksRespawn);

    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        // Once the quest is full, each further child is reported and passed over, Conditions too,
        // so these have to stand before the last allowed objective.
        if (quest.nObjectiveCount >= kMaxQuestObjectives)
        {
            DataMessage("Too many objective for the quest %s. (max : %d)", quest.szQuestId, kMaxQuestObjectives);
            continue;
        }
        if (std::strcmp(p->Name(), "Conditions") == 0)
        {
            // Several Conditions elements add up: with 2 conditions kept so far, the next element
            // fills from slot 2 and may use only what is left.
            const int nFree = kMaxQuestConditions - quest.nConditionCount;
            quest.nConditionCount = static_cast<uint16_t>(
                quest.nConditionCount + ReadConditions(quest.aConditions + quest.nConditionCount, nFree, p));
            continue;
        }
        // A child whose name is not in the table is ignored without a message.
        for (int32_t nKind = 0; nKind < e_QuestKindCount; ++nKind)
            if (std::strcmp(p->Name(), kObjectiveElements[nKind]) == 0)
            {
                if (SQuestObjective* pObjective = ReadObjectiveCommon(quest, p, data))
                    ReadKindData(quest, *pObjective, nKind, p, data);
                break;
            }
    }
    return true;
}

// The result is true in every case; an absent attribute leaves its field as it was, and a text
// that is not found leaves -1 there with a message.
bool ReadIntraCampQuest(SIntraCampQuest& link, const tinyxml2::XMLElement* pElement)
{
    if (const char* p = pElement->Attribute("FinishedQuestID"))
        link.nFinishedQuestId = StringId(p);
    if (const char* p = pElement->Attribute("NotFinishedQuestID"))
        link.nNotFinishedQuestId = StringId(p);
    if (const char* p = pElement->Attribute("TextId"))
    {
        link.nTextId = CTextTable::GetTextId(p);
        if (link.nTextId == -1)
            DataMessage("The ObjectiveID for the intra quest can't be found in Local.Rck.");
    }
    return true;
}
