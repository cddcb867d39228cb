// The level editor's editing: the undo ring, deleting, turning, painting and moving the selected cells,
// copy, cut and paste of cells and items, and going back to the last save. Every change first records what it replaces; the
// records of one action are chained so that one undo takes the whole action back.
#include "game/levels/editor/LevelEditor.h"

#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/EditorGizmo.h"

#include <algorithm>

namespace
{
// Keeps the count of blocks that use each model. A null list, model 0 (the empty model), a
// negative number or one the list does not know changes nothing, so callers pass a block's model
// without checking it first. Every change of a block's model needs a -1 for the old one and a +1
// for the new one.
void AddUse(CBlockList* pList, int32_t nModel, int32_t nDelta)
{
    if (CBlockList::SModel* pModel = pList && nModel > 0 ? pList->GetModel(nModel) : nullptr)
        pModel->nUseCount += nDelta;
}

// The live items group in the slot; null for a slot no group holds.
CItemsGroup* LiveGroup(int32_t nSlot)
{
    // Negative slots are turned away before the cast, which would make a huge index of them.
    return nSlot >= 0 ? CItemsGroup::GetLiveGroup(uint32_t(nSlot)) : nullptr;
}

// Deletes the group held in the slot by a record (a clone that belongs to no item tree).
void DeleteOrphanGroup(int32_t nSlot)
{
    // Records name groups by slot and not by pointer, so a group that has gone is seen as null
    // here. A group with a parent is owned by its tree and must not be deleted from a record.
    CItemsGroup* pGroup = LiveGroup(nSlot);
    if (pGroup && !pGroup->GetParent())
        delete pGroup;
}

// Takes an item out of the gizmo's selection and out of its tree, and destroys it.
void DestroyEditorItem(CEditorGizmo* pGizmo, CEditorItem* pItem)
{
    // The gizmo holds plain pointers, so the item has to leave it while it still exists.
    if (pGizmo)
        pGizmo->RemoveItem(pItem);
    // Ownership moves into pOwned, which keeps the item alive through Deactivate and destroys it
    // at the end of the function. An item that no parent owned gives null and is deleted by hand.
    std::unique_ptr<CEditorItem> pOwned = pItem->RemoveFromParent();
    pItem->Deactivate(0);
    if (!pOwned)
        delete pItem;
}

// Clones the group and gives back only the table slot of the clone. Ownership is released here, so
// whoever stores the slot must later hand the clone to a tree or free it with DeleteOrphanGroup,
// or it leaks.
int32_t NewClone(const CItemsGroup& group)
{
    std::unique_ptr<CEditorItem> pClone = group.Clone();
    auto* pGroup = static_cast<CItemsGroup*>(pClone.release());
    return int32_t(pGroup->GetTableSlot());
}
} // namespace

// Copies the block as it stands now, so it must run before the block is changed. A missing grid or
// a cell without a block leaves the ring untouched. bChained ties the record to the one before it:
// callers pass false for the first record of an action and true for the rest.
void CLevelEditor::RecordBlockUndo(int32_t nKind, int32_t nColumn, int32_t nRow, bool bChained)
{
    const CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(nColumn, nRow) : nullptr;
    if (!pBlock)
        return;
    CaptureBlock(nColumn, nRow); // the copy holds the block's items as they stand
    SUndoRecord& record = NextUndoRecord(bChained);
    record.nColumn = nColumn;
    record.nRow = nRow;
    record.block = *pBlock;
    record.nKind = nKind;
    m_bModified = 1;
}

// Moves the head on by one, wrapping from the last record to 0, and hands out that record emptied.
// Once the ring is full this is the oldest record, so its clone is freed first and the count stays
// at kUndoRecords. An action with more records than the ring holds can therefore be undone only in
// part.
CLevelEditor::SUndoRecord& CLevelEditor::NextUndoRecord(bool bChained)
{
    m_nUndoHead = m_nUndoHead + 1 >= kUndoRecords ? 0 : m_nUndoHead + 1;
    SUndoRecord& record = m_pUndo[size_t(m_nUndoHead)];
    if (record.nKind != e_UndoEmpty)
        ReleaseUndoRecord(record);
    m_nUndoCount = std::min(m_nUndoCount + 1, kUndoRecords);
    record.bChained = bChained ? 1 : 0;
    return record;
}

