// The main game object: construction, small state operations, the suspend handshake.
#include "app/MainGame.h"
#include "app/menus/CampScreensShell.h"

#include "engine/scene/contact/WorldQuery.h"
#include "app/session/OptionsScreenShell.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/services/CampBuildings.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/camp/world/Door.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/thrown/Mine.h"
#include "game/camp/thrown/Grenade.h"
#include "game/camp/world/Destructible.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/BuildingFxPool.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/blasts/FxBrambles.h"
#include "game/player/actions/PersoDroppedItems.h"
#include "game/fx/fire/FxFireServices.h"
#include "game/fx/pools/FxWorldItemEffects.h"
#include "game/entities/hits/HitQueue.h"
#include "game/data/quests/QuestRecords.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/entities/entity/ObjectList.h"
#include "game/levels/level/RaidInfo.h"
#include "game/npc/groups/NpcGroupSpawn.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/ConditionWorld.h"
#include "game/player/character/Personnage.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/scene/assets/AssetTables.h"

#include "game/data/config/GameConfig.h"
#include "app/frame/GameDisplay.h"
#include "app/level/AmbientSounds.h"
#include "app/level/PlayerLevelQueries.h"
#include "app/frame/CameraRigWorld.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/levels/level/LevelContent.h"
#include "app/frame/Subtitles.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/ItemMeshLoader.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/MeshPass.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/levels/level/QuestTriggers.h"
#include "app/level/LoadingScreenThread.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "app/session/CustomisationPreview.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "app/frame/WorldEventDispatch.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/debug/DebugText.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptVolumeEvents.h"
#include "engine/media/script/ScriptProgram.h"
#include "engine/scene/world/WorldEvent.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/foundation/memory/TitleSmallStorage.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/video/KelvarVideo.h"
#include "game/data/database/StringId.h"
#include "app/session/GameOverShell.h"
#include "app/session/TwitchScreenShell.h"
#include "app/session/WarningShell.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestScreens.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/world/Rasterizer.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/MatchMaking.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkSessions.h"
#include "platform/process/CallTrace.h"

namespace
{
// The brightness option (-60..+60) moves the scene's luminosity around its neutral 100 percent.
constexpr float kNeutralLuminosity = 100.0f;

// The NPC information overlay (F6): a line at a point of the display, in the debug font, opaque.
void DrawNpcOverlayLine(float x, float y, uint8_t r, uint8_t g, uint8_t b, const char* pText)
{
    int32_t w = 640, h = 480;
    if (CKelvarCamera::GetEnvironment().m_pDisplaySize)
        CKelvarCamera::GetEnvironment().m_pDisplaySize(&w, &h);
    if (w <= 0 || h <= 0)
        return;
    const uint32_t nColour = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    DrawDebugConsoleText(x / float(w), y / float(h), 8.0f, nColour, "%s", pText);
}
} // namespace

class CMainGame::COptionsTarget : public IPlayerOptionsTarget
{
public:
    explicit COptionsTarget(CMainGame& game) : m_game(game) {}
    void SetUserInterfaceScale(float fScale) override
    {
        m_game.m_fInterfaceScale = fScale;
        if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
            pInput->SetGuiScale(fScale);
    }
    void SetBrightness(float fBrightness) override
    {
        m_game.m_fBrightness = fBrightness;
        SetLuminositySetting(kNeutralLuminosity + fBrightness);
    }
    void SetVolumes(int nMusic, int nSound, int nVoice) override
    {
        if (CSoundManager* pSound = m_game.GetSoundManager())
        {
            pSound->SetMusicVolume(nMusic);
            pSound->SetSfxVolume(nSound);
            pSound->SetVoicesVolume(nVoice);
        }
    }

private:
    CMainGame& m_game;
};

namespace
{
CMainGame* s_pMainGame = nullptr;    // main thread
} // namespace

