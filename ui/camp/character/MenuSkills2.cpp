#include "ui/camp/character/MenuSkills2.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/Skills.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/character/LevelUpRequests.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
int32_t GameSkillCount()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetSkillCount() : 0;
}

const SSkillRecord* GameGetSkill(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetSkill(nIndex) : nullptr;
}

bool GameReadStates(CGameEntity* pOwner, CMenuSkills2::SSkillState* pStates)
{
    if (!pOwner)
        return false;
    uint8_t aBytes[CMenuSkills2::kMaxSkills * 2];
    std::memset(aBytes, 0, sizeof(aBytes));
    pOwner->SendGameplayMessage(CGameComponent_Skills::kMessageEntries, aBytes, int32_t(sizeof(aBytes)));
    for (int32_t i = 0; i < CMenuSkills2::kMaxSkills; ++i)
        pStates[i] = {int8_t(aBytes[2 * i]), aBytes[2 * i + 1]};
    return true;
}

int32_t GameOwnerLevel(CGameEntity* pOwner)
{
    int32_t nLevel = 1, nProgress = 0;
    if (pOwner)
        QueryGlobalLevel(*pOwner, &nLevel, &nProgress);
    return nLevel;
}

bool GameSendRequest(CGameEntity* pOwner, CPersonnage* pPlayer, int32_t nSkill, int32_t nLevel, int32_t nProgress)
{
    if (!pOwner || !pPlayer)
        return false;
    CampRecords::SSkillRequest request;
    request.nRequester = pPlayer->GetNetworkId();
    request.nSkill = int16_t(nSkill);
    request.nStepSeen = uint8_t(nLevel);
    request.nProgressSeen = uint8_t(nProgress);
    const NetworkRecord::COutgoing out(request);
    return CGameEntity::SendNetworkEvent(pOwner->GetNetworkId(), CampRecords::e_CampEvent_SkillRequest, out.List(),
                                         true, false);
}

CMenuSkills2::SSources s_SkillSources = CMenuSkills2::GameSources(); // main thread

constexpr uint32_t kRowFilledColour = 0xFF2D5D01u;
constexpr uint32_t kRowEmptyColour = 0xFF261B08u;
constexpr uint32_t kRequiredColour = 0xCC0000u;
constexpr uint32_t kPriceColour = 0xF2CF39u;
} // namespace

CMenuSkills2::SSources CMenuSkills2::GameSources()
{
    SSources s;
    s.pfnSkillCount = &GameSkillCount;
    s.pfnGetSkill = &GameGetSkill;
    s.pfnReadStates = &GameReadStates;
    s.pfnOwnerLevel = &GameOwnerLevel;
    s.pfnGetPoints = [](CPersonnage* p) { return p ? p->GetPoints() : 0; };
    s.pfnAddPoints = [](CPersonnage* p, int32_t n) {
        if (p)
            p->AddPoints(n);
    };
    s.pfnSendRequest = &GameSendRequest;
    s.pfnRequestSave = [](CPersonnage* p) {
        if (p)
            CGameSession::GetShell().RequestSaveCharacter(p->GetLocalIndex());
    };
    return s;
}

CMenuSkills2::SSources CMenuSkills2::SetSources(const SSources& sources)
{
    return std::exchange(s_SkillSources, sources);
}

CMenuSkills2* CMenuSkills2::Get()
{
    return FindMenu<CMenuSkills2>(kMenuIndex);
}

void CMenuSkills2::SetData(CPersonnage* pPlayer, CGameEntity* pSkillOwner, int32_t nSkillType)
{
    if (pPlayer)
        m_pPlayer = pPlayer;
    m_pSkillOwner = pSkillOwner;
    m_nSkillType = nSkillType;
    m_nPendingButton = -1; // a purchase without answer ends when an opener sets the screen up again
}

int32_t CMenuSkills2::QuarterPrice(const SSkillRecord& skill, int32_t nLevel)
{
    if (nLevel < 0 || nLevel >= int32_t(skill.steps.size()))
        return -1;
    return skill.steps[size_t(nLevel)].nXpCost / kQuarters;
}

CMenuSkills2::SSkillState CMenuSkills2::GetSkillState(int32_t nSkill) const
{
    return nSkill >= 0 && nSkill < kMaxSkills ? m_aStates[nSkill] : SSkillState{};
}

