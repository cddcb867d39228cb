#pragma once
// CGameEntity_AutoUpdate: the entity of a movable object (type 2005). It only answers where it is; its
// replicated transform and the push come from its components. Its state is sent periodically, as the
// base does. Main thread only.
#include "game/entities/entity/GameEntity.h"

class CGameEntity_AutoUpdate : public CGameEntity
{
public:
    // The position the presentation reports (draw message 104) when it is not the origin, else the
    // movable object's draw position when the entity has one, else the origin.
    void GetPosition(SEntityPosition* pOut) override;
};
