#pragma once
// The Steam client as the game sees it. There is no Steam client on this platform: by default the client
// is "not running" (SteamApiInit logs it and answers false, and every caller takes its no-Steam path).
// A loopback back-end stands in for it when configured before SteamApiInit (SteamConfigureLoopback): the
// local user is the given 64-bit id and peer-to-peer packets travel through the project's hub
// (tools/steam_hub) over a TCP connection on the loopback address. Callbacks run only inside
// SteamApiRunCallbacks, on the thread that calls it (the main thread).
//
// Threads: a "SteamHubReader" thread reads the hub's frames into locked queues; every other operation
// runs on the caller's thread. Sends may come from the network buffers' threads (under the send lock).
#include <cstdint>
#include <vector>

// Peer-to-peer send kinds.
enum ESteamP2PSend : int32_t
{
    e_SteamP2PUnreliable = 0,
    e_SteamP2PUnreliableNoDelay = 1,
    e_SteamP2PReliable = 2,
};

constexpr uint32_t kSteamP2PChannels = 2;
constexpr uint32_t kSteamP2PMaxPacket = 1024 * 1024; // larger sends are refused

// Chooses the loopback back-end: the hub's dotted IPv4 address and port, and the local user's id (not
// 0). Before SteamApiInit; false (logged) for a bad address or id.
bool SteamConfigureLoopback(const char* pHubAddress, uint16_t nHubPort, uint64_t nUserId);
// Tries to reach the Steam client; false when it is not running (logged).
bool SteamApiInit();
bool SteamApiIsRunning();
// Runs the pending callbacks (session requests, failed connections).
void SteamApiRunCallbacks();
// Releases the client (the hub connection and its thread).
void SteamApiShutdown();
// True when the client's own music player exists; its playback status below.
bool SteamMusicAvailable();
// 1 while the client's music player plays, else 0.
int SteamMusicPlaybackStatus();
// The client's language name; null when the client is absent.
const char* SteamCurrentGameLanguage();
// The signed-in user's persona name. Without the client it is the system login name of the user running
// the game (empty when the system has none); at most 64 characters, main thread.
const char* SteamPersonaName();
// The local user's id; 0 without the client.
uint64_t SteamLocalUserId();
// True when the client runs and its user is signed in to the servers (the loopback user always is).
bool SteamIsLoggedOn();
// When the user first bought the game, seconds since 1970. The loopback back-end keeps no purchase
// records: its user bought the game at 0, before any date; 0 as well without the client.
int64_t SteamEarliestPurchaseTime();
// The servers' clock, seconds since 1970 (the hub's clock over the loopback back-end; the system clock
// until the hub has told it).
int64_t SteamGetServerRealTime();
// Sets the hub's clock for every user (tests); false when no hub is reached.
bool SteamSetHubClock(int64_t nSeconds);

// ---- User authentication ----
// Asks for an authentication session ticket: its bytes (at most nCapacity) and size are written at once;
// the answer (GetAuthSessionTicketResponse_t: 1 OK, another value a failure) comes through the handler
// inside SteamApiRunCallbacks. False when no client runs. The loopback user's ticket is its id and a
// serial number, little-endian, 16 bytes.
bool SteamRequestAuthTicket(uint8_t* pBuffer, uint32_t nCapacity, uint32_t* pSize);
using FSteamTicketCallback = void (*)(void* pContext, int32_t nResult);
void SteamRegisterAuthTicketResponse(FSteamTicketCallback pfn, void* pContext);

// ---- Networking (peer-to-peer) ----
// Sends a packet to a user on a channel (0 or 1); false when the connection to that user is broken (or
// no client runs). Sending to a user accepts the session with that user.
bool SteamSendP2PPacket(uint64_t nUser, const void* pData, uint32_t nLength, int32_t nSendKind, uint32_t nChannel);
// The size of the channel's next packet from a user whose session is accepted; false when none.
bool SteamIsP2PPacketAvailable(uint32_t* pSize, uint32_t nChannel);
// Reads that packet (cut to nSize), its sender and the bytes read; false when none.
bool SteamReadP2PPacket(void* pBuffer, uint32_t nSize, uint32_t* pRead, uint64_t* pSender, uint32_t nChannel);
// Releases the packets a user sent before its session was accepted.
bool SteamAcceptP2PSessionWithUser(uint64_t nUser);
// Ends the session with a user and drops what it sent unanswered: its next packet is a new request.
bool SteamCloseP2PSessionWithUser(uint64_t nUser);

// ---- Callbacks ----
// A user whose session is not accepted sent a packet (P2PSessionRequest_t); a session failed
// (P2PSessionConnectFail_t). One handler of each kind with its context; null removes it.
using FSteamSessionCallback = void (*)(void* pContext, uint64_t nUser);
void SteamRegisterSessionRequest(FSteamSessionCallback pfn, void* pContext);
void SteamRegisterSessionConnectFail(FSteamSessionCallback pfn, void* pContext);

