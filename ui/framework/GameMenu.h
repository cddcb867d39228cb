#pragma once
// What the game's menus share: the controller whose pad drives them (the pad of the player who opened the
// menu in front). Main thread only.
#include <cstdint>

class CGameMenu
{
public:
    // The pad that drives the menus from now on (0 at start-up).
    static void SetActiveController(int32_t nPad);
    static int32_t GetActiveController();
};
