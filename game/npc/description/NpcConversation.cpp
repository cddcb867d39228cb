// The conversation of a talking NPC (CGameComponent_Talk): what it says, the quests it offers and hands
// back, through the shell's quest screens. Runs on the peer of the talking player; main thread.
//
//   [begin]     BeginConversation: the player, the turn, a quest handed in or a line
//   [lines]     ChooseTalkText, CollectEligibleTexts
//   [update]    the talk icon and the states 1-5
//   [network]   events 254, 280/279, 314, 318
#include "engine/foundation/debug/Log.h"
#include "game/data/database/StringId.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/Conditions.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/level/RaidInfo.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kIconColour = 0xFFFFFF;
constexpr int32_t kKindDefault = 0;
constexpr int32_t kKindQuestOver = 1;
constexpr int32_t kKindQuest = 2;
// Tested in two ways: a quest is handed in when its state equals this value, while quest-over
// lines accept this state and higher ones.
constexpr int32_t kQuestStarted = 1;

// 280 and 279: a point.
struct SPointEvent
{
    // The size on the wire: three floats of four bytes.
    static constexpr int32_t kBytes = 12;
    float afPoint[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afPoint); }
    void Write(std::vector<uint8_t>& out) const
    {
        for (float f : afPoint)
            NetworkRecord::Put(out, f);
    }
};

// 314: the quest id.
struct SQuestIdEvent
{
    static constexpr int32_t kBytes = 4;
    int32_t nQuestId = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nQuestId); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nQuestId); }
};

// 318: two unused ints, then the NPC description's id.
struct STalkedEvent
{
    static constexpr int32_t kBytes = 12;
    int32_t nUnused = 0;
    int32_t nUnused2 = 0;
    int32_t nNpcId = -1;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, nUnused), NetworkRecord::Get(in, nUnused2), NetworkRecord::Get(in, nNpcId);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nUnused), NetworkRecord::Put(out, nUnused2), NetworkRecord::Put(out, nNpcId);
    }
};

const CPersonnage* AsCharacter(CGameEntity* pPlayer)
{
    // Gives null without session players or without an entity, so callers pass a possibly null
    // character on to the condition code.
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers && pPlayer ? pPlayers->AsPlayer(pPlayer) : nullptr;
}

int32_t QuestState(CGameEntity* pPlayer, uint32_t nQuestId)
{
    // Without a condition world the state is 0, which is below kQuestStarted, so no quest counts
    // as started.
    const IConditionWorld* pWorld = GetConditionWorld();
    return pWorld ? pWorld->GetQuestState(AsCharacter(pPlayer), nQuestId) : 0;
}

// A quest that is done at once when chosen: a video.
bool IsVideoQuest(const SQuestRecord& quest)
{
    // The count is tested first, so the first objective's kind is not consulted for a quest
    // without objectives.
    return quest.nObjectiveCount > 0 && quest.aObjectives[0].nKind == e_QuestVideo;
}
} // namespace

// ---- [begin] -------------------------------------------------------------------------------------------

int32_t CGameComponent_Talk::DescriptionIndex() const
{
    // NPC entity types are numbered from kEntityTypeNpcFirst in the order of the descriptions, so
    // the difference is the index into the description table. It is -1 without an entity.
    const CGameEntity* pEntity = GetEntity();
    return pEntity ? pEntity->GetEntityType() - kEntityTypeNpcFirst : -1;
}

uint32_t CGameComponent_Talk::DescriptionId() const
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcDescription* pDescription = pTable ? pTable->GetDescription(DescriptionIndex()) : nullptr;
    // The fallback has all bits set, so it becomes -1 when UpdateConversation casts it to a signed
    // value for the tracker.
    return pDescription ? uint32_t(pDescription->nId) : 0xFFFFFFFFu;
}

CGameEntity* CGameComponent_Talk::TalkingPlayer() const
{
    // The player is kept as a network id and looked up on each call, so a player who has left
    // shows up as null and not as a stale pointer.
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && m_nPlayer >= 0 ? pManager->FindByNetworkId(m_nPlayer) : nullptr;
}

