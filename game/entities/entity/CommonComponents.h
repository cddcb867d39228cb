#pragma once
// Components that players and NPCs share: the inventory (game/entities/items/InventoryComponent.h), the
// network position (game/entities/entity/NetworkPosComponent.h) and the network statistics; and the
// network transform of free-moving objects. The last two carry their kinds until their subsystems bring
// their behaviour. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/entity/NetworkStat.h"
#include "game/entities/items/InventoryComponent.h"

// The full transform (rotation and position) of a free-moving object and its motion, replicated.
class CGameComponent_NetworkMat : public CGameComponent
{
public:
    CGameComponent_NetworkMat() : CGameComponent(e_ComponentKind_NetworkPos, nullptr, nullptr) {}
};

