/*
 * Keeps ten tab buttons, made once, and lends them to whichever filters are added, so tabs are
 * hidden and repainted instead of being created and destroyed. AddTab fills the next place and
 * makes the first tab current; after that SetCurrentTab and SelectMenu move the current tab
 * through Choose. Changes to the row also raise a dirty flag, and the next Update lays the visible
 * tabs out again. A list screen polls the current tab and its filter's id; nothing here notifies
 * it.
 */
#include "ui/camp/items/MenuFilter.h"

#include "engine/foundation/math/Random.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/Filters.h"
#include "game/data/items/ItemRecords.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/buttons/ButtonFilter.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// The tabs take codes and columns 0 to 9 and the next-tab label takes 11, so twelve columns are
// needed and column 10 stays empty.
constexpr int32_t kColumns = 12;
constexpr float kPopUpSize = 22.0f;

CMenuFilter::KeyboardModeSource s_pfnKeyboardMode = nullptr; // main thread

// An installed source decides alone. Without one the first local player does, and with no player
// the answer is false, which keeps the next-tab label on show.
bool FilterKeyboardMode()
{
    if (s_pfnKeyboardMode)
        return s_pfnKeyboardMode();
    const CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    return pPlayer && pPlayer->IsKeyboardMouseMode();
}
// The tab's pop-up shows the text (a new pop-up only when the text changes).
void NameTab(CButtonFilter& tab, int32_t nTextId)
{
    if (const CEIHM_ButtonPopUp* pPopUp = tab.GetPopUp(); pPopUp && pPopUp->GetFirstText() == nTextId)
        return;
    tab.LinkPartner(new CGamePopUp(nTextId, 0, kDefaultFontId, kPopUpSize, &tab, 0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Below));
}
} // namespace

CMenuFilter::KeyboardModeSource CMenuFilter::SetKeyboardModeSource(KeyboardModeSource pfnSource)
{
    const KeyboardModeSource pfnPrevious = s_pfnKeyboardMode;
    s_pfnKeyboardMode = pfnSource;
    return pfnPrevious;
}

CMenuFilter::CMenuFilter()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, kColumns), 0, true);
    for (int32_t n = 0; n < kMaxTabs; ++n)
    {
        m_apTabs[n] = new CButtonFilter(m_fX + float(n) * kTabWidth, m_fY, 0);
        NameTab(*m_apTabs[n], kTabPopUpText);
        // Every tab exists from construction on, so the other methods use m_apTabs without a null
        // test.
        m_apTabs[n]->SetVisible(false);
        AddButton(m_apTabs[n], 0, n, 0, n);
    }
    CopyCaption(m_aNextCaption, int32_t(std::size(m_aNextCaption)), CTextTable::GetText(kNextTextId));
    m_pNext = new CButtonFilterNext(m_fX, m_fY + kNextDrop, kNextSprite, m_aNextCaption);
    m_pNext->shortcut = kNextGoal;
    AddButton(m_pNext, 0, kNextCode, 0, kNextCode);
}

void CMenuFilter::MoveTo(float x, float y)
{
    m_fX = x;
    m_fY = y;
    m_bLayoutDirty = true;
    for (int32_t n = 0; n < kMaxTabs; ++n)
        m_apTabs[n]->MoveTo(x + float(n) * kTabWidth, y);
}

void CMenuFilter::ClearTabs()
{
    for (int32_t n = 0; n < kMaxTabs; ++n)
    {
        m_apFilters[n] = nullptr;
        m_apTabs[n]->SetVisible(false);
        // AddTab sets a picture or a name only when the filter has one, so the previous filter's
        // must be wiped here or they would show on the next filter.
        m_apTabs[n]->SetIcon(int32_t(CButtonFilter::kDefaultIcon), e_ButtonState_All);
        NameTab(*m_apTabs[n], kTabPopUpText);
    }
    m_nTabCount = 0;
    m_nCurrent = -1;
    m_bLayoutDirty = true;
}

bool CMenuFilter::AddTab(const SFilter* pFilter)
{
    if (!pFilter || m_nTabCount >= kMaxTabs)
        return false;
    const int32_t n = m_nTabCount;
    m_apFilters[n] = pFilter;
    CButtonFilter& tab = *m_apTabs[n];
    if (pFilter->nSpriteId >= 0)
        tab.SetIcon(pFilter->nSpriteId, e_ButtonState_All);
    // The pressed state keeps the alternate picture; PaintTab switches only the normal and
    // highlighted ones.
    if (pFilter->nAltSpriteId >= 0)
        tab.SetIcon(pFilter->nAltSpriteId, e_ButtonState_Pressed);
    if (pFilter->nTextId >= 0)
        NameTab(tab, pFilter->nTextId);
    tab.SetVisible(true);
    ++m_nTabCount;
    // The count has already risen, because PaintTab ignores an index that is not below it.
    if (m_nCurrent < 0)
        m_nCurrent = 0;
    PaintTab(n, n == m_nCurrent);
    m_bLayoutDirty = true;
    return true;
}

bool CMenuFilter::AddTabUnique(const SFilter* pFilter)
{
    if (!pFilter)
        return false;
    for (int32_t n = 0; n < m_nTabCount; ++n)
        if (m_apFilters[n] && m_apFilters[n]->nId == pFilter->nId)
            return false;
    return AddTab(pFilter);
}

