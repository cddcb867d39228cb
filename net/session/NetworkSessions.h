#pragma once
// Network::CNetworkSessions: where every player of the network game is and where it goes, the session
// numbers, and the three roles (HOST for the whole game; DISPATCH and GAMEPLAY_VALIDATOR per session).
// Every peer keeps the same tables; the HOST changes them and sends them on, the other peers ask it by
// message. Beside them, what the start-up and the session flow ask of the local session (the host
// record, the local players' records) and the peers the connection reports present.
//
// Main thread only (or the loading thread standing in for it during a level load).
#include <cstdint>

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

// What a session plays: the level (quest id; the default quest is the camp), the raid level, the
// players it admits (-1 no limit: the camp) and the checksum of the game data files. 24 bytes on the wire.
struct SSessionParams
{
    int32_t nQuestId = 0;
    int32_t nRaidLevel = 0;
    int32_t nMaxPlayers = 4;
    uint64_t nDataChecksum = 0;
};

// One session: its number (1..32; 0 a player in transit; -1 empty), a random id drawn when it is made,
// its status (0 open, 1 refused because full, 2 finished, 3 initial) and what it plays. 40 bytes on the
// wire.
struct SSessionInfo
{
    static constexpr int32_t kOpen = 0;
    static constexpr int32_t kFull = 1;
    static constexpr int32_t kFinished = 2;
    static constexpr int32_t kInitial = 3;
    int8_t nSession = -1;
    uint32_t nSessionId = 0;
    int32_t nStatus = kInitial;
    SSessionParams params;
};

// A player's record in the session tables: the session it is in (present) or goes to (future), its roles
// (bit r: role r), its owner id (254 an empty record) and the order in which it entered the session
// (lower is older). 48 bytes on the wire.
struct SSessionPlayer
{
    SSessionInfo info;
    uint8_t nRoles = 0;
    uint8_t nOwner = 254;
    uint32_t nConnectNumber = 0;
    bool IsEmpty() const { return nOwner == 254; }
};

// A request for the next session that waits for the HOST's answer.
struct SPendingSessionRequest
{
    SSessionParams params{0, -1, 4, 0};
    uint8_t nHint = 254;
    uint8_t nHostOwner = 254;
};

class INetworkBufferIn;
class INetworkBufferOut;

// What the game is told of the local session's changes: a peer joins or leaves it, its roles change
// hands. The game installs it; main thread.
class ISessionListener
{
public:
    virtual ~ISessionListener() = default;
    virtual void OnPeerJoined(uint8_t nPeer) = 0;
    virtual void OnPeerLeft(uint8_t nPeer) = 0;
    virtual void OnRolesChanged() = 0;
    // Another peer's player entered the local player's session (the tables placed it there, after its
    // game loaded the session's level): what this peer simulates is owed to it anew.
    virtual void OnPlayerEnteredSession(uint8_t nPeer) = 0;
    // Another peer's player left the local player's session (its peer may stay connected): nothing this
    // peer simulates is owed to it any more.
    virtual void OnPlayerLeftSession(uint8_t nPeer) = 0;
};

// What a finished session gives the players who played it together (the game's statistic and
// achievement), and how many local players the game's session manager counts. Installed by the game;
// main thread.
class ISessionRewards
{
public:
    virtual ~ISessionRewards() = default;
    virtual int32_t CountLocalPlayers() const = 0;
    virtual void RewardFinishedSession() = 0;
};

class CNetworkSessions
{
public:
    static constexpr int kRoles = 3;   // 0 host, 1 dispatch, 2 gameplay validator
    static constexpr int kPeerSlots = 31;
    static constexpr int kPlayers = 4; // local players

    // The host record; null until the layer has stepped with the local session open.
    const SHostRecord* GetHostRecord() const;
    // Re-creates the local player's record: in a network game with a next session, in transit to it
    // (session 0, the next roles; the current session number 0) and a join needed. Sets the joined
    // flag that Update returns until the join.
    void ResetLocalPlayer();

