#pragma once
// The level's block grid: side x side cells of blocks placed around the world origin, and the navigation
// mesh manager that belongs to the grid. Each frame's refresh draws the cells that a view sees. Main
// thread only.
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
    // Once a frame while the level editor is not active: every cell with an engine instance, row by row,
    // re-evaluates its items' conditions and places and submits its mesh when a view sees it
    // (CBlock::ApplyTransform); the cells in view are listed.
    void Refresh();
    // The cells in view at the last refresh, in the order of the walk.
    const std::vector<CBlock*>& GetBlocksInView() const { return m_apInView; }

    int32_t GetSide() const { return m_nSide; }
    // The cell's block (owned by the grid); null outside the grid.
    CBlock* GetCell(int32_t nColumn, int32_t nRow) const;
    CNavMeshManager& GetNavMeshManager() { return m_NavMesh; }

    int32_t m_nRefreshes = 0;

private:
    int32_t m_nSide = 0;
    std::vector<std::unique_ptr<CBlock>> m_Cells; // column + row x side
    std::vector<CBlock*> m_apInView;               // cells of m_Cells
    CNavMeshManager m_NavMesh;
};
