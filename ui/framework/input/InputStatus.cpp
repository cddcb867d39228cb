/*
 * Turns each frame's raw mouse and pad readings into edge states and positions in a virtual space
 * that the menus query. Update steps the mouse, then the pads in use, with one state machine for
 * pointer mode and another for grid mode; in pointer mode the fresh edges and analog values also
 * move the pad's pointer. Screens belong between Update and ReleaseCaptures, so that they still
 * see a drag entry in the frame its button is released. The drag table and the instance pointer
 * are static; the other state belongs to the object.
 */
#include "ui/framework/input/InputStatus.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/text/FontDrawTarget.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
CEIHM_InputStatus* s_pInputStatus = nullptr; // main thread
CEIHM_InputStatus::SDragEntry s_aDragTable[CEIHM_InputStatus::kDeviceNumbers];
constexpr float kInputFullDeflection = 0.9f;
constexpr float kInputRampFloor = 1.0f / 3.0f;

// Edge step for grid mode. A press in the frame right after a release is a new press, so 0, 1, 2,
// 3, 1 is a valid run.
int32_t StepPressedEdge(int32_t eState, bool bDown)
{
    if (bDown)
        return eState == e_Edge_None || eState == e_Edge_Released ? e_Edge_Pressed : e_Edge_Held;
    return eState == e_Edge_Pressed || eState == e_Edge_Held ? e_Edge_Released : e_Edge_None;
}
} // namespace

CEIHM_InputStatus::CEIHM_InputStatus(float fDesignWidth, float fDesignHeight, float fGuiScale)
    : m_fDesignWidth(fDesignWidth), m_fDesignHeight(fDesignHeight), m_fGuiScale(fGuiScale)
{
    // The table has no default in the class. -1 means no goal, and UpdatePad reads such a button
    // as up.
    std::fill(std::begin(m_anPadTable), std::end(m_anPadTable), -1);
    if (!s_pInputStatus)
        s_pInputStatus = this;
}

CEIHM_InputStatus::~CEIHM_InputStatus()
{
    if (s_pInputStatus == this)
        s_pInputStatus = nullptr;
}

CEIHM_InputStatus* CEIHM_InputStatus::Get()
{
    return s_pInputStatus;
}

CEIHM_InputStatus::SDragEntry* CEIHM_InputStatus::GetDragEntry(int32_t nDevice)
{
    return nDevice >= 0 && nDevice < kDeviceNumbers ? &s_aDragTable[nDevice] : nullptr;
}

void CEIHM_InputStatus::ClearDragTable()
{
    for (SDragEntry& e : s_aDragTable)
        e = SDragEntry{};
}

void CEIHM_InputStatus::Update(float dt)
{
    // The desktop has no touch surface: the mouse and the pads are read every frame.
    UpdateMouse();
    const CPaddleManager* pPads = CPaddleManager::Get();
    // UpdatePad uses the paddle manager unchecked, which holds because a missing manager gives 0
    // players here. The cap keeps d inside m_aPads.
    const int32_t nPlayers = pPads ? std::min(pPads->GetNumberOfPlayers(), kPadDevices) : 0;
    for (int32_t d = 0; d < nPlayers; ++d)
        UpdatePad(d, dt);
    // Cleared after the pads have used it: a slow request lasts for one Update, so AddSlowDevice
    // has to be called again each frame.
    m_nSlowMask = 0;
    if (m_bPointerSuppressed)
        ClearPointerMoved();
}

