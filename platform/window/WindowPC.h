#pragma once
// The game window on SDL2 and the message loop of the thread that created it.
//
// SDL events become window messages {message, wParam, lParam} handed to the window's procedure, with
// the numbering the game's window code uses (e_Wm*). Typed text arrives as one e_WmChar per character
// (code points above 255 are dropped), keys as e_WmKeyDown with a virtual-key code in wParam and the
// modifiers (EKeyModifier) in lParam. SDL's quit event, the window's close box and the process's
// SIGINT/SIGTERM (see CloseSignalsPC.h) arrive as e_WmClose. Headless runs use SDL's dummy driver.
#include <cstdint>

enum EWindowMessage : uint32_t
{
    e_WmDestroy = 0x0002,
    e_WmSetFocus = 0x0007,
    e_WmClose = 0x0010,
    e_WmQuit = 0x0012,
    e_WmActivateApp = 0x001C,   // wParam 1 active, 0 inactive
    e_WmSetCursor = 0x0020,
    e_WmKeyDown = 0x0100,       // wParam virtual key, lParam EKeyModifier bits
    e_WmKeyUp = 0x0101,
    e_WmChar = 0x0102,          // wParam character code 0..255
    e_WmCommand = 0x0111,       // low 16 bits of wParam: command id
    e_WmApp = 0x8000,
};

enum EVirtualKey : uint16_t
{
    e_VkBack = 0x08,
    e_VkTab = 0x09,
    e_VkReturn = 0x0D,
    e_VkEscape = 0x1B,
    e_VkSpace = 0x20,
    e_VkLeft = 0x25,
    e_VkUp = 0x26,
    e_VkRight = 0x27,
    e_VkDown = 0x28,
    e_VkDelete = 0x2E,
    // '0'..'9' and 'A'..'Z' are their ASCII codes; F1..F12 are 0x70..0x7B.
    e_VkF1 = 0x70,
};

enum EKeyModifier : uint8_t
{
    e_ModNone = 0,
    e_ModControl = 1,
    e_ModShift = 2,
    e_ModAlt = 4,
};

class CWindowPC;

// Answers one message; the result is returned to the sender of a dispatched message.
using WindowProcFn = int64_t (*)(CWindowPC* pWindow, uint32_t nMessage, uint64_t nWParam, int64_t nLParam);

struct SWindowMessage
{
    CWindowPC* pWindow = nullptr; // null for thread messages (the quit message)
    uint32_t nMessage = 0;
    uint64_t nWParam = 0;
    int64_t nLParam = 0;
};

// One keyboard accelerator: the key with exactly these modifiers gives a command message.
struct SAccelerator
{
    uint8_t nModifiers;   // EKeyModifier bits
    uint16_t nKey;        // EVirtualKey or ASCII letter
    uint16_t nCommand;    // command id sent as e_WmCommand
};

enum EWindowStyle
{
    e_WindowStyleCaption = 0,     // a titled window of fixed size
    e_WindowStylePopup = 1,       // borderless
    e_WindowStyleOverlapped = 2,  // titled, resizable frame (the full-screen game's window)
};

struct SWindowDesc
{
    const char* pTitle = "";
    int nX = 0, nY = 0;            // top-left corner on the desktop, pixels
    int nWidth = 640, nHeight = 480; // client area, pixels
    EWindowStyle eStyle = e_WindowStyleCaption;
    WindowProcFn pProc = nullptr;
};

class CWindowPC
{
public:
    // Starts SDL's video on the calling thread (when not started yet) and creates the window hidden.
    // Null, with the reason on stderr, when the video or the window cannot be made. The calling thread
    // becomes the window's message thread.
    static CWindowPC* Create(const SWindowDesc& desc);
    // Destroys the window and shuts SDL's video down again. Null is allowed. Message thread only.
    static void Destroy(CWindowPC* pWindow);

    // Shows (show command non-zero) or keeps hidden, and raises the window.
    void Show(int nShowCommand);
    void Focus();
    // Hides the system cursor over the window.
    void HideSystemCursor();

    WindowProcFn GetProc() const { return m_pProc; }
    // The SDL_Window*, opaque above platform/.
    void* GetNativeHandle() const { return m_pNative; }
    uint32_t GetWindowId() const { return m_nWindowId; }

    // The desktop's size in pixels, 0 when the video is not started.
    static void GetDesktopSize(int& nWidth, int& nHeight);

private:
    void* m_pNative = nullptr;
    uint32_t m_nWindowId = 0;
    WindowProcFn m_pProc = nullptr;
};

// Starts SDL's video on the calling thread (counted: each start needs its stop). False when it cannot
// start. CWindowPC::Create takes its own start.
bool PlatformVideoStart();
void PlatformVideoStop();

// --- The message loop (window's thread, unless noted) ---

// Waits for the next message. False when it is the quit message (the loop should end).
bool PlatformGetMessage(SWindowMessage& out);
// When the message is a key-down that matches an accelerator, dispatches e_WmCommand with its command
// id to the window and returns true; otherwise false.
bool PlatformTranslateAccelerator(const SAccelerator* pTable, int nCount, const SWindowMessage& msg);
// A key-down of Backspace, Tab, Enter or Escape also queues the e_WmChar of that key.
void PlatformTranslateMessage(const SWindowMessage& msg);
// Hands the message to its window's procedure; 0 for thread messages.
int64_t PlatformDispatchMessage(const SWindowMessage& msg);

// Any thread: queues a message for the window's thread; false when SDL's video is not running.
bool PlatformPostMessage(CWindowPC* pWindow, uint32_t nMessage, uint64_t nWParam, int64_t nLParam);
// Any thread: queues the quit message that ends PlatformGetMessage's loop.
bool PlatformPostQuitMessage();

// --- Other threads drawing into the window ---

// Any thread: the current window's native handle (SDL_Window*), null when there is none.
void* PlatformCurrentNativeWindow();

// The SDL id of the window an SDL event is for; 0 when the event names none.
union SDL_Event;
uint32_t PlatformEventWindowId(const SDL_Event& e);

// Any thread: while it lives, the window whose native handle was given cannot be destroyed; IsLive() is
// false when that window is already gone (or was never made), and the handle must then not be used.
class CLiveWindowLock
{
public:
    explicit CLiveWindowLock(void* pNative);
    ~CLiveWindowLock();
    CLiveWindowLock(const CLiveWindowLock&) = delete;
    CLiveWindowLock& operator=(const CLiveWindowLock&) = delete;
    bool IsLive() const { return m_bLive; }

private:
    bool m_bLive = false;
};
