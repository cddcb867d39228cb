#include "game/fx/FxWaterSplash.h"

namespace
{
SWaterSplashFx s_LastWaterSplash; // main thread
int32_t s_nWaterSplashes = 0;     // main thread
} // namespace

void SpawnWaterSplashFx(const SVec3& vAt, uint32_t nColour, float fSize, float fStrength)
{
    s_LastWaterSplash = SWaterSplashFx{vAt, nColour, fSize, fStrength};
    ++s_nWaterSplashes;
}

const SWaterSplashFx& GetLastWaterSplashFx()
{
    return s_LastWaterSplash;
}

int32_t GetWaterSplashFxCount()
{
    return s_nWaterSplashes;
}

void ClearWaterSplashFx()
{
    s_LastWaterSplash = SWaterSplashFx{};
    s_nWaterSplashes = 0;
}
