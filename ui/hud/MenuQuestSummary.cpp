/*
 * Briefs the player on one quest and turns the answer into a new raid, a joined raid or a camp
 * attack. SetQuest fixes the quest index, the mode and the levels, and the other methods look the
 * record up again through Quest. Each Update sets the launch button and the join rows before the
 * base class runs; SelectMenu then acts on those rows and on the raid level that DrawMain shows.
 * The camp attack is sent only in OnClosed, which needs the launch code as the closing code and
 * the quest index before ClearData drops it.
 */
#include "ui/hud/MenuQuestSummary.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/EventRecord.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/QuestRecords.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestPanelDraw.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
constexpr int32_t kBriefTextLevelPlayer = 0x10200E9, kBriefTextLevelRaid = 0x102004B;
constexpr int32_t kBriefTextExperience = 0x10200EA, kBriefTextFactor = 0x10200EB, kBriefTextTotal = 0x10200EC;
constexpr int32_t kBriefTextJoinHeader = 0x1022FFF;
constexpr uint32_t kBriefLabelColour = 0x79671Cu, kBriefValueColour = 0xF2CF39u;

void BriefSetCaption(GlyphCode* pOut, int32_t nCapacity, int32_t nTextId)
{
    CopyCaption(pOut, nCapacity, CTextTable::GetText(nTextId));
}

bool BriefLocalHasRight(int32_t nRight)
{
    return Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), nRight);
}
} // namespace

CMenuQuestSummary* CMenuQuestSummary::Get()
{
    return FindMenu<CMenuQuestSummary>(kMenuIndex);
}

CMenuQuestSummary::CMenuQuestSummary()
{
    // Matrix 0 holds the commands, 1 the join rows and 2 the rewards. SetQuest, Open and DrawMain
    // fetch matrices by number, so the numbering must hold.
    SetMatrixCount(5);
    SetMatrix(new CGameButtonMatrix(1, 6), 0, true);
    SetMatrix(new CGameButtonMatrix(1, kMaxJoins), 1, true);
    // 3 and 4 hold no button: they scroll and clip the description and the objectives.
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixDescription, false);
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixObjectives, false);
    TextToGlyphs(m_aRaiseCaption, ">", 4);
    TextToGlyphs(m_aLowerCaption, "<", 4);
    m_pLaunch = new CButtonMenu(1175.0f, 930.0f, int32_t(kLargeFontId), m_aLaunchCaption, 200.0f, 50.0f);
    m_pBack = new CButtonMenu(550.0f, 930.0f, int32_t(kLargeFontId), m_aBackCaption, 200.0f, 50.0f);
    m_pRaise = new CButtonMenu(285.0f, 255.0f, int32_t(kLargeFontId), m_aRaiseCaption, 162.0f, 50.0f);
    m_pLower = new CButtonMenu(70.0f, 255.0f, int32_t(kLargeFontId), m_aLowerCaption, 162.0f, 50.0f);
    if (AddButton(m_pLaunch, 0, kCodeLaunch, 0, 0) != 0)
        m_pLaunch = nullptr;
    if (AddButton(m_pBack, 0, kCodeBack, 0, 1) != 0)
        m_pBack = nullptr;
    if (AddButton(m_pRaise, 0, kCodeRaise, 0, 3) != 0)
        m_pRaise = nullptr;
    if (AddButton(m_pLower, 0, kCodeLower, 0, 4) != 0)
        m_pLower = nullptr;
    // The launch button's warning for a player without the challenge right (linked while it applies).
    if (m_pLaunch)
        m_pRightsWarning = std::make_unique<CGamePopUp>(kTextNoChallengeRight, kRightsWarningColour,
                                                        int32_t(kDefaultFontId), 22.0f, m_pLaunch, 0xFF000000u,
                                                        CEIHM_ButtonPopUp::e_PopUpSide_Right);
    // The Elite badge, with its explanation beside it while it is highlighted.
    m_pElite = QuestPanel::MakeEliteBadge();
    if (AddButton(m_pElite, 0, kCodeElite, 0, 5) != 0)
        m_pElite = nullptr;
    // The reward list: one row per reward of the quest, scrolled and cut in its box.
    SetMatrix(new CGameButtonMatrix(1, QuestPanel::kRewardEntries), 2, true);
    for (int32_t n = 0; n < QuestPanel::kRewardEntries; ++n)
    {
        CButtonListInventory* pEntry = QuestPanel::MakeRewardEntry(n);
        m_apRewards[n] = AddButton(pEntry, 2, kCodeRewards, 0, n) == 0 ? pEntry : nullptr;
    }
    for (int32_t i = 0; i < kMaxJoins; ++i)
    {
        auto* pJoin = new CButtonMenu(1470.0f, 225.0f + 70.0f * float(i), int32_t(kLargeFontId), m_aJoinNames[i],
                                      360.0f, 60.0f);
        // A row starts hidden and without an owner; only RefreshJoinList shows it. Its code
        // kCodeJoin + i, name buffer, owner and level all share the index i.
        pJoin->SetVisible(false);
        m_apJoins[i] = AddButton(pJoin, 1, kCodeJoin + i, 0, i) == 0 ? pJoin : nullptr;
        m_anJoinOwners[i] = -1;
    }
}

