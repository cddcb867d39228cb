#pragma once
// The level's block grid: size x size ground blocks of 2,000 units placed around the world origin, the
// list of the blocks in view this frame, and the level's navigation mesh, which belongs to the grid. Each
// frame the grid re-evaluates the items groups' conditions of every block with a mesh, then lets the
// block test its box against the views and, when in view, update its items. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/navigation/NavMeshManager.h"

class CBlock;
class CEditorItem;

class CBlockGrid
{
public:
    static constexpr int32_t kMaxSide = 127;
    static constexpr float kBlockSize = 2000.0f;

    // A side outside 0..127 gives an empty grid (logged). The entity grid covers the blocks (side x 2,000).
    explicit CBlockGrid(int32_t nSide);
    virtual ~CBlockGrid();
    CBlockGrid(const CBlockGrid&) = delete;
    CBlockGrid& operator=(const CBlockGrid&) = delete;

    // Each frame: the visible list emptied; then, row by row and column by column, every block with a
    // mesh re-evaluates its conditions and updates; a block in view goes to the head of the visible list
    // (which therefore lists them in the reverse order of the walk). Allocates nothing.
    virtual void Update();
    // Every cell a new default block at ((2 x column - side + 1) x 1000, 0, (2 x row - side + 1) x 1000),
    // scaled s + 0.001 on every axis, with the world's floor zone under its centre.
    virtual void BuildEmpty(float fScale);
    // The navigation mesh manager loads the ".nvm" file.
    void LoadNavMesh(const char* pPath);
    // Every block forgets its engine instance, deleting nothing (the editor's reload).
    void ForgetEngineInstances();

    int32_t GetSide() const { return m_nSide; }
    // The cell's block (owned by the grid); null outside the grid.
    CBlock* GetCell(int32_t nColumn, int32_t nRow) const;
    // The first block of this frame's visible list; CBlock::GetNextVisible walks it.
    CBlock* GetVisibleHead() const { return m_pVisibleHead; }
    CNavMeshManager& GetNavMeshManager() { return m_NavMesh; }
    const CNavMeshManager& GetNavMeshManager() const { return m_NavMesh; }

protected:
    // The block BuildEmpty places in a cell (the editor's grid places its own kind).
    virtual std::unique_ptr<CBlock> NewBlock() const;
    // Update's step for one block with a mesh, after its conditions: the block's own update (the editor's
    // grid draws its blocks the editor's way).
    virtual void UpdateBlock(CBlock& block, int32_t nColumn, int32_t nRow);

private:
    int32_t m_nSide = 0;
    std::vector<std::unique_ptr<CBlock>> m_Cells; // column + row x side
    CBlock* m_pVisibleHead = nullptr;
    CNavMeshManager m_NavMesh;
};

// Adds to the navigation build's input the mesh of every item of the tree whose build flag is set and that
// has an engine instance, then goes on with the children whose flag word is 0. The callback receives the
// item (its world transform is the item's).
using FCollectBuildMesh = void (*)(void* pInput, const CEditorItem& item);
void CollectBuildMeshes(void* pInput, const CEditorItem& root, FCollectBuildMesh pfnAdd);
