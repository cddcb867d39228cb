// The main game object: its start-up steps and log, the frame time, game states and the hand-off of
// each frame to the rendering thread.
#include "app/AppTestSupport.h"
#include "support/DebugMenuEntries.h"
#include "game/entities/session/MainGameValues.h"

#include "game/data/config/GameConfig.h"
#include "app/frame/GameDisplay.h"
#include "app/startup/GameMain.h"
#include "game/entities/network/NetworkInstance.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/level/LoadingScreenThread.h"
#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/device/ShaderProgram.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/world/Rasterizer.h"
#include "online/account/FadeSlot.h"
#include "platform/window/WindowPC.h"
#include "platform/render/ShaderBlob.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/WarningManager.h"
#include "net/session/SaveSync.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

using namespace apptest;

namespace
{
// A whole run, closed from outside after its first frame; returns the exit code.
int RunOnce(const CTempRunFolder& folder)
{
    SGameStartup startup;
    startup.sWorkingFolder = folder.Path().string();
    startup.nShowCommand = 0;
    startup.bRequireDefaultFont = false; // no resource files here
    startup.onFrame = [](CMainGame&) { PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0); };
    return GameMain(startup);
}

// Init with its own rendering thread: the arenas of the start-up sizes (two frame sub-buffers, one drawn
// while the next is written), the level-resource mode back on after the world's warm-up, the menu level
// loaded; the main game leaves no world or physics engine behind.
TEST(MainGameStart, InitMakesTheArenasAndTheMenuLevelAndTheGameLeavesNothingBehind)
{
    GetGeneralSettings().SetStartValues();
    auto pGame = std::make_unique<CMainGame>();
    pGame->SetSingleThreadedRendering(false);
    pGame->SetRequireDefaultFont(false); // no resource files here
    ASSERT_TRUE(pGame->Init());
    using namespace MorvaEngine;
    ASSERT_NE(GetMainArena(), nullptr);
    ASSERT_NE(GetLevelArena(), nullptr);
    ASSERT_NE(GetFrameArena(), nullptr);
    EXPECT_EQ(GetMainArena()->GetSubBufferSize(), 209715200u) << "200 MB main arena";
    EXPECT_EQ(GetLevelArena()->GetSubBufferSize(), 146800640u) << "140 MB level arena";
    EXPECT_EQ(GetFrameArena()->GetSubBufferSize(), 6291456u);
    EXPECT_EQ(GetFrameArena()->GetSubBufferCount(), 2u);
    EXPECT_TRUE(IsLevelResourceMode()) << "the warm-up switched it off and on again";
    EXPECT_TRUE(pGame->IsLevelLoaded());
    EXPECT_NE(g_pKelvarWorld, nullptr) << "the menu level's world";
    pGame.reset();
    EXPECT_EQ(MorvaEngine::CPhysicsEngine::GetInstance(), nullptr);
    EXPECT_EQ(g_pKelvarWorld, nullptr);
}

// The brightness option (-60..+60) moves the scene's luminosity around its neutral 100 percent once the
// game is started; both are left as found.
TEST(MainGameStart, TheBrightnessOptionSetsTheScenesLuminosity)
{
    GetGeneralSettings().SetStartValues();
    const float fWasBrightness = GetPlayerOptions().m_fBrightness, fWasLuminosity = GetLuminositySetting();
    auto pGame = std::make_unique<CMainGame>();
    pGame->SetRequireDefaultFont(false); // no resource files here
    ASSERT_TRUE(pGame->Init());
    GetPlayerOptions().SetBrightness(30.0f);
    EXPECT_FLOAT_EQ(GetLuminositySetting(), 130.0f);
    GetPlayerOptions().SetBrightness(-60.0f);
    EXPECT_FLOAT_EQ(GetLuminositySetting(), 40.0f);
    GetPlayerOptions().SetBrightness(fWasBrightness);
    pGame.reset();
    SetLuminositySetting(fWasLuminosity);
}

// Network instances a game's level left behind go with the game: the next game's level numbers its objects
// from 0, as the fresh process of a peer joining it does, and their event is gone with them.
TEST(MainGameStart, AGameTakesItsLevelsNetworkInstanceIdsWithIt)
{
    struct CLeftover final : CNetworkInstance
    {
    };
    auto pGame = std::make_unique<CMainGame>();
    auto pFirst = std::make_unique<CLeftover>();
    auto pSecond = std::make_unique<CLeftover>();
    ASSERT_GE(pSecond->GetNetworkInstanceId().nIndex, 1);
    pGame.reset();
    EXPECT_EQ(CNetworkInstance::GetCount(), 0);
    EXPECT_EQ(CNetworkInstanceEvent::Get(), nullptr);
    {
        const CLeftover next;
        EXPECT_EQ(next.GetNetworkInstanceId().nIndex, 0);
        EXPECT_EQ(CNetworkInstance::GetByIndex(0), &next);
    }
    // The leftovers leave the table alone as they go.
    pFirst.reset();
    pSecond.reset();
    EXPECT_EQ(CNetworkInstance::GetCount(), 0);
    DestroyInstanceEvent();
}

