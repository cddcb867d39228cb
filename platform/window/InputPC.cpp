// Input layer on SDL2.
//
// [SECTION] scan codes
// [SECTION] state kept by the event watch
// [SECTION] SDL backend
// [SECTION] input system and backend selection
#include "platform/window/InputPC.h"

#include "platform/dialog/ModalDialogPC.h"
#include "platform/window/WindowPC.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// [SECTION] scan codes
uint8_t ScanCodeFromSdlPC(int nSdlScanCode)
{
    // Turns an SDL scan code into the one-byte code that indexes the watched key table. The ranges
    // come first because SDL numbers those keys in a row; the switch takes the keys that follow no
    // such pattern.
    const int sc = nSdlScanCode;
    // F1 to F10 become 0x3B to 0x44, so F3 gives 0x3B + 2 = 0x3D. F11 and above do not continue
    // this run and are handled in the switch.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
    // SDL places 0 after 9, so the digits run from 0x02 for the 1 key to 0x0B for the 0 key.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    // Indexed by letter in alphabetical order, while the values jump about and need a table: C is
    // entry 2 and gives 0x2E.
    static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return kLetters[sc - SDL_SCANCODE_A];
    switch (sc)
    {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_F13: return 0x64;
    case SDL_SCANCODE_F14: return 0x65;
    case SDL_SCANCODE_F15: return 0x66;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x70; // kana
    case SDL_SCANCODE_INTERNATIONAL1: return 0x73;
    case SDL_SCANCODE_INTERNATIONAL4: return 0x79; // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x7B; // no convert
    case SDL_SCANCODE_INTERNATIONAL3: return 0x7D; // yen
    case SDL_SCANCODE_KP_EQUALS: return 0x8D;
    case SDL_SCANCODE_AUDIOPREV: return 0x90;
    case SDL_SCANCODE_AUDIONEXT: return 0x99;
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_MUTE: return 0xA0;
    case SDL_SCANCODE_CALCULATOR: return 0xA1;
    case SDL_SCANCODE_AUDIOPLAY: return 0xA2;
    case SDL_SCANCODE_AUDIOSTOP: return 0xA4;
    case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
    case SDL_SCANCODE_VOLUMEUP: return 0xB0;
    case SDL_SCANCODE_AC_HOME: return 0xB2;
    case SDL_SCANCODE_KP_COMMA: return 0xB3;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_PAUSE: return 0xC5;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_PAGEUP: return 0xC9;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_PAGEDOWN: return 0xD1;
    case SDL_SCANCODE_INSERT: return 0xD2;
    case SDL_SCANCODE_DELETE: return 0xD3;
    case SDL_SCANCODE_LGUI: return 0xDB;
    case SDL_SCANCODE_RGUI: return 0xDC;
    case SDL_SCANCODE_APPLICATION: return 0xDD;
    case SDL_SCANCODE_POWER: return 0xDE;
    case SDL_SCANCODE_SLEEP: return 0xDF;
    case SDL_SCANCODE_AC_SEARCH: return 0xE5;
    case SDL_SCANCODE_AC_BOOKMARKS: return 0xE6;
    case SDL_SCANCODE_AC_REFRESH: return 0xE7;
    case SDL_SCANCODE_AC_STOP: return 0xE8;
    case SDL_SCANCODE_AC_FORWARD: return 0xE9;
    case SDL_SCANCODE_AC_BACK: return 0xEA;
    case SDL_SCANCODE_COMPUTER: return 0xEB;
    case SDL_SCANCODE_MAIL: return 0xEC;
    case SDL_SCANCODE_MEDIASELECT: return 0xED;
    // 0 stands for a key without a code; the event watch skips it, so it must not be given to a
    // real key.
    default: return 0;
    }
}

