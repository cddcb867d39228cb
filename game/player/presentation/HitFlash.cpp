/*
 * Fades a tint on one render instance by pushing three values and a draw callback to it. Start
 * only sets the clock and the values; Update does the work while time is left, and both it and
 * Stop take the callback away. An instance that is null or has no id gets nothing, yet its clock
 * still runs down.
 */
#include "game/player/presentation/HitFlash.h"

#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/session/MainGameValues.h"

namespace
{
// The instance's id in the per-instance tables, or -1 when it has none.
int32_t HandleOf(const CMorvaInstance* p)
{
    return p && p->m_nId != -1 ? int32_t(uint32_t(p->m_nId) & INSTANCE_SLOT_MASK) : -1;
}

void SetTintCallback(const CMorvaInstance* p, bool bOn)
{
    const int32_t nHandle = HandleOf(p);
    if (nHandle < 0)
        return;
    if (bOn)
        UpdateInstanceDrawCallbacks(uint32_t(nHandle), p->m_nMesh);
    SetInstanceDrawCallback(bOn ? &DrawChainOstrelLight : nullptr, uint32_t(nHandle), -1);
}
} // namespace

void SHitFlash::Start(float fSeconds, float fRed, float fGreen, float fBlue, float fStartIntensity, float fThirdValue)
{
    fDuration = fRemaining = fSeconds;
    afColour[0] = fRed;
    afColour[1] = fGreen;
    afColour[2] = fBlue;
    afColour[3] = 1.0f;
    fIntensity = fStartIntensity;
    fThird = fThirdValue;
}

void SHitFlash::Update()
{
    if (fRemaining <= 0.0f)
        return;
    const int32_t nHandle = HandleOf(pInstance);
    if (nHandle >= 0 && GetGameSemanticBase() >= 0)
    {
        // Linear fade: 0.25 s left of 0.5 s at intensity 0.8 gives 0.4. A zero duration gives 0
        // instead of dividing by it.
        const float fNow = fDuration > 0.0f ? fRemaining / fDuration * fIntensity : 0.0f;
        AddSemanticValueToInstance(GameSemantic(kIntensityValue), nHandle, &fNow);
        AddSemanticValueToInstance(GameSemantic(kColourValue), nHandle, afColour);
        AddSemanticValueToInstance(GameSemantic(kThirdValue), nHandle, &fThird);
        SetTintCallback(pInstance, true);
    }
    fRemaining -= GetGameFrameTime();
    // The callback must go in this same call, because the next Update returns at once when no time
    // is left.
    if (fRemaining <= 0.0f)
        SetTintCallback(pInstance, false);
}

void SHitFlash::Stop()
{
    fRemaining = 0.0f;
    SetTintCallback(pInstance, false);
}