void CMenuSkills2::ReadStates()
{
    if (!s_SkillSources.pfnReadStates || !s_SkillSources.pfnReadStates(m_pSkillOwner, m_aStates))
        std::fill(std::begin(m_aStates), std::end(m_aStates), SSkillState{});
    m_nOwnerLevel = s_SkillSources.pfnOwnerLevel ? s_SkillSources.pfnOwnerLevel(m_pSkillOwner) : 1;
}

CMenuFilter* CMenuSkills2::FilterMenu() const
{
    CEIHM_MenuList* pMenus = GetMenuList();
    return pMenus ? dynamic_cast<CMenuFilter*>(pMenus->GetMenu(kMenuPlayerFilter)) : nullptr;
}

int64_t CMenuSkills2::CurrentFilter() const
{
    const CMenuFilter* pFilter = FilterMenu();
    return pFilter && pFilter->GetTabCount() > 0 ? pFilter->GetCurrentFilterId() : -1;
}

void CMenuSkills2::CollectFilters()
{
    CMenuFilter* pFilterMenu = FilterMenu();
    if (!pFilterMenu)
        return;
    pFilterMenu->ClearTabs();
    pFilterMenu->MoveTo(kFilterX, kFilterY);
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || !s_SkillSources.pfnGetSkill)
        return;
    const SFilterTable& table = pData->GetFilters();
    const uint32_t nMenuHash = HashStringId("ID_PLAYER");
    const int32_t nCount = std::min(s_SkillSources.pfnSkillCount ? s_SkillSources.pfnSkillCount() : 0, kMaxSkills);
    std::vector<bool> found(table.entries.size(), false);
    for (int32_t j = 0; j < nCount; ++j)
    {
        const SSkillRecord* pSkill = s_SkillSources.pfnGetSkill(j);
        if (!pSkill || pSkill->nSkillType != m_nSkillType || !pSkill->AllConditionsHold())
            continue;
        for (const SItemFilter& entry : pSkill->filters.entries)
        {
            int32_t nIndex = -1;
            if (table.Find(entry.nId, nMenuHash, &nIndex) && nIndex >= 0 && nIndex < int32_t(found.size()))
                found[size_t(nIndex)] = true;
        }
    }
    for (size_t n = 0; n < found.size(); ++n)
        if (found[n] && !pFilterMenu->AddTab(&table.entries[n]))
            break;
    if (pFilterMenu->GetTabCount() > 0)
        pFilterMenu->SetCurrentTab(0);
}

void CMenuSkills2::Open()
{
    m_fScroll = 0.0f;
    CGameMenu::Open();
    LogOpen("CMenuSkills2");
    ReadStates();
    m_nRows = 0;
    CollectFilters();
    m_nPendingButton = -1;
    m_nLastTab = -1;
    m_nSelected = 0;
    Rebuild();
}

void CMenuSkills2::Rebuild()
{
    m_nRows = 0;
    const int32_t nCount = s_SkillSources.pfnSkillCount ? s_SkillSources.pfnSkillCount() : 0;
    if (nCount > kMaxSkills)
    {
        static bool s_bLogged = false; // main thread
        if (!s_bLogged)
            LogPrintf("CMenuSkills2: %d skills in the game data, the first %d listed\n", nCount, kMaxSkills);
        s_bLogged = true;
    }
    const int64_t nFilter = CurrentFilter();
    for (int32_t j = 0; j < std::min(nCount, kMaxSkills); ++j)
    {
        const SSkillRecord* pSkill = s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(j) : nullptr;
        if (!pSkill || pSkill->nSkillType != m_nSkillType || !pSkill->AllConditionsHold())
            continue;
        // Without filter tabs (no skill of this type names a filter) every skill of the type is listed.
        if (nFilter >= 0 && !pSkill->filters.Contains(uint32_t(nFilter)))
            continue;
        m_anRowSkills[m_nRows++] = j;
    }
    m_nSelected = std::clamp(m_nSelected, 0, std::max(m_nRows - 1, 0));
}

float CMenuSkills2::ContentHeight() const
{
    return m_nRows > 0 ? (kRowY + kRowStep * float(m_nRows - 1)) + kRowStep + 10.0f - kListTop : 0.0f;
}

