// Level close and load of the main game object: a requested close fades out, the frame closes the level
// (CloseLevel) and, when a load is pending, loads the next one on this thread while the "LoadResource"
// thread draws the loading screen (LoadLevelWithLoadingScreen).
//
// The level's services (game session, world items, boomerangs, effects, saves, statistics) are made and
// released here in the sequence's order; the renderer's level objects are RendererSetup's.
#include "app/MainGame.h"
#include "app/level/SpawnAnchorHooks.h"
#include "app/session/SessionFlow.h"
#include "game/data/config/LoadingTime.h"

#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "app/level/AmbientGameServices.h"
#include "app/level/AmbientSounds.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/data/characters/GameLevels.h"
#include "game/levels/level/LevelContent.h"
#include "app/level/LevelTexturePack.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "game/levels/instances/LevelPlacedMeshes.h"
#include "game/levels/instances/LevelPolylines.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "app/level/LoadingScreenThread.h"
#include "app/frame/WorldEventDispatch.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptProgram.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/video/KelvarVideo.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetTables.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/instance/RenderInstanceTable.h"
#include "engine/scene/world/SceneSettings.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/XmlDataSets.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/ClickableList.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/entities/session/LevelStartState.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/levels/level/GameSounds.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/levels/objects/defences/BoomerangManager.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "game/levels/objects/markers/NpcSpawners.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/LevelRandom.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkState.h"
#include "online/account/LevelKinds.h"
#include "platform/process/FileSystem.h"
#include "net/object/NetworkObject.h"
#include "online/account/AccountManager.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "platform/process/CallTrace.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudLevelSteps.h"
#include "ui/hud/QuestScreens.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Level files by level kind.
constexpr const char* kLevelPaths[] = {
    "Raids/Lvl_Menu/save.xml",
    "Raids/Camp/Camp/save.xml",
    "Raids/wip/swamp00/save.xml",
    "Raids/wip/swamp00/save.xml",
};
constexpr uint32_t kLoaderPollMs = 16;
constexpr uint8_t kNoSessionPeer = 255;        // the local peer id outside a network session
constexpr int32_t kEngineInstanceSlots = 9000;
constexpr int32_t kLogoBitmaps = 10;           // bitmaps from the boundary that a close releases
constexpr int32_t kLevelStartDrawMessage = 161; // handed to every player once the level's instances exist
constexpr float kPhysicsStep = 1.0f / 60.0f;
constexpr int kPhysicsSubSteps = 3;
// The render instances of the level's dynamic instance table, in slot order.
std::vector<CMorvaInstance*> GatherDynamicInstances()
{
    std::vector<CMorvaInstance*> instances;
    if (const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
        for (int32_t slot = 0; slot < pTable->GetSize(); ++slot)
            if (CMorvaInstance* pInstance = pTable->Get(static_cast<uint32_t>(slot)))
                instances.push_back(pInstance);
    return instances;
}

// The level's texture-override table gets one entry per slot of the dynamic instance table (its 9,000),
// each instance with a mesh its rows; instances loaded later get theirs when game code allocates them.
void InitTextureOverrides()
{
    InstanceTextureOverrides* pOverrides = InstanceTextureOverrides::Get();
    if (!pOverrides)
        return;
    std::vector<CMorvaInstance*> slots(static_cast<size_t>(kEngineInstanceSlots), nullptr);
    if (const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
        for (int32_t slot = 0; slot < pTable->GetSize() && slot < kEngineInstanceSlots; ++slot)
            slots[static_cast<size_t>(slot)] = pTable->Get(static_cast<uint32_t>(slot));
    pOverrides->Init(slots.data(), kEngineInstanceSlots);
}

// Whether this peer holds the session role (0 host, 1 dispatch); a peer alone (no session) holds both.
bool HoldsSessionRole(int32_t nRole)
{
    return GetLocalPeerId() == kNoSessionPeer || Network::CNetworkSessions::Get().LocalPlayerHasRole(nRole);
}

// Replication pauses raised by the loader threads started for a load; lowered when it ends. Main thread.
int32_t s_nReplicationPauses = 0;
} // namespace

void CMainGame::SetAllGameLevels(int32_t nLevel)
{
    SGameLevels& levels = GetGameLevels();
    levels.SetProfileLevel(nLevel);
    levels.SetRaidLevel(nLevel);
    levels.SetCampLevel(nLevel);
}

void CMainGame::SetLevelLoadingQuiz(bool bQuiz)
{
    if (IsLoaderRunning() || !m_pLoader)
        return; // the loader's screens change only while it is stopped
    if (bQuiz && !m_pQuizScreen)
        m_pQuizScreen = std::make_unique<CQuizLoadingScreen>();
    m_pLoader->SetScreens(nullptr, bQuiz ? m_pQuizScreen.get() : nullptr);
}

void CMainGame::StartLoaderThread()
{
    SLoaderFlags& flags = GetLoaderFlags();
    flags.bLoaderDone.store(false);
    flags.bLoadDone.store(false);
    PauseReplication();
    ++s_nReplicationPauses;
    if (m_pLoader)
        m_pLoader->GetOverlay().SetKeyboardMouse(IsFirstPlayerKeyboardMouse());
    if (m_pLoader)
        m_pLoader->Start();
    else
        flags.bLoaderDone.store(true);
}

void CMainGame::RequestClose(float fFadeSeconds, int32_t nCloseMode)
{
    TraceCall("CMainGame::RequestClose");
    m_bHaveToClose = true;
    m_bLoadPending = true;
    m_bQuitAfterClose = false;
    m_fCloseFadeTime = fFadeSeconds;
    FadeToColor(fFadeSeconds, 0x000000);
    m_nNextLevelKind = nCloseMode;
    if (nCloseMode == 1)
        GetGameLevels().SetRaidLevel(GetGameLevels().m_nRaidLevel);
    m_nNextState = m_bIntroFlag ? IMainGameValues::e_StateVideoOver : IMainGameValues::e_StatePlay;
    if (nCloseMode == 0)
    {
        m_nNextState = IMainGameValues::e_StateMenu;
        m_nNextScreen = 0;
    }
    m_bSessionFlag = false;
    if (m_pSoundManager)
        m_pSoundManager->CloseStep();
}

bool CMainGame::IsClosing() const
{
    return m_bHaveToClose || (m_nFrameFlags.load() & e_FrameClosing) != 0;
}

void CMainGame::CloseLevel()
{
    TraceCall("CMainGame::CloseLevel");
    // The level's saved objects leave the save's table before the objects themselves go.
    ResetSavedObjects();
    LogPrintf("%0.3f : CLOSING LEVEL (IsHost : %d / IsDispatch : %d)\n", GetPerfTimeSeconds(),
              HoldsSessionRole(0) ? 1 : 0, HoldsSessionRole(1) ? 1 : 0);
    // 2: the game-event history goes with the level.
    GetGameEventRing().Clear();
    CSaveXMLManagerPC::Get().CloseStep();
    Network::CNetworkSessions::Get().ResetLocalPlayer();
    // 3: the rendering thread is idle from here on; the level's targets are let go before the loading
    // screen takes the device's context.
    WaitForRenderedFrame();
    const bool bLoaded = IsLevelLoaded();
    if (bLoaded)
        DetachLevelRenderTargets();
    // 4: the level's loop sounds and ambient sounds go, its music stops (the menu's plays on), every sound
    // of the level stops and the sounds take one more step.
    if (bLoaded)
    {
        CLoopSounds::Destroy();
        m_pAmbientSounds.reset();
    }
    if (bLoaded && m_pSoundManager)
    {
        if (m_nLevelKind != 0)
            m_pSoundManager->StopMainMusic(0.0f, 0);
        m_pSoundManager->StopAllSounds();
        m_pSoundManager->Update(m_pClock->m_fFrameTime);
    }
    // 5: the loading screen shows during the close as well.
    SLoaderFlags& flags = GetLoaderFlags();
    if (m_bLoadPending && flags.bLoadDone.load())
    {
        MenusLevelSetup();
        m_bInitialising = true;
        if (!flags.bFirstLoad.load())
            StartLoaderThread();
    }
    // 6: nothing more to close when no level was loaded.
    if (!bLoaded)
        return;
    // 7-16 release render objects and textures, which drops them from the device layer's caches: the
    // loading screen, which may be drawing meanwhile, skips its frames until they are gone.
    std::unique_lock<std::mutex> immediate(GetImmediateContextLock());
    // 7: the close must have been asked for; the video player and the start-up logo's textures go.
    if (!m_bHaveToClose)
        MessageBoxPrintf("The only way to close a level is to set m_bHaveToClose to true !!!");
    m_bHaveToClose = false;
    ReleaseVideoPlayer();
    // The start-up logo's textures are not needed again.
    if (GetResourceCount(kLogoBank, e_ResourceTexture) > 0)
        UnloadResourceTypes(kLogoBank, 1u << e_ResourceTexture);
    // 8: the input records of the level.
    if (m_InputRecorder.nMode == SInputRecorder::e_Recording)
        WriteInputRecordFile(m_pGameConfig->m_sInputRecordingFile, m_InputRecorder);
    m_InputRecorder.Reset();
    // 9: the game session (which destroys the level's entities) and the level's managers; the registry
    // is emptied once more for entities built after the session went.
    if (const CGameSession* pSession = CGameSession::Get())
        m_nKeptSessionMode = pSession->GetSessionMode();
    CGameSession::Destroy();
    CGameEntity::DestroyRegistry();
    CNetworkInstance::ResetIds();
    DestroyInstanceEvent();
    CWorldItemManager::Destroy();
    CBoomerangManager::Destroy();
    CScreenOverlay::Destroy();
    CQuestScreens::Get().ClearMapPins();
    CLevelMapSteps::OnLevelClosed();
    FreePathfindingGraph();
    ReleaseLevelRenderObjects();
    // 10: the instance list drops what was not read.
    m_InstanceList.DropUnread();
    // 11: the physics engine.
    if (m_pPhysics)
    {
        m_pPhysics->WaitStep();
        delete m_pPhysics;
        m_pPhysics = nullptr;
    }
    // 12: screens, the script, the level's managers.
    CCharacterMessage::LevelRelease();
    CPointerList::Destroy();
    ResetAllCoopChoices();
    CMenuCharacterSlots::OnLevelRelease();
    FreeLevelPendingWorldEvents();
    ScriptFree();
    ScriptNetFree();
    FreeLevelScript();
    CLevelPlacedMeshes::Destroy();
    CLevelPolylines::Destroy();
    // 12-13: the level editor, the level object, the dynamic instance table and the world.
    CSoundGameElts::Destroy();
    m_pLevelEditor.reset();
    m_pLevelContent.reset();
    m_pGameLevel.reset();
    // The level's items are gone: their trigger registrations, gameplay names and the groups left over
    // go too.
    ClearTriggers();
    ClearGameplayNames();
    CItemsGroup::DestroyAll();
    MeshInstanceManager::Clear();
    CLightSource::ClearList();
    InstanceTextureOverrides::Destroy();
    CMorvaInstanceTable::Destroy();
    m_pWorld.reset();
    CloseLevelRenderer(); // after the world: its instance table holds the static lights
    // 14: the render instances, the effects' records and their light pool.
    ReleaseRenderInstances();
    CFxManager::Get().Release(); // the light pool's lights go with the object list below
    // 15-16: what is left of the start-up's logo bitmaps, the asset tables back to their level starts.
    ReleaseLogoBitmaps();
    ReleaseLevelAssetTables();
    ReleaseLevelCpuMeshes();
    MaterialTableRestoreCount();
    HierarchyRestoreCount();
    ObjectListClear();
    if (ColladaFileManager* pAnims = GetColladaFileManager())
        pAnims->OnLevelClose();
    FreeMobileInstances();
    g_SceneSettings.Reset();
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FrameLevelLoaded));
    immediate.unlock();
    // 17: the level arena.
    if (MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena())
        pLevel->Reset();
    LogPrintf("MemPrint\tAfter Close\n");
}

