/*
 * Keeps a quest's progress on the peer that simulates the tracker entity and presents it on the
 * others as well. CGameplay turns quest events into counters and objective states in m_State, has
 * Reevaluate settle parents, completion and newly opened objectives, then syncs; time limits and
 * containers are polled in its Update. CDraw reads m_State on the simulating peer and the received
 * m_Shown elsewhere, and drives screens, map pins, objective callbacks and the summary. It also
 * feeds back: it counts who stands in a trigger and sends that count to CGameplay. A start must
 * come first, since progress events without a known quest id are dropped.
 */
#include "game/entities/quests/QuestTracker.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/items/InventoryComponent.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"

#include <algorithm>
#include <cstring>
#include <new>

using Network::PackList;

namespace
{
// These three hooks are shared by all trackers in the process and stay null until their setters
// run, so each use tests them first. They are stored as given and not deleted here, so whoever
// installs one must keep it alive until it is replaced.
IQuestTrackerScreens* s_pScreens = nullptr;                     // main thread
IQuestTriggers* s_pTriggers = nullptr;                          // main thread
CGameComponent_QuestTracker::NpcQuestLookup s_pfnNpcQuest = nullptr; // main thread

// Size of the stack array used to search for an open objective's container; containers past the
// first 64 found are not considered.
constexpr int32_t kMaxContainers = 64;
// Limits how many players Start asks about their possessions.
constexpr int32_t kMaxPlayers = 16;
// Entry counters of a possess objective take one byte each from byte 0, so entries 0 to 9 stay
// clear of the group counters. Group 1, for instance, lies in bytes 12 and 13.
constexpr int32_t kPossessGroupByte = 10; // Possess: 16-bit group counts from counter byte 10
// The 32-bit count of a trigger objective fills bytes 0 to 3, which makes byte 4 the first one
// free for the reached flag.
constexpr int32_t kTriggerReachedByte = 4;
constexpr uint16_t kMsgLife = 24;         // {float life, byte}, -1 when nobody answers

// Events 317 to 319 and 323 carry three int32, the last travelling first.
struct SIntTripleEvent
{
    // Names only the first id of the family; the receiver passes the id that really arrived to
    // ReadExact.
    static constexpr uint16_t kId = 317; // and 318, 319, 323
    static constexpr int32_t kBytes = 12;
    static constexpr const char* kName = "CGameComponent_QuestTracker";
    // The list is bound to this very object, which is why copying is deleted: a copied list would
    // still refer to the source's fields.
    SIntTripleEvent() { NetworkRecord::Bind(list, *this); }
    SIntTripleEvent(const SIntTripleEvent&) = delete;
    SIntTripleEvent& operator=(const SIntTripleEvent&) = delete;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, c);
        NetworkRecord::Get(in, b);
        NetworkRecord::Get(in, a);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, c);
        NetworkRecord::Put(out, b);
        NetworkRecord::Put(out, a);
    }
    PackList list;
    int32_t a = 0, b = 0, c = 0;
};

// Wraps one int32 in its record and sends it to the entity with network id nTarget. The record
// lives in a local, so its list is valid only for the duration of the send.
bool SendInt(int32_t nTarget, uint16_t nEvent, int32_t nValue, bool bToOwner)
{
    const NetworkRecord::COutgoing out(SQuestIntEvent{nValue});
    return CGameEntity::SendNetworkEvent(nTarget, nEvent, out.List(), bToOwner, false);
}

// The int32 of a message of exactly 4 bytes.
bool ReadInt(const void* pData, int32_t nLength, int32_t* pValue)
{
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    // The length is tested before the read, so a payload of another size leaves the caller's value
    // as it was.
    return nLength == 4 && in.ReadI32(*pValue);
}

// The int32 of an event (SQuestIntEvent); false when the payload is not exactly its record (logged).
bool ReadIntEvent(uint16_t nEventId, const void* pData, int32_t nLength, int32_t* pValue)
{
    SQuestIntEvent event;
    if (!NetworkRecord::ReadExact(pData, nLength, event, SQuestIntEvent::kName, nEventId))
        return false;
    *pValue = event.nValue;
    return true;
}

// The active NPC characters of the quest NPC's description that are alive (or whose life nobody answers).
constexpr int32_t kMaxQuestNpcs = 256;
// Fills apOut and returns how many entries were written. The caller's array needs room for
// kMaxQuestNpcs pointers, as no size is passed. Without an entity manager or a description for the
// id the result is 0.
int32_t FindLivingQuestNpcs(int32_t nNpcId, CGameEntity** apOut)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    const int32_t nDescription = pManager ? FindQuestNpcIndex(nNpcId) : -1;
    CGameEntity* apNpcs[kMaxQuestNpcs];
    // NPC entity types are numbered from 1000 by description index, so index 5 is searched as type
    // 1005.
    const int32_t nNpcs = nDescription >= 0 ? pManager->FindAllByType(1000 + nDescription, apNpcs, kMaxQuestNpcs) : 0;
    int32_t nLiving = 0;
    for (int32_t i = 0; i < nNpcs; ++i)
    {
        // The buffer serves as both question and answer. It is filled with -1 beforehand, so an
        // entity that does not handle the message leaves -1 and counts as alive, while an answer
        // of 0 excludes it.
        uint8_t aLife[8] = {};
        const float fUnknown = -1.0f;
        std::memcpy(aLife, &fUnknown, 4);
        apNpcs[i]->SendGameplayMessage(kMsgLife, aLife, 8);
        float fLife = 0.0f;
        std::memcpy(&fLife, aLife, 4);
        if (fLife > 0.0f || fLife == -1.0f)
            apOut[nLiving++] = apNpcs[i];
    }
    return nLiving;
}
} // namespace

