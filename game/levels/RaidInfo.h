#pragma once
// The raid information of the game: which raid is current (-1 none) and the raid descriptions the level
// loads ("raidinfos.xml" beside a level file, or the current raid's own). Reading the descriptions comes
// with the levels; this keeps the current raid, the last path and a count of each load. Process-wide,
// main thread only.
#include <cstdint>
#include <string>

class CHeatMaps;
class CWorldSectors;

class CRaidInfo
{
public:
    static CRaidInfo& Get();

    // Reads the raid description at that path and makes it current; false (logged) when it cannot be
    // opened, which leaves the current raid as it was.
    bool Load(const char* pRaidInfosPath, CHeatMaps* pHeatMaps, CWorldSectors* pLevel);
    // Loads the description of the current raid; false without a current raid.
    bool LoadCurrentRaid(CHeatMaps* pHeatMaps, CWorldSectors* pLevel);
    int32_t GetCurrentRaidId() const { return m_nCurrentRaid; }
    void SetCurrentRaidId(int32_t nRaid) { m_nCurrentRaid = nRaid; }
    // Back to no raid and no loads (tests, a new game).
    void Reset();

    const std::string& GetLastPath() const { return m_sLastPath; }
    int32_t m_nLoads = 0;
    int32_t m_nCurrentLoads = 0;

private:
    int32_t m_nCurrentRaid = -1;
    std::string m_sLastPath;
};