void CMainGame::ReleaseLogoBitmaps()
{
    // The ten handles from the boundary, but only those the logo resources took: a start-up that made
    // fewer logo bitmaps keeps the bitmaps made after them.
    if (m_nBitmapBoundary < 0)
        return;
    const int32_t end = std::min(m_nBitmapBoundary + kLogoBitmaps, m_nLogoBitmapEnd);
    for (int32_t h = m_nBitmapBoundary; h < end; ++h)
    {
        const int32_t texture = FindTextureHandleByBitmap(h);
        BitmapRelease(h);
        if (texture >= 0)
            ReleaseTextureHandle(texture);
    }
}

bool CMainGame::AskForLevelNothingNames(int32_t nLevelKind)
{
    const bool bEditor = m_pGameConfig->m_bLevelEditor != 0;
    if (!LevelLoadNamesNoLevel(nLevelKind, bEditor))
        return true;
    LogPrintf("Nothing names the level to load: the level selection asks for one\n");
    if (CLevelEditor::AskLevelPath(bEditor) == 1)
        return true;
    LogPrintf("No level chosen: the game ends with exit code 1\n");
    m_nExitCode = 1;
    return false;
}

bool CMainGame::LoadLevelWithLoadingScreen(int32_t nLevelKind)
{
    TraceCall("CMainGame::LoadLevelWithLoadingScreen");
    SLoaderFlags& flags = GetLoaderFlags();
    // 1: the menus' level setup, the loading screen (the start-up one runs already).
    if (flags.bLoadDone.load())
    {
        MenusLevelSetup();
        m_bInitialising = true;
        if (!flags.bFirstLoad.load())
            StartLoaderThread();
    }
    // 2: the level's GPU work is recorded on the display's secondary (deferred) context, which the next
    // drawn frame executes, while the loading screen draws on the immediate context. Without a secondary
    // context the load works on the immediate context itself and the loading screen skips its frames
    // meanwhile (its services keep ticking).
    bool bLoaded = false;
    {
        const bool bRecording = BeginLoadRecording();
        std::unique_lock<std::mutex> immediate(GetImmediateContextLock(), std::defer_lock);
        if (!bRecording)
            immediate.lock();
        bLoaded = LoadLevelPrelude(nLevelKind);
        if (bRecording)
            EndLoadRecording();
    }
    // 3: the loader's screen may still be fading out.
    flags.bLoadDone.store(true);
    while (!flags.bLoaderDone.load())
        SleepMs(static_cast<float>(kLoaderPollMs));
    if (m_pLoader)
        m_pLoader->Join();
    // 4: a first player made and destroyed, so the first video opens quickly (an installed player factory
    // makes its players itself).
    LogLoadingTime("avant initVideo");
    if (!m_pVideoFactory)
    {
        CreateVideoPlayer(1, -1, -1);
        DestroyVideoPlayer();
    }
    // 5: the network layer takes its own steps again; the frame's dynamic geometry, which the loading
    // frames closed, opens again for the next frame.
    for (; s_nReplicationPauses > 0; --s_nReplicationPauses)
        ResumeReplication();
    DynamicGeometry::BeginFrame();
    return bLoaded;
}

