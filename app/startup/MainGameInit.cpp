// The main game object's start-up sequence (CMainGame::Init) and its steps.
//
// Steps whose subsystems are not built yet (the match-making and leaderboard objects) are marked where
// they run; their log labels keep the order the start-up log is read by. The data services' steps log
// their own failures and start-up goes on without them.
#include "app/session/TwitchShell.h"
#include "online/chat/TwitchManager.h"
#include "app/MainGame.h"
#include "game/player/character/Personnage.h"
#include "game/camp/services/CampManager.h"
#include "game/data/config/LoadingTime.h"
#include "game/npc/description/NpcDescriptionTable.h"

#include "engine/scene/texture/BitmapTable.h"

#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/session/NetworkNoticeShell.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "app/startup/MainStatistics.h"
#include "online/stats/StatsSteam.h"
#include "engine/foundation/text/GlyphText.h"
#include "ui/frontend/title/MenuError.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptVolumeEvents.h"
#include "engine/scene/world/WorldEvent.h"
#include "engine/scene/assets/SceneEngineModules.h"
#include "app/level/LoadingScreenThread.h"
#include "app/frame/WorldEventDispatch.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/threads/Thread.h"
#include "app/frame/GameDisplay.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/RenderEngineModules.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/memory/TitleSmallStorage.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/network/EntitySessionListener.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/TextTable.h"
#include "net/session/NetworkRights.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "game/data/items/MeshPass.h"
#include "game/levels/items/ItemMeshLoader.h"
#include "game/entities/entity/ObjectList.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/XmlDataSets.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/CollisionDebugDraw.h"
#include "game/levels/level/DebugDraw.h"
#include "game/fx/pools/FxInstances.h"
#include "game/fx/pools/FxLevelEffects.h"
#include "game/levels/instances/GameObjectFactory.h"
#include "game/levels/level/RaidList.h"
#include "net/lobby/MatchMaking.h"
#include "net/lobby/MatchMakingEvents.h"
#include "net/object/NetworkLayer.h"
#include "game/entities/session/MainGameValues.h"
#include "platform/process/ProcessPC.h"
#include "platform/steam/SteamPC.h"
#include "net/object/NetworkObject.h"
#include "online/http/HttpClient.h"
#include "app/menus/FrontDoorHooks.h"
#include "app/menus/GameMenuList.h"
#include "net/session/ProgressTable.h"
#include "app/frame/HintCycle.h"
#include "ui/framework/menus/MenuList.h"
#include "platform/process/CallTrace.h"
#include "platform/process/FileSystem.h"
#include "platform/steam/SteamPC.h"
#include "online/account/LevelKinds.h"
#include "platform/window/WindowPC.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <filesystem>