int GetKeyNamePC(int nScanCode, char* pOut, int nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    // Done before the other checks, so every later failure leaves the caller a valid empty string.
    pOut[0] = '\0';
    if (nScanCode <= 0 || nScanCode > 0xFF)
        return 0;
    // Searches backwards by running SDL codes through the forward mapping, so a key added there is
    // found here with no second table. The first match decides, even when it turns out to have no
    // name.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
    {
        if (ScanCodeFromSdlPC(sc) != nScanCode)
            continue;
        const SDL_Scancode code = static_cast<SDL_Scancode>(sc);
        const char* pName = nullptr;
        // The name under the current keyboard layout is preferred: code 0x1E is the A position,
        // which reads Q on a French keyboard. Without video, or when that name is empty, SDL's
        // fixed scan code name is used.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            pName = SDL_GetKeyName(SDL_GetKeyFromScancode(code));
        if (!pName || !pName[0])
            pName = SDL_GetScancodeName(code);
        if (!pName || !pName[0])
            return 0;
        // Leaves one byte for the terminator: with a capacity of 4, "Space" becomes "Spa" and 3 is
        // returned.
        const int n = static_cast<int>(std::min<size_t>(std::strlen(pName), static_cast<size_t>(nCapacity - 1)));
        std::memcpy(pOut, pName, static_cast<size_t>(n));
        pOut[n] = '\0';
        return n;
    }
    return 0;
}

// [SECTION] state kept by the event watch
namespace
{
// Written by the event watch (any pushing thread), read and reset by the main thread: every field is an
// atomic of its own; the motion counters are taken with exchange so no motion is counted twice or lost.
struct SWatchedInput
{
    std::atomic<uint8_t> aKeys[256];
    std::atomic<int32_t> nMoveX{0};
    std::atomic<int32_t> nMoveY{0};
    std::atomic<int32_t> nWheel{0};
    std::atomic<uint8_t> aButtons[8];
    std::atomic<int32_t> nCursorX{0};
    std::atomic<int32_t> nCursorY{0};
    std::atomic<int32_t> nClientWidth{0};
    std::atomic<int32_t> nClientHeight{0};
    std::atomic<uint32_t> nWindowId{0};
    std::atomic<bool> bFocusLost{false}; // set on focus loss, taken by the next read (reported as lost)

