// The screen family's part in the effect manager's steps (game/fx/FxManager.h).
#include "game/fx/FxFamilies.h"
#include "game/fx/FxManager.h"

#include "game/fx/screen/FxHoleRenderState.h"
#include "game/fx/screen/FxLowHealthTint.h"
#include "game/fx/screen/FxScreenEffects.h"

void RegisterScreenFx()
{
    RegisterFxHook(e_FxStepInit, e_FxInitLowHealthTint, &CLowHealthTint::Init);
    RegisterFxHook(e_FxStepRelease, e_FxReleaseLowHealthTint, &CLowHealthTint::Release);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateBillboardViews, &UpdateBillboardViewBases);
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateLowHealthTint, [] {
        if (CLowHealthTint* pTint = CLowHealthTint::Get())
            pTint->Update();
    });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateHoleRenderState, [] { WriteHoleRenderState(); });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateDeveloperBlur, [] {
        if (CFxManager::Get().IsDeveloperView())
            DrawDeveloperBlurOverlay();
    });
}
