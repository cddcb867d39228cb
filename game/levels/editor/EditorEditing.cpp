// The level editor's editing: the undo ring, deleting, turning, painting and moving the selected cells,
// copy, cut and paste, and going back to the last save. Every change first records what it replaces; the
// records of one action are chained so that one undo takes the whole action back.
#include "game/levels/editor/LevelEditor.h"

#include <algorithm>

namespace
{
void AddUse(CBlockList* pList, int32_t nModel, int32_t nDelta)
{
    if (CBlockList::SModel* pModel = pList && nModel > 0 ? pList->GetModel(nModel) : nullptr)
        pModel->nUseCount += nDelta;
}
} // namespace

void CLevelEditor::RecordBlockUndo(int32_t nKind, int32_t nColumn, int32_t nRow, bool bChained)
{
    const CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(nColumn, nRow) : nullptr;
    if (!pBlock)
        return;
    m_nUndoHead = m_nUndoHead + 1 >= kUndoRecords ? 0 : m_nUndoHead + 1;
    SUndoRecord& record = m_pUndo[size_t(m_nUndoHead)];
    if (record.nKind != e_UndoEmpty)
        ReleaseUndoRecord(record);
    m_nUndoCount = std::min(m_nUndoCount + 1, kUndoRecords);
    record.bChained = bChained ? 1 : 0;
    record.nColumn = nColumn;
    record.nRow = nRow;
    record.block = *pBlock;
    record.nKind = nKind;
    m_bModified = 1;
}

void CLevelEditor::ReleaseUndoRecord(SUndoRecord& record)
{
    // Block records hold their copy by value; nothing else to release.
    record = SUndoRecord{};
}

void CLevelEditor::Undo()
{
    while (m_nUndoCount > 0)
    {
        SUndoRecord& record = m_pUndo[size_t(m_nUndoHead)];
        const bool bChained = record.bChained != 0;
        record.bChained = 0;
        if (record.nKind == e_UndoBlockContent || record.nKind == e_UndoBlockRotation)
            if (CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(record.nColumn, record.nRow) : nullptr)
            {
                if (record.nKind == e_UndoBlockContent)
                {
                    AddUse(m_pBlocks.get(), pBlock->nModel, -1);
                    AddUse(m_pBlocks.get(), record.block.nModel, +1);
                }
                *pBlock = record.block;
                if (m_pBlocks)
                    m_pBlocks->SetPaintModel(pBlock->nModel);
                m_pGrid->Select(record.nColumn, record.nRow, false);
            }
        ReleaseUndoRecord(record);
        --m_nUndoCount;
        m_nUndoHead = m_nUndoHead == 0 ? kUndoRecords - 1 : m_nUndoHead - 1;
        if (!bChained)
            break;
    }
}

void CLevelEditor::DeleteSelection()
{
    if (!m_pGrid)
        return;
    bool bChained = false;
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        AddUse(m_pBlocks.get(), m_pGrid->GetBlock(c.nColumn, c.nRow)->nModel, -1);
        RecordBlockUndo(e_UndoBlockContent, c.nColumn, c.nRow, bChained);
        bChained = true;
    }
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
        m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(CEditorBlock{});
}

void CLevelEditor::RotateSelection()
{
    if (!m_pGrid)
        return;
    bool bChained = false;
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        CEditorBlock* pBlock = m_pGrid->GetBlock(c.nColumn, c.nRow);
        RecordBlockUndo(e_UndoBlockRotation, c.nColumn, c.nRow, bChained);
        bChained = true;
        pBlock->SetRotation(pBlock->nRotation >= 3 ? 0 : pBlock->nRotation + 1);
    }
}