bool CMenuSkills2::RowUsable(int32_t nRow, bool* pLevelRequired) const
{
    *pLevelRequired = false;
    const int32_t nSkill = GetRowSkill(nRow);
    const SSkillRecord* pSkill = nSkill >= 0 && s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(nSkill) : nullptr;
    if (!pSkill)
        return false;
    const SSkillState state = m_aStates[nSkill];
    const int32_t nPrice = QuarterPrice(*pSkill, state.nLevel);
    if (nPrice < 0)
    {
        *pLevelRequired = true; // a complete skill shows the complete box, never a price
        return false;
    }
    const SSkillStep& step = pSkill->steps[size_t(state.nLevel)];
    if (m_nOwnerLevel < int32_t(step.nMinLevel))
        *pLevelRequired = true;
    const int32_t nPoints = s_SkillSources.pfnGetPoints ? s_SkillSources.pfnGetPoints(m_pPlayer) : 0;
    if (!m_pPlayer || nPoints < nPrice || m_nPendingButton >= 0 || *pLevelRequired)
        return false;
    for (const SParentSkill& parent : pSkill->parents)
    {
        // A parent that is not one of the game's skills cannot be reached.
        if (!parent.bResolved || parent.nParent < 0 || parent.nParent >= kMaxSkills)
            return false;
        if (m_aStates[parent.nParent].nLevel < parent.nStepNeeded)
            return false;
    }
    return true;
}

bool CMenuSkills2::IsRowEnabled(int32_t nRow) const
{
    bool bLevelRequired = false;
    return RowUsable(nRow, &bLevelRequired);
}

bool CMenuSkills2::IsRowLevelRequired(int32_t nRow) const
{
    bool bLevelRequired = false;
    RowUsable(nRow, &bLevelRequired);
    const int32_t nSkill = GetRowSkill(nRow);
    const SSkillRecord* pSkill = nSkill >= 0 && s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(nSkill) : nullptr;
    return bLevelRequired && pSkill && QuarterPrice(*pSkill, m_aStates[nSkill].nLevel) >= 0;
}

void CMenuSkills2::Update(float dt)
{
    ReadStates();
    if (const CMenuFilter* pFilter = FilterMenu(); pFilter && pFilter->GetCurrentTab() != m_nLastTab)
    {
        m_nLastTab = pFilter->GetCurrentTab();
        Rebuild();
        m_fScroll = 0.0f;
    }
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    const float fView = kListBottom - kListTop;
    const float fMaxScroll = std::max(ContentHeight() - fView, 0.0f);
    SMouseRead mouse;
    const bool bMouse = ReadMenuMouse(mouse);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        m_nSelected = ListNavigation::Clamp(m_nSelected, 1, m_nRows);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up))
        m_nSelected = ListNavigation::Clamp(m_nSelected, -1, m_nRows);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollDown))
        m_fScroll = std::min(m_fScroll + kRowStep, fMaxScroll);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollUp))
        m_fScroll = std::max(m_fScroll - kRowStep, 0.0f);
    // The selected row stays in view.
    const float fRowTop = kRowY + kRowStep * float(m_nSelected) - kListTop;
    if (fRowTop < m_fScroll)
        m_fScroll = fRowTop;
    else if (fRowTop + kRowHeight > m_fScroll + fView)
        m_fScroll = std::min(fRowTop + kRowHeight - fView, fMaxScroll);
    if (bMouse && mouse.bClick && mouse.fX >= kRowX && mouse.fX < kRowX + kRowWidth && mouse.fY >= kListTop &&
        mouse.fY < kListBottom)
    {
        const float fInList = mouse.fY + m_fScroll - kRowY;
        const int32_t nRow = int32_t(fInList / kRowStep);
        if (fInList >= 0.0f && nRow < m_nRows && fInList - kRowStep * float(nRow) < kRowHeight)
        {
            m_nSelected = nRow;
            SelectMenu(nRow);
        }
    }
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) && m_nRows > 0)
        SelectMenu(m_nSelected);
}

void CMenuSkills2::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode >= kInvisibleCodeBase)
        return; // the tooltip's button only shows its pop-up
    if (nCode < 0 || nCode >= kMaxSkills)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    // A disabled row (no points, a pending purchase, a parent or level short, complete) cannot be pressed.
    if (!IsRowEnabled(nCode))
        return;
    const int32_t nSkill = m_anRowSkills[nCode];
    const SSkillRecord* pSkill = s_SkillSources.pfnGetSkill(nSkill);
    const SSkillState state = m_aStates[nSkill];
    const int32_t nPrice = pSkill ? QuarterPrice(*pSkill, state.nLevel) : -1;
    if (nPrice < 0 || !s_SkillSources.pfnSendRequest)
        return;
    // Pending before the send: an owner simulated here answers within it.
    m_nPendingPrice = nPrice;
    m_nPendingButton = nCode;
    if (!s_SkillSources.pfnSendRequest(m_pSkillOwner, m_pPlayer, nSkill, state.nLevel, state.nProgress))
    {
        LogPrintf("CMenuSkills2: the request for skill %d could not be sent\n", nSkill);
        m_nPendingButton = -1;
    }
}

