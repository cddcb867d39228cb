#include "ui/hud/HudQuestTracker.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "ui/hud/QuestMenuShell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
CHUDQuestTracker::SShellHooks s_TrackerHooks; // main thread

bool TrackerAsk(bool (*pfn)())
{
    return pfn && pfn();
}

// One line of the tracker put together from texts and strings, drawn right-aligned with its shadow.
class CTrackerLine
{
public:
    static constexpr int32_t kCapacity = 256; // glyphs, the terminator included
    CTrackerLine& Text(int32_t nTextId) { return Glyphs(nTextId >= 0 ? CTextTable::GetText(nTextId) : nullptr); }
    CTrackerLine& Glyphs(const GlyphCode* pText)
    {
        for (int32_t i = 0; pText && pText[i] && m_nLength < kCapacity - 1; ++i)
            m_aGlyphs[m_nLength++] = pText[i];
        m_aGlyphs[m_nLength] = 0;
        return *this;
    }
    CTrackerLine& String(const char* pText)
    {
        GlyphCode aGlyphs[kCapacity];
        TextToGlyphs(aGlyphs, pText, kCapacity);
        return Glyphs(aGlyphs);
    }
    CTrackerLine& Format(const char* pFormat, int nFirst, int nSecond)
    {
        char sz[64];
        std::snprintf(sz, sizeof(sz), pFormat, nFirst, nSecond);
        return String(sz);
    }
    void Draw(float x, float y, float fSize, uint32_t nColour, uint32_t nShadow) const
    {
        CEIHM_DrawInterface& draw = GetDrawInterface();
        draw.DrawTextAligned(x + 1.0f, y + 1.0f, e_TextAlignRight, m_aGlyphs, kDefaultFontId, fSize, nShadow);
        draw.DrawTextAligned(x, y, e_TextAlignRight, m_aGlyphs, kDefaultFontId, fSize, nColour);
    }

private:
    GlyphCode m_aGlyphs[kCapacity] = {};
    int32_t m_nLength = 0;
};

int32_t TrackerItemName(int32_t nItemIndex, const SObjectRecord** ppItem)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    *ppItem = pData && nItemIndex >= 0 ? pData->GetObjectRecord(nItemIndex) : nullptr;
    return *ppItem && !(*ppItem)->textIds.empty() ? (*ppItem)->textIds.front() : -1;
}

const SNpcDescription* TrackerNpc(int32_t nNpcIndex)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    return pTable && nNpcIndex >= 0 ? pTable->GetDescription(nNpcIndex) : nullptr;
}
} // namespace

CHUDQuestTracker::SShellHooks CHUDQuestTracker::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_TrackerHooks, hooks);
}

CHUDQuestTracker::CHUDQuestTracker()
{
    m_State.fCompletionTime = -1.0f;
}

CHUDQuestTracker* CHUDQuestTracker::Get()
{
    return FindMenu<CHUDQuestTracker>(kMenuIndex);
}

void CHUDQuestTracker::SetState(const SQuestTrackerState& state)
{
    const bool bChanged = state.nQuestId != m_State.nQuestId || state.nQuestState != m_State.nQuestState ||
                          std::memcmp(state.aObjectives, m_State.aObjectives, sizeof(state.aObjectives)) != 0;
    m_State = state;
    if (bChanged)
        Flash();
}

uint32_t CHUDQuestTracker::FlashAlpha(float fFlashTime)
{
    if (!(fFlashTime > 0.0f))
        return kRestingAlpha;
    const float a = std::clamp(fFlashTime * 255.0f / kFullFlashSeconds, float(kLowestFlashAlpha), 255.0f);
    return uint32_t(a);
}

void CHUDQuestTracker::Open()
{
    CGameMenu::Open();
    m_fBottom = kTitleY;
    m_fSuccessHintTime = kSuccessHintSeconds;
    m_bSuccessSoundPlayed = false;
}

void CHUDQuestTracker::OnClosed()
{
    Flash(); // it flashes when it opens again
    CGameMenu::OnClosed();
}

void CHUDQuestTracker::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_eState == e_MenuState_Closed)
        return; // it has just left the stack
    if (MainGameGetState() != IMainGameValues::e_StatePlay && m_eState != e_MenuState_Closing)
        SelectMenu(kCodeBack);
    if (m_fFlashTime >= 0.0f)
        m_fFlashTime -= dt;
    if (m_State.nQuestState == kStateSucceeded)
    {
        if (!m_bSuccessSoundPlayed)
        {
            m_bSuccessSoundPlayed = true;
            PlayMenuSound(kSoundSuccess);
        }
        if (m_fSuccessHintTime >= 0.0f)
            m_fSuccessHintTime -= dt;
    }
}

