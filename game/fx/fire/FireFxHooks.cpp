// The fire family's part in the effect manager's steps and world events (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/fire/FxMolotov.h"

// Ties the fire effects to the effect manager: a level reset creates the molotov effect, init
// makes the barrel fire pool, release frees both, and the kFxInstanceFire effect starts a burning
// fire on the instance it is given.
void RegisterFireFx()
{
    RegisterFxHook(e_FxStepResetForLevel, e_FxResetMolotov, [] { CFX_Molotov::Create(); });
    RegisterFxHook(e_FxStepInit, e_FxInitBarrelFires, &CreateFireBarrelPool);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseBarrelFires, &FreeFireBarrelPool);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseMolotov, &CFX_Molotov::Destroy);
    RegisterFxInstanceEffect(kFxInstanceFire, [](CKelvarInstance* pInstance) { SpawnBurningInstanceFire(pInstance); });
}
