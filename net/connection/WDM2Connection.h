#pragma once
// Network::CWDM2Connection: the game's protocol over the peer slots of Network::BaseConnection. It runs a
// handshake with every new peer, gives every player a small owner id (the peer id of the whole network
// layer), checks the protocol version, tells every player about every other one so that the players form a
// full mesh, keeps every client's network clock on the host's, measures round trips and drops peers that
// went silent. Players that arrive and go are told to the session tables (SetPeerPresent). Its messages are the payload of one network object (stream channel, session 255), sent
// only through NetworkObject::Send.
//
// Main thread only (or the loading thread standing in for it during a level load).
#include <cstdint>

#include "net/connection/BaseConnection.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkOwnerEvent.h"
#include "net/object/NetworkObject.h"
#include "net/connection/ValueHistory.h"

namespace Network
{

constexpr int32_t kProtocolVersion = 21;       // the "Network Version" debug value's default
constexpr int32_t kMaxOwners = 32;             // owner ids 0..31
constexpr uint8_t kOwnerNone = 254;            // no owner id yet
constexpr uint8_t kOwnerAsking = 255;          // a client that has no owner id asks for one
constexpr int32_t kRoundTrips = 21;            // round-trip history entries
constexpr uint16_t kProtocolStreamPort = 4242; // the links the protocol opens itself
constexpr uint16_t kProtocolDatagramPort = 4243;
constexpr uint16_t kProtocolDatagramRemote = 4244;

// A player's identity: the same 24 bytes in memory and on the wire (little-endian).
struct SPeerIdentity
{
    int32_t nWebId = 0;
    uint64_t nSteamId = 0;
    uint8_t nOwner = kOwnerNone;
    int32_t nState = 0; // handshake: 0 idle, 1 sending FirstConnection, 2 answered (peer table only)
    float fTimer = 0.0f;
};
constexpr uint32_t kPeerIdentityBytes = 24;

// What the protocol knows of a peer's link.
struct SPeerLink
{
    // Round trips in seconds, newest first; the ping is their close mean (min and max -1 until measured).
    SFilteredHistory roundTrips{{}, {}, 0.0f, 0.0f, 0.0f, kHistoryUnset, kHistoryUnset, 0.0f};
    float fLastUpdate = 0.0f;    // network time of the last message proving the peer alive
    float fPeerKeepAlive = 0.0f; // the time the peer put in its last KeepAlive
    bool bArmed = false;         // the peer may be dropped for silence
    float fLastKeepAliveSent = 0.0f;
    bool bReady = false;
};
// Pushes a round trip into the link's history and recomputes its statistics (the first sample fills the
// history; the reference is entry 11 of the sorted copy; the filtered values keep the entries within one
// deviation of it).
void RoundTripFilter(SPeerLink& link, float fSample);

class CWDM2Connection : public BaseConnection
{
public:
    enum ConnectResult : uint32_t
    {
        e_None = 0,
        e_ConnectingHost = 1,
        e_ConnectingPeers = 2,
        e_Ok = 3,
        e_Timeout = 4,
        e_Kick = 5,
        e_Version = 6,
        e_Full = 7,
        e_Rights = 8,
        e_Invalid = 9,
    };
    enum class EKickReason : int32_t
    {
        e_Full = 0,
        e_Version = 1,
        e_Kick = 2,
        e_Rights = 3,
        e_Invalid = 4,
    };
    enum EMessage : int32_t
    {
        e_MsgConnect = 0,
        e_MsgRespHost = 1,
        e_MsgInit = 2,
        e_MsgReady = 3,
        e_MsgNewClient = 4,
        e_MsgKeepAlive = 5,
        e_MsgKeepAliveAnswer = 6,
        e_MsgKick = 7,
        e_MsgFirstConnection = 8,
        e_MsgFirstConnectionReceived = 9,
        e_MsgCount = 10,
        e_MsgNone = 10,
    };
    static constexpr int32_t kFirstConnectionValue = 123;
    static constexpr int32_t kFirstConnectionAnswer = 456;
    static constexpr float kFirstConnectionResend = 0.3f; // seconds
    static constexpr float kConnectingTimeout = 16.0f;    // seconds
    static constexpr float kStaleAfter = 10.0f;           // seconds of silence before a link counts as late
    static constexpr float kUnownedDropAfter = 60.0f;     // seconds
    static constexpr float kKeepAlivePeriod = 1.0f;
    static constexpr float kSilentPingPeriod = 5.0f;
    static constexpr float kClockRoundTripCap = 0.5f;
    static constexpr float kClockAdjustSeconds = 1.0f;
    static constexpr float kEngineClockStepGap = 0.1f; // seconds the engine clock may stray from the network's
    static constexpr int kMaxAddress = 128;
    // Start-menu texts of the kick reasons.
    static constexpr uint32_t kTextKickFull = 0x1023172;
    static constexpr uint32_t kTextKickVersion = 0x1023170;
    static constexpr uint32_t kTextKickRights = 0x1023815;
    static constexpr uint32_t kTextKicked = 0x1023171;

