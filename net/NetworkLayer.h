#pragma once
// The network layer as the application shell drives it besides the network start, tick and shutdown
// (net/NetworkObjectManager.h) and the choice of socket manager (net/SocketManager.h): the lobby
// invitation taken from the command line and the session tables (the connection protocol is
// net/WDM2Connection.h). The sessions come later; until then they record what they were asked.
#include <cstdint>
#include <mutex>

#include "net/NetworkObjectManager.h"
#include "net/SocketManager.h"
#include "net/WDM2Connection.h"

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

// The session tables, as far as start-up needs them: the host record of the running session and the
// local player's record.
struct SHostRecord
{
    uint32_t nHostId = 0;
    uint32_t nRandomSeed = 0;
    int32_t nResult = 0; // the answer to the last move: 0 accepted, 1 refused, other values failed
};

// A request for a session carrying a quest.
struct SSessionRequest
{
    int32_t nQuestId = 0;
    int32_t nProfileLevel = 1;
    int32_t nKind = 4; // 4 a plain request; -1 when the quest is not in the game database
    void* pParameter = nullptr;
};

// A session as the tables name it: its owner (the peer that made it) and its number.
struct SSessionName
{
    uint8_t nOwner = 0;
    int32_t nNumber = 0;
};

// A player's record in a session: the first byte names the session the player is (present) or wants to
// be (future) in.
struct SPlayerRecord
{
    uint8_t nSession = 0;
    int32_t nRaidLevel = 0;
};

// A move to another session that the session's owner announced and the local party has not made yet:
// the session's byte and the owner that asks for it (254 and 255: none).
struct SNextSessionRecord
{
    uint8_t nSession = 0;
    uint8_t nOwner = 255;
};

// What the game is told of the local session's changes: a peer joins or leaves it, its roles change
// hands. The game installs it; main thread.
class ISessionListener
{
public:
    virtual ~ISessionListener() = default;
    virtual void OnPeerJoined(uint8_t nPeer) = 0;
    virtual void OnPeerLeft(uint8_t nPeer) = 0;
    virtual void OnRolesChanged() = 0;
};

class CNetworkSessions
{
public:
    static constexpr int kRoles = 3;   // 0 host, 1 dispatch, 2 gameplay validator
    static constexpr int kPeerSlots = 31;
    static constexpr int kPlayers = 4; // local players

    // The host record; null until the layer has stepped with the local session open.
    const SHostRecord* GetHostRecord() const;
    // Re-creates the local player's record.
    void ResetLocalPlayer();

    // Makes a new local session for the request; the local peer owns both roles of it.
    bool CreateSession(const SSessionRequest& request);
    // Asks for player nPlayer (-1 every local player) to move to the next session of the request.
    bool Next(int32_t nPlayer, const SSessionRequest& request);
    // Asks the owner of the wanted session to take the local peer in.
    void Join();
    // Every local player moves to the session of the pending record; the record is then cleared.
    bool Next(uint8_t nSession, const SNextSessionRecord& record);
    // The pending next-session record (owner 255 when none).
    const SNextSessionRecord& GetNextSessionRecord() const { return m_NextSession; }
    void SetNextSessionRecord(const SNextSessionRecord& record) { m_NextSession = record; }
    // The local peer leaves the session it is in (the quit of an online game).
    void Leave();
    // True while the local peer's wanted session differs from the one it is in.
    bool IsJoinNeeded() const { return m_bJoinNeeded; }
    const SSessionName& GetLocalSession() const { return m_LocalSession; }
    // Present and future records of a local player (0..3); null outside the range or when unset.
    const SPlayerRecord* FindPresentPlayer(int32_t nPlayer) const;
    const SPlayerRecord* FindFuturePlayer(int32_t nPlayer) const;
    void SetPresentPlayer(int32_t nPlayer, const SPlayerRecord& record);
    void SetFuturePlayer(int32_t nPlayer, const SPlayerRecord& record);
    // The peer owning role nRole (0 host, 1 dispatch, 2 gameplay validator) of the local session; -1
    // outside the range or when nobody holds it.
    int32_t GetRoleOwner(int32_t nRole) const;
    // A change of the local session's holder tells the session listener.
    void SetRoleOwner(int32_t nRole, int32_t nOwner);
    // True offline (the local peer id is 254 or 255: it holds every role) or when the local peer holds it.
    bool LocalPlayerHasRole(int32_t nRole) const;
    // The owner id of the role's holder as the entity layer names peers: the local peer offline, 254 when
    // nobody holds the role.
    uint8_t GetRolePeer(int32_t nRole) const;

