/*
 * Shows how a quest ended: its text, objectives, rewards and experience breakdown, and hands the
 * rewards to the local players. SetResult stores the quest index, a copy of the tracker state and
 * the requesting entity; the experience methods, the drawing and GrantRewards compute from those
 * on demand. Continue starts the camp session and passes GrantRewards on as a callback, while a
 * quest that ends by itself grants and closes inside SetResult. Closing clears the quest and the
 * entity, so a grant has to come before ClearData. Engine-side actions go through the QuestMenus
 * hooks, which are tested for null before use.
 */
#include "ui/hud/MenuQuestResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestMenuShell.h"
#include "ui/hud/QuestPanelDraw.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/player/actions/PersoTutorials.h"

namespace
{
constexpr int32_t kResultTextExperience = 0x10200EA, kResultTextFactor = 0x10200EB, kResultTextPenalty = 0x10200EE;
constexpr int32_t kResultTextTotal = 0x10200EC;
constexpr int32_t kResultStateMenu = 0, kResultStatePlay = 1;
// The item event is sent with this id by hand, whereas the points and quest result records bring
// their own kId.
constexpr uint16_t kResultEventItems = 295;

// Without the hook the state change is simply dropped; the screen works on.
void ResultSetMainGameState(int32_t nState)
{
    if (QuestMenus::GetHooks().pfnSetMainGameState)
        QuestMenus::GetHooks().pfnSetMainGameState(nState);
}
} // namespace

CMenuQuestResults* CMenuQuestResults::Get()
{
    return FindMenu<CMenuQuestResults>(kMenuIndex);
}

CMenuQuestResults::CMenuQuestResults()
{
    // Holds until SetResult copies in a tracker state, which replaces the whole of m_State, this
    // time included.
    m_State.fCompletionTime = -1.0f;
    SetMatrixCount(4);
    // One column of five rows: Continue takes row 0, Close row 1 and the Elite badge row 4.
    SetMatrix(new CGameButtonMatrix(1, 5), 0, true);
    // 2 and 3 hold no button: they scroll and clip the description and the objectives.
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixDescription, false);
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixObjectives, false);
    m_pContinue = new CButtonMenu(1175.0f, 930.0f, int32_t(kLargeFontId), m_aContinueCaption, 200.0f, 50.0f);
    m_pClose = new CButtonMenu(550.0f, 930.0f, int32_t(kLargeFontId), m_aCloseCaption, 200.0f, 50.0f);
    // A nonzero result means the button was not taken. The pointer is then cleared, and the later
    // code tests m_pContinue before touching it.
    if (AddButton(m_pContinue, 0, kCodeContinue, 0, 0) != 0)
        m_pContinue = nullptr;
    if (AddButton(m_pClose, 0, kCodeClose, 0, 1) != 0)
        m_pClose = nullptr;
    // The Elite badge, with its explanation beside it while it is highlighted.
    m_pElite = QuestPanel::MakeEliteBadge();
    if (AddButton(m_pElite, 0, kCodeElite, 0, 4) != 0)
        m_pElite = nullptr;
    // The reward list: one row per reward of the quest, scrolled and cut in its box.
    SetMatrix(new CGameButtonMatrix(1, kRewardEntries), 1, true);
    for (int32_t n = 0; n < kRewardEntries; ++n)
    {
        CButtonListInventory* pEntry = QuestPanel::MakeRewardEntry(n);
        // A row that could not be added leaves a null in its slot, so index n stays the index of
        // the matrix row.
        m_apRewards[n] = AddButton(pEntry, 1, kCodeRewards, 0, n) == 0 ? pEntry : nullptr;
    }
}

void CMenuQuestResults::FillRewardList()
{
    const SQuestRecord* pQuest = Quest();
    // A reward depends on one objective: the predicate answers true only when that objective is
    // done, the same test GrantRewards applies before sending the item. It reads pQuest without
    // testing it, so it may run only when there is a quest.
    QuestPanel::FillRewardList(pQuest, m_apRewards, m_aRewardLabels, GetMatrix(1), [&](int32_t k) {
        return ObjectiveState(pQuest->aRewards[k].nObjective) == kObjectiveDone;
    });
}

