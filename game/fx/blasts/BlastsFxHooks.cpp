// The blasts family's part in the effect manager's steps and world events (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "engine/scene/instance/KelvarInstance.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/blasts/FxExplosionRadius.h"
#include "game/fx/blasts/FxExplosions.h"

// Enters the blasts family's callbacks with the effect manager. The explosion sphere is loaded in
// the init step and released in the release step, while the bunker dust is reset at init and then
// advanced in the update step.
void RegisterBlastsFx()
{
    RegisterFxHook(e_FxStepInit, e_FxInitBunkerDust, &ResetBunkerDust);
    RegisterFxHook(e_FxStepInit, e_FxInitExplosionRadius, &LoadExplosionRadiusSphere);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseExplosionRadius, &ReleaseExplosionRadiusSphere);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateBunkerDust, &UpdateBunkerDust);
    RegisterFxCameraShake(&StartCameraShake);
    RegisterFxInstanceEffect(kFxInstanceExplosion, [](CKelvarInstance* pInstance) {
        // The instance's position is copied into a plain array, the form the explosion takes.
        const float P[3] = {pInstance->m_vPosition.x, pInstance->m_vPosition.y, pInstance->m_vPosition.z};
        SpawnExplosionWithDebris(P);
    });
}