TEST(MainGameStart, MissingDefaultFontEndsWithExitCodeOne)
{
    CTempRunFolder folder;
    CRecorder recorder;
    SetDatedLogging(false);
    // A data folder without the common resources beside the program's folder.
    std::filesystem::create_directories(folder.Path() / "Data");
    std::filesystem::create_directories(folder.Path() / "Bin");
    WriteFileBytes((folder.Path() / "Bin" / kGeneralConfigName).string(), MakeConfigBytes(kGeneralConfigMagic, 344));
    SGameStartup startup;
    startup.sWorkingFolder = (folder.Path() / "Bin").string();
    startup.nShowCommand = 0;
    EXPECT_EQ(GameMain(startup), 1) << "no common resources here, so no default font";
    SetDatedLogging(true);
    const auto boxes = recorder.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Pas de font dans votre common.rck..."), std::string::npos);
    EXPECT_FALSE(IsLoaderRunning()) << "the start-up loading screen ended with the start-up";
}

TEST(MainGameStart, DisplayThatCannotBeMadeEndsWithExitCodeOne)
{
    CTempRunFolder folder;
    CRecorder recorder;
    SetDatedLogging(false);
    WriteFileBytes(folder.File(kGeneralConfigName), MakeConfigBytes(kGeneralConfigMagic, 344));
    SetGameDisplayCreationFails(true);
    EXPECT_EQ(RunOnce(folder), 1);
    SetGameDisplayCreationFails(false);
    SetDatedLogging(true);
    EXPECT_NE(ReadFileText(folder.File("Log.txt")).find("The display could not be created"), std::string::npos);
    EXPECT_EQ(GetWindowThread().GetWindow(), nullptr);
    EXPECT_GE(recorder.Find("SteamAPI_Shutdown"), 0) << "shutdown still runs";
}

TEST(MainGameStart, MenuLevelWithoutLightSystemEndsWithExitCodeOne)
{
    CTempRunFolder folder;
    CRecorder recorder;
    SetDatedLogging(false);
    WriteFileBytes(folder.File(kGeneralConfigName), MakeConfigBytes(kGeneralConfigMagic, 344));
    SetLightSystemCreationFails(true);
    const int exitCode = RunOnce(folder);
    SetLightSystemCreationFails(false);
    SetDatedLogging(true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(ReadFileText(folder.File("Log.txt")).find("The level has no light system"), std::string::npos);
    EXPECT_FALSE(IsLoaderRunning()) << "the start-up loading screen ended with the start-up";
    EXPECT_GE(recorder.Find("SteamAPI_Shutdown"), 0) << "shutdown still runs";
}

TEST(MainGameStart, LanguageFromSteamsLanguageName)
{
    struct SCase
    {
        const char* pName;
        int32_t nIndex;
        const char* pSuffix;
    } cases[] = {{"english", 0, ".eng"},  {"french", 1, ".fre"},  {"spanish", 2, ".spa"}, {"german", 3, ".ger"},
                 {"brazilian", 8, ".por"}, {"thai", 10, ".tha"},  {"turkish", 11, ".tur"}, {"portuguese", 0, ".eng"},
                 {"English", 0, ".eng"},   {"", 0, ".eng"},       {nullptr, 0, ".eng"}};
    for (const SCase& c : cases)
    {
        int32_t index = -1;
        const char* suffix = nullptr;
        CMainGame::ChooseLanguage(c.pName, index, suffix);
        EXPECT_EQ(index, c.nIndex) << (c.pName ? c.pName : "(no Steam)");
        EXPECT_STREQ(suffix, c.pSuffix) << (c.pName ? c.pName : "(no Steam)");
    }
}

TEST(MainGameStart, DataFolderIsMadeAbsolute)
{
    char out[2048];
    CMainGame::MakeDataFolderAbsolute("/opt/game/Data/", out, sizeof(out));
    EXPECT_STREQ(out, "/opt/game/Data/");
    CMainGame::MakeDataFolderAbsolute("../Data/", out, sizeof(out));
    const std::string expected = std::filesystem::current_path().string() + "/../Data/";
    EXPECT_EQ(std::string(out), expected);
    char small[8];
    CMainGame::MakeDataFolderAbsolute("../Data/", small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 7u) << "cut to the capacity, terminated";
}

TEST(GameConfigTest, FoldersSoundModeAndExportPath)
{
    SGeneralSettings settings;
    settings.SetStartValues();
    settings.m_nSoundOutput83 = 1;
    {
        CGameConfig config(settings);
        EXPECT_EQ(GetGameConfig(), &config);
        EXPECT_EQ(config.m_nSoundOutputMode, 0);
        EXPECT_EQ(config.m_nSoundOn, 0) << "both sound flags 0: sound off";
        char buf[10];
        CGameConfig::GetDocumentsFolder(buf, sizeof(buf));
        EXPECT_STREQ(buf, "XML/WDM2/");
        std::string first = config.MakeExportPath("/Layer1/Common.h");
        EXPECT_EQ(first, "../Data/ObjetCommun/WldExportation/Layer1/Common.h");
        const char* second = config.MakeExportPath("/x");
        EXPECT_STREQ(second, "../Data/ObjetCommun/WldExportation/x");
    }
    EXPECT_EQ(GetGameConfig(), nullptr);
    settings.m_nSoundOutput83 = 0;
    settings.m_nSoundOutput82 = 3;
    settings.m_nMusicOn = 1;
    CGameConfig config(settings);
    EXPECT_EQ(config.m_nSoundOutputMode, 1);
    EXPECT_NE(config.m_nSoundOn, 0);
    InitPlatformIndex(1);
    char docs[64];
    CGameConfig::GetDocumentsFolder(docs, sizeof(docs));
    EXPECT_STREQ(docs, "XML/WDM2/Doc-Console/");
    InitPlatformIndex(0);
    EXPECT_EQ(GetPlatformTextId(18), kEmptyTextId);
    EXPECT_EQ(GetPlatformTextId(40), kEmptyTextId);
    GetGeneralSettings().SetStartValues();
}

// The main game object on its own: Init without a window, frames driven by the test.
class MainGameFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues(); // vertical sync off: frames are not paced
        m_recorder = std::make_unique<CRecorder>();
    }
    void TearDown() override
    {
        m_pGame.reset();
        CRenderingThread::SetDrawHook(nullptr, nullptr);
        m_recorder.reset();
    }
    CMainGame& MakeGame(bool bSingleThreaded)
    {
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(bSingleThreaded);
        m_pGame->SetRequireDefaultFont(false);
        EXPECT_TRUE(m_pGame->Init());
        return *m_pGame;
    }
    CSteppedTimeSource m_frames20{0.02}; // frames of 20 ms
    CSteppedTimeSource m_frames1{0.001}; // frames of 1 ms
    std::unique_ptr<CRecorder> m_recorder;
    std::unique_ptr<CMainGame> m_pGame;
};

