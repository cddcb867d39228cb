/*
 * Moves the game between offline and online one step per frame and opens, joins and invites to
 * lobbies. Update reads the service state once, runs the step of the current mode, then pumps the
 * server search and the pending invite dialog. Both steps share m_nOnlineState, m_nSearchState and
 * the word from ServerListState; the online step waits for the search result that the pump writes.
 * StartOnline and Restart switch the mode, and the service itself changes in later Updates. Lobby
 * requests go to MatchMaking::Room, which reports progress through m_nRequestStatus.
 */
#include "net/lobby/LobbyController.h"

#include "engine/foundation/debug/Log.h"
#include "net/lobby/RoomEvents.h"
#include "platform/steam/SteamPC.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Network
{
namespace
{
CLobbyController::FShowInviteDialog s_pfnInviteDialog = nullptr; // main thread

// The game is in a room while the room events hold one (the session's room record follows them).
bool InRoom()
{
    // A slot that is still creating or joining also counts, since GetSession returns a slot that
    // is not free; going offline therefore waits for it too.
    return Game::Get().IsInRoom() || MatchMaking::Room::GetSession() != nullptr;
}
} // namespace

CLobbyController& CLobbyController::Get()
{
    static CLobbyController s_Controller; // main thread
    return s_Controller;
}

void CLobbyController::Reset()
{
    m_ServerSearch.CancelSearch();
    m_WorldSearch.CancelSearch();
    m_LobbySearch.CancelSearch();
    m_nRequestStatus = 0;
    m_nInviteLobby = 0;
    m_nSearchState = e_SearchIdle;
    m_nOnlineState = 0;
    m_nMode = e_ModeGoingOffline;
    m_bStarting = false;
    m_nRestartCalls = 0;
    m_nResultState = 0;
    m_nJoinCounter = 0;
    m_bLobbyAnswer = 0;
}

void CLobbyController::StartOnline()
{
    m_nMode = e_ModeGoingOnline;
    m_nSearchState = e_SearchStart;
    m_nOnlineState = 0;
    m_bStarting = true;
}

void CLobbyController::Restart()
{
    TraceCall("CLobbyController::Restart");
    ++m_nRestartCalls;
    // The lobby is left first: the way offline waits until the game is in no room.
    Game::Get().LeaveRoom();
    // m_nOnlineState is kept, because the offline step uses it to know how far to unwind.
    m_nMode = e_ModeGoingOffline;
}

int32_t CLobbyController::Update()
{
    // Read once before the step, so a GoOnline or GoOffline made in this frame reaches the
    // machines and the search pump in the next one.
    const int32_t nService = MatchMaking::GetMatchMaking().GetServiceState();
    if (m_nMode == e_ModeGoingOnline)
        StepGoingOnline(nService);
    else
        StepGoingOffline(nService);
    PumpSearches(nService);
    PumpInviteDialog();
    m_bStarting = false;
    return m_nSearchState;
}

// The usual way up is 0, 1, 3, 4, 5, 7. State 0 asks for the service, 1 waits until it is online,
// 3 asks for a server search, 4 waits for its result, and 5 turns the word 3 into ready. A service
// that is already online goes from 0 straight to 3. Failure ends in 8, an empty search in 9.
void CLobbyController::StepGoingOnline(int32_t nService)
{
    using MatchMaking::CMatchMaking;
    // Past state 2 the service has been online, so finding it merely signed in means that it
    // dropped.
    if (m_nOnlineState > 2 && nService == CMatchMaking::e_SignedIn)
    {
        Restart();
        return;
    }
    if (MatchMaking::GetMatchMakingAvailability() != 3)
        return;
    int32_t& nWord = MatchMaking::ServerListState();
    switch (m_nOnlineState)
    {
    case 0:
        if (nService == CMatchMaking::e_SignedIn)
        {
            MatchMaking::GetMatchMaking().GoOnline();
            m_nOnlineState = 1;
        }
        else if (nService == CMatchMaking::e_Online)
            m_nOnlineState = 3;
        break;
    case 1:
        if (nService == CMatchMaking::e_Online)
            m_nOnlineState = 3;
        else if (nService != CMatchMaking::e_GoingOnline)
            m_nOnlineState = 8;
        break;
    case 2:
        if (nService == CMatchMaking::e_SignedIn)
            m_nOnlineState = 0;
        break;
    case 3:
        // Asks again even if the pump already began a search in an earlier frame: state 4 must
        // judge a fresh result.
        m_nSearchState = e_SearchStart;
        m_nOnlineState = 4;
        break;
    case 4:
        if (m_nSearchState == e_SearchFound)
        {
            nWord = 3;
            m_nOnlineState = 5;
        }
        else if (m_nSearchState == e_SearchNothing)
            m_nOnlineState = 9;
        break;
    case 5: m_nOnlineState = nWord == 3 ? 7 : nWord == 0 ? 9 : m_nOnlineState; break;
    case 6: m_nOnlineState = nWord == 3 ? 9 : nWord == 0 ? 3 : m_nOnlineState; break;
    case 8: m_nSearchState = e_SearchFailed; break;
    case 9: m_nSearchState = e_SearchNothing; break;
    default: break;
    }
    // Repeats the end within the same frame, so Update returns the failure at once and not a frame
    // later.
    if (m_nOnlineState == 8)
        m_nSearchState = e_SearchFailed;
    else if (m_nOnlineState == 9)
        m_nSearchState = e_SearchNothing;
}

// From ready the way down is 7, 6, 3, 2, 0: 7 clears the word from 3 to 0, 6 sees the 0 and moves
// on, 3 cancels the searches and takes the service offline, 2 waits until it reports signed in.
void CLobbyController::StepGoingOffline(int32_t nService)
{
    using MatchMaking::CMatchMaking;
    if (m_nOnlineState > 2 && nService == CMatchMaking::e_SignedIn)
    {
        Restart();
        m_nOnlineState = 0;
        return;
    }
    // Nothing moves while a room is held, so the service does not go offline under a lobby.
    if (MatchMaking::GetMatchMakingAvailability() != 3 || InRoom())
        return;
    int32_t& nWord = MatchMaking::ServerListState();
    switch (m_nOnlineState)
    {
    case 1:
        if (nService == CMatchMaking::e_Online)
            m_nOnlineState = 3;
        break;
    case 2:
        if (nService == CMatchMaking::e_SignedIn)
            m_nOnlineState = 0;
        break;
    case 3:
        if (nService == CMatchMaking::e_SignedIn)
            m_nOnlineState = 0;
        else if (nService == CMatchMaking::e_Online)
        {
            m_ServerSearch.CancelSearch();
            m_WorldSearch.CancelSearch();
            m_LobbySearch.CancelSearch();
            MatchMaking::GetMatchMaking().GoOffline();
            m_nSearchState = e_SearchIdle;
            m_nOnlineState = 2;
        }
        break;
    case 4:
        // The running search is left to finish first; the pump serves both modes.
        if (m_nSearchState == e_SearchFound || m_nSearchState == e_SearchNothing)
            m_nOnlineState = 3;
        break;
    case 5: m_nOnlineState = nWord == 3 ? 7 : nWord == 0 ? 9 : m_nOnlineState; break;
    case 6: m_nOnlineState = nWord == 3 ? 9 : nWord == 0 ? 3 : m_nOnlineState; break;
    case 7:
        MatchMaking::Room::ClearSlotBusy(0);
        m_nRequestStatus = 0;
        if (nWord == 3)
            nWord = 0;
        m_nOnlineState = 6;
        break;
    case 8:
        m_nSearchState = e_SearchFound;
        m_nOnlineState = 0;
        break;
    case 9:
        m_nSearchState = e_SearchFound;
        m_nOnlineState = 3;
        break;
    default: break;
    }
}

void CLobbyController::PumpSearches(int32_t nService)
{
    if (nService != MatchMaking::CMatchMaking::e_Online)
        return;
    if (m_nSearchState == e_SearchStart)
    {
        m_ServerSearch.StartSearch();
        m_nSearchState = e_SearchServers;
    }
    else if (m_nSearchState == e_SearchServers && !m_ServerSearch.IsSearching())
        m_nSearchState = m_ServerSearch.GetResultCount() == 0 ? e_SearchNothing : e_SearchFound;
}

bool CLobbyController::CreateLobby(MatchMaking::Room::EventManager* pEvents, int32_t nValue)
{
    // Kept in a member for the property record to point at; Room::Create copies the bytes before
    // it returns. The lobby gets Int_0 = 21 and Bin_0 with these four bytes.
    m_nBinValue = nValue;
    const MatchMaking::SBinProperty bin{&m_nBinValue, sizeof(m_nBinValue)};
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = kLobbyMaxMembers;
    params.nFlags = kLobbyFlags;
    params.pEvents = pEvents;
    params.pInt = &m_nIntProperty;
    params.nInt = 1;
    params.pBin = &bin;
    params.nBin = 1;
    return MatchMaking::Room::Create(params, &m_nRequestStatus);
}

bool CLobbyController::JoinLobby(MatchMaking::Room::EventManager* pEvents, uint64_t nLobbyId)
{
    return MatchMaking::Room::Join(MatchMaking::Room::SJoinParams{nLobbyId, pEvents}, &m_nRequestStatus);
}

CLobbyController::FShowInviteDialog CLobbyController::SetInviteDialog(FShowInviteDialog pfnShow)
{
    return std::exchange(s_pfnInviteDialog, pfnShow);
}

bool CLobbyController::OpenInviteDialog()
{
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    if (!pRoom)
        return false;
    const uint64_t nLobby = pRoom->GetId();
    LogPrintf("Invite dialog for lobby %llu\n", static_cast<unsigned long long>(nLobby));
    if (SteamRequestPlayedWith())
    {
        m_nInviteLobby = nLobby;
        return true;
    }
    // No platform client to ask: the dialog opens with nobody to invite.
    LogPrintf("Invite dialog: the platform names no recent players\n");
    m_nInviteLobby = 0;
    if (s_pfnInviteDialog)
        s_pfnInviteDialog(nLobby, nullptr, 0);
    return true;
}

void CLobbyController::PumpInviteDialog()
{
    if (m_nInviteLobby == 0)
        return;
    std::vector<uint64_t> recent;
    // Until the list is there the pending id stays set and the next Update tries again.
    if (!SteamGetPlayedWith(&recent))
        return;
    // Cleared before the dialog runs, so the request is answered once and the dialog may open
    // another.
    const uint64_t nLobby = std::exchange(m_nInviteLobby, 0);
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    if (!pRoom || pRoom->GetId() != nLobby)
    {
        LogPrintf("Invite dialog: lobby %llu was left before its players came\n", static_cast<unsigned long long>(nLobby));
        return;
    }
    // The platform lists the most recent last; the dialog offers the most recent first, each user once.
    std::vector<uint64_t> users;
    const uint64_t nSelf = SteamLocalUserId();
    // With recent 5, 9, 5, 7 and this user 9 the result is 7, 5: read from the end, 9 dropped and
    // the second 5 skipped.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        if (*it != 0 && *it != nSelf && pRoom->FindMember(*it) < 0 &&
            std::find(users.begin(), users.end(), *it) == users.end())
            users.push_back(*it);
    LogPrintf("Invite dialog for lobby %llu: %zu players to invite\n", static_cast<unsigned long long>(nLobby),
              users.size());
    // The array is local: the dialog must copy the ids it wants to keep.
    if (s_pfnInviteDialog)
        s_pfnInviteDialog(nLobby, users.data(), static_cast<int32_t>(users.size()));
}

bool CLobbyController::InviteToLobby(uint64_t nUser)
{
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    if (!pRoom || nUser == 0)
        return false;
    LogPrintf("Invitation to lobby %llu sent to %llu\n", static_cast<unsigned long long>(pRoom->GetId()),
              static_cast<unsigned long long>(nUser));
    return SteamInviteUserToLobby(pRoom->GetId(), nUser);
}

} // namespace Network
