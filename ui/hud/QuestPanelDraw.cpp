#include "ui/hud/QuestPanelDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/QuestRecords.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "engine/foundation/resources/FontIds.h"

namespace QuestPanel
{
namespace
{
constexpr float kPanelTextSize = 25.0f, kPanelLineSize = 24.0f;
constexpr uint32_t kPanelHeaderColour = 0x79671Cu;
constexpr int32_t kPanelOuterFrame = 163, kPanelInnerFrame = 171;
constexpr int32_t kPanelTextGather = 0x1020051, kPanelTextTalk = 0x1020054, kPanelTextKill = 0x1020050, kPanelTextProtect = 0x1020052;
constexpr uint32_t kPanelHeldColour = 0xFF208020u, kPanelMissingColour = 0xFF802020u;
constexpr int32_t kPanelTextTimeLimit = 0x1023879;
// The camp-attack objective's lines and gauge.
constexpr int32_t kPanelTextAttackCamp = 0x10235C0, kPanelTextAttackRunning = 0x10235C3;
constexpr int32_t kPanelTextCampWeak1 = 0x10235C1, kPanelTextCampWeak2 = 0x10235C2, kPanelTextCampState = 0x10235C5;
constexpr uint32_t kPanelWarningColour = 0x400000u;
constexpr int32_t kPanelGaugeSprite = 208;
constexpr float kPanelGaugeWidth = 350.0f, kPanelGaugeHeight = 15.0f;
constexpr float kPanelTimeGap = 20.0f;

// Draws the pieces of one line one after the other; each piece is a text id (nText != -1) or a string.
class CPanelLine
{
public:
    CPanelLine(float x, float y, uint32_t nColour) : m_fX(x), m_fY(y), m_nColour(nColour) {}
    CPanelLine& Text(int32_t nText) { return Glyphs(CTextTable::GetText(nText)); }
    CPanelLine& Glyphs(const GlyphCode* pText)
    {
        if (!pText)
            return *this;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kPanelLineSize, &w, &h);
        GetDrawInterface().DrawText(m_fX, m_fY, pText, kDefaultFontId, kPanelLineSize, m_nColour, 0.0f, 0xFF808080u);
        m_fX += w;
        return *this;
    }
    CPanelLine& String(const char* pText)
    {
        GlyphCode aGlyphs[128];
        TextToGlyphs(aGlyphs, pText, 128);
        return Glyphs(aGlyphs);
    }
    // A timed objective's line ends, 20 further, with its time limit: text 0x1023879, " : mm:ss)".
    CPanelLine& TimeLimit(float fSeconds)
    {
        if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds))
            return *this;
        const uint32_t nSeconds = uint32_t(std::min(fSeconds, 4.0e9f)) % 3600u;
        char szTime[32];
        std::snprintf(szTime, sizeof(szTime), " : %02u:%02u)", nSeconds / 60u, nSeconds % 60u);
        m_fX += kPanelTimeGap;
        return Text(kPanelTextTimeLimit).String(szTime);
    }

private:
    float m_fX, m_fY;
    uint32_t m_nColour;
};

int32_t PanelNpcName(int32_t nNpcIndex)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcDescription* pNpc = pTable && nNpcIndex >= 0 ? pTable->GetDescription(nNpcIndex) : nullptr;
    return pNpc ? pNpc->nNameTextId : -1;
}

int32_t PanelItemName(int32_t nItemIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pItem = pData ? pData->GetObjectRecord(nItemIndex) : nullptr;
    return pItem && !pItem->textIds.empty() ? pItem->textIds.front() : -1;
}

void PanelHeaderBar(float y, int32_t nText, float fAlpha)
{
    CGameMenu::DrawSprite(kBoxX, y, CGameMenu::kBlankTexture, kBoxWidth, kHeaderHeight, -1, 0.0f, fAlpha, 255, false,
                          0xFF000000u);
    GetDrawInterface().DrawText(kBoxX + 10.0f, y + 2.5f, CTextTable::GetText(nText), kDefaultFontId, kPanelTextSize,
                                CGameMenu::ApplyFade(0xFF000000u | kPanelHeaderColour, fAlpha), 0.0f, 0xFF000000u);
}

void PanelBox(float y, float fWidth, float fHeight, float fAlpha)
{
    CGameMenu::DrawSprite(kBoxX, y, CGameMenu::kPanelInnerTexture, fWidth, fHeight, kPanelInnerFrame, 5.0f, fAlpha, 255,
                          false, 0xFF000000u);
}
} // namespace