TEST_F(MainGameFrameTest, FrameTimeIsScaledAndClampedToATenthOfASecond)
{
    CMainGame& game = MakeGame(true);
    struct SCase
    {
        double fMeasured;
        float fScale;
        float fExpected;
    } cases[] = {{0.25, 1.0f, 0.1f},  {0.05, 0.5f, 0.025f}, {0.1, 1.0f, 0.1f}, {0.0, 1.0f, 0.1f},
                 {-0.5, 1.0f, 0.1f},  {std::numeric_limits<double>::quiet_NaN(), 1.0f, 0.1f},
                 {0.016, 1.0f, 0.016f}, {0.05, 3.0f, 0.1f}};
    for (const SCase& c : cases)
    {
        game.SetTimeScale(c.fScale);
        EXPECT_FLOAT_EQ(game.UpdateFrameTime(c.fMeasured), c.fExpected) << c.fMeasured << " x " << c.fScale;
    }
}

TEST_F(MainGameFrameTest, AStepOfTheEngineClockMovesTheGameClockWithIt)
{
    CMainGame& game = MakeGame(true);
    const float fPreviousClock = GetEngineClockTime();
    game.UpdateFrameTime(0.02);
    const CRasterizer& clock = game.GetClock();
    const double dGame = clock.m_dGameTime;
    const double dReal = clock.m_dRealTime;
    // The network pulls the engine clock 30 s ahead; the next frame's clock keeps the new time, its real
    // time moves by as much, and the engine clock stored by that frame carries on from the new time.
    StepEngineClockTo(float(dGame) + 30.0f);
    EXPECT_FLOAT_EQ(GetEngineClockTime(), float(dGame) + 30.0f);
    game.UpdateFrameTime(0.02);
    EXPECT_NEAR(clock.m_dGameTime, dGame + 30.02, 1e-4);
    EXPECT_NEAR(clock.m_dRealTime, dReal + 30.02, 1e-4);
    EXPECT_NEAR(GetEngineClockTime(), dGame + 30.02, 1e-3);
    game.UpdateFrameTime(0.02);
    EXPECT_NEAR(clock.m_dGameTime, dGame + 30.04, 1e-4) << "the step is taken once";
    SetEngineClockTime(fPreviousClock);
}

TEST_F(MainGameFrameTest, InitEndsInTheMenuStateWithScreenZeroOpen)
{
    // The font's Thai mode follows the language the start-up chooses (English here: off).
    struct SThaiModeOff
    {
        ~SThaiModeOff() { SetFontThaiMode(false); }
    } thaiModeOff;
    SetFontThaiMode(true);
    CMainGame& game = MakeGame(true);
    EXPECT_FALSE(IsFontThaiMode()) << "the Thai placement of combining signs is the Thai language's only";
    EXPECT_FALSE(game.IsInitialising());
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateVideoOver) << "the title video plays over the menu level";
    EXPECT_EQ(game.GetVideoKind(), 1);
    // No video files here: the title video and the intro end at once, and the menu state follows.
    game.SetFrameTimeSource(&m_frames20);
    game.Frame();
    EXPECT_EQ(game.GetVideoKind(), 2);
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    EXPECT_EQ(game.GetLevelKind(), 0);
    ASSERT_NE(GetMenuList(), nullptr);
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 0);
    EXPECT_EQ(GetMenuList()->GetStackDepth(), 1);
    EXPECT_EQ(game.GetLanguageIndex(), 0) << "no Steam: English";
    EXPECT_STREQ(game.GetLanguageSuffix(), ".eng");
    m_pGame.reset();
    EXPECT_EQ(GetMenuList(), nullptr) << "the menus go with the main game";
}

