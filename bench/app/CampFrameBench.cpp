// Time of one whole frame of the sample camp at 1280 x 720 on each render device, side by side in the same
// run: the built game started as the run script starts it ("+direct_start" into the camp), in a fresh run
// folder laid out the same way (the data, the shaders beside the program, a windowed configuration without
// vertical sync), headless (the OpenGL device through EGL on Mesa's llvmpipe where there is no GPU). Once
// the camp is in play and its first seconds have passed (the HUD's opening, the spawn's ready frames), each
// iteration is one pass of the game's frame loop: the main thread's frame, the hand-off, and the drawing
// thread's frame of the one before with its present. Game time moves by a fixed step a frame, so each
// device plays the same frames whatever its speed. Wall time: the frame is drawn on other threads. No goal
// ratio: the two figures let later work follow the devices. Needs ROOKFIELD_TEST_DATA (the data folder).
#include "app/MainGame.h"
#include "app/frame/FrameTimeSource.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/session/GameSession.h"
#include "net/object/NetworkLayer.h"
#include "platform/render/GpuDevice.h"
#include "support/RunFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSettleFrames = 100;     // frames in play before the timing, at kSettleStep each
constexpr double kSettleStep = 0.1;        // seconds of game time a settling frame (the loop's clamp)
constexpr double kPlayStep = 1.0 / 30.0;   // seconds of game time a timed frame
constexpr uint32_t kGiveUpFrame = 3000;    // the camp never came into play by then
constexpr int64_t kTimedFrames = 30;

// Game time moving by a step at each read, the step changed between frames.
class CBenchFrameClock final : public IFrameTimeSource
{
public:
    double Now() override { return m_fNow += m_fStep; }
    double m_fStep = kSettleStep;

private:
    double m_fNow = 0.0;
};

// Lays out the run folder as the run script makes it.
bool LayOutRun(const std::filesystem::path& root, const char* szData)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(szData, root / "Data", fs::copy_options::recursive, ec);
    fs::create_directories(root / "Data/ObjetCommun/WldExportation/Layer1", ec);
    fs::copy(root / "Data/Layer1", root / "Data/ObjetCommun/WldExportation/Layer1", fs::copy_options::recursive, ec);
    fs::create_directories(root / "Bin/Shaders", ec);
    fs::copy(root / "Data/Shaders", root / "Bin/Shaders", fs::copy_options::recursive, ec);
    if (ec)
        return false;
    SGeneralSettings settings;
    settings.SetToolDefaults();
    settings.m_nWidth = kWidth;
    settings.m_nHeight = kHeight;
    settings.m_nWindowed = 1;
    settings.m_nVerticalSync = 0;
    return WriteGeneralConfigFile((root / "Bin" / kGeneralConfigName).string().c_str(), settings);
}

void RunCampFrames(benchmark::State& state, const char* szDevice)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
    {
        state.SkipWithError("ROOKFIELD_TEST_DATA names no data folder");
        return;
    }
    bool bDone = false;
    int nExit = 0;
    {
        testsupport::CTempRunFolder folder;
        if (!LayOutRun(folder.Path(), szData))
        {
            state.SkipWithError("the run folder cannot be laid out");
            return;
        }
        const uint32_t nSavedChoice = Gpu::GetDeviceChoice();
        SetDatedLogging(false);
        ResetNetworkLayerRecord();
        GetPlayerOptions() = SPlayerOptions{};

        SGameStartup startup;
        startup.sWorkingFolder = (folder.Path() / "Bin").string();
        startup.nShowCommand = 0;
        startup.bLoadingQuiz = false;
        startup.args = {"-device", szDevice, "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
        CBenchFrameClock clock;
        int32_t nInPlay = 0;
        startup.onFrame = [&](CMainGame& game) {
            if (game.GetFrameCount() == 1)
                game.SetFrameTimeSource(&clock);
            if (bDone)
                return;
            if (game.GetFrameCount() >= kGiveUpFrame)
                return game.RequestQuit();
            const CGameSession* pSession = CGameSession::Get();
            if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
                  pSession->GetPlayerCount() > 0))
                return;
            if (++nInPlay < kSettleFrames)
                return;
            clock.m_fStep = kPlayStep;
            // The first call starts the timing; each later one ends a frame.
            if (!state.KeepRunning())
            {
                bDone = true;
                game.RequestQuit();
            }
        };
        nExit = GameMain(startup);

        Gpu::SetDeviceChoice(nSavedChoice);
        SetDatedLogging(true);
        GetPlayerOptions() = SPlayerOptions{};
        GetGeneralSettings().SetStartValues();
    }
    if (!bDone)
        state.SkipWithError(("the camp did not play its frames (exit code " + std::to_string(nExit) + ")").c_str());
    else
        state.SetItemsProcessed(state.iterations());
}

void BM_CampFrameMemoryDevice(benchmark::State& state) { RunCampFrames(state, "memory"); }
BENCHMARK(BM_CampFrameMemoryDevice)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CampFrameOpenGLDevice(benchmark::State& state) { RunCampFrames(state, "gl"); }
BENCHMARK(BM_CampFrameOpenGLDevice)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
