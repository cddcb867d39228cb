/*
 * Decides whether the running level counts as the camp and, asked frame by frame, puts the camp
 * objectives back on the menu stack whenever play is unobstructed and a player exists.
 */
#include "app/menus/CampScreensShell.h"

#include "app/MainGame.h"
#include "game/camp/services/CampManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/framework/menus/MenuList.h"

bool IsCampStanding(const CMainGame& game)
{
    if (!game.IsLevelLoaded())
        return false;
    if (game.IsLevelKind1())
        return true;
    const CCampManager* pCamp = CCampManager::Get();
    // A direct start can land in a level of another kind, so the camp entity itself is the proof;
    // the menu level is ruled out first.
    return game.IsDirectStart() && game.GetLevelKind() != e_LevelKind_Menu && pCamp && pCamp->GetCampEntity() != nullptr;
}

void KeepCampObjectivesShown(const CMainGame& game, CEIHM_MenuList& menus)
{
    if (menus.IsMenuInStack(CMenuCampObjectives::kMenuIndex) || game.GetState() != IMainGameValues::e_StatePlay ||
        !IsCampStanding(game) || menus.IsAnyOpenMenuBlocking())
        return;
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession || pSession->GetPlayerCount() == 0)
        return;
    // Under an opening or closing screen the stack refuses; the next frame tries again.
    menus.PushMenu(CMenuCampObjectives::kMenuIndex, 0, 0);
}