bool CMainGame::LoadLevelPrelude(int32_t nLevelKind)
{
    m_sLevelPath[0] = '\0';
    m_sLevelFolder[0] = '\0';
    if (nLevelKind == 0)
    {
        // The menu level: no session owner, no sound; no path here. The menu level is entered with the
        // menu raid current (whatever level was left, and however), which becomes the session's raid;
        // its level file comes through the level path block.
        SetLocalPeerId(255);
        if (m_pSoundManager)
            m_pSoundManager->StopAllSounds();
        CRaidInfo& raids = CRaidInfo::Get();
        raids.SetCurrentRaidId(raids.GetMenuRaidId());
        Network::CNetworkSessions::Get().SetRaid(raids.GetCurrentRaidId());
        CreateLevelPathBlock();
    }
    if (nLevelKind > 0 && nLevelKind < e_LevelKindCount)
    {
        // Kind 3 takes the level that the level path block names (the direct start's, the level
        // selection's), as it is written there; the other kinds their table entry under the export folder.
        const SLevelPathBlock* pBlock = GetLevelPathBlock();
        if (nLevelKind == e_LevelKind_Editor && pBlock && pBlock->sLevelFile[0])
            StringCopyBounded(m_sLevelPath, sizeof(m_sLevelPath), pBlock->sLevelFile);
        else
        {
            StringCopyBounded(m_sLevelPath, sizeof(m_sLevelPath), m_pGameConfig->m_sExportFolder);
            StringAppendBounded(m_sLevelPath, sizeof(m_sLevelPath), "/../../");
            StringAppendBounded(m_sLevelPath, sizeof(m_sLevelPath), kLevelPaths[nLevelKind]);
        }
        DebugPrintf("Loading: %s", m_sLevelPath);
        // The level's folder: up to and including the last separator.
        StringCopyBounded(m_sLevelFolder, sizeof(m_sLevelFolder), m_sLevelPath);
        char* pSlash = std::strrchr(m_sLevelFolder, '/');
        char* pBack = std::strrchr(m_sLevelFolder, '\\');
        char* pLast = pBack > pSlash ? pBack : pSlash;
        if (pLast)
            pLast[1] = '\0';
        else
            m_sLevelFolder[0] = '\0';
    }
    else if (nLevelKind < 0 || nLevelKind >= e_LevelKindCount)
    {
        LogPrintf("Level kind %d has no level: the menu level loads\n", nLevelKind);
        nLevelKind = 0;
    }
    HandEngineLevelFolders();
    return LoadLevel(nLevelKind);
}

