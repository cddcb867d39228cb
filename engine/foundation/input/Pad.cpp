/*
 * Polls game pads by slot, decodes their state into numbered buttons and axes, and plays timed
 * rumble effects on their motors. A pad's slot is both its place in the table and the index used
 * to reach the hardware. Each update reads the pad, decodes it only when the packet has changed,
 * then advances the rumble whether or not the pad is connected. A separate single-instance device
 * keeps an array of inputs and answers pressures from it.
 */
#include "engine/foundation/input/Pad.h"

#include "engine/foundation/debug/Log.h"
#include "platform/window/InputPC.h"

#include <cmath>

namespace
{
// The pad table by slot (main thread).
CPCPaddle* s_apPads[kMaxPads] = {};
int s_nPads = 0;
CCyberbikePaddle* s_pBike = nullptr;
constexpr float kRetrySeconds = 2.0f;

void SplitAxis(float x, float& fNegative, float& fPositive)
{
    x = ApplyDeadZone(x);
    fPositive = x > 0 ? x : 0.0f;
    fNegative = x < 0 ? -x : 0.0f;
}

float TriggerValue(uint8_t t)
{
    if (t == 0)
        return 0.0f;
    // The byte is spread over -1 to 1, passed through the dead zone, then brought back to 0 to 1.
    // 255 gives 65536, then 1.0, and ends as 1.0. 128 gives 32896, then about 0.004, which the
    // default dead zone turns into 0, and ends as 0.5. The dead zone therefore acts around the
    // middle of the travel.
    const int n = static_cast<int>(t) * 65536 / 255;
    const float d = ApplyDeadZone(static_cast<float>(n - 32768) / 32768.0f);
    return (d + 1.0f) / 2.0f;
}
} // namespace

// ---- CPCPaddle ----

CPCPaddle* CPCPaddle::Create()
{
    // The lowest free slot is reused, so a pad created after slot 0 was freed takes slot 0 again.
    for (int slot = 0; slot < kMaxPads; ++slot)
        if (!s_apPads[slot])
            return new CPCPaddle(slot);
    MessageBoxPrintf("CPCPaddle :: Create() - too many pads");
    return nullptr;
}

int CPCPaddle::GetCount()
{
    return s_nPads;
}

CPCPaddle* CPCPaddle::Get(int nIndex)
{
    // Checked against the table size, not the count, because slots can have gaps: with only slot 1
    // in use the count is 1, yet the pad is at index 1. Callers must expect null in between.
    return nIndex >= 0 && nIndex < kMaxPads ? s_apPads[nIndex] : nullptr;
}

void CPCPaddle::DestroyAllPads()
{
    // Empty slots are null, and deleting null does nothing.
    for (CPCPaddle*& p : s_apPads)
        delete p; // the destructor clears the slot
}

CPCPaddle::CPCPaddle(int nSlot)
{
    m_eType = e_Type_Pad;
    m_nInstance = s_nPads;
    m_nUserIndex = nSlot;
    s_apPads[nSlot] = this;
    ++s_nPads;
    m_bHasSystemDevice = InputSystemAddRefPC();
}

CPCPaddle::~CPCPaddle()
{
    // Motors left running are stopped while this pad still holds its reference on the input
    // system.
    if (m_nSentLeft || m_nSentRight)
        GetInputBackendPC().SetPadVibration(m_nUserIndex, 0, 0);
    InputSystemReleasePC();
    if (s_apPads[m_nUserIndex] == this)
    {
        s_apPads[m_nUserIndex] = nullptr;
        --s_nPads;
    }
}

void CPCPaddle::DestroyAll()
{
    // Deletes this pad alone, so the pointer used for the call is dead afterwards; DestroyAllPads
    // is the one that empties the table.
    delete this;
}

