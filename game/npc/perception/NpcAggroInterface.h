#pragma once
// CGameComponent_AggroInterface: the base of the NPC perception components (kind 16). Behaviours and the
// brain find the perception as the entity's first component of kind 16 and ask it for the current target:
// as the simulating peer's gameplay half holds it, as the replicated block holds it (meaningful on every
// peer), and where it stands. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"

class CGameComponent_AggroInterface : public CGameComponent
{
public:
    // The network id of the current target, -1 when there is none.
    virtual int32_t GetTargetId() const = 0;
    virtual int32_t GetReplicatedTargetId() const = 0;
    // The current target's position; false when there is none.
    virtual bool GetTargetPosition(float* pOut3) const = 0;

    // The entity's first component of kind 16 as a perception; null for a null entity or when it is not one.
    static const CGameComponent_AggroInterface* Of(const CGameEntity* pEntity)
    {
        return pEntity ? dynamic_cast<const CGameComponent_AggroInterface*>(
                             pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_Aggro)))
                       : nullptr;
    }

protected:
    CGameComponent_AggroInterface(CGC_GameplayInterface* pGameplay, CGC_DrawInterface* pDraw)
        : CGameComponent(e_ComponentKind_Aggro, pGameplay, pDraw)
    {
    }
};
