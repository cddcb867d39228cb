/*
 * Checks the input layer from the outside: made-up SDL events go in, and keyboard, mouse and pad
 * states are read back through the backend. The fixture creates the input system and takes one
 * reference before a test, then drops it afterwards, so a test that ends the system must bring it
 * back. Its helpers push single events, and the tests compare the next read with the sum or the
 * last state of what was pushed. The scan code tests call plain conversion functions and need no
 * fixture.
 */
#include "platform/window/InputPC.h"
#include "platform/dialog/ModalDialogPC.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The SDL backend with the input system created; events are injected with SDL_PushEvent, which runs the
// input layer's event watch at once.
class InputPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetInputBackendPC(nullptr);
        ASSERT_TRUE(InputSystemCreatePC());
        ASSERT_TRUE(InputSystemAddRefPC());
    }
    void TearDown() override
    {
        // Pushed events also stay in SDL's queue after the watch has seen them; emptying it keeps
        // them from reaching a later test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        InputSystemReleasePC();
    }
    static void Key(SDL_Scancode sc, bool bDown)
    {
        // Zeroing the event leaves its windowID at 0, which sets it apart from the dialog events
        // further down that carry the dialog's id.
        SDL_Event e{};
        e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a
        // negative number on error. A failed ASSERT here leaves only this helper, not the calling
        // test.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void Motion(int x, int y, int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void Window(uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    IInputBackendPC& Backend() { return GetInputBackendPC(); }
};
} // namespace

