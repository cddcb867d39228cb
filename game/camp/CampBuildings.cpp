/*
 * Registers with the game session a factory that makes a building entity with its components, and
 * removes it by setting a null factory for the same entity type.
 */
#include "game/camp/CampBuildings.h"

#include "game/camp/CampComponents.h"
#include "game/entities/GameSession.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/items/InventoryComponent.h"

#include <new>

namespace
{
constexpr int32_t kBuildingInventorySlots = 1024;
} // namespace

void InstallCampBuildingsInSession()
{
    CGameSession::SetEntityFactory(kBuildingEntityType, []() -> CGameEntity* {
        auto* pEntity = new (std::nothrow) CGameEntity_Building(kBuildingEntityType);
        // A failed entity allocation skips the components and returns null below. When
        // AddComponents returns false, the entity is deleted here, so the caller never receives
        // one whose components were refused.
        if (pEntity && !pEntity->AddComponents({new (std::nothrow) CGameComponent_Building,
                                                new (std::nothrow) CGameComponent_Skills,
                                                new (std::nothrow) CGameComponent_Inventory(kBuildingInventorySlots, true),
                                                new (std::nothrow) CGameComponent_Craft}))
        {
            delete pEntity;
            return nullptr;
        }
        return pEntity;
    });
}

void UninstallCampBuildingsFromSession()
{
    CGameSession::SetEntityFactory(kBuildingEntityType, nullptr);
}