// Looks the record up at each call, so it follows SetQuest and ClearData at once. Null means no
// game data, a negative index or a quest the data does not give, and callers must test for it.
const SQuestRecord* CMenuQuestSummary::Quest() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && m_nQuestIndex >= 0 ? pData->GetQuest(m_nQuestIndex) : nullptr;
}

// Mode 0 offers launch and back. In another mode the launch button is captioned as the close
// button and back is hidden.
void CMenuQuestSummary::SetQuest(int32_t nQuestIndex, int32_t nMode, CGameEntity* pPlayer)
{
    m_nQuestIndex = nQuestIndex;
    m_nMode = nMode;
    BriefSetCaption(m_aLaunchCaption, 32, nMode == 0 ? kTextLaunch : kTextClose);
    BriefSetCaption(m_aBackCaption, 32, kTextBack);
    if (m_pLaunch)
    {
        m_pLaunch->SetVisible(true);
        // On a pad the pointer starts in the middle of the launch button, 1175 + 200 / 2 = 1275
        // and 930 + 50 / 2 = 955, so it must follow the position and size given in the
        // constructor.
        if (!QuestMenus::IsKeyboardMouse())
            SetCursorPosition(1175.0f + 100.0f, 930.0f + 25.0f);
    }
    if (m_pBack)
        m_pBack->SetVisible(nMode == 0);
    const SQuestRecord* pQuest = Quest();
    m_nDescriptionLines = pQuest ? QuestMenus::CountRun(pQuest->nSummaryTextId, 1000) : 0;
    m_nPlayerLevel = QuestMenus::AskPlayerLevel(pPlayer);
    // The level can be chosen only for a raid still to be launched. In mode 1, or for a camp
    // attack, the raid level is that of the loaded level and the arrows are hidden; otherwise the
    // choice starts from the player's own level.
    m_bLevelChoice = !(nMode == 1 || (pQuest && QuestMenus::IsCampAttack(*pQuest)));
    m_nRaidLevel = m_bLevelChoice ? m_nPlayerLevel : QuestMenus::GetLoadedLevel();
    if (m_pRaise)
        m_pRaise->SetVisible(m_bLevelChoice);
    if (m_pLower)
        m_pLower->SetVisible(m_bLevelChoice);
    m_nMinLevel = pQuest ? QuestMenus::GetMinLevel(*pQuest) : 1;
    if (m_pElite)
        m_pElite->SetVisible(pQuest && pQuest->bElite);
    QuestPanel::FillRewardList(pQuest, m_apRewards, m_aRewardLabels, GetMatrix(2), [](int32_t) { return true; });
    LogPrintf("Quest briefing: quest %d, mode %d, player level %d, raid level %d\n", nQuestIndex, nMode, m_nPlayerLevel,
              m_nRaidLevel);
}

