/*
 * Reads the mouse once a frame and turns its motion, wheel and buttons into numbered pressures and
 * a cursor position on the 640 x 480 virtual screen. The cursor is first moved by the scaled raw
 * motion, then set from the system pointer whenever that position can be read. Constructors and
 * destructors maintain the table of registered mice. The application-active flag decides whether
 * an exclusive mouse may push the system pointer back into the window.
 */
#include "engine/foundation/input/Mouse.h"

#include "engine/foundation/debug/Log.h"
#include "platform/window/InputPC.h"

#include <algorithm>
#include <iterator>

namespace
{
// Registered mice in creation order (main thread).
CMouseZozUre* s_apMice[kMaxMice] = {};
int s_nMice = 0;
bool s_bApplicationActive = true; // main thread

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}
} // namespace

void SetInputApplicationActive(bool bActive)
{
    s_bApplicationActive = bActive;
}

bool IsInputApplicationActive()
{
    return s_bApplicationActive;
}

void CCursor::SetSensibility(float fSensibility)
{
    if (fSensibility < MIN_SENS_MOUSE || fSensibility > m_fSensibility_Max)
        MessageBoxPrintf("CCursor :: SetSensibility() - p_fSensibility < MIN_SENS_MOUSE || p_fSensibility > "
                         "m_fSensibility_Max");
    m_fSensibility = fSensibility;
}

void CCursor::SetX(float fX)
{
    // Previous is the position before the latest call, not necessarily last frame's: a PC mouse
    // update can call this twice.
    m_fPrevX = m_fX;
    m_fX = Clamp(fX, 0.0f, m_fMaxX);
}

void CCursor::SetY(float fY)
{
    m_fPrevY = m_fY;
    m_fY = Clamp(fY, 0.0f, m_fMaxY);
}

CMouseZozUre* CMouseZozUre::Create()
{
    if (s_nMice >= kMaxMice)
    {
        MessageBoxPrintf("CMouseZozUre :: Create() - too many mice");
        return nullptr;
    }
    return new CMousePCZozUre();
}

int CMouseZozUre::GetCount()
{
    return s_nMice;
}

CMouseZozUre* CMouseZozUre::Get(int nIndex)
{
    return nIndex >= 0 && nIndex < s_nMice ? s_apMice[nIndex] : nullptr;
}

void CMouseZozUre::DestroyAllMice()
{
    // Each destructor lowers s_nMice, which is what ends the loop.
    while (s_nMice > 0)
        delete s_apMice[s_nMice - 1];
}

CMouseZozUre::CMouseZozUre()
{
    m_eType = e_Type_Mouse;
    if (s_nMice >= kMaxMice)
    {
        MessageBoxPrintf("CMouseZozUre :: CMouseZozUre() - too many mice, this one stays unregistered");
        return;
    }
    m_nInstance = s_nMice;
    s_apMice[s_nMice++] = this;
}

CMouseZozUre::~CMouseZozUre()
{
    for (int i = 0; i < s_nMice; ++i)
    {
        if (s_apMice[i] != this)
            continue;
        // Later mice move down one entry so that indices below the count stay filled and in
        // creation order.
        for (int j = i; j + 1 < s_nMice; ++j)
            s_apMice[j] = s_apMice[j + 1];
        s_apMice[--s_nMice] = nullptr;
        break;
    }
}

CMousePCZozUre::CMousePCZozUre()
{
    m_bHasSystemDevice = InputSystemAddRefPC();
    if (m_bHasSystemDevice)
        SetExclusive(true);
}

CMousePCZozUre::~CMousePCZozUre()
{
    if (m_bHasSystemDevice)
        GetInputBackendPC().UnacquireMouse();
    InputSystemReleasePC();
}

void CMousePCZozUre::SetExclusive(bool bExclusive)
{
    // The mode is remembered even without a device, because Update passes it on when it has to
    // acquire the mouse again.
    m_bExclusive = bExclusive ? 1 : 0;
    if (m_bHasSystemDevice)
        m_bReady = GetInputBackendPC().AcquireMouse(bExclusive) ? 1 : 0;
}

