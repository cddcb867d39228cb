#pragma once
// The level's heat maps, one cell per grid block, read from the level's heat-map file. The maps' content
// comes with the levels; this keeps the side, the path read and whether it was there. Main thread only.
#include <cstdint>
#include <string>

class CHeatMaps
{
public:
    explicit CHeatMaps(int32_t nGridSide);

    // Reads the maps stored with the level file at that path; false (logged) when it cannot be opened,
    // which leaves the maps empty.
    bool LoadXml(const char* pLevelPath);

    int32_t GetGridSide() const { return m_nGridSide; }
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetLastPath() const { return m_sLastPath; }

private:
    int32_t m_nGridSide = 0;
    bool m_bLoaded = false;
    std::string m_sLastPath;
};
