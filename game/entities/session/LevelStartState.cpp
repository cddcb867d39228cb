/*
 * Keeps a static pointer to the latest level-start latch and runs the one-time player reset behind
 * it. The constructor registers the object, and the static calls reach it through that pointer,
 * answering false or doing nothing when there is none.
 */
#include "game/entities/session/LevelStartState.h"

#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "platform/process/CallTrace.h"

namespace
{
CLevelStartState* s_pLevelStart = nullptr; // main thread; the game session's
} // namespace

CLevelStartState::CLevelStartState()
{
    s_pLevelStart = this;
}

CLevelStartState::~CLevelStartState()
{
    // A newer latch may have registered itself before this one is destroyed; its pointer must then
    // survive.
    if (s_pLevelStart == this)
        s_pLevelStart = nullptr;
}

CLevelStartState* CLevelStartState::Get()
{
    return s_pLevelStart;
}

void CLevelStartState::Update()
{
    if (m_nState == e_Done)
        return;
    TraceCall("CLevelStartState::Update");
    // Set before the checks below, so a missing player interface or session uses up the latch and
    // the reset is not tried again.
    m_nState = e_Done;
    ISessionPlayers* pPlayers = GetSessionPlayers();
    const CGameSession* pSession = CGameSession::Get();
    if (!pPlayers || !pSession)
        return;
    for (int32_t i = 0; i < pSession->GetPlayerCount(); ++i)
        if (CPersonnage* pPlayer = pSession->GetPlayer(i))
            pPlayers->ResetCharacter(pPlayer);
}

bool CLevelStartState::IsLevelStarted()
{
    return s_pLevelStart && s_pLevelStart->IsDone();
}

void CLevelStartState::SetLevelStarted()
{
    if (s_pLevelStart)
        s_pLevelStart->SetDone();
}
