// Time of one whole frame of the sample camp at 1280 x 720 on each render device, side by side in the same
// run: the built game started as the run script starts it ("+direct_start" into the camp), in a fresh run
// folder laid out the same way (the data, the shaders beside the program, a windowed configuration without
// vertical sync), headless (the OpenGL device through EGL on Mesa's llvmpipe where there is no GPU). Once
// the camp is in play and its first seconds have passed (the HUD's opening, the spawn's ready frames), each
// iteration is one pass of the game's frame loop: the main thread's frame, the hand-off, and the drawing
// thread's frame of the one before with its present. Game time moves by a fixed step a frame, so each
// device plays the same frames whatever its speed. Wall time: the frame is drawn on other threads. No goal
// ratio: the two figures let later work follow the devices. Needs ROOKFIELD_TEST_DATA (the data folder).
// A third run breaks the OpenGL frame down by pass: the device waits for the driver at each pass's start
// and end and reports each pass's wall time (a counter a pass, milliseconds a frame, and a table on
// stderr); the waits keep the driver from overlapping passes, so that frame is longer than the plain one.
#include "app/MainGame.h"
#include "app/frame/FrameTimeSource.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/session/GameSession.h"
#include "net/object/NetworkLayer.h"
#include "tests/support/LoopbackAddress.h"
#include "platform/render/GpuDevice.h"
#include "support/RunFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSettleFrames = 100;     // frames in play before the timing, at kSettleStep each
constexpr double kSettleStep = 0.1;        // seconds of game time a settling frame (the loop's clamp)
constexpr double kPlayStep = 1.0 / 30.0;   // seconds of game time a timed frame
constexpr uint32_t kGiveUpFrame = 3000;    // the camp never came into play by then
constexpr int64_t kTimedFrames = 30;
constexpr int64_t kPassFrames = 10;        // frames of the breakdown by pass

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

// The device's pass times summed by pass over the timed frames (reported on the device's context thread).
class CPassTimes
{
public:
    static void OnPass(void* pUser, const char* sLabels, double fSeconds)
    {
        auto* p = static_cast<CPassTimes*>(pUser);
        if (!p->m_bCounting.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(p->m_Mutex);
        p->m_Seconds[sLabels] += fSeconds;
    }
    void Start() { m_bCounting.store(true, std::memory_order_release); }
    void Stop() { m_bCounting.store(false, std::memory_order_release); }
    // Each pass's milliseconds a frame, the costliest first.
    std::vector<std::pair<std::string, double>> PerFrame(int64_t nFrames) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::pair<std::string, double>> out;
        for (const auto& [sLabels, fSeconds] : m_Seconds)
            out.emplace_back(sLabels.empty() ? std::string("(outside passes)") : sLabels,
                             fSeconds * 1000.0 / double(std::max<int64_t>(nFrames, 1)));
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return out;
    }

private:
    std::atomic<bool> m_bCounting{false};
    mutable std::mutex m_Mutex;
    std::map<std::string, double> m_Seconds;
};

void RunCampFrames(benchmark::State& state, const char* szDevice, CPassTimes* pPasses = nullptr)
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
        if (pPasses)
        {
            Gpu::DeviceTestHooks().m_pfnPassTimed = &CPassTimes::OnPass;
            Gpu::DeviceTestHooks().m_pPassTimedUser = pPasses;
        }
        SetDatedLogging(false);
        ResetNetworkLayerRecord();
        GetPlayerOptions() = SPlayerOptions{};

        SGameStartup startup;
        startup.sWorkingFolder = (folder.Path() / "Bin").string();
        startup.nShowCommand = 0;
        startup.bLoadingQuiz = false;
        // The camp hosts a direct connection on the game's fixed ports: at a loopback address of this process's
        // own, not on every address, where tests running beside the benchmark bind those ports at theirs.
        startup.args = {"-device", szDevice, "-bind", testsupport::ProcessLoopbackAddress(1), "+direct_start",
                        "+level", "Raids/Camp/Camp/save.xml"};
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
                if (pPasses)
                    pPasses->Stop();
                game.RequestQuit();
            }
            else if (pPasses)
                pPasses->Start();
        };
        nExit = GameMain(startup);

        Gpu::ResetDeviceTestHooks();
        Gpu::SetDeviceChoice(nSavedChoice);
        SetDatedLogging(true);
        GetPlayerOptions() = SPlayerOptions{};
        GetGeneralSettings().SetStartValues();
    }
    if (!bDone)
        state.SkipWithError(("the camp did not play its frames (exit code " + std::to_string(nExit) + ")").c_str());
    else
        state.SetItemsProcessed(state.iterations());
    if (pPasses && bDone)
    {
        std::fprintf(stderr, "The OpenGL camp frame by pass (ms a frame, %lld frames):\n",
                     static_cast<long long>(state.iterations()));
        for (const auto& [sPass, fMs] : pPasses->PerFrame(state.iterations()))
        {
            std::fprintf(stderr, "  %9.2f  %s\n", fMs, sPass.c_str());
            state.counters[sPass] = fMs;
        }
    }
}

void BM_CampFrameMemoryDevice(benchmark::State& state) { RunCampFrames(state, "memory"); }
BENCHMARK(BM_CampFrameMemoryDevice)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CampFrameOpenGLDevice(benchmark::State& state) { RunCampFrames(state, "gl"); }
BENCHMARK(BM_CampFrameOpenGLDevice)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CampFrameOpenGLDeviceByPass(benchmark::State& state)
{
    CPassTimes passes;
    RunCampFrames(state, "gl", &passes);
}
BENCHMARK(BM_CampFrameOpenGLDeviceByPass)->Iterations(kPassFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