namespace
{
int32_t s_anPanelScrollZones[2] = {-1, -1}; // the boxes' clip zones, main thread
int32_t s_anRewardListZones[2] = {-1, -1};   // the reward lists' clip zones (by layout), main thread
constexpr uint32_t kRewardLabelColour = 0xFF000000u;

// Sets the draw interface's clip zone for a scope and gives it back after.
class CPanelClipScope
{
public:
    explicit CPanelClipScope(const CEIHM_ButtonMatrix* pScroll) : m_nPrevious(GetDrawInterface().GetClipZone())
    {
        if (pScroll)
            GetDrawInterface().SetClipZone(pScroll->GetScrollView().nZone);
    }
    ~CPanelClipScope() { GetDrawInterface().SetClipZone(m_nPrevious); }
    CPanelClipScope(const CPanelClipScope&) = delete;
    CPanelClipScope& operator=(const CPanelClipScope&) = delete;

private:
    int32_t m_nPrevious;
};
} // namespace

void SetScrollView(CEIHM_ButtonMatrix* pMatrix, int32_t eBox, float fContentBottom)
{
    if (!pMatrix)
        return;
    const bool bObjectives = eBox == e_PanelScroll_Objectives;
    const float fTop = bObjectives ? kObjectivesTop : kDescriptionTop;
    const float fBottom = bObjectives ? kObjectivesBottom : kDescriptionBottom;
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kScrollLeft, fTop, kScrollRight, fBottom, 4.0f, 4.0f, e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pMatrix->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(s_anPanelScrollZones[bObjectives ? 1 : 0], zone);
    view.content = {kScrollLeft, fTop, kScrollRight, std::max(fContentBottom, fTop)};
    view.fWheelSpeed = kScrollWheelSpeed;
    view.fDragSpeed = kScrollDragSpeed;
    view.fStickSpeed = kScrollStickSpeed;
    pMatrix->SetScrollView(view);
    pMatrix->ScrollBy(0.0f, 0.0f); // back inside the content
}

void FillRewardList(const SQuestRecord* pQuest, CButtonListInventory* const (&apEntries)[kRewardEntries],
                    GlyphCode (&aLabels)[kRewardEntries][64], CEIHM_ButtonMatrix* pList,
                    const std::function<bool(int32_t)>& isShown, const SRewardListLayout& layout)
{
    const int32_t nRewards =
        pQuest ? std::clamp(int32_t(pQuest->nRewardCount), 0, std::min(int32_t(kMaxQuestRewards), kRewardEntries)) : 0;
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t k = 0; k < kRewardEntries; ++k)
    {
        CButtonListInventory* pEntry = apEntries[k];
        if (!pEntry)
            continue;
        if (k >= nRewards || !isShown(k))
        {
            pEntry->SetVisible(false);
            continue;
        }
        const SQuestReward& reward = pQuest->aRewards[k];
        const SObjectRecord* pItem = pData ? pData->GetObjectRecord(reward.nItemIndex) : nullptr;
        char szCount[16];
        std::snprintf(szCount, sizeof(szCount), "%dx ", int(reward.nNumber));
        GlyphCode* pLabel = aLabels[k];
        TextToGlyphs(pLabel, szCount, 64);
        int32_t nLength = 0;
        while (pLabel[nLength] && nLength < 63)
            ++nLength;
        if (pItem && !pItem->textIds.empty())
            CopyCaption(pLabel + nLength, 64 - nLength, CTextTable::GetText(pItem->textIds.front()));
        pEntry->SetItemText(pLabel, kRewardLabelColour);
        pEntry->SetItemIndex(pItem && !pItem->icons.empty() ? pItem->GetFirstIcon() : -1);
        pEntry->SetVisible(true);
    }
    if (!pList)
        return;
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, layout.fZoneLeft, layout.fY, layout.fZoneRight, layout.fZoneBottom, 4.0f, 4.0f,
                       e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(s_anRewardListZones[std::clamp(layout.nZoneSlot, 0, 1)], zone);
    view.content = {layout.fZoneLeft, layout.fY, layout.fZoneRight,
                    layout.fY + layout.fStep * float(pQuest ? int32_t(pQuest->nRewardCount) : 0)};
    if (layout.fWheelSpeed > 0.0f)
    {
        view.fWheelSpeed = layout.fWheelSpeed;
        view.fDragSpeed = layout.fDragSpeed;
        view.fStickSpeed = layout.fStickSpeed;
    }
    pList->SetScrollView(view);
    pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
}

