/*
 * Tracks the lobby the local player is in and the invitation to the next one. Every change of room
 * goes through SetRoom, which keeps the session record, member count, connection and presence in
 * step; the member events then adjust the count by one. Accepted invitations are kept both here
 * and in the network layer, and InitInviteJoin reads them back for the join.
 */
#include "net/lobby/RoomEvents.h"

#include "engine/foundation/debug/Log.h"
#include "net/object/NetworkLayer.h"

namespace Network
{
namespace
{
SInviteState s_Invite;                          // main thread
FInvitationAccepted s_pfnInvitationAccepted = nullptr; // main thread
} // namespace

Game& Game::Get()
{
    static Game s_Game; // main thread
    return s_Game;
}

// A null room means no lobby. The session is set before SyncPeers runs, because SyncPeers finds no
// record to write to until a session exists.
void Game::SetRoom(MatchMaking::Room::InternalInfoRoom* pRoom)
{
    m_pRoom = pRoom;
    m_bInRoom = pRoom != nullptr;
    // The running session's room record (what the shell reads of the lobby) follows the room held here.
    MatchMaking::Room::SetSession(pRoom ? pRoom->GetId() : 0);
    if (pRoom)
    {
        // A new room clears the status of the previous leave; a leftover 1 would make LeaveRoom
        // return without doing anything.
        m_nLeaveStatus = 0;
        m_nMembers = pRoom->GetNumMembers();
        SyncPeers();
        return;
    }
    m_nMembers = 0;
    if (m_pCloseConnection)
        m_pCloseConnection();
    m_Presence.Reset();
}

void Game::OnEnter(MatchMaking::Room::InternalInfoRoom& room)
{
    SetRoom(&room);
    if (m_bPresenceOn)
        m_Presence.Start(room.GetId(), {0, room.GetMemberLimit(), 100, 2});
}

// SetRoom(nullptr) closes the connection, so the links are dropped first, while it is still up.
void Game::OnLeft(MatchMaking::Room::InternalInfoRoom&)
{
    // Every peer link goes before the room is forgotten.
    if (m_pDisconnectAll)
        m_pDisconnectAll();
    SetRoom(nullptr);
}

void Game::SyncPeers()
{
    // The local player is not its own peer: 4 members give 3 peers, and 1 or 0 members give 0.
    if (MatchMaking::Room* pSession = MatchMaking::Room::GetSession())
        pSession->m_nPeers = m_nMembers > 1 ? m_nMembers - 1 : 0;
}

void Game::OnMemberEntered(MatchMaking::Room::InternalInfoRoom&, const MatchMaking::User::MemberInfoSteam&)
{
    ++m_nMembers;
    SyncPeers();
}

void Game::OnMemberLeft(MatchMaking::Room::InternalInfoRoom&, const MatchMaking::User::MemberInfoSteam&)
{
    --m_nMembers;
    SyncPeers();
}

void Game::OnRemoved(MatchMaking::Room::InternalInfoRoom&)
{
    SetRoom(nullptr);
}

void Game::LeaveRoom()
{
    // Status 1 stands for a leave in progress. Leave gets the address of the member, which stays
    // valid because the Game object is static.
    if (!m_pRoom || m_nLeaveStatus == 1)
        return;
    MatchMaking::Room::Leave(m_pRoom->GetId(), &m_nLeaveStatus);
}

void Game::Update()
{
    m_Presence.Update();
}

const SInviteState& GetInviteState()
{
    return s_Invite;
}

void SetPresenceState(int32_t nState)
{
    s_Invite.nPresenceState = nState;
}

void AddInviteCounter(int32_t n)
{
    s_Invite.nCounter += n;
}

void SetInviteCounter(int32_t n)
{
    s_Invite.nCounter = n;
}

void SetPlatformEventsSeen()
{
    s_Invite.bPlatformEventsSeen = 1;
}

bool InitInviteJoin(SInviteJoin& join)
{
    join.nState = 0;
    uint64_t nLobby = 0;
    int32_t nKind = 0;
    // The invitation stored in the network layer wins; without one the lobby of the last accepted
    // request is used, which is 0 after ClearJoinRequest.
    join.nLobbyId = GetStoredLobbyInvite(nLobby, nKind) ? nLobby : s_Invite.nLobbyId;
    join.nVersion = kInviteJoinVersion;
    return true;
}

void ClearJoinRequest()
{
    s_Invite.nLobbyId = 0;
    s_Invite.nLobbyFlag = 0;
    s_Invite.nJoinPending = 0;
}

void OnJoinRequest(bool bHasData, uint64_t nLobbyId)
{
    if (!bHasData)
    {
        LogPrintf("invite::EventManager::OnJoinRequest failled: 0x%08X\n", kJoinRequestMissing);
        return;
    }
    s_Invite.nLobbyId = nLobbyId;
    s_Invite.nLobbyFlag = 0;
    s_Invite.nJoinPending = 1;
    SetInviteLobby(nLobbyId, 0);
    StoreLobbyInvite(nLobbyId, kInviteJoinVersion);
    LogPrintf("Invitation to lobby %llu accepted\n", static_cast<unsigned long long>(nLobbyId));
    // Called last, so that the handler already finds the lobby, the pending flag and the stored
    // invitation in place.
    if (s_pfnInvitationAccepted)
        s_pfnInvitationAccepted();
}

FInvitationAccepted SetInvitationAcceptedHandler(FInvitationAccepted pfnHandler)
{
    FInvitationAccepted pfnPrevious = s_pfnInvitationAccepted;
    s_pfnInvitationAccepted = pfnHandler;
    return pfnPrevious;
}

} // namespace Network
