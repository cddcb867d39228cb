#pragma once
// The network layer as the application shell drives it: start, per-frame step, shutdown, the choice of
// socket manager and the lobby invitation taken from the command line. The sessions and sockets come
// later; until then the layer records what it was asked.
#include <cstdint>

enum ESocketManager : int32_t
{
    e_SocketManagerPlain = 0,   // plain sockets (the default)
    e_SocketManagerSteam = 1,   // Steam peer-to-peer
};

// Starts the layer for up to nMaxPeers peers.
void NetworkInit(int32_t nMaxPeers);
// One step of the layer (once per main-loop iteration and while a level loads).
void NetworkUpdate(int32_t nA, int32_t nB, float fTime);
void NetworkShutdown();
// Selects the socket manager used by the sessions opened later.
void SelectSocketManager(int32_t nKind);
// Stores a lobby to join (from the command line or an invitation).
void SetInviteLobby(uint64_t nLobbyId, int32_t nFlag);
// The layer's two start values (a buffer size in bytes and a time in seconds), set by the main game's
// start-up.
void NetworkSetStartValues(int32_t nBufferBytes, float fTime);
// Raised once a frame while a level other than the menu's runs or a game state other than the menu's.
void NetworkRaiseFrameFlag();

// What the layer has been asked so far (main thread).
struct SNetworkLayerRecord
{
    int nInitCalls = 0;
    int32_t nMaxPeers = 0;
    int nUpdateCalls = 0;
    int nShutdownCalls = 0;
    int32_t nSocketManager = e_SocketManagerPlain;
    uint64_t nInviteLobby = 0;
    int32_t nInviteFlag = 0;
    int nInviteCalls = 0;
    int32_t nStartBufferBytes = 0;
    float fStartTime = -1.0f;
    int nFrameFlagRaises = 0;
};
const SNetworkLayerRecord& GetNetworkLayerRecord();
void ResetNetworkLayerRecord();