namespace
{
struct SLanguage
{
    const char* pSteamName;
    int32_t nIndex;
    const char* pSuffix;
};
constexpr SLanguage kLanguages[] = {
    {"english", 0, ".eng"}, {"french", 1, ".fre"},   {"german", 3, ".ger"},    {"italian", 4, ".ita"},
    {"spanish", 2, ".spa"}, {"russian", 6, ".rus"},  {"japanese", 5, ".jap"},  {"schinese", 7, ".sch"},
    {"brazilian", 8, ".por"}, {"koreana", 9, ".kor"}, {"thai", CMainGame::kLanguageThai, ".tha"},    {"turkish", 11, ".tur"},
};

constexpr const char* kMusicFiles[CMainGame::kMusicTracks] = {
    "Musics/menu.ogg",        "Musics/Ambient_Night.ogg", "Musics/Giant.ogg",       "Musics/ambient_01.ogg",
    "Musics/ambient_02.ogg",  "Musics/ambient_03.ogg",    "Musics/ambient_04.ogg",  "Musics/ambient_05.ogg",
    "Musics/ambient_06.ogg",  "Musics/action_01.ogg",     "Musics/action_02.ogg",   "Musics/action_03.ogg",
    "Musics/action_04.ogg",   "Musics/action_05.ogg",     "Musics/GameOver.ogg",    "Musics/Camp_Attack.ogg",
    "Musics/Camp_Attack_Success.ogg", "Musics/Camp_Attack_Failed.ogg", "Musics/WarmUp_Camp_Attack.ogg",
    "Musics/Halloween.ogg",   "Musics/cny.ogg",           "Musics/xmas.ogg",
};
constexpr int kSoundRecords = 150;
constexpr float kSoundDistanceFactor = 1.5f; // the sound manager's 3D distance factor
constexpr int kWarmUpInstances = 4096;
constexpr int kSoundStreamSlots = 4;
constexpr int32_t kJobWorkers = 4;

// The network start: a direct-connection host allows 8 players; every connection uses these ports.
constexpr int32_t kDirectHostPlayers = 8;
constexpr uint16_t kGamePort = 4242;
constexpr uint16_t kVoicePort = 4243;
constexpr uint16_t kQueryPort = 4244;
constexpr int32_t kQuestPlayerAll = 255;
// Steps of the network layer that start-up waits at most for the session's host record; past them it
// logs and goes on rather than hang.
constexpr int kNetworkStartSteps = 1000;
// A direct client waits for the host's answer in steps of 10 ms, at most 20 s (the protocol itself gives
// up after 16 s of connecting).
constexpr int kDirectJoinSteps = 2000;
constexpr unsigned kDirectJoinStepMs = 10;

// The data objects made by start-up, kept for the process (main thread). A second start-up (tests)
// replaces them.
struct SStartupData
{
    std::unique_ptr<CTextTable> pTextHeaderParser;
    std::unique_ptr<CRaidList> pRaidList;
    std::unique_ptr<CWeaponAnimSetsXML> pWeaponAnimSets;
    std::unique_ptr<CMeleeCombosXML> pMeleeCombos;
    std::unique_ptr<CFinishMovesXML> pFinishMoves;
    std::unique_ptr<CGameDataXML> pGameData;
    std::unique_ptr<CPersoApparenceXML> pPersoApparence;
    std::unique_ptr<CAchievementsInfoXML> pAchievementsInfo;
    // The main game's answers to the match-making service and the start-up object the lobby reads.
    Network::BasicEvents matchMakingEvents;
    Network::SStartupObject startupObject;
};
SStartupData s_startupData;

// The sizes handed to InitEngineModules.
SEngineSizeTable MakeEngineSizeTable(const CGameConfig& config, bool bMultiThreaded)
{
    SEngineSizeTable t;
    t.m_nFrameArenaSize = 0x600000;
    if (config.m_bDirectConnection)
        t.m_nFrameArenaSize = config.m_bLargeFrameArena ? 0x4000000 : 0xA00000;
    t.m_nFrameArenaCount = bMultiThreaded ? 2 : 1; // the snapshot drawn must survive the next frame
    t.m_nLevelArenaSize = 0x8C00000;  // 140 MB
    t.m_nMainArenaSize = 0xC800000;   // 200 MB
    t.m_nMaxMeshes = 1000;
    t.m_nMeshTableSize = 500;
    t.m_nCpuMeshTableSize = 16;
    t.m_nMaxNames = 6144;
    t.m_aUnused[0] = 2000;
    t.m_aUnused[1] = 500;
    t.m_aUnused[2] = 1000;
    t.m_nBitmapHandles = 3500;
    t.m_nTextureHandles = 3500;
    t.m_nMaterials = 5000;
    t.m_nAnimComposers = 30;
    t.m_nComposerPoolBytes = 30720;
    t.m_nGpuResources = 100;
    t.m_nRandomSeed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&t));
    t.m_nDynamicBufferSize0 = 0x300000;
    t.m_nDynamicBufferSize1 = 32;
    t.m_nDynamicBufferCount = 2;
    t.m_bRendererOption = 1;
    return t;
}

// Where a sound attached to a world instance is: the instance of the running level's world.
bool LocateWorldInstance(uint32_t nInstanceId, float vPosition[3], void** ppInstance)
{
    if (!g_pKelvarWorld)
        return false;
    CKelvarInstance* pInstance = g_pKelvarWorld->GetInstance(static_cast<int32_t>(nInstanceId & 0xFFFFFF));
    if (!pInstance)
        return false;
    vPosition[0] = pInstance->m_vPosition.x;
    vPosition[1] = pInstance->m_vPosition.y;
    vPosition[2] = pInstance->m_vPosition.z;
    if (ppInstance)
        *ppInstance = pInstance;
    return true;
}

void MainGameSuspendHook(void* pUser)
{
    static_cast<CMainGame*>(pUser)->SuspendRendering();
}
} // namespace

void CMainGame::ChooseLanguage(const char* pSteamLanguage, int32_t& nIndex, const char*& pSuffix)
{
    nIndex = 0;
    pSuffix = ".eng";
    if (!pSteamLanguage)
        return;
    for (const SLanguage& l : kLanguages)
    {
        if (std::strcmp(l.pSteamName, pSteamLanguage) == 0)
        {
            nIndex = l.nIndex;
            pSuffix = l.pSuffix;
            return;
        }
    }
}

void CMainGame::MakeDataFolderAbsolute(const char* pFolder, char* pOut, size_t nCapacity)
{
    if (!pFolder)
        pFolder = "";
    if (std::filesystem::path(pFolder).is_absolute())
    {
        StringCopyBounded(pOut, nCapacity, pFolder);
        return;
    }
    char cwd[1024];
    if (!PlatformGetWorkingFolder(cwd, sizeof(cwd)))
        cwd[0] = '\0';
    StringCopyBounded(pOut, nCapacity, cwd);
    StringAppendBounded(pOut, nCapacity, "/");
    StringAppendBounded(pOut, nCapacity, pFolder);
}

