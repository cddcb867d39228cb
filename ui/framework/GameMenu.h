#pragma once
// What the game's menus share: the controller whose pad drives them (the pad of the player who opened the
// menu in front), and each pad's pointer on the menus. Main thread only.
#include <cstdint>

class CGameMenu
{
public:
    static constexpr int32_t kPadCount = 7;
    static constexpr float kCentreX = 960.0f; // the centre of the 1920 x 1080 design space
    static constexpr float kCentreY = 540.0f;

    // The pad that drives the menus from now on (0 at start-up).
    static void SetActiveController(int32_t nPad);
    static int32_t GetActiveController();

    // The active controller's pointer, at a design position (1920 x 1080, kept on the screen).
    static void SetCursorPosition(float fX, float fY);
    static void CentreCursor() { SetCursorPosition(kCentreX, kCentreY); }
    // A pad's pointer in design units; false (nothing written) for a pad outside 0..6.
    static bool GetCursorPosition(int32_t nPad, float& fX, float& fY);
};