// One counter buffer serves all objective kinds, each with its own layout. Gather keeps a 16-bit
// count per entry at byte 2 * e, possess uses bytes plus 16-bit groups, kill and talk one byte per
// entry, destroy a 16-bit count at 0, open a 32-bit network id at 0, and trigger a 32-bit count
// plus a flag. The copy works at odd offsets too; the offset is not range checked, so callers must
// stay inside the buffer.
uint16_t SObjectiveProgress::Get16(int32_t nByte) const
{
    uint16_t n = 0;
    std::memcpy(&n, aCounters + nByte, 2);
    return n;
}
void SObjectiveProgress::Set16(int32_t nByte, uint16_t nValue)
{
    std::memcpy(aCounters + nByte, &nValue, 2);
}
int32_t SObjectiveProgress::Get32(int32_t nByte) const
{
    int32_t n = 0;
    std::memcpy(&n, aCounters + nByte, 4);
    return n;
}
void SObjectiveProgress::Set32(int32_t nByte, int32_t nValue)
{
    std::memcpy(aCounters + nByte, &nValue, 4);
}

// Id 0 stands for no quest and gives null, as does a missing database.
const SQuestRecord* FindQuestRecord(uint32_t nQuestId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || nQuestId == 0)
        return nullptr;
    const SQuestRecord* pQuest = pData->GetQuest(pData->FindObjectIndexById(nQuestId));
    // The record is accepted only when its own id equals the one asked for, so an index that leads
    // to a different quest is treated as unknown.
    return pQuest && pQuest->nId == nQuestId ? pQuest : nullptr;
}

// ---- The host's progress -------------------------------------------------------------------------------

class CGameComponent_QuestTracker::CGameplay : public CGC_GameplayInterface
{
public:
    // Binds the owner's m_State as the record of this interface, so whatever the methods write
    // through m_S is what Sync asks to have sent.
    explicit CGameplay(CGameComponent_QuestTracker& owner) : m_Owner(owner), m_S(owner.m_State)
    {
        SetNetworkRecord(&m_S);
    }

    // Clears the id and the running flag only. Counters, states and times may stay, because Start
    // rewrites them for all objective slots.
    void Reset() override
    {
        m_S.nQuestId = 0;
        m_S.bRunning = 0;
    }

    // A message can start a quest just as the start event does; both end in Start, which ignores a
    // second start while one is running.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        int32_t nQuest = 0;
        if (nId == e_MsgQuestStart && ReadInt(pPayload, nLength, &nQuest))
            Start(static_cast<uint32_t>(nQuest));
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void Update() override;

private:
    const SQuestRecord* Quest() const { return FindQuestRecord(static_cast<uint32_t>(m_S.nQuestId)); }
    int32_t Id() const { return m_pEntity ? m_pEntity->GetNetworkId() : -1; }
    // Has to follow a change to m_S that the other peers should see. It does nothing before the
    // component is attached to an entity.
    void Sync()
    {
        if (m_pEntity)
        {
            m_pEntity->SetStateChanged();
            m_pEntity->RequestReliableSync();
        }
    }
    // Hidden objectives progress silently: their counters change, but no peer is told to redraw
    // its HUD for them.
    void Refresh(const SQuestObjective& objective)
    {
        if (!objective.bHidden)
            CGameEntity::SendNetworkEvent(Id(), e_QuestEventRefresh, nullptr, false, false);
    }
    // Does not touch the state itself. The end event goes to this tracker, and ProcessNetworkEvent
    // sets the ended state and result when it arrives, while CDraw reads the same event for the
    // result display. Result 1 is sent when a mandatory objective runs out of time, 2 when the
    // quest's own NPC is killed.
    void Fail(int32_t nResult) { SendInt(Id(), e_QuestEventEnd, nResult, false); }

    void Start(uint32_t nQuestId);
    void Activate(const SQuestRecord& quest, int32_t n);
    void Reevaluate(const SQuestRecord& quest);
    void Items(const SQuestRecord& quest, int32_t nItemId, int32_t nCount);
    void Kill(const SQuestRecord& quest, int32_t nNpcId);
    void Talk(const SQuestRecord& quest, int32_t nNpcId);
    void Destroy(const SQuestRecord& quest, int32_t nTargetId);
    void Trigger(const SQuestRecord& quest, int32_t nTargetId, int32_t nTriggerId, int32_t nCount);

    CGameComponent_QuestTracker& m_Owner;
    SQuestTrackerState& m_S;
    // Last quest state for which the session was closed in Update; Start puts it back to 1.
    int32_t m_nEndReported = 1;
};

