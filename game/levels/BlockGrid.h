#pragma once
// The level's block grid: side x side cells of blocks placed around the world origin, and the navigation
// mesh manager that belongs to the grid. The grid's own cell building and refresh come with the levels;
// these keep the placement, the file check and a count of each step. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/navigation/NavMeshManager.h"

class CBlock;

class CBlockGrid
{
public:
    static constexpr int32_t kMaxSide = 127;

    // A side outside 0..127 gives an empty grid (logged).
    explicit CBlockGrid(int32_t nSide);
    ~CBlockGrid();
    CBlockGrid(const CBlockGrid&) = delete;
    CBlockGrid& operator=(const CBlockGrid&) = delete;

    // Places every cell at ((2 x column - side + 1) x 1000 x scale, 0, (2 x row - side + 1) x 1000 x scale).
    void BuildCells(float fScale);
    // Lets the cells refresh (once a frame while the level editor is not active).
    void Refresh();

    int32_t GetSide() const { return m_nSide; }
    // The cell's block (owned by the grid); null outside the grid.
    CBlock* GetCell(int32_t nColumn, int32_t nRow) const;
    CNavMeshManager& GetNavMeshManager() { return m_NavMesh; }

    int32_t m_nRefreshes = 0;

private:
    int32_t m_nSide = 0;
    std::vector<std::unique_ptr<CBlock>> m_Cells; // column + row x side
    CNavMeshManager m_NavMesh;
};
