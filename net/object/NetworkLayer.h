#pragma once
// The network layer as the application shell drives it besides the network start, tick and shutdown
// (net/object/NetworkObjectManager.h) and the choice of socket manager (net/socket/SocketManager.h): the lobby
// invitation taken from the command line, the lobby controller and the match-making room (the connection
// protocol is net/connection/WDM2Connection.h, the session tables net/session/NetworkSessions.h).
#include <cstdint>
#include <mutex>

#include "net/object/NetworkObjectManager.h"
#include "net/socket/SocketManager.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/MatchMaking.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/WDM2Connection.h"

enum ESocketManager : int32_t
{
    e_SocketManagerPlain = 0,   // plain sockets (the default)
    e_SocketManagerSteam = 1,   // Steam peer-to-peer
};

// The session tables' step inside the network tick (the host record of the local session appears at the
// first tick after the local connection is bound).
void NetworkSessionsTick();
// Held by whoever steps the layer and the local connection outside the frame loop: the loading-screen
// thread for each of its turns, and the start-up while it opens the local session (the start-up's loading
// screen runs meanwhile). The frame loop does not run while the loading screen does and needs no lock.
std::mutex& GetNetworkStepLock();
// Stores a lobby to join (from the command line or an invitation).
void SetInviteLobby(uint64_t nLobbyId, int32_t nFlag);
// The layer's two start values (a buffer size in bytes and a time in seconds), set by the main game's
// start-up.
void NetworkSetStartValues(int32_t nBufferBytes, float fTime);
// Raised once a frame while a level other than the menu's runs or a game state other than the menu's.
void NetworkRaiseFrameFlag();
// The layer's step at the start of each game update (counted in the layer's record).
void NetworkGameFrameStep();
// The layer's host flag: set from the session's host record when a level has loaded, cleared when the
// session flow asks for another session.
void SetNetworkHostFlag(uint8_t nFlag);
uint8_t GetNetworkHostFlag();

namespace Network
{


} // namespace Network


namespace Network
{
// A lobby invitation accepted in the overlay, waiting for the game to act on it (kind 21 for an invite).
void StoreLobbyInvite(uint64_t nLobbyId, int32_t nKind);
// The stored invitation; false when none.
bool GetStoredLobbyInvite(uint64_t& nLobbyId, int32_t& nKind);
// Sets or clears (0) the pending invite join; clearing forgets the stored invitation.
void SetInviteJoinPending(int32_t nPending);
bool IsInviteJoinPending();

} // namespace Network

// What the layer has been asked so far (main thread).
struct SNetworkLayerRecord
{
    int nUpdateCalls = 0; // network ticks that stepped the session tables
    uint64_t nInviteLobby = 0;
    int32_t nInviteFlag = 0;
    int nInviteCalls = 0;
    int32_t nStartBufferBytes = 0;
    float fStartTime = -1.0f;
    int nFrameFlagRaises = 0;
    int nGameFrameSteps = 0;
    uint8_t nHostFlag = 0;
    bool bHostRecord = false;         // the local session's host record exists
    bool bWithholdHostRecord = false; // set by tests: no host record ever appears
};
const SNetworkLayerRecord& GetNetworkLayerRecord();
// Also resets the local connection and the session tables.
void ResetNetworkLayerRecord();
// Keeps the host record from appearing (a session that never opens), until the next reset.
void WithholdNetworkHostRecord(bool bWithhold);
// The answer the host record gives to the next moves (0 accepted, 1 refused, other failed), until the next
// reset.
void SetNetworkHostResult(int32_t nResult);