CMainGame::CMainGame()
{
    TraceCall("CMainGame::CMainGame");
    // The configuration first; the process-wide pointer is this object from here on.
    m_pGameConfig = std::make_unique<CGameConfig>(GetGeneralSettings());
    s_pMainGame = this;
    InstallMainGameValues();
    InstallRaidLoaderServices();
    InstallFireServices();
    InstallWorldItemEffects();
    InstallBrambleEffects();
    InstallPlayerDroppedItems();
    InstallSessionShell();
    InstallPlayerShell();
    InstallPlayerLevelQueries();
    InstallOptionsScreens();
    InstallWarningViewer();
    InstallGameOverScreen();
    InstallTwitchScreens();
    m_fTimeScale = 1.0f;
    m_pSuspendEvent = CKelvarEvent::Create();
    m_pResumeEvent = CKelvarEvent::Create();
    m_pSuspendEvent->Reset();
    m_pResumeEvent->Reset();
    // The loader object and its thread, started anew for each load; the videos' subtitle player; the
    // game camera rig.
    m_pLoader = std::make_unique<CThreadResourceLoader>();
    m_pSubtitles = std::make_unique<CSubtitlePlayer>();
    m_pCameraRig = std::make_unique<CRookfieldCameraKillzone>(GetCameraRigWorld());
    InstallSessionHitServices();
    CDynamicPhysicInstances::InstallSessionHooks();
    InstallNpcDescriptionTable();
    CGameEntity_Character::SetOverlayPrinter(&DrawNpcOverlayLine);
    CPersonnage::InstallInSession();
    InstallCustomisationPreview();
    CGameComponent_MovableObject::InstallInSession();
    CGameComponent_BuildingTrap::InstallInSession();
    InstallCampBuildingsInSession();
    InstallItemsContainersInSession();
    InstallDoorsInSession();
    InstallMinesInSession();
    InstallThrownObjectsInSession();
    InstallDestructiblesInSession();
    CCampManager::InstallInSession();
    CBuildingFxPool::Install();
    CBulletNetworkManager::InstallInSession();
    InstallWorldEntityKindsInSession();
    InstallWorldItemsInSession();
    CNpcGroupSpawner::InstallInSession();
    InstallQuestTriggers();
    CGameComponent_QuestTracker::InstallInSession();
    CQuestScreens::Install();
    CConditionWorld::Install();
    // A quest plays in a raid of the raid list.
    SetQuestRaidCheck([](int32_t nRaidId) { return CRaidInfo::Get().FindRaid(nRaidId) != nullptr; });
    SetActivePlayerPositions(CPersonnage::CollectActivePositions);
    CHitEventQueue::SetShotSender(CBulletNetworkManager::SendQueuedShots);
}

void CMainGame::SetLevelEditor(std::unique_ptr<CLevelEditor> pEditor)
{
    m_pLevelEditor = std::move(pEditor);
}

