/*
 * Holds the state of the open level: its sector table, spawn lists, sound zones, heat maps and
 * block grid. A level makes itself the global one on construction, and the free functions here
 * answer through that pointer or through the global world. InitGrid has to size the sector table
 * before SetBlock can fill it; the zone and loading queries then turn a position into a sector and
 * look up its block. The sector table only points at blocks, so clearing the level empties it
 * along with the grid.
 */
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GroundHeight.h"

#include "game/data/config/GameConfig.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/items/LightSource.h"
#include "engine/scene/camera/KelvarCamera.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{


// Keeps the list packed, with the used entries at 0 to *pCount - 1. A null item is ignored and an
// item beyond the capacity is logged and left out; an item that is already listed is added again.
template <typename T, int32_t N>
void AddToList(T* (&apList)[N], uint16_t* pCount, T* pItem, const char* pListName)
{
    if (!pItem)
        return;
    if (*pCount >= N)
    {
        LogPrintf("CGameLevel: %s full (%d), spawn not listed\n", pListName, N);
        return;
    }
    apList[(*pCount)++] = pItem;
}

// The last entry fills the gap, so the order of the list is not kept. The index stays put after a
// removal so that the entry moved in is tested too, which removes duplicates as well: taking A
// from [A, B, A] leaves [B].
template <typename T, int32_t N>
void RemoveFromList(T* (&apList)[N], uint16_t* pCount, T* pItem)
{
    for (int32_t n = 0; n < *pCount;)
    {
        if (apList[n] == pItem)
        {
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

CGameLevel* g_pGameLevel = nullptr;

CGameLevel::CGameLevel()
{
    // The newest level takes over the global pointer, even while an older one still exists.
    g_pGameLevel = this;
    const CGameConfig* pConfig = GetGameConfig();
    m_bDebugLines = pConfig && pConfig->m_bDebugKeys && pConfig->m_bDebugLines;
}

CGameLevel::~CGameLevel()
{
    Clear();
    // Each registration is dropped only if it still names this level, so destroying an old level
    // after its successor was made leaves the successor registered.
    if (GetSpawnRegistry() == this)
        SetSpawnRegistry(nullptr);
    if (g_pGameLevel == this)
    {
        g_pGameLevel = nullptr;
        CGameComponent_NetworkPos::ResetSectorOrigin();
    }
    m_GameMap.Release();
}

std::unique_ptr<CKelvarWorld> CGameLevel::TakeWorld()
{
    // Ownership goes to the caller; until another world is stored, a second call returns null.
    return std::move(m_pBuiltWorld);
}

void CGameLevel::AdoptHeatMaps(std::unique_ptr<CHeatMaps> pMaps)
{
    m_pOwnedHeatMaps = std::move(pMaps);
    m_pHeatMaps = m_pOwnedHeatMaps.get();
}

void CGameLevel::SetBlockGrid(std::unique_ptr<CBlockGrid> pGrid)
{
    m_pGrid = std::move(pGrid);
}

void CGameLevel::Update(float fDt)
{
    if (m_pGrid)
        m_pGrid->GetNavMeshManager().Update(fDt);
    CLightSource::CullLights();
    // Every frame, whatever the debug flag: a batch kept from the last frame would point into that
    // frame's recycled memory.
    ClearDebugLineBuffers();
}

void CGameLevel::RefreshGrid()
{
    if (m_pGrid)
        m_pGrid->Update();
}

void CGameLevel::Clear()
{
    // The blocks listed in the sectors are the grid's cells: forget them with it.
    std::fill(m_apBlocks.begin(), m_apBlocks.end(), nullptr);
    m_pGrid.reset();
    // The plain pointer is reset before the owned maps are freed, so it cannot dangle. If it
    // refers to maps that this level does not own, it is kept.
    if (m_pHeatMaps == m_pOwnedHeatMaps.get())
        m_pHeatMaps = nullptr;
    m_pOwnedHeatMaps.reset();
    m_SoundZones.clear();
    m_nDefaultSoundEnvironment = -1;
}

void CGameLevel::AddSoundEnvironmentZone(int32_t nSoundEnvironment, int32_t nHeatMap)
{
    m_SoundZones.push_back({nSoundEnvironment, nHeatMap});
}

bool CGameLevel::InitGrid(int32_t nSide)
{
    // GetSector gives columns and rows as int8_t, which reaches 127 at most. A side of 0 is
    // accepted and leaves a level without sectors.
    if (nSide < 0 || nSide > 127)
    {
        LogPrintf("CGameLevel::InitGrid: grid side %d refused\n", nSide);
        return false;
    }
    m_nSide = nSide;
    // Every sector starts without a block, and a repeated call also forgets the blocks set before.
    m_apBlocks.assign(static_cast<size_t>(nSide) * static_cast<size_t>(nSide), nullptr);
    // Character positions travel as sectors of this grid.
    if (g_pGameLevel == this)
        CGameComponent_NetworkPos::SetSectorOrigin(GetOrigin());
    return true;
}

bool CGameLevel::SetBlock(int32_t nColumn, int32_t nRow, CBlock* pBlock)
{
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return false;
    // The table is stored row by row: with a side of 10, column 2 of row 3 is entry 32.
    m_apBlocks[static_cast<size_t>(nColumn + nRow * m_nSide)] = pBlock;
    return true;
}

CBlock* CGameLevel::GetBlock(int32_t nColumn, int32_t nRow) const
{
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return nullptr;
    return m_apBlocks[static_cast<size_t>(nColumn + nRow * m_nSide)];
}

void CGameLevel::GetSectorCentre(int32_t nColumn, int32_t nRow, SVec3* pOut) const
{
    if (!pOut)
        return;
    const float fOrigin = GetOrigin();
    *pOut = SVec3(float(nColumn) * kSectorSize + 1000.0f + fOrigin, 0.0f,
                  float(nRow) * kSectorSize + 1000.0f + fOrigin);
}

void CGameLevel::AddPlayerSpawn(CPlayerSpawn* pSpawn)
{
    AddToList(m_apPlayerSpawns, &m_nPlayerSpawnCount, pSpawn, "player spawn list");
}

void CGameLevel::RemovePlayerSpawn(CPlayerSpawn* pSpawn)
{
    RemoveFromList(m_apPlayerSpawns, &m_nPlayerSpawnCount, pSpawn);
}

CPlayerSpawn* CGameLevel::GetPlayerSpawn(int32_t i) const
{
    // The index is checked against the capacity, not the count; a slot that RemoveFromList has
    // vacated reads as null.
    return (i >= 0 && i < kMaxPlayerSpawns) ? m_apPlayerSpawns[i] : nullptr;
}

void CGameLevel::AddNavMeshSpawn(CNavMeshSpawn* pSpawn)
{
    AddToList(m_apNavSpawns, &m_nNavSpawnCount, pSpawn, "navigation spawn list");
}

void CGameLevel::RemoveNavMeshSpawn(CNavMeshSpawn* pSpawn)
{
    RemoveFromList(m_apNavSpawns, &m_nNavSpawnCount, pSpawn);
}

CNavMeshSpawn* CGameLevel::GetNavMeshSpawn(int32_t i) const
{
    return (i >= 0 && i < kMaxNavSpawns) ? m_apNavSpawns[i] : nullptr;
}

bool CGameLevel::GetRandomItemPosition(SVec3* pOut) const
{
    if (!pOut || m_nPlayerSpawnCount == 0)
        return false;
    std::random_device device;
    std::mt19937 generator(device());
    // Both bounds are inclusive, hence the - 1. The check for an empty list has to come first,
    // because a range of 0 to -1 is not valid for the distribution.
    std::uniform_int_distribution<int32_t> pick(0, m_nPlayerSpawnCount - 1);
    CEditorItem::GetWorldPosition(m_apPlayerSpawns[pick(generator)], pOut);
    return true;
}

bool CGameLevel::FindPlayerSpawnPosition(SVec3* pOut, int32_t nSpawnObjectId, int32_t nSpawnRaidId) const
{
    if (!pOut)
        return false;
    // Writes a random player spawn first, so that pOut holds a usable position even when the
    // search below fails. False therefore means that no place near an anchor was found, and the
    // caller may still use pOut unless the spawn list was empty.
    GetRandomItemPosition(pOut);
    // Only a start whose second quest is the camp's own looks for an anchor: the camp's spawn building when
    // the first is the camp's too, else the first quest's giver.
    const int32_t nCamp = m_Queries.pfnGetCampQuestId ? m_Queries.pfnGetCampQuestId() : -1;
    if (nSpawnRaidId != nCamp)
        return true;

    SVec3 vAnchor;
    float fRadius = 0.0f;
    if (nSpawnObjectId == nCamp)
    {
        // The players' own camp: around the first building that is a spawn place.
        if (!m_Queries.pfnFindCampSpawnBuilding || !m_Queries.pfnFindCampSpawnBuilding(&vAnchor))
        {
            LogPrintf("Player spawn: no camp building to spawn at, a player spawn of the level\n");
            return false;
        }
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
    // The height serves as the marker for nothing found: the search reports a place only by
    // overwriting vFound. Without a search function the marker stays as it is and the call ends as
    // a failure, and the exact comparison works because the value is untouched.
    SVec3 vFound(0.0f, kNoSpawnHeight, 0.0f);
    if (m_Queries.pfnFindFreeSpawnPosition)
        m_Queries.pfnFindFreeSpawnPosition(&vFound, vAnchor, fRadius, 0, &filter);
    if (vFound.y == kNoSpawnHeight)
    {
        LogPrintf("Player spawn: nothing free within %.0f of (%.0f, %.0f, %.0f)\n", double(fRadius), double(vAnchor.x),
                  double(vAnchor.y), double(vAnchor.z));
        return false;
    }
    LogPrintf("Player spawn: (%.0f, %.0f, %.0f), within %.0f of (%.0f, %.0f, %.0f)\n", double(vFound.x), double(vFound.y),
              double(vFound.z), double(fRadius), double(vAnchor.x), double(vAnchor.y), double(vAnchor.z));
    *pOut = vFound;
    return true;
}

bool CGameLevel::IsSectorLoaded(const SVec3& vPosition) const
{
    // A level without a sector grid counts as loaded everywhere; with a grid, a position outside
    // it counts as not loaded.
    if (m_nSide <= 0)
        return true;
    int8_t nColumn = 0, nRow = 0;
    GetSector(vPosition, &nColumn, &nRow);
    return GetBlock(nColumn, nRow) != nullptr;
}

bool IsLevelSectorLoaded(const SVec3& vPosition)
{
    return !g_pGameLevel || g_pGameLevel->IsSectorLoaded(vPosition);
}

bool CGameLevel::FindZoneAt(const SVec3& vPosition, int32_t* pZone, int8_t* pColumn, int8_t* pRow) const
{
    int8_t nColumn = 0, nRow = 0;
    GetSector(vPosition, &nColumn, &nRow);
    if (pColumn)
        *pColumn = nColumn;
    if (pRow)
        *pRow = nRow;
    // Searches the 3 x 3 sectors around the position, from the lowest column and row up, and takes
    // the first zone found, so the position's own sector has no precedence. GetBlock returns null
    // for neighbours off the grid. The column and row given back are those of the position, even
    // when a neighbour's block supplied the zone.
    for (int32_t dc = -1; dc <= 1; ++dc)
    {
        for (int32_t dr = -1; dr <= 1; ++dr)
        {
            const CBlock* pBlock = GetBlock(nColumn + dc, nRow + dr);
            if (!pBlock)
                continue;
            const int32_t nZone = pBlock->FindZoneAt(vPosition, true);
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

bool FindGroundHeightUnder(const SVec3& vPoint, float* pHeight)
{
    if (!g_pKelvarWorld || !pHeight)
        return false;
    // The query leaves its answer in the shared WorldQueryResult, so it has to be read before
    // another world query runs. The height is written only after a hit on a polygon or an
    // instance; otherwise *pHeight keeps its value.
    g_pKelvarWorld->FindGroundHeight(vPoint);
    if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon && WorldQueryResult.m_nHitState != e_WorldHit_Instance)
        return false;
    *pHeight = WorldQueryResult.m_fGroundHeight;
    return true;
}

bool IsUndergroundAt(const SVec3* pPosition)
{
    // Without a level or its map, every position counts as above ground.
    if (!g_pGameLevel || !g_pGameLevel->GetMap())
        return false;
    SVec3 vAt;
    if (pPosition)
        vAt = *pPosition;
    else
    {
        // A null position stands for the target point of camera 0.
        float aTarget[3] = {};
        CKelvarCamera::GetTargetPoint(0, aTarget);
        vAt = SVec3(aTarget[0], aTarget[1], aTarget[2]);
    }
    int8_t nColumn = 0, nRow = 0;
    g_pGameLevel->GetSector(vAt, &nColumn, &nRow);
    // The threshold is exclusive: a map value of 6 is still above ground, 7 is underground.
    return g_pGameLevel->GetMap()->GetValue(CHeatMaps::kUndergroundMap, nColumn, nRow) > 6;
}
