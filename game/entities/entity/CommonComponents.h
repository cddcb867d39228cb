#pragma once
// Components that players and NPCs share: the inventory (game/entities/items/InventoryComponent.h), the
// network position (game/entities/entity/NetworkPosComponent.h), the network transform of free-moving
// objects (game/entities/entity/NetworkMatComponent.h) and the network statistics
// (game/entities/entity/NetworkStat.h). Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/NetworkMatComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/entity/NetworkStat.h"
#include "game/entities/items/InventoryComponent.h"

