#include "ui/camp/MenuUpgrade.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "ui/framework/GameMenu.h"
#include "ui/framework/MenuList.h"

namespace
{
CMenuUpgrade::FReturnToPlay s_pfnReturnToPlay = nullptr; // main thread
bool s_bOpening = false;                                  // main thread: opened this frame

bool JustPressed(int32_t nPad, int32_t nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    return pPads && nPad >= 0 && pPads->HasGoal(nPad, nGoal) && pPads->IsJustPressed(nPad, nGoal);
}
} // namespace

CMenuUpgrade::FReturnToPlay CMenuUpgrade::SetReturnToPlay(FReturnToPlay pfn)
{
    const FReturnToPlay pfnPrevious = s_pfnReturnToPlay;
    s_pfnReturnToPlay = pfn;
    return pfnPrevious;
}

void CMenuUpgrade::Open()
{
    s_bOpening = true;
}

void CMenuUpgrade::Update(CEIHM_MenuList& menus)
{
    if (menus.GetTopMenu() != kMenuIndex)
    {
        s_bOpening = false;
        return;
    }
    if (s_bOpening)
    {
        s_bOpening = false;
        return;
    }
    const int32_t nPad = CGameMenu::GetActiveController();
    if (JustPressed(nPad, kGoalCancel) || JustPressed(nPad, kGoalPause))
        Close(menus, kCodeBack);
}

void CMenuUpgrade::Close(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.RemoveFromStack(kMenuIndex))
        return;
    OnClosed(nCode);
}

void CMenuUpgrade::OnClosed(int32_t nCode)
{
    LogPrintf("Pause menu closed (code %d): back to play\n", nCode);
    if (s_pfnReturnToPlay)
        s_pfnReturnToPlay();
}
