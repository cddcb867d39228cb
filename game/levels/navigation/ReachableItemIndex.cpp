/*
 * Keeps item keys with their positions in a fixed grid of cells and answers whether one cell lists
 * a key, with or without a position near it. Adding and both lookups by key reach their cell
 * through CellAt, which also checks the range; its null becomes e_ReachableOutOfRange. The two
 * name forms hash the name and hand over to the key forms. Entries are appended and go only when
 * the whole index is cleared, and no lookup looks into a neighbouring cell.
 */
#include "game/levels/navigation/ReachableItemIndex.h"

#include "game/data/database/StringId.h"

namespace
{
const SReachableItemCell* CellAt(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow)
{
    // The narrowing lets one comparison cover both ends: -1 becomes 65535 and fails it. It also
    // wraps, so 65536 reads as 0 and passes.
    const uint16_t nC = uint16_t(nColumn);
    const uint16_t nR = uint16_t(nRow);
    if (nC >= SReachableItemIndex::kSide || nR >= SReachableItemIndex::kSide)
        return nullptr;
    // Column 2, row 5 is cell 2 * 32 + 5 = 69; the stored form depends on this order.
    return &index.aCells[nC * SReachableItemIndex::kSide + nR];
}
} // namespace

int32_t ReachableItemIndexAdd(SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey,
                              const float* pPosition)
{
    auto* pCell = const_cast<SReachableItemCell*>(CellAt(index, nColumn, nRow));
    if (!pCell)
        return e_ReachableOutOfRange;
    if (pCell->nCount >= SReachableItemCell::kMaxEntries)
        return e_ReachableCellFull;
    // Duplicates are not looked for: a key may stand several times in a cell, once for each place.
    SReachableItemEntry& entry = pCell->aEntries[pCell->nCount++];
    entry.nKey = nKey;
    for (int32_t i = 0; i < 3; ++i)
        entry.afPosition[i] = pPosition[i];
    return e_ReachableFound;
}

int32_t ReachableItemIndexContains(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey)
{
    const SReachableItemCell* pCell = CellAt(index, nColumn, nRow);
    if (!pCell)
        return e_ReachableOutOfRange;
    const int32_t nCount = pCell->nCount < SReachableItemCell::kMaxEntries ? pCell->nCount
                                                                           : SReachableItemCell::kMaxEntries;
    for (int32_t i = 0; i < nCount; ++i)
        if (pCell->aEntries[i].nKey == nKey)
            return e_ReachableFound;
    return e_ReachableNone;
}

int32_t ReachableItemIndexFind(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey,
                               const float* pPosition)
{
    const SReachableItemCell* pCell = CellAt(index, nColumn, nRow);
    if (!pCell)
        return e_ReachableOutOfRange;
    // A count read from a file is trusted no further than the cell's entries.
    const int32_t nCount = pCell->nCount < SReachableItemCell::kMaxEntries ? pCell->nCount
                                                                           : SReachableItemCell::kMaxEntries;
    int32_t nResult = e_ReachableNone;
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SReachableItemEntry& entry = pCell->aEntries[i];
        if (entry.nKey != nKey)
            continue;
        const float dx = entry.afPosition[0] - pPosition[0];
        const float dy = entry.afPosition[1] - pPosition[1];
        const float dz = entry.afPosition[2] - pPosition[2];
        // Squared distance against 1 squared, so no root is needed; an entry exactly 1 unit away
        // is not close.
        if (dx * dx + dy * dy + dz * dz < 1.0f)
            return e_ReachableFound;
        // A distant entry only sets the answer for the end of the loop, as a later one with the
        // same key can still be close.
        nResult = e_ReachableNotClose;
    }
    return nResult;
}

int32_t ReachableItemIndexContainsName(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow,
                                       const char* pName)
{
    return ReachableItemIndexContains(index, nColumn, nRow, int32_t(HashStringId(pName)));
}

int32_t ReachableItemIndexFindName(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow,
                                   const char* pName, const float* pPosition)
{
    return ReachableItemIndexFind(index, nColumn, nRow, int32_t(HashStringId(pName)), pPosition);
}

void ReachableItemIndexClear(SReachableItemIndex& index)
{
    for (SReachableItemCell& cell : index.aCells)
        cell.nCount = 0;
}

bool ReachableItemIndexIsEmpty(const SReachableItemIndex& index)
{
    for (const SReachableItemCell& cell : index.aCells)
        if (cell.nCount != 0)
            return false;
    return true;
}
