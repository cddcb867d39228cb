/*
 * Runs a one-row strip of filter tabs, at most kMaxTabs wide. Buttons are created once and then
 * only shown, hidden or moved, while a parallel array holds the filter behind each visible tab.
 * ClearTabs comes before a refill, since AddTab only appends; the current tab then decides the
 * filter id reported and where the highlight is drawn.
 */
#include "ui/camp/MenuFilter.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/items/Filters.h"
#include "game/data/items/ItemRecords.h"
#include "ui/framework/buttons/ButtonFilter.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/menus/MenuCodes.h"

CMenuFilter::CMenuFilter()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, kMaxTabs), 0, true);
    for (int32_t n = 0; n < kMaxTabs; ++n)
    {
        m_apTabs[n] = new CButtonFilter(float(n) * kTabWidth, 0.0f, 0);
        m_apTabs[n]->SetVisible(false);
        AddButton(m_apTabs[n], 0, n, 0, n);
    }
}

void CMenuFilter::MoveTo(float x, float y)
{
    m_fX = x;
    m_fY = y;
    for (int32_t n = 0; n < kMaxTabs; ++n)
        m_apTabs[n]->MoveTo(x + float(n) * kTabWidth, y);
}

void CMenuFilter::ClearTabs()
{
    for (int32_t n = 0; n < kMaxTabs; ++n)
    {
        m_apFilters[n] = nullptr;
        m_apTabs[n]->SetVisible(false);
    }
    // With the current tab back at -1, GetCurrentFilterId gives -1 and DrawMain draws no highlight
    // until a tab is added.
    m_nTabCount = 0;
    m_nCurrent = -1;
}

bool CMenuFilter::AddTab(const SFilter* pFilter)
{
    if (!pFilter || m_nTabCount >= kMaxTabs)
        return false;
    // Only the pointer is kept, so the filter must outlive its tab.
    m_apFilters[m_nTabCount] = pFilter;
    if (pFilter->nSpriteId >= 0)
        m_apTabs[m_nTabCount]->SetIcon(pFilter->nSpriteId, e_ButtonState_All);
    m_apTabs[m_nTabCount]->SetVisible(true);
    // The first tab added becomes current; later ones leave the choice alone.
    if (m_nCurrent < 0)
        m_nCurrent = 0;
    ++m_nTabCount;
    return true;
}

int32_t CMenuFilter::CollectObjectFilters(uint32_t nMenuNameHash, const SFilter** ppOut, int32_t nCapacity)
{
    constexpr int32_t kTableLimit = 128;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || !ppOut)
        return 0;
    const SFilterTable& table = pData->GetFilters();
    // Marking by table index drops duplicates and makes the output follow table order, not object
    // order: hits at 5, 2, 5 give entries 2, 5.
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

int64_t CMenuFilter::GetCurrentFilterId() const
{
    return m_nCurrent >= 0 && m_nCurrent < m_nTabCount && m_apFilters[m_nCurrent] ? int64_t(m_apFilters[m_nCurrent]->nId)
                                                                                    : -1;
}

void CMenuFilter::SetCurrentTab(int32_t nTab)
{
    if (nTab >= 0 && nTab < m_nTabCount)
        m_nCurrent = nTab;
}

void CMenuFilter::SelectMenu(int32_t nCode)
{
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    // Any code but back is taken as a tab index; one outside the filled tabs leaves the current
    // tab unchanged.
    SetCurrentTab(nCode);
    ResetMatrices();
}

void CMenuFilter::DrawMain()
{
    // Drawn before the base menu so the buttons land on top of it.
    if (m_nCurrent >= 0 && m_nCurrent < m_nTabCount)
        DrawSprite(m_fX + float(m_nCurrent) * kTabWidth, m_fY, kBlankTexture, kTabWidth, kTabHeight, -1, 0.0f,
                   GetTransitionRatio(), 255, false, 0x80615017u);
    CGameMenu::DrawMain();
}