void CEIHM_InputStatus::UpdateMouse()
{
    SPointer& mouse = m_aPointers[0];
    mouse.bMoved = false;
    CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    if (!pMouse)
        return;
    for (int32_t i = 0; i < kPointerButtons; ++i)
    {
        const float v = pMouse->GetPressure(kMouseCodes[i]);
        int32_t& e = mouse.aeButtons[i];
        // A press always passes through held: exactly 500 is down from none and up from held.
        if (e == e_Edge_Pressed)
            e = e_Edge_Held;
        else if (e == e_Edge_None)
            e = v >= kButtonDown ? e_Edge_Pressed : e_Edge_None;
        else if (e == e_Edge_Held)
            e = v <= kButtonDown ? e_Edge_Released : e_Edge_Held;
        else
            e = e_Edge_None;
    }
    CMousePCZozUre* pPcMouse = dynamic_cast<CMousePCZozUre*>(pMouse);
    mouse.fMoveX = pPcMouse ? pPcMouse->GetMoveX() : 0.0f;
    mouse.fMoveY = pPcMouse ? pPcMouse->GetMoveY() : 0.0f;
    // Stretches the device's 640 x 480 space, so a cursor at 320, 120 becomes 500, 250.
    const float fX = pMouse->m_Cursor.m_fX / kMouseWidth * kVirtualSize;
    const float fY = pMouse->m_Cursor.m_fY / kMouseHeight * kVirtualSize;
    // The start position of -1000 fails this test, so the first reading is not a move. The
    // distance is taken per frame: 0.6 units in each of two frames does not count.
    if (mouse.fX >= 0.0f && mouse.fY >= 0.0f &&
        (std::fabs(fX - mouse.fX) > kMoveThreshold || std::fabs(fY - mouse.fY) > kMoveThreshold))
    {
        mouse.bMoved = true;
        m_bPointerLastUsed = true;
    }
    mouse.fX = fX;
    mouse.fY = fY;
}

void CEIHM_InputStatus::UpdatePad(int32_t d, float dt)
{
    CPaddleManager* pPads = CPaddleManager::Get();
    SPadDevice& pad = m_aPads[d];
    for (int32_t k = 0; k < kMenuButtons; ++k)
    {
        const int32_t g = m_anPadTable[k];
        pad.afAnalog[k] = 0.0f;
        const bool bHasGoal = g >= 0 && pPads->HasGoal(d, g);
        if (pad.eMode == e_DeviceMode_Pointer)
        {
            if (bHasGoal)
                pPads->SetMinPressureForPush(d, g, pad.fDeadzone);
            const bool bDown = bHasGoal && pPads->IsPressed(d, g);
            int32_t& e = pad.aeState[k];
            if (bDown)
            {
                pad.afAnalog[k] = std::fabs(pPads->GetPressure(d, g));
                // Unlike in StepPressedEdge, a button that goes down again straight after its
                // released frame becomes held, not pressed, and does not step the click state.
                e = e == e_Edge_None ? e_Edge_Pressed : e_Edge_Held;
                pad.bPadUsed = true;
            }
            else
            {
                e = e == e_Edge_Pressed || e == e_Edge_Held ? e_Edge_Released : e_Edge_None;
            }
            // The click state is a toggle, not a copy of the button. A first press gives 1; the
            // next Update makes it 2 if the pad's drag entry has become active in between, else 0.
            // It stays 2 with the button up until a second press gives 3, and the Update after
            // that returns it to 0.
            int32_t& c = pad.aeClick[k];
            if (e == e_Edge_Pressed)
                c = c == e_Edge_None ? e_Edge_Pressed : c == e_Edge_Held ? e_Edge_Released : e_Edge_None;
            else if (c == e_Edge_Pressed)
                c = s_aDragTable[kFirstPadDevice + d].bActive ? e_Edge_Held : e_Edge_None;
            else if (c == e_Edge_Released)
                c = e_Edge_None;
        }
        else if (pad.eMode == e_DeviceMode_Grid)
        {
            const bool bDown = bHasGoal && pPads->IsPressed(d, g);
            pad.aeState[k] = StepPressedEdge(pad.aeState[k], bDown);
            if (bDown)
                m_bPointerLastUsed = false;
        }
    }
    // Runs after the loop because it needs this frame's values of all four pointer buttons.
    if (pad.eMode == e_DeviceMode_Pointer)
        MoveVirtualPointer(d, dt);
}