    // The shared address record of a player (each lookup overwrites its own static record).
    struct SPlayerInfo
    {
        uint8_t nOwner = 255;
        uint8_t nChannel = 255; // the peer slot; 255 the local player, or not found
        uint64_t nSteamId = 0;
        int32_t nWebId = -1;
    };

    explicit CWDM2Connection(uint32_t nPeerSlots);
    ~CWDM2Connection() override;

    // Forgets every player: owner ids, links, identities, workers' results; replication restarts; the
    // local peer id becomes 255 and the result e_None.
    void Reset(bool bResetSessions);
    void SetLocalIdentity(int32_t nWebId, uint64_t nSteamId, uint8_t nOwner);
    // Binds the connection to the local Steam id (0 without Steam) and the local peer id.
    void Init(uint64_t nSteamId, uint8_t nLocalPeer);
    // True once a local identity was set (until Release).
    bool IsBound() const { return m_bBound; }
    // Drops every peer, stops listening and forgets everything, the local identity included.
    void Release();
    // The host takes owner id 0 (e_Ok); it stays offline (local peer id 255) until a peer links to it.
    void InitForHosting(int32_t nWebId, uint64_t nSteamId);
    void InitForJoining(int32_t nWebId, uint64_t nSteamId);
    // The same with the local identity's web and Steam ids.
    void InitForHosting() { InitForHosting(m_Local.nWebId, m_Local.nSteamId); }
    void InitForJoining() { InitForJoining(m_Local.nWebId, m_Local.nSteamId); }
    void SetMaxPlayers(uint32_t nPlayers);
    uint32_t GetMaxPlayers() const { return m_nMaxPlayers; }
    ConnectResult GetState() const { return m_nResult; }
    static const char* ResultName(uint32_t nResult);
    // Listens for peers on the game port (stream) and the voice port (datagrams).
    bool Listen(uint16_t nGamePort, uint16_t nVoicePort);
    // One step: worker results, accepted and lost peers, then the protocol's update.
    void Update();
    // The connection's step at the end of each level load: replication restarts.
    void LevelStep();
    // Opens a link to the host at that address (a numeric or named IPv4 address, or a decimal Steam id over
    // Steam; 127 characters at most): the stream on the game port, the datagrams from the voice port to the
    // query port. False (logged) for an empty or oversized address or when every slot is busy.
    bool Connect(const char* pAddress, uint16_t nGamePort, uint16_t nVoicePort, uint16_t nQueryPort);
    // Replication starts again from nothing (the shell calls it when a level has loaded).
    void RestartReplication();

    uint32_t GetOwnerCount() const { return m_nOwnerCount; }
    uint32_t GetExpectedOwnerCount() const { return m_nExpectedOwners; }
    int32_t CountReadyPlayers() const;
    uint32_t GetReadyPeerMask() const { return m_nReadyMask; }
    uint8_t GetNewOwnerID();
    void ReserveOwnerID(uint8_t nOwner);
    void FreeOwnerID(uint8_t nOwner);
    bool IsOwnerUsed(uint8_t nOwner) const { return nOwner < kMaxOwners && m_abOwnerUsed[nOwner]; }

    // The player holding that owner id: the local one (channel 255), a linked peer (its slot), or a peer the
    // session tables know in this process (its id as channel); null when nobody holds it.
    static const SPlayerInfo* GetPlayerInfo(uint8_t nOwner);
    // The connection the static lookups read (null when none exists).
    static CWDM2Connection* GetLive();
    static const SPlayerInfo* GetPlayerInfoByChannel(uint32_t nSlot);
    static const SPlayerInfo* GetPlayerInfoBySteamId(uint64_t nSteamId);
    // The id's decimal text, in one of two static buffers used in turn.
    static const char* SteamIdText(uint64_t nSteamId);

    void SendMessageTo(uint32_t nSlot, int32_t nMessage);
    void BroadcastToReady(int32_t nMessage);
    void KickClient(uint32_t nSlot, EKickReason eReason);
    // The host's admission of a player whose rights are known: allowed, it gets Init and its slot's bit is
    // returned; refused, it is kicked with the reason and 0 returned.
    uint32_t ContinueConnectionForThisPlayer(uint8_t nOwner, bool bAllow, EKickReason eReason);

