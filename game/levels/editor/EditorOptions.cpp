/*
 * Lends a panel rectangle to a chosen item's own options, and lists gameplay surface types with
 * the places where the grid holds them. Draw drives the surfaces page: it first refreshes every
 * type, then, once more than m_fRefreshPeriod has passed on the clock given by SetTime, only the
 * selected one. A left click also refreshes. Each refresh rereads the type names before searching
 * the blocks, because the search goes by name.
 */
#include "game/levels/editor/EditorOptions.h"

#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/LevelItems.h"

#include <cstring>

void CItemOptionsList::Draw()
{
    if (m_pTarget)
        m_pTarget->DrawOptions(m_fLeft, m_fTop, m_fRight, m_fBottom);
}

// Must pass the same rectangle as Draw, so that the target tests the click against what it drew.
// The input code and press state are not forwarded.
int32_t CItemOptionsList::OnInput(int32_t, bool)
{
    if (m_pTarget)
        m_pTarget->ClickOptions(m_fLeft, m_fTop, m_fRight, m_fBottom);
    return -1;
}

CGameplaySurfacesList::CGameplaySurfacesList() : m_Types(kMaxTypes), m_Found(kMaxPerBlock)
{
    SetName("Gameplay Surfaces");
}

void CGameplaySurfacesList::ReadTypes()
{
    // The selection is an index, so its name is kept and looked up again in the reread table. If
    // the name is gone, the index stays as it was.
    const char* pSelected = m_nSelected < m_nTypes ? m_Types[size_t(m_nSelected)].pName : nullptr;
    const int32_t nCount = GetGameplayNameCount();
    m_nTypes = nCount < kMaxTypes ? nCount : kMaxTypes;
    for (int32_t i = 0; i < m_nTypes; ++i)
    {
        m_Types[size_t(i)].pName = GetGameplayName(i);
        if (pSelected && m_Types[size_t(i)].pName && std::strcmp(pSelected, m_Types[size_t(i)].pName) == 0)
            m_nSelected = i;
    }
}

void CGameplaySurfacesList::CollectSurfaces(int32_t nType)
{
    if (nType < 0 || nType >= m_nTypes)
        return;
    SType& type = m_Types[size_t(nType)];
    // Cleared before the grid test, so a list without a grid shows no surfaces rather than old
    // ones.
    type.surfaces.clear();
    type.bSpawn = 0;
    if (!m_pGrid || !type.pName)
        return;
    for (int32_t row = 0; row < m_pGrid->GetSide(); ++row)
        for (int32_t column = 0; column < m_pGrid->GetSide(); ++column)
        {
            CBlock* pBlock = m_pGrid->GetCell(column, row);
            if (!pBlock)
                continue;
            const int32_t nFound = pBlock->FindItemsByName(type.pName, m_Found.data(), kMaxPerBlock, true, true);
            for (int32_t i = 0; i < nFound; ++i)
            {
                // At the cap the whole search ends, keeping the surfaces found so far in row
                // order.
                if (int32_t(type.surfaces.size()) >= kMaxSurfaces)
                    return;
                const auto* pSurface = dynamic_cast<const CGameplaySurface*>(m_Found[size_t(i)]);
                const bool bSpawn = pSurface && pSurface->m_nSpawnKind != 0;
                type.surfaces.push_back({m_Found[size_t(i)]->GetWorldPosition(), bSpawn ? kSpawnColour : kSurfaceColour});
                if (bSpawn)
                    type.bSpawn = 1;
            }
        }
}

void CGameplaySurfacesList::Refresh(bool bAll)
{
    ReadTypes();
    if (bAll)
        for (int32_t t = 0; t < m_nTypes; ++t)
            CollectSurfaces(t);
    else
        CollectSurfaces(m_nSelected);
    m_fLastRefresh = m_fNow;
    m_bRefreshed = true;
}

void CGameplaySurfacesList::Draw()
{
    if (!m_bRefreshed)
        Refresh(true);
    else if (m_fNow - m_fLastRefresh > double(m_fRefreshPeriod))
        Refresh(false);
    const float w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    for (int32_t r = m_nFirstVisible; r < m_nTypes; ++r)
    {
        const SType& type = m_Types[size_t(r)];
        uint32_t nColour = 0x000000;
        if (r == m_nSelected)
            nColour = kPanelWhite;
        else if (!type.surfaces.empty())
            nColour = type.bSpawn ? kSpawnColour : kSurfaceColour;
        // Text is centred in its row: with m_nFirstVisible 3 and a line height of 0.05, row 4 sits
        // at 0.075 of the panel height.
        DrawDebugTextCentred(m_fLeft + 0.5f * w, m_fTop + h * (float(r - m_nFirstVisible) * m_fLineHeight + 0.5f * m_fLineHeight),
                             kPanelTextScale, nColour, "%s", type.pName ? type.pName : "");
    }
    if (m_nSelected < m_nTypes)
    {
        const SVec3 aHalf[3] = {SVec3{30.0f, 0.0f, 0.0f}, SVec3{0.0f, 30.0f, 0.0f}, SVec3{0.0f, 0.0f, 30.0f}};
        for (const SSurface& s : m_Types[size_t(m_nSelected)].surfaces)
            DrawDebugBox(s.vPosition, aHalf, s.nColour, false);
    }
}

int32_t CGameplaySurfacesList::OnInput(int32_t nInput, bool bPressed)
{
    if (!bPressed)
        return -1;
    if (nInput == e_PanelInputWheelForward)
    {
        if (m_nFirstVisible > 0)
            m_nFirstVisible -= 3;
    }
    else if (nInput == e_PanelInputWheelBack)
    {
        if (m_nFirstVisible < m_nTypes - 3)
            m_nFirstVisible += 3;
    }
    else if (nInput == e_PanelInputLeft)
    {
        const float h = m_fBottom - m_fTop;
        // A pointer at 0.12 of the height gives 2.4, so row 2 plus m_nFirstVisible. The sign is
        // tested before the cast, which would truncate -0.4 to row 0; a rectangle without height
        // gives -1 and chooses nothing.
        const float fRow = h > 0.0f ? (GetPanelPointerY() - m_fTop) / (h * m_fLineHeight) : -1.0f;
        if (fRow >= 0.0f)
        {
            const int32_t nRow = int32_t(fRow) + m_nFirstVisible;
            if (nRow < m_nTypes)
                m_nSelected = nRow;
        }
        Refresh(false);
    }
    return -1;
}