    // Makes a new local session for the request; the local peer owns both roles of it. In a network game
    // (the connection gave the local peer an owner id) the session tables' HOST makes it.
    bool CreateSession(const SSessionRequest& request);
    // Asks for player nPlayer (-1 or 255 every local player) to move to the next session of the request;
    // in a network game the session of that quest the HOST names (the camp: the HOST's camp session).
    static constexpr int32_t kAllLocalPlayers = 255;
    bool Next(int32_t nPlayer, const SSessionRequest& request);
    // Enters the wanted session; in a network game the HOST places the local player in it.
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
    // A session closed because its quest is over is finished for everybody in it (SetSessionStatus).
    void SetLocalSessionStatus(int32_t nStatus);
    int32_t GetLocalSessionStatus() const { return m_nLocalStatus; }
    void SetJoinNeeded(bool bNeeded) { m_bJoinNeeded = bNeeded; }
    // The raid the local session plays (-1 none); the menu level's load hands it the current raid.
    int32_t GetRaid() const { return m_nRaid; }
    void SetRaid(int32_t nRaid) { m_nRaid = nRaid; }


    // ---- The session tables every peer keeps. The HOST alone changes them (on its own players' moves and
    // on the requests the other peers send it) and sends them to everybody in an Update; a record keeps
    // its index in the applied, present and future tables. ----
    static constexpr int kRecords = 32;
    static constexpr uint8_t kEmptyOwner = 254;
    static constexpr int32_t kSessionNumbers = 32; // session numbers 1..32
    static constexpr int32_t kMaxKnownSessions = 64;
    static constexpr uint8_t kHintAnySession = 255; // any session playing the same quest
    static constexpr uint8_t kHintNewSession = 254;
    enum ERole : int32_t
    {
        e_RoleHost = 0,
        e_RoleDispatch = 1,
        e_RoleGameplayValidator = 2,
    };
    enum EMessage : int32_t
    {
        e_MsgNextAsk = 0,
        e_MsgNext = 1,
        e_MsgJoin = 2,
        e_MsgLeave = 3,
        e_MsgUpdate = 4,
        e_MsgChangeSessionStatus = 5,
        e_MsgChangeSessionLevel = 6,
        e_MsgCount = 7,
        e_MsgNone = 7,
    };

    CNetworkSessions();
    // Every record empty, every sent mask full, no next session, nothing pending.
    void ResetTables();

    const SSessionPlayer& GetAppliedRecord(int32_t nIndex) const { return m_aApplied[ClampRecord(nIndex)]; }
    const SSessionPlayer& GetPresentRecord(int32_t nIndex) const { return m_aPresentTable[ClampRecord(nIndex)]; }
    const SSessionPlayer& GetFutureRecord(int32_t nIndex) const { return m_aFutureTable[ClampRecord(nIndex)]; }
    uint32_t GetSentMask(int32_t nIndex) const { return m_anSentMasks[ClampRecord(nIndex)]; }
    // The record of an owner id; null (index -1) when it has none.
    const SSessionPlayer* FindPresentRecord(uint8_t nOwner) const;
    const SSessionPlayer* FindFutureRecord(uint8_t nOwner) const;
    int32_t FindPresentIndex(uint8_t nOwner) const;
    // The role's owner as the future table gives it: HOST the first record holding it, DISPATCH and
    // GAMEPLAY_VALIDATOR the first holding it in the local player's future session; 254 when none, when
    // the local peer id is 254 or when the local player has no record.
    uint8_t GetTableRoleOwner(int32_t nRole) const;
    // The owner of the first present record holding the role, 254 when none.
    uint8_t GetPresentRoleOwner(int32_t nRole) const;
    // True once the tables hold a record (a network game runs); the role queries then follow them.
    bool HasTableRecords() const;
    // Owner ids of the non-empty present records (index order), of the future records playing a quest
    // or in a session; at most nMax; the count is returned.
    int32_t GetPresentOwners(uint8_t* pOwners, int32_t nMax) const;
    int32_t GetFutureOwnersWithQuest(uint8_t* pOwners, int32_t nMax, int32_t nQuestId) const;
    int32_t GetFutureOwnersInSession(uint8_t* pOwners, int32_t nMax, int32_t nSession) const;
    // Non-empty future records in the session; non-empty present records whose future session is it.
    int32_t CountPlayersInSession(int32_t nSession) const;
    int32_t CountSessionPlayers(int32_t nSession) const;
    // Bit (peer slot) set for every other player whose present session is the local player's.
    uint32_t GetSessionPeerMask() const;
    uint32_t GetLocalConnectNumber() const;
    // True when the owner's present session number is 0 (between two sessions, loading).
    bool IsPlayerInTransit(uint8_t nOwner) const;
    const SSessionInfo& GetNextSession() const { return m_NextSessionInfo; }
    uint8_t GetNextRoles() const { return m_nNextRoles; }
    const SPendingSessionRequest& GetPendingRequest() const { return m_Pending; }
    bool IsTableHost() const { return m_bIsHost; }
    // The sessions seen so far (at most 64): number and id.
    void AddKnownSession(const SSessionInfo& info);
    bool IsKnownSession(const SSessionInfo& info) const;
    void PruneKnownSessions();
    int32_t GetKnownSessionCount() const { return m_nKnownSessions; }

