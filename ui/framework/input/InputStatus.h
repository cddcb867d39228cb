#pragma once
// CEIHM_InputStatus: the engine's input devices as the menus read them each frame. The mouse (its position
// in a virtual screen of 1000 x 1000 units, its five buttons with edge states), seven pad devices (paddle
// manager players 0-6) with sixteen menu buttons each (edge states, analog values, a virtual pointer that
// the stick moves in pointer mode), the GUI scale and the conversion of virtual positions into the design
// space. One process-wide object, made by the menu registry; main thread only.
//
// Device numbers (a screen's last device, the drag table, matrix device masks): 0 and 1 the touch
// surfaces, 2 the mouse, 6 + d pad device d. The desktop reports no touch surface.
#include <cstdint>

// How the menus read a pad device.
enum EEIHM_DeviceMode : int32_t
{
    e_DeviceMode_Pointer = 0, // its stick moves its own pointer; confirm clicks; matrices read only back
    e_DeviceMode_Grid = 1,    // its buttons move the matrices' cursors
    e_DeviceMode_Off = 2,     // ignored
};

// Edge states of a menu button or a pointer button.
enum EEIHM_ButtonEdge : int32_t
{
    e_Edge_None = 0,
    e_Edge_Pressed = 1,  // pressed this frame
    e_Edge_Held = 2,
    e_Edge_Released = 3, // released this frame
};

class CEIHM_InputStatus
{
public:
    static constexpr int32_t kPadDevices = 7;
    static constexpr int32_t kMenuButtons = 16;
    static constexpr int32_t kPointers = 4;       // the first is the mouse
    static constexpr int32_t kPointerButtons = 5; // click, drag, (unused), wheel up, wheel down
    static constexpr int32_t kDeviceNumbers = 13; // 0..12
    static constexpr int32_t kMouseDevice = 2;
    static constexpr int32_t kFirstPadDevice = 6;
    static constexpr float kVirtualSize = 1000.0f;
    static constexpr float kMouseWidth = 640.0f; // the mouse device's space
    static constexpr float kMouseHeight = 480.0f;
    static constexpr float kButtonDown = 500.0f; // of 1000
    static constexpr float kMoveThreshold = 1.0f; // virtual units
    static constexpr int32_t kMouseCodes[kPointerButtons] = {4, 5, 6, 8, 9};

    // Menu buttons with fixed meanings (the matrices', Part of the button matrix).
    enum EMenuButton : int32_t
    {
        e_MenuButton_PointerUp = 0,
        e_MenuButton_PointerDown = 1,
        e_MenuButton_PointerLeft = 2,
        e_MenuButton_PointerRight = 3,
        e_MenuButton_ScrollUp = 4,
        e_MenuButton_ScrollDown = 5,
        e_MenuButton_ScrollLeft = 6,
        e_MenuButton_ScrollRight = 7,
        e_MenuButton_Up = 8,
        e_MenuButton_Down = 9,
        e_MenuButton_Left = 10,
        e_MenuButton_Right = 11,
        e_MenuButton_Back = 12,
        e_MenuButton_Confirm = 13,
    };

    struct SPointer
    {
        float fX = -1000.0f, fY = -1000.0f; // virtual units; negative: not known yet
        float fMoveX = 0.0f, fMoveY = 0.0f; // the mouse device's movement of this frame
        int32_t aeButtons[kPointerButtons] = {};
        bool bMoved = false;                // moved by more than one unit this frame
    };
    struct SPadDevice
    {
        float fPointerX = 0.0f, fPointerY = 0.0f; // virtual units, 0..1000
        float fDeadzone = 0.25f;
        float afAnalog[kMenuButtons] = {};
        int32_t aeState[kMenuButtons] = {};
        int32_t aeClick[kMenuButtons] = {};
        int32_t eMode = e_DeviceMode_Grid;
        bool bPadUsed = false;
        float fSpeedX = 1650.0f, fSpeedY = 1650.0f; // virtual units per second at full deflection
        float fRampTimer = 0.0f;
        float fRampStart = 0.05f;
        float fRampEnd = 0.55f;
        float fSlowFactor = 0.65f;
    };
    // The drag table entry of one device number.
    struct SDragEntry
    {
        int32_t nCode = -1;
        int32_t nMenu = -1;
        bool bActive = false;
    };

