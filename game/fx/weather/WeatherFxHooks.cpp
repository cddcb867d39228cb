// The weather family's part in the effect manager's steps (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxFogLayer.h"
#include "game/fx/weather/FxMeteo.h"

// Ties the weather objects to the effect manager's steps: the day cycle is made at the level
// reset, the weather and the fog layer at init, and all three are freed at release. The update
// callbacks ask Get for the current object instead of capturing it, so no pointer is kept across a
// Destroy or a new Create.
void RegisterWeatherFx()
{
    RegisterFxHook(e_FxStepResetForLevel, e_FxResetDayNightCycle, [] { CDayNightCycle::Create(); });
    RegisterFxHook(e_FxStepInit, e_FxInitMeteo, [] { CFX_Meteo::Create(); });
    RegisterFxHook(e_FxStepInit, e_FxInitFogLayer, [] { SFogLayer::Create(); });
    RegisterFxHook(e_FxStepRelease, e_FxReleaseDayNightCycle, &CDayNightCycle::Destroy);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseMeteo, &CFX_Meteo::Destroy);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseFogLayer, &SFogLayer::Destroy);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateMeteo, [] {
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->Update();
    });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateDayNightCycle, [] {
        if (CDayNightCycle* pCycle = CDayNightCycle::Get())
        {
            // Step takes the unpaused frame time and runs before Update within the same frame.
            pCycle->Step(CFxManager::Get().GetUnpausedFrameTime());
            pCycle->Update();
        }
    });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateFogLayer, [] { SFogLayer::Update(SFogLayer::Get()); });
    // In a full rain a frame of 0.05 s adds 0.05 x 1 / 5 = 0.01 to each well.
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateRainFillsWells,
                   [] { FillWellsWithRain(CFxManager::Get().GetUnpausedFrameTime()); });
}
