// Start-up, main loop and shutdown.
#include "app/startup/GameMain.h"
#include "app/frame/FrameServices.h"

#include "online/stats/RankBoard.h"
#include "online/stats/StatsSteam.h"
#include "net/lobby/SteamAuthenticate.h"

#include "app/startup/AccessPoint.h"
#include "app/startup/CloseInPlay.h"
#include "app/startup/CommandLine.h"
#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/scene/world/Rasterizer.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "online/account/CheatModes.h"
#include "online/account/SaveXMLManager.h"
#include "online/http/HttpClient.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "online/chat/TwitchManager.h"
#include "platform/window/CloseSignalsPC.h"
#include "platform/process/CrashHandlerPC.h"
#include "platform/process/FileSystem.h"
#include "platform/dialog/MessageBoxPC.h"
#include "platform/dialog/ModalDialogPC.h"
#include "platform/process/ProcessPC.h"
#include "platform/steam/SteamPC.h"
#include "platform/window/WindowPC.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr int kNetworkPeers = 31;
constexpr int kHttpConnections = 10;
constexpr int kPerfCounters = 32;
constexpr const char* kPerfCounterSetName = "PerfRaster_Counter";

// The log file object of the process: kept for the whole run (the log keeps a pointer to it).
CZorvFile& LogFileObject()
{
    static CZorvFile* s_pFile = new CZorvFile();
    return *s_pFile;
}

// The main game object: lives from its construction to the end of the run.
std::unique_ptr<CMainGame> s_pMainGame;

void ReportMemory()
{
    SMemoryStatus m;
    if (!GetMemoryStatus(m))
        return;
    DebugPrintf("GetPhysicallyInstalledSystemMemory %d KB\n", static_cast<int>(m.nInstalledBytes >> 10));
    DebugPrintf("There is  %d percent of memory in use.\n", static_cast<int>(m.nLoadPercent));
    DebugPrintf("There are %llu total KB of physical memory.\n", static_cast<unsigned long long>(m.nTotalPhysBytes >> 10));
    DebugPrintf("There are %llu free  KB of physical memory.\n", static_cast<unsigned long long>(m.nFreePhysBytes >> 10));
    DebugPrintf("There are %llu total KB of paging file.\n", static_cast<unsigned long long>(m.nTotalPageFileBytes >> 10));
    DebugPrintf("There are %llu free  KB of paging file.\n", static_cast<unsigned long long>(m.nFreePageFileBytes >> 10));
    DebugPrintf("There are %llu total KB of virtual memory.\n", static_cast<unsigned long long>(m.nTotalVirtualBytes >> 10));
    DebugPrintf("There are %llu free  KB of virtual memory.\n", static_cast<unsigned long long>(m.nFreeVirtualBytes >> 10));
    DebugPrintf("There are %llu free  KB of extended memory.\n", 0ull);
}

std::string DefaultConfigToolPath()
{
    char folder[1024];
    if (!PlatformGetExecutableFolder(folder, sizeof(folder)))
        return std::string();
    return std::string(folder) + kConfigToolName;
}

// Ends the window thread when it still runs (after a quit from within) so its window goes with it.
void EndWindowThread()
{
    CWindowThread& thread = GetWindowThread();
    thread.SetRunning(false);
    if (thread.GetWindow())
        PlatformPostQuitMessage();
    thread.Join();
}

void Shutdown()
{
    // The last saves reach their files before anything they came from goes.
    CSaveXMLManagerPC::Get().StopWriter();
    CTwitchManager::Get().Disconnect();
    SaveHTTP::Reset();
    SaveHTTP::SetHooks({}); // the game's answers go with it
    CHttpClient::Free(&g_pTwitchHttpClient);
    CHttpClient::Free(&g_pStatsHttpClient);
    HTTPHelper::Shutdown();
    NetworkShutdown();
    SteamApiShutdown();
    SelectSocketManager(e_SocketManagerPlain); // Steam's sockets go with Steam
    EndWindowThread();
}

void CloseLogFile()
{
    CloseLog();
    LogFileObject().Close();
}

// True when the data folder exists; otherwise one line on the error output and in the log, naming the
// folder where it was looked for.
bool DataFolderFound()
{
    char dataFolder[1024];
    CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
    if (PlatformFolderExists(dataFolder))
        return true;
    char working[1024] = {};
    if (!PlatformGetWorkingFolder(working, sizeof(working)))
        StringCopyBounded(working, sizeof(working), ".");
    std::fprintf(stderr, "The game's data folder was not found: looked for %s/%s\n", working, dataFolder);
    LogPrintf("The game's data folder was not found: looked for %s/%s\n", working, dataFolder);
    return false;
}
} // namespace

