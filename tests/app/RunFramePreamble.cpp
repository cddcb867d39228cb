/*
 * Runs the shared opening steps of a frame hook, then answers with the player the hook may act on,
 * or null while the awaited level is not ready. The constructor saves the window's active flag,
 * Step overwrites it each frame, and Restore, called early or by the destructor, puts it back
 * once.
 */
#include "app/RunFramePreamble.h"

#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/startup/WindowThread.h"
#include "game/entities/session/GameSession.h"

namespace apptest
{
CRunFramePreamble::CRunFramePreamble(const SRunFrameSteps& steps) : m_Steps(steps)
{
    if (m_Steps.bWindowActive)
        m_bWasActive = WindowActive().load();
}

CRunFramePreamble::~CRunFramePreamble()
{
    Restore();
}

void CRunFramePreamble::Restore()
{
    // Restore belongs after the last Step: a later Step sets the flag again, and the guard then
    // skips giving it back.
    if (m_Steps.bWindowActive && !m_bRestored)
        WindowActive().store(m_bWasActive);
    m_bRestored = true;
}

CPersonnage* CRunFramePreamble::Step(CMainGame& game)
{
    if (m_Steps.bWindowActive)
        WindowActive().store(true);
    if (m_Steps.nQuitFrame > 0 && game.GetFrameCount() >= m_Steps.nQuitFrame)
        game.RequestQuit();
    m_bOpenGL = m_bOpenGL || DrawsThroughOpenGL();
    if (m_Steps.bQuietNpcs)
        PutNpcsOnThePlayersTeam();
    if (m_Steps.bTutorialsSeen)
        MarkTutorialsSeen();
    if (m_Steps.bCloseTutorial)
        CloseTutorial();
    const int32_t nKind = m_Steps.nLevelKind == kLevelPlayed ? game.GetLevelKind() : m_Steps.nLevelKind;
    if (!m_Steps.bAnyState)
        return PlayerInLevel(game, nKind);
    CGameSession* pSession = CGameSession::Get();
    if (!(game.IsLevelLoaded() && game.GetLevelKind() == nKind && game.IsLevelStartFadeDone() && pSession &&
          pSession->GetPlayerCount() > 0))
        return nullptr;
    return pSession->GetPlayer(0);
}
} // namespace apptest