int32_t CMenuQuestSummary::GetJoinCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxJoins; ++i)
        n += m_apJoins[i] && m_apJoins[i]->IsVisible() ? 1 : 0;
    return n;
}

// Rebuilds the rows at each Update. All are hidden and their owners set to -1 first, so a raid
// that has ended or filled up disappears, and the early return leaves no row behind. Raid i uses
// row i: one that is left out leaves a gap, and the later ones do not move up.
void CMenuQuestSummary::RefreshJoinList()
{
    for (int32_t i = 0; i < kMaxJoins; ++i)
    {
        m_anJoinOwners[i] = -1;
        if (m_apJoins[i])
            m_apJoins[i]->SetVisible(false);
    }
    const SQuestRecord* pQuest = Quest();
    const QuestMenus::SHooks& hooks = QuestMenus::GetHooks();
    if (!pQuest || QuestMenus::GetLevelKind() != e_LevelKind_Camp || !hooks.pfnGetRaidsOnQuest)
        return;
    QuestMenus::SRaidOnQuest aRaids[kMaxJoins];
    // The hook's answer is clamped before it bounds the loop: a negative one lists nothing, and
    // one above kMaxJoins cannot run past aRaids.
    const int32_t nCount = std::clamp(hooks.pfnGetRaidsOnQuest(pQuest->nId, aRaids, kMaxJoins), 0, kMaxJoins);
    for (int32_t i = 0; i < nCount; ++i)
    {
        const QuestMenus::SRaidOnQuest& raid = aRaids[i];
        // A peer not in the game, or a session that has no room left, is not offered.
        if (raid.nOwner == 254 || raid.nPlayers >= raid.nMaxPlayers || !m_apJoins[i])
            continue;
        // The precision limits the read to one byte less than the field, so a name that fills its
        // field without a terminator still ends properly.
        char szName[sizeof(raid.szName)];
        std::snprintf(szName, sizeof(szName), "%.*s", int(sizeof(raid.szName) - 1), raid.szName);
        TextToGlyphs(m_aJoinNames[i], szName, 64);
        m_anJoinOwners[i] = raid.nOwner;
        m_anJoinLevels[i] = raid.nLevel;
        m_apJoins[i]->SetVisible(true);
    }
}

void CMenuQuestSummary::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuQuestSummary");
    m_nNextMenu = -1;
    // Only Open lifts the block: once UpdateLaunch has set it, the challenge stays refused until
    // the screen is opened again, even if the camp recovers meanwhile.
    m_bChallengeBlocked = false;
    for (int32_t n = kMatrixDescription; n <= kMatrixObjectives; ++n)
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(n))
            pMatrix->ScrollBy(-pMatrix->GetScrollX(), -pMatrix->GetScrollY());
}

// Decides whether the launch button shows and whether it carries the rights warning. It uses
// m_pLaunch without a test, so the caller must make sure that the button exists.
void CMenuQuestSummary::UpdateLaunch(const SQuestRecord* pQuest)
{
    const bool bChallenge = pQuest && QuestMenus::IsCampAttack(*pQuest);
    if (!m_bChallengeBlocked && bChallenge)
    {
        // An attack under way, or a camp at half its buildings' life or below, takes no challenge.
        const CCampManager* pCamp = CCampManager::Get();
        if (pCamp && pCamp->GetCampState() != 0)
            m_bChallengeBlocked = true;
        else if (SCampLifeFigures::Compute().fRatio <= kChallengeLifeLimit)
            m_bChallengeBlocked = true;
    }
    m_pLaunch->SetVisible(pQuest != nullptr && !m_bChallengeBlocked);
    // A missing right does not hide the button: it stays visible with its warning, and SelectMenu
    // refuses the press. A blocked challenge hides the button, so it gets no warning.
    const bool bWarn = !m_bChallengeBlocked && bChallenge && !BriefLocalHasRight(Network::kRightTriggerChallenges);
    // The pop-up has one holder at a time: m_pRightsWarning while it is unlinked, the button while
    // the warning applies. Both branches check who holds it, so repeated updates with the same
    // answer change nothing.
    if (bWarn && m_pRightsWarning)
        m_pLaunch->LinkPartner(m_pRightsWarning.release());
    else if (!bWarn && !m_pRightsWarning && m_pLaunch->GetPopUp())
        m_pRightsWarning = m_pLaunch->ReleasePartner();
}

