#pragma once
// The HUD screens' steps at a level change: the notification feed (screen 45, opened after every level
// change) and the player HUD take their level step when the menu level has loaded, the level map when
// the camp level has. The notification feed and the level map come with the HUD; until then each step
// counts its calls.
#include <cstdint>
#include <memory>

class CGameMenu;

#include "ui/hud/MenuHud.h" // the player HUD's level step

class CHUDNotifications
{
public:
    // Its registered screen: a stand-in that opens and closes and draws nothing yet.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kScreen = 45;
    static void OnLevelLoaded();
    static int32_t GetLevelSteps();
};

class CMenuLevelMap
{
public:
    // Its registered screen: a stand-in that opens and closes and draws nothing yet.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static void OnLevelLoaded();
    static int32_t GetLevelSteps();
};