// Resets all progress, opens the objectives without a prerequisite and then marks the quest as
// running. Reset is what clears bRunning, so a start during a running quest has no effect.
void CGameComponent_QuestTracker::CGameplay::Start(uint32_t nQuestId)
{
    if (m_S.bRunning)
        return;
    const SQuestRecord* pQuest = FindQuestRecord(nQuestId);
    if (!pQuest)
    {
        // bRunning stays 0 on this path: Update remains idle and a later start with a known id is
        // still accepted.
        LogPrintf("Quest tracker : unknown quest %08x, the camp's quest is tracked\n", static_cast<unsigned>(nQuestId));
        m_S.nQuestId = static_cast<int32_t>(HashStringId("QUEST_ID_CAMP"));
        return;
    }
    LogPrintf("Quest tracker : quest %08x started with %d objectives\n", static_cast<unsigned>(nQuestId),
              pQuest->nObjectiveCount);
    m_S.nQuestId = static_cast<int32_t>(nQuestId);
    m_nEndReported = 1;
    m_S.nQuestState = e_QuestStateRunning;
    m_S.nRecordId = static_cast<int32_t>(pQuest->nId);
    // A negative time means not completed yet; Reevaluate relies on it to stamp the moment just
    // once.
    m_S.fCompletionTime = -1.0f;
    m_S.nEndResult = 0;
    bool bPossess = false;
    // Runs over all slots, not just those the quest uses, so that the synced state carries no
    // counters from an earlier quest.
    for (int32_t i = 0; i < SQuestTrackerState::kObjectives; ++i)
    {
        SObjectiveProgress& progress = m_S.aObjectives[i];
        std::memset(progress.aCounters, 0, sizeof(progress.aCounters));
        progress.nState = e_ObjectivePending;
        progress.fTimeLeft = 0.0f;
        if (i >= pQuest->nObjectiveCount)
            continue;
        bPossess = bPossess || pQuest->aObjectives[i].nKind == e_QuestPossess;
        // -1 marks an objective that depends on no other. The rest stay pending until Reevaluate
        // finds their prerequisite done.
        if (pQuest->aObjectives[i].nRequiredObjective == -1)
            Activate(*pQuest, i);
    }
    // Players may already hold what a possess objective wants, so each one is sent an event. The
    // value it carries is this tracker's network id, not the quest's.
    if (bPossess)
        if (const ISessionPlayers* pPlayers = GetSessionPlayers())
            for (int32_t p = 0; p < pPlayers->GetPlayerCount() && p < kMaxPlayers; ++p)
                if (const CGameEntity* pPlayer = pPlayers->GetPlayer(p))
                    SendInt(pPlayer->GetNetworkId(), e_QuestEventPossessions, Id(), true);
    // Set after the objectives are filled in, so the state that Sync sends is complete.
    m_S.bRunning = 1;
    Sync();
}

// Opens one objective: sets its state and clock, then does the setup its kind needs. It neither
// syncs nor checks the previous state; Start and Reevaluate call it for pending objectives only
// and leave the sync to the code that follows.
void CGameComponent_QuestTracker::CGameplay::Activate(const SQuestRecord& quest, int32_t n)
{
    const SQuestObjective& objective = quest.aObjectives[n];
    SObjectiveProgress& progress = m_S.aObjectives[n];
    progress.nState = e_ObjectiveActive;
    // A limit of 0 leaves the clock at 0, which Update takes as no clock at all.
    progress.fTimeLeft = objective.fTimeLimit;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    if (s_pScreens && pPlayers && pPlayers->GetPlayerCount() > 2)
        s_pScreens->Notify(kNewObjectiveTextId);
    // Target kind 1 means the trigger waits for NPCs. Unless bStartStay is set, the living ones
    // are notified as soon as the objective opens.
    if (objective.nKind == e_QuestTrigger && objective.nTargetKind == 1 && !objective.bStartStay)
    {
        CGameEntity* apNpcs[kMaxQuestNpcs];
        const int32_t nNpcs = FindLivingQuestNpcs(objective.nTargetId, apNpcs);
        for (int32_t i = 0; i < nNpcs; ++i)
            SendInt(apNpcs[i]->GetNetworkId(), e_QuestEventNpcTrigger, -1, true);
    }
    if (objective.nKind == e_QuestOpen)
    {
        // -1 stands for no container found. The real network id replaces it below, and Update uses
        // that id to ask the container whether it has been opened.
        progress.Set32(0, -1);
        CGameEntity* apContainers[kMaxContainers];
        CGameEntityManager* pManager = CGameEntityManager::Get();
        const int32_t nContainers = pManager ? pManager->FindAllByType(kEntityTypeContainer, apContainers, kMaxContainers) : 0;
        for (int32_t i = 0; i < nContainers; ++i)
        {
            // Preset to -1 so that a container which gives no answer does not match by leftover
            // data. The first container with the wanted target wins.
            int32_t nTarget = -1;
            apContainers[i]->SendDrawMessage(e_MsgContainerTarget, &nTarget, 4);
            if (nTarget == objective.nTargetId)
            {
                progress.Set32(0, apContainers[i]->GetNetworkId());
                break;
            }
        }
        if (progress.Get32(0) == -1)
            MessageBoxPrintf("Invalid searchable object for current quest");
    }
}

// Settles what follows from the objective states, in a fixed order: children complete their
// parents, then the mandatory objectives are checked, then dependants open. Parents come first
// because both later steps look at their state.
void CGameComponent_QuestTracker::CGameplay::Reevaluate(const SQuestRecord& quest)
{
    // The database may list more objectives than the state has slots for; the surplus is ignored
    // here and in the other loops over a quest.
    const int32_t nCount = std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives);
    // Also rejects the -1 of objectives without a prerequisite before it could be used as an
    // index.
    const auto Valid = [&](int32_t n) { return n >= 0 && n < nCount; };
    for (int32_t i = 0; i < nCount; ++i)
        if (m_S.aObjectives[i].nState == e_ObjectiveDone && quest.aObjectives[i].bCompletesParent &&
            Valid(quest.aObjectives[i].nRequiredObjective))
            m_S.aObjectives[quest.aObjectives[i].nRequiredObjective].nState = e_ObjectiveDone;
    // Only a done objective satisfies this, so a failed or pending mandatory one keeps the quest
    // open. Secondary objectives are left out: with objective 0 done and a secondary objective 1
    // active, the quest is completed. A quest that has already ended is not turned back into a
    // completed one.
    bool bMandatoryLeft = false;
    for (int32_t i = 0; i < nCount; ++i)
        bMandatoryLeft = bMandatoryLeft || (!quest.aObjectives[i].bSecondary && m_S.aObjectives[i].nState != e_ObjectiveDone);
    if (!bMandatoryLeft && m_S.nQuestState != e_QuestStateEnded)
        m_S.nQuestState = e_QuestStateCompleted;
    // A freshly activated objective is active, not done, so a chain opens one link at a time. If 1
    // requires 0 and 2 requires 1, finishing 0 opens 1 while 2 stays pending.
    for (int32_t i = 0; i < nCount; ++i)
    {
        const int32_t nRequired = quest.aObjectives[i].nRequiredObjective;
        if (m_S.aObjectives[i].nState == e_ObjectivePending && Valid(nRequired) &&
            m_S.aObjectives[nRequired].nState == e_ObjectiveDone)
            Activate(quest, i);
    }
    // Later calls find a time that is no longer negative and keep the first stamp.
    if (m_S.nQuestState == e_QuestStateCompleted && m_S.fCompletionTime < 0.0f)
        m_S.fCompletionTime = GetEngineClockTime();
}

