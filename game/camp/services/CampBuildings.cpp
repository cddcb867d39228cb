/*
 * Installs and removes the function with which the session makes a camp building entity. The two
 * calls form a pair on one entity type; installing builds nothing by itself, as the allocations
 * sit inside the function handed over.
 */
#include "game/camp/services/CampBuildings.h"

#include "game/camp/services/CampComponents.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"

#include <new>

namespace
{
constexpr int32_t kBuildingInventorySlots = 1024;
} // namespace

void InstallCampBuildingsInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeCampBuilding, []() -> CGameEntity* {
        // The lambda captures nothing, so it depends on no object's lifetime. When the allocation
        // of the entity or of a component object fails, nothrow yields null, which goes on to
        // Assemble.
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Building(kEntityTypeCampBuilding),
                                     {new (std::nothrow) CGameComponent_Building,
                                      new (std::nothrow) CGameComponent_Life(kBuildingMaximumLife, false),
                                      new (std::nothrow) CGameComponent_Skills,
                                      new (std::nothrow) CGameComponent_Inventory(kBuildingInventorySlots, true),
                                      new (std::nothrow) CGameComponent_Craft(true),
                                      new (std::nothrow) CGameComponent_SaveBaseStatus});
    });
}

void UninstallCampBuildingsFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeCampBuilding, nullptr);
}
