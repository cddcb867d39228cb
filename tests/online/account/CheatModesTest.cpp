/*
 * Checks the cheat-modes dialog twice over: with a scripted back-end, and in a real dialog window
 * under SDL's dummy video driver. Run plays a list of steps and returns the dialog's answer, while
 * the window test pushes mouse and keyboard events from a hook that the back-end calls. The cheats
 * and the current back-end are global, so the fixture saves and restores the cheats and clears the
 * back-end. The last test covers RunModalDialog itself with a small template.
 */
#include "online/account/CheatModes.h"
#include "platform/dialog/ModalDialog.h"
#include "platform/dialog/ModalDialogPC.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Runs the dialog with the scripted steps; the cheats and the back-end are put back afterwards.
class CheatModesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = GetCheatModes(); }
    void TearDown() override
    {
        GetCheatModes() = m_Saved;
        SetDialogBackend(nullptr);
    }
    int32_t Run(std::vector<SDialogStep> steps)
    {
        CScriptedDialogBackend backend(std::move(steps));
        SetDialogBackend(&backend);
        const int32_t nResult = RunCheatModesDialog();
        // The back-end is a local, so its pointer must not stay registered after this function.
        SetDialogBackend(nullptr);
        return nResult;
    }
    SCheatModes m_Saved;
};
} // namespace

TEST_F(CheatModesTest, OkReadsTheBoxesCancelLeavesThem)
{
    GetCheatModes() = SCheatModes{};
    // Set before the dialog opens and not touched by the script, so it can only survive the OK if
    // the box was filled from it.
    GetCheatModes().bNoNpcProcess = 1;
    EXPECT_EQ(Run({{e_CheatSetAll}, {e_CheatConstantFrameRate}, {e_CheatFrameRate, "-30"}, {e_CheatOk}}), 1);
    const SCheatModes& cheats = GetCheatModes();
    EXPECT_EQ(cheats.bInfiniteLife, 1);
    EXPECT_EQ(cheats.bIgnoreHit, 1);
    EXPECT_EQ(cheats.bNoDeathWhenEnergyOver, 1);
    EXPECT_EQ(cheats.bConstantFrameRate, 1);
    EXPECT_EQ(cheats.bNoNpcProcess, 1) << "the box starts from the flag";
    EXPECT_EQ(cheats.nFrameRate, -30);

    EXPECT_EQ(Run({{e_CheatReset}, {e_CheatNoNpcProcess}, {e_CheatFrameRate, "60"}, {e_CheatCancel}}), 2);
    EXPECT_EQ(GetCheatModes().bInfiniteLife, 1) << "Cancel reads nothing";
    EXPECT_EQ(GetCheatModes().nFrameRate, -30);

    EXPECT_EQ(Run({{e_CheatReset}, {e_CheatFrameRate, "12abc"}, {e_CheatOk}}), 1);
    EXPECT_EQ(GetCheatModes().bInfiniteLife, 0);
    EXPECT_EQ(GetCheatModes().bIgnoreHit, 0);
    EXPECT_EQ(GetCheatModes().bNoDeathWhenEnergyOver, 0);
    EXPECT_EQ(GetCheatModes().bConstantFrameRate, 1) << "Reset leaves the other boxes";
    EXPECT_EQ(GetCheatModes().nFrameRate, -30) << "a frame rate that is no number is kept";
}

TEST_F(CheatModesTest, WithoutADisplayTheDialogAnswersCancel)
{
    // No back-end is installed in this test, and the answer is the same 2 that the Cancel button
    // gives.
    GetCheatModes().bIgnoreHit = 0;
    EXPECT_EQ(RunCheatModesDialog(), 2);
    EXPECT_EQ(GetCheatModes().bIgnoreHit, 0);
}