namespace
{
// 29: the local connection bound, a direct connection hosted or joined, and the start's session asked for.
// 30: the layer steps until the session has its host record, then the local player's record is re-made.
void StartNetworkSession(CMainGame& game, const CGameConfig& config)
{
    // The start-up's loading screen steps the layer and the connection meanwhile.
    std::lock_guard<std::mutex> network(GetNetworkStepLock());
    Network::CWDM2Connection& connection = Network::GetLocalConnection();
    Network::CWDM2Connection::SetStartMenuErrorHandler(&MainGameShowStartMenuError);
    connection.Init(0, GetLocalPeerId()); // no Steam client: Steam id 0
    const uint32_t nDefaultQuest = GetDefaultQuestId();
    // The session tables know the camp by its quest: the HOST stays in it.
    Network::CNetworkSessions::SetCampQuestId(static_cast<int32_t>(nDefaultQuest));
    // In direct-connection mode every player holds every right.
    Network::CNetworkRights::SetDirectConnection(config.m_bDirectConnection != 0);
    if (config.m_bDirectConnection)
    {
        const bool bClient = config.m_nDirectRole == 1;
        if (!bClient)
        {
            connection.SetMaxPlayers(kDirectHostPlayers);
            connection.InitForHosting();
            connection.Listen(kGamePort, kVoicePort);
        }
        else
        {
            connection.InitForJoining();
            connection.Listen(kGamePort, kVoicePort);
            connection.Connect(config.m_sDirectHostAddress, kGamePort, kVoicePort, kQueryPort);
            auto settling = [&connection] {
                const int32_t state = connection.GetState();
                return state == Network::CWDM2Connection::e_ConnectingHost ||
                       state == Network::CWDM2Connection::e_ConnectingPeers;
            };
            int steps = 0;
            for (; steps < kDirectJoinSteps && settling(); ++steps)
            {
                SteamApiRunCallbacks();
                connection.Update();
                NetworkTick(true);
                PlatformSleep(kDirectJoinStepMs);
            }
            if (settling())
                LogPrintf("The connection to %s did not settle after %d steps\n", config.m_sDirectHostAddress, steps);
            else
                LogPrintf("The connection to %s ended %s\n", config.m_sDirectHostAddress,
                          Network::CWDM2Connection::ResultName(connection.GetState()));
            // A join that failed is said before the game plays alone: in the log now, on the error screen once
            // the level is in play (a host's refusal has put its own message there already).
            const int32_t nResult = connection.GetState();
            if (nResult != Network::CWDM2Connection::e_Ok)
            {
                const bool bRefused = nResult == Network::CWDM2Connection::e_Kick ||
                                      nResult == Network::CWDM2Connection::e_Version ||
                                      nResult == Network::CWDM2Connection::e_Full ||
                                      nResult == Network::CWDM2Connection::e_Rights;
                char text[320];
                std::snprintf(text, sizeof(text), "Joining the game at %s failed: %s. This game plays alone.",
                              config.m_sDirectHostAddress, bRefused ? "the host refused it" : "no game answered there");
                LogPrintf("%s\n", text);
                if (!bRefused)
                    game.SetJoinFailure(text);
            }
        }
        GetGameLevels().SetProfileLevel(config.m_nTestProfileLevel);
        if (bClient)
            game.StartQuestSession(kQuestPlayerAll, static_cast<int32_t>(nDefaultQuest),
                                   config.m_nTestProfileLevel, 4);
        else
            game.CreateSession(static_cast<int32_t>(nDefaultQuest), config.m_nTestProfileLevel, 4);
    }
    else
    {
        game.CreateSession(static_cast<int32_t>(nDefaultQuest), -1, 4);
    }

    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    int steps = 0;
    for (; steps < kNetworkStartSteps && !sessions.GetHostRecord(); ++steps)
        NetworkTick(true);
    if (!sessions.GetHostRecord())
        LogPrintf("No host record after %d network steps: start-up goes on without a session\n", steps);
    sessions.ResetLocalPlayer();
}

} // namespace

bool CMainGame::Init()
{
    return Init(CheckDisplaySettings(GetGeneralSettings()));
}

