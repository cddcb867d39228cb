// Developer dialogs in their SDL window, on SDL's dummy video driver: clicks and keys pushed as SDL events
// from the frame hook, the values the procedure reads, how the dialog ends and what its frame shows.
#include "platform/dialog/DialogFontPC.h"
#include "platform/dialog/ModalDialogPC.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
enum : int32_t
{
    e_TestLoud = 10,
    e_TestRate = 11,
    e_TestStop = 3,
};
// Differs from the Stop button's own id, 3, so a result of 7 can only come from the procedure's
// End call.
constexpr int32_t kTestStopped = 7;

SDialogTemplate MakeTestDialog()
{
    SDialogTemplate dialog;
    dialog.sCaption = "Test dialog";
    dialog.nWidth = 200;
    dialog.nHeight = 120;
    // The order matters: Tab walks the controls in this sequence and the first one, "Loud", has
    // the focus at the start. Moving a row changes what the keyboard tests reach.
    dialog.controls = {
        {e_TestLoud, e_DialogCheckBox, "Loud"},
        {e_TestRate, e_DialogNumberBox, "Rate"},
        {kDialogOk, e_DialogButton, "OK"},
        {e_TestStop, e_DialogButton, "Stop"},
    };
    return dialog;
}

// What the procedure saw: the commands in order, and the boxes when OK came.
struct SHeard
{
    // Holds every message other than the initial one, including the Cancel that comes from Escape,
    // quit or closing the window.
    std::vector<int32_t> commands;
    bool bLoud = false;
    bool bRateIsNumber = false;
    int32_t nRate = 0;
};

// Starts the rate at 7 (or the text given); OK reads the boxes and ends with OK, "Stop" ends with kTestStopped. Cancel is left
// to the back-end.
FDialogProcedure MakeProcedure(SHeard& heard, const char* pRate = nullptr)
{
    // Captures heard by reference and pRate as a bare pointer, so both must live until the dialog
    // has ended.
    return [&heard, pRate](CModalDialog& dialog, int32_t nMessage, int32_t nControl) {
        if (nMessage == e_DialogInit)
        {
            dialog.SetNumber(e_TestRate, 7);
            // Comes after SetNumber and replaces the 7, letting a test start with a text longer
            // than a number would give.
            if (pRate)
                dialog.SetText(e_TestRate, pRate);
            return true;
        }
        // Recorded before the control is looked at, so commands that nothing here handles, such as
        // the check box and Cancel, are heard too.
        heard.commands.push_back(nControl);
        if (nControl == kDialogOk)
        {
            // The boxes are read before End, while the dialog is still open.
            heard.bLoud = dialog.IsChecked(e_TestLoud);
            heard.bRateIsNumber = dialog.GetNumber(e_TestRate, &heard.nRate);
            dialog.End(kDialogOk);
        }
        else if (nControl == e_TestStop)
            dialog.End(kTestStopped);
        return false;
    };
}

void Push(SDL_Event& e)
{
    // SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on an error. It copies the event, so the callers' local variables may go out of scope.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Queues a press and a release at the middle of the control. Nothing is handled yet when this
// returns: the dialog takes the events after the hook, so a step sees the effect of its own click
// only in the next step.
void PushClick(CWindowDialogBackendPC& backend, int32_t nControl)
{
    SDialogRect rect;
    // Leaves the helper if the control has no area, as the click would otherwise use coordinates
    // that were never set.
    ASSERT_TRUE(backend.GetControlRect(nControl, &rect));
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = backend.GetWindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = rect.x + rect.w / 2;
        e.button.y = rect.y + rect.h / 2;
        Push(e);
    }
}

void PushKey(CWindowDialogBackendPC& backend, SDL_Keycode key, uint16_t mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // Events carry the id of the dialog's window, as real input would, so that they can be matched
    // to it.
    e.key.windowID = backend.GetWindowId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    Push(e);
}

void PushText(CWindowDialogBackendPC& backend, const char* pText)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = backend.GetWindowId();
    // The event holds its text in a fixed array. SDL_strlcpy cuts a longer text to fit and always
    // ends it with a zero.
    SDL_strlcpy(e.text.text, pText, sizeof(e.text.text));
    Push(e);
}

