/*
 * Paints and shows per-cell heat values through a list page with one entry per map and a last
 * entry for all maps. The page's current entry, counted from 1, is the state that both painting
 * and ground drawing read: entry n stands for map n - 1, and kAllMapsElement for all of them
 * together. Names are given to the entries at construction, and RefreshNames gives them again when
 * the maps' names have changed.
 */
#include "game/levels/editor/EditorHeatMaps.h"

#include "game/levels/level/DebugDraw.h"

void CDisplayHeatMap::Draw()
{
    const float w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    // Half the text width is estimated as 0.5 / 63 of the panel width per character: a name of 21
    // letters starts at a third of the width.
    DrawDebugText(m_fLeft + 0.5f * w - float(m_nNameLength) * 0.5f * w / 63.0f, m_fTop + 0.025f * h,
                  kPanelTextScale, kPanelWhite, "%s", m_sName);
}

CEditorHeatMaps::CEditorHeatMaps(int32_t nSize) : CHeatMaps(nSize), CDisplayListPage(kMaps + 1)
{
    CDisplayListElement::SetName("Heat Maps");
    SetMode(e_ModeWrap);
    for (int32_t i = 0; i <= kMaps; ++i)
    {
        m_aElements[i].SetName(i < kMaps ? CHeatMaps::GetName(i) : "All HeatMaps");
        AddElement(&m_aElements[i], false);
    }
}

void CEditorHeatMaps::RefreshNames()
{
    for (int32_t i = 0; i < kMaps; ++i)
        m_aElements[i].SetName(CHeatMaps::GetName(i));
}

bool CEditorHeatMaps::PaintCell(int32_t nColumn, int32_t nRow, int32_t nDelta, bool bAll)
{
    const auto change = [&](int32_t nMap) {
        const int32_t v = GetValue(nMap, nColumn, nRow);
        if (v < 0 || v + nDelta < 0 || v + nDelta > kMaxValue)
            return false;
        return SetValue(nMap, nColumn, nRow, v + nDelta);
    };
    bool bChanged = false;
    const int32_t nShown = GetCurrent();
    if (bAll)
    {
        // change must stand before bChanged, or the first success would short-circuit the other
        // maps. Maps at their limit are left as they are.
        for (int32_t m = 0; m < kMaps; ++m)
            bChanged = change(m) || bChanged;
        return bChanged;
    }
    if (nShown >= 1 && nShown <= kMaps)
        return change(nShown - 1);
    if (nShown != kAllMapsElement)
        return false;
    // A disagreement is found before anything is written, so no map is changed alone.
    const int32_t v = GetValue(0, nColumn, nRow);
    for (int32_t m = 1; m < kMaps; ++m)
        if (GetValue(m, nColumn, nRow) != v)
            return false;
    if (v < 0 || v + nDelta < 0 || v + nDelta > kMaxValue)
        return false;
    for (int32_t m = 0; m < kMaps; ++m)
        SetValue(m, nColumn, nRow, v + nDelta);
    return true;
}

void CEditorHeatMaps::DrawGround(float s) const
{
    const int32_t nShown = GetCurrent();
    if (nShown < 1 || nShown > kAllMapsElement)
        return;
    const int32_t n = GetSize(), half = n / 2;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            uint32_t nColour = kMixedColour;
            if (nShown <= kMaps)
                nColour = ValueColour(GetValue(nShown - 1, j, i));
            else
            {
                const int32_t v = GetValue(0, j, i);
                bool bSame = true;
                for (int32_t m = 1; m < kMaps && bSame; ++m)
                    bSame = GetValue(m, j, i) == v;
                if (bSame)
                    nColour = ValueColour(v);
            }
            // Cell number n / 2 starts at the origin: with 4 cells of 2000, column 0 begins at
            // -4000.
            const float x0 = float(j - half) * s, z0 = float(i - half) * s;
            const SVec3 a{x0, 10.0f, z0}, b{x0 + s, 10.0f, z0}, c{x0 + s, 10.0f, z0 + s}, d{x0, 10.0f, z0 + s};
            DrawDebugTriangle(a, b, c, nColour);
            DrawDebugTriangle(a, c, d, nColour);
        }
}