bool CMainGame::Init(const SDisplaySettings& display)
{
    TraceCall("CMainGame::Init");
    // The run's settings, read at start-up; each step takes the part it needs.
    const SGeneralSettings& settings = GetGeneralSettings();
    // 1: reference time and the first label.
    m_bStartingUp = false;
    m_bInitialising = true;
    m_fInitStart = GetPerfTimeSeconds();
    SetLoadingTimeReference(m_fInitStart);
    LogLoadingTime("Init");

    // 3: platform index 0; the cloud-save client verifies its server with "root.crt" of the data folder.
    InitPlatformIndex(0);
    {
        char certificate[260];
        CGameConfig::GetDataFolder(certificate, sizeof(certificate));
        StringAppendBounded(certificate, sizeof(certificate), "root.crt");
        if (g_pSaveHttpClient)
            g_pSaveHttpClient->SetCertificateFile(certificate);
        // The cloud deltas' reference saves lie in the documents folder of the data folder; whether the
        // service answers is only logged: nothing waits for it.
        char referenceFolder[CGameConfig::kPathCapacity];
        CGameConfig::GetDataFolder(referenceFolder, sizeof(referenceFolder));
        {
            char documents[CGameConfig::kPathCapacity];
            CGameConfig::GetDocumentsFolder(documents, sizeof(documents));
            StringAppendBounded(referenceFolder, sizeof(referenceFolder), documents);
        }
        SaveHTTP::SetReferenceFolder(referenceFolder);
        // The camp's metadata carries the camp's level (the games list shows it and starts the camp's
        // quests from it); the other questions keep their answers from the live connection and the saves.
        SaveHTTP::SHooks cloudHooks;
        cloudHooks.getCampLevel = [] {
            const CMainGame* pGame = GetMainGame();
            const int32_t nLevel = pGame ? pGame->GetCampLevel() : 0;
            return static_cast<uint32_t>(nLevel > 0 ? nLevel : 0);
        };
        SaveHTTP::SetHooks(cloudHooks);
        HTTPHelper::ProbeService();
        // Socket errors show as notices on screen.
        InstallNetworkNoticeShell();
    }

    // 4: the network layer's start values.
    NetworkSetStartValues(0x40000, 0.0f);

    // 5: the random seed from the clock.
    m_nRandSeed = static_cast<uint32_t>(std::time(nullptr));
    LogPrintf("Rand Init Value : %d\n\n", static_cast<int>(m_nRandSeed));
    RandomSeed(m_nRandSeed);

    // 6: input devices with the paddle manager, and the controls (loaded or defaulted).
    char dataFolder[1024];
    CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
    CreatePlayerInput(dataFolder);
    LoadPlayerOptionsFile();
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~(e_FrameDebugPause | e_FrameSingleStep)));
    m_bCheatDialogRequested = false;
    m_nQuit = 0;
    if (!m_CheatSequence.SetSequence(m_pGameConfig->m_aCheatSequence))
        LogPrintf("The cheat key sequence of the configuration is not usable: the default one stays\n");

    // 7-8: display and engine.
    LogLoadingTime("avant InitDisplay");
    bool bDisplayOk = false;
    InitDisplay(bDisplayOk, display);
    if (!bDisplayOk)
    {
        LogPrintf("The display could not be created\n");
        m_bInitialising = false;
        return false;
    }
    LogLoadingTime("apres InitDisplay");
    // The fonts draw into the frame's text list over the display.
    m_pTextDrawList = std::make_unique<CTextDrawList>();
    InstallTextDrawList(m_pTextDrawList.get());
    InitEngine(settings.m_nShadowQuality);
    LogLoadingTime("apres InitEngine");

    // 9-10: the frame clock's start, sound.
    m_fLastFrameStart = -1.0;
    InitSound(settings);

    // 11: engine modules with their arenas, the level-resource mode off, the rendering thread.
    EngineLogPrintf("avant InitEngineModules");
    LogLoadingTime("avant InitEngineModules");
    InstallSceneEngineModules();
    // The renderer's tables: vertex geometry records and the sampler, blend, depth-stencil and rasterizer
    // state objects of the display's device.
    InstallRenderEngineModules();
    // The drawing mode and the frame modules come first: the modules' step makes the draw lists.
    InstallRenderHandOff(m_bMultiThreaded);
    SEngineSizeTable sizes = MakeEngineSizeTable(*m_pGameConfig, m_bMultiThreaded);
    m_bEngineModulesMade = true;
    if (!InitEngineModules(&sizes))
        LogPrintf("Engine modules could not all be initialized\n");
    StartRenderHandOff();
    if (MorvaEngine::CMixedAllocator* pFrame = MorvaEngine::GetFrameArena())
        pFrame->AttachLock();
    if (MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena())
        pLevel->AttachLock();
    SetLevelResourceMode(false);
    // The animation file registry, process-wide: its resident files are those registered before the
    // level-resource mode is switched on for good.
    if (!GetColladaFileManager())
        CreateColladaFileManager();
    m_bRenderingThreadMade = true;
    if (!CreateRenderingThread(MainGameSuspendHook, this))
    {
        m_bInitialising = false;
        return false; // logged by the renderer
    }
    LogLoadingTime("apres InitEngineModules");

    // 13: every registered vertex shader, then every pixel shader, not loaded yet.
    LogLoadingTime("avant InitShaders");
    if (!InitRendererServices(settings.m_nShadowQuality))
    {
        LogPrintf("The renderer's services could not be made: the start-up stops\n");
        m_bInitialising = false;
        return false;
    }
    // The game draws its cameras through their perspective projections: the field of view is the frame's
    // height, whatever its width.
    if (CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get())
        pRasterizer->m_nMode = CKelvarRasterizer::kModePerspective;
    LoadAllVertexShaders();
    LoadAllPixelShaders();
    LogLoadingTime("apres InitShaders");
    // The level's debug drawing is on from the start; what draws is switched by each debug view.
    EnableDebugLines(true);
    InstallCollisionVolumeDebug();
    InstallLevelEffects();

    // 14: resources and language.
    LogLoadingTime("avant InitRessources");
    InitResources();
    // 7: the screens cannot be drawn without the default font.
    if (m_bRequireDefaultFont && !CheckDefaultFont())
    {
        // The start-up screen ends before the start-up reports its failure.
        GetLoaderFlags().bLoadDone.store(true);
        if (m_pLoader)
            m_pLoader->Join();
        m_bInitialising = false;
        return false;
    }
    LogLoadingTime("apres InitRessources");

    // 15: the world-event callback of the script machine.
    ScriptSetNativeCallback(DispatchWorldEventCallback);
    // The level script's events name their texts (model paths, helper names) by references into the running
    // program's texts, which the script machine resolves for the level objects that read them.
    SetWorldEventTextResolver(ScriptGetText);
    InstallScriptVolumeEvents(); // the script volumes of the instances report to the script machine
    SetWorldEventSoundManager(m_pSoundManager.get());
    RegisterFxGameObjectTypes();
    SetGameObjectFactoryHandler(CreateGameObjectForInstance);

    // 16: the tuning values.
    if (!LoadTuningFile("GeneralVars2.dat"))
        LogPrintf("Start-up goes on without the tuning values\n");
    ClearTuningState();

    // 17-18: the job workers; the world-event double buffer is made on first use.
    if (!m_pJobManager)
        m_pJobManager = std::make_unique<CJobManager>(kJobWorkers);
    ClearWorldEventBufferCounts();

    // 19: network objects.
    LogLoadingTime("avant ObjetsReseau");
    m_pTitleStorage.reset(CTitleSmallStoragePC::Create(nullptr));
    // The match-making service signs in now: the online screens only take it online.
    MatchMaking::GetMatchMaking().SignIn();
    LogLoadingTime("apres ObjetsReseau");

    // 20: the debug overlay.
    GetDebugMenu().SetMode(0);

    // 21: text headers, under the layer folder.
    s_startupData.pTextHeaderParser = std::make_unique<CTextTable>();
    LogLoadingTime("apres ms_pTextHeaderParser");
    LogLoadingTime("avant ms_pTextHeaderParser parse common");
    {
        char header[CTextTable::kPathCapacity];
        StringCopyBounded(header, sizeof(header), m_pGameConfig->m_sExportFolder);
        StringAppendBounded(header, sizeof(header), "/Layer1/Common.h");
        s_startupData.pTextHeaderParser->Parse(header);
        LogLoadingTime("avant ms_pTextHeaderParser parse local");
        StringCopyBounded(header, sizeof(header), m_pGameConfig->m_sExportFolder);
        StringAppendBounded(header, sizeof(header), "/Layer1/Local.h");
        s_startupData.pTextHeaderParser->Parse(header);
    }
    LogLoadingTime("apres ms_pTextHeaderParser parse local");

    // 22: the raid list of the data folder.
    {
        char raids[CRaidList::kPathCapacity];
        CGameConfig::GetDataFolder(raids, sizeof(raids));
        StringAppendBounded(raids, sizeof(raids), "Raids/RaidsList.xml");
        s_startupData.pRaidList = std::make_unique<CRaidList>(raids);
    }

    // 23: XML data sets, each after its label.
    // The data sets lie in the documents folder of the data folder.
    char documents[CGameConfig::kPathCapacity];
    CGameConfig::GetDataFolder(documents, sizeof(documents));
    {
        char folder[CGameConfig::kPathCapacity];
        CGameConfig::GetDocumentsFolder(folder, sizeof(folder));
        StringAppendBounded(documents, sizeof(documents), folder);
    }
    const std::string documentsFolder = documents;
    LogLoadingTime("avant CWeaponAnimSetsXML");
    s_startupData.pWeaponAnimSets =
        std::make_unique<CWeaponAnimSetsXML>((documentsFolder + "WeaponAnimSets.xml").c_str());
    LogLoadingTime("avant CMeleeCombosXML");
    s_startupData.pMeleeCombos = std::make_unique<CMeleeCombosXML>((documentsFolder + "MeleeCombos.xml").c_str());
    LogLoadingTime("avant CFinishMovesXML");
    s_startupData.pFinishMoves = std::make_unique<CFinishMovesXML>((documentsFolder + CFinishMovesXML::kFileName).c_str());
    LogLoadingTime("avant CGameDataXML");
    s_startupData.pGameData = std::make_unique<CGameDataXML>(documents);
    InstallSessionServices(*this, s_startupData.pGameData.get());
    LogLoadingTime("avant CPersoApparenceXML");
    {
        char dataFolder[CGameConfig::kPathCapacity];
        CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
        s_startupData.pPersoApparence = std::make_unique<CPersoApparenceXML>(
            (documentsFolder + CPersoApparenceXML::kFileName).c_str(), dataFolder);
    }
    LogLoadingTime("avant CAchievementsInfoXML");
    s_startupData.pAchievementsInfo =
        std::make_unique<CAchievementsInfoXML>((documentsFolder + CAchievementsInfoXML::kFileName).c_str());
    LoadHintTexts((documentsFolder + CHintTextsXML::kFileName).c_str());

    // 24-25: Twitch interaction, menus.
    LogLoadingTime("avant CIRCInteraction:Init");
    InstallTwitchShell();
    CTwitchManager::Get().LoadPolls();
    LogLoadingTime("avant InitMenu");
    m_pMenuList = std::make_unique<CGameMenuList>();
    CProgressTable::Create();
    InstallMenuPointerHooks();
    LogLoadingTime("apres InitMenu");
    // The statistics' survey of this machine and of the language the resources were chosen in, taken at
    // every title screen's statistics start.
    InstallHardwareSurvey(m_nLanguageIndex);

    // 27: the warm-up pass.
    WarmUpWorld();

    // 28: level and session fields; the game mode from the configuration.
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FrameLevelLoaded));
    m_nGameMode = m_pGameConfig->m_nGameMode;

    // 29-30: the network start, which opens the local session.
    StartNetworkSession(*this, *m_pGameConfig);

    // 31: the options reach the interface scale, the display and the sound manager's volumes.
    InstallOptionsTarget();

    // 32: the controls applied to the paddle manager.
    GetControls().Apply(true);

    // 33: a direct connection starts straight in the editor's level, in play.
    if (m_pGameConfig->m_bDirectConnection)
    {
        CProgressTable::Create().ApplyDevelopmentStart(m_pGameConfig->m_nDevelopmentDoneSteps,
                                                       m_pGameConfig->m_nDevelopmentStartedStep);
        // The host's camp, as the front door's local game finds it: the local camp save when there is
        // one, else a new camp.
        if (m_pGameConfig->m_nDirectRole == 0)
        {
            CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
            saves.ResetSaveFileNames();
            saves.CheckBaseExists();
            SetNewGame(!saves.BaseExists());
            LogPrintf("Direct start: %s\n", saves.BaseExists() ? "the saved camp" : "no camp save, a new camp");
        }
        // "+camp": the host's camp level, saved as the session flow's camp level is; else the editor's level,
        // asked for when nothing names it. Without an answer the start-up screen ends and so does the game.
        const int32_t nKind =
            m_bDirectCamp && m_pGameConfig->m_nDirectRole == 0 ? e_LevelKind_Camp : e_LevelKind_Editor;
        if (!AskForLevelNothingNames(nKind))
        {
            GetLoaderFlags().bLoadDone.store(true);
            if (m_pLoader)
                m_pLoader->Join();
            m_bInitialising = false;
            return false;
        }
        if (!LoadLevelWithLoadingScreen(nKind))
            return false; // logged by the load
        if (!m_sLevelLoadFailure.empty())
        {
            // The level asked for cannot be read: it is never played empty; said in one line naming the file.
            std::fprintf(stderr, "The level file %s cannot be loaded (%s): the direct start ends\n",
                         m_sLevelLoadFailure.c_str(), m_bLevelFileMissing ? "missing" : "damaged");
            LogPrintf("The level file %s cannot be loaded (%s): the direct start ends\n", m_sLevelLoadFailure.c_str(),
                      m_bLevelFileMissing ? "missing" : "damaged");
            return false;
        }
        SetState(IMainGameValues::e_StatePlay);
        m_bSkipStarted = false;
        ReleaseVideoPlayer();
        ShowJoinFailure();
        return true;
    }
    // The normal start: the menu level, state 0, the first screen of the front door (the start-game
    // screen, the early-access notice when it is due, or the press-start screen when asked for) and the
    // title-screen video.
    if (!LoadLevelWithLoadingScreen(0))
        return false; // logged by the load
    SetState(IMainGameValues::e_StateMenu);
    m_pMenuList->ClearStack();
    m_pMenuList->PushMenu(ChooseFirstFrontDoorMenu(), 1, 0);
    StartTransition(1);
    return true;
}