void PushWindowClose(CWindowDialogBackendPC& backend)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = backend.GetWindowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(e);
}

// Quit belongs to no window, so the back-end is not needed. The parameter is there to let the
// function serve directly as an FStep.
void PushQuit(CWindowDialogBackendPC&)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

using FStep = std::function<void(CWindowDialogBackendPC&)>;

// The window back-end on a video driver of the test's choice, installed for the test; each drawn frame
// runs the next step, and a dialog still open after the last one is sent quit, so no test waits for ever.
class ModalDialogPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a string before setenv below, which may invalidate the pointer getenv
        // returned.
        if (const char* pDriver = std::getenv("SDL_VIDEODRIVER"))
            m_sDriver = pDriver;
        // Kept apart from the text, because a variable set to nothing and one not set at all must
        // be restored differently.
        m_bHadDriver = std::getenv("SDL_VIDEODRIVER") != nullptr;
        // Set before a dialog is run, since SDL reads the variable when its video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        m_pPrevious = SetDialogBackend(&m_Backend);
    }
    void TearDown() override
    {
        SetDialogBackend(m_pPrevious);
        if (m_bHadDriver)
            setenv("SDL_VIDEODRIVER", m_sDriver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    int32_t Run(SHeard& heard, std::vector<FStep> steps, const char* pRate = nullptr)
    {
        // Counts the steps already run. The hook advances it by one per drawn frame, so the events
        // one step pushes are handled before the next step looks at the window.
        size_t nNext = 0;
        m_Backend.SetFrameHook([&](CWindowDialogBackendPC& backend) {
            if (nNext < steps.size())
                steps[nNext++](backend);
            else
                PushQuit(backend);
        });
        const int32_t nResult = RunModalDialog(MakeTestDialog(), MakeProcedure(heard, pRate));
        // The hook refers to nNext and steps, which end with this call, so it must not stay in the
        // back-end.
        m_Backend.SetFrameHook(nullptr);
        // A dialog that ended too early leaves steps unused, and their checks would otherwise be
        // missed without notice.
        EXPECT_EQ(nNext, steps.size()) << "every step ran";
        return nResult;
    }

    CWindowDialogBackendPC m_Backend;
    IDialogBackend* m_pPrevious = nullptr;
    std::string m_sDriver;
    bool m_bHadDriver = false;
};

// The pixels of a control's area in the last frame.
std::vector<uint32_t> ReadControl(CWindowDialogBackendPC& backend, int32_t nControl)
{
    std::vector<uint32_t> pixels;
    SDialogRect rect;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
    EXPECT_TRUE(backend.GetControlRect(nControl, &rect));
    // Stored row by row, so the pixel at column x and row y of the control is at index y * w + x.
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
        for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
            pixels.push_back(backend.ReadPixel(x, y));
    return pixels;
}
} // namespace

TEST_F(ModalDialogPCTest, ClicksAndTypingSetTheValuesOkReads)
{
    SHeard heard;
    std::vector<uint32_t> unchecked, checked;
    SDialogRect box;
    uint32_t nBoxMiddleUnchecked = 0, nBoxMiddleChecked = 0;
    const int32_t nResult = Run(heard, {
        [&](CWindowDialogBackendPC& backend) {
            ASSERT_TRUE(backend.GetControlRect(e_TestLoud, &box));
            unchecked = ReadControl(backend, e_TestLoud);
            // One glyph width in from the left edge and halfway down falls inside the box itself,
            // clear of the label to its right.
            nBoxMiddleUnchecked = backend.ReadPixel(box.x + kDialogGlyphWidth, box.y + box.h / 2);
            PushClick(backend, e_TestLoud);
        },
        [&](CWindowDialogBackendPC& backend) {
            // Read in the second step, once the click pushed by the first has been handled and the
            // frame drawn again.
            checked = ReadControl(backend, e_TestLoud);
            nBoxMiddleChecked = backend.ReadPixel(box.x + kDialogGlyphWidth, box.y + box.h / 2);
            PushClick(backend, e_TestRate);
            PushKey(backend, SDLK_BACKSPACE); // the 7 the procedure put there
            PushText(backend, "-4");
            // Of these three characters only the 2 is taken, so the box goes from "7" to "", "-4"
            // and "-42".
            PushText(backend, "2x-"); // neither a letter nor a minus after the first character
            PushKey(backend, SDLK_RETURN);
        },
    });
    EXPECT_EQ(nResult, kDialogOk);
    // Changing the check box sends a command, while focusing and typing in the number box send
    // none. Return sends OK although the number box has the focus.
    EXPECT_EQ(heard.commands, (std::vector<int32_t>{e_TestLoud, kDialogOk}));
    EXPECT_TRUE(heard.bLoud);
    EXPECT_TRUE(heard.bRateIsNumber);
    EXPECT_EQ(heard.nRate, -42);

    // The box is white inside until checked, then marked; its text is drawn beside it either way.
    EXPECT_EQ(nBoxMiddleUnchecked, 0xFFFFFFu);
    EXPECT_EQ(nBoxMiddleChecked, 0x000000u);
    EXPECT_NE(unchecked, checked);
    size_t nTextPixels = 0;
    // The label takes the last columns of the control, as many as its text is wide. Only there are
    // black pixels counted, so the outline of the box cannot pass for text.
    for (int32_t y = 0; y < box.h; ++y)
        for (int32_t x = box.w - GetDialogTextWidth("Loud"); x < box.w; ++x)
            nTextPixels += unchecked[static_cast<size_t>(y * box.w + x)] == 0x000000u ? 1 : 0;
    EXPECT_GT(nTextPixels, 0u);
}