    const SPeerIdentity& GetLocalIdentity() const { return m_Local; }
    const SPeerIdentity& GetPeerIdentity(uint32_t nSlot) const { return m_aIdentities[nSlot < kSlotLimit ? nSlot : 0]; }
    const SPeerLink& GetPeerLink(uint32_t nSlot) const { return m_aLinks[nSlot < kSlotLimit ? nSlot : 0]; }
    // Entry [a][b]: how late owner a sees owner b (seconds beyond 10 s), 0 fresh, -1 no link.
    float GetStaleness(uint32_t a, uint32_t b) const { return a < kMaxOwners && b < kMaxOwners ? m_aafStale[a][b] : -1.0f; }
    void ClearStalenessOfOwner(uint8_t nOwner);
    void ClearStalenessRow(uint8_t nOwner);

    // The staleness step and the drop of silent peers (run by each update; tests call them alone).
    void UpdateStalenessRow();
    void CheckKeepAlive();
    // The clock step of a keep-alive answer from the host.
    void AdjustClock(float fRoundTrip, float fHostTime);

    // The start-menu error shown when a kick arrives (the shell installs it; null: none).
    using StartMenuErrorHandler = void (*)(uint32_t nTextId);
    static void SetStartMenuErrorHandler(StartMenuErrorHandler pHandler);
    // Whether the local player holds the session's HOST role, and the owner holding it (the session tables
    // answer; installed by the layer above the connection). Defaults: the local peer id is 0, 254 or 255.
    using HostRoleQuery = bool (*)();
    using HostOwnerQuery = uint8_t (*)();
    static void SetHostRoleQueries(HostRoleQuery pIsHost, HostOwnerQuery pHostOwner);

    // The protocol's messages as they arrive (the object table calls it; tests feed messages straight).
    void ReadMessage(INetworkBufferIn& in, uint32_t nSlot);
    void WriteMessage(INetworkBufferOut& out, uint32_t nSlot);
    NetworkObject& GetNetworkObject() { return m_Object; }
    // The owner events this connection has heard as a listener of the process-wide owner event (it
    // listens from its construction to its destruction), and the last one's id (-1 none); the network
    // debug lines show them.
    int32_t GetOwnerEventsHeard() const { return m_OwnerEvents.nHeard; }
    int32_t GetLastOwnerEventId() const { return m_OwnerEvents.nLastId; }

    // Settable debug values: the keep-alive drop ("TEST Keep Alive") and the protocol version.
    static bool& KeepAliveSwitch();
    static int32_t& NetworkVersion();

protected:
    void OnPeerConnected(uint32_t nSlot, INetworkBufferIn* pIn, INetworkBufferOut* pOut) override;
    void OnAllDisconnected() override {}
    void OnClosed() override {}
    void OnPeerAccepted(uint32_t nSlot) override;
    void OnPeerDisconnected(uint32_t nSlot) override;
    void OnUpdate() override;
    void OnConnectFailed(uint32_t nSlot) override;

private:
    static constexpr uint32_t kSlotLimit = 31;

    class CProtocolObject : public NetworkObject
    {
    public:
        explicit CProtocolObject(CWDM2Connection& owner) : NetworkObject(1, kOwnerAsking), m_Owner(owner)
        {
            SetFixedSlot(e_FixedSlotProtocol);
        }
        void ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float, bool) override { m_Owner.ReadMessage(in, nPeer); }
        void WriteEntry(INetworkBufferOut& out, uint8_t nPeer) override { m_Owner.WriteMessage(out, nPeer); }
        uint8_t GetSessionNumber() const override { return Network::kSessionlessObject; }
        const char* GetName() const override { return "CWDM2Connection"; }

    private:
        CWDM2Connection& m_Owner;
    };


    class COwnerEventListener final : public CNetworkOwnerEvent::IListener
    {
    public:
        void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
        int32_t nHeard = 0;
        int32_t nLastId = -1;
    };

    void ReadConnect(INetworkBufferIn& in, uint32_t nSlot);
    void WriteConnect(INetworkBufferOut& out, uint32_t nSlot);
    void ReadRespHost(INetworkBufferIn& in, uint32_t nSlot);
    void WriteRespHost(INetworkBufferOut& out, uint32_t nSlot);
    void ReadInit(INetworkBufferIn& in, uint32_t nSlot);
    void WriteInit(INetworkBufferOut& out, uint32_t nSlot);
    void ReadReady(INetworkBufferIn& in, uint32_t nSlot);
    void WriteReady(INetworkBufferOut& out, uint32_t nSlot);
    void ReadNewClient(INetworkBufferIn& in, uint32_t nSlot);
    void WriteNewClient(INetworkBufferOut& out, uint32_t nSlot);
    void ReadKeepAlive(INetworkBufferIn& in, uint32_t nSlot);
    void WriteKeepAlive(INetworkBufferOut& out, uint32_t nSlot);
    void ReadKeepAliveAnswer(INetworkBufferIn& in, uint32_t nSlot);
    void WriteKeepAliveAnswer(INetworkBufferOut& out, uint32_t nSlot);
    void ReadKick(INetworkBufferIn& in, uint32_t nSlot);
    void WriteKick(INetworkBufferOut& out, uint32_t nSlot);
    void ReadFirstConnection(INetworkBufferIn& in, uint32_t nSlot);
    void WriteFirstConnection(INetworkBufferOut& out, uint32_t nSlot);
    void ReadFirstConnectionReceived(INetworkBufferIn& in, uint32_t nSlot);
    void WriteFirstConnectionReceived(INetworkBufferOut& out, uint32_t nSlot);