// Records one change of an item. Only groups can be recorded, as the record finds them again by
// slot; for another item it returns false before a record is taken from the ring. What nFirst and
// nSecond mean depends on the kind, and Undo and ReleaseUndoRecord must read them the same way.
bool CLevelEditor::RecordItemUndo(int32_t nKind, CEditorItem* pItem, bool bChained)
{
    auto* pGroup = dynamic_cast<CItemsGroup*>(pItem);
    if (!pGroup)
        return false;
    SUndoRecord& record = NextUndoRecord(bChained);
    record.nKind = nKind;
    const int32_t nSlot = int32_t(pGroup->GetTableSlot());
    switch (nKind)
    {
    case e_UndoItemAdded:
        // The slot is enough here, since undoing an added item just destroys it.
        record.nSecond = nSlot;
        break;
    case e_UndoItemDeleted:
        // The item itself is about to be destroyed, so nSecond holds a clone to put back and
        // nFirst the slot the item had. The parent's cell has to be read while the item is still
        // in its tree.
        record.nSecond = NewClone(*pGroup);
        record.nFirst = nSlot;
        ParentCell(pItem, &record.nParentColumn, &record.nParentRow);
        break;
    case e_UndoItemTransformed:
        ParentCell(pItem, &record.nParentColumn, &record.nParentRow);
        // The roles are turned round for a transform: nSecond is the live item and nFirst the
        // clone that keeps its earlier position, scale, rotation, variant and flags.
        record.nSecond = nSlot;
        record.nFirst = NewClone(*pGroup);
        break;
    case e_UndoItemHidden:
        // A hidden item stays in its tree, so its flags are all there is to keep. They must be
        // saved before kFlagHidden is set.
        record.nSecond = nSlot;
        record.nSavedFlags = pGroup->m_nFlags;
        break;
    default:
        break;
    }
    m_bModified = 1;
    return true;
}

// Frees what a record still owns when it is overwritten unused. Undo does not come through here,
// because there a deleted item's clone goes back into the level and must live on.
void CLevelEditor::ReleaseUndoRecord(SUndoRecord& record)
{
    // Deleted and transformed items' records hold a clone each; block records hold their copy by value.
    if (record.nKind == e_UndoItemDeleted)
        DeleteOrphanGroup(record.nSecond);
    else if (record.nKind == e_UndoItemTransformed)
        DeleteOrphanGroup(record.nFirst);
    record = SUndoRecord{};
}

// Item records own a clone each, which is freed before the record is reset; block records have
// nothing to free.
void CLevelEditor::ReleaseClipboard()
{
    for (uint32_t i = 0; i < m_nClipboardCount; ++i)
    {
        if (m_pClipboard[i].nKind == e_ClipItem)
            DeleteOrphanGroup(m_pClipboard[i].nSecond);
        m_pClipboard[i] = SUndoRecord{};
    }
    m_nClipboardCount = 0;
}

// Finds the cell of the block an item hangs on, from the position of that parent. The block in the
// cell found is then compared with the parent, so an item whose parent is something other than a
// level block gives false. On false the outputs are left as they were.
bool CLevelEditor::ParentCell(const CEditorItem* pItem, int32_t* pColumn, int32_t* pRow) const
{
    const CEditorItem* pParent = pItem ? pItem->GetParent() : nullptr;
    int32_t nColumn = 0, nRow = 0;
    if (!pParent || !CellOfPoint(pParent->m_vLocalPosition, &nColumn, &nRow) || GetLevelBlock(nColumn, nRow) != pParent)
        return false;
    *pColumn = nColumn;
    *pRow = nRow;
    return true;
}

