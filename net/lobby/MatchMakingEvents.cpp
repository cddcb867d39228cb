/*
 * Keeps the match-making handler and the start-up object as unowned pointers, and turns the
 * service's lobby notices into lobby controller state. A join answer restarts the count that later
 * lobby updates raise; a successful one also records the lobby as the invitation to join.
 */
#include "net/lobby/MatchMakingEvents.h"

#include "net/object/NetworkLayer.h"

namespace
{
// Main thread.
MatchMaking::Basic::EventHandler* s_pHandler = nullptr;
Network::SStartupObject* s_pStartupObject = nullptr;
} // namespace

namespace MatchMaking::Basic
{
void SetEventHandler(EventHandler* pHandler)
{
    s_pHandler = pHandler;
}

EventHandler* GetEventHandler()
{
    return s_pHandler;
}
} // namespace MatchMaking::Basic

namespace Network
{
int32_t BasicEvents::OnLobbyCreated(bool bSuccess)
{
    CLobbyController::Get().m_nResultState = bSuccess ? 2 : 4;
    return 2;
}

void BasicEvents::OnLobbyJoined(bool bSuccess, int32_t, uint64_t nLobbyId, int32_t nExtra)
{
    CLobbyController& controller = CLobbyController::Get();
    controller.m_nJoinCounter = 0;
    controller.m_bLobbyAnswer = 1;
    // A refused join still counts as an answer, so the flag above is already set; the invitation
    // keeps its earlier values.
    if (!bSuccess)
        return;
    SetInviteLobby(nLobbyId, nExtra);
    SetInviteJoinPending(1);
}

void BasicEvents::OnLobbyUpdated()
{
    ++CLobbyController::Get().m_nJoinCounter;
}

void SetStartupObject(SStartupObject* pObject)
{
    s_pStartupObject = pObject;
}

SStartupObject* GetStartupObject()
{
    return s_pStartupObject;
}
} // namespace Network
