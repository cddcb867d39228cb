/*
 * Moves a stored tint value at a fixed rate toward a target taken from the first player's health,
 * and publishes it to the effect environment for the renderer.
 */
#include "game/fx/screen/FxLowHealthTint.h"

#include "engine/render/effects/EffectEnvironment.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/FxManager.h"
#include "online/account/LevelKinds.h"

#include <memory>

namespace
{
std::unique_ptr<CLowHealthTint> s_pLowHealthTint; // main thread

void SetLowHealthAmount(float f)
{
    UpdateEffectEnvironment([f](SEffectEnvironment& e) { e.m_fLowHealthAmount = f; });
}
} // namespace

CLowHealthTint* CLowHealthTint::Get()
{
    return s_pLowHealthTint.get();
}

void CLowHealthTint::Init()
{
    s_pLowHealthTint = std::make_unique<CLowHealthTint>();
    SetLowHealthAmount(0.0f);
}

void CLowHealthTint::Release()
{
    s_pLowHealthTint.reset();
    // The published amount outlives the object, so it has to be cleared separately.
    SetLowHealthAmount(0.0f);
}

void CLowHealthTint::Update()
{
    if (MainGameGetLevelKind() == e_LevelKind_Menu)
        return;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    CGameEntity* pFirst = pPlayers && pPlayers->GetPlayerCount() > 0 ? pPlayers->GetPlayer(0) : nullptr;
    if (!pFirst)
    {
        SetLowHealthAmount(0.0f);
        return;
    }
    if (!pFirst->IsActive())
        return;
    const float h = pPlayers->GetHealthRatio(pPlayers->AsPlayer(pFirst));
    // Full health gives 0, a quarter gives 0.375 and none gives 0.5. At speed 0.5 a frame of 0.02
    // s moves the value by 0.01.
    m_fTarget = (1.0f - h) * 0.5f;
    const float fStep = CFxManager::Get().GetUnpausedFrameTime() * m_fSpeed;
    m_fValue += m_fValue > m_fTarget ? -fStep : fStep;
    SetLowHealthAmount(m_fValue);
}