// Credits gained items to the active gather and possess objectives. One event can advance several
// objectives and several entries. Counts of zero or less are dropped, so progress never falls when
// items are lost.
void CGameComponent_QuestTracker::CGameplay::Items(const SQuestRecord& quest, int32_t nItemId, int32_t nCount)
{
    if (nCount <= 0)
        return;
    for (int32_t i = 0; i < std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = quest.aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        if (progress.nState != e_ObjectiveActive)
            continue;
        if (objective.nKind == e_QuestGather)
        {
            bool bAll = true;
            for (int32_t e = 0; e < objective.nItemCount; ++e)
            {
                const SQuestItemEntry& entry = objective.aItems[e];
                const uint16_t nHeld = progress.Get16(2 * e);
                if (entry.nItemId == nItemId && nHeld < entry.nNumber)
                {
                    // Capped at the number needed: with 3 of 5 held, a gain of 4 gives min(5, 7) =
                    // 5. The entry then counts as met, and further gains of that item cause no
                    // refresh.
                    progress.Set16(2 * e, static_cast<uint16_t>(std::min<int32_t>(entry.nNumber, nHeld + nCount)));
                    Refresh(objective);
                }
                // Checked for entries of other items as well, since the objective is done only
                // when all of them are met. An objective with no entries passes at the first item
                // event.
                bAll = bAll && progress.Get16(2 * e) >= entry.nNumber;
            }
            if (bAll)
                progress.nState = e_ObjectiveDone;
        }
        else if (objective.nKind == e_QuestPossess)
        {
            bool bAll = true;
            for (int32_t g = 0; g < objective.nGroupCount; ++g)
            {
                const SQuestPossessGroup& group = objective.aGroups[g];
                const int32_t nGroupByte = kPossessGroupByte + 2 * g;
                // A group covers the entries from nFirst to nLast, both included, and the second
                // test keeps nLast from running past the item list.
                for (int32_t e = group.nFirst; e <= group.nLast && e < objective.nItemCount; ++e)
                {
                    const SQuestItemEntry& entry = objective.aItems[e];
                    if (entry.nItemId != nItemId)
                        continue;
                    // An entry must reach its own number before it counts for its group. With an
                    // entry that needs 2 in a group that needs 1, the first single item gives
                    // entry 1 and group 0; the second gives entry 2 and group 1, which fulfils the
                    // group.
                    if (progress.aCounters[e] < entry.nNumber)
                    {
                        ++progress.aCounters[e];
                        Refresh(objective);
                    }
                    if (progress.Get16(nGroupByte) < group.nRequired && progress.aCounters[e] >= entry.nNumber)
                        progress.Set16(nGroupByte, static_cast<uint16_t>(
                                                       std::min<int32_t>(group.nRequired, progress.Get16(nGroupByte) + nCount)));
                }
                bAll = bAll && progress.Get16(nGroupByte) >= group.nRequired;
            }
            if (bAll)
                progress.nState = e_ObjectiveDone;
        }
    }
}

// Credits a killed NPC to the active kill objectives, unless it is the NPC tied to this very
// quest.
void CGameComponent_QuestTracker::CGameplay::Kill(const SQuestRecord& quest, int32_t nNpcId)
{
    if (s_pfnNpcQuest && s_pfnNpcQuest(nNpcId) == m_S.nQuestId)
    {
        // No kill is counted in this case. The quest is still running when this returns; the end
        // event just sent is what ends it.
        Fail(2);
        return;
    }
    for (int32_t i = 0; i < std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = quest.aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        if (progress.nState != e_ObjectiveActive || objective.nKind != e_QuestKill)
            continue;
        const int32_t nEntries = std::min<int32_t>(objective.nNpcCount, SQuestObjective::kMaxNpcs);
        int32_t nFound = -1;
        // Takes the first entry for this NPC that still needs kills. If they are all full, the
        // kill is ignored by this objective.
        for (int32_t e = 0; e < nEntries && nFound < 0; ++e)
            if (objective.aNpcs[e].nNpcId == nNpcId && progress.aCounters[e] < objective.aNpcs[e].nNumber)
                nFound = e;
        if (nFound < 0)
            continue;
        // Entries with the same nElement advance together, so they act as alternatives. With two
        // NPCs in one element that each need 3, any mix of three kills fills both. The 255 limit
        // keeps the byte from wrapping to 0.
        for (int32_t e = 0; e < nEntries; ++e)
            if (objective.aNpcs[e].nElement == objective.aNpcs[nFound].nElement && progress.aCounters[e] < 255)
                ++progress.aCounters[e];
        Refresh(objective);
        bool bAll = true;
        for (int32_t e = 0; e < nEntries; ++e)
            bAll = bAll && progress.aCounters[e] >= objective.aNpcs[e].nNumber;
        if (bAll)
            progress.nState = e_ObjectiveDone;
    }
}