    // The present index of the owner, a record made for it in the current quest when it has none; -1
    // for an owner id that names no player (32 and above) or when every record is taken.
    int32_t EnsurePresentRecord(uint8_t nOwner);
    // The lowest session number (1..32) no record uses; -1 (logged) when none is free.
    int32_t GetFreeSession() const;
    // The session a request goes to: hint 255 the highest-numbered session playing the quest, 254 a new
    // one, else the session of the player the hint names (a new one when that player goes to the camp).
    SSessionInfo FindSession(uint8_t nHint, const SSessionParams& params);
    // True when the session already holds its maximum of players, the asker not counted.
    bool CheckSessionFull(const SSessionInfo& info, uint8_t nAsker) const;
    uint32_t NextConnectNumber(int32_t nIndex, int32_t nSession) const;
    void AddRole(int32_t nIndex, int32_t nRole);
    // HOST to the oldest camp player when the holder left the camp; DISPATCH and GAMEPLAY_VALIDATOR to
    // each session's oldest player.
    void AssignRoles();
    // The HOST (or every peer while the present table has no HOST) assigns the roles and sends the tables.
    void UpdateRoles();
    // The HOST places a player in a session (its own join, or a Join it received).
    void AddPlayer(uint8_t nOwner, const SSessionInfo& info);
    // A player lost by the connection leaves the tables (owner ids 128..255 ignored).
    void HasLeft(uint8_t nOwner);
    void RenameOwner(uint8_t nOld, uint8_t nNew);
    // The HOST's own session when the network game starts: a new session of the current quest with the
    // local player in it.
    void OpenHostSession(const SSessionParams& params);
    // A player the connection admitted: the HOST places it in its own session.
    void AdmitPlayer(uint8_t nOwner);

    // The requests a player sends the HOST (the HOST applies its own at once).
    void NextSession(uint8_t nHint, const SSessionParams& params);
    void JoinNextSession();
    void LeaveTables();
    // Status 2 (finished) also rewards the local players who played the session together: not in the
    // camp, with another player in the session or two local players.
    void SetSessionStatus(int32_t nStatus);
    // What the local player's session plays, with its level changed (the camp's level in the camp): the
    // HOST writes it into every record of the session at once, another player asks the HOST, which takes
    // only a level in 1..100 for the session's own quest from it.
    void SetSessionLevel(const SSessionParams& params);
    static constexpr int32_t kMinSessionLevel = 1;
    static constexpr int32_t kMaxSessionLevel = 100;
    // The local player's present record; null while the tables hold none (offline).
    const SSessionPlayer* FindLocalPresentRecord() const { return FindPresentRecord(LocalOwner()); }
    // The per-frame step: applies the changes held back while the local player was in transit. Returns
    // the joined flag.
    bool Update();

    // The session messages as they arrive from a peer slot, and as they are written for one.
    void ReadMessage(INetworkBufferIn& in, uint32_t nSlot);
    void WriteMessage(INetworkBufferOut& out, uint32_t nSlot);
    // How messages leave (installed by tests; null: the sessions' network object).
    using MessageSender = void (*)(CNetworkSessions& sessions, uint32_t nSlotMask);
    static void SetMessageSender(MessageSender pSender);
    // Registers the sessions' network object (owner 254, no session), as the connection's reset does.
    static void RegisterNetworkObject();
    // The camp's quest id (the default quest; the shell sets it at start-up).
    static void SetCampQuestId(int32_t nQuestId);
    static int32_t GetCampQuestId();
    // Told when the local player becomes HOST (true) or stops being it (false); installed by the game.
    using HostChangeHandler = void (*)(bool bBecameHost);
    static void SetHostChangeHandler(HostChangeHandler pHandler);
    // The finished-session reward (not owned; null: none). Returns the previous one.
    static ISessionRewards* SetRewards(ISessionRewards* pRewards);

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