void CMainGame::ShowJoinFailure()
{
    if (m_sJoinFailure.empty())
        return;
    const std::string sText = m_sJoinFailure;
    m_sJoinFailure.clear();
    ShowErrorScreenText(sText);
}

void CMainGame::ShowErrorScreenText(const std::string& sText)
{
    ShowStartMenuErrorValue(0, 0);
    GlyphCode aText[CMenuError::kTextCapacity];
    Utf8TextToGlyphs(aText, sText.c_str(), CMenuError::kTextCapacity);
    if (CMenuError* pError = CMenuError::Get())
        pError->SetErrorText(aText, false, nullptr);
    else
        LogPrintf("Error screen not opened: %s\n", sText.c_str());
}

void CMainGame::InitDisplay(bool& bOk, const SDisplaySettings& display)
{
    // The window belongs to the window thread: its handle is taken from the platform, never from the
    // window object, which that thread may destroy at any time.
    m_pDisplay = CreateGameDisplay(PlatformCurrentNativeWindow(), display);
    bOk = m_pDisplay != nullptr;
    if (bOk)
        m_pDisplay->m_nLayoutMode = 2; // the 2D layout of the game's screens
}

void CMainGame::InitEngine(int32_t nShadowQuality)
{
    // 1: the data folder, absolute.
    char folder[1024];
    CGameConfig::GetDataFolder(folder, sizeof(folder));
    MakeDataFolderAbsolute(folder, m_sDataFolder, sizeof(m_sDataFolder));

    // 2: the asset folders.
    SetMeshFolder(0, m_sDataFolder);
    SetMeshFolder(1, nullptr);
    // Material files are found under the data folder by the folder each mesh names for them.
    SetMaterialFolder(0, m_sDataFolder);
    SetTextureFolder(0, m_sDataFolder);
    for (int slot = 1; slot < kAssetFolderSlots; ++slot)
    {
        SetMaterialFolder(slot, nullptr);
        SetTextureFolder(slot, nullptr);
    }
    char shaders[1100];
    char cwd[1024];
    if (!PlatformGetWorkingFolder(cwd, sizeof(cwd)))
        cwd[0] = '\0';
    StringCopyBounded(shaders, sizeof(shaders), cwd);
    StringAppendBounded(shaders, sizeof(shaders), "/Shaders/");
    SetShaderFolder(0, shaders);

    // 3-4: the frame clock and the rasterizer.
    LogLoadingTime("avant new CRasterizer");
    m_pClock.reset(); // one frame context at a time
    m_pClock = std::make_unique<CRasterizer>(RASTERIZER_DEFAULT_MATRICES);
    m_pClock->m_nFrameCounter = 0;
    m_dClockStep.store(0.0);
    SetEngineClockStepHandler(&CMainGame::OnEngineClockStep, this);
    LogLoadingTime("apres new CRasterizer");
    LogPrintf("CKelvarRasterizer::Create\n");

    // 5: the data folder that data-relative paths are made from; glyph pages keep their colours.
    ClearDataFolders();
    m_bDataFolderRegistered = AddDataFolder(m_sDataFolder);
    SetKeepPageColours(true);

    // 6: shadow-map size from the settings.
    m_nShadowMapSize = ShadowRenderer::DirectionalMapSize(nShadowQuality);

    // 7: file search folders.
    ClearSearchFolders();
    for (const char* f : {"/", "../../../Data/", "../../Data/", "../Data/"})
        AddSearchFolder(f, 0);
    AddSearchFolder(m_sDataFolder, 0);
}