void CGameComponent_Talk::BeginConversation(int32_t nPlayer)
{
    // Stored before the lookup because TalkingPlayer reads it. If the lookup fails,
    // EndConversation still sends the over event to this id and then clears it.
    m_nPlayer = nPlayer;
    CGameEntity* pPlayer = TalkingPlayer();
    if (!pPlayer || !GetEntity())
    {
        EndConversation();
        return;
    }
    // The quest screens take the talking player's controller.
    if (const ISessionPlayers* pPlayers = GetSessionPlayers())
        if (const CPersonnage* pCharacter = pPlayers->AsPlayer(pPlayer))
            if (const int32_t nPad = pPlayers->GetPad(pCharacter); nPad >= 0)
                CGameSession::GetShell().SetMenusController(nPad);
    // The player's position goes out as an event addressed to this NPC. Each receiving CDraw
    // passes it to Face, which acts on the peer that simulates the character.
    if (m_Params.bLookAt)
    {
        SEntityPosition at;
        pPlayer->GetPosition(&at);
        SPointEvent face;
        face.afPoint[0] = at.x, face.afPoint[1] = at.y, face.afPoint[2] = at.z;
        const NetworkRecord::COutgoing out(face);
        CGameEntity::SendNetworkEvent(GetEntity()->GetNetworkId(), kEventFace, out.List(), true, false);
    }
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    if (const SNpcDescription* pDescription = pTable ? pTable->GetDescription(DescriptionIndex()) : nullptr)
        CGameSession::GetShell().AddNpcMet(HashStringId(pDescription->sName.c_str()));

    // A quest of this NPC that the player has started is handed in.
    const CGameDataXML* pData = CGameDataXML::Get();
    // The range covers consecutive quest indices: with nFirst 10 and nCount 3, the loop looks at
    // 10, 11 and 12. The first started quest wins and ends the search, so one conversation hands
    // in at most one quest and skips the NPC's own lines.
    SQuestRange range;
    if (pData)
        pData->GetGiverQuests(range, DescriptionId());
    for (int32_t i = 0; pData && i < range.nCount; ++i)
    {
        const SQuestRecord* pQuest = pData->GetQuest(range.nFirst + i);
        if (pQuest && QuestState(pPlayer, pQuest->nId) == kQuestStarted)
        {
            // m_nQuest holds the index in the game data, not the quest id. UpdateConversation
            // needs it to complete the quest once the speech screen has closed.
            m_nQuest = range.nFirst + i;
            OpenScreen(kMenuQuestSpeech, pQuest->nEndTextId, -1);
            m_nState = e_TalkHandIn;
            return;
        }
    }
    ChooseTalkText();
}

void CGameComponent_Talk::EndConversation()
{
    // The event must go out before m_nPlayer is cleared, since that id is its address. With no
    // player set, the call just returns the state to idle.
    if (m_nPlayer >= 0)
    {
        Network::PackList none;
        CGameEntity::SendNetworkEvent(m_nPlayer, kEventOver, &none, true, false);
    }
    m_nState = e_TalkIdle;
    m_nPlayer = -1;
}

void CGameComponent_Talk::Abort()
{
    // The state tells which screen is open: the line, offer and hand-in steps all use the speech
    // screen. It is therefore read before it is reset, and the reset keeps the next update from
    // taking the closed screen for an answer. Unlike EndConversation, this sends no over event and
    // leaves m_nPlayer set.
    CGameSession::GetShell().CloseQuestScreen(m_nState == e_TalkSelection  ? kMenuQuestSelection
                                              : m_nState == e_TalkBriefing ? kMenuQuestSummary
                                                                           : kMenuQuestSpeech);
    m_nState = e_TalkIdle;
}

void CGameComponent_Talk::OpenScreen(int32_t nMenu, int32_t nTextId, int32_t nQuestIndex)
{
    SQuestScreenRequest request;
    request.nMenu = nMenu;
    request.nTextId = nTextId;
    request.nNpcDescription = DescriptionIndex();
    request.nQuestIndex = nQuestIndex;
    request.pPlayer = TalkingPlayer();
    request.pPartner = GetEntity();
    CGameSession::GetShell().OpenQuestScreen(request);
}

// ---- [lines] -------------------------------------------------------------------------------------------