// Marks the NPC as spoken to and hands out its gift. Each entry's counter is just a flag, and the
// objective is done once all its entries are flagged.
void CGameComponent_QuestTracker::CGameplay::Talk(const SQuestRecord& quest, int32_t nNpcId)
{
    for (int32_t i = 0; i < std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = quest.aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        // Done objectives are still visited so that an entry with bAlwaysGive can give again. An
        // objective that completes its parent may be fulfilled even while pending: if 1 requires 0
        // and completes it, talking to 1's NPC finishes 1, and Reevaluate then finishes 0.
        const bool bOpen = progress.nState == e_ObjectiveActive || progress.nState == e_ObjectiveDone;
        if (objective.nKind != e_QuestTalk || !(bOpen || objective.bCompletesParent))
            continue;
        const int32_t nEntries = std::min<int32_t>(objective.nNpcCount, SQuestObjective::kMaxNpcs);
        for (int32_t e = 0; e < nEntries; ++e)
        {
            const SQuestNpcEntry& entry = objective.aNpcs[e];
            if (entry.nNpcId != nNpcId)
                continue;
            // Read before the flag is set, because the gift below depends on whether this is the
            // first talk.
            const bool bFirst = progress.aCounters[e] == 0;
            if (bFirst)
            {
                progress.aCounters[e] = 1;
                Refresh(objective);
            }
            // One item goes to each player present, not only to the one who talked.
            if (entry.nGivenItemId != 0 && (bFirst || entry.bAlwaysGive))
                if (const ISessionPlayers* pPlayers = GetSessionPlayers())
                    for (int32_t p = 0; p < pPlayers->GetPlayerCount(); ++p)
                        if (const CGameEntity* pPlayer = pPlayers->GetPlayer(p))
                        {
                            SItemTransferEvent gift;
                            gift.nId = entry.nGivenItemId;
                            gift.nCount = 1;
                            CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), e_InventoryEventAdd, &gift.m_PackList, false,
                                                          false);
                        }
        }
        bool bAll = true;
        for (int32_t e = 0; e < nEntries; ++e)
            bAll = bAll && progress.aCounters[e] != 0;
        if (bAll)
            progress.nState = e_ObjectiveDone;
    }
}

// Adds one to the 16-bit count of each active destroy objective for this target. The HUD is
// refreshed only on reaching the goal, not for the steps before it.
void CGameComponent_QuestTracker::CGameplay::Destroy(const SQuestRecord& quest, int32_t nTargetId)
{
    for (int32_t i = 0; i < std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = quest.aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        if (progress.nState != e_ObjectiveActive || objective.nKind != e_QuestDestroy || objective.nTargetId != nTargetId)
            continue;
        progress.Set16(0, static_cast<uint16_t>(progress.Get16(0) + 1));
        if (progress.Get16(0) >= objective.nCount)
        {
            progress.nState = e_ObjectiveDone;
            Refresh(objective);
        }
    }
}

// Takes a count reported by CDraw::CheckTrigger. The trigger and the target must both match, and
// only the first active objective that fits is handled.
void CGameComponent_QuestTracker::CGameplay::Trigger(const SQuestRecord& quest, int32_t nTargetId, int32_t nTriggerId,
                                                     int32_t nCount)
{
    for (int32_t i = 0; i < std::min(quest.nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = quest.aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        if (progress.nState != e_ObjectiveActive || objective.nKind != e_QuestTrigger ||
            objective.nTriggerId != nTriggerId || objective.nTargetId != nTargetId)
            continue;
        // The count replaces the old one instead of adding to it, because the same occupants are
        // reported again on later updates. Two NPCs reported ten times remain 2.
        progress.Set32(0, nCount);
        if (nCount >= objective.nCount)
        {
            progress.aCounters[kTriggerReachedByte] = 1;
            progress.nState = e_ObjectiveDone;
            Refresh(objective);
            if (objective.nSoundTextId >= 0 && m_pEntity)
                m_pEntity->SendFloatEvent(objective.nSoundTextId, 1.0f, true);
        }
        return;
    }
}

// Entry point for quest events, acted on only where the tracker is simulated. Start and stop need
// no current quest, the others do. End and progress events finish with Reevaluate and Sync, even
// when no objective matched.
void CGameComponent_QuestTracker::CGameplay::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId < e_QuestEventStart || nEventId > e_QuestEventEnd || !m_pEntity || !m_pEntity->IsSimulatedHere())
        return;
    int32_t nValue = 0;
    if (nEventId == e_QuestEventStart)
    {
        if (ReadIntEvent(nEventId, pData, nLength, &nValue))
            Start(static_cast<uint32_t>(nValue));
        return;
    }
    if (nEventId == e_QuestEventStop)
    {
        // Clearing the id is enough to stop: Quest() then finds no record, so Update and later
        // progress events return early.
        m_S.nQuestId = 0;
        Sync();
        return;
    }
    const SQuestRecord* pQuest = Quest();
    if (!pQuest)
        return; // a quest the database does not know: nothing to progress
    if (nEventId == e_QuestEventEnd)
    {
        // Accepts only the two results that Fail sends; other values leave the quest as it is.
        if (!ReadIntEvent(nEventId, pData, nLength, &nValue) || (nValue != 1 && nValue != 2))
            return;
        m_S.nQuestState = e_QuestStateEnded;
        m_S.nEndResult = nValue;
    }
    else
    {
        // After the end, counters are frozen, so late kills or items cannot alter the outcome.
        if (m_S.nQuestState == e_QuestStateEnded)
            return;
        if (nEventId == e_QuestEventItems)
        {
            SQuestItemsEvent items;
            if (NetworkRecord::ReadExact(pData, nLength, items, "CGameComponent_QuestTracker"))
                Items(*pQuest, items.nItemId, items.nCount);
        }
        else if (nEventId == e_QuestEventKill || nEventId == e_QuestEventTalk || nEventId == e_QuestEventDestroy ||
                 nEventId == e_QuestEventTriggerCount)
        {
            SIntTripleEvent triple;
            if (!NetworkRecord::ReadExact(pData, nLength, triple, SIntTripleEvent::kName, nEventId))
                return;
            if (nEventId == e_QuestEventKill)
                Kill(*pQuest, triple.a);
            else if (nEventId == e_QuestEventTalk)
                Talk(*pQuest, triple.a);
            else if (nEventId == e_QuestEventDestroy)
                Destroy(*pQuest, triple.a);
            else
                Trigger(*pQuest, triple.a, triple.b, triple.c);
        }
        else
            return;
    }
    Reevaluate(*pQuest);
    Sync();
}