// Takes records back from the newest to the oldest and stops after the first one that is not
// chained. Deleting three items leaves records with bChained 0, 1, 1; one undo takes back the
// third, the second and the first, then ends. It also ends when the count reaches 0, as when the
// start of a long chain has been overwritten.
void CLevelEditor::Undo()
{
    bool bFirstItem = true; // the first item this undo takes back replaces the selection
    while (m_nUndoCount > 0)
    {
        SUndoRecord& record = m_pUndo[size_t(m_nUndoHead)];
        const bool bChained = record.bChained != 0;
        record.bChained = 0;
        switch (record.nKind)
        {
        case e_UndoBlockContent:
        case e_UndoBlockRotation:
            if (CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(record.nColumn, record.nRow) : nullptr)
            {
                // Only a content change swaps models, so only it moves the use counts. If model 5
                // was painted over with 7, 7 loses a use and 5 gets its use back; a rotation
                // leaves both alone.
                if (record.nKind == e_UndoBlockContent)
                {
                    AddUse(m_pBlocks.get(), pBlock->nModel, -1);
                    AddUse(m_pBlocks.get(), record.block.nModel, +1);
                }
                // The gizmo's plain pointers are dropped before the cell is applied again with
                // other content.
                ClearItemSelection();
                pBlock->SetData(record.block);
                ApplyBlock(record.nColumn, record.nRow);
                if (m_pBlocks)
                    m_pBlocks->SetPaintModel(pBlock->nModel);
                m_pGrid->Select(record.nColumn, record.nRow, false);
            }
            break;
        case e_UndoItemTransformed:
            if (CItemsGroup* pItem = LiveGroup(record.nSecond))
            {
                const CItemsGroup* pClone = LiveGroup(record.nFirst);
                // The obstacle is taken away while the item is still where it was put, and added
                // again below once the item is back in its old place.
                RemoveItemObstacle(*pItem);
                CBlock* pParent = GetLevelBlock(record.nParentColumn, record.nParentRow);
                // A drag may have moved the item to another block. It has to hang on its old one
                // before SetPosition, because the clone's position is local to that parent.
                if (pParent && pItem->GetParent() != pParent)
                    if (std::unique_ptr<CEditorItem> pOwned = pItem->RemoveFromParent())
                        pParent->AddChild(std::move(pOwned));
                if (pClone)
                {
                    pItem->SetPosition(pClone->m_vLocalPosition);
                    pItem->SetScale(pClone->m_vScale);
                    pItem->SetRotation(pClone->GetRotationRows());
                    if (pClone->IsRandom())
                        pItem->ChooseRandomVariant();
                    else
                        pItem->SelectVariant(pClone->GetSelected());
                    pItem->m_nFlags = pClone->m_nFlags;
                }
                SelectItem(pItem, bFirstItem, true);
                bFirstItem = false;
                if (m_pGizmo)
                    m_pGizmo->NotifyItems();
                AddItemObstacles(*pItem);
            }
            DeleteOrphanGroup(record.nFirst);
            break;
        case e_UndoItemAdded:
            // Null when the item has gone in the meantime; then there is nothing to take back.
            if (CItemsGroup* pItem = LiveGroup(record.nSecond))
                DestroyEditorItem(m_pGizmo.get(), pItem);
            break;
        case e_UndoItemDeleted:
            if (CItemsGroup* pClone = LiveGroup(record.nSecond))
            {
                // Older records may name this item by its former slot. With the clone in that slot
                // they find it again when they are undone in turn.
                pClone->MoveToSlot(uint32_t(record.nFirst)); // only when that slot is free
                CBlock* pParent = GetLevelBlock(record.nParentColumn, record.nParentRow);
                // A block that already has kMaxChildren children is treated like a missing one.
                if (pParent && pParent->GetChildCount() < int32_t(CEditorItem::kMaxChildren))
                {
                    // From here the tree owns the clone; pClone stays usable as a plain pointer.
                    pParent->AddChild(std::unique_ptr<CEditorItem>(pClone));
                    pClone->Activate(1);
                    SelectItem(pClone, bFirstItem, true);
                    bFirstItem = false;
                    AddItemObstacles(*pClone);
                }
                else
                    delete pClone; // no block to go back to
            }
            break;
        case e_UndoItemHidden:
            if (CItemsGroup* pItem = LiveGroup(record.nSecond))
            {
                // The saved flags go back before Activate, so the item is no longer marked hidden
                // when it is switched on.
                pItem->m_nFlags = record.nSavedFlags;
                pItem->Activate(1);
            }
            break;
        default:
            break;
        }
        record = SUndoRecord{}; // what it held was taken back above
        --m_nUndoCount;
        // Steps back the way NextUndoRecord stepped forward: from 0 the head goes to the last
        // record.
        m_nUndoHead = m_nUndoHead == 0 ? kUndoRecords - 1 : m_nUndoHead - 1;
        if (!bChained)
            break;
    }
}