    void Connected(uint32_t nSlot);
    // A hosting connection's first peer: the host's owner id becomes the local peer id.
    void GoOnline();
    // Reset's part that touches only this object.
    void ClearOwnState();
    // The slot's player may exchange object updates: its link is ready and the session tables know it.
    void SetLinkReady(uint32_t nSlot);
    void ResetPeerLink(uint32_t nSlot);
    void ClearIdentity(uint32_t nSlot);
    void ResendFirstConnection();
    void CheckTimeout();
    void SendKeepAlives();
    // With a peer linked, an engine clock more than kEngineClockStepGap away from the network clock is
    // moved onto it (StepEngineClockTo), so every peer's game events share the host's time.
    void StepEngineClock();
    // The network debug lines on the screen log (not while replication is paused for a level load): the
    // clock, each active slot's ping, each channel's compression and bandwidth, the staleness rows.
    void DrawDebugInfo();
    // Opens a link to a player named by its Steam id (the protocol's own links).
    void ConnectToSteamId(uint64_t nSteamId);
    // The peer slot whose identity holds that Steam id (not 0); -1 when none.
    int32_t SlotOfSteamId(uint64_t nSteamId) const;
    bool LocalIsHost() const;
    uint8_t HostOwner() const;
    void EnsureRegistered();
    static bool ReadIdentity(INetworkBufferIn& in, SPeerIdentity* pIdentity);
    static void WriteIdentity(INetworkBufferOut& out, const SPeerIdentity& identity);

    CProtocolObject m_Object;
    COwnerEventListener m_OwnerEvents;
    uint32_t m_nOwnerCapacity;
    bool m_abOwnerUsed[kMaxOwners] = {};
    uint32_t m_nOwnerCount = 0;
    float m_aafStale[kMaxOwners][kMaxOwners];
    SPeerLink m_aLinks[kSlotLimit];
    SPeerIdentity m_aIdentities[kSlotLimit];
    SPeerIdentity m_Local;
    uint32_t m_nReadyMask = 0;
    uint32_t m_nMaxPlayers = 8;
    uint32_t m_nExpectedOwners = 0;
    ConnectResult m_nResult = e_None;
    double m_fConnectingTimer = 0.0;
    float m_fKeepAliveAccumulator = 0.0f;
    // Bytes per second of each slot's channels, newest first, sampled once a second by DrawDebugInfo.
    struct SBandwidth
    {
        SValueHistory sent, received; // bytes per second
        uint64_t nSentTotal = 0, nReceivedTotal = 0; // the buffers' totals at the last sample
    };
    SBandwidth m_aaBandwidth[kSlotLimit][kConnectionChannels];
    float m_fBandwidthAccumulator = 0.0f;
    int32_t m_nOutgoing = e_MsgNone;
    EKickReason m_ePendingKick = EKickReason::e_Invalid;
    int32_t m_nLastReadySlot = -1;
    // The host link of a joining client: its kick may end the joining (255 none).
    uint32_t m_nHostLinkSlot = 255;
    bool m_bBound = false;
    CWDM2Connection* m_pPreviousLive = nullptr; // the connection the lookups read before this one
    friend CWDM2Connection& GetLocalConnection();
};

// The connection of the local peer (main thread).
CWDM2Connection& GetLocalConnection();
// The owner id of the player behind an object table channel (peer slot): the live connection's player on
// that slot, or the channel itself for a peer played in this process.
uint8_t OwnerOfChannel(uint8_t nChannel);
// Objects of the upper layers that belong to no session and travel with the connection's own (events
// addressed to players): registered, in the order they were added, each time the connection clears its
// state, so every peer gives them the same slots. Main thread; an object stays for the process.
void AddConnectionObject(NetworkObject* pObject);
// The owner id holding the session's HOST role (as the connection's host-role query answers; 0 by default).
uint8_t GetHostOwnerId();

} // namespace Network
