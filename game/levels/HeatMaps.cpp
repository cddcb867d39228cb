/*
 * Keeps square grids of heat bytes and answers cell lookups even while no grid exists. Resize
 * allocates and fills the grids, and GetHeat reads one of them through GetMap. LoadXml records the
 * path and whether that file opens, without touching the grids or the size.
 */
#include "game/levels/HeatMaps.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

#include <algorithm>
#include <fstream>

CHeatMaps::CHeatMaps(int32_t nGridSide) : m_nGridSide(nGridSide < 0 ? 0 : nGridSide), m_nSize(m_nGridSide)
{
    TraceCall("CHeatMaps::CHeatMaps");
}

const uint8_t* CHeatMaps::GetMap(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < kMaps ? m_apMaps[nIndex].get() : nullptr;
}

uint8_t* CHeatMaps::GetMap(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < kMaps ? m_apMaps[nIndex].get() : nullptr;
}

void CHeatMaps::Resize(int32_t nSize)
{
    m_nSize = nSize < 0 ? 0 : nSize;
    const size_t nCells = static_cast<size_t>(m_nSize) * static_cast<size_t>(m_nSize);
    for (std::unique_ptr<uint8_t[]>& pMap : m_apMaps)
    {
        // At size 0 each map still gets one zeroed byte, which GetHeat never reads because no
        // column is below 0 cells.
        pMap = std::make_unique<uint8_t[]>(nCells ? nCells : 1);
        std::fill(pMap.get(), pMap.get() + nCells, uint8_t{1});
    }
}

int32_t CHeatMaps::GetHeat(int32_t nIndex, int32_t nColumn, int32_t nRow) const
{
    const uint8_t* pMap = GetMap(nIndex);
    // Tested before the cell range, so without a map even a negative column gives 1.
    if (!pMap)
        return 1;
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSize || nRow >= m_nSize)
        return 0;
    // Columns are contiguous: at size 10, column 3, row 4 is byte 34.
    return pMap[nColumn * m_nSize + nRow];
}

bool CHeatMaps::LoadXml(const char* pLevelPath)
{
    TraceCall("CHeatMaps::LoadXml");
    m_sLastPath = pLevelPath ? pLevelPath : "";
    m_bLoaded = !m_sLastPath.empty() && std::ifstream(m_sLastPath, std::ios::binary).is_open();
    if (!m_bLoaded)
        LogPrintf("Heat maps of %s cannot be read\n", m_sLastPath.c_str());
    return m_bLoaded;
}
