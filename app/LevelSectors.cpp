/*
 * Divides the level into a square grid of sectors and answers where things are in it. InitGrid
 * sizes the table and SetBlock fills it with blocks that belong to the block grid, so Clear
 * empties the table before it frees that grid. World positions become sector coordinates, which
 * the zone search uses to ask the nearby blocks. Two fixed-size lists hold the spawns, and the
 * player spawns among them supply random positions when a player is placed. The object registers
 * itself in g_pWorldSectors while it lives.
 */
#include "app/LevelSectors.h"

#include "app/GameConfig.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/BlockGrid.h"
#include "game/levels/HeatMaps.h"
#include "game/levels/LevelItems.h"
#include "game/npc/SpawnPosition.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{

// The limits are tested before the cast because converting a float that does not fit the integer
// type is undefined. A distance of 2.7 sectors gives 2; anything from 127 sectors on gives 127,
// which no grid contains, since InitGrid allows 127 columns at most, 0 to 126.
int8_t SectorCoordinate(float fValue, float fOrigin)
{
    const float f = (fValue - fOrigin) / kSectorSize;
    // NaN fails both comparisons below and would reach the cast.
    if (std::isnan(f))
        return -1;
    if (f <= -128.0f)
        return -128;
    if (f >= 127.0f)
        return 127;
    return static_cast<int8_t>(static_cast<int32_t>(f)); // truncation toward zero
}

// Null is ignored and a full list refuses the item with a log line. Duplicates are not looked for;
// RemoveFromList takes out every copy.
template <typename T, int32_t N>
void AddToList(T* (&apList)[N], uint16_t* pCount, T* pItem, const char* pListName)
{
    if (!pItem)
        return;
    if (*pCount >= N)
    {
        LogPrintf("CWorldSectors: %s full (%d), spawn not listed\n", pListName, N);
        return;
    }
    apList[(*pCount)++] = pItem;
}

template <typename T, int32_t N>
void RemoveFromList(T* (&apList)[N], uint16_t* pCount, T* pItem)
{
    for (int32_t n = 0; n < *pCount;)
    {
        if (apList[n] == pItem)
        {
            // The last item fills the gap, so the list's order is not kept. The index stays where
            // it is because the moved item has yet to be compared. Removing B from A, B, C leaves
            // A, C.
            apList[n] = apList[*pCount - 1];
            apList[--(*pCount)] = nullptr;
        }
        else
        {
            ++n;
        }
    }
}

} // namespace

CWorldSectors* g_pWorldSectors = nullptr;

CWorldSectors::CWorldSectors()
{
    g_pWorldSectors = this;
    const CGameConfig* pConfig = GetGameConfig();
    // The lines need a configuration with both the debug keys and the debug lines switched on.
    m_bDebugLines = pConfig && pConfig->m_bDebugKeys && pConfig->m_bDebugLines;
}

CWorldSectors::~CWorldSectors()
{
    Clear();
    // The registry and the global pointer are cleared only while they still name this object, so a
    // successor's registration survives.
    if (GetSpawnRegistry() == this)
        SetSpawnRegistry(nullptr);
    if (g_pWorldSectors == this)
        g_pWorldSectors = nullptr;
    m_GameMap.Release();
}

// Hands over ownership; a second call returns null unless another world has been built in between.
std::unique_ptr<CKelvarWorld> CWorldSectors::TakeWorld()
{
    return std::move(m_pBuiltWorld);
}

void CWorldSectors::AdoptHeatMaps(std::unique_ptr<CHeatMaps> pMaps)
{
    m_pOwnedHeatMaps = std::move(pMaps);
    // m_pHeatMaps is the pointer in use and may differ from the owned one, so it has to follow
    // each change of owner.
    m_pHeatMaps = m_pOwnedHeatMaps.get();
}

void CWorldSectors::SetBlockGrid(std::unique_ptr<CBlockGrid> pGrid)
{
    m_pGrid = std::move(pGrid);
}

