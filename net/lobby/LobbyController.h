#pragma once
// Network::CLobbyController: how the front end puts the game online and takes it offline again, whether
// it is ready to host or join, and the lobby of a hosted camp. Two small state machines (going online,
// going offline) drive the platform matchmaking service, and a search pump runs the server search that
// tells the game the service answers. The main loop calls Update once a frame. Main thread.
#include <cstdint>

#include "net/lobby/MatchMaking.h"

namespace Network
{

class CLobbyController
{
public:
    static constexpr int32_t kLobbyIntProperty = 21;
    static constexpr int32_t kLobbyMaxMembers = 32;
    static constexpr uint32_t kLobbyFlags = 1u << 0;
    static constexpr int32_t kOnlineReady = 7;
    enum EMode : int32_t
    {
        e_ModeGoingOnline = 0,
        e_ModeGoingOffline = 1,
    };
    // Search states: 0 start, 1 searching servers, 4 servers found, 6 idle, 7 and 8 the failed ends.
    enum ESearchState : int32_t
    {
        e_SearchStart = 0,
        e_SearchServers = 1,
        e_SearchFound = 4,
        e_SearchIdle = 6,
        e_SearchFailed = 7,
        e_SearchNothing = 8,
    };

    // One frame: the machine of the mode, then the search pump; returns the search state.
    int32_t Update();
    // Going online from state 0 again; until the next Update the state says nothing of this sign-in.
    void StartOnline();
    // StartOnline has been asked and no Update has run since: the online state is still the old one.
    bool IsStarting() const { return m_bStarting; }
    // Leaves the room and goes offline.
    void Restart();
    bool IsReady() const { return m_nOnlineState == kOnlineReady; }
    int32_t GetSearchState() const { return m_nSearchState; }
    int32_t GetOnlineState() const { return m_nOnlineState; }
    int32_t GetMode() const { return m_nMode; }
    int32_t GetRequestStatus() const { return m_nRequestStatus; }
    void ClearRequestStatus() { m_nRequestStatus = 0; }
    // A lobby of 32 members for the hosted camp, with the integer property 21 and the 4 bytes of the value.
    bool CreateLobby(MatchMaking::Room::EventManager* pEvents, int32_t nValue);
    bool JoinLobby(MatchMaking::Room::EventManager* pEvents, uint64_t nLobbyId);
    // The invite dialog for the lobby of request slot 0 (when there is one); false otherwise. This platform
    // has no overlay: the game's own dialog offers the players this user played with recently, asked of the
    // platform here and handed to the dialog the application installs once they arrive (a later Update).
    bool OpenInviteDialog();
    // The game's invite dialog: the lobby and the users it may invite, the most recent first, neither this
    // user nor a member of the lobby. Returns the dialog it replaces.
    using FShowInviteDialog = void (*)(uint64_t nLobby, const uint64_t* pUsers, int32_t nUsers);
    static FShowInviteDialog SetInviteDialog(FShowInviteDialog pfnShow);
    // The lobby whose invite dialog waits for the platform's recent players; 0 when none.
    uint64_t GetPendingInviteLobby() const { return m_nInviteLobby; }
    // Invites a user to the lobby of request slot 0: the platform hands that user a join request. False
    // when no lobby is in use or the platform cannot send it.
    bool InviteToLobby(uint64_t nUser);
    // Back to the state of construction.
    void Reset();

    // What the match-making answers left: the result of the last lobby creation (2 made, 4 refused, 0
    // none yet), the updates seen since the last join answer, and whether a join was answered.
    int m_nRestartCalls = 0;
    int32_t m_nResultState = 0;
    int32_t m_nJoinCounter = 0;
    uint8_t m_bLobbyAnswer = 0;

    static CLobbyController& Get();

private:
    void StepGoingOnline(int32_t nService);
    void StepGoingOffline(int32_t nService);
    void PumpSearches(int32_t nService);
    void PumpInviteDialog();

    MatchMaking::Server::SearchServer m_ServerSearch;
    MatchMaking::World::SearchWorld m_WorldSearch;
    MatchMaking::Room::SearchRoom m_LobbySearch;
    int32_t m_nRequestStatus = 0;
    int32_t m_nIntProperty = kLobbyIntProperty;
    int32_t m_nBinValue = 0;
    int32_t m_nSearchState = e_SearchIdle;
    int32_t m_nOnlineState = 0;
    int32_t m_nMode = e_ModeGoingOffline;
    bool m_bStarting = false;
    uint64_t m_nInviteLobby = 0;
};

} // namespace Network