// A save sent to the peers shows its progress line each frame while it is sent, and the line goes once the
// transfer has ended.
TEST_F(MainGameFrameTest, ASaveBeingSentShowsItsProgressLineFromTheFrame)
{
    CMainGame& game = MakeGame(true);
    game.SetFrameTimeSource(&m_frames20);
    ErrorViewer::CWarningManager& warnings = ErrorViewer::GetWarningManager();
    Network::CSaveSync& transfer = Network::CSaveSync::Get();
    transfer.Reset();
    game.Frame();
    EXPECT_EQ(warnings.IsShown(ErrorViewer::e_WarningCustom), nullptr) << "no transfer, no line";
    transfer.StartSending();
    game.Frame();
    EXPECT_NE(warnings.IsShown(ErrorViewer::e_WarningCustom), nullptr) << "the frame steps the transfer";
    transfer.Reset();
    for (int i = 0; i < 400 && warnings.IsShown(ErrorViewer::e_WarningCustom); ++i) // 8 s at most
        game.Frame();
    EXPECT_EQ(warnings.IsShown(ErrorViewer::e_WarningCustom), nullptr) << "the released line fades out";
}

TEST_F(MainGameFrameTest, PlayerOptionsReachTheSoundManagerAndTheInterfaceScale)
{
    const CPlayerOptions saved = GetPlayerOptions();
    GetPlayerOptions().m_fInterfaceScale = 0.0f;
    GetPlayerOptions().m_nMusicVolume = 30;
    CMainGame& game = MakeGame(true);
    EXPECT_FLOAT_EQ(game.GetInterfaceScale(), 0.7f);
    ASSERT_NE(game.GetSoundManager(), nullptr);
    EXPECT_EQ(game.GetSoundManager()->m_nMusicVolume, 0) << "the title video silences the music";
    GetPlayerOptions().SetMusicVolume(55);
    EXPECT_EQ(game.GetSoundManager()->m_nMusicVolume, 55);
    m_pGame.reset();
    GetPlayerOptions().SetMusicVolume(20); // no target any more: nothing to reach, nothing breaks
    GetPlayerOptions() = saved;
}

TEST_F(MainGameFrameTest, PausedPlayKeepsGameTimeAndVideoStateSkipsTheHandOff)
{
    CMainGame& game = MakeGame(true);
    game.SetFrameTimeSource(&m_frames20);
    game.SetState(IMainGameValues::e_StatePlay);
    game.Frame();
    const double playing = game.GetClock().m_dGameTime;
    EXPECT_NEAR(playing, 0.02, 1e-6);
    game.SetPauseRequest(true);
    game.Frame(); // the pause takes effect in this frame's state step
    game.Frame();
    EXPECT_TRUE(game.GetFrameFlags() & e_FramePaused);
    EXPECT_NEAR(game.GetClock().m_dRealTime, 0.06, 1e-6);
    EXPECT_LE(game.GetClock().m_dGameTime, 0.04 + 1e-6);
    const double pausedAt = game.GetClock().m_dGameTime;
    game.Frame();
    EXPECT_EQ(game.GetClock().m_dGameTime, pausedAt);

    int presents = GetPresentCount();
    game.SetState(IMainGameValues::e_StateVideo);
    game.Frame();
    EXPECT_EQ(GetPresentCount(), presents) << "the full-screen video state has no render hand-off";
    game.SetState(IMainGameValues::e_StateVideoOver);
    ASSERT_NE(game.GetSoundManager(), nullptr);
    EXPECT_EQ(game.GetSoundManager()->m_nContext, 1) << "a video over the game takes the sound context";
    game.SetState(IMainGameValues::e_StateMenu);
    EXPECT_EQ(game.GetSoundManager()->m_nContext, 0);
    EXPECT_EQ(game.GetSoundManager()->m_nStarted, 1);
    game.Frame();
    EXPECT_EQ(GetPresentCount(), presents + 1);
    EXPECT_TRUE(game.GetMenuStateSeen());
    EXPECT_FALSE(game.GetFrameFlags() & e_FramePaused) << "the menu state is never paused";
}

TEST_F(MainGameFrameTest, FrameLimiterWaitsOnTheFrameClock)
{
    CMainGame& game = MakeGame(true);
    CSteppedTimeSource clock(1.0 / 120.0);
    game.SetFrameTimeSource(&clock);
    game.Frame(); // the limiter registers its debug-menu entries
    ASSERT_NEAR(game.GetClock().m_fFrameTime, 1.0f / 120.0f, 1e-6f);

    // "LOCK FPS" switched on through the debug menu, which is left as it was found.
    CDebugMenu& menu = GetDebugMenu();
    struct SMenuState
    {
        CDebugMenu& menu;
        int32_t nMode = menu.GetMode();
        int32_t nSelected = menu.GetSelected();
        bool bOn = false;
        ~SMenuState()
        {
            menu.SetMode(CDebugMenu::e_ModeMenu);
            if (bOn)
                menu.Decrease();
            while (menu.GetSelected() != nSelected)
                menu.SelectNext();
            menu.SetMode(nMode);
        }
    } restore{menu};
    menu.SetMode(CDebugMenu::e_ModeMenu);
    CDebugMenu::SLine lines[2 * CDebugMenu::kMaxEntries];
    const int nLines = menu.BuildLines(lines, 2 * CDebugMenu::kMaxEntries);
    int nEntry = -1;
    for (int i = 0; i < nLines && nEntry < 0; ++i)
        if (std::strncmp(lines[i].m_sText, "LOCK FPS : ", 11) == 0)
            nEntry = i;
    ASSERT_GE(nEntry, 0);
    while (menu.GetSelected() != nEntry)
        menu.SelectNext();
    menu.Increase();
    restore.bOn = true;

    // At 30 frames a second, each frame lasts the limiter's period on the frame clock (to one step).
    for (int i = 0; i < 3; ++i)
        game.Frame();
    EXPECT_GE(game.GetClock().m_fFrameTime, 1.0f / 30.0f - 1e-6f);
    EXPECT_LE(game.GetClock().m_fFrameTime, 1.0f / 30.0f + 1.0f / 120.0f + 1e-6f);
    game.SetFrameTimeSource(nullptr);
}

