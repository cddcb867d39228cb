#pragma once
// Water splashes: an effect at a point with its colour, size and strength. The splash particles come with
// the particle effects; until then the splashes asked for are counted and the last one is kept, for the
// effects and their tests to read. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

struct SWaterSplashFx
{
    SVec3 vAt;
    uint32_t nColour = 0; // 0xAARRGGBB
    float fSize = 0.0f;
    float fStrength = 0.0f;
};

void SpawnWaterSplashFx(const SVec3& vAt, uint32_t nColour, float fSize, float fStrength);
// The last splash asked for and the number asked for since the count was cleared.
const SWaterSplashFx& GetLastWaterSplashFx();
int32_t GetWaterSplashFxCount();
void ClearWaterSplashFx();