bool CMenuQuestSummary::IsLaunchShown() const
{
    return m_pLaunch && m_pLaunch->IsVisible();
}

bool CMenuQuestSummary::HasRightsWarning() const
{
    return m_pLaunch && m_pLaunch->GetPopUp() != nullptr;
}

void CMenuQuestSummary::Update(float dt)
{
    // The buttons are set before the base update, which so works with this frame's visibility.
    // Mode 1 skips UpdateLaunch, and the close button stays as SetQuest showed it even while a
    // camp attack is under way.
    if (m_nMode == 0 && m_pLaunch)
        UpdateLaunch(Quest());
    RefreshJoinList();
    CGameMenu::Update(dt);
    // In mode 1 the pad goal acts like the close button: SelectMenu's launch branch asks for mode
    // 0, so the code falls through to the base class.
    if (m_nMode == 1 && m_pMenuList && m_pMenuList->GetTopMenu() == kMenuIndex && GetState() == e_MenuState_Open &&
        IsGoalJustPressed(kGoalReview))
        SelectMenu(kCodeLaunch);
}

void CMenuQuestSummary::SelectMenu(int32_t nCode)
{
    const QuestMenus::SHooks& hooks = QuestMenus::GetHooks();
    const SQuestRecord* pQuest = Quest();
    if (nCode == kCodeRaise)
    {
        // A player at or below kMaxLevel is held by that limit and by the spread above the own
        // level; one beyond kMaxLevel is held by the spread alone.
        ++m_nRaidLevel;
        if (m_nRaidLevel > kMaxLevel && m_nPlayerLevel <= kMaxLevel)
            m_nRaidLevel = kMaxLevel;
        else if (m_nRaidLevel > m_nPlayerLevel + kLevelSpread)
            m_nRaidLevel = m_nPlayerLevel + kLevelSpread;
        ResetMatrices();
        return;
    }
    if (nCode == kCodeLower)
    {
        // Both floors apply and the higher one wins: where that is a quest minimum of 18, lowering
        // from 18 gives 17 and then 18 again.
        --m_nRaidLevel;
        m_nRaidLevel = std::max(m_nRaidLevel, m_nMinLevel);
        m_nRaidLevel = std::max(m_nRaidLevel, m_nPlayerLevel - kLevelSpread);
        ResetMatrices();
        return;
    }
    if (nCode == kCodeLaunch && m_nMode == 0)
    {
        if (pQuest && QuestMenus::IsCampAttack(*pQuest) && !BriefLocalHasRight(Network::kRightTriggerChallenges))
        {
            ResetMatrices();
            return;
        }
        // The connection screen and the raid level follow only when the hook returns true. The
        // screen closes with kCodeLaunch in either case, and OnClosed takes that code as the sign
        // to send a camp attack.
        if (pQuest && hooks.pfnCreateSession && hooks.pfnCreateSession(pQuest->nId, m_nRaidLevel, QuestMenus::kSessionPlayers))
        {
            LogPrintf("Quest briefing: raid of quest %s launched at level %d\n", pQuest->szQuestId, m_nRaidLevel);
            if (hooks.pfnShowConnection)
                hooks.pfnShowConnection(pQuest->nLevelId, nullptr);
            if (hooks.pfnSetRaidLevel)
                hooks.pfnSetRaidLevel(m_nRaidLevel);
        }
        CGameMenu::SelectMenu(kCodeLaunch);
        return;
    }
    if (nCode >= kCodeJoin && nCode < kCodeJoin + kMaxJoins)
    {
        const int32_t i = nCode - kCodeJoin;
        // Owner -1 marks a row that is not offered, so its code starts nothing. A join takes the
        // raid's own level, not m_nRaidLevel, and leaves this screen open.
        if (pQuest && m_anJoinOwners[i] >= 0 && hooks.pfnStartQuestSession &&
            hooks.pfnStartQuestSession(m_anJoinOwners[i], pQuest->nId, m_anJoinLevels[i], -1))
        {
            LogPrintf("Quest briefing: joining the raid of peer %d at level %d\n", m_anJoinOwners[i], m_anJoinLevels[i]);
            if (hooks.pfnShowConnection)
                hooks.pfnShowConnection(pQuest->nLevelId, nullptr);
        }
        ResetMatrices();
        return;
    }
    if (nCode == kCodeBack)
    {
        // The button's own code is exchanged for the shared back code, the one OnCloseStart looks
        // for when it plays the back sound.
        CGameMenu::SelectMenu(kMenuCodeBack);
        return;
    }
    if (nCode == kCodeElite || nCode == kCodeRewards)
    {
        ResetMatrices();
        return;
    }
    CGameMenu::SelectMenu(nCode);
}

