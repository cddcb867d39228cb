#pragma once
// BuildingFxPool: what camp buildings and destructible objects hang on their bones, over the effect
// manager's pool of 50 barrel fires (AcquireFireBarrel). A request of type 0 ("barrel_fire") borrows a
// fire; releasing it gives the fire back with its light and sound. Fires borrowed from a level's pool
// that has since been freed are forgotten, never touched. Main thread only.
#include <cstdint>

#include "game/entities/buildings/BuildingFxPool.h"
#include "game/fx/fire/FxBarrelFire.h"

class CBuildingFxPool : public IBuildingFxPool
{
public:
    static constexpr int32_t kCapacity = kFireBarrelPoolSize;
    CBuildingFxPool();
    int32_t Take(int32_t nType) override;
    void Release(int32_t nEmitter) override;
    void PlaceAndUpdate(int32_t nEmitter, const float* pPosition3) override;
    int32_t GetCapacity() const override { return kCapacity; }
    int32_t GetBusyCount() const;
    // The fire lent as that emitter; null when none or when its pool is gone.
    CFX_BarrelFire* GetFire(int32_t nEmitter) const;

    // The process's pool, installed for the buildings (start-up).
    static void Install();

private:
    int32_t m_anSlots[kCapacity] = {}; // slots of the effect manager's pool; -1: unused
    uint32_t m_anGenerations[kCapacity] = {}; // of the pool each fire was borrowed from
};
