// The trails family's part in the effect manager's steps (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"
#include "game/fx/trails/FxStuckItems.h"

void RegisterTrailsFx()
{
    RegisterFxHook(e_FxStepInit, e_FxInitStuckItems, &StuckItems::Clear);
    // The blower's gusts stamp the volume fog's disturbances each frame: last frame's go first.
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateVolumeFogGusts, &ClearVolumeFogDisturbances);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateStuckItems, &StuckItems::Update);
}