    // Lets go of keys and buttons and drops motion not yet read. The cursor position, window size,
    // window id and bFocusLost are kept, so a caller that wants the flag changed must store it
    // separately.
    void Clear()
    {
        for (auto& k : aKeys)
            k.store(0);
        for (auto& b : aButtons)
            b.store(0);
        nMoveX.store(0);
        nMoveY.store(0);
        nWheel.store(0);
    }
};
// The one link between the event watch, which fills it, and the SDL backend, which reads it.
SWatchedInput s_watched;

// Gives the index into aButtons, or -1 for a button that is not tracked. Only slots 0 to 4 are
// used, so the other three of the eight stay 0.
int MouseButtonSlot(uint8_t sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// Remembers the window that cursor warps go to and caches its size, so that reading the cursor
// position needs no call into SDL. An id SDL no longer knows is still stored, but the old size
// stays.
void NoteWindow(uint32_t nWindowId)
{
    if (nWindowId == 0)
        return;
    s_watched.nWindowId.store(nWindowId);
    if (SDL_Window* pWindow = SDL_GetWindowFromID(nWindowId))
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(pWindow, &w, &h);
        s_watched.nClientWidth.store(w);
        s_watched.nClientHeight.store(h);
    }
}

// SDL calls this as an event is added to its queue, on the thread that adds it, so the state is
// current before the game takes the event from the queue. That is why it touches only atomics of
// s_watched and leaves pads to ReadPad.
int SDLCALL WatchEvent(void*, SDL_Event* e)
{
    // A developer dialog's window has its own keys and mouse: the game's input is not moved by them.
    if (const uint32_t nDialog = GetOpenDialogWindowId(); nDialog != 0 && PlatformEventWindowId(*e) == nDialog)
        return 1;
    switch (e->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // 0x80 marks a key as down and 0 as up. A repeated key-down stores the same value again,
        // so key repeat changes nothing.
        if (uint8_t code = ScanCodeFromSdlPC(e->key.keysym.scancode))
            s_watched.aKeys[code].store(e->type == SDL_KEYDOWN ? 0x80 : 0);
        break;
    case SDL_MOUSEMOTION:
        // Relative motion is summed until ReadMouse takes it, while the position is simply
        // overwritten by the latest one. Moves of 3 and then -1 between two reads give 2.
        s_watched.nMoveX.fetch_add(e->motion.xrel);
        s_watched.nMoveY.fetch_add(e->motion.yrel);
        s_watched.nCursorX.store(e->motion.x);
        s_watched.nCursorY.store(e->motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        int slot = MouseButtonSlot(e->button.button);
        if (slot >= 0)
            s_watched.aButtons[slot].store(e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
        // A click carries its own position, so the cursor is right even if no motion event came
        // before it.
        s_watched.nCursorX.store(e->button.x);
        s_watched.nCursorY.store(e->button.y);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        int notches = e->wheel.y;
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // One notch counts as 120, after a flipped wheel has had its sign turned back: two notches
        // on a flipped wheel add -240.
        s_watched.nWheel.fetch_add(notches * 120);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e->window.event)
        {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_ENTER: NoteWindow(e->window.windowID); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys held at this moment would otherwise still read as down after the user has
            // switched away. The flag is set after the clearing and makes the next ReadMouse
            // report the loss.
            s_watched.Clear();
            s_watched.bFocusLost.store(true);
            break;
        default: break;
        }
        break;
    default:
        break;
    }
    // SDL ignores what an event watch returns, so no event is held back from the queue by this
    // function.
    return 1;
}

// [SECTION] SDL backend
class CSdlInputBackendPC final : public IInputBackendPC
{
public:
    bool AcquireKeyboard() override { return InputSystemIsReadyPC(); }
    void UnacquireKeyboard() override {}
    bool AcquireMouse(bool bExclusive) override
    {
        m_bExclusive = bExclusive;
        // A focus loss from before the acquire is forgotten; otherwise the first read after it
        // would report the mouse as lost again.
        if (InputSystemIsReadyPC())
            s_watched.bFocusLost.store(false);
        return InputSystemIsReadyPC();
    }
    void UnacquireMouse() override {}

    EInputResultPC ReadKeyboard(uint8_t aState[256]) override
    {
        // On failure aState is left as it was. A focus loss is not reported here: the keys just
        // read as up, and the flag is left for ReadMouse.
        if (!InputSystemIsReadyPC())
            return e_InputFailed;
        for (int i = 0; i < 256; ++i)
            aState[i] = s_watched.aKeys[i].load(std::memory_order_relaxed);
        return e_InputOk;
    }

    EInputResultPC ReadMouse(SMouseStatePC& out) override
    {
        // Reset first, so that a failed or lost read hands back a neutral state and not old
        // motion.
        out = SMouseStatePC{};
        if (!InputSystemIsReadyPC())
            return e_InputFailed;
        // The exchange reports each loss once. This return comes before the counters are taken, so
        // motion gathered since the loss stays for the next successful read.
        if (s_watched.bFocusLost.exchange(false))
            return e_InputLost;
        out.nMoveX = s_watched.nMoveX.exchange(0);
        out.nMoveY = s_watched.nMoveY.exchange(0);
        out.nWheel = s_watched.nWheel.exchange(0);
        for (int i = 0; i < 8; ++i)
            out.aButtons[i] = s_watched.aButtons[i].load(std::memory_order_relaxed);
        return e_InputOk;
    }

    bool GetCursorClientPos(int& nX, int& nY, int& nWidth, int& nHeight) override
    {
        // The size is 0 until a window event has been noted, and the result is then false. The
        // four values are written in either case.
        nWidth = s_watched.nClientWidth.load();
        nHeight = s_watched.nClientHeight.load();
        nX = s_watched.nCursorX.load();
        nY = s_watched.nCursorY.load();
        return nWidth > 0 && nHeight > 0;
    }

    void SetCursorClientPos(int nX, int nY) override
    {
        // Stored before the warp, so a read straight afterwards already sees the new position
        // without waiting for a motion event, and it holds even when there is no window to warp
        // in.
        s_watched.nCursorX.store(nX);
        s_watched.nCursorY.store(nY);
        if (SDL_Window* pWindow = SDL_GetWindowFromID(s_watched.nWindowId.load()))
            SDL_WarpMouseInWindow(pWindow, nX, nY);
    }

    bool ReadPad(int nIndex, SPadStatePC& out) override
    {
        if (nIndex < 0 || nIndex >= kMaxPadsPC || !m_bPadsStarted)
            return false;
        // Refreshes the pad state directly, so the values read below do not depend on the event
        // loop having run.
        SDL_GameControllerUpdate();
        SDL_GameController*& pPad = m_apPads[nIndex];
        // A pulled-out pad is closed and its slot emptied, so the same call can already look for a
        // replacement. While none is found, each read tries again and returns false with out
        // untouched.
        if (pPad && !SDL_GameControllerGetAttached(pPad))
        {
            SDL_GameControllerClose(pPad);
            pPad = nullptr;
        }
        if (!pPad)
            pPad = OpenPad(nIndex);
        if (!pPad)
            return false;
        SPadStatePC now;
        struct SBit
        {
            SDL_GameControllerButton eButton;
            uint16_t nBit;
        };
        static const SBit kBits[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, e_PadDpadUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, e_PadDpadDown},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, e_PadDpadLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, e_PadDpadRight},
            {SDL_CONTROLLER_BUTTON_START, e_PadStart},          {SDL_CONTROLLER_BUTTON_BACK, e_PadBack},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, e_PadLeftThumb},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, e_PadRightThumb},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, e_PadLeftShoulder},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, e_PadRightShoulder},
            {SDL_CONTROLLER_BUTTON_A, e_PadA},                  {SDL_CONTROLLER_BUTTON_B, e_PadB},
            {SDL_CONTROLLER_BUTTON_X, e_PadX},                  {SDL_CONTROLLER_BUTTON_Y, e_PadY},
        };
        for (const SBit& b : kBits)
            if (SDL_GameControllerGetButton(pPad, b.eButton))
                now.nButtons |= b.nBit;
        // SDL triggers run 0..32767; SDL stick y axes count downwards.
        auto trigger = [&](SDL_GameControllerAxis a) {
            // Scales to 0..255 with rounding, as half the divisor is added first: 16384 gives
            // (4177920 + 16383) / 32767 = 128, and 32767 gives exactly 255.
            int v = SDL_GameControllerGetAxis(pPad, a);
            return static_cast<uint8_t>(v <= 0 ? 0 : (v * 255 + 16383) / 32767);
        };
        // Turns the axis so that up is positive. -32768 has no positive counterpart in 16 bits, so
        // it becomes 32767.
        auto flip = [](int16_t v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); };
        now.nLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        now.nRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        now.nThumbLX = SDL_GameControllerGetAxis(pPad, SDL_CONTROLLER_AXIS_LEFTX);
        now.nThumbLY = flip(SDL_GameControllerGetAxis(pPad, SDL_CONTROLLER_AXIS_LEFTY));
        now.nThumbRX = SDL_GameControllerGetAxis(pPad, SDL_CONTROLLER_AXIS_RIGHTX);
        now.nThumbRY = flip(SDL_GameControllerGetAxis(pPad, SDL_CONTROLLER_AXIS_RIGHTY));
        SPadStatePC& last = m_aLast[nIndex];
        const bool bChanged = now.nButtons != last.nButtons || now.nLeftTrigger != last.nLeftTrigger ||
                              now.nRightTrigger != last.nRightTrigger || now.nThumbLX != last.nThumbLX ||
                              now.nThumbLY != last.nThumbLY || now.nThumbRX != last.nThumbRX ||
                              now.nThumbRY != last.nThumbRY;
        // The number grows only when a control differs from the previous read, so a caller can
        // compare packets to see a change. It carries on from m_aLast when a slot gets another
        // pad, and starts again at 0 after StopPads.
        now.nPacket = last.nPacket + (bChanged ? 1 : 0);
        last = now;
        out = now;
        return true;
    }

    void SetPadVibration(int nIndex, uint16_t nLeftMotor, uint16_t nRightMotor) override
    {
        // Slots are filled by ReadPad alone, so a pad that has not been read yet is silently
        // skipped.
        if (nIndex < 0 || nIndex >= kMaxPadsPC || !m_apPads[nIndex])
            return;
        // Held until the next call changes it (the devices send every frame of a rumble and a final 0).
        SDL_GameControllerRumble(m_apPads[nIndex], nLeftMotor, nRightMotor, nLeftMotor || nRightMotor ? 1000 : 0);
    }

    // The result is remembered because SDL counts subsystem starts: StopPads may quit only what
    // was really started. After a failure ReadPad returns false for every slot.
    void StartPads() { m_bPadsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }
    void StopPads()
    {
        // Controllers are closed while their subsystem still runs, and the slots are emptied so
        // that a later start opens them afresh.
        for (auto& p : m_apPads)
        {
            if (p)
                SDL_GameControllerClose(p);
            p = nullptr;
        }
        for (auto& s : m_aLast)
            s = SPadStatePC{};
        if (m_bPadsStarted)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        m_bPadsStarted = false;
    }

