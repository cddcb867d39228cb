#include "app/MainGame.h"

#include "platform/CallTrace.h"
#include "platform/ProcessPC.h"

namespace
{
CMainGame* s_pMainGame = nullptr;
constexpr unsigned kFrameMilliseconds = 16; // until frames are presented with the display's sync
} // namespace

CMainGame::CMainGame()
{
    TraceCall("CMainGame::CMainGame");
}

CMainGame::~CMainGame() = default;

bool CMainGame::Init()
{
    TraceCall("CMainGame::Init");
    return true;
}

int CMainGame::Frame()
{
    ++m_nFrames;
    PlatformSleep(kFrameMilliseconds);
    return m_bQuitRequested ? 1 : 0;
}

void CMainGame::OnInviteAccepted()
{
    TraceCall("CMainGame::OnInviteAccepted");
    ++m_nInvites;
}

CMainGame* GetMainGame()
{
    return s_pMainGame;
}

void SetMainGame(CMainGame* pGame)
{
    s_pMainGame = pGame;
}
