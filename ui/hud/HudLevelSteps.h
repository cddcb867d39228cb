#pragma once
// The HUD screens' steps at a level change: the player HUD shows its hints again at every load, the level
// map takes its step when a level of play has loaded (its bunker entrances collected, the markers of the
// level before dropped).
#include <cstdint>

#include "ui/hud/HudNotifications.h" // the notification feed, cleared at every level load
#include "ui/hud/MenuHud.h"          // the player HUD's hints, shown again at each load
#include "ui/hud/MenuLevelMap.h"

class CLevelMapSteps
{
public:
    // A level has loaded: the registered map collects the level's bunker entrances afresh.
    static void OnLevelLoaded();
    // The level loads the map has seen.
    static int32_t GetLevelSteps();
    // The level closes: its markers go with it.
    static void OnLevelClosed();
};
