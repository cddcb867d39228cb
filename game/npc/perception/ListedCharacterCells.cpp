// The living list's characters by cell: chains of list indexes in a small hash table keyed by the cell.
#include "game/npc/perception/ListedCharacterCells.h"

#include <algorithm>
#include <cmath>

#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"

namespace
{
constexpr int32_t kBuckets = 256;
constexpr int32_t kEntries = CCharacterMessage::kLivingCapacity;
constexpr int32_t kNone = -1;
// Cell coordinates are kept within this range so that far or non-finite points stay in integers.
constexpr float kCellLimit = 1048576.0f;

struct SCells
{
    int32_t aHeads[kBuckets];
    int32_t aNext[kEntries];
    int32_t aColumn[kEntries];
    int32_t aRow[kEntries];
    int32_t nCount = 0;
    uint32_t nGeneration = 0;
    bool bBuilt = false;
};

SCells s_Cells; // main thread

int32_t CellOf(float fCoordinate)
{
    const float f = std::floor(fCoordinate / CListedCharacterCells::kCellSize);
    return static_cast<int32_t>(std::isnan(f) ? 0.0f : std::clamp(f, -kCellLimit, kCellLimit));
}

int32_t BucketOf(int32_t nColumn, int32_t nRow)
{
    const uint32_t h = static_cast<uint32_t>(nColumn) * 73856093u ^ static_cast<uint32_t>(nRow) * 19349663u;
    return static_cast<int32_t>(h % kBuckets);
}

void Build()
{
    SCells& s = s_Cells;
    std::fill(s.aHeads, s.aHeads + kBuckets, kNone);
    s.nCount = std::min(CCharacterMessage::GetListedCount(), kEntries);
    // Built backwards so that each chain holds its indexes in ascending order.
    for (int32_t i = s.nCount - 1; i >= 0; --i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        // Where the perceptions see it: the entity's position.
        SEntityPosition p{};
        if (pCharacter)
            static_cast<CGameEntity*>(pCharacter)->GetPosition(&p);
        s.aColumn[i] = CellOf(p.x);
        s.aRow[i] = CellOf(p.z);
        const int32_t b = BucketOf(s.aColumn[i], s.aRow[i]);
        s.aNext[i] = s.aHeads[b];
        s.aHeads[b] = i;
    }
    s.nGeneration = CCharacterMessage::GetListGeneration();
    s.bBuilt = true;
}
} // namespace

int32_t CListedCharacterCells::FindNear(const float* pCentre3, float fRadius, int32_t* pOut, int32_t nMax)
{
    SCells& s = s_Cells;
    if (!s.bBuilt || s.nGeneration != CCharacterMessage::GetListGeneration())
        Build();
    if (!pCentre3 || !pOut || nMax <= 0 || s.nCount == 0)
        return 0;
    const float fReach = std::max(fRadius, 0.0f) + kMoveMargin;
    const int32_t nColumn0 = CellOf(pCentre3[0] - fReach), nColumn1 = CellOf(pCentre3[0] + fReach);
    const int32_t nRow0 = CellOf(pCentre3[2] - fReach), nRow1 = CellOf(pCentre3[2] + fReach);
    int32_t nFound = 0;
    // A reach wider than the table: every listed character is a candidate.
    if (int64_t(nColumn1 - nColumn0 + 1) * int64_t(nRow1 - nRow0 + 1) > kBuckets)
    {
        nFound = std::min(s.nCount, nMax);
        for (int32_t i = 0; i < nFound; ++i)
            pOut[i] = i;
        return nFound;
    }
    for (int32_t c = nColumn0; c <= nColumn1; ++c)
        for (int32_t r = nRow0; r <= nRow1; ++r)
            for (int32_t i = s.aHeads[BucketOf(c, r)]; i != kNone && nFound < nMax; i = s.aNext[i])
                if (s.aColumn[i] == c && s.aRow[i] == r)
                    pOut[nFound++] = i;
    std::sort(pOut, pOut + nFound);
    return nFound;
}

void CListedCharacterCells::Invalidate()
{
    s_Cells.bBuilt = false;
}