void CEIHM_InputStatus::MoveVirtualPointer(int32_t d, float dt)
{
    SPadDevice& pad = m_aPads[d];
    const float dz = pad.fDeadzone;
    // Returns the signed speed and passes the raw deflection out for the ramp test. The range from
    // the deadzone to 1 is spread over the whole speed: with the defaults, 0.625 gives 0.375 *
    // 1650 / 0.75 = 825. If both directions are down, the negative one wins.
    auto axis = [&](int32_t nNegative, int32_t nPositive, float fSpeed, float& fRaw) {
        fRaw = 0.0f;
        if (pad.aeState[nNegative] == e_Edge_Pressed || pad.aeState[nNegative] == e_Edge_Held)
        {
            fRaw = pad.afAnalog[nNegative];
            return -((fRaw - dz) * fSpeed / (1.0f - dz));
        }
        if (pad.aeState[nPositive] == e_Edge_Pressed || pad.aeState[nPositive] == e_Edge_Held)
        {
            fRaw = pad.afAnalog[nPositive];
            return (fRaw - dz) * fSpeed / (1.0f - dz);
        }
        return 0.0f;
    };
    float a2 = 0.0f, a0 = 0.0f;
    const float h = axis(e_MenuButton_PointerLeft, e_MenuButton_PointerRight, pad.fSpeedX, a2);
    const float v = axis(e_MenuButton_PointerUp, e_MenuButton_PointerDown, pad.fSpeedY, a0);
    float fFactor = kInputRampFloor;
    // The raw deflections are combined, so 0.7 on both axes gives about 0.99 and counts as full.
    // The timer then lifts the factor from a third to 1: with the default times, 0.3 s gives 1/3 +
    // 0.25 * (2/3) / 0.5 = 2/3. A weaker deflection restarts the ramp.
    if (std::sqrt(a2 * a2 + a0 * a0) > kInputFullDeflection)
    {
        pad.fRampTimer = std::min(pad.fRampTimer + dt, pad.fRampEnd);
        if (pad.fRampTimer >= pad.fRampEnd)
            fFactor = 1.0f;
        else if (pad.fRampTimer > pad.fRampStart)
            fFactor = kInputRampFloor + (pad.fRampTimer - pad.fRampStart) * (1.0f - kInputRampFloor) /
                                            (pad.fRampEnd - pad.fRampStart);
    }
    else
    {
        pad.fRampTimer = 0.0f;
    }
    if (m_nSlowMask & (1 << (kFirstPadDevice + d)))
        fFactor *= pad.fSlowFactor;
    pad.fPointerY = std::clamp(pad.fPointerY + fFactor * v * dt, 0.0f, kVirtualSize);
    // Width and height both span 1000 units, so the horizontal step is scaled by height over width
    // (0.5625 at 16:9); equal speeds then cover equal design distances on both axes.
    pad.fPointerX = std::clamp(pad.fPointerX + fFactor * h * dt * GetDisplayDesignHeight() / m_fDesignWidth, 0.0f,
                               kVirtualSize);
}

void CEIHM_InputStatus::ReleaseCaptures()
{
    if (m_aPointers[0].aeButtons[0] == e_Edge_Released)
        s_aDragTable[kMouseDevice] = SDragEntry{};
    // Pads go by the toggled click state, so letting go of confirm after the first press keeps the
    // drag; the second press ends it.
    for (int32_t d = 0; d < kPadDevices; ++d)
        if (m_aPads[d].eMode != e_DeviceMode_Grid && m_aPads[d].aeClick[e_MenuButton_Confirm] == e_Edge_Released)
            s_aDragTable[kFirstPadDevice + d] = SDragEntry{};
}

void CEIHM_InputStatus::SetDeviceMode(int32_t eMode, int32_t nDevice)
{
    if (nDevice == -1)
    {
        for (SPadDevice& pad : m_aPads)
            pad.eMode = eMode;
        return;
    }
    if (nDevice >= 0 && nDevice < kPadDevices)
        m_aPads[nDevice].eMode = eMode;
}

int32_t CEIHM_InputStatus::GetDeviceMode(int32_t nDevice) const
{
    return nDevice >= 0 && nDevice < kPadDevices ? m_aPads[nDevice].eMode : e_DeviceMode_Off;
}

bool CEIHM_InputStatus::IsAnyDeviceInMode(int32_t eMode) const
{
    for (const SPadDevice& pad : m_aPads)
        if (pad.eMode == eMode)
            return true;
    return false;
}

void CEIHM_InputStatus::SetPadGoal(int32_t nButton, int32_t nGoal)
{
    if (nButton >= 0 && nButton < kMenuButtons)
        m_anPadTable[nButton] = nGoal;
}

