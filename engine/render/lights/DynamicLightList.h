#pragma once
// The frame's dynamic light list: the world instances that carry lights of their own this frame, gathered
// by the game update before the passes that light the scene read them. Main thread only.
#include <cstdint>

class CKelvarInstance;

inline constexpr int32_t kDynamicLightCapacity = 1023; // instances a frame

// Empties the list (the game update does it before gathering).
void ClearDynamicLights();
// Appends the instance; false when the list is full or the instance is null.
bool AddDynamicLight(CKelvarInstance* pInstance);
int32_t GetDynamicLightCount();
// The instance at that index; null outside the list.
CKelvarInstance* GetDynamicLight(int32_t nIndex);
