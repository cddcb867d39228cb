// A whole run on the sample camp: the debug request opens the "Cheat modes" dialog from the main loop in
// its own window while the game's window thread pumps SDL's events; Set all cheat, a typed frame rate and
// Enter set the cheats, and the game plays on.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "online/account/CheatModes.h"
#include "platform/dialog/ModalDialogPC.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace apptest;

namespace
{
void PushToDialog(CWindowDialogBackendPC& backend, SDL_Event e)
{
    switch (e.type)
    {
    case SDL_KEYDOWN: e.key.windowID = backend.GetWindowId(); break;
    case SDL_TEXTINPUT: e.text.windowID = backend.GetWindowId(); break;
    default: e.button.windowID = backend.GetWindowId(); break;
    }
    SDL_PushEvent(&e);
}

void ClickOn(CWindowDialogBackendPC& backend, int32_t nControl)
{
    SDialogRect rect;
    ASSERT_TRUE(backend.GetControlRect(nControl, &rect));
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = rect.x + rect.w / 2;
        e.button.y = rect.y + rect.h / 2;
        PushToDialog(backend, e);
    }
}

void PressKey(CWindowDialogBackendPC& backend, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    PushToDialog(backend, e);
}

TEST(CheatDialogRun, TheMainLoopOpensTheDialogWindowAndItSetsTheCheats)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    const SCheatModes saved = GetCheatModes();
    GetCheatModes() = SCheatModes{};

    // Each drawn frame of the dialog takes the next step; a dialog still open after them is cancelled.
    CWindowDialogBackendPC backend;
    int nDialogFrames = 0;
    backend.SetFrameHook([&nDialogFrames](CWindowDialogBackendPC& b) {
        switch (nDialogFrames++)
        {
        case 0: ClickOn(b, e_CheatSetAll); break;
        case 1:
        {
            ClickOn(b, e_CheatFrameRate);
            for (int i = 0; i < 3; ++i) // "200"
                PressKey(b, SDLK_BACKSPACE);
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            SDL_strlcpy(e.text.text, "45", sizeof(e.text.text));
            PushToDialog(b, e);
            break;
        }
        case 2: PressKey(b, SDLK_RETURN); break;
        default: PressKey(b, SDLK_ESCAPE); break;
        }
    });
    IDialogBackend* pPrevious = SetDialogBackend(&backend);

    bool bAsked = false, bPlayedOn = false;
    uint32_t nAskFrame = 0;
    SCheatModes after;
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        if (!game.IsLevelLoaded())
            return;
        if (!bAsked && game.GetFrameCount() >= 10)
        {
            game.m_bCheatDialogRequested = true; // as the debug key does; the loop runs the dialog next
            bAsked = true;
            nAskFrame = game.GetFrameCount();
        }
        else if (bAsked && game.GetFrameCount() >= nAskFrame + 5)
        {
            after = GetCheatModes();
            bPlayedOn = !game.m_bCheatDialogRequested;
            game.RequestQuit();
        }
    });
    EXPECT_EQ(run.Play(), 0);
    SetDialogBackend(pPrevious);
    GetCheatModes() = saved;
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    run.Restore();

    EXPECT_TRUE(bPlayedOn) << "the request was cleared and frames went on after the dialog";
    EXPECT_EQ(nDialogFrames, 3);
    EXPECT_EQ(after.bInfiniteLife, 1);
    EXPECT_EQ(after.bIgnoreHit, 1);
    EXPECT_EQ(after.bNoDeathWhenEnergyOver, 1);
    EXPECT_EQ(after.bNoNpcProcess, 0);
    EXPECT_EQ(after.nFrameRate, 45);
    EXPECT_NE(log.find("Cheat modes: OK, the cheats are set"), std::string::npos);
}
} // namespace