// Records, then removes the obstacle, then destroys. The record comes first because it clones the
// item and looks up its parent's cell. pItem must not be used after this call.
void CLevelEditor::DeleteItem(CEditorItem* pItem, bool bChained)
{
    RecordItemUndo(e_UndoItemDeleted, pItem, bChained);
    RemoveItemObstacle(*pItem);
    DestroyEditorItem(m_pGizmo.get(), pItem);
}

// Selected items come first: while there are some, the selected cells are left alone. Deletable
// items are destroyed, those that can only be hidden are switched off and flagged, and others stay
// as they are.
void CLevelEditor::DeleteSelection()
{
    if (m_pGizmo && m_pGizmo->GetCount() > 0)
    {
        // Works on a copy of the list, since DeleteItem takes each item out of the gizmo and
        // shifts the ones behind it.
        std::vector<CEditorItem*> items;
        for (int32_t i = 0; i < m_pGizmo->GetCount(); ++i)
            items.push_back(m_pGizmo->GetItem(i));
        bool bChained = false;
        for (CEditorItem* pItem : items)
        {
            // Skipping items already hidden keeps their flags from being recorded a second time
            // with kFlagHidden set.
            if ((pItem->m_nFlags & CEditorItem::kFlagHidden) != 0)
                continue;
            if (pItem->m_bDeletable)
            {
                DeleteItem(pItem, bChained);
                bChained = true;
            }
            else if (pItem->m_bHideable && RecordItemUndo(e_UndoItemHidden, pItem, bChained))
            {
                bChained = true;
                pItem->Deactivate(0);
                pItem->m_nFlags |= CEditorItem::kFlagHidden;
            }
        }
        ClearItemSelection();
        return;
    }
    if (!m_pGrid)
        return;
    bool bChained = false;
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        // The use is given back while the block still names its old model; after TakeContent below
        // it would name the empty one.
        AddUse(m_pBlocks.get(), m_pGrid->GetBlock(c.nColumn, c.nRow)->nModel, -1);
        RecordBlockUndo(e_UndoBlockContent, c.nColumn, c.nRow, bChained);
        bChained = true;
    }
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(SEditorBlockData{});
        ApplyBlock(c.nColumn, c.nRow);
    }
}

// Turns each selected cell one step on, with rotations running 0, 1, 2, 3 and back to 0. The
// record is made before the turn, and model use does not change.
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
        if (CBlock* pCell = GetLevelBlock(c.nColumn, c.nRow))
            pCell->SetRotation(pBlock->nRotation); // its items turn with it
    }
    // Items in a turned block have new world positions, so the pivot taken from them is out of
    // date.
    if (m_pGizmo)
        m_pGizmo->RecomputePivot();
}