CButtonListInventory* MakeRewardEntry(int32_t k, const SRewardListLayout& layout)
{
    auto* pEntry = new CButtonListInventory(layout.fX, layout.fY + layout.fStep * float(k), layout.fWidth,
                                            layout.fHeight, -1, nullptr);
    pEntry->m_bAlternatePanel = true;
    pEntry->m_bDraggable = false;
    pEntry->SetVisible(false);
    return pEntry;
}

CButtonSprite* MakeEliteBadge()
{
    auto* pBadge = new CButtonSprite(kBoxX, kRewardListY, kEliteSize, kEliteSize, kEliteTexture, false);
    pBadge->LinkPartner(new CGamePopUp(kEliteText, 0, int32_t(kDefaultFontId), 22.0f, pBadge, 0xFF000000u,
                                       CEIHM_ButtonPopUp::e_PopUpSide_Right));
    pBadge->SetVisible(false);
    return pBadge;
}

void PlaceEliteBadge(CButtonSprite* pBadge, float fRewardsWidth)
{
    if (!pBadge)
        return;
    CEIHM_Button::SRect rect = pBadge->GetRect();
    const float fX = kBoxX + fRewardsWidth - kEliteMargin;
    const float fY = kRewardsY + 40.0f + kRewardsBoxHeight - kEliteMargin;
    if (rect.fX == fX && rect.fY == fY)
        return;
    rect.fX = fX, rect.fY = fY;
    pBadge->Place(rect, 0);
    for (int32_t nState = 0; nState < e_ButtonState_All; ++nState)
        for (CEIHM_Button::SIcon& icon : pBadge->GetIcons(nState))
            icon.fX = fX, icon.fY = fY;
}

void DrawFrame(float fAlpha, float fRewardsWidth)
{
    CGameMenu::DrawSprite(kPanelX, kPanelY, CGameMenu::kPanelOuterTexture, kPanelWidth, kPanelHeight, kPanelOuterFrame, 5.0f,
                          fAlpha, 178, false, 0xFF000000u);
    PanelHeaderBar(kDescriptionY, kTextDescription, fAlpha);
    PanelBox(kDescriptionY + 40.0f, kBoxWidth, kBoxHeight, fAlpha);
    PanelHeaderBar(kObjectivesY, kTextObjectives, fAlpha);
    PanelBox(kObjectivesY + 40.0f, kBoxWidth, kBoxHeight, fAlpha);
    PanelHeaderBar(kRewardsY, kTextRewards, fAlpha);
    PanelBox(kRewardsY + 40.0f, fRewardsWidth, kRewardsBoxHeight, fAlpha);
}

void DrawDescription(int32_t nSummaryTextId, int32_t nLines, float fAlpha, CEIHM_ButtonMatrix* pScroll)
{
    if (pScroll) // the zone first (the table may have been cleared), the content as last drawn
        SetScrollView(pScroll, e_PanelScroll_Description, pScroll->GetScrollView().content.fBottom);
    CPanelClipScope clip(pScroll);
    const float fScroll = pScroll ? pScroll->GetScrollY() : 0.0f;
    const float fTop = kDescriptionY + 45.0f;
    float y = fTop + fScroll;
    for (int32_t i = 0; i < nLines; ++i)
    {
        const GlyphCode* pLine = CTextTable::GetText(nSummaryTextId + i);
        if (!pLine || !pLine[0])
            continue;
        GetDrawInterface().DrawText(540.0f, y, pLine, kDefaultFontId, kPanelTextSize, CGameMenu::ApplyFade(0xFF000000u, fAlpha), 0.0f,
                                    0xFF000000u);
        y += 27.5f;
    }
    if (pScroll)
        SetScrollView(pScroll, e_PanelScroll_Description, y - fScroll);
}

