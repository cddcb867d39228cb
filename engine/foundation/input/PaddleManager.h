#pragma once
// The paddle manager: the one object through which game code reads actions (goals) by player.
//
// The manager owns the devices (keyboards, mice, pads, touch surfaces, the virtual and bike pads), the
// paddles (named mappings from goals to device buttons) and 8 players, each bound to one paddle and to
// one instance of each device type. Every button linked to a goal runs a small state machine with a press
// threshold and a 0.1 s re-press inhibit. Button states: 1 released, 2 pressed this frame, 3 held,
// 4 released this frame (0 none). Pressures are 0..1 for callers. All storage is fixed inside the manager;
// no query allocates. The main thread owns it; a reader on another thread goes through GetLock.
#include <mutex>

#include "engine/foundation/input/InputDevice.h"

class CSurface;
struct SMovement;

enum EPaddleButtonState : int32_t
{
    e_ButtonNone = 0,
    e_ButtonReleased = 1,
    e_ButtonJustPressed = 2,
    e_ButtonHeld = 3,
    e_ButtonJustReleased = 4,
    e_ButtonNoForcedState = 6,
};

class CPaddleButton
{
public:
    struct SData
    {
        int32_t m_nButton = -1;           // key, mouse button, pad button or surface movement type
        int32_t m_eState = e_ButtonReleased;
        int32_t m_eButtonType = CDevice::e_Type_None;
        CDevice* m_pDevice = nullptr;     // gives the pressure; null: the fixed pressure
        CSurface* m_pSurfaceUsed = nullptr;
        float m_fFixedPressure = 0.0f;
        float m_fPressureMax = kMaxPressure;
        float m_fMinPressureForPush = 500.0f;
        float m_fTime = 0.0f;             // seconds in the current state
        float m_fInhibitDuration = 0.1f;  // seconds
        float m_fInhibitRemaining = 0.1f; // seconds
    };

    void Process(float dt);
    // State released, time 0, inhibit full, fixed pressure 0.
    void Reset();
    // The raw pressure (the all-off switch not applied) mapped from 0..max to low..high.
    float GetPressureBetween(float fLow, float fHigh) const;
    void SetMaxPressure(float fValue);
    void SetMinPressureForPush(float fValue);
    void DecreaseInhibit(float fAmount);
    // The surface's movement record of the button number; null for other button types.
    const SMovement* GetMovement() const;
    // 0 while the manager's all-off switch is set (when bAllOff), the fixed pressure without a device,
    // else the device's pressure.
    float GetRawPressure(bool bApplyAllOff) const;

    SData m_sData;
};

class CPaddleManager
{
public:
    static constexpr int e_MaxDevice = 32;
    static constexpr int e_MaxPad = 32;
    static constexpr int e_MaxPlayer = 8;
    static constexpr int e_Goal_MaxNumber = 256;
    static constexpr int e_MaxButton_For_One_Goal = 8;

    struct SPaddleGoal
    {
        int32_t m_nGoalId = -1;
        int32_t m_nButtonCount = 0;
        int32_t m_aeType[e_MaxButton_For_One_Goal];
        int32_t m_anButton[e_MaxButton_For_One_Goal];
    };
    struct SPaddle
    {
        int32_t m_nId = -1;
        int32_t m_nNumberOfTasks = 0; // goals
        SPaddleGoal m_aGoals[e_Goal_MaxNumber];
    };
    struct SPlayerGoal
    {
        int32_t m_nGoalId = -1;
        int32_t m_nLinked = 0;
        uint8_t m_bLinked = 1;
        int32_t m_eForcedState = e_ButtonNoForcedState;
        CPaddleButton m_Own;
        CPaddleButton m_aLinked[e_MaxButton_For_One_Goal];
    };
    struct SPlayer
    {
        uint8_t m_bEnabled = 1;
        int32_t m_nPaddleId = -1;
        int32_t m_nDeviceIndex = -1;
        int32_t m_nBusyGoals = 0;
        int32_t m_nGoalCount = 0;
        SPlayerGoal m_aGoals[e_Goal_MaxNumber];
    };

    // Becomes the process-wide manager.
    CPaddleManager();
    // Destroys the devices it made and stops being the process-wide manager.
    ~CPaddleManager();
    CPaddleManager(const CPaddleManager&) = delete;
    CPaddleManager& operator=(const CPaddleManager&) = delete;
    static CPaddleManager* Get();