void CMenuSkills2::OnUpgradeAnswer(bool bSuccess)
{
    if (m_nPendingButton < 0)
        return;
    if (bSuccess)
    {
        if (s_SkillSources.pfnAddPoints)
            s_SkillSources.pfnAddPoints(m_pPlayer, -m_nPendingPrice);
        // Points spent on another entity's skills are the player's own save's business.
        if (m_pSkillOwner && m_pSkillOwner->GetEntityType() != kEntityTypePlayer && s_SkillSources.pfnRequestSave)
            s_SkillSources.pfnRequestSave(m_pPlayer);
    }
    m_nPendingButton = -1;
}

void CMenuSkills2::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelHeight - 20.0f, kTextTitle, false);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    DrawSprite(990.0f, 170.0f, kBlankTexture, 840.0f, 37.5f, -1, 0.0f, fAlpha, 255, false, 0xFF000000u);
    char szLine[96];
    const int32_t nPoints = s_SkillSources.pfnGetPoints ? s_SkillSources.pfnGetPoints(m_pPlayer) : 0;
    if (const GlyphCode* pLabel = CTextTable::GetText(kTextPoints))
        draw.DrawTextAligned(1000.0f, 176.0f, 1, pLabel, kDefaultFontId, 25.0f, FadeColour(0x6E6222u, 1.0f));
    std::snprintf(szLine, sizeof(szLine), "%d", nPoints);
    draw.DrawString(1700.0f, 176.0f, 2, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    for (int32_t r = 0; r < m_nRows; ++r)
    {
        const float y = kRowY + kRowStep * float(r) - m_fScroll;
        if (y + kRowHeight < kListTop || y > kListBottom)
            continue;
        const int32_t nSkill = m_anRowSkills[r];
        const SSkillRecord* pSkill = s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(nSkill) : nullptr;
        if (!pSkill)
            continue;
        const SSkillState state = m_aStates[nSkill];
        bool bLevelRequired = false;
        const bool bEnabled = RowUsable(r, &bLevelRequired);
        const bool bSelected = r == m_nSelected;
        DrawSprite(kRowX, y, kBlankTexture, kRowWidth, kRowHeight, -1, 0.0f, fAlpha, 255, false,
                   bSelected ? 0xFF79671Cu : 0xE5000000u);
        if (!pSkill->icons.empty())
            draw.DrawMenuSprite(pSkill->icons.front(), false, kRowX + 5.0f, y + 5.0f, 0.75f, 0.75f,
                                FadeColour(kUntinted, 1.0f), false);
        // Name and level.
        const GlyphCode* pName = pSkill->textIds.empty() ? nullptr : CTextTable::GetText(pSkill->textIds.front());
        if (pName)
            draw.DrawTextAligned(kRowX + 121.0f, y + 10.0f, 1, pName, kDefaultFontId, 25.0f, FadeColour(0xF2CF39u, 1.0f));
        else
            draw.DrawString(kRowX + 121.0f, y + 10.0f, 1, pSkill->sId.c_str(), kDefaultFontId, 25.0f,
                            FadeColour(0xF2CF39u, 1.0f));
        if (state.nLevel >= 1)
        {
            std::snprintf(szLine, sizeof(szLine), "%i", int(state.nLevel));
            draw.DrawString(kRowX + 700.0f, y + 10.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xF2CF39u, 1.0f));
        }
        // The next step's description.
        const bool bComplete = state.nLevel >= int32_t(pSkill->steps.size());
        const int32_t nStep = bComplete ? int32_t(pSkill->steps.size()) - 1 : state.nLevel;
        if (nStep >= 0)
        {
            const int32_t nText = pSkill->steps[size_t(nStep)].nDescriptionTextId;
            if (nText >= 0)
            {
                if (const GlyphCode* p = CTextTable::GetText(nText))
                    draw.DrawTextAligned(kRowX + 121.0f, y + 35.0f, 1, p, kDefaultFontId, 19.0f, FadeColour(0xC0C0C0u, 1.0f));
                if (const GlyphCode* p = CTextTable::GetText(nText + 1))
                    draw.DrawTextAligned(kRowX + 121.0f, y + 55.0f, 1, p, kDefaultFontId, 19.0f, FadeColour(0xC0C0C0u, 1.0f));
            }
        }
        // Progress: the complete box, or the four quarters of the next step.
        if (bComplete)
        {
            DrawSprite(kRowX + 120.0f, y + 78.0f, kBlankTexture, 200.0f, 22.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
            if (const GlyphCode* p = CTextTable::GetText(kTextComplete))
                draw.DrawTextAligned(kRowX + 125.0f, y + 78.0f, 1, p, kDefaultFontId, 20.0f, FadeColour(0x79671Cu, 1.0f));
        }
        else
        {
            DrawSprite(kRowX + 120.0f, y + 80.0f, kBlankTexture, 576.0f, 15.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
            for (int32_t i = 0; i < kQuarters; ++i)
                DrawSprite(kRowX + 123.0f + 143.0f * float(i), y + 83.0f, kBlankTexture, 140.0f, 9.0f, -1, 0.0f, fAlpha,
                           255, false, i < state.nProgress ? kRowFilledColour : kRowEmptyColour);
        }
        // The buy icon: white on the selected row, grey otherwise, not drawn while the row cannot buy.
        if (bEnabled)
            draw.DrawMenuSprite(MenuSprites::kBuyIcon, true, kRowX + 761.0f, y + 40.0f, 0.85f, 0.85f,
                                FadeColour(bSelected ? 0xFFFFFFu : kUntinted, 1.0f), true);
        if (bLevelRequired && !bComplete)
        {
            std::snprintf(szLine, sizeof(szLine), "LVL Req. %d", int(pSkill->steps[size_t(state.nLevel)].nMinLevel));
            draw.DrawString(kRowX + 721.0f, y + 41.0f, 1, szLine, kDefaultFontId, 18.0f, FadeColour(0x000000u, 1.0f));
            draw.DrawString(kRowX + 720.0f, y + 40.0f, 1, szLine, kDefaultFontId, 18.0f, FadeColour(kRequiredColour, 1.0f));
        }
        else if (const int32_t nPrice = QuarterPrice(*pSkill, state.nLevel); nPrice >= 1)
        {
            std::snprintf(szLine, sizeof(szLine), "+%d", nPrice);
            draw.DrawString(kRowX + 760.0f, y + 75.0f, 0, szLine, kDefaultFontId, 20.0f,
                            FadeColour(kPriceColour, bEnabled ? 1.0f : 0.5f));
        }
    }
    // The selected row's tooltip, left of the list, within the screen.
    if (m_nSelected >= 0 && m_nSelected < m_nRows)
    {
        const float yRow = kRowY + kRowStep * float(m_nSelected) - m_fScroll;
        const CPopUpObject& tooltip = BuildTooltip(m_nSelected);
        if (tooltip.GetLineCount() > 0 && yRow + kRowHeight >= kListTop && yRow <= kListBottom)
        {
            const float x = std::max(kRowX - tooltip.GetWidth() - 30.0f, 20.0f);
            const float yTop = std::clamp(yRow, 20.0f, std::max(1060.0f - tooltip.GetHeight(), 20.0f));
            tooltip.DrawLinesAt(x, yTop, fAlpha);
        }
    }
}

const CPopUpObject& CMenuSkills2::BuildTooltip(int32_t nRow)
{
    m_Tooltip.ClearTooltipLines();
    const int32_t nSkill = GetRowSkill(nRow);
    const SSkillRecord* pSkill = nSkill >= 0 && s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(nSkill) : nullptr;
    if (pSkill)
    {
        const int32_t nLevel = std::max(int32_t(m_aStates[nSkill].nLevel), 0);
        const int32_t nSteps = int32_t(pSkill->steps.size());
        if (nLevel > 0 && nLevel <= nSteps)
        {
            m_Tooltip.AddLabelLine(kTextCurrentStep, true);
            m_Tooltip.AddBonusBlockLines(pSkill->steps[size_t(nLevel - 1)].modifier);
        }
        if (nLevel < nSteps)
        {
            m_Tooltip.AddLabelLine(kTextNextStep, true);
            m_Tooltip.AddBonusBlockLines(pSkill->steps[size_t(nLevel)].modifier);
        }
    }
    m_Tooltip.MeasureLines();
    return m_Tooltip;
}
