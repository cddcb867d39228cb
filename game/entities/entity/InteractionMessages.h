#pragma once
// The payloads of the presentation messages a player sends to what it may open, pick or use (containers,
// doors): the lock query (183) and the interaction points (143); and the pick-up event (261) a player's
// peer sends to the owner of what it picks up (world items, baits, mines). Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/network/EventRecord.h"

enum EInteractionMessage : int32_t
{
    e_InteractionMsg_Locked = 136,            // a byte: 1 while the target is locked
    e_InteractionMsg_ItemId = 175,            // int32 out: the item a world item or bait holds
    e_InteractionMsg_InteractionPoints = 143, // SInteractionPoints
    e_InteractionMsg_LockQuery = 183,         // SLockQuery
    e_InteractionMsg_Use = 172,               // SUseRequest: a player pressed use at a camp building
};

// Message 172's payload: the network id of the player who pressed use (in); the building's screens open
// for that player.
struct SUseRequest
{
    int32_t nPlayer = -1;
};

// Message 183's payload: the asking player's entity (in), the item the lock needs (-1 none), whether it
// can be picked and whether it is blocked (out).
struct SLockQuery
{
    int32_t nPlayer = -1;
    int32_t nItem = -1;
    uint8_t bPickable = 0;
    uint8_t bBlocked = 0;
};

// Message 143's answer: the target's interaction points (four floats each, the position first) and their
// count: a door's lock bones, a container's item slots while search steps are left.
struct SInteractionPoints
{
    const float* pPoints = nullptr;
    int16_t nCount = 0;
};

// Event 261, 4 bytes: the picking player entity's network id (int32), to the owner of what is picked up.
struct SPickUpEvent
{
    static constexpr uint16_t kId = 261;
    static constexpr int32_t kBytes = 4;
    int32_t nPicker = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nPicker); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nPicker); }
};