CMainGame::~CMainGame()
{
    SetEngineClockStepHandler(nullptr, nullptr); // the frame clock goes with the game
    FreeLevelScript(); // the script machine stops pointing into the level's program
    // The open level's session goes with the game, its entities before the world they stand in.
    CGameSession::Destroy();
    // The effects' pooled fires stop their crackles while the sound player is still there (a level close
    // does it too; a game may end with its level open).
    FreeFireBarrelPool();
    CPersonnage::UninstallFromSession();
    CGameEntity_Character::SetOverlayPrinter(nullptr);
    UninstallPlayerShell();
    UninstallPlayerLevelQueries();
    UninstallOptionsScreens();
    UninstallWarningViewer();
    UninstallGameOverScreen();
    UninstallTwitchScreens();
    UninstallCustomisationPreview();
    CGameComponent_MovableObject::UninstallFromSession();
    CGameComponent_BuildingTrap::UninstallFromSession();
    UninstallCampBuildingsFromSession();
    UninstallItemsContainersFromSession();
    UninstallMinesFromSession();
    UninstallThrownObjectsFromSession();
    UninstallDestructiblesFromSession();
    UninstallWorldItemsFromSession();
    CQuestScreens::Uninstall();
    // The match-making service and the lobby controller go back to their state before the game.
    Network::CLobbyController::Get().Reset();
    MatchMaking::GetMatchMaking().SignOut();
    SetConditionWorld(nullptr);
    if (m_pItemMeshLoader)
    {
        CObjectList::Get().Clear(); // its definitions point at the item instances
        if (CGameDataXML* pGameData = CGameDataXML::Get())
            pGameData->ClearItemMeshes();
        if (GetItemMeshLoader() == m_pItemMeshLoader.get())
            SetItemMeshLoader(nullptr);
        m_pItemMeshLoader.reset();
    }
    if (m_bRenderingThreadMade)
        StopRenderingThread();
    if (m_pLoader)
    {
        GetLoaderFlags().bLoadDone.store(true);
        m_pLoader.reset();
    }
    m_pQuizScreen.reset();
    if (m_pPhysics)
    {
        m_pPhysics->WaitStep();
        delete m_pPhysics;
        m_pPhysics = nullptr;
    }
    m_pAmbientSounds.reset();
    m_pLevelContent.reset();
    m_pGameLevel.reset();
    InstanceTextureOverrides::Destroy();
    CMorvaInstanceTable::Destroy();
    m_pWorld.reset();
    // The world queries' mobile instances were the table's: a later game must not find them.
    FreeMobileInstances();
    // The open level's network instances and their event go as at a level close: a later game in this
    // process numbers its level's objects from 0, as a peer that starts afresh does, whatever this one
    // left behind.
    CNetworkInstance::ResetIds();
    DestroyInstanceEvent();
    // The running level's meshes, bitmaps and texture handles go with it, as at a level close.
    ReleaseLevelAssetTables();
    m_pCameraRig.reset();
    m_pSubtitles.reset();
    if (m_pTextDrawList)
        InstallTextDrawList(nullptr);
    m_pTextDrawList.reset();
    m_pJobManager.reset();
    SetWorldEventSoundManager(nullptr);
    ScriptSetNativeCallback(nullptr);
    SetWorldEventTextResolver(nullptr);
    RemoveScriptVolumeEvents();
    ReleaseVideoPlayer();
    if (m_pOptionsTarget)
        CPlayerOptions::SetTarget(nullptr);
    m_pOptionsTarget.reset();
    if (m_pGameSoundPlayer)
        SetGameSoundPlayer(nullptr);
    m_pGameSoundPlayer.reset();
    // The banks' sounds go back to the sound manager before it goes (their free handler needs it).
    for (int nBank = 0; nBank < kResourceBankCount; ++nBank)
        UnloadResourceTypes(nBank, 1u << e_ResourceSound);
    m_pSoundController.reset();
    m_pSoundManager.reset();
    DestroyPlayerInput();
    // The banks' textures and fonts hold device textures: they go while the device stands.
    for (int nBank = 0; nBank < kResourceBankCount; ++nBank)
        UnloadResourceTypes(nBank, (1u << e_ResourceTexture) | (1u << e_ResourceFont));
    ShutdownRendererServices();
    DestroyGameDisplay(m_pDisplay);
    // Last: everything above may still hold records in the arenas.
    if (m_bEngineModulesMade)
        ShutdownEngineModules();
    // A later game in this process starts from nothing of this one's data: no data folder, raid list or
    // level path.
    if (m_bDataFolderRegistered)
    {
        ClearDataFolders();
        CRaidInfo::Get().Reset();
        DestroyLevelPathBlock();
    }
    delete m_pSuspendEvent;
    delete m_pResumeEvent;
    if (s_pMainGame == this)
        s_pMainGame = nullptr;
}

void CMainGame::CloseScreens()
{
    m_pMenuList.reset();
}

const char* CMainGame::GetMusicTrackPath(int nTrack) const
{
    return nTrack >= 0 && nTrack < kMusicTracks ? m_apMusicPaths[nTrack] : nullptr;
}

void CMainGame::InstallOptionsTarget()
{
    m_pOptionsTarget = std::make_unique<COptionsTarget>(*this);
    CPlayerOptions::SetTarget(m_pOptionsTarget.get());
    const CPlayerOptions& options = GetPlayerOptions();
    m_pOptionsTarget->SetUserInterfaceScale(0.7f + 0.3f * options.m_fInterfaceScale);
    m_pOptionsTarget->SetBrightness(options.m_fBrightness);
    m_pOptionsTarget->SetVolumes(options.m_nMusicVolume, options.m_nSoundVolume, options.m_nVoiceVolume);
}

void CMainGame::RequestLevelClose(float fFadeSeconds, bool bLoad, int32_t nNextLevelKind, int32_t nNextState,
                                  int32_t nNextScreen, bool bQuitAfterClose)
{
    m_bHaveToClose = true;
    m_fCloseFadeTime = fFadeSeconds;
    m_bLoadPending = bLoad;
    m_nNextLevelKind = nNextLevelKind;
    m_nNextState = nNextState;
    m_nNextScreen = nNextScreen;
    m_bQuitAfterClose = bQuitAfterClose;
}

bool CMainGame::IsSessionReady() const
{
    if (m_nState.load() != IMainGameValues::e_StatePlay)
        return true;
    // In play the session is held only while a stacked screen blocks the game.
    return m_pMenuList && m_pMenuList->IsAnyOpenMenuBlocking();
}