void CLevelEditor::PaintSelection()
{
    if (!m_pGrid || !m_pBlocks)
        return;
    bool bChained = false;
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        RecordBlockUndo(e_UndoBlockContent, c.nColumn, c.nRow, bChained);
        bChained = true;
        AddUse(m_pBlocks.get(), m_pGrid->GetBlock(c.nColumn, c.nRow)->nModel, -1);
    }
    // A paint position beyond the list paints the empty model.
    const int32_t nPaint = m_pBlocks->GetModel(m_pBlocks->GetPaintModel()) ? m_pBlocks->GetPaintModel() : 0;
    const CBlockList::SModel* pModel = m_pBlocks->GetModel(nPaint);
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        CEditorBlock fresh;
        fresh.nModel = nPaint;
        fresh.sel.assign(pModel->groups.size(), -1);
        if (nPaint == 0)
            fresh.sel.clear();
        m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(fresh);
        AddUse(m_pBlocks.get(), nPaint, +1);
    }
}

void CLevelEditor::MoveSelection(int32_t nColumns, int32_t nRows)
{
    if (!m_pGrid)
        return;
    const std::vector<CEditorGrid::SCell> cells = m_pGrid->GetSelection();
    bool bFirst = true;
    for (const CEditorGrid::SCell& c : cells)
        if (m_pGrid->IsInside(c.nColumn + nColumns, c.nRow + nRows))
        {
            m_pGrid->Select(c.nColumn + nColumns, c.nRow + nRows, !bFirst);
            bFirst = false;
        }
    if (bFirst)
        m_pGrid->ClearSelection();
}

void CLevelEditor::CopySelection(bool bCut)
{
    m_nClipboardCount = 0;
    if (!m_pGrid || m_pGrid->GetSelection().empty())
        return;
    const std::vector<CEditorGrid::SCell>& cells = m_pGrid->GetSelection();
    int32_t nRefColumn = cells[0].nColumn, nRefRow = cells[0].nRow;
    for (size_t i = 1; i < cells.size(); ++i)
    {
        if (cells[i].nRow < nRefRow)
            nRefRow = cells[i].nRow;
        else
            nRefColumn = std::min(nRefColumn, cells[i].nColumn);
    }
    bool bChained = false;
    for (const CEditorGrid::SCell& c : cells)
    {
        if (m_nClipboardCount >= uint32_t(kClipboardRecords))
            break;
        SUndoRecord& record = m_pClipboard[m_nClipboardCount++];
        record.nKind = e_ClipBlock;
        record.nColumn = c.nColumn - nRefColumn;
        record.nRow = c.nRow - nRefRow;
        record.block = *m_pGrid->GetBlock(c.nColumn, c.nRow);
        if (bCut)
        {
            RecordBlockUndo(e_UndoBlockContent, c.nColumn, c.nRow, bChained);
            bChained = true;
            AddUse(m_pBlocks.get(), record.block.nModel, -1);
        }
    }
    if (bCut)
        for (const CEditorGrid::SCell& c : cells)
            m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(CEditorBlock{});
}

void CLevelEditor::PasteClipboard(const SVec3* /*pPoint*/)
{
    // The clipboard holds block records only: they land relative to the first selected cell.
    if (m_nClipboardCount == 0 || !m_pGrid || m_pGrid->GetSelection().empty())
        return;
    const CEditorGrid::SCell first = m_pGrid->GetSelection()[0];
    bool bChained = false;
    for (uint32_t i = 0; i < m_nClipboardCount; ++i)
    {
        const SUndoRecord& record = m_pClipboard[i];
        if (record.nKind != e_ClipBlock)
            continue;
        const int32_t nColumn = first.nColumn + record.nColumn, nRow = first.nRow + record.nRow;
        CEditorBlock* pTarget = m_pGrid->GetBlock(nColumn, nRow);
        if (!pTarget)
            continue;
        RecordBlockUndo(e_UndoBlockContent, nColumn, nRow, bChained);
        AddUse(m_pBlocks.get(), pTarget->nModel, -1);
        pTarget->TakeContent(record.block);
        pTarget->SetRotation(record.block.nRotation);
        m_pGrid->Select(nColumn, nRow, bChained);
        bChained = true;
        AddUse(m_pBlocks.get(), pTarget->nModel, +1);
    }
}

void CLevelEditor::BackToSave()
{
    RestoreSnapshot();
}