void CMainGame::InitSound(const SGeneralSettings& settings)
{
    // The sound manager's start-up values: the settings' sound switches and the player's volumes.
    SSoundSettings sound;
    sound.m_nSfxOn = settings.m_nSfxOn;
    sound.m_nMusicOn = settings.m_nMusicOn;
    sound.m_nVideoSoundOn = settings.m_nVideoSoundOn;
    const CPlayerOptions& options = GetPlayerOptions();
    sound.m_nMusicVolume = options.m_nMusicVolume;
    sound.m_nSfxVolume = options.m_nSoundVolume;
    sound.m_nVoicesVolume = options.m_nVoiceVolume;

    // The music lies under the layer folder's base: "<layer folder>/../../".
    char base[256];
    StringCopyBounded(base, sizeof(base), m_pGameConfig->m_sExportFolder);
    StringAppendBounded(base, sizeof(base), "/../../");
    for (int i = 0; i < kMusicTracks; ++i)
    {
        StringCopyBounded(m_aMusicPaths[i], sizeof(m_aMusicPaths[i]), base);
        StringAppendBounded(m_aMusicPaths[i], sizeof(m_aMusicPaths[i]), kMusicFiles[i]);
        m_apMusicPaths[i] = m_aMusicPaths[i];
    }

    m_pSoundManager = std::make_unique<CSoundManager>(sound);
    if (!m_pSoundManager->Init(kSoundRecords, kSoundStreamSlots))
    {
        LogPrintf("The sound manager could not start\n");
        m_pSoundManager.reset();
        return;
    }
    if (!m_pSoundManager->StartDevice())
        LogPrintf("No sound device: the game runs silent\n");
    m_pSoundController = std::make_unique<CKelvarDefaultSoundController>(-1);
    m_pGameSoundPlayer = std::make_unique<CSoundManagerGamePlayer>();
    SetGameSoundPlayer(m_pGameSoundPlayer.get());
    m_pSoundManager->SetInstanceLocator(LocateWorldInstance);
    m_pSoundManager->SetTrackTable(m_apMusicPaths, kMusicTracks);
    m_pSoundManager->PostStart();
    m_pSoundManager->SetDistanceFactor(kSoundDistanceFactor);
}