void CMousePCZozUre::Update(float)
{
    // Everything is cleared before the first early return, so a frame without a good read reports
    // no motion and no buttons instead of repeating the last ones.
    m_nStateMoveX = m_nStateMoveY = m_nStateWheel = 0;
    std::fill(std::begin(m_aStateButtons), std::end(m_aStateButtons), 0);
    m_fAxisUp = m_fAxisDown = m_fAxisLeft = m_fAxisRight = 0.0f;
    std::fill(std::begin(m_aButtons), std::end(m_aButtons), 0);
    if (!m_bHasSystemDevice)
        return;

    IInputBackendPC& backend = GetInputBackendPC();
    SMouseStatePC state;
    EInputResultPC result = backend.ReadMouse(state);
    if (result == e_InputLost || result == e_InputNotAcquired)
    {
        // The device is acquired again in the remembered mode, and the state read straight after
        // is discarded. This frame reports nothing, and m_bReady stays 0 until a later update
        // reads successfully.
        backend.UnacquireMouse();
        backend.AcquireMouse(m_bExclusive != 0);
        backend.ReadMouse(state);
        m_bReady = 0;
        return;
    }
    if (result != e_InputOk)
    {
        m_bReady = 0;
        return;
    }
    m_bReady = 1;
    m_nStateMoveX = state.nMoveX;
    m_nStateMoveY = state.nMoveY;
    m_nStateWheel = state.nWheel;
    std::copy(std::begin(state.aButtons), std::end(state.aButtons), m_aStateButtons);

    const float fMoveX = static_cast<float>(state.nMoveX);
    const float fMoveY = static_cast<float>(state.nMoveY);
    // Relative motion scaled by the sensibility: from 320, a move of 10 at 1.5 gives 335. This
    // result lasts only if the system pointer cannot be read below.
    m_Cursor.SetX(m_Cursor.m_fX + fMoveX * m_Cursor.m_fSensibility);
    m_Cursor.SetY(m_Cursor.m_fY + fMoveY * m_Cursor.m_fSensibility);

    // Signed motion becomes two non-negative amounts, one for each direction: a move of -12 gives
    // left 12 and right 0.
    m_fAxisRight = fMoveX > 0 ? fMoveX : 0.0f;
    m_fAxisLeft = fMoveX < 0 ? -fMoveX : 0.0f;
    m_fAxisDown = fMoveY > 0 ? fMoveY : 0.0f;
    m_fAxisUp = fMoveY < 0 ? -fMoveY : 0.0f;

    // Numbers 4.. : buttons 1-3, wheel moved, forward, back, buttons 1-8.
    for (int i = 0; i < 3; ++i)
        m_aButtons[i] = (state.aButtons[i] & 0x80) ? 1 : 0;
    // The array index is the GetPressure number minus 4, so this is number 7. It is set for either
    // wheel direction, together with one of the next two.
    m_aButtons[3] = state.nWheel != 0;
    m_aButtons[4] = state.nWheel > 0;
    m_aButtons[5] = state.nWheel < 0;
    // The first three buttons appear twice: button 1 fills entries 0 and 6, so it answers to both
    // number 4 and number 10.
    for (int i = 0; i < 8; ++i)
        m_aButtons[6 + i] = (state.aButtons[i] & 0x80) ? 1 : 0;

    int x = 0, y = 0, w = 0, h = 0;
    if (!backend.GetCursorClientPos(x, y, w, h))
        return;
    // In shared mode, or while the game is inactive, the pointer may leave the window; SetX and
    // SetY then hold the cursor at the screen edge.
    if (m_bExclusive && IsInputApplicationActive())
    {
        const int cx = std::clamp(x, 0, w - 1);
        const int cy = std::clamp(y, 0, h - 1);
        // The system pointer is moved only when it was actually outside.
        if (cx != x || cy != y)
            backend.SetCursorClientPos(cx, cy);
        x = cx;
        y = cy;
    }
    // Client pixels are scaled to the virtual screen: pixel 400 of a window 800 wide gives 320.
    // The sensibility plays no part here.
    m_Cursor.SetX(static_cast<float>(x) / static_cast<float>(w) * 640.0f);
    m_Cursor.SetY(static_cast<float>(y) / static_cast<float>(h) * 480.0f);
}

float CMousePCZozUre::GetPressure(int n)
{
    // Numbers 4 to 17 map to entries 0 to 13, and higher ones give 0. Negative numbers go on to
    // the switch and end in its default.
    if (n >= 4)
        return n - 4 < 14 ? m_aButtons[n - 4] * GetMaxPressure() : 0.0f;
    float amount = 0.0f;
    switch (n)
    {
    case 0: amount = m_fAxisUp; break;
    case 1: amount = m_fAxisDown; break;
    case 2: amount = m_fAxisLeft; break;
    case 3: amount = m_fAxisRight; break;
    default: return 0.0f;
    }
    // At sensibility 1, 65535 counts of motion in a frame make the full maximum pressure, so a
    // move of 100 gives about 1.5.
    return amount * GetMaxPressure() / 65535.0f * m_Cursor.m_fSensibility;
}

float CMousePCZozUre::GetMoveX()
{
    return static_cast<float>(m_nStateMoveX);
}

float CMousePCZozUre::GetMoveY()
{
    return static_cast<float>(m_nStateMoveY);
}

void CMousePCZozUre::SetCursorX(float fX)
{
    m_Cursor.SetX(fX);
}

void CMousePCZozUre::SetCursorY(float fY)
{
    m_Cursor.SetY(fY);
}

void CMousePCZozUre::MoveSystemPointerToCursor()
{
    IInputBackendPC& backend = GetInputBackendPC();
    int x = 0, y = 0, w = 0, h = 0;
    if (!backend.GetCursorClientPos(x, y, w, h) || w <= 0 || h <= 0)
        return;
    // The pixel the cursor falls in, inside the client area; the poll maps it back as below.
    x = std::clamp(static_cast<int>(m_Cursor.m_fX / 640.0f * static_cast<float>(w)), 0, w - 1);
    y = std::clamp(static_cast<int>(m_Cursor.m_fY / 480.0f * static_cast<float>(h)), 0, h - 1);
    backend.SetCursorClientPos(x, y);
    // The cursor takes the position of the truncated pixel, using the poll's own formula. With a
    // width of 800, 321 falls at 401.25, becomes pixel 401 and reads back as 320.8, so the next
    // poll does not shift it.
    m_Cursor.SetX(static_cast<float>(x) / static_cast<float>(w) * 640.0f);
    m_Cursor.SetY(static_cast<float>(y) / static_cast<float>(h) * 480.0f);
}
