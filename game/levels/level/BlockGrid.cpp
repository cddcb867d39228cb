/*
 * Keeps a square of ground blocks in one flat array, a cell's index being its column plus its row
 * times the side. Construction fills every cell, which lets the later walks use the blocks without
 * null checks, and BuildEmpty swaps in freshly placed ones. Each Update rebuilds the visible list
 * from scratch by threading links through the blocks themselves, so the list owns nothing and
 * holds only until the next Update or BuildEmpty.
 */
#include "game/levels/level/BlockGrid.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/levels/items/LevelItems.h"
#include "platform/process/CallTrace.h"

CBlockGrid::CBlockGrid(int32_t nSide)
{
    TraceCall("CBlockGrid::CBlockGrid");
    // A refused side leaves m_nSide at 0 and the cell array empty, so the walks do nothing and
    // GetCell answers null.
    if (nSide < 0 || nSide > kMaxSide)
    {
        LogPrintf("Block grid of side %d refused\n", nSide);
        return;
    }
    m_nSide = nSide;
    m_Cells.resize(static_cast<size_t>(nSide) * static_cast<size_t>(nSide));
    for (auto& pCell : m_Cells)
        pCell = std::make_unique<CBlock>();
    if (CEntityGrid* pEntityGrid = CEntityGrid::Get())
        pEntityGrid->SetWorldSize(nSide * static_cast<int32_t>(kBlockSize));
}

CBlockGrid::~CBlockGrid() = default;

void CBlockGrid::BuildEmpty(float fScale)
{
    TraceCall("CBlockGrid::BuildEmpty");
    const float s = fScale + 0.001f;
    for (int32_t row = 0; row < m_nSide; ++row)
        for (int32_t column = 0; column < m_nSide; ++column)
        {
            std::unique_ptr<CBlock> pBlock = NewBlock();
            // Blocks are centred on the origin: with side 3, columns 0, 1 and 2 land at x = -2000,
            // 0 and 2000.
            pBlock->SetPosition(SVec3{float(2 * column - m_nSide + 1) * 1000.0f, 0.0f,
                                      float(2 * row - m_nSide + 1) * 1000.0f});
            pBlock->SetScale(SVec3{s, s, s});
            const SVec3 vFloor(pBlock->m_vLocalPosition.x, 30.0f, pBlock->m_vLocalPosition.z);
            // Without a world, the zone is -1.
            pBlock->m_nFloorZone = g_pKelvarWorld ? g_pKelvarWorld->FindFloorZone(vFloor) : -1;
            m_Cells[static_cast<size_t>(column + row * m_nSide)] = std::move(pBlock);
        }
    // The assignments above destroyed the previous blocks, so an old head would dangle.
    m_pVisibleHead = nullptr;
}

std::unique_ptr<CBlock> CBlockGrid::NewBlock() const
{
    return std::make_unique<CBlock>();
}

void CBlockGrid::Update()
{
    TraceCall("CBlockGrid::Update");
    m_pVisibleHead = nullptr;
    for (int32_t row = 0; row < m_nSide; ++row)
        for (int32_t column = 0; column < m_nSide; ++column)
        {
            CBlock* pBlock = m_Cells[static_cast<size_t>(column + row * m_nSide)].get();
            // Cleared before the mesh test, so that a block skipped this frame keeps no link from
            // an earlier list.
            pBlock->SetNextVisible(nullptr);
            if (!pBlock->HasMesh())
                continue;
            pBlock->UpdateConditions(1);
            UpdateBlock(*pBlock, column, row);
            if (pBlock->IsInView())
            {
                pBlock->SetNextVisible(m_pVisibleHead);
                m_pVisibleHead = pBlock;
            }
        }
}

void CBlockGrid::UpdateBlock(CBlock& block, int32_t, int32_t)
{
    block.Update();
}

void CBlockGrid::LoadNavMesh(const char* pPath)
{
    m_NavMesh.LoadNavMesh(pPath);
}

void CBlockGrid::ForgetEngineInstances()
{
    for (auto& pCell : m_Cells)
        pCell->m_pMeshInstance = nullptr;
}

CBlock* CBlockGrid::GetCell(int32_t nColumn, int32_t nRow) const
{
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return nullptr;
    return m_Cells[static_cast<size_t>(nColumn + nRow * m_nSide)].get();
}

void CollectBuildMeshes(void* pInput, const CEditorItem& root, FCollectBuildMesh pfnAdd)
{
    if (!pfnAdd)
        return;
    if (root.m_bSolid && root.m_pMeshInstance)
        pfnAdd(pInput, root);
    // A child with a nonzero flag word is left out with its whole subtree, while a parent that
    // adds no mesh still has its children visited. The flag word of the item first passed in is
    // not tested.
    for (int32_t i = 0; i < root.GetChildCount(); ++i)
        if (const CEditorItem* pChild = root.GetChild(i); pChild && pChild->m_nFlags == 0)
            CollectBuildMeshes(pInput, *pChild, pfnAdd);
}
