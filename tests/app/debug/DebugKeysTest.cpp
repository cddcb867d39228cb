// Debug key 5 in the sample camp, run through the game's own main loop (start-up, frames, the network tick
// after each frame): while the network statistics are on, the debug overlay's screen log shows the six
// traffic lines in the frames after a write pass; key 5 again takes them off.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/debug/CheatKeys.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kKeyF5 = 62;
constexpr int32_t kKey5 = 5;
constexpr int32_t kKeyPad9 = 72; // the overlay's next mode

// The six lines' openings, in the order the write pass prints them.
constexpr const char* kTrafficLines[] = {"Network average output: ", "Network average input: ", "TCP read ",
                                         "TCP write ",               "UDP read ",               "UDP write "};

// Whether the overlay's last drawn rows hold the six traffic lines one after the other, each with its
// numbers ("... B/s" for the averages, "... B, nbObjects ..." for the channels).
bool OverlayShowsTrafficLines()
{
    const CDebugMenu& menu = GetDebugMenu();
    for (int nRow = 0; nRow + 6 <= menu.GetDrawnLineCount(); ++nRow)
    {
        bool bAll = true;
        for (int i = 0; i < 6 && bAll; ++i)
        {
            const std::string line = menu.GetDrawnLine(nRow + i)->m_sText;
            const bool bAverage = i < 2;
            bAll = line.rfind(kTrafficLines[i], 0) == 0 &&
                   line.find(bAverage ? " B/s" : " B, nbObjects ") != std::string::npos;
        }
        if (bAll)
            return true;
    }
    return false;
}

bool OverlayShowsAnyTrafficLine()
{
    const CDebugMenu& menu = GetDebugMenu();
    for (int nRow = 0; nRow < menu.GetDrawnLineCount(); ++nRow)
        if (std::strstr(menu.GetDrawnLine(nRow)->m_sText, "Network average output"))
            return true;
    return false;
}

// One frame's press of a key on the first keyboard, taken by the debug keys at once.
void PressDebugKey(CMainGame& game, int32_t nKey)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(0);
    if (!pKeyboard)
        return;
    pKeyboard->m_aPressed[nKey] = 1;
    game.HandleDebugKeys();
    pKeyboard->m_aPressed[nKey] = 0;
}

TEST(NetworkStatisticsKey, TheTrafficLinesStandInTheOverlayWhileTheDisplayIsOn)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // The run's layout, as the run script makes it.
    CTempRunFolder folder;
    const fs::path root = folder.Path();
    ASSERT_TRUE(LayOutSampleRun(root, szData, 320, 180, true));
    SetDatedLogging(false);
    ResetNetworkLayerRecord();
    GetDebugKeyState() = SDebugKeyState{};
    const int32_t nMenuMode = GetDebugMenu().GetMode();

    SGameStartup startup;
    startup.sWorkingFolder = (root / "Bin").string();
    startup.nShowCommand = 0;
    startup.bLoadingQuiz = false;
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 60.0);
    enum EPhase
    {
        e_BeforeKey,
        e_On,
        e_Off,
    };
    EPhase nPhase = e_BeforeKey;
    int32_t nPhaseFrames = 0;
    int32_t nFramesWithLines[3] = {}, nFramesWithAnyLine[3] = {};
    bool bCheats = false, bDebugMode = false, bScreenLogShown = false, bDisplayOn = false, bDisplayOff = false;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 2400)
            game.RequestQuit();
        if (!game.IsLevelLoaded() || game.GetLevelKind() != 3 || game.GetState() != IMainGameValues::e_StatePlay)
            return;
        // What this frame's overlay drew: the lines of the tick after the previous frame.
        nFramesWithLines[nPhase] += OverlayShowsTrafficLines();
        nFramesWithAnyLine[nPhase] += OverlayShowsAnyTrafficLine();
        // Two seconds of play in each phase; the key takes effect from the next tick on, so the first
        // frame of a new phase still shows what the tick before the press printed.
        if (++nPhaseFrames < 120)
            return;
        nPhaseFrames = 0;
        if (nPhase == e_BeforeKey)
        {
            for (int i = 0; kDefaultCheatSequence[i] >= 0; ++i)
                game.GetCheatSequence().Step(kDefaultCheatSequence[i]);
            bCheats = game.GetCheatSequence().IsUnlocked();
            PressDebugKey(game, kKeyF5);
            bDebugMode = GetDebugKeyState().bDebugMode;
            // The overlay, off after the start-up: console, then screen log.
            PressDebugKey(game, kKeyPad9);
            PressDebugKey(game, kKeyPad9);
            bScreenLogShown = GetDebugMenu().GetMode() == CDebugMenu::e_ModeScreenLog;
            PressDebugKey(game, kKey5);
            bDisplayOn = IsTrafficDisplayOn();
            nPhase = e_On;
            nPhaseFrames = -1; // the frame right after the press still shows the tick before it
        }
        else if (nPhase == e_On)
        {
            PressDebugKey(game, kKey5);
            bDisplayOff = !IsTrafficDisplayOn();
            nPhase = e_Off;
            nPhaseFrames = -1;
        }
        else
            game.RequestQuit();
    };
    const int nResult = GameMain(startup);
    SetDatedLogging(true);
    GetGeneralSettings().SetStartValues();
    GetDebugKeyState() = SDebugKeyState{};
    SetTrafficDisplay(false);
    GetDebugMenu().SetMode(nMenuMode);
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bCheats);
    ASSERT_TRUE(bDebugMode) << "F5 turns the debug mode on";
    ASSERT_TRUE(bScreenLogShown) << "keypad 9 twice shows the screen log";
    EXPECT_TRUE(bDisplayOn) << "5 turns the network statistics on";
    EXPECT_TRUE(bDisplayOff) << "5 again turns them off";
    ASSERT_EQ(nPhase, e_Off) << "the camp was not played long enough";
    EXPECT_EQ(nFramesWithAnyLine[e_BeforeKey], 0) << "off at start";
    // The write pass runs every 0.05 s: every few frames show the lines.
    EXPECT_GE(nFramesWithLines[e_On], 20) << "two seconds with the statistics on";
    EXPECT_EQ(nFramesWithAnyLine[e_Off], 0) << "gone once they are off";
}
} // namespace