TEST_F(MainGameFrameTest, DebugPauseRunsOneFramePerSingleStep)
{
    CMainGame& game = MakeGame(true);
    game.SetFrameTimeSource(&m_frames20);
    int drawn = 0;
    CRenderingThread::SetDrawHook([](const SRenderSnapshot&, void* p) { ++*static_cast<int*>(p); }, &drawn);
    game.Frame();
    EXPECT_EQ(drawn, 1);
    game.SetDebugPause(true);
    for (int i = 0; i < 3; ++i)
        game.Frame();
    EXPECT_EQ(drawn, 1);
    const double realTime = game.GetClock().m_dRealTime;
    game.RequestSingleStep();
    game.Frame();
    EXPECT_EQ(drawn, 2);
    EXPECT_NEAR(game.GetClock().m_dRealTime, realTime + 0.02, 1e-6);
    game.Frame();
    EXPECT_EQ(drawn, 2) << "one frame per step request";
    game.SetDebugPause(false);
    game.Frame();
    EXPECT_EQ(drawn, 3);
}

TEST_F(MainGameFrameTest, CloseFromOutsideWaitsForTheFrameBeingDrawn)
{
    static std::atomic<bool> s_bDrawing{false};
    static std::atomic<bool> s_bDrawn{false};
    s_bDrawing = false;
    s_bDrawn = false;
    CRenderingThread::SetDrawHook(
        [](const SRenderSnapshot&, void*) {
            s_bDrawing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s_bDrawn = true;
        },
        nullptr);
    CMainGame& game = MakeGame(false);
    game.SetFrameTimeSource(&m_frames20);
    game.Frame();
    while (!s_bDrawing.load())
        std::this_thread::yield();
    GetWindowMessageRing().Clear();
    GameWindowProc(nullptr, e_WmClose, 0, 0);
    EXPECT_TRUE(DrainWindowMessages());
    EXPECT_TRUE(s_bDrawn.load()) << "the log closes only after the rendering thread's frame";
}

TEST_F(MainGameFrameTest, LevelCloseRunsAfterItsFadeThenLoadsOrQuits)
{
    CMainGame& game = MakeGame(true);
    game.SetFrameTimeSource(&m_frames20);
    game.RequestLevelClose(0.05f, true, 2, IMainGameValues::e_StatePlay, 7, false);
    game.Frame();
    game.Frame();
    EXPECT_TRUE(game.IsCloseRequested()) << "0.04 s of a 0.05 s fade";
    EXPECT_EQ(m_recorder->Count("CMainGame::CloseLevel"), 0);
    game.Frame();
    EXPECT_FALSE(game.IsCloseRequested());
    EXPECT_EQ(m_recorder->Count("CMainGame::CloseLevel"), 1);
    EXPECT_TRUE(game.TakeFrameEventFlags(e_FrameEventClose) & e_FrameEventClose);
    EXPECT_EQ(game.GetLevelKind(), 2);
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StatePlay);
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 45) << "screen 45 after every level change";
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(7)) << "the next screen opens only in the menu state";

    game.RequestLevelClose(0.0f, true, 0, IMainGameValues::e_StateMenu, 3, false);
    EXPECT_EQ(game.Frame(), 0);
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    EXPECT_TRUE(GetMenuList()->IsMenuInStack(3));

    game.RequestLevelClose(0.0f, false, 0, IMainGameValues::e_StateMenu, 0, true);
    EXPECT_EQ(game.Frame(), 1) << "quit after close ends the main loop";
}

// The rendering thread draws slowly and checks that the frame data its draw command carries stays as the
// main thread wrote it until it has finished; the main thread writes the next frame into the frame arena
// meanwhile.
struct SStressState
{
    std::atomic<int> nDrawn{0};
    std::atomic<int> nCorrupt{0};
    std::atomic<int> nLastFrame{0};
    std::atomic<int> nOutOfOrder{0};
};
SStressState* s_pStress = nullptr;

// A frame's data in the frame arena: the frame's index in every word.
struct SStressFrameData
{
    static constexpr uint32_t kWords = 4096;
    uint32_t aWords[kWords];
};

