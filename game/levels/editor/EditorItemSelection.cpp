// The level editor's item selection: selecting items (by a click through the cursor, stepping through
// overlapping ones), placing the chosen asset, and transforming the selection with the gizmo.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "game/levels/editor/EditorOptions.h"

#include <cmath>

namespace
{
constexpr int32_t kMaxPickHits = 16;
constexpr float kPickHalfSize = 30.0f;
constexpr float kPickCycleRange2 = 1024.0f; // squared virtual-screen units: a click farther starts again
constexpr float kGizmoSizePerDistance = 0.0625f;
// With 0.67 * 1500 = 1005 units per selected item, three items put the eye 3015 away, and the
// gizmo size is then about 188.
constexpr float kFocusDistancePerItem = 0.67f * 1500.0f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kSlowTransform = 0.1f;
constexpr uint8_t kObstacleArea = 0; // what an item's obstacle paints: no walking

// The nearest items group at or above the item, below the block; null when none.
CItemsGroup* GroupOf(CEditorItem* pItem, const CEditorItem* pBlock)
{
    // The walk starts at the item itself, so a group that was hit directly is returned at once. It
    // ends at the block or after 64 steps.
    for (int32_t n = 0; pItem && pItem != pBlock && n < 64; ++n, pItem = pItem->GetParent())
        if (auto* pGroup = dynamic_cast<CItemsGroup*>(pItem))
            return pGroup;
    return nullptr;
}
} // namespace

// The obstacle is looked up by the item's present world position, so this must run before the item
// moves. DragTransform calls it on the first step of a drag for that reason.
void CLevelEditor::RemoveItemObstacle(const CEditorItem& item)
{
    if (!m_pGrid)
        return;
    const SVec3 p = item.GetWorldPosition();
    const float afPoint[3] = {p.x, p.y, p.z};
    m_pGrid->GetNavMeshManager().RemoveObstacleAt(afPoint);
}

// Solidity and mesh come from the group's selected variant, but the transform from the group
// itself. An item that is no group, or whose variant is missing, not solid or without a mesh, adds
// nothing, so callers need not test first.
void CLevelEditor::AddItemObstacles(const CEditorItem& item)
{
    const auto* pGroup = dynamic_cast<const CItemsGroup*>(&item);
    const CEditorItem* pShown = pGroup ? pGroup->GetSelectedVariant() : nullptr;
    if (!m_pGrid || !pShown || !pShown->m_bSolid || pShown->m_nMesh < 0)
        return;
    const SVec3 p = item.GetWorldPosition(), s = item.GetWorldScale();
    const float afPosition[3] = {p.x, p.y, p.z}, afScale[3] = {s.x, s.y, s.z};
    float afRotation[9];
    item.GetWorldRotation(afRotation);
    m_pGrid->GetNavMeshManager().AddMeshObstacles(pShown->m_nMesh, afPosition, afRotation, afScale, kObstacleArea);
}

void CLevelEditor::ClearItemSelection()
{
    if (m_pGizmo)
        m_pGizmo->Clear();
    if (m_pOptionsList)
        m_pOptionsList->SetTarget(nullptr);
}

