#pragma once
// What the Steam stand-in's files share: the hub connection's send, and the user-statistics module's
// hooks into the reader thread, the callback pass and the shutdown.
#include <cstdint>
#include <vector>

// Sends one frame to the hub; false without a hub connection.
bool SteamHubSend(uint8_t nKind, const std::vector<uint8_t>& body);
// Reader thread: a lobby frame of the hub (a lobby's state, a call's answer, a join request, a member's
// change, a list's result) into the lobby copies and the events to run; false when empty or malformed.
bool SteamHubReadLobbyFrame(const std::vector<uint8_t>& frame);
// Forgets every lobby copy and every lobby event not yet run (a reader of frames without a client).
void SteamHubForgetLobbies();
// Reader thread: a statistics, store or board frame (the kind first); false when malformed.
bool SteamUserStatsReadFrame(const std::vector<uint8_t>& frame);
// Reader thread: a persona name arrived.
void SteamUserStatsPersonaArrived(uint64_t nUser);
// Main thread, inside SteamApiRunCallbacks.
void SteamUserStatsRunCallbacks();
// The client's end: every value, pending answer and handler's queue is forgotten.
void SteamUserStatsShutdown();
