/*
 * Answers how high the water stands at a point by going from position to sector, from sector to
 * water class, and from class to a height in one shared table. Setting a class's height therefore
 * changes every sector of that class at once, and a reset discards heights set before it.
 */
#include "game/fx/water/WaterLevels.h"

#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"

namespace
{
float s_afWaterLevels[kWaterClasses] = {kNoWaterHeight,  kLowWaterHeight, kLowWaterHeight, kLowWaterHeight,
                                        kLowWaterHeight, kLowWaterHeight, kLowWaterHeight, kHighWaterHeight};
} // namespace

float GetWaterLevelAt(const SVec3& vPosition)
{
    const CGameLevel* pLevel = g_pGameLevel;
    int32_t nColumn = 0, nRow = 0;
    if (!pLevel || !pLevel->GetSectorInGrid(vPosition, &nColumn, &nRow))
        return kNoWaterHeight;
    const CHeatMaps* pMaps = pLevel->GetMap();
    const int32_t* pWater = pMaps ? pMaps->GetMap(CHeatMaps::kWaterMap) : nullptr;
    const int32_t nMapSize = pMaps ? pMaps->GetSize() : 0;
    if (!pWater || nColumn >= nMapSize || nRow >= nMapSize)
        return kLowWaterHeight; // no class there
    // The map is stored row by row: with size 64, row 2 and column 5 read entry 133. The unsigned
    // cast turns a negative class into a huge one, so one comparison rejects both ends.
    const uint32_t nClass = static_cast<uint32_t>(pWater[nRow * nMapSize + nColumn]);
    return nClass < uint32_t(kWaterClasses) ? s_afWaterLevels[nClass] : kLowWaterHeight;
}

bool IsUnderWaterAt(const SVec3& vPosition)
{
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
