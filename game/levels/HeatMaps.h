#pragma once
// The level's heat maps, one cell per grid block, read from the level's heat-map file: up to 20 maps of
// size x size cells, each cell a heat value that ranks it (0 never chosen, 7 first). The maps' content comes
// with the levels: until then no map is held and every cell's heat is 1. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

class CHeatMaps
{
public:
    explicit CHeatMaps(int32_t nGridSide);

    // Reads the maps stored with the level file at that path; false (logged) when it cannot be opened,
    // which leaves the maps empty.
    bool LoadXml(const char* pLevelPath);

    static constexpr int32_t kMaps = 20;

    int32_t GetGridSide() const { return m_nGridSide; }
    // Cells per side of each map.
    int32_t GetSize() const { return m_nSize; }
    // Map n (size x size heat values, [column][row]: column x size + row); null outside 0..19 or when the
    // level has none.
    const uint8_t* GetMap(int32_t nIndex) const;
    uint8_t* GetMap(int32_t nIndex);
    // Every map becomes size x size cells of heat 1 (tests, and the maps' reader).
    void Resize(int32_t nSize);
    // The heat of a cell in map n: 1 without that map, 0 outside the map.
    int32_t GetHeat(int32_t nIndex, int32_t nColumn, int32_t nRow) const;
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetLastPath() const { return m_sLastPath; }

private:
    int32_t m_nGridSide = 0;
    int32_t m_nSize = 0;
    std::unique_ptr<uint8_t[]> m_apMaps[kMaps];
    bool m_bLoaded = false;
    std::string m_sLastPath;
};
