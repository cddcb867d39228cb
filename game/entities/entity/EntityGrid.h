#pragma once
// CEntityGrid: a coarse spatial index of the level's entities: 32 x 32 square cells centred on the world
// origin, each holding up to 100 entities. Placed objects (camp objects, items, traps, mines, movable
// objects) register their cell when they are placed or move; players and NPCs ask for the cell around a
// point, the 3 x 3 block around it or every cell within a radius, usually of one entity type. One grid per
// level, made and destroyed by the game session; its size comes from the level's block grid
// (SetWorldSize). Main thread only.
#include <climits>
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"

class CGameEntity;

class CEntityGrid
{
public:
    static constexpr int32_t kSide = 32;
    static constexpr int32_t kCells = kSide * kSide;
    static constexpr int32_t kCellCapacity = 100;
    static constexpr int32_t kOutside = -1; // the key of no cell

    // The constructor publishes the grid, the destructor withdraws it.
    CEntityGrid();
    ~CEntityGrid();
    CEntityGrid(const CEntityGrid&) = delete;
    CEntityGrid& operator=(const CEntityGrid&) = delete;
    // The level's grid; null outside a level.
    static CEntityGrid* Get();

    // The smallest cell, in units: a camp building lands up to 1000 units before the player who places it
    // (the placement ghost's reach), and the player's search for what stands before him reads only his
    // cell and its neighbours, so a cell never spans less than that reach. A level under 32 cells of it
    // (32,000 units) keeps its entities in the grid's middle cells.
    static constexpr int32_t kMinCellSize = 1000;

    // World size in units (the block grid's cell count x 2000); the cell size is a 32nd of it, rounded
    // down, and at least kMinCellSize. Until it is set (or with a size under 32) every point is outside.
    void SetWorldSize(int32_t nSize);
    int32_t GetWorldSize() const { return m_nWorldSize; }
    int32_t GetCellSize() const { return m_nCellSize; }

    // The key of the point's cell, (column << 8) | row, or kOutside. Column = trunc(x) / cell size + 16,
    // row = trunc(z) / cell size + 16, both divisions rounding toward zero.
    int32_t GetKey(const SVec3& vPosition) const;
    // Stores the entity in the point's cell and returns the cell's key; kOutside when the entity is null,
    // the point is outside or the cell already holds 100 entities (logged once per level), so that the
    // caller never keeps the key of a cell that does not hold its entity.
    int32_t Add(CGameEntity* pEntity, const SVec3& vPosition);
    // Takes the entity out of the key's cell (the cell's last entry moves into its place); false for a
    // null entity, a key of no cell or an entity the cell does not hold.
    bool Remove(CGameEntity* pEntity, int32_t nKey);
    // Entities held by the key's cell (0 for a key of no cell).
    int32_t GetCellCount(int32_t nKey) const;

    // Every held entity of the type, cells by column then row, at most nMax; the count written.
    int32_t FindAllOfType(int32_t nType, CGameEntity** ppOut, int32_t nMax) const;
    // The entities (of the type, or all) of the point's cell and, with bNeighbours, of the neighbouring
    // cells inside the grid, in the order: the cell, (c-1, r-1), (c-1, r), (c-1, r+1), (c, r+1),
    // (c, r-1), (c+1, r-1), (c+1, r), (c+1, r+1); at most nMax; 0 when the point is outside.
    int32_t FindNearOfType(const SVec3& vPosition, bool bNeighbours, int32_t nType, CGameEntity** ppOut,
                           int32_t nMax) const;
    int32_t FindNear(const SVec3& vPosition, bool bNeighbours, CGameEntity** ppOut, int32_t nMax) const;
    // The entities of the type whose position (GetPosition) lies closer than the radius to the centre
    // (3D distance), from the cells within int(radius / cell size) + 1 cells of the centre's; at most
    // nMax; 0 when the centre is outside.
    int32_t FindInRadius(const SVec3& vCentre, float fRadius, int32_t nType, CGameEntity** ppOut,
                         int32_t nMax) const;

private:
    // Each entry's entity type beside its pointer (an entity's type is set when it is made, before it is
    // placed), so that the queries pick an entity of the type from the cell's own memory and read only the
    // entities they keep or measure.
    struct SCell
    {
        int32_t nCount;
        int32_t anTypes[kCellCapacity];
        CGameEntity* apEntities[kCellCapacity];
    };

    // Column and row of the point; false when it is outside.
    bool CellOf(const SVec3& vPosition, int32_t* pColumn, int32_t* pRow) const;
    static constexpr int32_t kAnyType = INT32_MIN;

    // Appends the cell's entities (of the type, or all for kAnyType) while room is left; the new count.
    int32_t CollectCell(int32_t nColumn, int32_t nRow, int32_t nType, CGameEntity** ppOut, int32_t nCount,
                        int32_t nMax) const;

    std::unique_ptr<SCell[]> m_pCells; // column x 32 + row
    int32_t m_nWorldSize = 0;
    int32_t m_nCellSize = 0;
    bool m_bFullReported = false;
};