// The gizmo's list is the selection. Returns the item's position in it, or -1 when nothing was
// added or the item was toggled out. With bReplace the old selection goes first, so a null item
// just clears it.
int32_t CLevelEditor::SelectItem(CEditorItem* pItem, bool bReplace, bool bFocus)
{
    if (!m_pGizmo)
        return -1;
    if (bReplace)
        ClearItemSelection();
    const int32_t nBefore = m_pGizmo->GetCount();
    int32_t nPosition = pItem ? m_pGizmo->AddItem(pItem) : -1;
    if (bReplace && pItem && m_pAssets)
        m_pAssets->SelectItem(dynamic_cast<const CEditorItemsGroup*>(pItem));
    if (!bReplace)
    {
        if (m_pAssets)
            m_pAssets->SelectItem(nullptr);
        // A position below the old count means the item was listed already: with three selected, 1
        // is a repeat and is removed, while 3 is a new entry and stays.
        if (nPosition >= 0 && nPosition < nBefore)
        {
            m_pGizmo->RemoveItem(pItem); // selected already: a second click takes it out
            nPosition = -1;
        }
    }
    if (m_pMainPanel && m_pAssets && m_pAssets->m_nIndex > 0)
        m_pMainPanel->SetCurrent(m_pAssets->m_nIndex);
    if (m_pOptionsList)
        m_pOptionsList->SetTarget(m_pGizmo->GetCount() == 1 ? m_pGizmo->GetItem(0) : nullptr);
    if (bFocus && m_pGizmo->GetCount() > 0)
    {
        // The eye keeps its viewing direction and the current m_fDistance while the target moves
        // to the pivot. An eye lying on the target has no direction to keep and stays where it is.
        const SVec3 vBack = m_vEye - m_vTarget;
        const float fLength = std::sqrt(vBack.x * vBack.x + vBack.y * vBack.y + vBack.z * vBack.z);
        m_vTarget = m_pGizmo->GetPivot();
        if (fLength > 0.0f)
            m_vEye = m_vTarget + vBack * (m_fDistance / fLength);
        m_pGizmo->SetSize(m_fDistance * kGizmoSizePerDistance);
    }
    return nPosition;
}

void CLevelEditor::FocusOnItems()
{
    const int32_t nCount = m_pGizmo ? m_pGizmo->GetCount() : 0;
    if (nCount <= 0)
        return;
    const SVec3 vBack = m_vEye - m_vTarget;
    const float fLength = std::sqrt(vBack.x * vBack.x + vBack.y * vBack.y + vBack.z * vBack.z);
    // Unlike the focus in SelectItem, this resets the distance, by the number of items and not by
    // how far apart they lie.
    m_fDistance = float(nCount) * kFocusDistancePerItem;
    m_vTarget = m_pGizmo->GetPivot();
    m_vEye = fLength > 0.0f ? m_vTarget + vBack * (m_fDistance / fLength) : m_vTarget + SVec3{0.0f, m_fDistance, 0.0f};
    m_pGizmo->SetSize(m_fDistance * kGizmoSizePerDistance);
}

// Gathers the groups that the segment hits in the selected grid cells and returns one per call,
// stepping on while the clicks stay close together. Hits that belong to no group are dropped.
CEditorItem* CLevelEditor::PickItem(const SVec3& vStart, const SVec3& vEnd, float fCursorX, float fCursorY)
{
    if (!m_pGrid || m_pGrid->GetSelection().empty())
        return nullptr; // the pick cycle stays as it is
    const SVec3 vSegment = vEnd - vStart;
    const float fLength = std::sqrt(vSegment.x * vSegment.x + vSegment.y * vSegment.y + vSegment.z * vSegment.z);
    CEditorItem* apHits[kMaxPickHits] = {};
    int32_t nHits = 0;
    if (fLength > 0.0f)
    {
        const SVec3 vCentre = (vStart + vEnd) * 0.5f;
        const SVec3 vDirection = vSegment * (1.0f / fLength);
        const SVec3 vHalfSizes{kPickHalfSize, kPickHalfSize, kPickHalfSize};
        for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
        {
            CBlock* pBlock = GetLevelBlock(c.nColumn, c.nRow);
            if (!pBlock || nHits >= kMaxPickHits)
                continue;
            CEditorItem* apBlockHits[kMaxPickHits] = {};
            const int32_t n = pBlock->CollectHits(apBlockHits, kMaxPickHits - nHits, vCentre, vDirection,
                                                  fLength * 0.5f, &vHalfSizes, true, true);
            // A hit on a variant stands for its group; each group once.
            for (int32_t i = 0; i < n && nHits < kMaxPickHits; ++i)
            {
                CItemsGroup* pGroup = GroupOf(apBlockHits[i], pBlock);
                // Starting as true for a missing group both skips the search and keeps null out of
                // apHits.
                bool bListed = !pGroup;
                for (int32_t k = 0; k < nHits && !bListed; ++k)
                    bListed = apHits[k] == pGroup;
                if (!bListed)
                    apHits[nHits++] = pGroup;
            }
        }
    }
    const float dx = fCursorX - m_fLastClickX, dy = fCursorY - m_fLastClickY;
    if (dx * dx + dy * dy > kPickCycleRange2)
    {
        // The reference point moves only when the cycle restarts, so the range counts from the
        // first click, not the latest. From x = 100, a click at 120 (400) goes on, but the next at
        // 140 (1600) restarts.
        m_fLastClickX = fCursorX;
        m_fLastClickY = fCursorY;
        m_nPickCycle = 0;
    }
    if (nHits == 0)
        return nullptr;
    // With three hits, 1 becomes 2 and 2 wraps to 0. The same test brings the index back into
    // range when fewer groups are hit than last time.
    m_nPickCycle = m_nPickCycle + 1 >= nHits ? 0 : m_nPickCycle + 1;
    return apHits[m_nPickCycle];
}

