/*
 * Sorts a level's entities into square cells over the x/z plane, so that searches read a few cells
 * instead of every entity. Adding an entity maps its position to a cell and returns a packed key,
 * which the caller keeps and hands back for removal. A moving entity is not followed: it stays in
 * the cell of its add until it is removed and added again. Cells hold plain pointers, so an entity
 * has to be removed before it is destroyed. The world size must be set first, because without a
 * cell size every point counts as outside.
 */
#include "game/entities/entity/EntityGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/GameEntity.h"

#include <algorithm>

namespace
{
CEntityGrid* s_pGrid = nullptr; // main thread

// Shifts the world origin to the middle of the grid, so that negative coordinates also get indices
// from 0 up.
constexpr int32_t kHalf = CEntityGrid::kSide / 2;

// The neighbours of a cell in the order the near queries walk them.
constexpr int32_t kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};

bool InGrid(int32_t nColumn, int32_t nRow)
{
    return nColumn >= 0 && nColumn < CEntityGrid::kSide && nRow >= 0 && nRow < CEntityGrid::kSide;
}

// trunc(f) / nCellSize + 16, or false when f has no integer value (NaN, beyond 32 bits).
bool CellIndex(float f, int32_t nCellSize, int32_t* pIndex)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is turned away
    // before the cast, where it would be undefined.
    if (!(f > -2147483648.0f && f < 2147483648.0f))
        return false;
    *pIndex = static_cast<int32_t>(f) / nCellSize + kHalf;
    return true;
}
} // namespace

// make_unique value-initialises the array.
CEntityGrid::CEntityGrid() : m_pCells(std::make_unique<SCell[]>(kCells))
{
    if (s_pGrid)
        LogPrintf("CEntityGrid: a second grid replaces the level's\n");
    s_pGrid = this;
}

CEntityGrid::~CEntityGrid()
{
    // A grid that was replaced leaves its successor registered. When the successor goes, the
    // earlier grid does not come back and Get returns null.
    if (s_pGrid == this)
        s_pGrid = nullptr;
}

CEntityGrid* CEntityGrid::Get()
{
    return s_pGrid;
}

// Changes only the mapping from positions to cells. Entities already stored stay where they are:
// their keys still remove them, but searches by position would look in other cells.
void CEntityGrid::SetWorldSize(int32_t nSize)
{
    m_nWorldSize = nSize;
    m_nCellSize = nSize / kSide;
    // Only a positive size is raised to the minimum. A world size below kSide divides to 0 and
    // stays 0, which CellOf reads as no grid.
    if (m_nCellSize > 0)
        m_nCellSize = std::max(m_nCellSize, kMinCellSize);
    if (m_nCellSize <= 0)
        LogPrintf("CEntityGrid: world size %d leaves no cell; every point is outside\n", nSize);
}

bool CEntityGrid::CellOf(const SVec3& vPosition, int32_t* pColumn, int32_t* pRow) const
{
    if (m_nCellSize <= 0)
        return false;
    // The division rounds toward zero, so the middle column and row are twice as wide: with cells
    // of 10, x = -9 and x = 9 both give index kHalf. Height plays no part.
    return CellIndex(vPosition.x, m_nCellSize, pColumn) && CellIndex(vPosition.z, m_nCellSize, pRow) &&
           InGrid(*pColumn, *pRow);
}

int32_t CEntityGrid::GetKey(const SVec3& vPosition) const
{
    int32_t nColumn = 0, nRow = 0;
    // Column in the high bits, row in the low 8: column 17, row 3 gives 17 * 256 + 3 = 4355.
    return CellOf(vPosition, &nColumn, &nRow) ? (nColumn << 8) | nRow : kOutside;
}

// Duplicates are not looked for: an entity added twice takes two entries, and each Remove drops
// one.
int32_t CEntityGrid::Add(CGameEntity* pEntity, const SVec3& vPosition)
{
    int32_t nColumn = 0, nRow = 0;
    if (!pEntity || !CellOf(vPosition, &nColumn, &nRow))
        return kOutside;
    SCell& cell = m_pCells[nColumn * kSide + nRow];
    if (cell.nCount >= kCellCapacity)
    {
        // Reported once per grid, so that a crowded cell does not flood the log.
        if (!m_bFullReported)
            LogPrintf("CEntityGrid: cell (%d, %d) holds %d entities, entity %d (type %d) is not stored\n", nColumn,
                      nRow, kCellCapacity, pEntity->GetNetworkId(), pEntity->GetEntityType());
        m_bFullReported = true;
        return kOutside;
    }
    // The type is copied beside the pointer so that searches can filter without touching the
    // entity; a later change of type is not seen here.
    cell.anTypes[cell.nCount] = pEntity->GetEntityType();
    cell.apEntities[cell.nCount++] = pEntity;
    return (nColumn << 8) | nRow;
}

// Needs the key that Add returned. A key recomputed after the entity moved may name another cell,
// and the entry would then stay behind.
bool CEntityGrid::Remove(CGameEntity* pEntity, int32_t nKey)
{
    const int32_t nColumn = nKey >> 8, nRow = nKey & 0xFF;
    if (!pEntity || nKey < 0 || !InGrid(nColumn, nRow))
        return false;
    SCell& cell = m_pCells[nColumn * kSide + nRow];
    // The entity itself, not the first entry with its network id: entities not yet given an id share -1.
    for (int32_t i = 0; i < cell.nCount; ++i)
        if (cell.apEntities[i] == pEntity)
        {
            // The last entry fills the hole, keeping the entries packed in 0..nCount-1; their
            // order is therefore not stable.
            cell.apEntities[i] = cell.apEntities[cell.nCount - 1];
            cell.anTypes[i] = cell.anTypes[cell.nCount - 1];
            cell.apEntities[--cell.nCount] = nullptr;
            return true;
        }
    return false;
}