// ---- Friends (personas) ----
// Another user's persona name as the hub told it: false (pOut empty) while it is not known.
bool SteamGetFriendPersonaName(uint64_t nUser, char* pOut, uint32_t nSize);
// True while that user's name is still being fetched (RequestUserInformation, name only).
bool SteamRequestUserInformation(uint64_t nUser);
// The loopback user's persona name from now on, told to every user of the hub (64 characters at most).
bool SteamSetPersonaName(const char* pName);
// Records the user in the loopback user's recent players (SetPlayedWith); false when no client runs or for
// user 0 or the loopback user itself.
bool SteamSetPlayedWith(uint64_t nUser);
// Asks the hub for the loopback user's recent players; SteamGetPlayedWith answers once they arrived.
bool SteamRequestPlayedWith();
// The recent players of the last request, the most recent last; false while the answer is still awaited.
bool SteamGetPlayedWith(std::vector<uint64_t>* pOut);

// ---- Matchmaking (lobbies) ----
// A lobby's members, limit, visibility and key/value data are copied to every member whenever they change
// (and to a searcher with its results); the queries below read that copy. Requests answer through the
// lobby handler inside SteamApiRunCallbacks with the call number they returned.
constexpr uint32_t kSteamLobbyKeyMax = 255;   // characters of a key
constexpr uint32_t kSteamLobbyValueMax = 8191; // characters of a value
constexpr uint32_t kSteamLobbyMaxMembers = 250;
constexpr uint32_t kSteamLobbyMaxResults = 50;
enum ESteamLobbyComparison : uint8_t
{
    e_SteamLobbyEqual = 0,
    e_SteamLobbyNotEqual = 1,
    e_SteamLobbyLess = 2,
    e_SteamLobbyLessOrEqual = 3,
    e_SteamLobbyGreater = 4,
    e_SteamLobbyGreaterOrEqual = 5,
};
// A numeric filter of a search: the lobby's value under the key, compared with nValue (the lobby's value
// on the left: "less" keeps lobbies whose value is below nValue).
struct SSteamLobbyFilter
{
    char sKey[64] = {};
    int32_t nValue = 0;
    uint8_t nComparison = e_SteamLobbyEqual;
};
enum ESteamLobbyEventKind : int32_t
{
    e_SteamLobbyCreated = 1, // LobbyCreated_t: nResult 1 OK, nLobby the new lobby (0 when refused)
    e_SteamLobbyEntered = 2, // LobbyEnter_t of a join request: nResult the response (1 success, 2 no such
                             // lobby, 4 full, 6 banned)
    e_SteamLobbyList = 3,    // LobbyMatchList_t: nCount lobbies, read with SteamGetLobbyByIndex
    e_SteamLobbyChat = 4,    // LobbyChatUpdate_t: nUser, nChange (1 entered, 2 left, 4 disconnected, 8 kicked,
                             // 16 banned)
    e_SteamLobbyJoinRequested = 5, // GameLobbyJoinRequested_t: nLobby the lobby, nUser the friend who invited
    e_SteamLobbyEnterNotice = 6,   // LobbyEnter_t as every lobby this user enters tells it, run right after
                                   // the create's (made) or the join's answer: nLobby, nResult the response
};
struct SSteamLobbyEvent
{
    int32_t nKind = 0;
    uint32_t nCall = 0; // the request's call number (0 for chat updates)
    uint64_t nLobby = 0;
    uint32_t nResult = 0;
    uint64_t nUser = 0;
    uint32_t nChange = 0;
    uint32_t nCount = 0;
    // The hub's message could not be read: a request's answer failed (the I/O failure of a call result),
    // an enter notice or a member change came without its data. Nothing else of the event is set.
    bool bNoData = false;
};
using FSteamLobbyCallback = void (*)(void* pContext, const SSteamLobbyEvent& event);
void SteamRegisterLobbyEvents(FSteamLobbyCallback pfn, void* pContext);
// Each returns the call number (0 when no client runs or the request is malformed).
uint32_t SteamCreateLobby(bool bPrivate, int32_t nMaxMembers);
uint32_t SteamJoinLobby(uint64_t nLobby);
uint32_t SteamRequestLobbyList(const SSteamLobbyFilter* pFilters, uint32_t nFilters, uint32_t nMaxResults);
void SteamLeaveLobby(uint64_t nLobby);
// The lobby's owner removes another member, kicked or banned (a banned user is refused at its next joins):
// every member and the removed user get the change (8 kicked, 16 banned). False when no client runs.
bool SteamRemoveLobbyMember(uint64_t nLobby, uint64_t nUser, bool bBan);
// Invites a user to a lobby this user is a member of: the hub hands the invited user a join request (the
// stand-in's invitation is accepted as it arrives). False when no client runs.
bool SteamInviteUserToLobby(uint64_t nLobby, uint64_t nUser);
// Only the lobby's owner sets its data; false when no client runs or the key or value is too long.
bool SteamSetLobbyData(uint64_t nLobby, const char* pKey, const char* pValue);
// The value under the key ("" when none or the lobby is unknown), cut to the buffer.
bool SteamGetLobbyData(uint64_t nLobby, const char* pKey, char* pOut, uint32_t nSize);
int32_t SteamGetLobbyDataCount(uint64_t nLobby);
int32_t SteamGetNumLobbyMembers(uint64_t nLobby);
uint64_t SteamGetLobbyMemberByIndex(uint64_t nLobby, int32_t nIndex);
uint64_t SteamGetLobbyOwner(uint64_t nLobby);
int32_t SteamGetLobbyMemberLimit(uint64_t nLobby);
// The i-th lobby of the last search's results (0 outside them).
uint64_t SteamGetLobbyByIndex(int32_t nIndex);