const SQuestRecord* CMenuQuestResults::Quest() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The record is looked up again at each call instead of being kept, so only the index has to
    // be reset to drop the quest. A negative index or absent game data gives null, which callers
    // must handle.
    return pData && m_nQuestIndex >= 0 ? pData->GetQuest(m_nQuestIndex) : nullptr;
}

int32_t CMenuQuestResults::ObjectiveState(int32_t nObjective) const
{
    // An index outside the tracker's array reads as state 0, the value for which DrawMain's filter
    // answers false.
    return nObjective >= 0 && nObjective < SQuestTrackerState::kObjectives ? m_State.aObjectives[nObjective].nState : 0;
}

void CMenuQuestResults::SetResult(int32_t nEntityId, int32_t nQuestIndex, int32_t nMode, const SQuestTrackerState& state)
{
    // An index of -1 keeps the quest already set; after ClearData that means no quest at all.
    if (nQuestIndex != -1)
        m_nQuestIndex = nQuestIndex;
    m_nMode = nMode;
    m_State = state;
    m_nRequestEntity = nEntityId;
    m_nResultState = state.nQuestState;
    const SQuestRecord* pQuest = Quest();
    m_nDescriptionLines = pQuest ? QuestMenus::CountRun(pQuest->nSummaryTextId, 1000) : 0;
    LogPrintf("Quest results: quest %d for entity %d, state %d, base experience %d\n", m_nQuestIndex, nEntityId,
              m_nResultState, GetBaseExperience());
    // Such a quest ends without waiting for the player. The entity and result state are stored
    // above because GrantRewards reads them, and OnClosed comes last because it resets the entity
    // to -1, after which a grant does nothing. A failed quest grants nothing here but still
    // closes.
    if (pQuest && pQuest->bAutoEnd)
    {
        GrantRewards();
        CGameMenu::SelectMenu(kMenuCodeBack);
        OnClosed();
        return;
    }
    CopyCaption(m_aContinueCaption, 32,
                CTextTable::GetText(m_nResultState == kStateSucceeded ? kTextContinue : kTextContinueFailed));
    CopyCaption(m_aCloseCaption, 32, CTextTable::GetText(kTextClose));
    if (m_pContinue)
        m_pContinue->SetVisible(nMode == 0);
    // With a pad the cursor starts in the middle of the button to press: 1175 + 200 / 2 = 1275 for
    // Continue, 550 + 200 / 2 = 650 for Close, and 930 + 50 / 2 = 955 for both.
    if (!QuestMenus::IsKeyboardMouse())
        SetCursorPosition(nMode == 0 ? 1275.0f : 650.0f, 955.0f);
    if (m_pElite)
        m_pElite->SetVisible(pQuest && pQuest->bElite);
    FillRewardList();
}

// Adds up the experience of the done objectives, scales it by the loaded level's reward factor and
// drops the fraction. With 100 and 55 done and a factor of 1.5, 155 becomes 232.5 and so 232. A
// result other than success, or no quest, gives 0.
int32_t CMenuQuestResults::GetBaseExperience() const
{
    const SQuestRecord* pQuest = Quest();
    if (m_nResultState != kStateSucceeded || !pQuest)
        return 0;
    int32_t nSum = 0;
    // The count comes from game data, so it is held within both the record's objective array and
    // the tracker's.
    const int32_t nCount = std::clamp(pQuest->nObjectiveCount, 0, std::min(kMaxQuestObjectives, SQuestTrackerState::kObjectives));
    for (int32_t i = 0; i < nCount; ++i)
        if (ObjectiveState(i) == kObjectiveDone)
            nSum += pQuest->aObjectives[i].nExperience;
    return int32_t(QuestMenus::GetRewardFactor(QuestMenus::GetLoadedLevel()) * float(nSum));
}

// The product is taken in 64 bits, so a large base cannot overflow. The percentage is held to
// 0-100, which keeps the result between 0 and the base. The division truncates the deduction: 232
// at 10 percent loses 23, not 23.2, and leaves 209.
int32_t CMenuQuestResults::ApplyPenalty(int32_t nBase, int32_t nPercent)
{
    const int64_t p = std::clamp(nPercent, 0, 100);
    return int32_t(int64_t(nBase) - int64_t(nBase) * p / 100);
}