void CMainGame::HandEngineLevelFolders() const
{
    // The level folder's last part: the name between the separator before the trailing one and it.
    const char* pEnd = m_sLevelFolder + std::strlen(m_sLevelFolder);
    if (pEnd > m_sLevelFolder && (pEnd[-1] == '/' || pEnd[-1] == '\\'))
        --pEnd;
    const char* pStart = pEnd;
    while (pStart > m_sLevelFolder && pStart[-1] != '/' && pStart[-1] != '\\')
        --pStart;
    char layerFolder[512];
    StringCopyBounded(layerFolder, sizeof(layerFolder), m_pGameConfig->m_sExportFolder);
    StringAppendBounded(layerFolder, sizeof(layerFolder), "/");
    const std::string lastPart(pStart, pEnd);
    StringAppendBounded(layerFolder, sizeof(layerFolder), lastPart.c_str());
    SetEngineLevelFolders(layerFolder, m_sLevelFolder);
}

bool CMainGame::LoadLevel(int32_t nLevelKind)
{
    TraceCall("CMainGame::LoadLevel");
    // 1: the load's clocks start.
    LogPrintf("\n--- NEW LEVEL LOADING ---\n");
    ResetMeshLoadTime();
    const double start = GetPerfTimeSeconds();
    SetLoadingTimeReference(start);
    // 2: the profile level again.
    GetGameLevels().SetProfileLevel(GetGameLevels().m_nProfileLevel);
    LogPrintf("MemPrint\tBefore Load\n");
    LogLoadingTime("Start load");
    // 3: the level kind; no black screen, no pause asked, time at its normal pace.
    m_nLevelKind = nLevelKind;
    m_fBlackScreenTime = 0.0f;
    m_bPauseRequest.store(false);
    m_fTimeScale = 1.0f;
    // 4: the dynamic instance table (its slots come with the world) and the texture-override table (its
    // entries come with the slots, step 16).
    CMorvaInstanceTable::Create();
    InstanceTextureOverrides::Destroy();
    InstanceTextureOverrides::Create();
    CPointerList::Create();
    ResetAllCoopChoices();
    LogLoadingTime("avant persos");
    // 5: the renderer's per-level objects.
    OpenLevelRenderer(m_sDataFolder);
    // 6: the level's texture pack (the load's level path is empty: the file is ".dds.mcc"), unless the
    // configuration switches the texture step off.
    if (!m_pGameConfig->m_nTextureStepSwitch)
        LoadLevelTexturePack(".dds.mcc");
    LogLoadingTime("apres textures");
    // 7: the clock, world queries, effects and cameras start afresh for the level.
    InitStatic();
    LogLoadingTime("apres initStatic");
    // 8: neither paused nor closing.
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~(e_FramePaused | e_FrameClosing)));
    // 9: the session and its entity layer; nothing of the last level loops back any more.
    CEntityLoopback::Get().Clear();
    CGameSession::Create()->SetSessionMode(m_nKeptSessionMode);
    // 10: physics at 60 steps a second, 3 sub-steps, with continuous collision.
    LogLoadingTime("avant init physic");
    m_pPhysics = MorvaEngine::CPhysicsEngine::Create();
    if (m_pPhysics)
    {
        m_pPhysics->SetFixedStep(kPhysicsStep, kPhysicsSubSteps);
        m_pPhysics->SetContinuousCollision(true);
    }
    // 11-12: the level object, the world and the level file; with the level editor on, the editor loads
    // the level in place of the game's own reading.
    EngineLogPrintf("game level load");
    m_pGameLevel = std::make_unique<CGameLevel>();
    m_pGameLevel->SetSpawnAnchorQueries(GetGameSpawnAnchorQueries());
    m_pGameLevel->InstallAsSpawnRegistry();
    m_pLevelContent = std::make_unique<CLevelContent>();
    if (m_pGameConfig->m_bLevelEditor)
    {
        m_pLevelEditor = std::make_unique<CLevelEditor>(m_pGameLevel.get());
        if (!m_pLevelEditor->Load(nLevelKind))
        {
            // No level chosen (the selection was asked before the load, so only a cancelled second question
            // comes here): the load stops and the game ends with exit code 1.
            m_nExitCode = 1;
            m_bInitialising = false;
            return false;
        }
        if (std::unique_ptr<CKelvarWorld> pWorld = m_pLevelEditor->TakeWorld())
            m_pWorld = std::move(pWorld);
        m_nRandSeed = GetLevelRandomSeed();
    }
    else
        LoadLevelContent(nLevelKind);
    if (!LoadLevelRenderer(m_sLevelPath, m_sDataFolder))
    {
        // No light system at all (the renderer has said so): the load stops here and the program ends
        // with exit code 1.
        LogPrintf("The level has no light system: the load stops and the game ends with exit code 1\n");
        m_nExitCode = 1;
        m_bInitialising = false;
        return false;
    }
    EngineLogPrintf("game level load end");
    LogLoadingTime("apres CKelvarLightSystem");
    // 13: the level's managers, the statistics' level start; the fades start afresh.
    CWorldItemManager::Create(IsGameMode27() ? CWorldItemManager::kLargeCapacity : CWorldItemManager::kCapacity);
    CBoomerangManager::Create();
    CScreenOverlay::Create();
    CAccountManager& accounts = CAccountManager::Get();
    accounts.LevelReset();
    if (!m_pGameConfig->m_bDirectConnection)
        accounts.SetLevelKind(nLevelKind);
    CStatsSteam::Get().LevelStart();
    for (SScreenFade& fade : m_aFades)
        fade.Reset();
    // 14: the input recorder.
    if (m_pGameConfig->m_nReplayMode == 1)
        m_InputRecorder.StartRecording();
    else if (m_pGameConfig->m_nReplayMode == 2 || m_pGameConfig->m_nReplayMode == 3)
        ReadInputRecordFile(m_pGameConfig->m_sInputRecordingFile, m_InputRecorder);
    // 15: the level script.
    LogLoadingTime("avant script");
    // The paths of the level's side file go to their instances before the script types them.
    CLevelPolylines::Create().Load(m_pGameLevel && m_pGameLevel->GetLevelFile()[0] ? m_pGameLevel->GetLevelFile()
                                                                                  : m_sLevelPath);
    LoadLevelScript();
    ScriptSetTime(0);
    ScriptInitPass();
    LogLoadingTime("apres script");
    LogLoadingTime("apres reload meshes");
    // 16: the level's render list and the mobile instances (those with collision nodes are kept) from the
    // dynamic instance table (at most its 9,000 slots).
    const std::vector<CMorvaInstance*> instances = GatherDynamicInstances();
    InitTextureOverrides();
    CLevelRenderList& renderList = CLevelRenderList::Create();
    for (CMorvaInstance* pInstance : instances)
        renderList.Add(pInstance);
    // The entities of the process-wide list (the player table) get draw message 161; the placed objects
    // their level starts.
    for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
        if (CPersonnage* pPlayer = CPersonnage::GetPlayerAt(i))
            pPlayer->SendDrawMessage(kLevelStartDrawMessage, nullptr, 0);
    CRonces::ShowAll();
    CVirtualNpcSpawner::CreateSharedLists();
    InitMobileInstances(kEngineInstanceSlots, instances.data(), static_cast<int32_t>(instances.size()));
    // The meshes the level places by its side file join the world's queries and the render list.
    CLevelPlacedMeshes::Create().Load(m_pGameLevel && m_pGameLevel->GetLevelFile()[0] ? m_pGameLevel->GetLevelFile()
                                                                                     : m_sLevelPath);
    // 17: the game's own level start.
    LogLoadingTime("avant initGame");
    InitGame();
    LogLoadingTime("apres initGame");
    LogLoadingTime("apres GenerateRandomMission");
    // 18: the session reads its descriptions again.
    if (CGameSession* pSession = CGameSession::Get())
        pSession->ReloadDescriptions();
    LogLoadingTime("apres ReloadDescriptions");
    // 19: the level start fade is to come, the script clock restarts and the level counts as loaded. The
    // menu level has started at once; any other starts at the session's first update.
    m_bLevelStartFadeDone = false;
    if (nLevelKind == e_LevelKind_Menu)
        CLevelStartState::SetLevelStarted();
    CHudProgressGauge::ResetPool();
    m_ScriptTick.fScriptTime = 0.0f;
    m_ScriptTick.fAccumulator = 0.0f;
    m_nFrameFlags.fetch_or(e_FrameLevelLoaded);
    // 20: the level's sounds; the menus' stack empties; the intro's transition starts.
    LogLoadingTime("avant load sounds");
    CreateLevelSounds(nLevelKind);
    LogLoadingTime("apres load sounds");
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->ClearStack();
    m_nUpdateMode = 0;
    const bool bIntro = m_bIntroFlag;
    if (bIntro)
        StartTransition(6);
    // 21: the music fade and the time in the level start at 0; the connection takes its level step.
    m_fMusicFade = 0.0f;
    m_fTimeInLevel = 0.0f;
    {
        // The loading screen steps the connection meanwhile.
        std::lock_guard<std::mutex> network(GetNetworkStepLock());
        Network::GetLocalConnection().LevelStep();
    }
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FrameScriptStall));
    LogLoadingTime("Mem Load End");
    CCharacterMessage::NotifyLevelLoaded();
    // Entities taken from now on wait for the dispatcher's ids.
    if (CEntityPool* pPool = CEntityPool::Get())
        pPool->SetLoadTimeIds(0);
    // 22: a level entered through the intro saves the camp in its first update; otherwise the save
    // manager loads what the level starts with.
    // The raid matches when the level is the session's own (LevelIsSessionRaid). A peer alone (no session)
    // holds both roles.
    const CRaidInfo& raids = CRaidInfo::Get();
    const int32_t current = raids.GetCurrentRaidId();
    const bool bHost = HoldsSessionRole(0);
    // A direct start has no menu level to set the session's raid: the host plays its level's raid (the camp
    // level's with "+camp").
    if (bHost && m_bDirectStart && (nLevelKind == e_LevelKind_Editor || nLevelKind == e_LevelKind_Camp))
        Network::CNetworkSessions::Get().SetRaid(current);
    const bool bRaidMatches = LevelIsSessionRaid(raids.GetQuestHistory(), Network::CNetworkSessions::Get().GetRaid(),
                                                 static_cast<int32_t>(GetDefaultQuestId()));
    const bool bDispatch = HoldsSessionRole(1);
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    saves.LevelStep();
    saves.SetStartFlag(false);
    if (bHost && bRaidMatches)
    {
        if (bIntro)
        {
            saves.SetStartFlag(true);
            m_bCampSaveRequest = true;
            if (nLevelKind == 1)
                SetAllGameLevels(1);
        }
        else
        {
            saves.LoadStep();
            // The direct start's new camp (no camp save in the folder) is saved in its first update, as one
            // entered through the intro is: the next start on the same folder plays on it.
            if (m_bDirectCamp && m_bNewGame && nLevelKind == e_LevelKind_Camp)
            {
                LogPrintf("A new camp: saved at its start\n");
                m_bCampSaveRequest = true;
            }
        }
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->StartCampSaveAsHost();
    }
    else if (bDispatch && !bRaidMatches)
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->StartCampSaveAsClient();
    }
    if (bDispatch)
        if (CEntityPool* pPool = CEntityPool::Get())
            pPool->ActivateAwaitingEntities();
    // 23: the screens' level steps; the feed starts empty and the HUD's hints show again at every load.
    CHUDNotifications::ClearFeed();
    CMenu_HUD::ResetLevelTimers();
    if (nLevelKind == 0)
    {
        SetAllGameLevels(1);
        m_bMenuLevelFlag = true;
    }
    else
    {
        CLevelMapSteps::OnLevelLoaded();
    }
    // 24: the network layer's host flag from the session's host record (1 without one), which the loading
    // screen's network steps may be making meanwhile.
    {
        std::lock_guard<std::mutex> network(GetNetworkStepLock());
        const Network::SHostRecord* pHostRecord = Network::CNetworkSessions::Get().GetHostRecord();
        SetNetworkHostFlag(pHostRecord ? static_cast<uint8_t>(pHostRecord->nHostId & 0xFF) : 1);
    }
    m_bInitialising = false;
    m_bIntroFlag = false;
    ScreenLogReset(true);
    ReportMeshLoadTime();
    ++m_nLevelsLoaded;
    // 25: the loading times to the log.
    const double now = GetPerfTimeSeconds();
    LogPrintf("Total loading time : %0.3f s.\n", now - start);
    LogPrintf("%0.3f : END LOAD LEVEL (IsHost : %d / IsDispatch : %d)\n", now, HoldsSessionRole(0) ? 1 : 0,
              HoldsSessionRole(1) ? 1 : 0);
    LogPrintf("Network current owner %d\n", static_cast<int>(GetLocalPeerId()));
    // The game camera takes the engine camera of a level of play.
    if (m_pCameraRig && nLevelKind != 0)
        m_pCameraRig->Refresh(0);
    return true;
}

