#pragma once
// Network::Game: the game's receiver of lobby events. It remembers the lobby the local player is in, keeps
// the lobby's presence (started on entering, updated each frame, reset on leaving) and drops every peer
// link when the lobby is left. The invitation state (the lobby to join, the pending join,
// the platform's presence and invitation counter) sits beside it. Main thread only (lobby callbacks run
// from the callback pump of the main loop).
#include <cstdint>

#include "net/lobby/MatchMaking.h"

namespace Network
{

class Game final : public MatchMaking::Room::EventManager
{
public:
    static Game& Get();

    void OnEnter(MatchMaking::Room::InternalInfoRoom& room) override;
    void OnLeft(MatchMaking::Room::InternalInfoRoom& room) override;
    void OnMemberEntered(MatchMaking::Room::InternalInfoRoom& room, const MatchMaking::User::MemberInfoSteam&) override;
    void OnMemberLeft(MatchMaking::Room::InternalInfoRoom& room, const MatchMaking::User::MemberInfoSteam&) override;
    void OnRemoved(MatchMaking::Room::InternalInfoRoom& room) override;
    void SetRemovedFlag() { m_bRemoved = true; }

    bool IsInRoom() const { return m_bInRoom; }
    // A reserved flag that stays 0: the work it guards is skipped.
    uint8_t GetReservedFlag() const { return 0; }
    // Leaves the current lobby unless a leave is already running; the room is forgotten at OnLeft.
    void LeaveRoom();
    void Update();

    const MatchMaking::Room::InternalInfoRoom* GetRoom() const { return m_pRoom; }
    int32_t GetMemberCount() const { return m_nMembers; }
    bool IsRemoved() const { return m_bRemoved; }
    // The lobby's presence starts when a lobby is entered while presence is on (on by default).
    void SetPresenceOn(bool bOn) { m_bPresenceOn = bOn; }
    const MatchMaking::RoomPresence& GetPresence() const { return m_Presence; }

    // The connection's drop of every link and its close (the shell installs them; none: nothing).
    void (*m_pDisconnectAll)() = nullptr;
    void (*m_pCloseConnection)() = nullptr;

private:
    void SetRoom(MatchMaking::Room::InternalInfoRoom* pRoom);
    // The session's room record counts the other members as its peers.
    void SyncPeers();

    bool m_bRemoved = false;
    bool m_bInRoom = false;
    MatchMaking::Room::InternalInfoRoom* m_pRoom = nullptr;
    int32_t m_nLeaveStatus = 0;
    int32_t m_nMembers = 0;
    bool m_bPresenceOn = true;
    MatchMaking::RoomPresence m_Presence;
};

// The invitation state the application shell reads.
struct SInviteState
{
    uint64_t nLobbyId = 0;
    int32_t nLobbyFlag = 0;
    int32_t nJoinPending = 0;
    int32_t nPresenceState = 2; // 2 on, 4 off
    int32_t nCounter = 0;
    int32_t bPlatformEventsSeen = 0;
};
const SInviteState& GetInviteState();
// The invitation was acted upon (or is dropped): no join is pending any more.
void ClearJoinRequest();
void SetPresenceState(int32_t nState);
void AddInviteCounter(int32_t n);
void SetInviteCounter(int32_t n);
void SetPlatformEventsSeen();

// The join record handed to the application shell.
struct SInviteJoin
{
    int32_t nState = 0;
    uint64_t nLobbyId = 0;
    int32_t nVersion = 0;
};
bool InitInviteJoin(SInviteJoin& join);
constexpr int32_t kInviteJoinVersion = 21;

// A friend's invitation accepted in the overlay: without data it is reported and ignored; otherwise the
// lobby becomes the one to join (flag 0), the join is pending (stored as the game's invitation, of this
// game's version) and the game is told through the handler the application installs.
void OnJoinRequest(bool bHasData, uint64_t nLobbyId);
constexpr uint32_t kJoinRequestMissing = 0x80001;
// Run on the main thread once an accepted invitation is stored; returns the handler it replaces.
using FInvitationAccepted = void (*)();
FInvitationAccepted SetInvitationAcceptedHandler(FInvitationAccepted pfnHandler);

} // namespace Network
