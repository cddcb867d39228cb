#pragma once
// The level's 20 heat maps: square grids of small integers, one cell per block of the level's grid, that
// the raid data, the NPC logic and the effects read to decide where things happen. Map 18 is the water map
// and map 19 the underground map. They are stored in the level file as its "heatmaps" element (a "map"
// child per map, each holding every cell row by row as "%d "), read right after the level file and
// written by the level writer. Main thread only.
#include <cstdint>
#include <memory>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

class CHeatMaps
{
public:
    static constexpr int32_t kMaps = 20;
    static constexpr int32_t kNameChars = 32; // a name holds at most 31 characters
    static constexpr int32_t kDefaultValue = 4;
    static constexpr int32_t kWaterMap = 18;
    static constexpr int32_t kUndergroundMap = 19;

    // The 20 maps of nSize x nSize cells holding 4; maps 18 and 19 named "Water Map" and "Underground Map".
    explicit CHeatMaps(int32_t nSize);
    virtual ~CHeatMaps();
    CHeatMaps(const CHeatMaps&) = delete;
    CHeatMaps& operator=(const CHeatMaps&) = delete;

    // Frees the maps; for a size above 0, 20 maps of size x size cells holding 4, each named "HeatMap %d".
    // A size of 0 (or below) leaves no maps.
    void Resize(int32_t nSize);

    // Map n, size rows of size cells (cell [row][column] at row x size + column); null outside 0..19 or
    // without maps.
    int32_t* GetMap(int32_t nIndex) { return nIndex >= 0 && nIndex < kMaps ? m_apMaps[nIndex].get() : nullptr; }
    const int32_t* GetMap(int32_t nIndex) const
    {
        return nIndex >= 0 && nIndex < kMaps ? m_apMaps[nIndex].get() : nullptr;
    }
    int32_t GetSize() const { return m_nSize; }
    const char* GetName(int32_t nIndex) const;
    // Cell [row][column] of map n; -1 for a map outside 0..19 or a column or row outside 0..size-1.
    int32_t GetValue(int32_t nMap, int32_t nColumn, int32_t nRow) const;
    // Sets that cell; false (nothing changed) where GetValue answers -1.
    bool SetValue(int32_t nMap, int32_t nColumn, int32_t nRow, int32_t nValue);

    // Reads the "heatmaps" element of the level file at that path (enciphered XML). False (logged) when
    // the file cannot be read or has no "heatmaps"; the maps keep what they held. Stored maps of another
    // size keep their rows and columns: new cells hold 4, cells beyond the size are dropped. A map whose
    // text holds too few values (or a malformed one) fills the rest with 4 (logged); maps past the 20th are
    // ignored with a message box.
    bool LoadXml(const char* pLevelPath);
    // Reads an element as LoadXml reads the file's "heatmaps".
    void ReadElement(const tinyxml2::XMLElement* pHeatMaps, const char* pWhere);
    // A new "heatmaps" element of the document (not inserted: the level writer places it) with "count" 20,
    // "size" and one "map" per allocated map holding every cell. Null without a document.
    tinyxml2::XMLElement* WriteXml(tinyxml2::XMLDocument* pDocument) const;

private:
    void SetName(int32_t nIndex, const char* pName);

    int32_t m_nSize = 0;
    std::unique_ptr<int32_t[]> m_apMaps[kMaps];
    char m_aNames[kMaps][kNameChars] = {};
};
