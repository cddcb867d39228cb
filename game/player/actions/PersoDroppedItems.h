#pragma once
// What a player's removed items become: a burning torch taken out of the bag (the inventory's remove
// action) is laid on the ground in front of the player as a world item of the world item manager, still
// burning, its count being its fuel in percent (a torch from the bag is full). Every other removed item is
// gone. Only the peer that simulates the player lays it, through the manager's add request (the host hands
// out the world id). Main thread.
#include <cstdint>

class CGameEntity;

// Torches a player lays down from one removal at most (the rest are gone with the stack).
constexpr int32_t kMaxDroppedTorches = 4;
constexpr int32_t kDroppedTorchFuel = 100;     // percent
constexpr float kDroppedTorchAhead = 50.0f;    // in front of the player's feet
constexpr float kDroppedTorchSpacing = 25.0f;  // between torches of one removal, sideways

// The inventory's hook (CGameComponent_Inventory::SetItemsRemoved).
void OnPlayerItemsRemoved(CGameEntity* pEntity, int32_t nDefinition, int32_t nCount);
// Installs the hook into the inventories (the main game's start).
void InstallPlayerDroppedItems();
