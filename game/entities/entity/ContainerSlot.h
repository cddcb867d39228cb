#pragma once
// The spawn slot record a searchable container keeps for each of its item slots. When the raid loader
// populates a level, a placed container's slots become spawn points of their own: the loader reads and
// writes what a slot holds here, so that it outlives the spawn points made for one pass. Main thread only.
#include <cstdint>

struct SContainerSlot
{
    static constexpr int32_t kTypeNameCapacity = 32; // 31 characters kept

    uint16_t nSlot = 0;                     // the slot's number in its container
    char szTypeName[kTypeNameCapacity] = {}; // the spawn point type the slot offers
    int32_t nState = 0;                     // 0 free, 1 resource stack, 2 NPCs, 3 container, 4 destructible
    // What the slot holds, by state: 1 the item id, 3 the search object, 4 the destructible index; -1 none.
    int32_t nValue = -1;
    int32_t nSpawnedId = -1;   // the entity spawned there, -1 none
    int32_t nResource = -1;    // state 1: the item's record index
    uint16_t nStack = 0;       // state 1: the stack's count
    uint16_t nEnemyCount = 0;  // state 2: the NPCs placed there
};
