/*
 * Finds the water height at a place in two steps: the sector cell gives a water class, and the
 * class indexes a table of heights. The table is shared by the whole game and can be changed at
 * run time, so a new class height shows in the next query.
 */
#include "game/fx/WaterLevels.h"

#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"

namespace
{
float s_afWaterLevels[kWaterClasses] = {kNoWaterHeight,  kLowWaterHeight, kLowWaterHeight, kLowWaterHeight,
                                        kLowWaterHeight, kLowWaterHeight, kLowWaterHeight, kHighWaterHeight};
} // namespace

float GetWaterLevelAt(const SVec3& vPosition)
{
    if (!g_pGameLevel)
        return kNoWaterHeight;
    int8_t nColumn = 0, nRow = 0;
    g_pGameLevel->GetSector(vPosition, &nColumn, &nRow);
    const int32_t nSide = g_pGameLevel->GetSide();
    // Read as unsigned, a column of -56 becomes 200, so cells past 127 survive the int8_t.
    const int32_t nUnsignedColumn = static_cast<uint8_t>(nColumn);
    const int32_t nUnsignedRow = static_cast<uint8_t>(nRow);
    if (nUnsignedColumn >= nSide || nUnsignedRow >= nSide)
        return kNoWaterHeight;
    const CHeatMaps* pMaps = g_pGameLevel->GetMap();
    const int32_t nClass = pMaps ? pMaps->GetValue(CHeatMaps::kWaterMap, nUnsignedColumn, nUnsignedRow) : -1;
    // A missing map or unknown class gives the low height, whereas a place off the grid gives no
    // water.
    return nClass >= 0 && nClass < kWaterClasses ? s_afWaterLevels[nClass] : kLowWaterHeight;
}

bool IsUnderWaterAt(const SVec3& vPosition)
{
    // A point exactly at the surface is not under water.
    return GetWaterLevelAt(vPosition) > vPosition.y;
}

float GetWaterLevelOfClass(int32_t nClass)
{
    return nClass >= 0 && nClass < kWaterClasses ? s_afWaterLevels[nClass] : kUnknownWaterClassHeight;
}

bool SetWaterLevelOfClass(int32_t nClass, float fHeight)
{
    if (nClass < 0 || nClass >= kWaterClasses)
        return false;
    s_afWaterLevels[nClass] = fHeight;
    return true;
}

void ResetWaterLevels()
{
    s_afWaterLevels[0] = kNoWaterHeight;
    for (int32_t i = 1; i < kWaterClasses - 1; ++i)
        s_afWaterLevels[i] = kLowWaterHeight;
    s_afWaterLevels[kWaterClasses - 1] = kHighWaterHeight;
}
