#pragma once
// The player character as the game update drives it: its input switch, the slot updates of the players'
// passes (slot 3 with a phase, slots 4, 5 and 6) and its own per-frame step. The character itself comes
// with the player; this keeps the input switch and counts the steps. Main thread only.
#include <cstdint>

class CPersonnage
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kActionStateOut = 23; // a player out of play

    // True when the player exists (its slot is in use) and is not out of play.
    static bool IsActivePlayer(const CPersonnage* pPlayer);
    int32_t m_nActionState = 0;

    void SetInputEnabled(bool bEnabled);
    bool IsInputEnabled() const { return m_bInput; }
    // One of the instance slot updates (3..6); others are ignored. Slot 3 takes a phase (1 or 4).
    void UpdateSlot(int32_t nSlot, int32_t nPhase = 0);
    // The player's own per-frame step.
    void FrameStep();
    bool IsKeyboardMouseMode() const { return m_bKeyboardMouse; }
    void SetKeyboardMouseMode(bool bOn) { m_bKeyboardMouse = bOn; }

    int32_t m_anSlotUpdates[kSlots] = {};
    int32_t m_nFrameSteps = 0;

private:
    bool m_bInput = false;
    bool m_bKeyboardMouse = false;
};