int CheckStressFrameData(MorvaEngine::SDrawItem* pItem)
{
    SStressState& st = *s_pStress;
    const auto* pRecord = static_cast<const RenderRecord*>(pItem->m_pData);
    const auto* pData = reinterpret_cast<const SStressFrameData*>(pRecord->m_pSemantics);
    const uint32_t nFrame = pData->aWords[0];
    for (int pass = 0; pass < 3; ++pass)
    {
        for (uint32_t word : pData->aWords)
            if (word != nFrame)
            {
                st.nCorrupt.fetch_add(1);
                break;
            }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (static_cast<int>(nFrame) <= st.nLastFrame.load())
        st.nOutOfOrder.fetch_add(1);
    st.nLastFrame.store(static_cast<int>(nFrame));
    st.nDrawn.fetch_add(1);
    return 0; // no pass: nothing reaches the device
}

TEST_F(MainGameFrameTest, HandOffNeverResetsTheFrameArenaBeingDrawn)
{
    SStressState state;
    s_pStress = &state;
    CMainGame& game = MakeGame(false);
    ASSERT_NE(GetRenderingThread(), nullptr);
    ASSERT_NE(MorvaEngine::GetFrameArena(), nullptr);
    game.SetFrameTimeSource(&m_frames1);
    // The 2D layer: drawn once a frame whatever pass sequence the level gives its frames.
    const auto build = [](uint32_t nFrame) {
        auto* pData = MorvaEngine::GetFrameArena()->Alloc<SStressFrameData>(1);
        ASSERT_NE(pData, nullptr);
        for (uint32_t& word : pData->aWords)
            word = nFrame;
        DrawCommand* pCommand = DrawList::Get()->NewCommand(1, e_DrawLayers, 8);
        ASSERT_NE(pCommand, nullptr);
        auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
        pDraw->m_pfnCallback = &CheckStressFrameData;
        pDraw->m_pParameters = reinterpret_cast<SemanticValue*>(pData);
    };
    game.Frame(); // the game's first frame, before any of the test's
    WaitForRenderedFrame();
    const uint32_t nDrawnBefore = GetRenderingThread()->GetFramesDrawn();
    constexpr int kFrames = 150;
    for (int i = 1; i <= kFrames; ++i)
    {
        build(static_cast<uint32_t>(i));
        game.Frame();
        // Frame data of the next frame lands in the arena while the rendering thread draws this one.
        uint32_t* scribble = MorvaEngine::GetFrameArena()->AllocInts(4096);
        ASSERT_NE(scribble, nullptr);
        std::memset(scribble, 0xAB, 4096 * 4);
    }
    WaitForRenderedFrame();
    EXPECT_EQ(state.nDrawn.load(), kFrames);
    EXPECT_EQ(state.nCorrupt.load(), 0);
    EXPECT_EQ(state.nOutOfOrder.load(), 0);
    EXPECT_EQ(GetRenderingThread()->GetFramesDrawn(), nDrawnBefore + static_cast<uint32_t>(kFrames));
    s_pStress = nullptr;
}

// A frame's draw command, built on the main thread, is drawn by the rendering thread while the main thread
// builds the next frame's command; a command built after the hand-off never joins the frame being drawn.
struct SOverlapState
{
    static constexpr int kFrames = 40;
    int aTags[kFrames + 1] = {};           // command n carries &aTags[n]
    std::atomic<int> nBuilt{0};            // the last frame whose command the main thread has built
    std::atomic<int> nDraw{0};             // draws begun (rendering thread)
    std::atomic<int> nBase{0};             // draws before the first command
    std::atomic<int> nWrongFrame{0};       // a command drawn in another frame's draw
    std::atomic<int> nNotOverlapped{0};    // the next frame's command was not built during the draw
    std::atomic<int> nExecuted{0};
    std::atomic<int> nLastTag{0};
    std::thread::id drawThread;            // written by the rendering thread, read after the last wait
    std::atomic<int> nOtherThreads{0};
};
SOverlapState* s_pOverlap = nullptr;

int OverlapCommand(MorvaEngine::SDrawItem* pItem)
{
    SOverlapState& st = *s_pOverlap;
    const auto* pRecord = static_cast<const RenderRecord*>(pItem->m_pData);
    const int nTag = static_cast<int>(reinterpret_cast<const int*>(pRecord->m_pSemantics) - st.aTags);
    if (nTag != st.nDraw.load() - st.nBase.load())
        st.nWrongFrame.fetch_add(1);
    if (st.nExecuted.fetch_add(1) == 0)
        st.drawThread = std::this_thread::get_id();
    else if (st.drawThread != std::this_thread::get_id())
        st.nOtherThreads.fetch_add(1);
    st.nLastTag.store(nTag);
    // The main thread builds the next frame meanwhile (bounded wait: a broken hand-off fails, not hangs).
    if (nTag < SOverlapState::kFrames && !testwait::WaitUntil([&] { return st.nBuilt.load() > nTag; }))
        st.nNotOverlapped.fetch_add(1);
    return 0; // no pass: nothing reaches the device
}

TEST_F(MainGameFrameTest, FrameIsDrawnByTheRenderingThreadWhileTheNextIsBuilt)
{
    SOverlapState state;
    s_pOverlap = &state;
    CRenderingThread::SetDrawHook([](const SRenderSnapshot&, void* p) { static_cast<SOverlapState*>(p)->nDraw++; },
                                  &state);
    CMainGame& game = MakeGame(false);
    ASSERT_NE(GetRenderingThread(), nullptr);
    ASSERT_STREQ(GetRenderingThread()->GetThread()->GetName(), "RenderingThread");
    ASSERT_NE(DrawList::Get(), nullptr) << "start-up makes the renderer's draw lists";
    EXPECT_EQ(DrawList::Get()->GetSlotCount(), 2);
    game.SetFrameTimeSource(&m_frames1);
    // The 2D layer: drawn once a frame whatever pass sequence the level gives its frames.
    const auto build = [&](int nFrame) {
        DrawCommand* pCommand = DrawList::Get()->NewCommand(1, e_DrawLayers, 8);
        ASSERT_NE(pCommand, nullptr);
        auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
        pDraw->m_pfnCallback = &OverlapCommand;
        pDraw->m_pParameters = reinterpret_cast<SemanticValue*>(&state.aTags[nFrame]);
        state.nBuilt.store(nFrame);
    };
    // Command i belongs to the i-th frame handed off after this first one.
    game.Frame();
    WaitForRenderedFrame();
    state.nBase.store(state.nDraw.load());
    for (int i = 1; i <= SOverlapState::kFrames; ++i)
    {
        build(i); // while frame i - 1 is drawn
        game.Frame();
    }
    WaitForRenderedFrame();
    EXPECT_EQ(state.nExecuted.load(), SOverlapState::kFrames) << "each command drawn exactly once";
    EXPECT_EQ(state.nLastTag.load(), SOverlapState::kFrames);
    EXPECT_EQ(state.nWrongFrame.load(), 0);
    EXPECT_EQ(state.nNotOverlapped.load(), 0) << "the next frame was built while this one was drawn";
    EXPECT_NE(state.drawThread, std::this_thread::get_id());
    EXPECT_EQ(state.nOtherThreads.load(), 0);
    CRenderingThread::SetDrawHook(nullptr, nullptr);
    s_pOverlap = nullptr;
}

// "Gameplay" covers the game update (from the hand-off to the next one's start) and "Whole Frame" the
// whole frame, whichever thread draws. The update here lasts at least 20 ms; no upper bound is checked.
TEST_F(MainGameFrameTest, FrameSectionsTimeTheUpdateAndTheWholeFrame)
{
    CPerfCounterSet* pCounters = CPerfCounterSet::Find("PerfRaster_Counter");
    if (!pCounters)
        pCounters = CPerfCounterSet::Create("PerfRaster_Counter", 32);
    ASSERT_NE(pCounters, nullptr);
    // Frames of 1 ms of game time whose update reads the clock only after 20 ms.
    class CSlowUpdateTimeSource final : public IFrameTimeSource
    {
    public:
        double Now() override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return m_fNow += 0.001;
        }

    private:
        double m_fNow = 0.0;
    };
    for (bool bSingleThreaded : {true, false})
    {
        CSlowUpdateTimeSource slow;
        CMainGame& game = MakeGame(bSingleThreaded);
        game.SetFrameTimeSource(&slow);
        for (int i = 0; i < 3; ++i)
            game.Frame();
        WaitForRenderedFrame();
        EXPECT_GE(GetGameplaySeconds(), 0.02) << bSingleThreaded;
        EXPECT_GE(GetWholeFrameSeconds(), GetGameplaySeconds()) << bSingleThreaded;
        m_pGame.reset();
    }
}