// Returns null with nothing changed when no asset is chosen, the point lies in no cell, or the
// block is missing or full.
CEditorItem* CLevelEditor::PlaceAsset(const SVec3& vPoint)
{
    const CEditorItemsGroup* pAsset = m_pAssets ? m_pAssets->GetSelectedAsset() : nullptr;
    int32_t nColumn = 0, nRow = 0;
    CBlock* pBlock = pAsset && CellOfPoint(vPoint, &nColumn, &nRow) ? GetLevelBlock(nColumn, nRow) : nullptr;
    if (!pBlock || pBlock->GetChildCount() >= int32_t(CEditorItem::kMaxChildren))
        return nullptr;
    // Copying an asset that is set to random chooses a variant anew, so repeated placements can
    // differ.
    std::unique_ptr<CEditorItem> pClone = pAsset->Clone();
    // The raw pointer is kept because the block owns the clone after AddChild and pClone is then
    // empty.
    CEditorItem* pItem = pClone.get();
    pItem->SetWorldPosition(vPoint);
    pBlock->AddChild(std::move(pClone));
    pItem->SetWorldPosition(vPoint);
    pItem->m_bDeletable = 1;
    pItem->m_bHideable = false;
    pItem->m_bEditable = 1;
    pItem->Activate(1);
    RecordItemUndo(e_UndoItemAdded, pItem, false);
    SelectItem(pItem, true, false);
    AddItemObstacles(*pItem);
    if (m_pGizmo)
    {
        m_pGizmo->SetGlobal(true);
        m_pGizmo->SetActiveAxis(SVec3{1.0f, 0.0f, 1.0f}); // moved on the ground plane
    }
    return pItem;
}

void CLevelEditor::ApplyAssetToSelection()
{
    auto* pGroup = m_pGizmo && m_pGizmo->GetCount() == 1 ? dynamic_cast<CItemsGroup*>(m_pGizmo->GetItem(0)) : nullptr;
    if (!pGroup)
        return;
    RecordItemUndo(e_UndoItemTransformed, pGroup, false);
    CEditorItemsGroup* pAsset = m_pAssets ? m_pAssets->GetSelectedAsset() : nullptr;
    if (!pAsset)
        return;
    if (pAsset->IsHidden())
    {
        pGroup->m_nFlags |= CEditorItem::kFlagHidden;
        pGroup->SetRandom(false);
        return;
    }
    if (!pAsset->IsRandom())
    {
        if (pAsset->GetSelected() != pGroup->GetSelected())
        {
            pGroup->Deactivate(0);
            pGroup->SelectVariant(pAsset->GetSelected());
            pGroup->Activate(1);
        }
        else if (pGroup->IsHidden())
        {
            pGroup->m_nFlags &= uint16_t(~CEditorItem::kFlagHidden);
            pGroup->Activate(1);
        }
    }
    else
    {
        pGroup->Deactivate(0);
        pGroup->ChooseRandomVariant();
        // The asset is made to show the variant just drawn. SelectVariant clears its random state,
        // so SetRandom has to follow.
        pAsset->SelectVariant(pGroup->GetSelected());
        pAsset->SetRandom(true);
        pGroup->Activate(1);
    }
    // The group has not moved, so its old obstacle is still looked up at the right place although
    // the variant may have changed.
    RemoveItemObstacle(*pGroup);
    AddItemObstacles(*pGroup);
}

