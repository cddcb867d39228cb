#include "game/levels/GameObject.h"

namespace
{
int32_t s_nLiveGameObjects = 0; // main thread
} // namespace

CInstance_Game::CInstance_Game()
{
    ++s_nLiveGameObjects;
}

CInstance_Game::~CInstance_Game()
{
    --s_nLiveGameObjects;
}

void CInstance_Game::Reset()
{
    CInstance_Polygonal::Reset();
    ++m_nResetCalls;
}

void CInstance_Game::StopAnimation()
{
    CInstance_Polygonal::StopAnimation();
    SetAnimSpeed(0.0f);
    ++m_nStopCalls;
}

int32_t CInstance_Game::GetLiveCount()
{
    return s_nLiveGameObjects;
}

CInstance_Game* GetGamePartOf(CKelvarInstance* pInstance)
{
    CInstance_Game* pGame = dynamic_cast<CInstance_Game*>(pInstance);
    return pGame ? pGame->GetGamePart() : nullptr;
}