// An ended game gives its arenas back and releases the shaders whose records they held; a start after it
// loads the shaders again into its own arena.
TEST_F(MainGameFrameTest, EndedGameGivesBackItsArenasAndTheNextStartLoadsItsShadersAgain)
{
    testsupport::CTempRunFolder run; // the game reads "Shaders/" from the working folder
    std::filesystem::current_path(run.Path());
    MakeGame(true); // registers the shaders, none of which is found here
    m_pGame.reset();
    VertexShaderRegistration* pShader = GetVertexShaderRegistrations();
    ASSERT_NE(pShader, nullptr);
    EXPECT_EQ(*pShader->m_ppHandle, nullptr);
    std::filesystem::create_directories(run.Path() / "Shaders");
    ASSERT_TRUE(Gpu::WriteStubShaderFiles((run.Path() / "Shaders").string().c_str(), pShader->m_szName, true));
    const auto inMainArena = [](const void* p) {
        const MorvaEngine::CMixedAllocator* pMain = MorvaEngine::GetMainArena();
        const uint8_t* pByte = static_cast<const uint8_t*>(p);
        return pMain && pByte >= pMain->GetBlock() && pByte < pMain->GetBlock() + pMain->GetSubBufferSize();
    };
    for (int nStart = 0; nStart < 2; ++nStart)
    {
        SCOPED_TRACE(nStart == 0 ? "first start" : "second start");
        MakeGame(true);
        ASSERT_NE(*pShader->m_ppHandle, nullptr) << pShader->m_szName;
        EXPECT_TRUE(inMainArena(*pShader->m_ppHandle));
        EXPECT_NE((*pShader->m_ppHandle)->m_pShader, nullptr);
        m_pGame.reset();
        EXPECT_EQ(*pShader->m_ppHandle, nullptr);
        EXPECT_EQ(MorvaEngine::GetFrameArena(), nullptr);
        EXPECT_EQ(MorvaEngine::GetLevelArena(), nullptr);
        EXPECT_EQ(MorvaEngine::GetMainArena(), nullptr);
    }
}

