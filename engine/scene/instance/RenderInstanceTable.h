#pragma once
// The level's table of render instances: reserved by the level load before the level's instances are
// made, released at the level's close. Entries are 16 bytes. Main thread only.
#include <cstdint>

class CMorvaInstance;

struct SRenderInstanceEntry
{
    CMorvaInstance* pInstance = nullptr;
    int32_t nId = -1;
    uint32_t nFlags = 0;
};

// Reserves nCount entries (a reservation already made is released first); false, logged, for a count
// below 1.
bool ReserveRenderInstances(int32_t nCount);
// Releases the table (nothing without one).
void ReleaseRenderInstances();
int32_t GetRenderInstanceCapacity(); // 0 without a table
