#pragma once
// The effect emitters that buildings and destructible objects hang on their bones, shared by all of them:
// the effects layer installs its pool; without one no building shows a fire. Main thread only.
#include <cstdint>

class IBuildingFxPool
{
public:
    static constexpr int32_t kTypeBarrelFire = 0; // "barrel_fire", the only type
    virtual ~IBuildingFxPool() = default;
    // A free emitter of that type (it then counts as busy), -1 for another type or when all are busy.
    virtual int32_t Take(int32_t nType) = 0;
    // Stops and frees the emitter.
    virtual void Release(int32_t nEmitter) = 0;
    // Places the emitter at that world point and runs its frame.
    virtual void PlaceAndUpdate(int32_t nEmitter, const float* pPosition3) = 0;
    virtual int32_t GetCapacity() const = 0;
};
// Installs the pool (not owned; null: none); returns the previous one.
IBuildingFxPool* SetBuildingFxPool(IBuildingFxPool* pPool);
IBuildingFxPool* GetBuildingFxPool();