private:
    // The nIndex-th attached game controller that no other pad slot holds.
    SDL_GameController* OpenPad(int nIndex)
    {
        int seen = 0;
        for (int j = 0; j < SDL_NumJoysticks(); ++j)
        {
            if (!SDL_IsGameController(j))
                continue;
            // The index j shifts as devices come and go, while the instance id stays with a
            // connected device, so the id is what tells whether another slot holds it.
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
            bool bTaken = false;
            for (int k = 0; k < kMaxPadsPC; ++k)
                if (k != nIndex && m_apPads[k] &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_apPads[k])) == id)
                    bTaken = true;
            if (bTaken)
                continue;
            // The first free controller is taken, whichever slot asks. If it cannot be opened the
            // result is null, and the next ReadPad tries again.
            if (seen++ == 0)
                return SDL_GameControllerOpen(j);
        }
        return nullptr;
    }

    bool m_bExclusive = false;
    bool m_bPadsStarted = false;
    SDL_GameController* m_apPads[kMaxPadsPC] = {}; // main thread
    SPadStatePC m_aLast[kMaxPadsPC];
};

CSdlInputBackendPC s_sdlBackend;

// [SECTION] input system and backend selection
// Main thread: the system's existence and its reference count.
bool s_bSystemReady = false;
// Separate from s_bSystemReady: creating the system does not count as a reference, and a reference
// can be added while the system is not running.
int s_nRefCount = 0;
IInputBackendPC* s_pBackend = nullptr;
} // namespace

