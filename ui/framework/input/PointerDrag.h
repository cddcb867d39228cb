#pragma once
// CPointerDrag: a drag of the mouse that begins with a press of one of its buttons over an area of a screen
// and lasts while that button is held (the screens that turn a model under the mouse). A press that began
// elsewhere does not become a drag when it moves over the area. Main thread only.
#include <cstdint>

class CPointerDrag
{
public:
    // The mouse as a drag reads it in one frame.
    struct SMouse
    {
        float fX = 0.0f, fY = 0.0f;   // the cursor in design units (1920 x 1080)
        float fMoveX = 0.0f;          // the mouse device's movement of this frame
        bool bHeld = false;           // the drag's button is down (pressed this frame or held)
    };
    // This frame's mouse through the input status with the button nButton; false without an input status.
    static bool ReadMouse(int32_t nButton, SMouse& out);

    // Takes this frame's button and whether the cursor is over the drag's area; true when a drag began.
    bool Update(bool bHeld, bool bOverArea);
    bool IsDragging() const { return m_bDragging; }
    // No drag, and the button taken as up (a screen that opens).
    void Reset();

private:
    bool m_bWasUp = true;     // the button was up last frame
    bool m_bDragging = false;
};
