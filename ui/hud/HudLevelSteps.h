#pragma once
// The HUD screens' steps at a level change: the player HUD takes its level step when the menu level has
// loaded, the level map when the camp level has; until the level map is built its step counts its calls.
#include <cstdint>
#include <memory>

class CGameMenu;

#include "ui/hud/HudNotifications.h" // the notification feed, cleared at every level load
#include "ui/hud/MenuHud.h"          // the player HUD's level step

class CMenuLevelMap
{
public:
    // Its registered screen: a stand-in that opens and closes and draws nothing yet.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static void OnLevelLoaded();
    static int32_t GetLevelSteps();
};
