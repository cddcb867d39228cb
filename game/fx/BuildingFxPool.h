#pragma once
// BuildingFxPool: the 50 fire emitters that camp buildings and destructible objects share. A request
// takes a free emitter of type 0 ("barrel_fire"); releasing it stops it and frees it. Main thread only.
#include <cstdint>

#include "game/entities/buildings/BuildingFxPool.h"
#include "game/fx/FxFire.h"

class CBuildingFxPool : public IBuildingFxPool
{
public:
    static constexpr int32_t kCapacity = 50;
    int32_t Take(int32_t nType) override;
    void Release(int32_t nEmitter) override;
    void PlaceAndUpdate(int32_t nEmitter, const float* pPosition3) override;
    int32_t GetCapacity() const override { return kCapacity; }
    int32_t GetBusyCount() const;
    const SFxFireEmitter* GetEmitter(int32_t nEmitter) const;

    // The process's pool, installed for the buildings (start-up).
    static void Install();

private:
    SFxFireEmitter m_aEmitters[kCapacity];
    bool m_abBusy[kCapacity] = {};
};