// ---- Hub frames (shared with tools/steam_hub) ----
// A frame: u32 length of what follows (kind and body), u8 kind, then the body; little-endian.
enum ESteamHubFrame : uint8_t
{
    e_HubHello = 1,        // client: u64 user
    e_HubSend = 2,         // client: u64 to, u8 channel, u8 reliable, payload
    e_HubDeliver = 3,      // hub: u64 from, u8 channel, payload
    e_HubUnreliableMode = 4, // client: u8 drop every n-th (0 none), u8 reorder pairs (0/1) for channel 1
    e_HubQuit = 5,           // client: the hub ends
    e_HubUserGone = 6,       // hub: u64 user whose connection to the hub ended
    e_HubClockSet = 7,       // client: i64 the server clock's seconds since 1970 from now on (tests)
    e_HubClock = 8,          // hub: i64 the server clock's seconds since 1970 (after hello and each set)
    e_HubLobbyCreate = 9,    // client: u32 call, u8 private, i32 member limit
    e_HubLobbyJoin = 10,     // client: u32 call, u64 lobby
    e_HubLobbyLeave = 11,    // client: u64 lobby
    e_HubLobbySetData = 12,  // client: u64 lobby, key, 0, value, 0 (the owner's only)
    e_HubLobbyList = 13,     // client: u32 call, u32 most results, u8 filters; each i32 value, u8 comparison, key, 0
    e_HubLobbyCall = 14,     // hub: u32 call, u64 lobby (0 none), u32 result (1 success)
    e_HubLobbyState = 15,    // hub: u64 lobby, u64 owner, i32 limit, u8 private, u16 members (u64 each),
                             //      u16 keys (key, 0, value, 0 each)
    e_HubLobbyChat = 16,     // hub: u64 lobby, u64 user, u32 change (1 entered, 2 left, 4 disconnected,
                             //      8 kicked, 16 banned)
    e_HubLobbyListResult = 17, // hub: u32 call, u32 count, the lobbies' u64 ids (their states come first)
    e_HubPersonaSet = 18,      // client: its persona name, 0 (after hello)
    e_HubPersona = 19,         // hub: u64 user, persona name, 0 (to everybody; the known ones after hello)
    // User statistics, achievements and leaderboards (platform/steam/SteamUserStats.h), kept by the hub per user.
    e_HubStatsRequest = 20,    // client: u32 call
    e_HubStatsValues = 21,     // hub: u32 call, u32 result, u8 schema set, u16 stats (name, 0, u8 kind,
                               //      4 value bytes), u16 achievements (name, 0, display name, 0, u8 achieved)
    e_HubStatsStore = 22,      // client: u32 call, u16 stats (name, 0, u8 kind, 4 value bytes), u16 names
                               //      of achievements unlocked (name, 0)
    e_HubStatsStored = 23,     // hub: u32 call, u32 result (1 stored; another value: nothing stored)
    e_HubStatsReset = 24,      // client: u8 achievements too
    e_HubStatsControl = 25,    // client (tests): u8 what; 0 the achievement schema: u16 n (name, 0,
                               //      display name, 0); 1 the next store's result: u32; 2 the next board
                               //      request's result: u32
    e_HubBoardFind = 26,       // client: u32 call, board name, 0
    e_HubBoardUpload = 27,     // client: u32 call, u64 board, u8 force, i32 score, u8 n, n x i32 details
    e_HubBoardDownload = 28,   // client: u32 call, u64 board, u8 mode (0 global, 1 user, 2 friends),
                               //      i32 first rank, i32 last rank (global)
    e_HubBoardResult = 29,     // hub: u32 call, u32 result (1 OK), u64 board, i32 entries of the board,
                               //      u8 changed, u32 n, each u64 user, i32 rank, i32 score, u8 m, m x i32
    e_HubAchievementProgress = 30, // client: u32 current, u32 target, achievement name, 0
    e_HubPlayedWith = 31,          // client: u64 user it played with (kept by the hub in its recent players)
    e_HubPlayedWithRequest = 32,   // client: its recent players asked for
    e_HubPlayedWithList = 33,      // hub: u16 n, n x u64 users, the most recent last
    e_HubLobbyInvite = 34,         // client: u64 lobby (the sender is its member), u64 user invited
    e_HubLobbyJoinRequested = 35,  // hub: u64 lobby, u64 the member who invited
    e_HubLobbyRemove = 36,         // client: u64 lobby, u64 member, u8 banned (the owner's only)
};
constexpr uint32_t kSteamPlayedWithMax = 100; // recent players the hub keeps per user
constexpr uint32_t kSteamHubFrameMax = kSteamP2PMaxPacket + 32; // longer frames end the connection