void CMainGame::LoadLevelContent(int32_t nLevelKind)
{
    // The world of a load without a level file: the level kind's, under the export folder.
    char world[1024];
    StringCopyBounded(world, sizeof(world), m_pGameConfig->m_sExportFolder);
    StringAppendBounded(world, sizeof(world), "/../../");
    StringAppendBounded(world, sizeof(world), kLevelPaths[nLevelKind >= 0 && nLevelKind < e_LevelKindCount ? nLevelKind : 0]);
    SLevelLoadRequest request;
    request.pLevelPath = m_sLevelPath;
    request.pDefaultWorld = world;
    request.nLevelKind = nLevelKind;
    request.nSeed = m_nRandSeed;
    // A level file that cannot be read (missing, cut, damaged) leaves an empty level, never played: the level
    // change takes the player back to the title with the cause (ReturnToTitleAfterLevelFailure), the direct
    // start ends with exit code 1. A load that names no level file plays the default world, and so does one
    // without any data folder (a player's game ends its start-up without one; the shell's own tests run so).
    m_sLevelLoadFailure.clear();
    m_bLevelFileMissing = false;
    if (!m_pGameLevel->Load(*m_pLevelContent, request))
    {
        // The file as it is stored (enciphered: its extension "ynm").
        std::string sStored = m_pGameLevel->GetLevelFile();
        if (sStored.size() >= 3)
            sStored.replace(sStored.size() - 3, 3, "ynm");
        const bool bMissing = !PlatformFileExists(sStored.c_str());
        if (!bMissing || PlatformFolderExists(m_sDataFolder))
        {
            m_sLevelLoadFailure = m_pGameLevel->GetLevelFile();
            m_bLevelFileMissing = bMissing;
            LogPrintf("The level file %s cannot be read%s\n", m_sLevelLoadFailure.c_str(),
                      bMissing ? ": it is missing" : "");
        }
    }
    m_nRandSeed = m_pGameLevel->GetSeed();
    if (std::unique_ptr<CKelvarWorld> pWorld = m_pGameLevel->TakeWorld())
        m_pWorld = std::move(pWorld);
}