void CWorldSectors::Update(float fDt)
{
    if (m_pGrid)
        m_pGrid->GetNavMeshManager().Update(fDt);
}

void CWorldSectors::RefreshGrid()
{
    if (m_pGrid)
        m_pGrid->Refresh();
}

void CWorldSectors::Clear()
{
    // The blocks listed in the sectors are the grid's cells: forget them with it.
    std::fill(m_apBlocks.begin(), m_apBlocks.end(), nullptr);
    m_pGrid.reset();
    // Maps that belong to someone else stay in use; only a pointer to the owned maps is dropped,
    // before they are freed.
    if (m_pHeatMaps == m_pOwnedHeatMaps.get())
        m_pHeatMaps = nullptr;
    m_pOwnedHeatMaps.reset();
}

// A refused side leaves the present grid untouched. An accepted one forgets all blocks set before,
// and side 0 gives a grid in which SetBlock refuses every sector.
bool CWorldSectors::InitGrid(int32_t nSide)
{
    if (nSide < 0 || nSide > 127)
    {
        LogPrintf("CWorldSectors::InitGrid: grid side %d refused\n", nSide);
        return false;
    }
    m_nSide = nSide;
    m_apBlocks.assign(static_cast<size_t>(nSide) * static_cast<size_t>(nSide), nullptr);
    return true;
}

bool CWorldSectors::SetBlock(int32_t nColumn, int32_t nRow, CBlock* pBlock)
{
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return false;
    // Rows lie one after another: with side 10, column 3 of row 2 is element 23. A null block
    // empties the sector.
    m_apBlocks[static_cast<size_t>(nColumn + nRow * m_nSide)] = pBlock;
    return true;
}

CBlock* CWorldSectors::GetBlock(int32_t nColumn, int32_t nRow) const
{
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return nullptr;
    return m_apBlocks[static_cast<size_t>(nColumn + nRow * m_nSide)];
}

void CWorldSectors::GetSector(const SVec3& v, int8_t* pColumn, int8_t* pRow) const
{
    const float fOrigin = GetOrigin();
    if (pColumn)
        *pColumn = SectorCoordinate(v.x, fOrigin);
    if (pRow)
        *pRow = SectorCoordinate(v.z, fOrigin);
}

// Takes coordinates outside the grid as well. Column 0 gives the origin plus 1000, and the height
// is always 0.
void CWorldSectors::GetSectorCentre(int32_t nColumn, int32_t nRow, SVec3* pOut) const
{
    if (!pOut)
        return;
    const float fOrigin = GetOrigin();
    *pOut = SVec3(float(nColumn) * kSectorSize + 1000.0f + fOrigin, 0.0f,
                  float(nRow) * kSectorSize + 1000.0f + fOrigin);
}

void CWorldSectors::AddPlayerSpawn(CPlayerSpawn* pSpawn)
{
    AddToList(m_apPlayerSpawns, &m_nPlayerSpawnCount, pSpawn, "player spawn list");
}

void CWorldSectors::RemovePlayerSpawn(CPlayerSpawn* pSpawn)
{
    RemoveFromList(m_apPlayerSpawns, &m_nPlayerSpawnCount, pSpawn);
}

CPlayerSpawn* CWorldSectors::GetPlayerSpawn(int32_t i) const
{
    // The bound is the list's capacity, not its count, which is why removal sets the vacated slot
    // to null.
    return (i >= 0 && i < kMaxPlayerSpawns) ? m_apPlayerSpawns[i] : nullptr;
}

void CWorldSectors::AddNavSpawn(CNavMeshSpawn* pSpawn)
{
    AddToList(m_apNavSpawns, &m_nNavSpawnCount, pSpawn, "navigation spawn list");
}

void CWorldSectors::RemoveNavSpawn(CNavMeshSpawn* pSpawn)
{
    RemoveFromList(m_apNavSpawns, &m_nNavSpawnCount, pSpawn);
}