void CHUDQuestTracker::DrawMain()
{
    CGameMenu::DrawMain();
    if (MainGameGetLevelKind() == e_LevelKind_Menu ||
        MainGameGetState() != IMainGameValues::e_StatePlay || (m_pMenuList && m_pMenuList->IsAnyOpenMenuBlocking()))
        return;
    const uint32_t A = FlashAlpha(m_fFlashTime) << 24;
    const bool bKeyboard = TrackerAsk(s_TrackerHooks.pfnIsFirstPlayerKeyboardMouse);
    int32_t nText = kTextTitle;
    uint32_t nColour = A | kUntinted;
    if (m_State.nQuestState == kStateSucceeded)
    {
        const bool bDanger = m_fSuccessHintTime >= 0.0f && TrackerAsk(s_TrackerHooks.pfnIsDanger);
        nText = bDanger ? kTextSuccessDanger : bKeyboard ? kTextSuccessKeyboard : kTextSuccessPad;
        nColour = bDanger ? kDangerColour : kSuccessColour;
    }
    else if (m_State.nQuestState == kStateEnded)
    {
        nText = kTextEndings[m_State.nEndResult == 2 ? 1 : 0][bKeyboard ? 1 : 0];
        nColour = kEndedColour;
    }
    const int32_t nPlayers = s_TrackerHooks.pfnLocalPlayerCount ? s_TrackerHooks.pfnLocalPlayerCount() : 1;
    const float y = nPlayers < 2 ? kTitleY : kTitleYSplit;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const GlyphCode* pText = CTextTable::GetText(nText);
    draw.DrawTextAligned(kRightX + 1.0f, y + 1.0f, e_TextAlignRight, pText, kDefaultFontId, kTitleSize, nColour & 0xFF000000u);
    draw.DrawTextAligned(kRightX, y, e_TextAlignRight, pText, kDefaultFontId, kTitleSize, nColour);
    float fY = y + kLineStep;
    m_fBottom = fY;
    // The objectives that show: not hidden, and their required objective (if any) done.
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nQuest = QuestMenus::FindQuestIndex(uint32_t(m_State.nQuestId));
    const SQuestRecord* pQuest = pData && nQuest >= 0 ? pData->GetQuest(nQuest) : nullptr;
    if (!pQuest)
        return; // a quest the game data does not know shows its title alone
    const int32_t nObjectives = std::clamp(int32_t(pQuest->nObjectiveCount), 0,
                                           std::min(int32_t(kMaxQuestObjectives), SQuestTrackerState::kObjectives));
    int32_t anMain[kMaxListed], anSecondary[kMaxListed];
    int32_t nMain = 0, nSecondary = 0;
    for (int32_t i = 0; i < nObjectives; ++i)
    {
        const SQuestObjective& objective = pQuest->aObjectives[i];
        const int32_t nRequired = objective.nRequiredObjective;
        const bool bRequiredDone = nRequired < 0 || nRequired >= nObjectives ||
                                   m_State.aObjectives[nRequired].nState == kObjectiveDone;
        if (objective.bHidden || !bRequiredDone)
            continue;
        if (objective.bSecondary && nSecondary < kMaxListed)
            anSecondary[nSecondary++] = i;
        else if (!objective.bSecondary && nMain < kMaxListed)
            anMain[nMain++] = i;
    }
    const uint32_t nShadow = A;
    const auto colourOf = [&](int32_t i) {
        const int32_t nState = m_State.aObjectives[i].nState;
        return A | (nState == kObjectiveDone ? kDoneRgb : nState == kObjectiveFailed ? kFailedRgb : kUntinted);
    };
    for (int32_t k = 0; k < nMain; ++k)
        fY = DrawObjective(pQuest->aObjectives[anMain[k]], anMain[k], fY, colourOf(anMain[k]), nShadow);
    m_fBottom = fY;
    if (nSecondary == 0)
        return;
    CTrackerLine().Text(kTextSecondary).Draw(kRightX, fY + kObjectiveStep, kTitleSize, A | kUntinted, nShadow);
    fY += kObjectiveStep + kLineStep;
    for (int32_t k = 0; k < nSecondary; ++k)
        fY = DrawObjective(pQuest->aObjectives[anSecondary[k]], anSecondary[k], fY, colourOf(anSecondary[k]), nShadow);
    m_fBottom = fY;
}

