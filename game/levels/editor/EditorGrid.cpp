/*
 * Editor-side blocks and their grid, plus the model-name hash and the asset list's name lookup.
 * The grid constructor checks the side, then builds the cells through NewBlock, and BuildEmpty
 * writes each block's cell into its record. Each editor block carries a level-file record beside
 * its CBlock state, so code that changes one has to consider the other. Drawing goes from a block
 * to its direct children, with one shared placeholder standing in for random groups.
 */
#include "game/levels/editor/EditorGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/instances/MeshInstance.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "game/levels/navigation/NavMeshBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>

uint32_t HashModelName(const char* pName)
{
    // A null or empty name gives 5381. "A" gives 5381 x 33 = 177573, XOR 65 = 177636. Bytes from
    // 0x80 up are sign-extended, so they also flip the upper 24 bits; an unsigned read would
    // change those hashes.
    uint32_t h = 5381;
    for (const char* p = pName ? pName : ""; *p; ++p)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

int32_t CAssetsList::Add(const std::string& sName, const std::string& sFile)
{
    const int32_t n = FindAsset(sName);
    // The first entry of a name wins: adding it again returns the old position and ignores the new
    // file.
    if (n >= 0)
        return n;
    m_Assets.emplace_back(sName, sFile);
    return GetCount() - 1;
}

int32_t CAssetsList::FindAsset(const std::string& sName) const
{
    for (size_t i = 0; i < m_Assets.size(); ++i)
        if (m_Assets[i].first == sName)
            return int32_t(i);
    return -1;
}

void CEditorBlock::SetRotation(int32_t nQuarterTurns)
{
    if (nQuarterTurns < 0 || nQuarterTurns > 3)
        return;
    // The turns are held twice, in the record and in CBlock, and both must change together.
    nRotation = nQuarterTurns;
    CBlock::SetRotation(nQuarterTurns);
}

void CEditorBlock::TakeContent(const SEditorBlockData& other)
{
    // SetData overwrites the whole record, cell included, so the cell is saved first. Only the
    // record changes here; the CBlock's own turns, mesh and children stay as they were.
    const int32_t nOwnColumn = nColumn, nOwnRow = nRow;
    SetData(other);
    nColumn = nOwnColumn;
    nRow = nOwnRow;
}

void CEditorBlock::DrawEditor(bool bSelected)
{
    if (!TestInView())
        return;
    if (m_pMeshInstance)
    {
        float afRotation[9];
        GetWorldRotation(afRotation);
        ApplyMeshTransform(GetWorldPosition(), afRotation, GetWorldScale());
    }
    int32_t nChildren = 0;
    CEditorItem* const* ppChildren = GetChildren(&nChildren);
    for (int32_t i = 0; i < nChildren; ++i)
    {
        CEditorItem* pChild = ppChildren[i];
        const auto* pGroup = dynamic_cast<const CItemsGroup*>(pChild);
        // This test comes before the hidden one, so a random group gets its placeholder even when
        // hidden.
        if (pGroup && pGroup->IsRandom())
        {
            // A random choice shows the question mark where the group stands.
            CRandomMesh& placeholder = CEditorItemsGroup::GetPlaceholder();
            if (placeholder.Place())
            {
                float afRotation[9];
                pChild->GetWorldRotation(afRotation);
                placeholder.SetPosition(pChild->GetWorldPosition());
                placeholder.SetRotation(afRotation);
                placeholder.SetScale(pChild->GetWorldScale());
                placeholder.Update();
                placeholder.SetPosition(SVec3());
            }
        }
        else if (!pChild->IsHidden())
            pChild->Update();
    }
    if (!bSelected)
        return;
    CEditorGrid::DrawHouseZones(*this);
    for (int32_t i = 0; i < nChildren; ++i)
        ppChildren[i]->DrawSelected(1);
}

namespace
{
int32_t ValidSide(int32_t nSide)
{
    if (nSide >= 1 && nSide <= CEditorGrid::kMaxSide)
        return nSide;
    LogPrintf("Editor grid: a side of %d is refused, 16 is used\n", nSide);
    return 16;
}
} // namespace

CEditorGrid::CEditorGrid(int32_t nSide) : CBlockGrid(ValidSide(nSide))
{
    // Called from this body because virtual calls made during the CBlockGrid constructor would not
    // reach the overrides here.
    BuildEmpty(1.0f);
}

void CEditorGrid::BuildEmpty(float fScale)
{
    CBlockGrid::BuildEmpty(fScale);
    for (int32_t row = 0; row < GetSide(); ++row)
        for (int32_t column = 0; column < GetSide(); ++column)
        {
            CEditorBlock& b = *GetBlock(column, row);
            b.nColumn = column;
            b.nRow = row;
        }
}

std::unique_ptr<CBlock> CEditorGrid::NewBlock() const
{
    // GetBlock casts cells without a check, which relies on every cell being made as this type.
    return std::make_unique<CEditorBlock>();
}

bool CEditorGrid::IsInside(int32_t nColumn, int32_t nRow) const
{
    return nColumn >= 0 && nRow >= 0 && nColumn < GetSide() && nRow < GetSide();
}

CEditorBlock* CEditorGrid::GetBlock(int32_t nColumn, int32_t nRow)
{
    return static_cast<CEditorBlock*>(GetCell(nColumn, nRow));
}

const CEditorBlock* CEditorGrid::GetBlock(int32_t nColumn, int32_t nRow) const
{
    return static_cast<const CEditorBlock*>(GetCell(nColumn, nRow));
}

bool CEditorGrid::Select(int32_t nColumn, int32_t nRow, bool bAdd)
{
    // Refused before anything is cleared, so a cell outside the grid leaves the selection intact.
    if (!IsInside(nColumn, nRow))
        return false;
    if (!bAdd)
        m_Selection.clear();
    else
    {
        const auto it = std::find_if(m_Selection.begin(), m_Selection.end(),
                                     [&](const SCell& c) { return c.nColumn == nColumn && c.nRow == nRow; });
        if (it != m_Selection.end())
        {
            m_Selection.erase(it);
            return true;
        }
    }
    // Tested after the removal above, so a full selection can still drop a cell.
    if (int32_t(m_Selection.size()) >= kMaxSelection)
        return false;
    m_Selection.push_back({nColumn, nRow});
    return true;
}
