#pragma once
// Touch surfaces and the virtual pad on them.
//
// A surface follows up to 20 touches (coordinates 0..65535 on both axes) and turns them into movements
// of four kinds: taps, presses, pans and pinches; the queries map coordinates to 0..1000. CSurfacePC makes
// its touches from the first mouse's two buttons and two points driven by the first keyboard. At most 4
// surfaces are registered process-wide. CVirtualPaddleOnSurface (at most one) turns taps on surface 0
// inside screen rectangles into pad buttons and two analog sticks. Main thread only; no allocation after
// creation.
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Mouse.h"

constexpr int e_MaxSurface = 4;
constexpr int kMaxTouches = 20;
constexpr int e_Movement_MaxMovement = 32;
constexpr uint16_t kNoTouch = 0xFFFF;

enum EMovementType : int32_t
{
    e_Movement_None = 0,
    e_Movement_Pinch = 1,
    e_Movement_Taps = 2,
    e_Movement_Pan = 3,
    e_Movement_Press = 4,
    e_Movement_Type_Number = 5,
};

// Movement states (they line up with the button states of the paddle manager).
enum EMovementState : int32_t
{
    e_MovementFree = 1,
    e_MovementStarted = 2,
    e_MovementInProgress = 3,
    e_MovementEnded = 4,
};

// Touch states.
enum ETouchState : int32_t
{
    e_TouchUnused = 0,
    e_TouchUp = 1,
    e_TouchDown = 2,     // down this frame
    e_TouchHeld = 3,
    e_TouchReleased = 4, // up this frame
};

struct STouch
{
    STouch();
    CCursor m_Position;   // maxima 65535; motion direction and speed hold the last sample
    float m_fStartX = 0.0f, m_fStartY = 0.0f;
    CCursor m_StartClamp; // maxima 65535
    uint16_t m_nPressure = 0;
    uint16_t m_nDownThreshold = 1;
    int32_t m_eState = e_TouchUp;
    int32_t m_ePrevState = e_TouchUp;
    float m_fTime = 0.0f;        // seconds in the current state
    float m_fPressDelay = 1.0f;  // seconds
    uint8_t m_bMoved = 0;
    uint8_t m_bInPinch = 0, m_bInTap = 0, m_bInPan = 0, m_bInPress = 0;
    float m_fSampleTimer = 0.0f;
    float m_fSampledDistance = 0.0f;
    uint16_t m_nSampleOriginX = 0, m_nSampleOriginY = 0;
    int32_t m_nSourceId = -1;
};

struct SMovement
{
    int32_t m_eState = e_MovementFree;
    int32_t m_ePending = e_MovementFree; // 1: none
    int32_t m_ePrevState = e_MovementFree;
    uint16_t m_nTouchFirst = kNoTouch;  // e_Key_Touch_First
    uint16_t m_nTouchSecond = kNoTouch;
    float m_fValue = 0.0f;     // pinch: current squared distance
    float m_fInitValue = 0.0f; // pinch: initial squared distance
};

struct SMovementTable
{
    uint16_t m_nMovementNumber = 0; // records in use
    SMovement m_aMovements[e_Movement_MaxMovement];
    int32_t m_anInUse[e_Movement_MaxMovement] = {}; // record numbers in order of creation
};

class CSurface : public CDevice
{
public:
    // Makes a CSurfacePC and registers it; null (with the message) when 4 surfaces exist.
    static CSurface* Create();
    // Surface number 0..3; null with a message when there is none.
    static CSurface* GetCurrent(int nSurface);
    static int GetCount();
    static void DestroyAllSurfaces();