// Marks table positions first and copies afterwards, so a filter named by many items comes out
// once and in table order: items naming positions 7, 2 and 7 give filters 2 and 7. Positions from
// 128 up are passed over. The results point into the game data's own table and last only as long
// as it does.
int32_t CMenuFilter::CollectObjectFilters(uint32_t nMenuNameHash, const SFilter** ppOut, int32_t nCapacity)
{
    constexpr int32_t kTableLimit = 128;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || !ppOut)
        return 0;
    const SFilterTable& table = pData->GetFilters();
    bool abFound[kTableLimit] = {};
    for (int32_t i = 0; i < pData->GetObjectCount(); ++i)
        if (const SObjectRecord* pRecord = pData->GetObjectRecord(i))
            for (const SItemFilter& entry : pRecord->filters.entries)
            {
                int32_t nIndex = -1;
                if (table.Find(entry.nId, nMenuNameHash, &nIndex) && nIndex >= 0 && nIndex < kTableLimit)
                    abFound[nIndex] = true;
            }
    int32_t nCount = 0;
    for (int32_t n = 0; n < kTableLimit && n < int32_t(table.entries.size()) && nCount < nCapacity; ++n)
        if (abFound[n])
            ppOut[nCount++] = &table.entries[size_t(n)];
    return nCount;
}

// The result is 64 bits wide so that -1 stays apart from every 32-bit id.
int64_t CMenuFilter::GetCurrentFilterId() const
{
    return m_nCurrent >= 0 && m_nCurrent < m_nTabCount && m_apFilters[m_nCurrent] ? int64_t(m_apFilters[m_nCurrent]->nId)
                                                                                    : -1;
}

void CMenuFilter::PaintTab(int32_t nTab, bool bCurrent)
{
    const SFilter* pFilter = nTab >= 0 && nTab < m_nTabCount ? m_apFilters[nTab] : nullptr;
    if (!pFilter || pFilter->nAltSpriteId < 0)
        return;
    const int32_t nSprite = bCurrent ? pFilter->nAltSpriteId : pFilter->nSpriteId;
    if (nSprite < 0)
        return;
    m_apTabs[nTab]->SetIcon(nSprite, e_ButtonState_Normal);
    m_apTabs[nTab]->SetIcon(nSprite, e_ButtonState_Highlighted);
}

void CMenuFilter::Choose(int32_t nTab)
{
    if (nTab < 0 || nTab >= m_nTabCount)
        return;
    // Unlighting the old tab first matters when the current tab is chosen again: it ends lit.
    PaintTab(m_nCurrent, false);
    m_nCurrent = nTab;
    PaintTab(m_nCurrent, true);
}

void CMenuFilter::SetCurrentTab(int32_t nTab)
{
    Choose(nTab);
}

void CMenuFilter::PlayTabSound()
{
    PlayMenuSound(kTabSounds[RandomInt(3)]);
}

void CMenuFilter::Open()
{
    CGameMenu::Open();
    m_bLayoutDirty = true;
    // A negative value lets the first press after opening sound at once, whatever the clock reads.
    m_fLastNextSound = -1.0f;
}

void CMenuFilter::Update(float dt)
{
    CGameMenu::Update(dt);
    m_fClock += dt;
    // The label follows the last tab: three tabs from x 1000 put it at 80 * 3 + 1000 = 1240. It is
    // placed on every update because the control mode can change.
    if (FilterKeyboardMode())
        m_pNext->MoveTo(kParked, kParked);
    else
        m_pNext->MoveTo(kTabWidth * float(m_nTabCount) + m_fX, m_fY + kNextDrop);
    if (!m_bLayoutDirty)
        return;
    m_bLayoutDirty = false;
    int32_t nShown = 0;
    for (int32_t n = 0; n < kMaxTabs; ++n)
    {
        m_apTabs[n]->SetVisible(false);
        if (n < m_nTabCount && m_apFilters[n])
        {
            m_apTabs[n]->MoveTo(kTabWidth * float(nShown++) + m_fX, m_fY);
            m_apTabs[n]->SetVisible(true);
        }
    }
}

void CMenuFilter::SelectMenu(int32_t nCode)
{
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    if (nCode >= 0 && nCode < kMaxTabs)
    {
        PlayTabSound();
        ResetMatrices();
        Choose(nCode);
        return;
    }
    if (nCode == kNextCode)
    {
        // Only the sound is held back; every press still changes the tab. After a sound at 2.00 s,
        // a press at 2.05 s is silent and one at 2.15 s sounds.
        if (m_fLastNextSound < 0.0f || m_fClock - m_fLastNextSound > kNextSoundGap)
        {
            PlayTabSound();
            m_fLastNextSound = m_fClock;
        }
        // The step wraps: with three tabs, 2 goes to 0.
        if (m_nTabCount > 0)
            Choose(m_nCurrent + 1 >= m_nTabCount ? 0 : m_nCurrent + 1);
        ResetMatrices();
    }
}

void CMenuFilter::DrawMain()
{
    // Drawn before the buttons so that they lie over it. The tab's index gives the place, which
    // matches Update's layout because AddTab refuses null filters and so leaves no gaps.
    if (m_nCurrent >= 0 && m_nCurrent < m_nTabCount)
        DrawSprite(m_fX + float(m_nCurrent) * kTabWidth, m_fY, kBlankTexture, kTabWidth, kTabHeight, -1, 0.0f,
                   GetTransitionRatio(), 255, false, 0x80615017u);
    CGameMenu::DrawMain();
}