    // Creates devices of the type until the manager holds that many of it (types 1, 2, 3, 11, 15, 16).
    void CreatePeripheral(int eType, int nCount);
    // The paddle's goal, creating the paddle and the goal when new; null when a table is full.
    SPaddleGoal* CreateGoal(int nPaddleId, int nGoalId);
    // Links a device button to a goal of a paddle and updates the players bound to it at once.
    bool SetLink(int nPaddleId, int nGoalId, int nButton, int eType);
    bool SetLinkMouse(int nPaddleId, int nGoalId, int nButton) { return SetLink(nPaddleId, nGoalId, nButton, CDevice::e_Type_Mouse); }
    bool SetLinkKeyboard(int nPaddleId, int nGoalId, int nButton) { return SetLink(nPaddleId, nGoalId, nButton, CDevice::e_Type_Keyboard); }
    bool SetLinkPad(int nPaddleId, int nGoalId, int nButton) { return SetLink(nPaddleId, nGoalId, nButton, CDevice::e_Type_Pad); }
    void SetPlayerPaddle(int nPlayer, int nPaddleId, int nDeviceIndex);
    void ResetPlayer(int nPlayer);
    void ResetAllPlayers();
    void ResetAllPaddles();

    bool HasGoal(int nPlayer, int nGoalId) const;
    int GetPlayerDeviceIndex(int nPlayer) const;
    int GetNumberOfPlayers() const { return m_nNumberOfPlayers; }
    // 0..1.
    float GetPressure(int nPlayer, int nGoalId) const;
    int GetState(int nPlayer, int nGoalId) const;
    int GetState(int nPlayer, int nGoalId, int nMovement) const;
    bool IsJustPressed(int nPlayer, int nGoalId) const;
    bool IsJustPressed(int nPlayer, int nGoalId, int nMovement) const;
    bool IsPressed(int nPlayer, int nGoalId) const;
    bool IsJustReleased(int nPlayer, int nGoalId) const;
    bool IsJustReleased(int nPlayer, int nGoalId, int nMovement) const;
    // True when some player's state for the goal is 2; the first such player (in player order) goes out.
    bool IsJustPressedByAnyPlayer(int nGoalId, int* pPlayerOut = nullptr) const;
    // Every linked button of the player's goal gets fraction x 1000 as its minimum push pressure.
    void SetMinPressureForPush(int nPlayer, int nGoalId, float fFraction);
    void Update(float dt);

    // The lock of a reader on another thread (the start-up logos read the skip action on the loading thread
    // while the start-up goes on): it reads under it, and the main thread holds it while it changes the
    // bindings or the button states at a time such a reader may run (the controls applied, Update). The main
    // thread's own reads need no lock.
    std::mutex& GetLock() const { return m_Lock; }

    void SetAllOff(bool bOn) { m_bAllOff = bOn ? 1 : 0; }
    bool IsAllOff() const { return m_bAllOff != 0; }
    int GetDeviceCount() const { return m_nNumberOfDevices; }
    CDevice* GetDevice(int nIndex) const;
    int GetPaddleCount() const { return m_nNumberOfPaddles; }
    const SPaddle* FindPaddle(int nPaddleId) const;
    SPlayer* GetPlayer(int nPlayer);
    SPlayerGoal* FindPlayerGoal(int nPlayer, int nGoalId);
    const SPlayerGoal* FindPlayerGoal(int nPlayer, int nGoalId) const;

private:
    SPaddle* FindPaddleMutable(int nPaddleId);
    SPaddle* FindOrCreatePaddle(int nPaddleId, const char* pFullMessage);
    CDevice* CreateDevice(int eType);
    void FindDevice(int eType, int nDeviceIndex, CDevice*& pDevice, CSurface*& pSurface);
    void FillLinkedButton(SPlayer& player, int nGoal, int nSlot, const SPaddleGoal& goal);
    void ClearPlayer(SPlayer& player);
    bool CheckPlayer(int nPlayer, const char* pMessage) const;

    int32_t m_nNumberOfDevices = 0;
    CDevice* m_apDevices[e_MaxDevice] = {};
    CSurface* m_apSurfaces[e_MaxDevice] = {};
    int32_t m_aeDeviceTypes[e_MaxDevice] = {}; // kept so the devices can be destroyed class by class
    int32_t m_nNumberOfPaddles = 0;
    SPaddle m_aPaddles[e_MaxPad];
    int32_t m_nNumberOfPlayers = 0;
    SPlayer m_aPlayers[e_MaxPlayer];
    uint8_t m_bAllOff = 0;
    mutable std::mutex m_Lock;
};