// Puts the current paint model into the selected cells. The first pass records the old blocks and
// takes off their model uses; the second writes the new content and adds the new uses.
void CLevelEditor::PaintSelection()
{
    if (!m_pGrid || !m_pBlocks)
        return;
    ClearItemSelection();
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
        SEditorBlockData fresh;
        fresh.nModel = nPaint;
        // One entry for each group of the model, starting at -1. The empty model gets no entries.
        fresh.sel.assign(pModel->groups.size(), -1);
        if (nPaint == 0)
            fresh.sel.clear();
        m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(fresh);
        ApplyBlock(c.nColumn, c.nRow);
        AddUse(m_pBlocks.get(), nPaint, +1);
    }
}

// Shifts only the selection; the blocks keep their content and nothing is recorded for undo. Cells
// that would land outside are dropped: in a grid 10 wide, columns 8 and 9 shifted by 1 leave just
// column 9 selected. If none lands inside, the selection ends up empty.
void CLevelEditor::MoveSelection(int32_t nColumns, int32_t nRows)
{
    if (!m_pGrid)
        return;
    // A copy, because Select changes the list while the loop runs.
    const std::vector<CEditorGrid::SCell> cells = m_pGrid->GetSelection();
    bool bFirst = true;
    for (const CEditorGrid::SCell& c : cells)
        if (m_pGrid->IsInside(c.nColumn + nColumns, c.nRow + nRows))
        {
            // The first cell that lands inside replaces the old selection and the later ones are
            // added to it.
            m_pGrid->Select(c.nColumn + nColumns, c.nRow + nRows, !bFirst);
            bFirst = false;
        }
    if (bFirst)
        m_pGrid->ClearSelection();
}

// Fills the clipboard with either items or cells, not both; selected items take precedence. A cut
// also records each removal in the undo ring, chained into one action. The clipboard owns its own
// clones, so it does not depend on the originals.
void CLevelEditor::CopySelection(bool bCut)
{
    ReleaseClipboard();
    // Items: a clone of each with its offset from the selection's pivot.
    if (m_pGizmo && m_pGizmo->GetCount() > 0)
    {
        std::vector<CEditorItem*> items;
        for (int32_t i = 0; i < m_pGizmo->GetCount(); ++i)
            items.push_back(m_pGizmo->GetItem(i));
        // Read once before the loop: a cut removes items from the gizmo, which moves the pivot,
        // and the later offsets would no longer match the earlier ones.
        const SVec3 vPivot = m_pGizmo->GetPivot();
        bool bChained = false;
        for (CEditorItem* pItem : items)
        {
            const auto* pGroup = dynamic_cast<const CItemsGroup*>(pItem);
            // What does not fit on the clipboard is not cut either, so a cut loses no item.
            if (!pGroup || m_nClipboardCount >= uint32_t(kClipboardRecords))
                continue;
            SUndoRecord& record = m_pClipboard[m_nClipboardCount++];
            record.nKind = e_ClipItem;
            record.nSecond = NewClone(*pGroup);
            record.vOffset = pItem->GetWorldPosition() - vPivot;
            // An item that cannot be deleted is still copied but stays in place.
            if (bCut && pItem->m_bDeletable)
            {
                DeleteItem(pItem, bChained);
                bChained = true;
            }
        }
        if (bCut)
            ClearItemSelection();
        return;
    }
    if (!m_pGrid || m_pGrid->GetSelection().empty())
        return;
    const std::vector<CEditorGrid::SCell> cells = m_pGrid->GetSelection();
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
        // As for an undo record, the block must take in its current items before it is copied.
        CaptureBlock(c.nColumn, c.nRow);
        SUndoRecord& record = m_pClipboard[m_nClipboardCount++];
        record.nKind = e_ClipBlock;
        // Clipboard cells are kept relative to the reference cell, unlike undo records, which hold
        // grid cells. With reference column 3, column 5 is stored as 2, and a paste at column 10
        // puts it in column 12.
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
        {
            m_pGrid->GetBlock(c.nColumn, c.nRow)->TakeContent(SEditorBlockData{});
            ApplyBlock(c.nColumn, c.nRow);
        }
}

