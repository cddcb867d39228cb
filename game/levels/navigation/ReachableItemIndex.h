#pragma once
// Where placed items of a kind stand that can be reached on foot from the level's spawn points, per block
// of the level's grid: 32 x 32 cells of at most 100 entries, stored as such in the navigation file.
#include <cstdint>

struct SReachableItemEntry
{
    int32_t nKey = 0; // HashStringId of the item kind's name
    float afPosition[3] = {};
};

struct SReachableItemCell
{
    static constexpr int32_t kMaxEntries = 100;
    SReachableItemEntry aEntries[kMaxEntries];
    uint16_t nCount = 0;
    uint16_t nUnused = 0;
};
static_assert(sizeof(SReachableItemCell) == 1604, "a cell is stored byte for byte");

struct SReachableItemIndex
{
    static constexpr int32_t kSide = 32;
    SReachableItemCell aCells[kSide * kSide]; // column x 32 + row
};
static_assert(sizeof(SReachableItemIndex) == 1642496, "the index is stored byte for byte");

enum EReachableItemResult : int32_t
{
    e_ReachableFound = 0,     // added; or an entry with the key (close enough)
    e_ReachableNone = 1,      // no entry with the key
    e_ReachableNotClose = 2,  // entries with the key, none closer than 1 unit
    e_ReachableOutOfRange = 3,
    e_ReachableCellFull = 4,
};

// Column and row are taken as unsigned 16-bit values; either above 31 gives e_ReachableOutOfRange.
int32_t ReachableItemIndexAdd(SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey,
                              const float* pPosition);
int32_t ReachableItemIndexContains(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey);
int32_t ReachableItemIndexFind(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow, int32_t nKey,
                               const float* pPosition);
int32_t ReachableItemIndexContainsName(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow,
                                       const char* pName);
int32_t ReachableItemIndexFindName(const SReachableItemIndex& index, int32_t nColumn, int32_t nRow,
                                   const char* pName, const float* pPosition);
void ReachableItemIndexClear(SReachableItemIndex& index);
// True while no cell holds an entry: a navigation built without spawn points, or never filled.
bool ReachableItemIndexIsEmpty(const SReachableItemIndex& index);