bool CGameComponent_Talk::CollectEligibleTexts(int32_t nGroup, std::vector<std::pair<int32_t, int32_t>>& candidates) const
{
    // Appends the group's eligible texts as pairs of group and slot, and returns true when one
    // text has displaced all other candidates. The slot is the position within group.texts, not
    // the text index, because ChooseTalkText removes a said-once line by its slot. The caller must
    // pass a valid group index.
    const STalkGroup& group = m_Params.groups[size_t(nGroup)];
    const CPersonnage* pPlayer = AsCharacter(TalkingPlayer());
    for (size_t n = 0; n < group.texts.size(); ++n)
    {
        const int32_t nText = group.texts[n];
        if (nText < 0 || nText >= int32_t(m_Params.texts.size()))
            continue;
        const STalkText& text = m_Params.texts[size_t(nText)];
        bool bHolds = true;
        // All conditions must hold, and a text without conditions is eligible. The bound of 5 is
        // the size of aConditions and protects the read if the count is larger.
        for (int32_t c = 0; c < text.nConditionCount && c < 5 && bHolds; ++c)
            bHolds = text.aConditions[c].Evaluate(pPlayer);
        if (!bHolds)
            continue;
        // A blocking text or a said-once text not yet spoken takes over at once. The assign also
        // drops candidates from earlier groups, and later texts of this group are not looked at.
        if (text.bBlockQuests || text.bOnlyOnce == e_OnlyOnceNotSaid)
        {
            candidates.assign(1, {nGroup, int32_t(n)});
            return true;
        }
        candidates.emplace_back(nGroup, int32_t(n));
    }
    return false;
}

// Picks the line to speak and decides what follows it. The state is e_TalkLine on every way out,
// even when no screen was opened; the next update then finds the speech screen closed and moves on
// to m_nAfterSpeech.
void CGameComponent_Talk::ChooseTalkText()
{
    m_nState = e_TalkLine;
    m_nAfterSpeech = e_TalkSelection;
    if (m_Params.texts.empty())
        return; // the selection opens after the empty speech step
    std::vector<std::pair<int32_t, int32_t>> candidates;
    const int32_t nGroups = int32_t(m_Params.groups.size());
    const int32_t nCurrentQuest = CRaidInfo::Get().GetQuestHistory().nBefore;
    // In the camp the default lines are collected first and then those of one quest-over group. On
    // any other quest, just the lines tied to that quest are considered.
    if (nCurrentQuest == CRaidInfo::GetCampQuestId())
    {
        bool bAlone = false;
        for (int32_t g = 0; g < nGroups && !bAlone; ++g)
            if (m_Params.groups[size_t(g)].nKind == kKindDefault)
                bAlone = CollectEligibleTexts(g, candidates);
        // The quest-over lines of the quests the player has started, the latest first.
        CGameEntity* pPlayer = TalkingPlayer();
        // Groups are walked from the back, and the first one to add a candidate ends the walk. The
        // size comparison is needed because the default lines may already be in the list.
        for (int32_t g = nGroups - 1; g >= 0 && !bAlone; --g)
        {
            const STalkGroup& group = m_Params.groups[size_t(g)];
            if (group.nKind != kKindQuestOver || QuestState(pPlayer, uint32_t(group.nQuestId)) < kQuestStarted)
                continue;
            const size_t nBefore = candidates.size();
            bAlone = CollectEligibleTexts(g, candidates);
            if (bAlone || candidates.size() > nBefore)
                break;
        }
    }
    else
    {
        for (int32_t g = 0; g < nGroups; ++g)
        {
            const STalkGroup& group = m_Params.groups[size_t(g)];
            if (group.nKind != kKindQuest || group.nQuestId != nCurrentQuest)
                continue;
            const size_t nBefore = candidates.size();
            if (CollectEligibleTexts(g, candidates) || candidates.size() > nBefore)
                break;
        }
    }
    if (candidates.empty())
    {
        // With texts present but none eligible, the selection opens only if this NPC gives quests;
        // otherwise the conversation ends on the next update.
        SQuestRange range;
        if (const CGameDataXML* pData = CGameDataXML::Get())
            pData->GetGiverQuests(range, DescriptionId());
        m_nAfterSpeech = range.nCount > 0 ? e_TalkSelection : e_TalkIdle;
        return;
    }
    // The last candidate is spoken, so a quest-over line beats the default ones: with (0,0), (0,1)
    // and (3,0) collected, group 3 slot 0 is chosen.
    const auto [nGroup, nSlot] = candidates.back();
    STalkGroup& group = m_Params.groups[size_t(nGroup)];
    STalkText& text = m_Params.texts[size_t(group.texts[size_t(nSlot)])];
    OpenScreen(kMenuQuestSpeech, text.nTextId, -1);
    if (text.bOnlyOnce == e_OnlyOnceNotSaid)
    {
        // Said once: it leaves its group (the group's last text takes its place).
        group.texts[size_t(nSlot)] = group.texts.back();
        // With texts {4, 7, 9} and slot 0 the group becomes {9, 7}. The text itself stays in
        // m_Params.texts, so the indices held by other groups remain valid.
        group.texts.pop_back();
        text.bOnlyOnce = e_OnlyOnceSaid;
    }
    // A blocking text ends the conversation after the line, and the quest selection is not
    // offered.
    m_nAfterSpeech = text.bBlockQuests ? e_TalkIdle : e_TalkSelection;
}