void CMainGame::CreateLevelSounds(int32_t nLevelKind)
{
    // The level's game sound queue; its ambient sounds over the game database's sound environments, their
    // environment chosen by the level's assets file and switched by the raid's sound environment zones.
    // The sounds of the previous level stopped when it closed; those the level's script started during its
    // initialisation pass play on.
    CSoundGameElts::Create();
    SoundEventBindings::Get().Clear();
    m_pAmbientSounds.reset();
    const char* pAssets = m_pLevelContent ? m_pLevelContent->GetDescription().sAssetsFile.c_str() : "";
    m_pAmbientSounds = CreateLevelAmbientSounds(CGameDataXML::Get(), m_pGameLevel.get(), pAssets, nLevelKind);
}

void CMainGame::InitStatic()
{
    if (m_pClock)
        m_pClock->Reset();
    ResetWorldQueries();
    CCharacterMessage::ResetCharacterLists();
    CFxManager::Get().ResetForLevel();
    CKelvarCamera::ResetAll();
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        CKelvarCamera::SetNearFar(CKelvarCamera::GetFreeCamera(slot), 50.0f, 150000.0f);
        CKelvarCamera::SetNearFar(CKelvarCamera::GetTargetCamera(slot), 50.0f, 150000.0f);
    }
    ViewportReset();
    CLoopSounds::Create(ComputeLoopSoundGain);
    RenderTargetPool::CreateLevelPool(); // when missing
    CFxManager::Get().Init(this);
}