// Runs for each step of a drag. The first step either records undo and lifts the obstacles or
// makes copies, and m_bTransforming keeps later steps from repeating that until EndTransform
// clears it.
void CLevelEditor::DragTransform(const SVec3& vCurrent, const SVec3& vPrevious, const SVec3& vEye)
{
    if (!m_pGizmo)
        return;
    SVec3 vTo = vCurrent - vEye, vFrom = vPrevious - vEye;
    if (KeyDown(e_ScanLeftAlt))
    {
        // Both ends shrink alike, so 50 units between them become 5.
        vTo = vTo * kSlowTransform;
        vFrom = vFrom * kSlowTransform;
    }
    if (!m_bTransforming)
    {
        const bool bShift = KeyDown(e_ScanLeftShift) || KeyDown(e_ScanRightShift);
        if (m_pGizmo->GetMode() == CEditorGizmo::e_ModeTranslate && bShift)
        {
            // The selection is copied in place: the copies are what moves.
            const float* pWeights = m_pGizmo->GetWeights();
            const SVec3 vAxis{pWeights[0], pWeights[1], pWeights[2]};
            const SVec3 vPivot = m_pGizmo->GetPivot();
            CopySelection(false);
            PasteClipboard(&vPivot);
            m_pGizmo->SetActiveAxis(vAxis);
        }
        else
        {
            // The chain begins at the first item whose undo call returns true: if item 0 returns
            // false and item 1 true, only item 2 onwards is passed as chained.
            bool bChained = false;
            for (int32_t i = 0; i < m_pGizmo->GetCount(); ++i)
            {
                if (RecordItemUndo(e_UndoItemTransformed, m_pGizmo->GetItem(i), bChained))
                    bChained = true;
                RemoveItemObstacle(*m_pGizmo->GetItem(i));
            }
        }
        m_bTransforming = 1;
        m_vTransformOffset = SVec3{};
    }
    const SVec3 vPivotBefore = m_pGizmo->GetPivot();
    if (!m_pGizmo->Drag(vFrom, vTo))
        return;
    // A move is measured by how far the pivot went, a rotation is turned from radians into degrees
    // (0.5 gives about 28.6), and any other mode keeps the gizmo's step as it is.
    SVec3 vApplied = m_pGizmo->GetLastStep();
    if (m_pGizmo->GetMode() == CEditorGizmo::e_ModeTranslate)
        vApplied = m_pGizmo->GetPivot() - vPivotBefore;
    else if (m_pGizmo->GetMode() == CEditorGizmo::e_ModeRotate)
        vApplied = vApplied * kDegreesPerRadian;
    m_vTransformOffset = m_vTransformOffset + vApplied;
}

// Adds obstacles at the final positions, the counterpart of their removal when the drag began. The
// flag is cleared even without a gizmo, so the next drag does its setup again.
void CLevelEditor::EndTransform()
{
    if (m_pGizmo)
    {
        for (int32_t i = 0; i < m_pGizmo->GetCount(); ++i)
            AddItemObstacles(*m_pGizmo->GetItem(i));
        m_pGizmo->NotifyItems();
        m_pGizmo->RecomputePivot();
    }
    m_bTransforming = 0;
}
