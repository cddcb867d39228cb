// The water family's part in the effect manager's steps (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "game/fx/water/FxRain.h"
#include "game/fx/water/FxRainSplash.h"
#include "game/fx/water/WaterLevels.h"

// Ties rain and water heights to the effect manager's steps: heights are reset at init, rain and
// character splashes start together and are each undone at release, and splash jobs are scheduled
// on update. The lambdas supply the fixed arguments.
void RegisterWaterFx()
{
    RegisterFxHook(e_FxStepInit, e_FxInitWaterLevels, &ResetWaterLevels);
    RegisterFxHook(e_FxStepCreateRain, e_FxRainSystem, [] { CFxRain::Init(); });
    RegisterFxHook(e_FxStepCreateRain, e_FxRainCharacterSplashes, [] { SetCharacterRainSplashes(true); });
    RegisterFxHook(e_FxStepRelease, e_FxReleaseRain, &CFxRain::Release);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseCharacterSplashes, [] { SetCharacterRainSplashes(false); });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateRainSplashJobs, [] { ScheduleRainSplashJobs(); });
}