// ---- [update] ------------------------------------------------------------------------------------------

void CGameComponent_Talk::UpdateConversation()
{
    // Called from the draw half's Update. Each waiting step polls its screen and returns while it
    // is open; once it has closed, the step acts once and changes the state.
    CGameEntity* pEntity = GetEntity();
    if (!pEntity)
        return;
    // Emitted before the idle test, so the icon also shows while nobody is talking to the NPC.
    if (!m_Params.texts.empty())
    {
        SEntityPosition at;
        pEntity->GetPosition(&at);
        GetLevelEffects().EmitSprite(kIconSize, kIconColour, kIconAlpha, SVec3(at.x, at.y + kIconHeight, at.z),
                                     kIconTexture);
    }
    if (m_nState == e_TalkIdle)
        return;
    CGameEntity* pPlayer = TalkingPlayer();
    // Checked before any step, so the cases below can rely on a present, active player.
    if (!pPlayer || !pPlayer->IsActive())
    {
        LogPrintf("NPC talk %d: the talking player %d went, the conversation ends\n", pEntity->GetNetworkId(), m_nPlayer);
        EndConversation();
        return;
    }
    const ISessionShell& shell = CGameSession::GetShell();
    const CGameDataXML* pData = CGameDataXML::Get();
    // m_nQuest may be left over from earlier in the line and selection steps, which don't use
    // pQuest. The offer, briefing and hand-in steps are entered after it has been set.
    const SQuestRecord* pQuest = pData ? pData->GetQuest(m_nQuest) : nullptr;
    switch (m_nState)
    {
    case e_TalkLine:
        if (shell.IsQuestScreenOpen(kMenuQuestSpeech))
            return;
        // Sent once per conversation that reaches this step, because both branches below leave
        // e_TalkLine and coming back to the selection doesn't return here.
        SendToTracker(kEventTalked, int32_t(DescriptionId()));
        if (m_nAfterSpeech == e_TalkSelection)
        {
            OpenScreen(kMenuQuestSelection, -1, -1);
            m_nState = e_TalkSelection;
        }
        else
            EndConversation();
        return;
    case e_TalkSelection:
        if (!shell.IsQuestScreenOpen(kMenuQuestSelection))
            TakeChosenQuest();
        return;
    case e_TalkOffer:
        if (shell.IsQuestScreenOpen(kMenuQuestSpeech))
            return;
        // A summary id of -1 means the quest has no briefing; it then counts as taken here, and
        // the tracker is told directly.
        if (pQuest && pQuest->nSummaryTextId != -1)
        {
            OpenScreen(kMenuQuestSummary, pQuest->nSummaryTextId, m_nQuest);
            m_nState = e_TalkBriefing;
            return;
        }
        if (pQuest)
            SendToTracker(kEventQuestTaken, int32_t(pQuest->nId));
        EndConversation();
        return;
    case e_TalkBriefing:
        if (shell.IsQuestScreenOpen(kMenuQuestSummary))
            return;
        // Going back reopens the selection without telling the tracker, so the player can choose
        // again.
        if (shell.GetQuestScreenResult(kMenuQuestSummary) == kBriefingBack)
        {
            OpenScreen(kMenuQuestSelection, -1, -1);
            m_nState = e_TalkSelection;
        }
        else
            EndConversation(); // the briefing screen hands the quest on
        return;
    case e_TalkHandIn:
        if (shell.IsQuestScreenOpen(kMenuQuestSpeech))
            return;
        if (pQuest)
            CGameSession::GetShell().CompleteQuestForPlayer(pPlayer, pQuest->nId, true);
        EndConversation();
        return;
    default:
        EndConversation();
        return;
    }
}

