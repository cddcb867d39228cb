// The editor blocks' content: each editor block of the level's grid is a block (its model's mesh and LOD
// groups, its quarter turns, its groups' choices and options, the assets placed on it, as live items) and
// the record of that content as the level file, the undo ring, the clipboard and the snapshot keep it.
// ApplyBlock makes the block from the record; CaptureBlock writes the record from the live items.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorItemsGroup.h"

#include <tinyxml2.h>

#include <string>
#include <vector>

namespace
{
// The block's items groups that came with its model (not placed in the editor), in child order.
std::vector<CItemsGroup*> DefaultGroups(const CBlock& block)
{
    std::vector<CItemsGroup*> groups;
    for (int32_t i = 0; i < block.GetChildCount(); ++i)
        if (auto* pGroup = dynamic_cast<CItemsGroup*>(block.GetChild(i)); pGroup && !pGroup->m_bDeletable)
            groups.push_back(pGroup);
    return groups;
}

// The first element of the text, parsed into the document; null when it is not XML.
const tinyxml2::XMLElement* ParseElement(tinyxml2::XMLDocument& doc, const std::string& sText)
{
    if (doc.Parse(sText.c_str(), sText.size()) != tinyxml2::XML_SUCCESS)
        return nullptr;
    return doc.FirstChildElement();
}

std::string PrintCompact(const tinyxml2::XMLElement* pElement)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    pElement->Accept(&printer);
    return printer.CStr();
}

bool IsBelow(const CEditorItem* pItem, const CEditorItem* pAncestor)
{
    for (int32_t n = 0; pItem && n < 64; ++n, pItem = pItem->GetParent())
        if (pItem == pAncestor)
            return true;
    return false;
}
} // namespace

CBlock* CLevelEditor::GetLevelBlock(int32_t nColumn, int32_t nRow) const
{
    return m_pGrid ? m_pGrid->GetBlock(nColumn, nRow) : nullptr;
}

const CBlock* CLevelEditor::BlockTemplate(int32_t nModel)
{
    const int32_t nCount = m_pBlocks ? m_pBlocks->GetCount() : 1;
    if (nModel < 0 || nModel >= nCount)
        nModel = 0;
    if (m_BlockTemplates.size() < size_t(nCount))
        m_BlockTemplates.resize(size_t(nCount));
    std::unique_ptr<CBlock>& pTemplate = m_BlockTemplates[size_t(nModel)];
    if (!pTemplate)
    {
        pTemplate = std::make_unique<CBlock>();
        const CBlockList::SModel* pModel = nModel > 0 && m_pBlocks ? m_pBlocks->GetModel(nModel) : nullptr;
        if (pModel && !pModel->sFile.empty())
            pTemplate->LoadMeshAndLod(pModel->sFile.c_str());
    }
    return pTemplate.get();
}

std::vector<int32_t> CLevelEditor::ModelSelection(int32_t nModel, size_t nGroups)
{
    std::vector<int32_t> sel(nGroups, -1);
    const CBlock* pTemplate = BlockTemplate(nModel);
    const std::vector<CItemsGroup*> groups = pTemplate ? DefaultGroups(*pTemplate) : std::vector<CItemsGroup*>();
    for (size_t k = 0; k < nGroups && k < groups.size(); ++k)
        sel[k] = groups[k]->IsRandom()                                   ? -1
                 : (groups[k]->m_nFlags & CEditorItem::kFlagHidden) != 0 ? -2
                                                                          : int32_t(groups[k]->GetSelected());
    return sel;
}

