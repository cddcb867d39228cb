#pragma once
// What the game's menus share: the controller whose pad drives them (the pad of the player who opened the
// menu in front), each pad's pointer on the menus, the menus' pad goals and the mouse as the screens read
// it. Main thread only.
#include <cstdint>

class CGameMenu
{
public:
    static constexpr int32_t kPadCount = 7;
    static constexpr float kCentreX = 960.0f; // the centre of the 1920 x 1080 design space
    static constexpr float kCentreY = 540.0f;
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;

    // Paddle goals of the menus' fixed buttons (the menus' pad table): cursor moves, confirm and back, and
    // the pause goal, which backs out of the pause menu too.
    static constexpr int32_t kGoalUp = 8;
    static constexpr int32_t kGoalDown = 9;
    static constexpr int32_t kGoalLeft = 10;
    static constexpr int32_t kGoalRight = 11;
    static constexpr int32_t kGoalConfirm = 12;
    static constexpr int32_t kGoalCancel = 13;
    static constexpr int32_t kGoalPause = 16;
    // The goal was pressed this frame on the active controller's pad.
    static bool IsGoalJustPressed(int32_t nGoal);

    // The mouse as a screen follows it from frame to frame: its cursor in design units, whether it moved by
    // more than one unit of the 1000-unit screen since the last read, and a fresh press of its first
    // button. A screen reads it every frame, also while it is not on top, so that a press or a move made
    // under another screen is not taken as a fresh one once it is on top again.
    struct SMouseRead
    {
        float fX = 0.0f, fY = 0.0f; // design units
        bool bMoved = false;
        bool bClick = false;
    };
    class CMouseFollower
    {
    public:
        // False (nothing read) without a mouse.
        bool Read(SMouseRead& out);

    private:
        float m_fX = -1.0f, m_fY = -1.0f; // 1000-unit screen; -1 unknown
        bool m_bDown = false;
    };

    // The menus' sounds (played at full volume); the shell installs the player. Returns the previous one.
    using SoundPlayer = void (*)(int32_t nSound);
    static SoundPlayer SetSoundPlayer(SoundPlayer pfnPlay);
    // Plays the sound through the installed player; nothing without one.
    static void PlayMenuSound(int32_t nSound);

    // The pad that drives the menus from now on (0 at start-up).
    static void SetActiveController(int32_t nPad);
    static int32_t GetActiveController();

    // The active controller's pointer, at a design position (1920 x 1080, kept on the screen).
    static void SetCursorPosition(float fX, float fY);
    static void CentreCursor() { SetCursorPosition(kCentreX, kCentreY); }
    // A pad's pointer in design units; false (nothing written) for a pad outside 0..6.
    static bool GetCursorPosition(int32_t nPad, float& fX, float& fY);
    // A pad's pointer parked off the screen at (kParkedCursor, kParkedCursor), where it points at nothing,
    // while its player plays with the keyboard and the mouse; reset, it is back at the centre. Pads outside
    // 0..6 are ignored.
    static constexpr float kParkedCursor = -10000.0f;
    static void ParkCursor(int32_t nPad);
    static void ResetCursor(int32_t nPad);
    static bool IsCursorParked(int32_t nPad);
};