TEST(InputScanCodes, SdlKeysMapToPcScanCodes)
{
    struct SCase
    {
        SDL_Scancode sc;
        uint8_t nCode;
    };
    // Keys of the extended group have the high bit set on top of their plain twin: Return is 0x1C
    // and keypad Enter 0x1C + 0x80 = 0x9C. Keys without a code give 0.
    const SCase cases[] = {{SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B},
                           {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_Z, 0x2C},
                           {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
                           {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F12, 0x58},
                           {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0},
                           {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_RALT, 0xB8},
                           {SDL_SCANCODE_UNKNOWN, 0},   {SDL_SCANCODE_F24, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(ScanCodeFromSdlPC(c.sc), c.nCode) << SDL_GetScancodeName(c.sc);
}

// Keys are named by the system's name of their key; codes without a key have no name, and a short
// buffer takes what fits.
TEST(InputScanCodes, KeysAreNamedByTheirScanCode)
{
    struct SCase
    {
        int nScanCode;
        const char* pName;
    };
    const SCase cases[] = {{0x11, "W"}, {0x39, "Space"}, {0x38, "Left Alt"}, {0x1D, "Left Ctrl"},
                           {0x0F, "Tab"}, {0x02, "1"},   {0x00, ""},         {0x300, ""}, {0xFF, ""}};
    for (const SCase& c : cases)
    {
        // Starting from "x" shows that a code without a key still writes an empty string, rather
        // than leaving the buffer as it was.
        char name[64] = "x";
        EXPECT_EQ(GetKeyNamePC(c.nScanCode, name, sizeof(name)), static_cast<int>(std::strlen(c.pName)));
        EXPECT_STREQ(name, c.pName) << c.nScanCode;
    }
    // Five bytes hold four letters and the terminator, so "Space" becomes "Spac", and the result
    // is the 4 letters written, not the full length of 5.
    char shortName[5] = {};
    EXPECT_EQ(GetKeyNamePC(0x39, shortName, sizeof(shortName)), 4);
    EXPECT_STREQ(shortName, "Spac");
    EXPECT_EQ(GetKeyNamePC(0x39, nullptr, 8), 0);
}

TEST_F(InputPCTest, InjectedKeysReachTheKeyboardState)
{
    uint8_t state[256];
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_UP, true);
    ASSERT_EQ(Backend().ReadKeyboard(state), e_InputOk);
    EXPECT_EQ(state[0x11], 0x80);
    EXPECT_EQ(state[0xC8], 0x80);
    EXPECT_EQ(state[0x1E], 0);
    // Only W is let go. Up gets no new event and must still read as held, since reading the
    // keyboard doesn't use up its state.
    Key(SDL_SCANCODE_W, false);
    ASSERT_EQ(Backend().ReadKeyboard(state), e_InputOk);
    EXPECT_EQ(state[0x11], 0);
    EXPECT_EQ(state[0xC8], 0x80);
}

TEST_F(InputPCTest, MouseMotionAddsUpAndIsReadOnce)
{
    // The sums come from the relative steps, 3 + 4 = 7 and -1 + 2 = 1, not from the positions,
    // which differ by 4 and 2.
    Motion(10, 20, 3, -1);
    Motion(14, 22, 4, 2);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // One wheel step is read back as 120 units.
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 14;
    button.button.y = 22;
    SDL_PushEvent(&button);

    SMouseStatePC state;
    ASSERT_EQ(Backend().ReadMouse(state), e_InputOk);
    EXPECT_EQ(state.nMoveX, 7);
    EXPECT_EQ(state.nMoveY, 1);
    EXPECT_EQ(state.nWheel, 120);
    EXPECT_EQ(state.aButtons[1], 0x80);
    EXPECT_EQ(state.aButtons[0], 0);
    ASSERT_EQ(Backend().ReadMouse(state), e_InputOk);
    EXPECT_EQ(state.nMoveX, 0);
    EXPECT_EQ(state.nWheel, 0);
    EXPECT_EQ(state.aButtons[1], 0x80); // still held
}

// While a developer dialog is open, its window's keys and mouse are its own; the game's window still counts.
TEST_F(InputPCTest, AnOpenDialogsEventsLeaveTheGameInputAlone)
{
    const char* pDriver = std::getenv("SDL_VIDEODRIVER");
    // Copied because the setenv below may invalidate the pointer getenv returned; pDriver is
    // afterwards only tested for null, to tell an unset variable from an empty one.
    const std::string sDriver = pDriver ? pDriver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDialogTemplate dialogTemplate;
    dialogTemplate.sCaption = "Input test";
    dialogTemplate.controls = {{kDialogOk, e_DialogButton, "OK"}};
    CModalDialog dialog(dialogTemplate);
    CWindowDialogBackendPC backend;
    // The hook runs inside Run, while the dialog is open. Escape is pushed last and ends the
    // dialog; a second run of the hook would add another 5 to the game's motion and break the
    // total checked below.
    backend.SetFrameHook([](CWindowDialogBackendPC& b) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = b.GetWindowId();
        e.motion.xrel = 30;
        SDL_PushEvent(&e);
        Motion(0, 0, 5, 0); // the game's
        for (SDL_Scancode sc : {SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE})
        {
            e = SDL_Event{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = b.GetWindowId();
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            SDL_PushEvent(&e);
        }
    });
    backend.Run(dialog, [](CModalDialog&, int32_t, int32_t) { return false; });
    if (pDriver)
        setenv("SDL_VIDEODRIVER", sDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(dialog.GetResult(), kDialogCancel) << "Escape";

    SMouseStatePC mouse;
    ASSERT_EQ(Backend().ReadMouse(mouse), e_InputOk);
    // 5 rather than 35: the 30 sent to the dialog's window is left out.
    EXPECT_EQ(mouse.nMoveX, 5);
    uint8_t keys[256];
    ASSERT_EQ(Backend().ReadKeyboard(keys), e_InputOk);
    EXPECT_EQ(keys[0x39], 0);
    EXPECT_EQ(keys[0x01], 0);
}

TEST_F(InputPCTest, FocusLossClearsInputAndReportsTheMouseLostOnce)
{
    Key(SDL_SCANCODE_A, true);
    Motion(5, 5, 9, 9);
    // No key-up is sent for A, so the focus loss alone has to clear it.
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    uint8_t keys[256];
    ASSERT_EQ(Backend().ReadKeyboard(keys), e_InputOk);
    EXPECT_EQ(keys[0x1E], 0);
    SMouseStatePC state;
    EXPECT_EQ(Backend().ReadMouse(state), e_InputLost);
    // The mouse is taken again before the next read, which then succeeds without the 9 units moved
    // before the loss.
    EXPECT_TRUE(Backend().AcquireMouse(true));
    ASSERT_EQ(Backend().ReadMouse(state), e_InputOk);
    EXPECT_EQ(state.nMoveX, 0);
}

TEST_F(InputPCTest, ReleasingTheLastReferenceEndsTheSystem)
{
    // Creating the system doesn't count as a reference; the 1 is the one SetUp added. The releases
    // below go from 2 to 1, still ready, and then to 0, which ends it.
    EXPECT_EQ(InputSystemRefCountPC(), 1);
    ASSERT_TRUE(InputSystemAddRefPC());
    InputSystemReleasePC();
    EXPECT_TRUE(InputSystemIsReadyPC());
    InputSystemReleasePC();
    EXPECT_FALSE(InputSystemIsReadyPC());
    uint8_t keys[256];
    // The backend can still be called after the end, and reports failure instead of old state.
    EXPECT_EQ(Backend().ReadKeyboard(keys), e_InputFailed);
    SPadStatePC pad;
    EXPECT_FALSE(Backend().ReadPad(0, pad));
    // Created again for the fixture's own release.
    ASSERT_TRUE(InputSystemCreatePC());
    ASSERT_TRUE(InputSystemAddRefPC());
}

TEST_F(InputPCTest, VirtualGameControllerIsReadAsAPad)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full controller counts, the controller's axis and button constants can serve as raw
    // joystick indices below.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    SPadStatePC state;
    SDL_Joystick* pJoystick = nullptr;
    // This read has to come first: SDL_JoystickFromInstanceID finds only joysticks that are
    // already open, and the test doesn't open one itself.
    ASSERT_TRUE(Backend().ReadPad(0, state)) << SDL_GetError();
    pJoystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(pJoystick, nullptr);
    const uint32_t first = state.nPacket;
    EXPECT_FALSE(Backend().ReadPad(1, state)); // only one pad attached

    SDL_JoystickSetVirtualButton(pJoystick, SDL_CONTROLLER_BUTTON_A, 1);
    // SDL's Y axis grows downwards and the pad's upwards, so the sign flips. Negating -32768 gives
    // 32768, one more than 16 signed bits hold, hence the 32767 expected below.
    SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
    // The trigger's full SDL range of 32767 is scaled to 255.
    SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    ASSERT_TRUE(Backend().ReadPad(0, state));
    EXPECT_NE(state.nPacket, first);
    EXPECT_TRUE(state.nButtons & e_PadA);
    EXPECT_FALSE(state.nButtons & e_PadB);
    EXPECT_EQ(state.nThumbLY, 32767);
    EXPECT_EQ(state.nRightTrigger, 255);
    // The packet number changes with the pad's state, not with each read, so a caller can compare
    // it to detect new input.
    const uint32_t second = state.nPacket;
    ASSERT_TRUE(Backend().ReadPad(0, state));
    EXPECT_EQ(state.nPacket, second); // nothing changed
    Backend().SetPadVibration(0, 1000, 2000); // accepted or ignored by the device, never a crash

    SDL_JoystickDetachVirtual(device);
    // Once the device is detached, the very next read of the slot fails.
    EXPECT_FALSE(Backend().ReadPad(0, state));
}