int32_t CEIHM_InputStatus::GetPadGoal(int32_t nButton) const
{
    return nButton >= 0 && nButton < kMenuButtons ? m_anPadTable[nButton] : -1;
}

void CEIHM_InputStatus::SetPointerPosition(int32_t nDevice, float fX, float fY)
{
    // Takes a device number, whereas the mode, pad and button functions take the pad index from 0.
    const int32_t d = nDevice - kFirstPadDevice;
    if (d < 0 || d >= kPadDevices)
        return;
    m_aPads[d].fPointerX = fX / m_fDesignWidth * kVirtualSize;
    m_aPads[d].fPointerY = fY / m_fDesignHeight * kVirtualSize;
}

float CEIHM_InputStatus::GetDisplayDesignHeight() const
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float w = pTarget ? float(pTarget->GetDisplayWidth()) : 0.0f;
    const float h = pTarget ? float(pTarget->GetDisplayHeight()) : 0.0f;
    // A design width of 1920 on a 1280 x 800 display gives 1920 / 1280 * 800 = 1200. The test also
    // prevents a division by zero.
    return w > 0.0f && h > 0.0f ? m_fDesignWidth / w * h : m_fDesignHeight;
}

void CEIHM_InputStatus::VirtualToDesign(float fX, float fY, int32_t nAlignment, float* pOutX, float* pOutY) const
{
    const float W = m_fDesignWidth, H = m_fDesignHeight, s = m_fGuiScale;
    const float E = GetDisplayDesignHeight();
    // With H 1080, E 1200 and scale 1, virtual Y 500 lies 600 down the display; t of 60, 120 or 0
    // then gives 540 centred, 480 bottom and 600 top.
    const float t = nAlignment == 0 ? (E - H) * 0.5f : nAlignment == 2 ? E - H : 0.0f;
    // The scaled screen is centred in the width, so its margin comes off before the division: with
    // W 1920 and s 0.5, X 250 gives (480 - 480) / 0.5 = 0.
    if (pOutX)
        *pOutX = (W * fX / kVirtualSize - (W - W * s) * 0.5f) / s;
    if (pOutY)
        *pOutY = (E * fY / kVirtualSize - ((H - H * s) * 0.5f + t)) / s;
}

void CEIHM_InputStatus::GetMouseDesign(int32_t nAlignment, float* pOutX, float* pOutY) const
{
    VirtualToDesign(m_aPointers[0].fX, m_aPointers[0].fY, nAlignment, pOutX, pOutY);
}

void CEIHM_InputStatus::ClearPointerMoved()
{
    for (SPointer& p : m_aPointers)
        p.bMoved = false;
}

void CEIHM_InputStatus::SetAspect(int32_t nViewport, float fValue)
{
    if (nViewport >= 0 && nViewport < 4)
        m_afAspects[nViewport] = fValue;
}

float CEIHM_InputStatus::GetAspect(int32_t nViewport) const
{
    return nViewport >= 0 && nViewport < 4 ? m_afAspects[nViewport] : 0.0f;
}

bool CEIHM_InputStatus::SetGuiScale(float fScale)
{
    // Written as a negated test so that NaN, which fails every ordered comparison, is refused too.
    if (!(fScale > 0.0f) || !std::isfinite(fScale))
    {
        LogPrintf("CEIHM_InputStatus: GUI scale %f refused, %f kept\n", double(fScale), double(m_fGuiScale));
        return false;
    }
    m_fGuiScale = fScale;
    return true;
}

CEIHM_InputStatus::SPadDevice* CEIHM_InputStatus::GetPad(int32_t nDevice)
{
    return nDevice >= 0 && nDevice < kPadDevices ? &m_aPads[nDevice] : nullptr;
}

const CEIHM_InputStatus::SPadDevice* CEIHM_InputStatus::GetPad(int32_t nDevice) const
{
    return nDevice >= 0 && nDevice < kPadDevices ? &m_aPads[nDevice] : nullptr;
}

int32_t CEIHM_InputStatus::GetButtonState(int32_t nDevice, int32_t nButton) const
{
    const SPadDevice* p = GetPad(nDevice);
    return p && nButton >= 0 && nButton < kMenuButtons ? p->aeState[nButton] : e_Edge_None;
}