float DrawAttackCampLine(float x, float y, float fAlpha)
{
    const uint32_t nColour = CGameMenu::ApplyFade(0xFF000000u, fAlpha);
    const uint32_t nWarning = CGameMenu::ApplyFade(0xFF000000u | kPanelWarningColour, fAlpha);
    CPanelLine(x, y, nColour).Text(kPanelTextAttackCamp);
    y += 30.0f;
    const CCampManager* pCamp = CCampManager::Get();
    const bool bAttack = pCamp && pCamp->GetCampState() != 0;
    if (bAttack)
    {
        CPanelLine(x, y, nWarning).Text(kPanelTextAttackRunning);
        y += 25.0f;
    }
    const float r = SCampLifeFigures::Compute().fRatio;
    if (!(r > 0.5f))
    {
        CPanelLine(x, y, nWarning).Text(kPanelTextCampWeak1);
        y += 25.0f;
        CPanelLine(x, y, nWarning).Text(kPanelTextCampWeak2);
        return y + 20.0f;
    }
    if (bAttack)
        return y;
    // The camp's state as a gauge after its label: red when weak, green when whole.
    const GlyphCode* pLabel = CTextTable::GetText(kPanelTextCampState);
    float w = 0.0f, h = 0.0f;
    if (pLabel)
        CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, kPanelLineSize, &w, &h);
    CPanelLine(x, y, nColour).Text(kPanelTextCampState);
    y += 7.5f;
    const float fs = std::clamp((r - 0.5f) * 2.0f, 0.0f, 1.0f);
    const float fWave = 64.0f * std::sin(fs * 3.14159265f);
    const uint32_t nRed = uint32_t(std::clamp((1.0f - fs) * 128.0f + fWave, 0.0f, 255.0f));
    const uint32_t nGreen = uint32_t(std::clamp(fs * 128.0f + fWave, 0.0f, 255.0f));
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawSpriteAt(x + w + 30.0f, y, GetMenuSprite(MenuSprites::kBlank), kPanelGaugeWidth, kPanelGaugeHeight, nColour);
    draw.DrawSpriteAt(x + w + 33.0f, y + 3.0f, GetMenuSprite(kPanelGaugeSprite), (kPanelGaugeWidth - 6.0f) * fs, 1.0f,
                      CGameMenu::ApplyFade(0xFF000000u | (nRed << 16) | (nGreen << 8), fAlpha));
    return y + 25.0f;
}

float DrawObjectiveLine(const SQuestObjective& objective, float x, float y, float fAlpha, int32_t nState,
                        const uint8_t* aHeld)
{
    const uint32_t nColour = CGameMenu::ApplyFade(0xFF000000u, fAlpha);
    if (nState != -1)
        GetDrawInterface().DrawSpriteAt(x - 35.0f, y, GetMenuSprite(nState == 2 ? MenuSprites::kObjectiveDone : MenuSprites::kObjectiveNotDone), 1.0f, 1.0f,
                                        CGameMenu::ApplyFade(0xFF808080u, fAlpha));
    char szCount[32];
    // The briefing (no state) follows each line of a timed objective with its time limit.
    const float fLimit = nState == -1 ? objective.fTimeLimit : 0.0f;
    switch (objective.nKind)
    {
    case e_QuestGather:
        for (int32_t i = 0; i < objective.nItemCount && i < SQuestObjective::kMaxItems; ++i, y += 25.0f)
        {
            std::snprintf(szCount, sizeof(szCount), " x%d", int(objective.aItems[i].nNumber));
            CPanelLine(x, y, nColour).Text(kPanelTextGather).String(" : ").Text(PanelItemName(objective.aItems[i].nItemIndex)).String(szCount).TimeLimit(fLimit);
        }
        return y;
    case e_QuestTalk:
    case e_QuestProtect:
        for (int32_t i = 0; i < objective.nNpcCount && i < 5; ++i, y += 25.0f)
        {
            const SQuestNpcEntry& npc = objective.aNpcs[i];
            if (npc.nNpcIndex < 0)
            {
                CPanelLine(x, y, nColour).String("NPC_ERROR");
                y += 25.0f;
                if (nState == -1)
                    return y; // the briefing ends the objective there; the results go on
                continue;
            }
            const int32_t nName = objective.nKind == e_QuestTalk && npc.nNameTextId != -1 ? npc.nNameTextId
                                                                                         : PanelNpcName(npc.nNpcIndex);
            CPanelLine(x, y, nColour).Text(objective.nKind == e_QuestTalk ? kPanelTextTalk : kPanelTextProtect).String(" : ").Text(nName).TimeLimit(fLimit);
        }
        return y;
    case e_QuestKill:
    {
        int32_t nPreviousGroup = -1;
        for (int32_t i = 0; i < objective.nNpcCount && i < SQuestObjective::kMaxNpcs; ++i)
        {
            const SQuestNpcEntry& npc = objective.aNpcs[i];
            if (npc.nNpcIndex < 0)
                continue;
            if (npc.nElement != nPreviousGroup)
            {
                std::snprintf(szCount, sizeof(szCount), " x%d", int(npc.nNumber));
                CPanelLine(x, y, nColour).Text(kPanelTextKill).String(" : ").Text(PanelNpcName(npc.nNpcIndex)).String(szCount).TimeLimit(fLimit);
                y += 25.0f;
            }
            nPreviousGroup = npc.nElement;
        }
        return y;
    }
    case e_QuestPossess:
        for (int32_t g = 0; g < objective.nGroupCount && g < SQuestObjective::kMaxItems; ++g)
        {
            const SQuestPossessGroup& group = objective.aGroups[g];
            char szHeading[64];
            std::snprintf(szHeading, sizeof(szHeading), "Have %d of the following objects : ", int(group.nRequired));
            CPanelLine(x, y, nColour).String(szHeading);
            y += 21.6f;
            for (int32_t i = group.nFirst; i <= group.nLast && i < objective.nItemCount && i < kPossessListedItems;
                 ++i, y += 32.4f)
            {
                const SQuestItemEntry& item = objective.aItems[i];
                const bool bHeld = aHeld && aHeld[i] == item.nNumber;
                std::snprintf(szCount, sizeof(szCount), " x%d", int(item.nNumber));
                const uint32_t nItemColour =
                    nState == -1 ? nColour : CGameMenu::ApplyFade(bHeld ? kPanelHeldColour : kPanelMissingColour, fAlpha);
                CPanelLine(x + 0.025f * kPanelWidth, y, nItemColour).Text(PanelItemName(item.nItemIndex)).String(szCount).TimeLimit(fLimit);
            }
        }
        return y;
    case e_QuestTrigger:
    case e_QuestOpen:
        CPanelLine(x, y, nColour).Text(objective.nObjectiveTextId).TimeLimit(fLimit);
        return y + 32.4f;
    case e_QuestDestroy:
        std::snprintf(szCount, sizeof(szCount), objective.nCount >= 2 ? " x%d" : "", int(objective.nCount));
        CPanelLine(x, y, nColour).Text(objective.nObjectiveTextId).String(szCount).TimeLimit(fLimit);
        return y + 32.4f;
    case e_QuestAttackCamp:
        if (nState == -1)
            return DrawAttackCampLine(x, y, fAlpha);
        [[fallthrough]];
    default:
        CPanelLine(x, y, nColour).String("OBJECTIVE_ERROR_NOT_DEFINED");
        return y + 25.0f;
    }
}