void CMenuQuestSummary::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuQuestSummary::OnClosed()
{
    CGameMenu::OnClosed();
    // A camp-attack quest launched by a player with the right: the camp's attack component starts its wave.
    const SQuestRecord* pQuest = Quest();
    // The right is asked for once more, so a player who loses it while the screen closes sends
    // nothing. Mode and quest are still valid here because ClearData runs last.
    if (m_nMode == 0 && GetNextMenu() == kCodeLaunch && pQuest && QuestMenus::IsCampAttack(*pQuest) &&
        BriefLocalHasRight(Network::kRightTriggerChallenges))
    {
        const CCampManager* pCamp = CCampManager::Get();
        if (pCamp && pCamp->GetCampEntityNetworkId() != -1)
        {
            SCampAttackSchedule schedule;
            schedule.nQuestId = int32_t(pQuest->nId);
            schedule.nAttackId = pQuest->nAttackWaveId;
            const NetworkRecord::COutgoing out(schedule);
            CGameEntity::SendNetworkEvent(pCamp->GetCampEntityNetworkId(), SCampAttackSchedule::kId, out.List(), true,
                                          false);
            LogPrintf("Quest briefing: camp attack of quest %s scheduled\n", pQuest->szQuestId);
        }
    }
    ClearData();
    DrawLetterbox();
}

void CMenuQuestSummary::ClearData()
{
    // The levels and the line count keep their values until the next SetQuest. With index -1 Quest
    // gives null, and DrawMain draws just the empty panel and the buttons.
    m_nQuestIndex = -1;
    m_nMode = 0;
}

