#pragma once
// Mice and the cursor they move. Cursor positions are in the 640 x 480 virtual screen. Up to 8 mice are
// registered process-wide; the menus and the editor read the first one directly.
//
// GetPressure numbers: 0 up motion, 1 down, 2 left, 3 right; 4 button 1, 5 button 2, 6 button 3, 7 wheel
// moved, 8 wheel forward, 9 wheel back, 10 to 17 buttons 1 to 8.
#include "engine/foundation/input/InputDevice.h"

constexpr int kMaxMice = 8;
constexpr float MIN_SENS_MOUSE = 0.00001f;

struct CCursor
{
    float m_fMaxX = 640.0f;
    float m_fMaxY = 480.0f;
    float m_fMaxZ = 1000.0f;
    float m_fSensibility_Max = 10.0f;
    float m_fX = 320.0f;
    float m_fY = 240.0f;
    float m_fZ = 500.0f;
    float m_fPrevX = 320.0f;
    float m_fPrevY = 240.0f;
    float m_fPrevZ = 500.0f;
    float m_fDirX = 0.0f, m_fDirY = 0.0f, m_fDirZ = 0.0f; // last motion direction (touch surfaces)
    float m_fSpeed = 0.0f;                               // units per second (touch surfaces)
    float m_fSensibility = 1.0f;

    // Out-of-range values are reported and stored all the same.
    void SetSensibility(float fSensibility);
    // previous = current; current = the value clamped to 0..maximum.
    void SetX(float fX);
    void SetY(float fY);
};

class CMouseZozUre : public CDevice
{
public:
    // Makes a PC mouse and registers it; null (with a message) when 8 mice exist.
    static CMouseZozUre* Create();
    static int GetCount();
    static CMouseZozUre* Get(int nIndex);
    static void DestroyAllMice();

    void DestroyAll() override { DestroyAllMice(); }

    CCursor m_Cursor;

protected:
    CMouseZozUre();
    ~CMouseZozUre() override;
};

class CMousePCZozUre final : public CMouseZozUre
{
public:
    CMousePCZozUre();
    ~CMousePCZozUre() override;

    void Update(float fFrameSeconds) override;
    float GetPressure(int nButton) override;
    // This frame's raw motion.
    virtual float GetMoveX();
    virtual float GetMoveY();
    virtual void SetCursorX(float fX);
    virtual void SetCursorY(float fY);
    // Puts the system pointer where the cursor is (its pixel of the window's client area), so that the
    // next poll reads the cursor back where it stands; the cursor takes that pixel's position. Nothing
    // without a window.
    void MoveSystemPointerToCursor();
    // Exclusive (the system cursor is kept inside the back buffer) or shared; then acquires.
    void SetExclusive(bool bExclusive);

    // The last state read: motion x, y, wheel, 8 buttons (bit 7 while down).
    int32_t m_nStateMoveX = 0, m_nStateMoveY = 0, m_nStateWheel = 0;
    uint8_t m_aStateButtons[8] = {};
    float m_fAxisUp = 0.0f, m_fAxisDown = 0.0f, m_fAxisLeft = 0.0f, m_fAxisRight = 0.0f;
    uint8_t m_aButtons[14] = {}; // GetPressure numbers 4..17, 0 or 1
    uint8_t m_bExclusive = 0;

private:
    bool m_bHasSystemDevice = false;
};

// Whether the game is the active application (the window's activation); the exclusive mouse only moves
// the system cursor while it is. Main thread; the shell keeps it up to date.
void SetInputApplicationActive(bool bActive);
bool IsInputApplicationActive();