    // The other peers of the local session: a peer's slot and channel are its owner id (0..30). A peer
    // that comes tells the session listener once present, one that goes while still present.
    void SetPeerPresent(uint8_t nPeer, bool bPresent);
    bool IsPeerPresent(uint8_t nPeer) const { return nPeer < kPeerSlots && (m_nPresentPeers >> nPeer) & 1u; }
    // Bit i set for each present peer slot i.
    uint32_t GetPresentPeersMask() const { return m_nPresentPeers; }
    // Bit c set for the channel (peer slot) of each present peer, as the connection places them.
    uint32_t GetPresentChannelsMask() const;
    // The platform user and web account of a present peer, as its join gave them; forgotten when it goes.
    void SetPeerAccounts(uint8_t nPeer, uint64_t nSteamId, uint64_t nWebId);
    uint64_t GetPeerSteamId(uint8_t nPeer) const { return IsPeerPresent(nPeer) ? m_aPeerSteamIds[nPeer] : 0; }
    uint64_t GetPeerWebId(uint8_t nPeer) const { return IsPeerPresent(nPeer) ? m_aPeerWebIds[nPeer] : 0; }
    // Sets the local session's number (0: no network session); the session record's first byte.
    void SetLocalSessionNumber(int32_t nNumber) { m_LocalSession.nNumber = nNumber; }
    // The local session's status as the session list shows it to others; a new session starts open (0).
    static constexpr int32_t kSessionOpen = 0;
    static constexpr int32_t kSessionClosed = 2; // its quest is over: nobody joins any more
    void SetLocalSessionStatus(int32_t nStatus) { m_nLocalStatus = nStatus; }
    int32_t GetLocalSessionStatus() const { return m_nLocalStatus; }
    void SetJoinNeeded(bool bNeeded) { m_bJoinNeeded = bNeeded; }
    // The raid the local session plays (-1 none); the menu level's load hands it the current raid.
    int32_t GetRaid() const { return m_nRaid; }
    void SetRaid(int32_t nRaid) { m_nRaid = nRaid; }

    // What the tables were asked (main thread).
    int m_nResetLocalPlayerCalls = 0;
    int m_nCreateCalls = 0;
    int m_nNextCalls = 0;
    int m_nJoinCalls = 0;
    int m_nLeaveCalls = 0;
    int32_t m_nLastNextPlayer = 0;
    SSessionRequest m_LastRequest;

    static CNetworkSessions& Get();
    // The listener told of the local session's changes (not owned); null: nobody. Returns the previous one.
    static ISessionListener* SetListener(ISessionListener* pListener);

private:
    SSessionName m_LocalSession;
    int32_t m_aRoleOwners[kRoles] = {-1, -1, -1};
    uint32_t m_nPresentPeers = 0;
    uint64_t m_aPeerSteamIds[kPeerSlots] = {};
    uint64_t m_aPeerWebIds[kPeerSlots] = {};
    SPlayerRecord m_aPresent[kPlayers] = {};
    SPlayerRecord m_aFuture[kPlayers] = {};
    bool m_aHasPresent[kPlayers] = {};
    bool m_aHasFuture[kPlayers] = {};
    bool m_bJoinNeeded = false;
    int32_t m_nRaid = -1;
    int32_t m_nLocalStatus = kSessionOpen;
    SNextSessionRecord m_NextSession;
};

// The lobby controller of the match-making service (main thread).
class CLobbyController
{
public:
    void Restart();
    int m_nRestartCalls = 0;
    // What the match-making answers left: the result of the last lobby creation (2 made, 4 refused, 0
    // none yet), the updates seen since the last join answer, and whether a join was answered.
    int32_t m_nResultState = 0;
    int32_t m_nJoinCounter = 0;
    uint8_t m_bLobbyAnswer = 0;
    static CLobbyController& Get();
};

} // namespace Network

namespace MatchMaking
{
// The match-making room the local peer is in, if any.
class Room
{
public:
    uint64_t m_nLobbyId = 0;
    int32_t m_nPeers = 0; // the other peers in the room
    // The room of the running session; null when there is none.
    static Room* GetSession();
    // Enters (a non-zero lobby) or leaves (0) the room.
    static void SetSession(uint64_t nLobbyId);
};
} // namespace MatchMaking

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