// Handles what no event reports: time limits, containers being opened, and the close of the
// session when the quest is over.
void CGameComponent_QuestTracker::CGameplay::Update()
{
    const SQuestRecord* pQuest = Quest();
    if (!pQuest || !m_S.bRunning)
        return;
    const float fFrame = GetGameFrameTime();
    CGameEntityManager* pManager = CGameEntityManager::Get();
    bool bChanged = false;
    for (int32_t i = 0; i < std::min(pQuest->nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
    {
        const SQuestObjective& objective = pQuest->aObjectives[i];
        SObjectiveProgress& progress = m_S.aObjectives[i];
        // A clock of 0 means either no limit or already handled, so an expired objective does not
        // fail twice. With 0.02 s left and a frame of 0.03 s the clock falls below zero, is set
        // back to 0 and the objective fails. Pending objectives are skipped too, since Activate is
        // what fills the clock.
        if (objective.fTimeLimit > 0.0f && progress.fTimeLeft != 0.0f)
        {
            if (progress.nState == e_ObjectiveDone)
                progress.fTimeLeft = 0.0f;
            else if ((progress.fTimeLeft -= fFrame) <= 0.0f)
            {
                progress.fTimeLeft = 0.0f;
                progress.nState = e_ObjectiveFailed;
                bChanged = true;
                // A secondary objective that times out is lost without ending the quest.
                if (!objective.bSecondary)
                    Fail(1);
            }
        }
        if (objective.nKind == e_QuestOpen && progress.nState == e_ObjectiveActive)
        {
            // The id was stored by Activate. The container is looked up again each frame because
            // it may have gone since; the objective then fails.
            CGameEntity* pTarget = pManager ? pManager->FindByNetworkId(progress.Get32(0)) : nullptr;
            int32_t nOpened = 0;
            if (pTarget)
                pTarget->SendDrawMessage(e_MsgContainerOpened, &nOpened, 4);
            if (!pTarget)
                progress.nState = e_ObjectiveFailed;
            else if (nOpened == 1)
            {
                progress.nState = e_ObjectiveDone;
                Refresh(objective);
                // Needed here because this completion comes from polling, and ProcessNetworkEvent,
                // which otherwise calls it, is not involved.
                Reevaluate(*pQuest);
            }
            bChanged = bChanged || !pTarget || nOpened == 1;
        }
    }
    // Runs once per final state. A quest that completes and is ended later passes here twice,
    // first for completed and then for ended, and is quiet in between.
    if ((m_S.nQuestState == e_QuestStateCompleted || m_S.nQuestState == e_QuestStateEnded) &&
        m_nEndReported != m_S.nQuestState)
    {
        LogPrintf("Quest tracker : quest %08x over (state %d)\n", static_cast<unsigned>(m_S.nQuestId), m_S.nQuestState);
        Network::CNetworkSessions::Get().SetLocalSessionStatus(Network::CNetworkSessions::kSessionClosed);
        m_nEndReported = m_S.nQuestState;
    }
    // The countdown alone does not set the flag, so a running clock does not ask for a sync each
    // frame.
    if (bChanged)
        Sync();
}

// ---- What every peer shows -----------------------------------------------------------------------------

class CGameComponent_QuestTracker::CDraw : public CGC_DrawInterface
{
public:
    // Binds m_Shown rather than m_State, so the state received for display stays apart from the
    // progress CGameplay writes.
    explicit CDraw(CGameComponent_QuestTracker& owner) : m_Owner(owner)
    {
        SetNetworkRecord(&owner.m_Shown);
    }

    void Reset() override
    {
        m_bSummaryShown = false;
        m_fBlink = 0.3f;
        std::fill(std::begin(m_anLastSeen), std::end(m_anLastSeen), 0);
    }

    // The host answers from its own progress, the other peers from the state they received.
    const SQuestTrackerState& Current() const
    {
        return m_pEntity && m_pEntity->IsSimulatedHere() ? m_Owner.m_State : m_Owner.m_Shown;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != e_MsgQuestTrackerState || !pPayload || nLength != static_cast<int32_t>(sizeof(SQuestTrackerAnswer)))
            return;
        auto* pAnswer = static_cast<SQuestTrackerAnswer*>(pPayload);
        pAnswer->nQuestId = Current().nQuestId;
        // Hands out a pointer into the live state, starting at nRecordId, not a copy: what the
        // asker reads through it changes along with the quest.
        pAnswer->pState = &Current().nRecordId;
    }

    // Only quests marked bElite show an end result, and only for 1 or 2, the values CGameplay
    // accepts for the same event.
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == e_QuestEventRefresh && s_pScreens)
            s_pScreens->RefreshHud();
        int32_t nResult = 0;
        if (nEventId == e_QuestEventEnd && ReadIntEvent(nEventId, pData, nLength, &nResult) &&
            (nResult == 1 || nResult == 2))
        {
            const SQuestRecord* pQuest = FindQuestRecord(static_cast<uint32_t>(Current().nQuestId));
            if (pQuest && pQuest->bElite && s_pScreens)
                s_pScreens->ShowEndResult(nResult);
        }
    }

    // Compares the current state with that of the previous frame and turns the differences into
    // screens, pins and callbacks. Order matters: the summary is dealt with first, and it may stop
    // the quest before the objectives and the tracker screen are handled.
    void Update() override
    {
        const SQuestTrackerState& state = Current();
        const SQuestRecord* pQuest = FindQuestRecord(static_cast<uint32_t>(state.nQuestId));
        if (s_pScreens && s_pScreens->AreQuestLogsOn())
            WriteQuestLogs(state, pQuest);
        const bool bInPlay = MainGameGetState() == kPlayState;
        if (bInPlay && MainGameGetLevelKind() == e_LevelKind_Camp && s_pScreens && !s_pScreens->IsAnyScreenOpen())
            s_pScreens->OpenScreen(e_QuestScreenCamp);
        if (pQuest && state.nQuestState != e_QuestStateRunning && !m_bSummaryShown)
        {
            // True only on the frame where the state changes. Together with bAutoEnd it lets the
            // simulating peer stop the quest and open the summary by itself.
            const bool bJustChanged = state.nQuestState != m_nLastQuestState;
            if (bJustChanged && pQuest->bAutoEnd && m_pEntity && m_pEntity->IsSimulatedHere())
            {
                if (s_pScreens)
                    s_pScreens->CloseScreen(e_QuestScreenTracker);
                // The summary shows the quest as it ended; the stop forgets it here at once.
                const SQuestTrackerState ended = state;
                CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), e_QuestEventStop, nullptr, false, false);
                // Must be set before OpenSummary, which picks the summary screen instead of the
                // briefing by this flag.
                m_bSummaryShown = true;
                if (const ISessionPlayers* pPlayers = GetSessionPlayers())
                    if (const CGameEntity* pFirst = pPlayers->GetPlayer(0))
                        OpenSummary(pFirst->GetNetworkId(), ended);
            }
            m_bSummaryShown = true;
        }
        m_nLastQuestState = state.nQuestState;
        m_fBlink -= GetGameFrameTime();
        if (m_fBlink < 0.0f)
            m_fBlink += 0.3f;
        for (int32_t i = 0; pQuest && i < std::min(pQuest->nObjectiveCount, SQuestTrackerState::kObjectives); ++i)
        {
            const SQuestObjective& objective = pQuest->aObjectives[i];
            const int32_t nNow = state.aObjectives[i].nState;
            if (nNow == e_ObjectiveActive && objective.nKind == e_QuestTrigger)
                CheckTrigger(objective);
            // Callbacks follow the states seen on two successive frames: pfnStart on pending to
            // active, pfnEnd on leaving active, pfnAll for each frame that stays active. An
            // objective that goes from pending to done between two updates triggers none of them.
            if (m_anLastSeen[i] == e_ObjectivePending && nNow == e_ObjectiveActive)
            {
                if (s_pScreens)
                    s_pScreens->AddMapPin(objective.nTriggerId);
                if (objective.pfnStart)
                    objective.pfnStart();
            }
            else if (m_anLastSeen[i] == e_ObjectiveActive && nNow != e_ObjectiveActive && objective.pfnEnd)
                objective.pfnEnd();
            else if (m_anLastSeen[i] == e_ObjectiveActive && nNow == e_ObjectiveActive && objective.pfnAll)
                objective.pfnAll();
            m_anLastSeen[i] = nNow;
        }
        if (bInPlay && s_pScreens)
        {
            // Looked up again instead of testing pQuest, because the stop sent above may have
            // cleared the id during this same call. The tracker screen then closes at once.
            if (!FindQuestRecord(static_cast<uint32_t>(state.nQuestId)))
                s_pScreens->CloseScreen(e_QuestScreenTracker);
            else
            {
                if (!s_pScreens->IsScreenOpen(e_QuestScreenTracker) &&
                    !s_pScreens->IsScreenOpen(e_QuestScreenKeepsTrackerClosed))
                    s_pScreens->OpenScreen(e_QuestScreenTracker);
                s_pScreens->ShowTrackerState(state);
            }
        }
    }

    // Shows the briefing while the quest is under way and the summary once it is over, depending
    // on the flag that Update sets.
    void ShowQuestSummary(int32_t nPlayerEntityId) { OpenSummary(nPlayerEntityId, Current()); }