// The dialog in its window (SDL's dummy video driver), used with the mouse and the keyboard.
TEST_F(CheatModesTest, TheDialogWindowSetsTheCheats)
{
    const char* pDriver = std::getenv("SDL_VIDEODRIVER");
    // Copied because setenv may invalidate the text getenv returned. Afterwards pDriver serves
    // only to tell whether the variable was set.
    const std::string sDriver = pDriver ? pDriver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GetCheatModes() = SCheatModes{};
    CWindowDialogBackendPC backend;
    int nFrame = 0;
    // Each call makes one move, chosen by nFrame: 0 clicks "set all", 1 clicks the frame-rate box
    // and types, 2 clicks OK.
    backend.SetFrameHook([&nFrame](CWindowDialogBackendPC& b) {
        SDL_Event e{};
        SDialogRect rect;
        const int32_t nClick = nFrame == 0 ? e_CheatSetAll : nFrame == 1 ? e_CheatFrameRate : e_CheatOk;
        // A fourth call means that OK did not close the dialog. Then, or when a control has no
        // rectangle, a quit event ends the dialog, so the test fails instead of waiting for ever.
        if (nFrame++ > 2 || !b.GetControlRect(nClick, &rect))
        {
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            return;
        }
        // A click is a press followed by a release, both in the middle of the control: with x 10
        // and width 80 that is 50.
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            e = SDL_Event{};
            e.type = type;
            e.button.windowID = b.GetWindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = rect.x + rect.w / 2;
            e.button.y = rect.y + rect.h / 2;
            SDL_PushEvent(&e);
        }
        if (nClick != e_CheatFrameRate)
            return;
        // One Backspace for each character already in the box; left there, they would mix with the
        // "60" typed next.
        for (int i = 0; i < 3; ++i) // "200"
        {
            e = SDL_Event{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = b.GetWindowId();
            e.key.keysym.sym = SDLK_BACKSPACE;
            SDL_PushEvent(&e);
        }
        e = SDL_Event{};
        // Typed characters arrive in SDL as text input events, apart from the key events used for
        // Backspace.
        e.type = SDL_TEXTINPUT;
        e.text.windowID = b.GetWindowId();
        SDL_strlcpy(e.text.text, "60", sizeof(e.text.text));
        SDL_PushEvent(&e);
    });
    SetDialogBackend(&backend);
    EXPECT_EQ(RunCheatModesDialog(), 1);
    SetDialogBackend(nullptr);
    // A variable that was not set is removed again, which is not the same as setting it to an
    // empty text.
    if (pDriver)
        setenv("SDL_VIDEODRIVER", sDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    // The three moves were enough; a fourth call would have raised the count to 4.
    EXPECT_EQ(nFrame, 3);
    const SCheatModes& cheats = GetCheatModes();
    EXPECT_EQ(cheats.bInfiniteLife, 1);
    EXPECT_EQ(cheats.bIgnoreHit, 1);
    EXPECT_EQ(cheats.bNoDeathWhenEnergyOver, 1);
    // "Set all" leaves this box alone, which is why the scripted test ticks it in a step of its
    // own.
    EXPECT_EQ(cheats.bConstantFrameRate, 0);
    EXPECT_EQ(cheats.nFrameRate, 60);
}

TEST(ModalDialog, ADialogLeftOpenByTheScriptIsCancelledAndNumbersAreChecked)
{
    SDialogTemplate dialog;
    dialog.sCaption = "Test";
    dialog.controls = {{7, e_DialogNumberBox, "n"}, {8, e_DialogCheckBox, "c"}};
    // The script ticks box 8, types a number too large for an int32_t into box 7 and ends without
    // closing the dialog.
    CScriptedDialogBackend backend({{8}, {7, "99999999999"}});
    SetDialogBackend(&backend);
    int nCommands = 0;
    EXPECT_EQ(RunModalDialog(dialog, [&](CModalDialog&, int32_t nMessage, int32_t) {
                  nCommands += nMessage == e_DialogCommand ? 1 : 0;
                  return true;
              }),
              kDialogCancel);
    SetDialogBackend(nullptr);
    // The back-end keeps the finished dialog, so its controls can be read after RunModalDialog has
    // returned.
    ASSERT_NE(backend.GetLastDialog(), nullptr);
    EXPECT_TRUE(backend.GetLastDialog()->IsChecked(8));
    int32_t n = 5;
    EXPECT_FALSE(backend.GetLastDialog()->GetNumber(7, &n)) << "out of range";
    EXPECT_EQ(nCommands, 1);
}