void CLevelEditor::ApplyBlock(int32_t nColumn, int32_t nRow)
{
    CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(nColumn, nRow) : nullptr;
    if (!pBlock)
        return;
    CBlock* pCell = pBlock; // the block the level draws and the items hang from
    // The block's items are replaced: none of them may stay selected.
    if (m_pGizmo)
        for (int32_t i = m_pGizmo->GetCount() - 1; i >= 0; --i)
            if (IsBelow(m_pGizmo->GetItem(i), pCell))
                m_pGizmo->RemoveItem(m_pGizmo->GetItem(i));
    pCell->ReplaceContent(BlockTemplate(pBlock->nModel));
    pCell->SetRotation(pBlock->nRotation);
    if (m_pLevel)
        m_pLevel->SetBlock(nColumn, nRow, pBlock->HasModel() ? pCell : nullptr);
    if (!pBlock->HasModel())
        return;
    // The model's groups, in order, take the choices; then their shown variants read their options.
    const std::vector<CItemsGroup*> groups = DefaultGroups(*pCell);
    for (size_t k = 0; k < pBlock->sel.size() && k < groups.size(); ++k)
    {
        CItemsGroup* pGroup = groups[k];
        const int32_t nSel = pBlock->sel[k];
        if (nSel == -1)
            pGroup->ChooseRandomVariant();
        else if (nSel == -2)
            pGroup->m_nFlags |= CEditorItem::kFlagHidden;
        else
            pGroup->SelectVariant(uint32_t(nSel));
        pGroup->Activate(1);
    }
    for (size_t k = 0; k < pBlock->obstacleElements.size() && k < pBlock->obstacleIds.size(); ++k)
    {
        const int32_t nId = pBlock->obstacleIds[k];
        CEditorItem* pVariant =
            nId >= 0 && size_t(nId) < groups.size() ? groups[size_t(nId)]->GetSelectedVariant() : nullptr;
        tinyxml2::XMLDocument doc;
        if (const tinyxml2::XMLElement* e = pVariant ? ParseElement(doc, pBlock->obstacleElements[k]) : nullptr)
            pVariant->ReadXml(e);
    }
    // The assets placed on the block, from the assets list by name.
    for (const std::string& sElement : pBlock->assetElements)
    {
        tinyxml2::XMLDocument doc;
        const tinyxml2::XMLElement* e = ParseElement(doc, sElement);
        const char* pName = e ? e->Attribute("name") : nullptr;
        const CEditorItemsGroup* pAsset = pName && m_pAssets ? m_pAssets->FindAssetGroup(pName) : nullptr;
        if (!pAsset)
        {
            LogPrintf("Level editor: the asset '%s' of cell (%d, %d) is not in the assets list, left out\n",
                      pName ? pName : "", nColumn, nRow);
            continue;
        }
        std::unique_ptr<CEditorItem> pClone = pAsset->Clone();
        CEditorItem* pItem = pClone.get();
        pItem->m_bDeletable = 1;
        pItem->m_bHideable = false;
        pItem->m_bEditable = 1;
        pCell->AddChild(std::move(pClone));
        pItem->ReadXml(e);
    }
}

void CLevelEditor::CaptureBlock(int32_t nColumn, int32_t nRow)
{
    CEditorBlock* pBlock = m_pGrid ? m_pGrid->GetBlock(nColumn, nRow) : nullptr;
    if (!pBlock || !pBlock->HasModel())
        return;
    const CBlock* pCell = pBlock;
    // The model's groups give the choices when they stand for its saved groups one for one.
    const CBlockList::SModel* pModel = m_pBlocks ? m_pBlocks->GetModel(pBlock->nModel) : nullptr;
    const std::vector<CItemsGroup*> groups = DefaultGroups(*pCell);
    if (pModel && !groups.empty() && groups.size() == pModel->groups.size())
    {
        pBlock->sel.assign(groups.size(), -1);
        for (size_t k = 0; k < groups.size(); ++k)
            pBlock->sel[k] = groups[k]->IsRandom()                                   ? -1
                             : (groups[k]->m_nFlags & CEditorItem::kFlagHidden) != 0 ? -2
                                                                                      : int32_t(groups[k]->GetSelected());
    }
    // The placed assets as the level file writes them.
    pBlock->assets.clear();
    pBlock->assetElements.clear();
    for (int32_t i = 0; i < pCell->GetChildCount(); ++i)
    {
        const auto* pAsset = dynamic_cast<const CEditorItemsGroup*>(pCell->GetChild(i));
        if (!pAsset || !pAsset->m_bDeletable)
            continue;
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("assets");
        doc.InsertEndChild(pRoot);
        if (!pAsset->WriteXml(&doc, pRoot) || !pRoot->FirstChildElement())
            continue;
        pBlock->assets.push_back(pAsset->GetElementName());
        pBlock->assetElements.push_back(PrintCompact(pRoot->FirstChildElement()));
    }
}

void CLevelEditor::BuildLevelBlocks()
{
    if (!m_pGrid)
        return;
    for (int32_t row = 0; row < m_pGrid->GetSize(); ++row)
        for (int32_t column = 0; column < m_pGrid->GetSize(); ++column)
            if (m_pGrid->GetBlock(column, row)->HasModel())
                ApplyBlock(column, row);
}

void CLevelEditor::CaptureLevelBlocks()
{
    if (!m_pGrid)
        return;
    for (int32_t row = 0; row < m_pGrid->GetSize(); ++row)
        for (int32_t column = 0; column < m_pGrid->GetSize(); ++column)
            CaptureBlock(column, row);
}
