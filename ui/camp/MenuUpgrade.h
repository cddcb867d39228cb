#pragma once
// The in-game pause menu (menu index 7). The main game pushes it over a paused game; backing out of it
// (the menus' controller pressing cancel or the pause goal again) takes it off the stack and returns to
// play through the application shell's hook. Its buttons (combo list, controls, options, leaving the game)
// come with their screens. Main thread only.
#include <cstdint>

class CEIHM_MenuList;

class CMenuUpgrade
{
public:
    static constexpr int32_t kMenuIndex = 7;
    static constexpr int32_t kCodeBack = -2;
    static constexpr int32_t kGoalCancel = 13;
    static constexpr int32_t kGoalPause = 16;

    // What the menu asks of the application shell when it closes back to play (null: nothing).
    using FReturnToPlay = void (*)();
    static FReturnToPlay SetReturnToPlay(FReturnToPlay pfn);

    // The menu was pushed: the press that opened it is not taken as the one that closes it.
    static void Open();
    // Once a frame after the menus' update: while the menu is on top of the stack, a fresh cancel or pause
    // press of the menus' controller closes it with the back code.
    static void Update(CEIHM_MenuList& menus);
    // Takes the menu off the stack and closes it with the code.
    static void Close(CEIHM_MenuList& menus, int32_t nCode);
    // The back code (and every code without a screen of its own yet) returns to play.
    static void OnClosed(int32_t nCode);
};