SViewportRect ApplyScreenSizeViewport(float fScreenSize, float fWidth, float fHeight)
{
    const float margin = (100.0f - 100.0f * fScreenSize) / 2.0f; // per cent of each side
    return SViewportRect{fWidth * margin / 100.0f, fHeight * margin / 100.0f, fWidth * fScreenSize,
                         fHeight * fScreenSize};
}

bool PeerOverlay()
{
    const MatchMaking::Room* pRoom = MatchMaking::Room::GetSession();
    if (!pRoom || pRoom->m_nPeers <= 0 || GetLoaderFlags().bLoadDone.load())
        return false;
    // The peers' names come with the match-making screens; the overlay's place in the frame is kept.
    TraceCall("PeerOverlay");
    return true;
}

uint32_t GetDefaultQuestId()
{
    static const uint32_t s_nId = HashStringId("QUEST_ID_CAMP");
    return s_nId;
}

void CMainGame::SetState(int32_t nState)
{
    m_nState.store(nState);
    if (nState == IMainGameValues::e_StatePlay)
    {
        // Play ends a video player left over.
        ReleaseVideoPlayer();
        m_bSkipStarted = false;
    }
    if (!m_pSoundManager || nState == IMainGameValues::e_StateVideo)
        return;
    // Menus and play hear the game's sounds; a video over the game switches them to its context.
    m_pSoundManager->m_nContext = nState == IMainGameValues::e_StateVideoOver ? 1 : 0;
    m_pSoundManager->m_nStarted = 1;
}

void CMainGame::OpenPauseMenu()
{
    if (m_pMenuList && m_pMenuList->IsMenuInStack(CMenuUpgrade::kMenuIndex))
    {
        LogPrintf("Pause menu already open\n");
        return;
    }
    CGameMenu::CentreCursor();
    m_bPauseRequest.store(true);
    CMenuUpgrade::SOpenContext context;
    context.nPlayer = CGameMenu::GetActiveController();
    context.bDeveloperCheats = m_CheatSequence.IsUnlocked();
    context.bLevelKind1 = IsLevelKind1();
    context.bCampStands = IsCampStanding(*this);
    context.bOnlineGuest = !Network::CNetworkSessions::Get().LocalPlayerHasRole(0);
    if (CMenuUpgrade* pMenu = CMenuUpgrade::Get())
        pMenu->SetOpenContext(context);
    if (!m_pMenuList || m_pMenuList->PushMenu(CMenuUpgrade::kMenuIndex, 1, 1) != CEIHM_MenuList::kPushDone)
        LogPrintf("Pause menu not opened\n");
}

bool CMainGame::RegisterSpawnedEntity(int32_t nNetworkId)
{
    if (m_nSpawnedEntities >= kMaxSpawnedEntities)
    {
        LogPrintf("Spawned entity %d not recorded: %d held\n", nNetworkId, kMaxSpawnedEntities);
        return false;
    }
    m_anSpawnedEntities[m_nSpawnedEntities++] = nNetworkId;
    return true;
}

void CMainGame::ReturnToPlay()
{
    m_bPauseRequest.store(false);
    SetState(IMainGameValues::e_StatePlay);
}

uint32_t CMainGame::TakeFrameEventFlags(uint32_t nMask)
{
    return m_nFrameEventFlags.fetch_and(~nMask);
}

void CMainGame::SetFrameEventFlags(uint32_t nMask)
{
    m_nFrameEventFlags.fetch_or(nMask);
}

void CMainGame::SetDebugPause(bool bPause)
{
    if (bPause)
        m_nFrameFlags.fetch_or(e_FrameDebugPause);
    else
        m_nFrameFlags.fetch_and(static_cast<uint8_t>(~(e_FrameDebugPause | e_FrameSingleStep)));
}

void CMainGame::RequestSingleStep()
{
    m_nFrameFlags.fetch_or(e_FrameSingleStep);
}

void CMainGame::SuspendRendering()
{
    if (!m_bSuspendRequest.load())
        return;
    DebugPrintf("InternSuspendContext : before SuspendContext - 1");
    m_pSuspendEvent->Set();
    m_bSuspendRequest.store(false);
    DebugPrintf("InternSuspendContext : after SuspendContext - 2");
    DebugPrintf("InternSuspendContext : before wait - 3");
    m_pResumeEvent->Reset();
    m_pResumeEvent->Wait();
    DebugPrintf("InternSuspendContext : after wait - 4");
}

CMainGame* GetMainGame()
{
    return s_pMainGame;
}

void SetMainGame(CMainGame* pGame)
{
    s_pMainGame = pGame;
}