void CPCPaddle::Update(float fFrameSeconds)
{
    m_fRunningTime += fFrameSeconds;
    // A connected pad is read every frame, an absent one only every 2 seconds: after a failed try
    // at 10.0 the next comes once the running time reaches 12.0.
    if (m_bHasSystemDevice && (m_bConnected || m_fRunningTime - m_fLastAttempt >= kRetrySeconds))
    {
        if (!m_bConnected)
            m_fLastAttempt = m_fRunningTime;
        SPadStatePC state;
        if (!GetInputBackendPC().ReadPad(m_nUserIndex, state))
        {
            // Restarts the wait at the moment of loss, so the first retry comes a full interval
            // later.
            if (m_bConnected)
                m_fLastAttempt = m_fRunningTime;
            m_bConnected = 0; // the last decoded values stay
        }
        else
        {
            m_bConnected = 1;
            // An unchanged packet number means the state is the same, so decoding is skipped. A
            // new dead zone therefore takes effect only with the next changed packet.
            if (state.nPacket != m_nLastPacket)
            {
                m_nLastPacket = state.nPacket;
                m_LastState = state;
                Decode();
            }
        }
    }
    m_bReady = m_bConnected;
    UpdateRumble(fFrameSeconds);
}

void CPCPaddle::Decode()
{
    const SPadStatePC& s = m_LastState;
    // The order here fixes the pressure numbers: A is 0 and the right thumb button is 9. The
    // directional pad starts at 32, and this function writes nothing to entries 10 to 31.
    static const uint16_t kBits[10] = {e_PadA,         e_PadB,           e_PadX,          e_PadY,
                                       e_PadLeftShoulder, e_PadRightShoulder, e_PadBack,    e_PadStart,
                                       e_PadLeftThumb, e_PadRightThumb};
    for (int i = 0; i < 10; ++i)
        m_aButtons[i] = (s.nButtons & kBits[i]) ? 1 : 0;
    m_aButtons[32] = (s.nButtons & e_PadDpadLeft) ? 1 : 0;
    m_aButtons[33] = (s.nButtons & e_PadDpadRight) ? 1 : 0;
    m_aButtons[34] = (s.nButtons & e_PadDpadUp) ? 1 : 0;
    m_aButtons[35] = (s.nButtons & e_PadDpadDown) ? 1 : 0;
    // Axes 36.. : left stick left, right, up, down; right trigger; left trigger; right stick.
    float* a = m_aAxes;
    SplitAxis(s.nThumbLX / 32768.0f, a[0], a[1]);
    // The indices are swapped compared with the X axis: positive Y is up, and up is stored before
    // down.
    SplitAxis(s.nThumbLY / 32768.0f, a[3], a[2]);
    a[4] = TriggerValue(s.nRightTrigger);
    a[5] = TriggerValue(s.nLeftTrigger);
    SplitAxis(s.nThumbRX / 32768.0f, a[6], a[7]);
    SplitAxis(s.nThumbRY / 32768.0f, a[9], a[8]);
}

void CPCPaddle::UpdateRumble(float fFrameSeconds)
{
    // m_fEnd is above zero only while an effect is waiting or playing.
    if (m_fEnd <= 0.0f)
        return;
    int left = 0, right = 0;
    bool bSend = false;
    if (m_fHold > 0.0f && m_fElapsed < m_fHold)
    {
        left = m_nLeftSpeed;
        right = m_nRightSpeed;
        bSend = true;
    }
    else if (m_fElapsed < m_fEnd)
    {
        // The speed falls linearly over the fade: with hold 1, fade 2 and left speed 40000, an
        // elapsed time of 2 gives k = 0.5 and a speed of 20000. The test on m_fFade keeps the
        // division away from zero.
        const float k = m_fFade > 0.0f ? (m_fElapsed - m_fHold) / m_fFade : 1.0f;
        left = m_nLeftSpeed - static_cast<int>(static_cast<float>(m_nLeftSpeed) * k);
        right = m_nRightSpeed - static_cast<int>(static_cast<float>(m_nRightSpeed) * k);
        bSend = true;
    }
    else
    {
        // Ended: stop the motors once.
        m_fHold = m_fFade = m_fEnd = m_fElapsed = 0.0f;
        // With the sent speeds at zero, the destructor has no need to stop the motors again.
        m_nSentLeft = m_nSentRight = 0;
        m_bSendPending = 0;
        GetInputBackendPC().SetPadVibration(m_nUserIndex, 0, 0);
        return;
    }
    if (bSend)
    {
        m_nSentLeft = left;
        m_nSentRight = right;
        GetInputBackendPC().SetPadVibration(m_nUserIndex, static_cast<uint16_t>(left), static_cast<uint16_t>(right));
    }
    // Time advances after sending, so the first update after Vibrate plays the effect from its
    // very start.
    m_fElapsed += fFrameSeconds;
}