void CMainGame::LoadLevelScript()
{
    FreeLevelScript();
    // Beside the level file the load read, else beside the level kind's own path.
    const char* pLevel = m_pGameLevel && m_pGameLevel->GetLevelFile()[0] ? m_pGameLevel->GetLevelFile() : m_sLevelPath;
    char path[sizeof(m_sLevelPath)];
    if (!MakeLevelSidePath(path, sizeof(path), pLevel, ".zsc") || !PlatformFileExists(path))
        return; // the empty program
    auto pScript = std::make_unique<CScriptProgramData>();
    if (!pScript->LoadFile(path) || !pScript->Validate())
    {
        LogPrintf("Level script %s could not be read: the level runs without a script\n", path);
        return;
    }
    ScriptSetProgram(pScript->GetProgram());
    LogPrintf("Level script %s: %u objects, %u code words\n", path, ScriptGetProgram().m_nObjectCount,
              ScriptGetProgram().m_nCodeSize);
    m_pLevelScript = std::move(pScript);
}

void CMainGame::FreeLevelScript()
{
    if (!m_pLevelScript)
        return;
    ScriptSetProgram(nullptr);
    m_pLevelScript.reset();
}

void CMainGame::ScriptInitPass()
{
    ScriptNetReset();
    CreateLevelPendingWorldEvents();
    ClearWorldEventBufferCounts();
    ScriptInit();
    for (;;)
    {
        const bool bMore = ScriptInitNextObject();
        for (uint32_t i = 0; i < ScriptGetEventCount(); ++i)
            HandleWorldEvent(ScriptGetEvent(i));
        ScriptClearEvents();
        if (!bMore)
            break;
    }
}

void CMainGame::InitGame()
{
    if (CGameSession* pSession = CGameSession::Get())
        pSession->StartLevel();
    LogLoadingTime("avant PhysicWorld");
    if (m_pPhysics)
        m_pPhysics->BuildStaticLevel();
    LogLoadingTime("apres PhysicWorld");
    CFxManager::Get().CreateRain();
    CFxLightPool::Init(CFxLightPool::kLevelLights, CFxLightPool::kLevelShadowLights);
    LayRaidGroundObjects();
    // The host's physic props and obstacles stand as its state says, here and on the peers already in the
    // session (an obstacle stands and blocks paths once its state is applied).
    CPhysicInstance::SendAllNetworkStates();
}
