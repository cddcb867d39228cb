#pragma once
// Game pads. CPCPaddle reads one pad of the platform layer (its slot 0..3 in the pad table); a pad that
// is not connected keeps its last values and is tried again every 2 seconds. CCyberbikePaddle is the
// bike pad, of which at most one exists.
//
// GetPressure numbers: 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 back, 7 start, 8 left
// stick press, 9 right stick press, 10-31 never pressed, 32-35 d-pad left, right, up, down; axes 36-39
// left stick left, right, up, down, 40 right trigger, 41 left trigger, 42-45 right stick left, right, up,
// down.
#include "engine/foundation/input/InputDevice.h"
#include "platform/window/InputPC.h"

constexpr int kMaxPads = 4;
constexpr int kPadButtonCount = 36;
constexpr int kPadAxisCount = 10;

class CPCPaddle final : public CDevice
{
public:
    // Makes and registers a pad in the first free slot; null (with a message) when 4 pads exist.
    static CPCPaddle* Create();
    static int GetCount();
    static CPCPaddle* Get(int nIndex);
    static void DestroyAllPads();

    ~CPCPaddle() override;
    // Destroys this pad only: it leaves the pad table.
    void DestroyAll() override;
    void Update(float fFrameSeconds) override;
    float GetPressure(int nButton) override;
    // Right and left strength 0..1, hold and fade seconds (below 0 become 0).
    void Vibrate(float fRight, float fLeft, float fHold, float fFade);

    int32_t m_nUserIndex = 0;
    uint8_t m_aButtons[kPadButtonCount] = {};
    float m_aAxes[kPadAxisCount] = {};
    uint8_t m_bConnected = 0;
    float m_fLastAttempt = -1000.0f; // running time of the last connection attempt, seconds
    float m_fRunningTime = 0.0f;
    uint32_t m_nLastPacket = 0xFFFFFFFFu;
    // Rumble.
    int32_t m_nRightSpeed = 0, m_nLeftSpeed = 0; // 0..65535
    float m_fHold = 0.0f, m_fFade = 0.0f, m_fEnd = 0.0f, m_fElapsed = 0.0f;
    uint8_t m_bSendPending = 0;
    int32_t m_nSentLeft = 0, m_nSentRight = 0;
    SPadStatePC m_LastState; // the last state read

private:
    explicit CPCPaddle(int nSlot);
    void Decode();
    void UpdateRumble(float fFrameSeconds);
    bool m_bHasSystemDevice = false;
};

class CCyberbikePaddle final : public CDevice
{
public:
    static constexpr int kInputCount = 21;
    // The first one is registered; a second is reported and left unregistered.
    CCyberbikePaddle();
    ~CCyberbikePaddle() override;
    static CCyberbikePaddle* GetInstance();
    static void DestroyAllBikes();

    void DestroyAll() override { DestroyAllBikes(); }
    void Update(float fFrameSeconds) override;
    float GetPressure(int nButton) override;

    float m_aInputs[kInputCount] = {};
};