private:
    void OpenSummary(int32_t nPlayerEntityId, const SQuestTrackerState& state)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        // Without a database or a quest the index is -1, and the screen is still asked to open.
        const int32_t nIndex = pData && state.nQuestId ? pData->FindObjectIndexById(static_cast<uint32_t>(state.nQuestId)) : -1;
        if (s_pScreens)
            s_pScreens->OpenQuestSummary(m_bSummaryShown ? e_QuestScreenSummary : e_QuestScreenBriefing,
                                         nPlayerEntityId, state, nIndex);
    }

    static constexpr int32_t kPlayState = 1;

    // The developer's view of the quest: who stands in the active triggers, the quest and its objectives.
    void WriteQuestLogs(const SQuestTrackerState& state, const SQuestRecord* pQuest) const
    {
        // Indexed by the kind's number, so the order has to match those values. A kind of 7, past
        // the seven names, prints as unknown instead of reading beyond the table.
        static constexpr const char* kKinds[] = {" - Gather", " - Talk", " - Kill", " - Unknown",
                                                 " - Unknown", " - Trigger", " - Destroy"};
        const int32_t nObjectives = pQuest ? std::min(pQuest->nObjectiveCount, SQuestTrackerState::kObjectives) : 0;
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        for (int32_t i = 0; i < nObjectives && s_pTriggers && pPlayers; ++i)
        {
            const SQuestObjective& objective = pQuest->aObjectives[i];
            if (objective.nKind != e_QuestTrigger || state.aObjectives[i].nState != e_ObjectiveActive)
                continue;
            for (int32_t p = 0; p < pPlayers->GetPlayerCount(); ++p)
                if (CGameEntity* pPlayer = pPlayers->GetPlayer(p))
                {
                    SEntityPosition position;
                    pPlayer->GetPosition(&position);
                    if (s_pTriggers->IsInTrigger(&position.x, objective.nTriggerId))
                        LogPrintf("-- Trigger : Player %d is in trigger %d\n", p, objective.nTriggerId);
                }
        }
        LogPrintf("-- Current quest : %d\n", state.nQuestId);
        for (int32_t i = 0; i < nObjectives; ++i)
        {
            const int32_t nKind = pQuest->aObjectives[i].nKind;
            LogPrintf("-- Quest Objective %d state : %d%s\n", i, state.aObjectives[i].nState,
                      nKind >= 0 && nKind < static_cast<int32_t>(std::size(kKinds)) ? kKinds[nKind] : " - Unknown");
        }
    }

    // Tells the tracker's owner how many of the objective's targets stand in its trigger (event 323).
    void CheckTrigger(const SQuestObjective& objective)
    {
        if (!s_pTriggers || !m_pEntity)
            return;
        // Stays 0 for a target kind not handled below, and then nothing is sent.
        int32_t nCount = 0;
        int32_t nTarget = objective.nTargetId;
        if (objective.nTargetKind == 0)
        {
            const ISessionPlayers* pPlayers = GetSessionPlayers();
            // One player inside is enough, so the search stops at the first and the count is at
            // most 1.
            for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount() && nCount == 0; ++i)
                if (CGameEntity* pPlayer = pPlayers->GetPlayer(i))
                {
                    SEntityPosition position;
                    pPlayer->GetPosition(&position);
                    nCount = s_pTriggers->IsInTrigger(&position.x, objective.nTriggerId) ? 1 : 0;
                }
            // Players are reported as target 0, so Trigger matches the event only with an
            // objective whose nTargetId is 0.
            nTarget = 0;
        }
        else if (objective.nTargetKind == 2)
            nCount = s_pTriggers->CountMovablesInTrigger(objective.nTriggerId);
        else if (objective.nTargetKind == 1)
        {
            CGameEntity* apNpcs[kMaxQuestNpcs];
            const int32_t nNpcs = FindLivingQuestNpcs(objective.nTargetId, apNpcs);
            for (int32_t i = 0; i < nNpcs; ++i)
            {
                SEntityPosition position;
                apNpcs[i]->GetPosition(&position);
                if (!s_pTriggers->IsInTrigger(&position.x, objective.nTriggerId))
                    continue;
                ++nCount;
                // With bEndStay set, each NPC found inside the trigger is told so with its own
                // event.
                if (objective.bEndStay)
                    SendInt(apNpcs[i]->GetNetworkId(), e_QuestEventNpcTriggerEnd, -1, true);
            }
        }
        // An empty trigger is not reported, so the tracker keeps the last count it received when
        // everybody leaves.
        if (nCount <= 0)
            return;
        SIntTripleEvent event;
        event.a = nTarget;
        event.b = objective.nTriggerId;
        event.c = nCount;
        // Addressed to the tracker's owner, because only the simulating peer's CGameplay counts
        // it.
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), e_QuestEventTriggerCount, &event.list, true, false);
    }

    CGameComponent_QuestTracker& m_Owner;
    // Stays set until Reset: the end of a quest is handled once, and from then on OpenSummary
    // chooses the summary screen.
    bool m_bSummaryShown = false;
    float m_fBlink = 0.3f;
    // Objective states as of the previous Update; the callbacks and map pins depend on the
    // difference from the current ones.
    int32_t m_anLastSeen[SQuestTrackerState::kObjectives] = {};
    int32_t m_nLastQuestState = e_QuestStateNone;
};