// Puts cells down from the first selected cell, and items around vBase at their stored offsets.
// The clipboard is only read, so it can be pasted again. What falls outside the grid is skipped,
// and the rest forms one undo action.
void CLevelEditor::PasteClipboard(const SVec3* pPoint)
{
    if (m_nClipboardCount == 0 || !m_pGrid)
        return;
    // Copied because the loop selects the pasted cells, while cells[0] has to stay the anchor for
    // all records.
    const std::vector<CEditorGrid::SCell> cells = m_pGrid->GetSelection();
    // Items land around the given point, else around the ground point under the view (none for a
    // horizontal view).
    SVec3 vBase;
    bool bItems = true;
    if (pPoint)
        vBase = *pPoint;
    else
        bItems = PickGroundPoint(&vBase) != 0.0f;
    // CopySelection stores one kind at a time, so the first record tells what the whole clipboard
    // holds.
    if (m_pClipboard[0].nKind == e_ClipItem)
        ClearItemSelection();
    bool bChained = false;
    bool bFirstCell = true;
    for (uint32_t i = 0; i < m_nClipboardCount; ++i)
    {
        const SUndoRecord& record = m_pClipboard[i];
        if (record.nKind == e_ClipBlock && !cells.empty())
        {
            const int32_t nColumn = cells[0].nColumn + record.nColumn, nRow = cells[0].nRow + record.nRow;
            CEditorBlock* pTarget = m_pGrid->GetBlock(nColumn, nRow);
            if (!pTarget)
                continue;
            RecordBlockUndo(e_UndoBlockContent, nColumn, nRow, bChained);
            bChained = true;
            // pTarget->nModel is the old model here and the pasted one at the +1 below, so the
            // order around TakeContent matters.
            AddUse(m_pBlocks.get(), pTarget->nModel, -1);
            pTarget->TakeContent(record.block);
            pTarget->SetRotation(record.block.nRotation);
            ApplyBlock(nColumn, nRow);
            m_pGrid->Select(nColumn, nRow, !bFirstCell);
            bFirstCell = false;
            AddUse(m_pBlocks.get(), pTarget->nModel, +1);
        }
        else if (record.nKind == e_ClipItem && bItems)
        {
            const CItemsGroup* pSource = LiveGroup(record.nSecond);
            const SVec3 vPosition = vBase + record.vOffset;
            int32_t nColumn = 0, nRow = 0;
            CBlock* pBlock = CellOfPoint(vPosition, &nColumn, &nRow) ? GetLevelBlock(nColumn, nRow) : nullptr;
            // Checked before cloning, so that no clone is made without a block to own it.
            if (!pSource || !pBlock)
                continue;
            std::unique_ptr<CEditorItem> pClone = pSource->Clone();
            CEditorItem* pItem = pClone.get();
            // The clone needs its parent before the world position is set, since its local
            // position depends on that parent.
            pBlock->AddChild(std::move(pClone));
            pItem->SetWorldPosition(vPosition);
            pItem->m_bDeletable = 1;
            pItem->m_bHideable = false;
            pItem->m_bEditable = 1;
            pItem->Activate(1);
            SelectItem(pItem, m_nClipboardCount == 1, false);
            // Recorded once the item is in place; a chained undo later destroys the pasted items
            // together.
            RecordItemUndo(e_UndoItemAdded, pItem, bChained);
            bChained = true;
        }
    }
}

void CLevelEditor::BackToSave()
{
    // The selection goes first, so the gizmo keeps no pointers to items that the restored level
    // may replace.
    ClearItemSelection();
    if (CBlockGrid* pGrid = m_pLevel ? m_pLevel->GetBlockGrid() : nullptr)
        pGrid->ForgetEngineInstances();
    RestoreSnapshot();
}