    void ClearTables();
    // True for the game's tables once the connection gave the local peer an owner id.
    bool InNetworkGame() const;
    static SSessionParams ToSessionParams(const SSessionRequest& request);
    void MarkLocalPlayersMoving(int32_t nPlayer);
    static int32_t ClampRecord(int32_t nIndex) { return nIndex >= 0 && nIndex < kRecords ? nIndex : 0; }
    uint8_t LocalOwner() const;
    int32_t LocalPresentIndex() const;
    void EmptyRecord(int32_t nIndex);
    void ClearSentBit(int32_t nIndex);
    void SendMessage(int32_t nMessage, uint32_t nSlotMask);
    void SendToHost(int32_t nMessage);
    void SendToAll(int32_t nMessage);
    void SendToOwner(uint8_t nOwner, int32_t nMessage);
    bool ReadInfo(INetworkBufferIn& in, SSessionInfo* pInfo) const;
    bool ReadParams(INetworkBufferIn& in, SSessionParams* pParams) const;
    bool ReadPlayer(INetworkBufferIn& in, SSessionPlayer* pPlayer) const;
    static void WriteInfo(INetworkBufferOut& out, const SSessionInfo& info);
    static void WriteParams(INetworkBufferOut& out, const SSessionParams& params);
    static void WritePlayer(INetworkBufferOut& out, const SSessionPlayer& player);
    // A request that changes the tables is applied only by the HOST (or while no HOST is known).
    bool AcceptsRequest(const char* pName, uint8_t nSender) const;
    // A change of a session's status or level is taken only from a player whose present record is in it.
    bool PlaysSession(uint8_t nOwner, int32_t nSession) const;
    void ApplyStatus(int32_t nSession, int32_t nStatus);
    void RewardFinishedSession() const;
    void ApplyLevel(int32_t nSession, const SSessionParams& params);
    void RemoveRecordOf(uint8_t nOwner);
    // After an Update was read or written: the changes acted upon, the HOST changes noted.
    void OnTablesChanged();
    void ApplySessionChanges();
    // Tells the game's listener of another peer's player entering the local session (the process's
    // own tables only).
    void NotifyPlayerEnteredSession(uint8_t nOwner);
    void NotifyPlayerLeftSession(uint8_t nOwner);
    void CheckHostChange(int32_t nIndex);
    // The role owners the queries answer follow the tables.
    void RefreshRoleOwners();

    SSessionPlayer m_aApplied[kRecords];
    SSessionPlayer m_aPresentTable[kRecords];
    SSessionPlayer m_aFutureTable[kRecords];
    uint32_t m_anSentMasks[kRecords];
    uint8_t m_nNextHint = kHintNewSession;
    SSessionInfo m_NextSessionInfo;
    uint8_t m_nNextRoles = 0;
    bool m_bIsHost = false;
    SPendingSessionRequest m_Pending;
    SSessionParams m_CurrentParams{0, -1, -1, 0}; // what the local player plays (a new record's quest)
    bool m_bJoined = false;
    bool m_bApplyPending = false;
    // The message being written and its fields.
    int32_t m_nOutgoing = e_MsgNone;
    uint8_t m_nOutHint = kHintNewSession;
    SSessionParams m_OutParams;
    SSessionInfo m_OutInfo;
    uint8_t m_nOutRoles = 0;
    int32_t m_nOutSession = 0;
    int32_t m_nOutStatus = 0;
    struct SKnownSession
    {
        int8_t nSession = 0;
        uint32_t nSessionId = 0;
    };
    SKnownSession m_aKnownSessions[kMaxKnownSessions];
    int32_t m_nKnownSessions = 0;
};

} // namespace Network