TEST_F(MainGameFrameTest, FrameTextIsHandedOffWithItsDrawLists)
{
    // The frame's update writes a text when it reads the frame's clock (after the frame's text list was
    // emptied): 1 ms frames.
    class CTextWritingTimeSource final : public IFrameTimeSource
    {
    public:
        double Now() override
        {
            if (m_bText)
            {
                EXPECT_NE(GetFontDrawTarget(), nullptr);
                SFontDrawCommand text;
                text.m_nBucket = e_DrawLayers;
                text.m_nLayer = 31;
                if (GetFontDrawTarget())
                {
                    EXPECT_NE(GetFontDrawTarget()->NewCommand(text, 6), nullptr);
                }
            }
            return m_fNow += 0.001;
        }
        bool m_bText = false;

    private:
        double m_fNow = 0.0;
    };
    CMainGame& game = MakeGame(false);
    CTextWritingTimeSource clock;
    game.SetFrameTimeSource(&clock);
    for (bool bWithText : {true, false, true})
    {
        clock.m_bText = bWithText;
        game.Frame();
        clock.m_bText = false;
        WaitForRenderedFrame();
        ASSERT_NE(DrawList::Get(), nullptr);
        EXPECT_EQ(DrawList::Get()->HasCommands(e_DrawLayers, 1u << 31), bWithText)
            << "the published frame holds its own text only";
    }
    game.SetFrameTimeSource(nullptr);
}
} // namespace

namespace
{
TEST(FrameHelpers, FadeSlotAlphaFollowsTheTimeLeft)
{
    struct SCase
    {
        uint8_t nKind;
        float fTotal, fDt;
        int nTicks;
        int nExpectedAlpha; // of the last quad; -1 when no quad is drawn by the last tick
    } cases[] = {
        {e_ScreenFadeFrom, 1.0f, 0.25f, 1, 190},  // 0.75 of 254
        {e_ScreenFadeTo, 1.0f, 0.25f, 1, 64},     // 254 - 190
        {e_ScreenFadeFrom, 1.0f, 0.5f, 2, 0},
        {e_ScreenFadeFrom, 1.0f, 0.5f, 3, -1},    // finished fade from a colour: nothing
        {e_ScreenFadeTo, 1.0f, 0.5f, 3, -1},      // 1.5 s: past its hold
        {e_ScreenFadeTo, 1.0f, 0.1f, 11, 254},    // a fade to black keeps covering the screen at 1.1 s ...
        {e_ScreenFadeTo, 1.0f, 0.05f, 23, 254},   // ... and 1.15 s
        {e_ScreenFadeTo, 1.0f, 0.25f, 5, -1},     // ... but not at 1.25 s, 0.2 s past its end
        {e_ScreenFadeTo, 1.0f, 0.25f, 6, -1},
        {e_ScreenFadeFrom, 2.0f, 0.5f, 1, 190},   // from white, 2 s, at 0.5 s: (int)(0.75 x 254)
    };
    for (const SCase& c : cases)
    {
        SScreenFade slot;
        slot.Start(c.fTotal, c.nKind, 0x123456);
        int before = 0;
        for (int i = 0; i < c.nTicks; ++i)
        {
            before = GetFullScreenQuadCount();
            slot.Update(c.fDt);
        }
        if (c.nExpectedAlpha < 0)
        {
            EXPECT_EQ(GetFullScreenQuadCount(), before) << int(c.nKind) << " ticks " << c.nTicks;
        }
        else
        {
            EXPECT_EQ(GetFullScreenQuadCount(), before + 1);
            EXPECT_EQ(GetLastFullScreenQuadColour(), (uint32_t(c.nExpectedAlpha) << 24) | 0x123456u)
                << int(c.nKind) << " ticks " << c.nTicks;
        }
    }
}

TEST(FrameHelpers, ScreenSizeViewportAndDefaultQuest)
{
    SViewportRect full = ApplyScreenSizeViewport(1.0f, 1280.0f, 720.0f);
    EXPECT_FLOAT_EQ(full.fX, 0.0f);
    EXPECT_FLOAT_EQ(full.fWidth, 1280.0f);
    SViewportRect r = ApplyScreenSizeViewport(0.8f, 1000.0f, 500.0f);
    EXPECT_FLOAT_EQ(r.fX, 100.0f);
    EXPECT_FLOAT_EQ(r.fY, 50.0f);
    EXPECT_FLOAT_EQ(r.fWidth, 800.0f);
    EXPECT_FLOAT_EQ(r.fHeight, 400.0f);
    EXPECT_EQ(GetDefaultQuestId(), 0x1C538891u);
}
} // namespace

// The main game's developer switches are debug-menu entries: the world-item listing in the log and the
// option byte whose bit 0x08 keeps placed followers from testing script volumes. Both start off.
TEST(MainGameValues, TheDebugListingAndTheOptionByteAreDebugMenuEntries)
{
    IMainGameValues* pPrevious = GetMainGameValues();
    InstallMainGameValues();
    EXPECT_FALSE(MainGameIsDebugListing());
    EXPECT_EQ(MainGameGetOptionByte(), 0);
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(kDebugListingMenuLabel));
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(kOptionByteMenuLabel));
    EXPECT_TRUE(MainGameIsDebugListing());
    EXPECT_EQ(MainGameGetOptionByte(), 0x08) << "one step sets the followers' bit";
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(kDebugListingMenuLabel, false));
    ASSERT_TRUE(debugmenutest::StepDebugMenuEntry(kOptionByteMenuLabel, false));
    EXPECT_FALSE(MainGameIsDebugListing());
    EXPECT_EQ(MainGameGetOptionByte(), 0);
    SetMainGameValues(pPrevious);
}
