#include "game/levels/editor/EditorGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/EncipheredFiles.h"
#include "game/levels/navigation/NavMeshBuilder.h"


#include <algorithm>
#include <cstring>
#include <memory>

uint32_t HashModelName(const char* pName)
{
    uint32_t h = 5381;
    for (const char* p = pName ? pName : ""; *p; ++p)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

int32_t CAssetsList::Add(const std::string& sName, const std::string& sFile)
{
    const int32_t n = FindAsset(sName);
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
    if (nQuarterTurns >= 0 && nQuarterTurns <= 3)
        nRotation = nQuarterTurns;
}

void CEditorBlock::TakeContent(const CEditorBlock& other)
{
    const int32_t nOwnColumn = nColumn, nOwnRow = nRow;
    *this = other;
    nColumn = nOwnColumn;
    nRow = nOwnRow;
}

CEditorGrid::CEditorGrid(int32_t nSide)
{
    if (nSide < 1 || nSide > kMaxSide)
    {
        LogPrintf("Editor grid: a side of %d is refused, 16 is used\n", nSide);
        nSide = 16;
    }
    m_nSide = nSide;
    m_Blocks.resize(size_t(nSide) * size_t(nSide));
    for (int32_t row = 0; row < nSide; ++row)
        for (int32_t column = 0; column < nSide; ++column)
        {
            CEditorBlock& b = m_Blocks[size_t(column + row * nSide)];
            b.nColumn = column;
            b.nRow = row;
        }
}

bool CEditorGrid::IsInside(int32_t nColumn, int32_t nRow) const
{
    return nColumn >= 0 && nRow >= 0 && nColumn < m_nSide && nRow < m_nSide;
}

CEditorBlock* CEditorGrid::GetBlock(int32_t nColumn, int32_t nRow)
{
    return IsInside(nColumn, nRow) ? &m_Blocks[size_t(nColumn + nRow * m_nSide)] : nullptr;
}

const CEditorBlock* CEditorGrid::GetBlock(int32_t nColumn, int32_t nRow) const
{
    return IsInside(nColumn, nRow) ? &m_Blocks[size_t(nColumn + nRow * m_nSide)] : nullptr;
}

bool CEditorGrid::Select(int32_t nColumn, int32_t nRow, bool bAdd)
{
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
    if (int32_t(m_Selection.size()) >= kMaxSelection)
        return false;
    m_Selection.push_back({nColumn, nRow});
    return true;
}