namespace
{
// The sound handlers of a bank: its sound elements become the sound manager's resources.
void RegisterSoundResourceHandlers(int nBank)
{
    RegisterResourceType(nBank, e_ResourceSound, LoadSoundResource, nullptr, FreeSoundResource, nullptr,
                         EndSoundResources, nullptr);
}
} // namespace

void CMainGame::InitResources()
{
    // 1-3: the banks, the logo resources (their bitmaps stay below the level's), the common handlers; with
    // sound on, the banks' sounds go to the sound manager.
    InitResourceBanks();
    const bool bSound = m_pGameConfig->m_nSoundOn != 0;
    if (bSound)
        RegisterSoundResourceHandlers(kLogoBank);
    m_nBitmapBoundary = BitmapGetMaxId();
    if (!LoadLogoResources(m_pGameConfig->m_sExportFolder))
        LogPrintf("Logo resources could not be loaded\n");
    m_nLogoBitmapEnd = BitmapGetMaxId();
    RegisterCommonResourceHandlers();
    if (bSound)
    {
        RegisterSoundResourceHandlers(0);
        RegisterSoundResourceHandlers(1);
    }
    // 4: the language from Steam's.
    const char* pSuffix = ".eng";
    ChooseLanguage(SteamCurrentGameLanguage(), m_nLanguageIndex, pSuffix);
    StringCopyBounded(m_sLanguageSuffix, sizeof(m_sLanguageSuffix), pSuffix);
    // Thai texts place their combining signs over the glyph before them.
    SetFontThaiMode(m_nLanguageIndex == kLanguageThai);
    // 5: the start-up loading screen shows while the language resources load; the first level load ends it
    // (a direct start's camp load too, so it opens with the start-up logos).
    {
        SLoaderFlags& flags = GetLoaderFlags();
        flags.bFirstLoad.store(true);
        flags.bBusy.store(false);
        flags.bLoaderDone.store(false);
        flags.bLoadDone.store(false);
        if (m_pLoader)
            m_pLoader->Start();
        else
            flags.bLoaderDone.store(true);
    }
    // 6: the language's texts and fonts.
    LoadLanguageResources();
}

