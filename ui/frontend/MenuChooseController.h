#pragma once
// The controller choice (menu index 42): waits for a key of the keyboard or a button of a pad and gives
// that controller to the player the controls hub chose. A player that had the controller loses it; every
// player left without one takes the lowest pad nobody uses (none when all four are used). The controls are
// applied and saved at once and the hub opens again. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;

class CMenuChooseController
{
public:
    // The registered screen of the menu index: the registry opens, updates and draws it through the
    // functions below.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kMenuIndex = 42;
    static constexpr int32_t kText = 0x1023252;
    // The screen takes input once it has been open this long (seconds): its opening.
    static constexpr float kOpenSeconds = 0.2f;
    // The keys scanned (keyboard key indices) and how hard one is pressed (0..1000).
    static constexpr int32_t kFirstKey = 1;
    static constexpr int32_t kLastKey = 144;
    static constexpr float kKeyPressure = 500.0f;
    // The pads' buttons scanned and the fraction of full pressure that counts as pressed.
    static constexpr int32_t kPadButtons = 8;
    static constexpr float kPadPressed = 0.5f;

    // The player whose controller is chosen (set by the hub before it opens this screen).
    static void SetPlayer(int32_t nPlayer);
    static int32_t GetPlayer();
    static void Open();
    // Once a frame after the menus' update, while the screen is on top: the keyboard's keys first (the
    // first pressed gives the keyboard), then pads 1..4 (the last pressed pad wins).
    static void Update(CEIHM_MenuList& menus, float fSeconds);
    // Once a frame while the screen is on the stack: its question on a dark box at the screen's centre.
    static void Draw(const CEIHM_MenuList& menus);
    static constexpr uint32_t kTextFont = 0x1030000u;
    static constexpr float kTextSize = 25.0f;
    static constexpr float kBoxMargin = 40.0f;
    static constexpr uint32_t kBoxColour = 0xE5000000u;
    static constexpr uint32_t kTextColour = 0x79671Cu;
    // Gives the controller to the player (the losers take free pads) and applies the controls.
    static void Assign(int32_t nController);
};
