/*
 * Binds three effect object types to creators that allocate without throwing, so the game-object
 * factory can build them and gets null when memory runs out.
 */
#include "game/fx/pools/FxInstances.h"

#include "game/levels/instances/GameObjectFactory.h"

#include <new>

namespace
{
template <class T> CInstance_Game* NewFxObject(int64_t)
{
    return new (std::nothrow) T();
}
} // namespace

void RegisterFxGameObjectTypes()
{
    RegisterGameObjectType(e_GameType_WaterLevel, &NewFxObject<CFX_WaterLevelInstance>);
    RegisterGameObjectType(e_GameType_WaterSplash, &NewFxObject<CFX_Instance_WaterSplash>);
    RegisterGameObjectType(e_GameType_ParticleGenerator, &NewFxObject<CFX_PartGenerator>);
}