void TickSteamCallbacks()
{
    SteamApiRunCallbacks();
    // The game's music is silenced while Steam's own player plays (videos keep their own sound).
    CMainGame* pGame = GetMainGame();
    CSoundManager* pSound = pGame ? pGame->GetSoundManager() : nullptr;
    if (!pSound || !SteamMusicAvailable())
        return;
    const int32_t state = pGame->GetState();
    if (state == IMainGameValues::e_StateVideo || state == IMainGameValues::e_StateVideoOver)
        return;
    pSound->SetMusicVolume(SteamMusicPlaybackStatus() == 1 ? 0 : GetPlayerOptions().m_nMusicVolume);
}

int GameMain(const SGameStartup& startup)
{
    if (!startup.sWorkingFolder.empty() && !PlatformSetWorkingFolder(startup.sWorkingFolder.c_str()))
    {
        std::fprintf(stderr, "Can't use the folder %s\n", startup.sWorkingFolder.c_str());
        return 1;
    }
    // Options that take a value say what they expect when it is missing, before anything is started.
    if (const char* pOption = FindOptionWithoutValue(startup.args, {"-device", "-bind", "-framepng", "-closeinplay"}))
    {
        std::fprintf(stderr, "\"%s\" needs a value: %s\n", pOption,
                     std::strcmp(pOption, "-device") == 0 ? "gl, memory or auto"
                     : std::strcmp(pOption, "-bind") == 0 ? "a numeric local address, e.g. 127.0.0.2"
                     : std::strcmp(pOption, "-framepng") == 0 ? "the PNG file to save the last frame in"
                                                              : "the seconds of play before the game closes");
        return 1;
    }
    const std::string commandLine = JoinCommandLine(startup.args);
    const std::string toolPath = startup.sConfigToolPath.empty() ? DefaultConfigToolPath() : startup.sConfigToolPath;

    // 1-3: self-test of the bounded text helpers, crash filter, memory report.
    if (int failed = SelfTestStringHelpers())
        DebugPrintf("Bounded string self-test: %d failed checks\n", failed);
    if (!InstallCrashFilter("proc.dmp", "log_dump.txt"))
        DebugPrintf("The crash filter could not be installed\n");
    InstallCloseSignals();
    InstallSdlMessageBoxes();
    InstallWindowDialogs();
    ReportMemory();

    // 4: Steam selects its peer-to-peer sockets; without it plain sockets stay (the command line may bind
    // them to one local address, or run Steam's loopback stand-in).
    ApplyNetworkCommandLine(startup.args);
    if (SteamApiInit())
        SelectSocketManager(e_SocketManagerSteam);
    else
        DebugPrintf("Steam API couldn't be load. The Steam client isn't running?\n");
    Network::CreateSteamAuthenticate();

    // 5: the log (a log that cannot be opened ends the program with exit code 1).
    CZorvFile& logFile = LogFileObject();
    OpenLog(&logFile);
    if (!logFile.IsOpen())
        return 1;
    SetCrashLogSource(logFile.GetPath());
    // The statistics: the platform's values are asked for (kept locally without it); the title screen's
    // values are written once.
    CStatsSteam::Create().StartSession();
    // The leaderboards, looked up at once (ready without a handle when there is no platform).
    static CRankBoardManagerSteam s_RankBoards(CRankBoardManagerSteam::GetBoardNames(), CRankBoardManagerSteam::kBoardCount,
                                               CRankBoardManagerSteam::kCapacity);
    s_RankBoards.FindAll();
    ApplyRenderCommandLine(startup.args);

    // The game's data: without its folder nothing can be shown; said in one line naming where it was looked for.
    if (startup.bRequireDefaultFont && !DataFolderFound())
    {
        CloseLogFile();
        return 1;
    }

    // 6: the settings, from their start values.
    SGeneralSettings& settings = GetGeneralSettings();
    settings.SetStartValues();
    switch (ReadGeneralConfig(kGeneralConfigName, toolPath.c_str(), settings))
    {
    case e_GeneralConfigRead: break;
    case e_GeneralConfigReplaced: break; // logged: the defaults play
    case e_GeneralConfigObsolete: CloseLogFile(); return 1; // the game did not run
    case e_GeneralConfigMissing: CloseLogFile(); return 1;
    }

    // 7: the window thread; the window exists (or failed) before anything below is made.
    WindowCloseRequested().store(false);
    WindowActive().store(false);
    GetWindowMessageRing().Clear();
    const SDisplaySettings display = CheckDisplaySettings(settings);
    if (!GetWindowThread().StartAndWait(startup.nShowCommand, commandLine.c_str(), display))
    {
        LogPrintf("The game window could not be created\n");
        GetWindowThread().Join();
        SteamApiShutdown();
        SelectSocketManager(e_SocketManagerPlain);
        CloseLogFile();
        return 1;
    }

    // 8-12: network, HTTP clients, cloud-save host, timing counters.
    NetworkInit(kNetworkPeers);
    CHttpClient::CreateOnce(&g_pStatsHttpClient, kHttpConnections, "stats");
    HTTPHelper::Init(static_cast<uint32_t>(kHttpConnections)); // the cloud-save client, with its debug-menu settings
    CHttpClient::CreateOnce(&g_pTwitchHttpClient, kHttpConnections, "twitch");
    ReadAccessPoint(kAccessPointName);
    // Saves are written behind the frame from now on.
    CSaveXMLManagerPC::Get().StartWriter();
    if (!CPerfCounterSet::Find(kPerfCounterSetName))
        CPerfCounterSet::Create(kPerfCounterSetName, kPerfCounters);

    // 13-14: the main game object.
    s_pMainGame = std::make_unique<CMainGame>();
    SetMainGame(s_pMainGame.get());
    CMainGame& game = *s_pMainGame;
    game.SetRequireDefaultFont(startup.bRequireDefaultFont);
    game.SetLevelLoadingQuiz(startup.bLoadingQuiz);
    std::string directStartRefusal;
    ApplyDirectStartCommandLine(startup.args, game, &directStartRefusal);
    ApplyFrontDoorCommandLine(startup.args);
    ApplyCloseInPlayCommandLine(startup.args);
    int exitCode = 0;
    bool running = true;
    if (!directStartRefusal.empty())
    {
        std::fprintf(stderr, "%s\n", directStartRefusal.c_str());
        LogPrintf("The direct start is refused: exit code 1\n");
        exitCode = 1;
        running = false;
    }
    else if (!game.Init(display))
    {
        LogPrintf("The game could not start: exit code 1\n");
        exitCode = 1;
        running = false;
    }
    WindowActive().store(true);
    LowerCurrentThreadPriority();

    // 15-16: command-line lobby, Twitch auto-connect (the token is never logged).
    if (running)
    {
        ParseConnectLobbyOption(commandLine.c_str());
        const SPlayerOptions& options = GetPlayerOptions();
        if (options.m_bTwitchAutoConnect && !options.m_sTwitchToken.empty())
        {
            LogPrintf("Twitch auto-connect with the stored account\n");
            CTwitchManager::Get().Connect(options.m_sTwitchToken.c_str());
        }
        else
            LogPrintf("Twitch chat stays off: %s\n", options.m_sTwitchToken.empty() ? "no account token is stored"
                                                                                     : "automatic connection is off");
    }

    // 17: main loop, while the window exists.
    CWindowThread& windowThread = GetWindowThread();
    while (running && windowThread.GetWindow())
    {
        PlatformSleep(0);
        if (DrainWindowMessages())
        {
            // Closed from outside: the log is closed and the settings are not written.
            windowThread.Join();
            continue;
        }
        int quit = game.Frame();
        if (startup.onFrame)
            startup.onFrame(game);
        StepCloseInPlay(IsGameInPlayForPicture(game), game.GetClock().m_fFrameTime);
        if (quit == 1)
        {
            WaitForRenderedFrame();
            if (CDisplay* pDisplay = GetDisplay())
                pDisplay->LeaveFullScreen();
            WriteGeneralConfig(kGeneralConfigName, settings);
            PlatformPostMessage(windowThread.GetWindow(), e_WmClose, 0, 0);
            break;
        }
        if (game.m_bCheatDialogRequested)
        {
            RunCheatModesDialog();
            game.m_bCheatDialogRequested = false;
        }
        StepFrameServices(e_FrameServicesAfterFrame, game.GetClock().m_fFrameTime); // app/frame/FrameServices.h
    }

    // 18: shutdown, whichever way the loop ended.
    if (game.GetExitCode() != 0)
        exitCode = game.GetExitCode();
    game.CloseScreens();
    Shutdown();
    ResetCloseInPlay();
    // The process ends next: the main game goes with it (its rendering thread, idle between frames, ends
    // first), so nothing runs on behind a later run in the same process.
    SetMainGame(nullptr);
    s_pMainGame.reset();
    CloseLogFile();
    return exitCode;
}