bool InputSystemCreatePC()
{
    if (s_bSystemReady)
        return true;
    // Has to be set before SDL starts its events, since that is when SDL would install its own
    // handlers for SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    {
        std::fprintf(stderr, "SDL events could not start: %s\n", SDL_GetError());
        return false;
    }
    // Wiped before the watch is added, so nothing from an earlier run is read and no new event is
    // erased.
    s_watched.Clear();
    s_watched.bFocusLost.store(false);
    SDL_AddEventWatch(WatchEvent, nullptr);
    s_sdlBackend.StartPads(); // no pads is not a failure
    s_bSystemReady = true;
    return true;
}

bool InputSystemIsReadyPC()
{
    return s_bSystemReady;
}

bool InputSystemAddRefPC()
{
    // Counted even when the system is not ready, so a caller that gets false still holds a
    // reference to release.
    ++s_nRefCount;
    return s_bSystemReady;
}

void InputSystemReleasePC()
{
    // Extra releases are ignored, so the count cannot go below zero.
    if (s_nRefCount <= 0)
        return;
    // Only the release that brings the count to 0 shuts a running system down: after two AddRefs
    // the first release leaves 1 and returns here.
    if (--s_nRefCount > 0 || !s_bSystemReady)
        return;
    // Undoes InputSystemCreatePC: the pads and the watch go before SDL's events are quit, and the
    // state is cleared last, when the watch can no longer write to it.
    s_sdlBackend.StopPads();
    SDL_DelEventWatch(WatchEvent, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_watched.Clear();
    s_bSystemReady = false;
}

int InputSystemRefCountPC()
{
    return s_nRefCount;
}

void SetInputBackendPC(IInputBackendPC* pBackend)
{
    // The pointer is kept without taking ownership, so the backend must outlive its use here. Null
    // goes back to the SDL backend.
    s_pBackend = pBackend;
}

IInputBackendPC& GetInputBackendPC()
{
    return s_pBackend ? *s_pBackend : s_sdlBackend;
}