// Works the percentage back from the two rounded amounts instead of asking for the penalty, so it
// can differ slightly from the one applied: 232 and 209 give about 9.91, which DrawMain prints as
// 9.9%.
float CMenuQuestResults::PenaltyShown(int32_t nBase, int32_t nFinal)
{
    // No base experience shows no penalty (and divides by nothing).
    return nBase == 0 ? 0.0f : (1.0f - float(nFinal) / float(nBase)) * 100.0f;
}

// Both the total on screen and the amount granted come from here, so they share one formula. The
// hook is asked at each call; without it there is no penalty.
int32_t CMenuQuestResults::GetFinalExperience() const
{
    const QuestMenus::SHooks& hooks = QuestMenus::GetHooks();
    return ApplyPenalty(GetBaseExperience(), hooks.pfnGetPenaltyPercent ? hooks.pfnGetPenaltyPercent() : 0);
}

// Runs as a plain callback without an object, so it finds the registered screen itself and reads
// the result held there. It does not mark the result as paid: a repeat is stopped only once
// ClearData has set m_nRequestEntity to -1, so call it once per result.
void CMenuQuestResults::GrantRewards()
{
    CMenuQuestResults* pScreen = Get();
    if (!pScreen || pScreen->m_nRequestEntity == -1 || pScreen->m_nResultState != kStateSucceeded)
        return;
    const SQuestRecord* pQuest = pScreen->Quest();
    if (!pQuest)
        return;
    // The recipients are gathered once, so the same players get the experience, the items, the
    // quest result and the tutorial. Remote players are left out, and with no local player the
    // loops below send nothing.
    std::vector<CPersonnage*> players;
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        if (!player.IsRemote() && player.IsActive() && int32_t(players.size()) < QuestMenus::kMaxLocalPlayers)
            players.push_back(&player);
    });
    const int32_t nExperience = pScreen->GetFinalExperience();
    LogPrintf("Quest results: quest %s grants %d experience to %d players\n", pQuest->szQuestId, nExperience,
              int32_t(players.size()));
    PersoRecords::SPoints points;
    points.nSource = kReasonQuest;
    points.nAmount = nExperience;
    // Each player receives the full amount; it is not divided among them.
    for (CPersonnage* pPlayer : players)
    {
        const NetworkRecord::COutgoing out(points);
        CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), PersoRecords::SPoints::kId, out.List(), true, false);
    }
    for (int32_t r = 0; r < pQuest->nRewardCount && r < kMaxQuestRewards; ++r)
    {
        const SQuestReward& reward = pQuest->aRewards[r];
        // Rewards of objectives left undone are skipped even though the quest as a whole
        // succeeded.
        if (pScreen->ObjectiveState(reward.nObjective) != kObjectiveDone)
            continue;
        SItemTransferEvent items;
        items.nId = reward.nItemId;
        items.nCount = reward.nNumber;
        // The full count goes to each player: a reward of 2 with two local players sends two
        // events of 2.
        for (CPersonnage* pPlayer : players)
        {
            const NetworkRecord::COutgoing out(items);
            CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), kResultEventItems, out.List(), true, false);
        }
    }
    PersoRecords::SQuestResult result;
    // The record's own id is sent here, not the index that m_nQuestIndex holds.
    result.nQuest = pQuest->nId;
    result.nFirst = 0;  // completed, to be reported to its giver
    result.nSecond = 1; // no character save asked
    for (CPersonnage* pPlayer : players)
    {
        const NetworkRecord::COutgoing out(result);
        CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), PersoRecords::SQuestResult::kId, out.List(), true, false);
    }
    for (CPersonnage* pPlayer : players)
    {
        int32_t nTutorial = QuestMenus::kTutorialQuestDone;
        pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, int32_t(sizeof(nTutorial)));
    }
}

bool CMenuQuestResults::IsContinueShown() const
{
    return m_pContinue && m_pContinue->IsVisible();
}