int32_t CEntityGrid::GetCellCount(int32_t nKey) const
{
    const int32_t nColumn = nKey >> 8, nRow = nKey & 0xFF;
    return nKey >= 0 && InGrid(nColumn, nRow) ? m_pCells[nColumn * kSide + nRow].nCount : 0;
}

// Appends after the nCount results already in ppOut and returns the new total, so that callers
// chain cells through one array and one limit.
int32_t CEntityGrid::CollectCell(int32_t nColumn, int32_t nRow, int32_t nType, CGameEntity** ppOut,
                                 int32_t nCount, int32_t nMax) const
{
    const SCell& cell = m_pCells[nColumn * kSide + nRow];
    for (int32_t i = 0; i < cell.nCount && nCount < nMax; ++i)
        if (nType == kAnyType || cell.anTypes[i] == nType)
            ppOut[nCount++] = cell.apEntities[i];
    return nCount;
}

int32_t CEntityGrid::FindAllOfType(int32_t nType, CGameEntity** ppOut, int32_t nMax) const
{
    int32_t nCount = 0;
    for (int32_t nColumn = 0; nColumn < kSide && nCount < nMax; ++nColumn)
        for (int32_t nRow = 0; nRow < kSide && nCount < nMax; ++nRow)
            nCount = CollectCell(nColumn, nRow, nType, ppOut, nCount, nMax);
    return nCount;
}

int32_t CEntityGrid::FindNearOfType(const SVec3& vPosition, bool bNeighbours, int32_t nType, CGameEntity** ppOut,
                                    int32_t nMax) const
{
    int32_t nColumn = 0, nRow = 0;
    if (!ppOut || !CellOf(vPosition, &nColumn, &nRow))
        return 0;
    // The point's own cell comes first, so its entities win when nMax is too small for the
    // neighbours as well.
    int32_t nCount = CollectCell(nColumn, nRow, nType, ppOut, 0, nMax);
    if (!bNeighbours)
        return nCount;
    // Cells at the border have fewer neighbours: the corner (0, 0) visits only three.
    for (const auto& step : kNeighbours)
        if (InGrid(nColumn + step[0], nRow + step[1]))
            nCount = CollectCell(nColumn + step[0], nRow + step[1], nType, ppOut, nCount, nMax);
    return nCount;
}

int32_t CEntityGrid::FindNear(const SVec3& vPosition, bool bNeighbours, CGameEntity** ppOut, int32_t nMax) const
{
    return FindNearOfType(vPosition, bNeighbours, kAnyType, ppOut, nMax);
}

// Results come in cell order, not by distance, so when nMax is reached nearer entities may be left
// out.
int32_t CEntityGrid::FindInRadius(const SVec3& vCentre, float fRadius, int32_t nType, CGameEntity** ppOut,
                                  int32_t nMax) const
{
    int32_t nColumn = 0, nRow = 0;
    if (!ppOut || nMax <= 0 || !(fRadius > 0.0f) || !CellOf(vCentre, &nColumn, &nRow))
        return 0;
    // The block reaches at most the whole grid, also for radii whose cell count has no int value.
    const float fCells = fRadius / float(m_nCellSize);
    // One cell more than the whole cells in the radius, since the centre may lie anywhere in its
    // own: radius 25 with cells of 10 gives 2 + 1 = 3.
    const int32_t nReach = fCells < float(kSide) ? static_cast<int32_t>(fCells) + 1 : kSide;
    const int32_t nColumnEnd = std::min(nColumn + nReach, kSide - 1);
    const int32_t nRowEnd = std::min(nRow + nReach, kSide - 1);
    const float fRadiusSq = fRadius * fRadius;
    int32_t nCount = 0;
    for (int32_t c = std::max(nColumn - nReach, 0); c <= nColumnEnd; ++c)
        for (int32_t r = std::max(nRow - nReach, 0); r <= nRowEnd; ++r)
        {
            const SCell& cell = m_pCells[c * kSide + r];
            // The cell's entities of the type, each asked for ahead of its position read, so that the reads
            // of scattered entities overlap instead of waiting one after another.
            int32_t anPicked[kCellCapacity];
            int32_t nPicked = 0;
            for (int32_t i = 0; i < cell.nCount; ++i)
                if (cell.anTypes[i] == nType)
                {
                    __builtin_prefetch(cell.apEntities[i]);
                    anPicked[nPicked++] = i;
                }
            for (int32_t k = 0; k < nPicked; ++k)
            {
                CGameEntity* pEntity = cell.apEntities[anPicked[k]];
                SEntityPosition position;
                pEntity->GetPosition(&position);
                const SVec3 vDelta{position.x - vCentre.x, position.y - vCentre.y, position.z - vCentre.z};
                // Tests the entity's current position, height included, though its cell dates from
                // its add. An entity exactly at the radius is left out.
                if (LengthSq(vDelta) < fRadiusSq)
                {
                    ppOut[nCount++] = pEntity;
                    // Tested after the write, which is why nMax <= 0 is refused at the top.
                    if (nCount >= nMax)
                        return nCount;
                }
            }
        }
    return nCount;
}