TEST_F(ModalDialogPCTest, KeysAndClosingEndTheDialog)
{
    struct SCase
    {
        const char* pName;
        std::function<void(CWindowDialogBackendPC&)> push;
        int32_t nResult;
        std::vector<int32_t> commands;
        bool bLoud;
    };
    const SCase cases[] = {
        {"Escape", [](CWindowDialogBackendPC& b) { PushKey(b, SDLK_ESCAPE); }, kDialogCancel, {kDialogCancel}, false},
        {"quit", PushQuit, kDialogCancel, {kDialogCancel}, false},
        {"closing the window", PushWindowClose, kDialogCancel, {kDialogCancel}, false},
        {"Space on the first control, then Enter",
         [](CWindowDialogBackendPC& b) {
             // Both keys are queued in the same step and handled in order: Space acts on the
             // focused check box, and Enter gives OK without moving the focus there.
             PushKey(b, SDLK_SPACE);
             PushKey(b, SDLK_RETURN);
         },
         kDialogOk, {e_TestLoud, kDialogOk}, true},
        {"Tab twice to OK, Space",
         [](CWindowDialogBackendPC& b) {
             // The focus goes from "Loud" to "Rate" to "OK", where Space presses the button.
             PushKey(b, SDLK_TAB);
             PushKey(b, SDLK_TAB);
             PushKey(b, SDLK_SPACE);
         },
         kDialogOk, {kDialogOk}, false},
        {"Shift+Tab round to the last button, Space",
         [](CWindowDialogBackendPC& b) {
             // Going back from the first control wraps round to the last one, "Stop".
             PushKey(b, SDLK_TAB, KMOD_LSHIFT);
             PushKey(b, SDLK_SPACE);
         },
         kTestStopped, {e_TestStop}, false},
        {"a click on the last button", [](CWindowDialogBackendPC& b) { PushClick(b, e_TestStop); }, kTestStopped,
         {e_TestStop}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // New for each case, since the commands would otherwise pile up from one dialog to the
        // next.
        SHeard heard;
        EXPECT_EQ(Run(heard, {c.push}), c.nResult);
        EXPECT_EQ(heard.commands, c.commands);
        EXPECT_EQ(heard.bLoud, c.bLoud);
    }
}

TEST_F(ModalDialogPCTest, FocusFollowsTabAndClicks)
{
    SHeard heard;
    std::vector<int32_t> focus;
    Run(heard, {
        [&](CWindowDialogBackendPC& b) {
            // Each step notes the focus before pushing anything, so it records the result of the
            // step before: first the starting focus, then that of Tab, then that of the click.
            focus.push_back(b.GetFocus());
            PushKey(b, SDLK_TAB);
        },
        [&](CWindowDialogBackendPC& b) {
            focus.push_back(b.GetFocus());
            PushText(b, "5"); // typed after the 7
            PushClick(b, e_TestLoud);
        },
        [&](CWindowDialogBackendPC& b) {
            focus.push_back(b.GetFocus());
            PushText(b, "9"); // a check box takes no digits
            PushClick(b, kDialogOk);
        },
    });
    EXPECT_EQ(focus, (std::vector<int32_t>{e_TestLoud, e_TestRate, e_TestLoud}));
    // The 7 from the procedure with the 5 typed behind it. The 9 is missing because the focus was
    // on the check box by then.
    EXPECT_EQ(heard.nRate, 75);
    EXPECT_TRUE(heard.bLoud);
}

TEST_F(ModalDialogPCTest, ALongTextStaysInsideItsNumberBox)
{
    SHeard heard;
    bool bOutside = false;
    Run(heard,
        {[&](CWindowDialogBackendPC& b) {
            SDialogRect rect;
            ASSERT_TRUE(b.GetControlRect(e_TestRate, &rect));
            // The corner pixel lies outside every control and gives the colour of the bare dialog,
            // against which the strip is compared.
            const uint32_t nFace = b.ReadPixel(0, 0);
            // Looks at 39 columns to the right of the box, leaving out the one next to its edge.
            // Text drawn without clipping would show there.
            for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
                for (int32_t x = rect.x + rect.w + 1; x < rect.x + rect.w + 40; ++x)
                    bOutside = bOutside || b.ReadPixel(x, y) != nFace;
            PushKey(b, SDLK_ESCAPE);
        }},
        "1234567890123456789012345678901234567890");
    EXPECT_FALSE(bOutside);
}

TEST_F(ModalDialogPCTest, WithoutVideoTheDialogAnswersCancel)
{
    // If video were already running, changing the variable below would have no effect and the
    // dialog would open after all.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "an earlier test left SDL video running";
    // Replaces the "dummy" of SetUp with a name SDL has no driver for, so starting video fails.
    // TearDown restores the variable as usual.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    SHeard heard;
    bool bDrawn = false;
    m_Backend.SetFrameHook([&](CWindowDialogBackendPC&) { bDrawn = true; });
    EXPECT_EQ(RunModalDialog(MakeTestDialog(), MakeProcedure(heard)), kDialogCancel);
    m_Backend.SetFrameHook(nullptr);
    // The procedure hears Cancel even though no window ever opened, so code that cleans up on
    // Cancel still runs.
    EXPECT_EQ(heard.commands, (std::vector<int32_t>{kDialogCancel}));
    EXPECT_FALSE(bDrawn);
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

TEST(DialogFontPC, EveryPrintableGlyphIsDrawnAndDistinct)
{
    std::vector<std::string> seen;
    for (char c = '!'; c <= '~'; ++c)
    {
        const uint8_t* pRows = GetDialogGlyph(c);
        // Built with an explicit length, because empty rows are zero bytes and would end an
        // ordinary C string early.
        const std::string rows(reinterpret_cast<const char*>(pRows), kDialogGlyphHeight);
        EXPECT_NE(rows, std::string(kDialogGlyphHeight, '\0')) << c;
        // Only the low five bits may be set, so a glyph is at most five pixels wide.
        for (uint8_t row : rows)
            EXPECT_EQ(row & ~0x1F, 0) << c;
        // Compares with every earlier glyph. Glyphs are added in character order, so index i
        // belongs to '!' + i, which names the twin in the message.
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NE(rows, seen[i]) << c << " looks like " << static_cast<char>('!' + i);
        seen.push_back(rows);
    }
    const std::string blank(reinterpret_cast<const char*>(GetDialogGlyph(' ')), kDialogGlyphHeight);
    EXPECT_EQ(blank, std::string(kDialogGlyphHeight, '\0'));
    // Compares the pointers, not the rows: characters without a glyph of their own get the very
    // one of '?'.
    EXPECT_EQ(GetDialogGlyph('\t'), GetDialogGlyph('?'));
    // Where char is signed, 0xE9 becomes negative, so this also covers a lookup that must not use
    // the character directly as an index.
    EXPECT_EQ(GetDialogGlyph(static_cast<char>(0xE9)), GetDialogGlyph('?'));
    // 11 is two glyphs of five columns with one column between them and none after the last.
    EXPECT_EQ(GetDialogTextWidth("OK"), 11);
}