void CMenuQuestResults::Open()
{
    ResultSetMainGameState(kResultStateMenu);
    CGameMenu::Open();
    LogOpen("CMenuQuestResults");
    m_nNextMenu = -1;
    // Scrolling by the negated current offset brings the reward list, the description and the
    // objectives back to their start, so a new result does not open where the last one was left.
    // Matrix 0 holds the fixed buttons and is left alone.
    for (int32_t n = 1; n <= kMatrixObjectives; ++n)
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(n))
            pMatrix->ScrollBy(-pMatrix->GetScrollX(), -pMatrix->GetScrollY());
}

// True when a listed character still in play has this entity as its target and stands closer than
// kThreatRange. The distance includes height and is compared squared, which spares the square
// root; exactly at the range does not count.
bool CMenuQuestResults::IsTargetedNear(int32_t nNetworkId, const float* pPoint3)
{
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter || pCharacter->IsOutOfPlay() || pCharacter->GetTargetId() != nNetworkId)
            continue;
        float v[3];
        pCharacter->GetPosition(v);
        const float dx = v[0] - pPoint3[0], dy = v[1] - pPoint3[1], dz = v[2] - pPoint3[2];
        if (dx * dx + dy * dy + dz * dz < kThreatRange * kThreatRange)
            return true;
    }
    return false;
}

bool CMenuQuestResults::IsLocalPartyThreatened()
{
    bool bThreatened = false;
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        // The walk over the players is not cut short from here, so once a threat is found the
        // remaining players are passed over by this test and cannot overwrite the answer with
        // false.
        if (bThreatened || player.IsRemote() || !player.IsActive() || player.GetNetworkId() < 0)
            return;
        float v[3];
        player.GetPosition(v);
        bThreatened = IsTargetedNear(player.GetNetworkId(), v);
    });
    return bThreatened;
}

// Continue is hidden only while the quest has not ended, the clock is within kThreatWindow of the
// success on either side, and a threat exists. Exactly at the window's edge it shows again. The
// negated comparison also shows it if the time difference is not a number.
bool CMenuQuestResults::ShowsContinue(int32_t nResultState, float fNow, float fSuccessTime, bool bThreatened)
{
    if (nResultState == kQuestStateEnded || !(std::fabs(fNow - fSuccessTime) < kThreatWindow))
        return true;
    return !bThreatened;
}

void CMenuQuestResults::Update(float dt)
{
    // Around the success, the party may not leave while an NPC is on one of them.
    if (m_pContinue && m_nMode == 0)
    {
        const float fNow = GetEngineClockTime();
        // Mirrors the test in ShowsContinue so that the characters are scanned only when the
        // answer matters. Change both together: a narrower window here would report no threat
        // while ShowsContinue still relies on it.
        const bool bInWindow = m_nResultState != kQuestStateEnded && std::fabs(fNow - m_State.fCompletionTime) < kThreatWindow;
        m_pContinue->SetVisible(ShowsContinue(m_nResultState, fNow, m_State.fCompletionTime,
                                              bInWindow && IsLocalPartyThreatened()));
    }
    CGameMenu::Update(dt);
}

void CMenuQuestResults::SelectMenu(int32_t nCode)
{
    // In mode 1 Continue is ignored like any other unknown code; only closing and going back leave
    // the screen. The Elite badge and the reward rows do not close it.
    if (m_nMode == 1 || nCode != kCodeContinue)
    {
        if (nCode == kCodeClose || nCode == kMenuCodeBack)
            CGameMenu::SelectMenu(nCode);
        else if (nCode == kCodeElite)
            ResetMatrices();
        return;
    }
    // The session started below is the camp's, so in the camp itself Continue leads nowhere and
    // the screen stays open.
    if (QuestMenus::GetLevelKind() == e_LevelKind_Camp)
    {
        ResetMatrices();
        return;
    }
    const QuestMenus::SHooks& hooks = QuestMenus::GetHooks();
    const bool bStarted = hooks.pfnStartQuestSession &&
                          hooks.pfnStartQuestSession(QuestMenus::kCampOwner, uint32_t(CRaidInfo::GetCampQuestId()), -1, -1);
    // The rewards are not sent here: GrantRewards goes along as a callback, so this screen must
    // still hold its result when the callback runs.
    if (bStarted && hooks.pfnShowConnection)
        hooks.pfnShowConnection(CRaidInfo::Get().GetCurrentRaidId(), &GrantRewards);
    CGameMenu::SelectMenu(kCodeContinue);
    // Reads m_nQuestIndex after the base class has handled the code, so it depends on ClearData
    // not having run by then.
    if (hooks.pfnAddCompletedQuest)
        hooks.pfnAddCompletedQuest(m_nQuestIndex);
}

