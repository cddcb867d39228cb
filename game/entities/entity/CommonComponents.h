#pragma once
// Components that players and NPCs share: the inventory (game/entities/items/InventoryComponent.h), the
// network position (game/entities/entity/NetworkPosComponent.h), the network transform of free-moving
// objects (game/entities/entity/NetworkMatComponent.h) and the network statistics, which carries its kind
// until its subsystem brings its behaviour. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/NetworkMatComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/items/InventoryComponent.h"

class CGameComponent_NetworkStat : public CGameComponent
{
public:
    CGameComponent_NetworkStat() : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr) {}
};
