#pragma once
// The effect families: each registers its hooks with the effect manager (game/fx/FxManager.h) from its own
// .cpp, at the places EFxHookOrder names. The manager registers them all when it is made; a family
// registered again takes the same places again.
void RegisterFxFamilies();

void RegisterFireFx();    // fire/FireFxHooks.cpp
void RegisterWaterFx();   // water/WaterFxHooks.cpp
void RegisterBlastsFx();  // blasts/BlastsFxHooks.cpp
void RegisterTrailsFx();  // trails/TrailsFxHooks.cpp
void RegisterWeatherFx(); // weather/WeatherFxHooks.cpp
void RegisterPoolsFx();   // pools/PoolsFxHooks.cpp
void RegisterScreenFx();  // screen/ScreenFxHooks.cpp