void CPCPaddle::Vibrate(float fRight, float fLeft, float fHold, float fFade)
{
    // Strengths are limited to 0 to 1, then scaled to the 16-bit motor range: 0.5 gives 32767. A
    // new call replaces any running effect and restarts its clock; the motors change only at the
    // next update.
    m_nRightSpeed = static_cast<int32_t>(std::fmin(std::fmax(fRight, 0.0f), 1.0f) * 65535.0f);
    m_nLeftSpeed = static_cast<int32_t>(std::fmin(std::fmax(fLeft, 0.0f), 1.0f) * 65535.0f);
    m_fHold = fHold < 0.0f ? 0.0f : fHold;
    m_fFade = fFade < 0.0f ? 0.0f : fFade;
    m_fElapsed = 0.0f;
    m_fEnd = m_fHold + m_fFade;
    m_bSendPending = 1;
}

float CPCPaddle::GetPressure(int n)
{
    if (n >= 0 && n < kPadButtonCount)
        return m_aButtons[n] ? GetMaxPressure() : 0.0f;
    // Axis numbers follow directly after the buttons. Their values are already 0 to 1, so a fully
    // pulled trigger gives the maximum pressure.
    if (n >= kPadButtonCount && n < kPadButtonCount + kPadAxisCount)
        return m_aAxes[n - kPadButtonCount] * GetMaxPressure();
    return 0.0f;
}

// ---- CCyberbikePaddle ----

CCyberbikePaddle::CCyberbikePaddle()
{
    DebugPrintf("CCyberbikePaddle :: CCyberbikePaddle() %d (%x)", s_pBike ? 1 : 0,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // A second object is still constructed but not registered, so GetInstance keeps returning the
    // first.
    if (s_pBike)
    {
        MessageBoxPrintf("CCyberbikePaddle :: CCyberbikePaddle() - Too many instance");
        return;
    }
    m_eType = e_Type_Cyberbike;
    m_nInstance = 0;
    s_pBike = this;
    DebugPrintf("CCyberbikePaddle :: CCyberbikePaddle() (DestroyAll : %x)",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CCyberbikePaddle::~CCyberbikePaddle()
{
    DebugPrintf("CCyberbikePaddle :: ~CCyberbikePaddle() is empty");
    // Only the registered object clears the pointer; destroying an extra one leaves the first in
    // place. DestroyAllBikes relies on this to leave null behind.
    if (s_pBike == this)
        s_pBike = nullptr;
}

CCyberbikePaddle* CCyberbikePaddle::GetInstance()
{
    return s_pBike;
}

void CCyberbikePaddle::DestroyAllBikes()
{
    DebugPrintf("CCyberbikePaddle :: DestroyAll(void) : %d\n", s_pBike ? 1 : 0);
    if (!s_pBike)
        return;
    DebugPrintf("CCyberbikePaddle :: DestroyAll(void) before delete %d : %08x\n", 0,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s_pBike)));
    delete s_pBike;
    DebugPrintf("CCyberbikePaddle :: DestroyAll(void) after delete %d\n", 0);
}

void CCyberbikePaddle::Update(float)
{
    // Inputs 7 to 10 last for one frame at most, since each update clears them; the others keep
    // their values here.
    for (int i = 7; i <= 10; ++i)
        m_aInputs[i] = 0.0f;
}

float CCyberbikePaddle::GetPressure(int n)
{
    return n >= 0 && n < kInputCount ? GetMaxPressure() * m_aInputs[n] : 0.0f;
}