float CHUDQuestTracker::DrawObjective(const SQuestObjective& objective, int32_t n, float y, uint32_t nColour,
                                      uint32_t nShadow)
{
    const SObjectiveProgress& progress = m_State.aObjectives[n];
    // A running timer ends every line of its objective.
    char szTime[32] = {};
    if (objective.fTimeLimit > 0.0f && progress.fTimeLeft > 0.0f)
    {
        const uint32_t nSeconds = uint32_t(progress.fTimeLeft) % 3600u;
        std::snprintf(szTime, sizeof(szTime), " %02u:%02u", nSeconds / 60u, nSeconds % 60u);
    }
    const auto finish = [&](CTrackerLine& line) {
        if (szTime[0])
            line.String(" - ").Text(kTextTime).String(szTime);
        line.Draw(kRightX, y, kObjectiveSize, nColour, nShadow);
        y += kObjectiveStep;
    };
    switch (objective.nKind)
    {
    case e_QuestGather:
        for (int32_t e = 0; e < objective.nItemCount && e < SQuestObjective::kMaxItems; ++e)
        {
            const SObjectRecord* pItem = nullptr;
            CTrackerLine line;
            line.Text(kTextGather).String(" : ").Text(TrackerItemName(objective.aItems[e].nItemIndex, &pItem));
            finish(line.Format(" : %d / %d", progress.Get16(2 * e), objective.aItems[e].nNumber));
        }
        break;
    case e_QuestTalk:
    case e_QuestProtect:
        for (int32_t e = 0; e < objective.nNpcCount && e < SQuestObjective::kMaxNpcs; ++e)
        {
            const SQuestNpcEntry& npc = objective.aNpcs[e];
            const SNpcDescription* pNpc = TrackerNpc(npc.nNpcIndex);
            CTrackerLine line;
            if (!pNpc)
            {
                finish(line.String("NPC_ERROR"));
                break; // an unresolved NPC ends the objective
            }
            const bool bTalk = objective.nKind == e_QuestTalk;
            line.Text(bTalk ? kTextTalk : kTextProtect).String(" : ");
            finish(line.Text(bTalk && npc.nNameTextId != -1 ? npc.nNameTextId : pNpc->nNameTextId));
        }
        break;
    case e_QuestKill:
    {
        int32_t nPreviousGroup = -1;
        for (int32_t e = 0; e < objective.nNpcCount && e < SQuestObjective::kMaxNpcs; ++e)
        {
            const SQuestNpcEntry& npc = objective.aNpcs[e];
            const SNpcDescription* pNpc = TrackerNpc(npc.nNpcIndex);
            if (!pNpc || npc.nElement == nPreviousGroup)
                continue;
            nPreviousGroup = npc.nElement;
            CTrackerLine line;
            line.Text(kTextKill).String(" : ").Text(pNpc->nNameTextId);
            finish(line.Format(" : %d / %d", progress.aCounters[e], npc.nNumber));
        }
        break;
    }
    case e_QuestPossess:
        for (int32_t g = 0; g < objective.nGroupCount && g < SQuestObjective::kMaxItems; ++g)
        {
            const SQuestPossessGroup& group = objective.aGroups[g];
            char szHeading[64];
            std::snprintf(szHeading, sizeof(szHeading), "Have %d of the following objects : ", int(group.nRequired));
            CTrackerLine heading;
            finish(heading.String(szHeading));
            // One held count a byte per item entry, as the tracker counts them.
            for (int32_t e = group.nFirst; e <= group.nLast && e < objective.nItemCount && e < SQuestObjective::kMaxItems; ++e)
            {
                const SObjectRecord* pItem = nullptr;
                const int32_t nName = TrackerItemName(objective.aItems[e].nItemIndex, &pItem);
                CTrackerLine line;
                if (nName >= 0)
                    finish(line.Text(nName).Format(" : %d / %d", progress.aCounters[e], objective.aItems[e].nNumber));
                else
                    finish(line.String(pItem ? pItem->sId.c_str() : "?")
                               .Format(" : %d / %d NAME ERROR !", progress.aCounters[e], objective.aItems[e].nNumber));
            }
        }
        break;
    case e_QuestTrigger:
    {
        CTrackerLine line;
        line.Text(objective.nObjectiveTextId);
        if (objective.nCount >= 2)
            line.Format(" ( %d / %d )", progress.Get32(0), objective.nCount);
        finish(line);
        break;
    }
    case e_QuestDestroy:
    {
        CTrackerLine line;
        line.Text(objective.nObjectiveTextId);
        if (objective.nCount >= 2)
            line.Format(" : %d / %d", progress.Get16(0), objective.nCount);
        finish(line);
        break;
    }
    case e_QuestOpen:
    {
        CTrackerLine line;
        finish(line.Text(objective.nObjectiveTextId));
        break;
    }
    default:
    {
        CTrackerLine line;
        finish(line.String("Objective not defined"));
        break;
    }
    }
    return y;
}
