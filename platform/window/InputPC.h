#pragma once
// The input layer of the PC devices: keyboard state by PC scan code, relative mouse motion and buttons,
// the cursor in the window's client area, and up to four game pads.
//
// One process-wide input system with a reference count: start-up creates it (InputSystemCreatePC), every
// PC device takes a reference when it is made and gives it back when it is released; when the last
// reference goes the system is released and counts as failed until it is created again.
//
// The default backend reads SDL2: an event watch (called on whichever thread pushes the event: the
// window thread for real input, any thread for injected events) keeps the key, button and motion state in
// atomics; pads are SDL game controllers opened on demand by the reading thread (the main thread). Tests
// may install their own backend (SetInputBackendPC) to script every read.
#include <cstdint>

enum EInputResultPC : int
{
    e_InputOk = 0,
    e_InputNotAcquired = 1, // the device is not acquired: acquire again, then read
    e_InputLost = 2,        // input was lost (focus): acquire again, then read
    e_InputFailed = 3,      // no input system
};

// One read of the mouse: motion since the previous read, wheel (120 a notch, forward positive) and
// 8 buttons (bit 7 set while down): 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
struct SMouseStatePC
{
    int32_t nMoveX = 0;
    int32_t nMoveY = 0;
    int32_t nWheel = 0;
    uint8_t aButtons[8] = {};
};
static_assert(sizeof(SMouseStatePC) == 20, "the mouse state is 20 bytes");

// Pad button bits of SPadStatePC::nButtons.
enum EPadButtonPC : uint16_t
{
    e_PadDpadUp = 0x0001,
    e_PadDpadDown = 0x0002,
    e_PadDpadLeft = 0x0004,
    e_PadDpadRight = 0x0008,
    e_PadStart = 0x0010,
    e_PadBack = 0x0020,
    e_PadLeftThumb = 0x0040,
    e_PadRightThumb = 0x0080,
    e_PadLeftShoulder = 0x0100,
    e_PadRightShoulder = 0x0200,
    e_PadA = 0x1000,
    e_PadB = 0x2000,
    e_PadX = 0x4000,
    e_PadY = 0x8000,
};

// One read of a pad. The packet number changes whenever any value changed since the previous read.
// Stick y axes count upwards.
struct SPadStatePC
{
    uint32_t nPacket = 0;
    uint16_t nButtons = 0;     // EPadButtonPC bits
    uint8_t nLeftTrigger = 0;  // 0..255
    uint8_t nRightTrigger = 0; // 0..255
    int16_t nThumbLX = 0, nThumbLY = 0, nThumbRX = 0, nThumbRY = 0;
};

constexpr int kMaxPadsPC = 4;

class IInputBackendPC
{
public:
    virtual ~IInputBackendPC() = default;
    // Acquisition of the keyboard or the mouse (non-exclusive or exclusive). True when acquired.
    virtual bool AcquireKeyboard() = 0;
    virtual void UnacquireKeyboard() = 0;
    virtual bool AcquireMouse(bool bExclusive) = 0;
    virtual void UnacquireMouse() = 0;
    // 256 bytes indexed by PC scan code (set 1, extended keys 0x80 + code); bit 7 set while down.
    virtual EInputResultPC ReadKeyboard(uint8_t aState[256]) = 0;
    // Motion and wheel since the previous read, and the buttons now.
    virtual EInputResultPC ReadMouse(SMouseStatePC& out) = 0;
    // The system cursor in client coordinates and the client area's size; false when there is no window.
    virtual bool GetCursorClientPos(int& nX, int& nY, int& nWidth, int& nHeight) = 0;
    virtual void SetCursorClientPos(int nX, int nY) = 0;
    // False when pad nIndex (0..3) is not connected.
    virtual bool ReadPad(int nIndex, SPadStatePC& out) = 0;
    // Motor speeds 0..65535.
    virtual void SetPadVibration(int nIndex, uint16_t nLeftMotor, uint16_t nRightMotor) = 0;
};

// Start-up: creates the input system (SDL events and game controllers, the event watch). The result is
// kept: false when it failed. Calling it again while it exists returns true and changes nothing.
bool InputSystemCreatePC();
// True while the input system exists.
bool InputSystemIsReadyPC();
// A device takes a reference: true when the system exists (the device may then use it).
bool InputSystemAddRefPC();
// A device gives its reference back; the last one releases the system.
void InputSystemReleasePC();
int InputSystemRefCountPC();

// The backend the devices read; tests install their own (null restores the SDL one). The caller keeps
// ownership. Main thread.
void SetInputBackendPC(IInputBackendPC* pBackend);
IInputBackendPC& GetInputBackendPC();

// The PC scan code (set 1; extended keys 0x80 + code) of an SDL scan code; 0 when it has none.
uint8_t ScanCodeFromSdlPC(int nSdlScanCode);

// The name the system gives the key of a PC scan code (set 1; extended keys 0x80 + code), cut to
// nCapacity - 1 characters; the length written, 0 (an empty string) when the key has none. The keyboard
// layout's name once the window system runs, the key's own name before.
int GetKeyNamePC(int nScanCode, char* pOut, int nCapacity);
