/*
 * Registers the families; hook places, not this call order, set the running order.
 */
#include "game/fx/FxFamilies.h"

void RegisterFxFamilies()
{
    RegisterFireFx();
    RegisterWaterFx();
    RegisterBlastsFx();
    RegisterTrailsFx();
    RegisterWeatherFx();
    RegisterPoolsFx();
    RegisterScreenFx();
}