void DrawObjectives(const SQuestRecord& quest, int32_t nObjectives, float y, float fAlpha,
                    const std::function<bool(int32_t)>& isListed, const std::function<float(int32_t, float)>& drawLine,
                    CEIHM_ButtonMatrix* pScroll)
{
    if (pScroll)
        SetScrollView(pScroll, e_PanelScroll_Objectives, pScroll->GetScrollView().content.fBottom);
    CPanelClipScope clip(pScroll);
    const float fScroll = pScroll ? pScroll->GetScrollY() : 0.0f;
    const float fHeading = y;
    y += fScroll;
    bool bSecondary = false;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = CGameMenu::ApplyFade(0xFF000000u, fAlpha);
    draw.DrawText(540.0f, y, CTextTable::GetText(kTextMain), kDefaultFontId, kPanelTextSize, nColour, 0.0f, 0xFF000000u);
    y += 30.0f;
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        bool bHeading = pass == 0;
        for (int32_t i = 0; i < nObjectives; ++i)
        {
            const SQuestObjective& objective = quest.aObjectives[i];
            if (objective.bHidden || !isListed(i) || objective.bSecondary != (pass == 1))
                continue;
            if (!bHeading)
            {
                y += 20.0f;
                draw.DrawText(540.0f, y, CTextTable::GetText(kTextSecondary), kDefaultFontId, kPanelTextSize, nColour,
                              0.0f, 0xFF000000u);
                y += 30.0f;
                bHeading = true;
                bSecondary = true;
            }
            y = drawLine(i, y);
        }
    }
    if (pScroll)
        SetScrollView(pScroll, e_PanelScroll_Objectives,
                      kObjectivesY + 40.0f + 15.0f + (y - fScroll + (bSecondary ? 0.0f : 20.0f) - fHeading));
}

void DrawValueLine(float x, float y, int32_t nLabel, const char* pValue, float fAlpha)
{
    CPanelLine(x, y, CGameMenu::ApplyFade(0xFF000000u, fAlpha)).Text(nLabel).String(pValue);
}

} // namespace QuestPanel
