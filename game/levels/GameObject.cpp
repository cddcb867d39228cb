#include "game/levels/GameObject.h"

#include "platform/CallTrace.h"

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

void CInstance_Game::UpdateSlot(int32_t nSlot, int32_t nPhase)
{
    static const char* const kNames[kSlots] = {"", "", "", "CInstance_Game::UpdateSlot3", "CInstance_Game::UpdateSlot4",
                                               "CInstance_Game::UpdateSlot5", "CInstance_Game::UpdateSlot6",
                                               "CInstance_Game::UpdateSlot7"};
    if (nSlot < 3 || nSlot > 7)
        return;
    TraceCall(kNames[nSlot]);
    ++m_anSlotUpdates[nSlot];
    if (nSlot == 3)
        m_nLastSlot3Phase = nPhase;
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
