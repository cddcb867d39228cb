#pragma once
// The level's heat maps as the editor's "Heat Maps" page: the page lists the 20 maps by name plus
// "All HeatMaps"; the shown entry decides which map the ground shows and the clicks on the ground paint.
// Cell values run from 0 to 7. The level owns the object (it is its heat maps), so the level writer saves
// what was painted. Main thread only.
#include <cstdint>

#include "game/levels/level/HeatMaps.h"
#include "game/levels/editor/DisplayList.h"

// One entry of the page: a name, drawn from the middle of its rectangle.
class CDisplayHeatMap : public CDisplayListElement
{
public:
    void Draw() override;
};

class CEditorHeatMaps : public CHeatMaps, public CDisplayListPage
{
public:
    static constexpr int32_t kAllMapsElement = kMaps + 1;
    static constexpr int32_t kMaxValue = 7;
    static constexpr uint32_t kMixedColour = 0x303030;

    // The maps of nSize x nSize cells, then the page (wrap mode) with an element per map and
    // "All HeatMaps"; named "Heat Maps".
    explicit CEditorHeatMaps(int32_t nSize);
    // Gives the names of the maps (read from the level) to the page's entries.
    void RefreshNames();

    // Adds delta to the cell when the result stays in 0..7: in every map with bAll; otherwise in the shown
    // map, or, with "All HeatMaps" shown, in all of them only where all 20 agree. False when nothing changed.
    bool PaintCell(int32_t nColumn, int32_t nRow, int32_t nDelta, bool bAll);
    // The shown map on the ground (height 10), cells of fCellSize around the origin.
    void DrawGround(float fCellSize) const;
    // The colour of a value: blue fading, red growing (a stored value outside 0..7 shows as the nearest end).
    static uint32_t ValueColour(int32_t nValue)
    {
        const int32_t v = nValue < 0 ? 0 : nValue > kMaxValue ? kMaxValue : nValue;
        return (0x10000u << v) | (128u >> v);
    }

private:
    CDisplayHeatMap m_aElements[kMaps + 1];
};