void CMainGame::LoadLanguageResources()
{
    if (!LoadLanguageResourceFiles(m_pGameConfig->m_sExportFolder, m_sLanguageSuffix))
        LogPrintf("Language resources %s could not all be loaded\n", m_sLanguageSuffix);
    if (!LoadDebugResources(m_pGameConfig->m_sExportFolder))
        LogPrintf("Debug resources could not be loaded\n");
    // The fonts' inline tags: the escape code and the tag rows of the common resources.
    FillInlineTagTable();
}

void CMainGame::WarmUpWorld()
{
    TraceCall("CMainGame::WarmUpWorld");
    SetLevelResourceMode(false);
    m_InstanceList.Create();
    // One pass over the level-wide objects, so their first-use costs fall in the start-up: the physics
    // engine, a world with its instance table, a player character in it and the NPC descriptions with their
    // entities. (The entity pool joins the pass with its module.)
    MorvaEngine::CPhysicsEngine* pPhysics = MorvaEngine::CPhysicsEngine::Create();
    CKelvarWorld* pWorld = new CKelvarWorld(nullptr);
    pWorld->InitInstanceTable(kWarmUpInstances);
    pWorld->SetInstanceCount(0);
    delete new CPersonnage; // joins the world and leaves it again
    CreateNpcDescriptionTable();
    DestroyNpcDescriptionTable();
    delete pPhysics;
    delete pWorld; // clears the process-wide world pointer
    // The item and building meshes, once for the whole run (level loads do not load them again); their
    // instances stay with the loader, outside every level's instance table.
    if (CGameDataXML* pGameData = CGameDataXML::Get())
    {
        if (!m_pItemMeshLoader)
            m_pItemMeshLoader = std::make_unique<CItemMeshLoader>();
        SetItemMeshLoader(m_pItemMeshLoader.get());
        pGameData->LoadItemMeshes();
        // The objects on the ground and the thrown weapons are drawn through these instances.
        CObjectList::Get().FillFromGameData(*pGameData);
    }
    // The entity layer's shared network objects, every peer may send them; the level events.
    CNetworkEntityEvent::Get().RegisterEntityEvent();
    CEntity_NetworkReliable::Get().RegisterShared();
    CEntity_NetworkUnreliable::Get().RegisterShared();
    InitLevelEvents();
    SetProgress(-1, 256);
    InstallEntitySessionListener();
    // A player that enters the session gets the host's physic props as they stand (the broken ones broken)
    // and the camp's level (which the session's record carries too).
    SetPlayerEnteredSessionHook([](uint8_t) {
        CPhysicInstance::SendAllNetworkStates();
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->RequestLevelBroadcast();
    });
    InstallSessionRewards();
    MatchMaking::Basic::SetEventHandler(&s_startupData.matchMakingEvents);
    Network::SetStartupObject(&s_startupData.startupObject);
    SetLevelResourceMode(true);
}