void CGameComponent_Talk::TakeChosenQuest()
{
    ISessionShell& shell = CGameSession::GetShell();
    // The result is a quest index. A negative one, or one the game data has no quest for, ends the
    // conversation.
    const int32_t nChosen = shell.GetQuestScreenResult(kMenuQuestSelection);
    const CGameDataXML* pData = CGameDataXML::Get();
    const SQuestRecord* pQuest = pData && nChosen >= 0 ? pData->GetQuest(nChosen) : nullptr;
    if (!pQuest)
    {
        EndConversation();
        return;
    }
    m_nQuest = nChosen;
    if (IsVideoQuest(*pQuest))
    {
        // Done at once, and the selection again.
        shell.CompleteQuestForPlayer(TalkingPlayer(), pQuest->nId, false);
        OpenScreen(kMenuQuestSelection, -1, -1);
        m_nState = e_TalkSelection;
        // A video kind of -1 starts no transition. Either way the state is the selection again, so
        // the next updates wait for the newly opened screen.
        if (pQuest->nVideoKind != -1)
            shell.StartTransition(pQuest->nVideoKind);
        return;
    }
    // The start speech comes first; the quest is taken or briefed once this screen has closed and
    // the offer step runs.
    OpenScreen(kMenuQuestSpeech, pQuest->nStartTextId, m_nQuest);
    m_nState = e_TalkOffer;
}

// ---- [network] -----------------------------------------------------------------------------------------

void CGameComponent_Talk::SendToTracker(uint16_t nEvent, int32_t nValue)
{
    // Finds the tracker by entity type and drops the event when there is none. The payload depends
    // on the event: kEventTalked sends 12 bytes with the value in the last four, while any other
    // event sends the value alone in 4 bytes.
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return;
    if (nEvent == kEventTalked)
    {
        STalkedEvent talked;
        talked.nNpcId = nValue;
        const NetworkRecord::COutgoing out(talked);
        CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), nEvent, out.List(), true, false);
        return;
    }
    SQuestIdEvent quest;
    quest.nQuestId = nValue;
    const NetworkRecord::COutgoing out(quest);
    CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), nEvent, out.List(), true, false);
}

void CGameComponent_Talk::Face(const void* pData, int32_t nLength, bool bPlace)
{
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity());
    // Position and direction are set just on the peer that simulates the character; other peers
    // ignore the event.
    if (!pCharacter || !pCharacter->IsSimulatedHere())
        return;
    SPointEvent point;
    if (!NetworkRecord::ReadExact(pData, nLength, point, "NPC talk", bPlace ? kEventPlace : kEventFace))
        return;
    // One NaN or infinite coordinate discards the whole event. This runs before SetPosition, since
    // such a value would otherwise reach the position and, through the normalisation, the
    // direction.
    for (float f : point.afPoint)
        if (!std::isfinite(f))
            return;
    if (bPlace)
        pCharacter->SetPosition(point.afPoint, true);
    // Read after the possible move, so the direction starts from where the character now stands.
    float afAt[3];
    pCharacter->GetPosition(afAt);
    float afDirection[3] = {point.afPoint[0] - afAt[0], point.afPoint[1] - afAt[1], point.afPoint[2] - afAt[2]};
    const float fLength = std::sqrt(afDirection[0] * afDirection[0] + afDirection[1] * afDirection[1] +
                                    afDirection[2] * afDirection[2]);
    // For a character at the origin and the point (3, 0, 4) the length is 5 and the direction
    // (0.6, 0, 0.8). When the point and the position coincide the length is 0, and dividing by it
    // would give NaN.
    if (fLength > 0.0f)
        for (float& f : afDirection)
            f /= fLength;
    pCharacter->SetDirection(afDirection);
}
