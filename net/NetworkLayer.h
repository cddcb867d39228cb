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

namespace Network
{

// The local peer's game connection. Sockets come later: this one records what it was asked and has no
// peers, so a join or a connect in progress ends at its next step.
class CWDM2Connection
{
public:
    static constexpr int kMaxAddress = 128;

    enum EState : int32_t
    {
        e_StateIdle = 0,
        e_StateJoining = 1,
        e_StateConnecting = 2,
        e_StateHosting = 3,
    };

    explicit CWDM2Connection(int32_t nMaxPeers);

    // Binds the connection to the local Steam id (0 without Steam) and the local peer id.
    void Init(uint64_t nSteamId, uint8_t nLocalPeer);
    void SetMaxPlayers(int32_t nPlayers);
    void InitForHosting();
    void InitForJoining();
    // Opens the game and voice ports; false with a log line for port 0.
    bool Listen(uint16_t nGamePort, uint16_t nVoicePort);
    // Starts a connection to the host at that address (128 characters at most); false with a log line
    // for an empty or oversized address.
    bool Connect(const char* pAddress, uint16_t nGamePort, uint16_t nVoicePort, uint16_t nQueryPort);
    // One step of the connection.
    void Update();
    int32_t GetState() const { return m_nState; }

    int32_t m_nMaxPeers = 0;
    int32_t m_nMaxPlayers = 0;
    uint64_t m_nSteamId = 0;
    uint8_t m_nLocalPeer = 0;
    int m_nInitCalls = 0;
    int m_nUpdateCalls = 0;
    uint16_t m_aListenPorts[2] = {};
    uint16_t m_aConnectPorts[3] = {};
    char m_sConnectAddress[kMaxAddress + 1] = {};

private:
    int32_t m_nState = e_StateIdle;
};

// The connection of the local peer (main thread).
CWDM2Connection& GetLocalConnection();

// The session tables, as far as start-up needs them: the host record of the running session and the
// local player's record.
struct SHostRecord
{
    uint32_t nHostId = 0;
    uint32_t nRandomSeed = 0;
};

class CNetworkSessions
{
public:
    // The host record; null until the layer has stepped with the local session open.
    const SHostRecord* GetHostRecord() const;
    // Re-creates the local player's record.
    void ResetLocalPlayer();

    int m_nResetLocalPlayerCalls = 0; // main thread

    static CNetworkSessions& Get();
};

} // namespace Network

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
    bool bHostRecord = false;         // the local session's host record exists
    bool bWithholdHostRecord = false; // set by tests: no host record ever appears
};
const SNetworkLayerRecord& GetNetworkLayerRecord();
// Also resets the local connection and the session tables.
void ResetNetworkLayerRecord();
// Keeps the host record from appearing (a session that never opens), until the next reset.
void WithholdNetworkHostRecord(bool bWithhold);
