// The pools family's part in the effect manager's steps and world events (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "engine/foundation/debug/Log.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/pools/FxPartGenerator.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/pools/FxWorldItemEffects.h"

void RegisterPoolsFx()
{
    RegisterFxHook(e_FxStepResetForLevel, e_FxResetParticlePool,
                   [] { CFxParticles::SetCurrent(CFxParticles::GetStatic()); });
    RegisterFxHook(e_FxStepResetForLevel, e_FxResetTrigTables, &BuildTrigTables);
    // The last level's particles go without their death callbacks.
    RegisterFxHook(e_FxStepInit, e_FxInitParticles, [] { CFxParticles::GetStatic()->Clear(); });
    RegisterFxHook(e_FxStepInit, e_FxInitDecals, &CFX_Decal::Clear);
    RegisterFxHook(e_FxStepInit, e_FxInitWorldItemEffects, &ClearWorldItemEffects);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseLightPool, &CFxLightPool::Free);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateParticles, [] {
        if (CFxParticles* pPool = CFxParticles::GetCurrent())
            pPool->Update(CFxManager::Get().GetUnpausedFrameTime());
    });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateDecals, &CFX_Decal::Update);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateLightPoolLine, [] {
        if (const CFxLightPool* pLights = CFxLightPool::Get())
            ScreenPrintf("Fx Lights Nb Free %d / %d", pLights->CountFree(), pLights->GetCount());
    });
    // The particle generators answer the instance messages with the whole record.
    RegisterFxMessageTarget(
        [](CKelvarInstance* pInstance) { return dynamic_cast<CFX_PartGenerator*>(pInstance) != nullptr; });
}