void CMenuQuestSummary::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    const SQuestRecord* pQuest = Quest();
    // The frame and the Elite badge must get the same width, so it is worked out once for both.
    const float fRewardsWidth = pQuest && pQuest->nRewardCount > 0 ? 440.0f : QuestPanel::kBoxWidth;
    if (!pQuest)
    {
        DrawSprite(QuestPanel::kPanelX, QuestPanel::kPanelY, kPanelOuterTexture, QuestPanel::kPanelWidth,
                   QuestPanel::kPanelHeight, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
        CGameMenu::DrawMain();
        return;
    }
    QuestPanel::DrawFrame(fAlpha, fRewardsWidth);
    DrawButtonPrompt(QuestPanel::kPanelX, QuestPanel::kPanelY, pQuest->nTitleTextId, true, -1);
    QuestPanel::DrawDescription(pQuest->nSummaryTextId, m_nDescriptionLines, fAlpha, GetMatrix(kMatrixDescription));
    // The objectives: the main ones, then the secondary ones under their own heading (those unlocked by another
    // objective are left out).
    const int32_t nObjectives = std::clamp(pQuest->nObjectiveCount, 0, kMaxQuestObjectives);
    // Both callbacks index aObjectives directly, which is why the count was clamped to
    // kMaxQuestObjectives. The first picks an objective, the second draws it at the height it is
    // handed.
    QuestPanel::DrawObjectives(
        *pQuest, nObjectives, QuestPanel::kObjectivesY + 45.0f, fAlpha,
        [pQuest](int32_t i) { return pQuest->aObjectives[i].nRequiredObjective == -1; },
        [&](int32_t i, float y) { return QuestPanel::DrawObjectiveLine(pQuest->aObjectives[i], 560.0f, y, fAlpha, -1, nullptr); },
        GetMatrix(kMatrixObjectives));
    // The rewards (the list's rows) and the experience.
    QuestPanel::PlaceEliteBadge(m_pElite, fRewardsWidth);
    const int32_t nTotal = QuestMenus::GetTotalExperience(*pQuest);
    // The factor follows the raid level, so the arrows change it at the next draw. It is printed
    // with one decimal but multiplied in full, and the product is cut, not rounded: 333 at 1.5
    // makes 499.5 and shows 499.
    const float f = QuestMenus::GetRewardFactor(m_nRaidLevel);
    char szValue[32];
    std::snprintf(szValue, sizeof(szValue), " %d", nTotal);
    QuestPanel::DrawValueLine(540.0f, 680.0f, kBriefTextExperience, szValue, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %0.1f", double(f));
    QuestPanel::DrawValueLine(540.0f, 715.0f, kBriefTextFactor, szValue, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %d", int32_t(float(nTotal) * f));
    QuestPanel::DrawValueLine(540.0f, 750.0f, kBriefTextTotal, szValue, fAlpha);
    // Both side panels are left out for a camp attack. In mode 1 the level panel is still drawn,
    // without arrows and with the loaded level as the raid's.
    if (!QuestMenus::IsCampAttack(*pQuest))
    {
        CEIHM_DrawInterface& draw = GetDrawInterface();
        // The level panel: the player's level and the raid's, between the arrows.
        DrawSprite(50.0f, 150.0f, kPanelOuterTexture, 420.0f, 165.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
        const int32_t anLabels[2] = {kBriefTextLevelPlayer, kBriefTextLevelRaid};
        const int32_t anValues[2] = {m_nPlayerLevel, m_nRaidLevel};
        for (int32_t r = 0; r < 2; ++r)
        {
            const float fRowY = 170.0f + 40.0f * float(r);
            DrawSprite(70.0f, fRowY, kBlankTexture, 380.0f, 35.0f, -1, 0.0f, fAlpha, 255, false, 0xFF000000u);
            draw.DrawText(80.0f, fRowY + 2.5f, CTextTable::GetText(anLabels[r]), kDefaultFontId, 25.0f,
                          ApplyFade(0xFF000000u | kBriefLabelColour, fAlpha), 0.0f, 0xFF000000u);
            std::snprintf(szValue, sizeof(szValue), "%d", anValues[r]);
            draw.DrawString(440.0f, fRowY + 2.5f, 2, szValue, kDefaultFontId, 25.0f, ApplyFade(0xFF000000u | kBriefValueColour, fAlpha));
        }
        // The camp and hook tests match those of RefreshJoinList. The frame and its heading are
        // drawn even when no raid is listed.
        if (QuestMenus::GetLevelKind() == e_LevelKind_Camp && QuestMenus::GetHooks().pfnGetRaidsOnQuest)
        {
            DrawSprite(1445.0f, 150.0f, kPanelOuterTexture, 410.0f, 850.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
            DrawSprite(1465.0f, 170.0f, kBlankTexture, 370.0f, 35.0f, -1, 0.0f, fAlpha, 255, false, 0xFF000000u);
            draw.DrawText(1475.0f, 172.0f, CTextTable::GetText(kBriefTextJoinHeader), kDefaultFontId, 27.5f,
                          ApplyFade(0xFF000000u | kBriefLabelColour, fAlpha), 0.0f, 0xFF000000u);
        }
    }
    CGameMenu::DrawMain();
    if (!QuestMenus::IsKeyboardMouse())
        DrawTitle(QuestPanel::kPanelX, QuestPanel::kPanelY, QuestPanel::kPanelWidth, QuestPanel::kPanelHeight,
                  kTextPadHint, 2);
}
