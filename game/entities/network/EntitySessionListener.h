#pragma once
// The entity layer's side of the session's changes: a peer that joins the local session becomes a player
// of the level's owner table (which sends it every entity simulated here), a peer that leaves stops being
// one, and a change of roles runs the dispatcher's forced step, which hands entities to their new owners.
// Nothing happens outside a level. Main thread only.

#include <cstdint>

// Installs the listener with the session tables (once, at start-up).
void InstallEntitySessionListener();
// What the level's objects owe a player that entered the local session (the state of what this peer
// simulates), after the entity layer's own; installed by the game, null for nothing. Returns the previous.
using FPlayerEnteredSession = void (*)(uint8_t nPeer);
FPlayerEnteredSession SetPlayerEnteredSessionHook(FPlayerEnteredSession pfn);