    // Becomes the process-wide input status (the registry's) unless one exists.
    CEIHM_InputStatus(float fDesignWidth, float fDesignHeight, float fGuiScale);
    virtual ~CEIHM_InputStatus();
    CEIHM_InputStatus(const CEIHM_InputStatus&) = delete;
    CEIHM_InputStatus& operator=(const CEIHM_InputStatus&) = delete;
    static CEIHM_InputStatus* Get();

    // Once a frame, before any screen: mouse buttons and position, then the pad devices' menu buttons and
    // pointers.
    virtual void Update(float dt);
    // Once a frame after the screens: ends the drags of released pointers.
    void ReleaseCaptures();

    // Mode of one pad device (0-6), or of all seven for -1; other devices are ignored.
    void SetDeviceMode(int32_t eMode, int32_t nDevice);
    int32_t GetDeviceMode(int32_t nDevice) const;
    bool IsAnyDeviceInMode(int32_t eMode) const;
    void SetPadGoal(int32_t nButton, int32_t nGoal);
    int32_t GetPadGoal(int32_t nButton) const;
    // A pad device's pointer (device numbers 6-12) placed at a design position; other numbers change nothing.
    void SetPointerPosition(int32_t nDevice, float fX, float fY);
    // 1000-unit coordinates into design coordinates for the vertical alignment (0 centred, 2 bottom,
    // other top): the inverse of the drawing transform.
    void VirtualToDesign(float fX, float fY, int32_t nAlignment, float* pOutX, float* pOutY) const;
    void ClearPointerMoved();
    void SetAspect(int32_t nViewport, float fValue);
    float GetAspect(int32_t nViewport) const;

    float GetGuiScale() const { return m_fGuiScale; }
    // Values not above 0 or not finite are refused (logged) and the scale kept.
    bool SetGuiScale(float fScale);
    float GetDesignWidth() const { return m_fDesignWidth; }
    float GetDesignHeight() const { return m_fDesignHeight; }
    // The design height that the display's aspect gives (the design width across the display).
    float GetDisplayDesignHeight() const;

    const SPointer& GetMouse() const { return m_aPointers[0]; }
    const SPointer& GetPointer(int32_t n) const { return m_aPointers[n >= 0 && n < kPointers ? n : 0]; }
    SPadDevice* GetPad(int32_t nDevice);
    const SPadDevice* GetPad(int32_t nDevice) const;
    // Edge state of a pad device's menu button; 0 for anything out of range.
    int32_t GetButtonState(int32_t nDevice, int32_t nButton) const;
    // The mouse position in design coordinates for the alignment.
    void GetMouseDesign(int32_t nAlignment, float* pOutX, float* pOutY) const;

    bool IsPointerLastUsed() const { return m_bPointerLastUsed; }
    void SetPointerSuppressed(bool b) { m_bPointerSuppressed = b; }
    bool IsPointerSuppressed() const { return m_bPointerSuppressed; }
    void AddSlowDevice(int32_t nDevice) { m_nSlowMask |= 1 << nDevice; }

    // The process-wide drag table, indexed by device number.
    static SDragEntry* GetDragEntry(int32_t nDevice);
    static void ClearDragTable();

private:
    void UpdateMouse();
    void UpdatePad(int32_t d, float dt);
    void MoveVirtualPointer(int32_t d, float dt);

    float m_afAspects[4] = {1.7777778f, 1.7777778f, 1.7777778f, 1.7777778f};
    SPointer m_aPointers[kPointers];
    SPadDevice m_aPads[kPadDevices];
    int32_t m_anPadTable[kMenuButtons];
    float m_fDesignWidth;
    float m_fDesignHeight;
    float m_fGuiScale;
    int32_t m_nSlowMask = 0;
    bool m_bPointerLastUsed = false;
    bool m_bPointerSuppressed = false;
};