void CGameComponent_QuestTracker::ShowQuestSummary(int32_t nPlayerEntityId)
{
    // The cast holds because the constructor puts a CDraw in m_pDraw.
    static_cast<CDraw*>(m_pDraw)->ShowQuestSummary(nPlayerEntityId);
}

CGameComponent_QuestTracker::CGameComponent_QuestTracker()
    : CGameComponent(e_ComponentKind_QuestTracker, nullptr, nullptr), m_State{}, m_Shown{}
{
    // Zero would read as a completion time, so both copies begin with the negative value that
    // means not completed. This is done before the interfaces that use them are created.
    m_State.fCompletionTime = -1.0f;
    m_Shown.fCompletionTime = -1.0f;
    m_pGameplay = new CGameplay(*this);
    m_pDraw = new CDraw(*this);
}

void CGameComponent_QuestTracker::SetScreens(IQuestTrackerScreens* pScreens)
{
    s_pScreens = pScreens;
}

void CGameComponent_QuestTracker::SetTriggers(IQuestTriggers* pTriggers)
{
    s_pTriggers = pTriggers;
}

void CGameComponent_QuestTracker::SetNpcQuestLookup(NpcQuestLookup pfnLookup)
{
    s_pfnNpcQuest = pfnLookup;
}

// Has to run before a session can create tracker entities by type. The factory returns null if the
// entity's memory cannot be allocated.
void CGameComponent_QuestTracker::InstallInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeQuestTracker,
                                   []() -> CGameEntity* { return new (std::nothrow) CGameEntity_QuestTracker; });
}

// Removes the factory again, so the session has none left for the tracker's type.
void CGameComponent_QuestTracker::UninstallFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeQuestTracker, nullptr);
}

CGameEntity_QuestTracker::CGameEntity_QuestTracker() : m_pTracker(new CGameComponent_QuestTracker())
{
    SetEntityType(kEntityTypeQuestTracker);
    AddComponent(m_pTracker);
}

// The tracker has no place in the world, so it reports a default position whatever the quest is
// doing.
void CGameEntity_QuestTracker::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    pOut->nOwnerRole = 0; // the session host
}
