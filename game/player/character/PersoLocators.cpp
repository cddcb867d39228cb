/*
 * Looks up placed level items by gameplay name through the block grid of the running level. One
 * search scans the sectors around a position with a distance limit, the other walks the whole grid
 * and can also give the item's yaw. Both stop at the first match and leave the outputs unwritten
 * when they return false.
 */
#include "game/player/character/PersoLocators.h"

#include "game/levels/level/GameLevel.h"
#include "game/levels/items/LevelItems.h"

#include <cmath>

namespace
{
float Distance2(const SVec3& a, const SVec3& b)
{
    const SVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

bool PersoLocators::FindNear(const char* pName, const SVec3& vAround, float fRange2, SVec3* pOut)
{
    if (!g_pGameLevel || !pName)
        return false;
    int8_t nColumn = -1;
    int8_t nRow = -1;
    g_pGameLevel->GetSector(vAround, &nColumn, &nRow);
    const int32_t nId = GameplayNameId(pName);
    float aPositions[3 * kMaxPerSector];
    for (int32_t dr = -kNearSectors; dr <= kNearSectors; ++dr)
        for (int32_t dc = -kNearSectors; dc <= kNearSectors; ++dc)
        {
            // Around a sector at the level's edge the column or row can leave the grid, so a null
            // block is skipped.
            const CBlock* pBlock = g_pGameLevel->GetBlock(nColumn + dc, nRow + dr);
            if (!pBlock)
                continue;
            int32_t nCount = 0;
            pBlock->CollectItemPositions(nId, aPositions, 3 * kMaxPerSector, &nCount, true, false);
            for (int32_t i = 0; i < nCount; ++i)
            {
                const SVec3 v(aPositions[3 * i], aPositions[3 * i + 1], aPositions[3 * i + 2]);
                // The first position in range wins in scan order, even if a later one is closer.
                // The limit is squared: a reach of 50 units is passed as 2500.
                if (Distance2(v, vAround) <= fRange2)
                {
                    *pOut = v;
                    return true;
                }
            }
        }
    return false;
}

bool PersoLocators::FindFirst(const char* pName, SVec3* pOut, float* pYaw)
{
    if (!g_pGameLevel || !pName)
        return false;
    const int32_t nSide = g_pGameLevel->GetSide();
    for (int32_t nRow = 0; nRow < nSide; ++nRow)
        for (int32_t nColumn = 0; nColumn < nSide; ++nColumn)
        {
            CBlock* pBlock = g_pGameLevel->GetBlock(nColumn, nRow);
            CEditorItem* pItem = nullptr;
            if (!pBlock || pBlock->FindItemsById(GameplayNameId(pName), &pItem, 1, true, false) < 1 || !pItem)
                continue;
            *pOut = pItem->GetWorldPosition();
            if (pYaw)
            {
                // The yaw is 0 when the third row points along +z and pi/2 when it points along
                // +x.
                float aRotation[9];
                pItem->GetWorldRotation(aRotation);
                // The facing is the rotation's third row.
                *pYaw = std::atan2(aRotation[6], aRotation[8]);
            }
            return true;
        }
    return false;
}
