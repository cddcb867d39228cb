#include "ui/camp/character/MenuSkills2.h"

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
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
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
    s.pfnIsKeyboardMouse = [](const CPersonnage* p) { return p && p->IsKeyboardMouseMode(); };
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

CMenuSkills2::CMenuSkills2()
{
    m_fOpenTime = m_fCloseTime = 0.1f;
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kMaxSkills, 2), 0, true);
    for (int32_t i = 0; i < kMaxSkills; ++i)
    {
        const float y = kRowY + kRowStep * float(i);
        auto* pRow = new CButtonSkill2(*this, i, kRowX, y);
        pRow->SetVisible(false);
        m_apRows[i] = AddButton(pRow, 0, i, i, 0) == 0 ? pRow : nullptr;
        auto* pPopUp = new CButtonInvisiblePopup(*this, i, kRowX, y);
        pPopUp->SetVisible(false);
        m_apPopUpButtons[i] = AddButton(pPopUp, 0, kInvisibleCodeBase + i, i, 1) == 0 ? pPopUp : nullptr;
    }
}

const SSkillRecord* CMenuSkills2::GetSkillRecord(int32_t nSkill) const
{
    return nSkill >= 0 && nSkill < kMaxSkills && s_SkillSources.pfnGetSkill ? s_SkillSources.pfnGetSkill(nSkill) : nullptr;
}

void CMenuSkills2::ScrollToTop()
{
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
}

void CMenuSkills2::SetListView()
{
    static int32_t s_nListZone = -1; // main thread
    CEIHM_ButtonMatrix* pList = GetMatrix(0);
    if (!pList)
        return;
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kListLeft, kListTop, kListRight, kListBottom, 4.0f, 4.0f, e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(s_nListZone, zone);
    view.content = {kListLeft, kListTop, kListRight, kListTop + ContentHeight()};
    view.fWheelSpeed = kWheelSpeed;
    view.fDragSpeed = kDragSpeed;
    view.fStickSpeed = kStickSpeed;
    pList->SetScrollView(view);
    pList->ScrollBy(0.0f, 0.0f);
}

void CMenuSkills2::Open()
{
    ScrollToTop();
    CGameMenu::Open();
    LogOpen("CMenuSkills2");
    ReadStates();
    m_nRows = 0;
    for (int32_t i = 0; i < kMaxSkills; ++i)
    {
        if (m_apRows[i])
            m_apRows[i]->SetVisible(false), m_apRows[i]->Bind(-1);
        if (m_apPopUpButtons[i])
            m_apPopUpButtons[i]->SetVisible(false), m_apPopUpButtons[i]->GetSkillPopUp().Bind(-1);
    }
    CollectFilters();
    m_nPendingButton = -1;
    m_nLastTab = -1;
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
    for (int32_t r = 0; r < kMaxSkills; ++r)
    {
        const bool bShown = r < m_nRows;
        if (CButtonSkill2* pRow = m_apRows[r])
        {
            pRow->Bind(bShown ? m_anRowSkills[r] : -1);
            pRow->SetVisible(bShown);
        }
        if (CButtonInvisiblePopup* pPopUp = m_apPopUpButtons[r])
        {
            pPopUp->GetSkillPopUp().Bind(bShown ? m_anRowSkills[r] : -1);
            pPopUp->SetVisible(bShown);
            pPopUp->Reset();
        }
    }
    SetListView();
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
        ScrollToTop();
    }
    CGameMenu::Update(dt);
    // The keyboard's back key (the pads' is the matrix's).
    if (GetState() == e_MenuState_Open && IsInTopLayer() && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
}

void CMenuSkills2::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    CEIHM_ButtonMatrix* pList = GetMatrix(0);
    if (nCode >= kInvisibleCodeBase && nCode < kInvisibleCodeBase + kMaxSkills)
    {
        // The tooltip's button only shows its pop-up: pressed, it is back to rest.
        if (CButtonInvisiblePopup* pPopUp = m_apPopUpButtons[nCode - kInvisibleCodeBase])
            pPopUp->Reset();
        if (pList)
            pList->ResetButtonsExcept(-1);
        return;
    }
    if (nCode < 0 || nCode >= kMaxSkills)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    // The row's button is back to rest whatever the request does (the matrix takes presses again).
    if (pList)
        pList->ResetButtonsExcept(-1);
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
    // The pad hint below the panel for a player on a pad only.
    const bool bKeyboardMouse = s_SkillSources.pfnIsKeyboardMouse && s_SkillSources.pfnIsKeyboardMouse(m_pPlayer);
    // The framed panel, its texture at 178 of 255 over what lies behind the screen, and the title prompt
    // at its corner.
    DrawSprite(kPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, MenuSprites::kFramePanel, kFrameInset,
               fAlpha, kPanelBrightness, false, 0xFF000000u);
    DrawButtonPrompt(kPanelX, kPanelY, kTextTitle, false, -1);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The header box with the player's points, framed.
    DrawSprite(990.0f, 170.0f, kBlankTexture, 840.0f, 37.5f, MenuSprites::kFrameInner, kFrameInset, fAlpha, 255, false,
               0xFF000000u);
    char szLine[96];
    const int32_t nPoints = s_SkillSources.pfnGetPoints ? s_SkillSources.pfnGetPoints(m_pPlayer) : 0;
    // The points' label centred on the header box's middle, the points 10 units after it.
    float fLabelWidth = 0.0f, fLabelHeight = 25.0f;
    if (const GlyphCode* pLabel = CTextTable::GetText(kTextPoints))
    {
        CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, 25.0f, &fLabelWidth, &fLabelHeight);
        draw.DrawTextAligned(1000.0f, 188.75f - fLabelHeight * 0.5f, e_TextAlignLeft, pLabel, kDefaultFontId, 25.0f,
                             FadeColour(0x6E6222u, 1.0f));
    }
    std::snprintf(szLine, sizeof(szLine), "%d", nPoints);
    draw.DrawString(1000.0f + fLabelWidth + 10.0f, 188.75f - fLabelHeight * 0.5f, e_TextAlignLeft, szLine, kDefaultFontId, 25.0f,
                    FadeColour(0xDDC445u, 1.0f));
    // The pad hint right-aligned under the panel.
    if (!bKeyboardMouse)
        DrawTitle(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kTextPadHint, 2);
}

const CPopUpObject& CMenuSkills2::BuildTooltip(int32_t nRow)
{
    CButtonInvisiblePopup* pButton = nRow >= 0 && nRow < m_nRows ? m_apPopUpButtons[nRow] : nullptr;
    if (!pButton)
    {
        m_NoTooltip.ClearTooltipLines();
        return m_NoTooltip;
    }
    pButton->GetSkillPopUp().Layout();
    return pButton->GetSkillPopUp();
}