    static int GetMovementCount(int nSurface, int eType);
    static int GetMovementStateAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov);
    static float GetXAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov, int nTouchOfMovement);
    static float GetYAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov, int nTouchOfMovement);

    void DestroyAll() override { DestroyAllSurfaces(); }
    void Update(float fFrameSeconds) override;
    // Always 0: a surface gives movements, not pressures.
    float GetPressure(int nButton) override;
    virtual void BeginPoll() = 0;
    virtual void Poll() = 0;
    ~CSurface() override;

    // Record number at the position of the type's list in use; -1 with a message when out of range.
    int GetMovementIdActivated(int eType, int nPosition) const;
    // The movement records of a type; null for a type outside 1..4.
    const SMovementTable* GetMovementTable(int eType) const;
    const STouch& GetTouch(int n) const { return m_aTouches[n]; }

    uint16_t m_nTouchesDelivered = 0;
    STouch m_aTouches[kMaxTouches];
    int32_t m_anTouchOrder[kMaxTouches];
    float m_afPairDistance[kMaxTouches / 2] = {};
    float m_afPairInitialDistance[kMaxTouches / 2] = {};
    SMovementTable m_psCurrentMovement[e_Movement_Type_Number];
    int32_t m_pnNumberOfToucheNeedFor[e_Movement_Type_Number] = {0, 2, 1, 1, 1};
    float m_fMoveThreshold = 655.35f;  // 65535 / 100
    float m_fPinchThreshold = 655.35f;
    float m_fSampleTime = 0.1f;        // seconds
    float m_fSampleDistance = 131.07f; // 65535 / 500

protected:
    CSurface();

private:
    void UpdateTouchStates(float dt);
    void UpdatePairDistances();
    void SampleMotion(float dt);
    void AdvanceMovements();
    bool StartMovement(int eType, int nFirst, int nSecond, const char* pFullMessage);
    void EndMovementOfTouch(int eType, int nTouch, const char* pMissingMessage);
    void ProcessTaps();
    void ProcessPress();
    void ProcessPan();
    void ProcessPinch();
    static const SMovement* FindMovement(int nSurface, int eType, int nIdMov, const char* pTypeMsg,
                                         const char* pIdMsg);

protected:
    // Touches delivered this poll, in delivery order (the PC form fills it).
    int m_anDeliveredTouches[kMaxTouches] = {};
};

class CSurfacePC final : public CSurface
{
public:
    CSurfacePC();
    void BeginPoll() override {}
    void Poll() override;

    uint16_t m_nPoint1X = 30000, m_nPoint1Y = 30000;
    uint16_t m_nPoint2X = 10000, m_nPoint2Y = 10000;
    uint8_t m_bKeyHeld = 0;
    int32_t m_anPollList[kMaxTouches];
    int32_t m_anSourceTouch[4] = {-1, -1, -1, -1};
    uint8_t m_abHandled[kMaxTouches] = {};

private:
    void HandleSource(int s);
    void Deliver(int s);
};

class CVirtualPaddleOnSurface final : public CDevice
{
public:
    static constexpr int kSticks = 2;
    static constexpr int kButtons = 40;
    static constexpr int kOutputs = kButtons + 1 + 8;

    struct SStick
    {
        uint8_t m_bActive = 0;
        float m_fX0 = 0, m_fY0 = 0, m_fX1 = 0, m_fY1 = 0; // 0..1000
        float m_fHalfRangeX = 1.0f, m_fHalfRangeY = 1.0f;
        uint8_t m_bTracking = 0;
        int32_t m_nMovement = -1;
        float m_fOriginX = 0, m_fOriginY = 0, m_fX = 0, m_fY = 0;
        float m_fValueX = 0, m_fValueY = 0;
    };
    struct SButton
    {
        uint8_t m_bActive = 0;
        float m_fX0 = 0, m_fY0 = 0, m_fX1 = 0, m_fY1 = 0;
        uint8_t m_bPressed = 0;
        int32_t m_nMovement = -1;
    };

    // The first one is registered; a second is reported and stays unregistered (its outputs stay 0).
    CVirtualPaddleOnSurface();
    ~CVirtualPaddleOnSurface() override;
    static CVirtualPaddleOnSurface* GetInstance();
    static void DestroyAllVirtualPads();

    void DestroyAll() override { DestroyAllVirtualPads(); }
    void Update(float fFrameSeconds) override;
    // Output n: 0..39 buttons, 40 reserved (0), 41-44 stick 1 left, right, up, down, 45-48 stick 2.
    float GetPressure(int nButton) override;

    SStick m_aSticks[kSticks];
    SButton m_aButtons[kButtons];
    float m_afOutputs[kOutputs] = {};
};