CNavMeshSpawn* CWorldSectors::GetNavSpawn(int32_t i) const
{
    return (i >= 0 && i < kMaxNavSpawns) ? m_apNavSpawns[i] : nullptr;
}

bool CWorldSectors::GetRandomItemPosition(SVec3* pOut) const
{
    // An empty list must leave here, as the distribution below would get the invalid range 0 to
    // -1. The output is not written in that case.
    if (!pOut || m_nPlayerSpawnCount == 0)
        return false;
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<int32_t> pick(0, m_nPlayerSpawnCount - 1);
    CEditorItem::GetWorldPosition(m_apPlayerSpawns[pick(generator)], pOut);
    return true;
}

// Starts from a random player spawn and refines it only when the spawn raid is the current one;
// for another raid the random position is the answer. On a later failure it returns false with
// that random position still in the output.
bool CWorldSectors::FindPlayerSpawnPosition(SVec3* pOut, int32_t nSpawnObjectId, int32_t nSpawnRaidId) const
{
    if (!pOut)
        return false;
    GetRandomItemPosition(pOut);
    // Without the query the current raid counts as -1.
    const int32_t nCurrentRaid = m_Queries.pfnGetCurrentRaidId ? m_Queries.pfnGetCurrentRaidId() : -1;
    if (nSpawnRaidId != nCurrentRaid)
        return true;

    SVec3 vAnchor;
    float fRadius = 0.0f;
    // An object id equal to the current raid's id selects the camp; any other id is looked up as
    // an NPC to stand near, with a smaller radius.
    if (nSpawnObjectId == nCurrentRaid)
    {
        // The players' own camp: around the first building that is a spawn place.
        if (!m_Queries.pfnFindCampSpawnBuilding || !m_Queries.pfnFindCampSpawnBuilding(&vAnchor))
            return false;
        fRadius = 300.0f;
    }
    else
    {
        if (!m_Queries.pfnFindNpcAnchor || !m_Queries.pfnFindNpcAnchor(nSpawnObjectId, &vAnchor))
            return false;
        fRadius = 200.0f;
    }
    SNavQueryFilter filter;
    filter.m_nIncludeFlags = 0xFFFF;
    filter.m_nExcludeFlags = 0x25;
    // The height serves as the marker for no result: if it is unchanged after the search, nothing
    // was found.
    SVec3 vFound(0.0f, kNoSpawnHeight, 0.0f);
    FindFreeSpawnPosition(&vFound, vAnchor, fRadius, 0, &filter);
    if (vFound.y == kNoSpawnHeight)
        return false;
    *pOut = vFound;
    return true;
}

// Searches the position's own sector and its eight neighbours, column by column, and the first
// block that knows a zone wins. For sector 4, 7 it runs from 3, 6 to 5, 8. The returned column and
// row are those of the position, even when a neighbour's block supplied the zone.
bool CWorldSectors::FindZoneAt(const SVec3& vPosition, int32_t* pZone, int8_t* pColumn, int8_t* pRow) const
{
    int8_t nColumn = 0, nRow = 0;
    GetSector(vPosition, &nColumn, &nRow);
    if (pColumn)
        *pColumn = nColumn;
    if (pRow)
        *pRow = nRow;
    for (int32_t dc = -1; dc <= 1; ++dc)
    {
        for (int32_t dr = -1; dr <= 1; ++dr)
        {
            // Neighbours beyond the grid's edge come back as null and are skipped. The sums are
            // made in int, so -128 - 1 does not wrap.
            const CBlock* pBlock = GetBlock(nColumn + dc, nRow + dr);
            if (!pBlock)
                continue;
            const int32_t nZone = pBlock->FindZoneAt(vPosition);
            if (nZone != -1)
            {
                if (pZone)
                    *pZone = nZone;
                return true;
            }
        }
    }
    if (pZone)
        *pZone = -1;
    return false;
}
