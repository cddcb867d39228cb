/*
 * Owns a square of blocks stored row by row and keeps a list of those in view. The constructor
 * allocates the blocks, BuildCells gives them their positions, and Refresh then rebuilds the list
 * each frame from the cells that have a mesh instance.
 */
#include "game/levels/BlockGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/LevelItems.h"
#include "platform/CallTrace.h"

CBlockGrid::CBlockGrid(int32_t nSide)
{
    TraceCall("CBlockGrid::CBlockGrid");
    // A refused side leaves m_nSide at 0 and no cells, so the loops do nothing and GetCell returns
    // null.
    if (nSide < 0 || nSide > kMaxSide)
    {
        LogPrintf("Block grid of side %d refused\n", nSide);
        return;
    }
    m_nSide = nSide;
    m_Cells.resize(static_cast<size_t>(nSide) * static_cast<size_t>(nSide));
    for (auto& pCell : m_Cells)
        pCell = std::make_unique<CBlock>();
}

CBlockGrid::~CBlockGrid() = default;

void CBlockGrid::BuildCells(float fScale)
{
    TraceCall("CBlockGrid::BuildCells");
    for (int32_t row = 0; row < m_nSide; ++row)
        for (int32_t column = 0; column < m_nSide; ++column)
        {
            CBlock* pCell = m_Cells[static_cast<size_t>(column + row * m_nSide)].get();
            // Cells lie 2000 x scale apart, centred on the origin: side 3 at scale 1 puts the
            // columns at -2000, 0 and 2000.
            pCell->m_vLocalPosition = SVec3{float(2 * column - m_nSide + 1) * 1000.0f * fScale, 0.0f,
                                             float(2 * row - m_nSide + 1) * 1000.0f * fScale};
        }
}

void CBlockGrid::Refresh()
{
    TraceCall("CBlockGrid::Refresh");
    ++m_nRefreshes;
    m_apInView.clear();
    for (const std::unique_ptr<CBlock>& pCell : m_Cells)
    {
        if (!pCell || !pCell->m_pMeshInstance)
            continue;
        pCell->UpdateConditions(1);
        if (pCell->ApplyTransform())
            m_apInView.push_back(pCell.get());
    }
}

CBlock* CBlockGrid::GetCell(int32_t nColumn, int32_t nRow) const
{
    // Each axis is checked by itself: with side 3, column 3 of row 0 would otherwise give index 3,
    // the first cell of row 1.
    if (nColumn < 0 || nRow < 0 || nColumn >= m_nSide || nRow >= m_nSide)
        return nullptr;
    return m_Cells[static_cast<size_t>(nColumn + nRow * m_nSide)].get();
}