void CMenuQuestResults::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuQuestResults::OnClosed()
{
    CGameMenu::OnClosed();
    // Undoes the menu state set by Open. SetResult also comes through here directly for a quest
    // that ends by itself.
    ResultSetMainGameState(kResultStatePlay);
    ClearData();
}

void CMenuQuestResults::ClearData()
{
    // These values make the screen inert: no quest to draw or count, a mode in which Continue does
    // nothing, and no entity to grant for. The copied tracker state stays, but without a quest the
    // base experience is 0.
    m_nQuestIndex = -1;
    m_nMode = 1;
    m_nRequestEntity = -1;
}

void CMenuQuestResults::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    const SQuestRecord* pQuest = Quest();
    if (!pQuest)
    {
        CGameMenu::DrawMain();
        return;
    }
    const float fRewardsWidth = pQuest->nRewardCount > 0 ? 440.0f : QuestPanel::kBoxWidth;
    QuestPanel::DrawFrame(fAlpha, fRewardsWidth);
    QuestPanel::PlaceEliteBadge(m_pElite, fRewardsWidth); // in the rewards box's bottom-right corner
    DrawButtonPrompt(QuestPanel::kPanelX, QuestPanel::kPanelY, pQuest->nTitleTextId, true, -1);
    QuestPanel::DrawDescription(pQuest->nSummaryTextId, m_nDescriptionLines, fAlpha, GetMatrix(kMatrixDescription));
    const int32_t nObjectives = std::clamp(pQuest->nObjectiveCount, 0, SQuestTrackerState::kObjectives);
    QuestPanel::DrawObjectives(
        *pQuest, nObjectives, QuestPanel::kObjectivesY + 45.0f, fAlpha, [this](int32_t i) { return ObjectiveState(i) != 0; },
        [&](int32_t i, float y) {
            // A Possess objective's held counts: one byte per item entry of the tracker's counters.
            return QuestPanel::DrawObjectiveLine(pQuest->aObjectives[i], 560.0f, y, fAlpha, ObjectiveState(i),
                                                 m_State.aObjectives[i].aCounters);
        },
        GetMatrix(kMatrixObjectives));
    // Both amounts are computed once per frame, so the base, penalty and total lines agree with
    // each other even if the penalty hook's answer changes.
    const int32_t nBase = GetBaseExperience(), nFinal = GetFinalExperience();
    char szValue[32];
    std::snprintf(szValue, sizeof(szValue), " %d", nBase);
    QuestPanel::DrawValueLine(540.0f, 680.0f, kResultTextExperience, szValue, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %0.1f", double(QuestMenus::GetRewardFactor(QuestMenus::GetLoadedLevel())));
    QuestPanel::DrawValueLine(540.0f, 715.0f, kResultTextFactor, szValue, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %0.1f%%", double(PenaltyShown(nBase, nFinal)));
    QuestPanel::DrawValueLine(540.0f, 750.0f, kResultTextPenalty, szValue, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %d", nFinal);
    QuestPanel::DrawValueLine(540.0f, 785.0f, kResultTextTotal, szValue, fAlpha);
    // The base class draws after the panel, so what it draws lands on top of the frame; the pad
    // hint follows last.
    CGameMenu::DrawMain();
    if (!QuestMenus::IsKeyboardMouse())
        DrawTitle(QuestPanel::kPanelX, QuestPanel::kPanelY, QuestPanel::kPanelWidth, QuestPanel::kPanelHeight,
                  kTextPadHint, 2);
}
