// The game update of the main game object: CMainGame::Update once a frame in states 0, 1 and 3, and the
// passes of the level's update in their fixed order.
#include "app/MainGame.h"
#include "app/frame/FrameServices.h"
#include "app/frame/HintCycle.h"

#include "game/data/config/GameConfig.h"
#include "app/level/AmbientSounds.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/session/LevelStartState.h"
#include "app/debug/CheatKeys.h"
#include "app/debug/DebugAnimViewer.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/sound/DialoguePlayer.h"
#include "game/entities/hits/HitQueue.h"
#include "game/levels/level/GameLevel.h"
#include "app/frame/WorldEventDispatch.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/DebugText.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/lights/DynamicLightList.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/passes/TextureRequests.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/render/frame/views/ViewCameras.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/services/CampManager.h"
#include "game/entities/sound/AmbientMusic.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/fx/FxManager.h"
#include "game/fx/water/FxRain.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/levels/objects/defences/BoomerangManager.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/items/PlacedObjects.h"
#include "game/levels/level/CollisionDebugDraw.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/menus/MenuList.h"
#include "app/menus/CampScreensShell.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "net/object/NetworkChannels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLevelStartFadeAt = 0.2f;   // seconds of script time
constexpr float kTimedManagersAt = 2.0f;   // seconds of script time before the managers' timed steps
// The world's instances in the order of its active list. A step may take its own instance off the list:
// the next one is read before it.
template <typename Step>
void ForEachWorldInstance(Step step)
{
    if (!g_pKelvarWorld)
        return;
    for (CKelvarInstance* pInstance = g_pKelvarWorld->m_pActiveList; pInstance;)
    {
        CKelvarInstance* pNext = pInstance->m_pNextActive;
        step(*pInstance);
        pInstance = pNext;
    }
}

// The world instances that are game objects and not players (the player characters are no world
// instances of their own here: they take their steps through the players' passes).
template <typename Step>
void ForEachGameObject(Step step)
{
    ForEachWorldInstance([&step](CKelvarInstance& instance) {
        if (CInstance_Game* pGame = GetGamePartOf(&instance))
            step(*pGame);
    });
}

constexpr uint8_t kTickFlags = e_FramePaused | e_FrameScriptStallPause | e_FrameScriptStall;
} // namespace

void CMainGame::Update()
{
    // 1: effects, the top menu, the debug-text and texture-request counters.
    CFxManager::Get().SetFrameTime(m_pClock->m_fFrameTime, (m_nFrameFlags.load() & e_FramePaused) != 0);
    CEIHM_MenuList* pMenus = GetMenuList();
    ResetDebugTextCounters();
    ResetTextureRequestCounters();
    // 2: the level editor's start of frame, before and after the game-state update.
    if (m_pLevelEditor)
        m_pLevelEditor->BeginFrame();
    // 3: the level's update, or in its place the animation viewer's frame (update mode 1).
    if (m_nUpdateMode == 0)
        UpdateGame();
    else if (m_nUpdateMode == 1)
        GetAnimViewer().Frame(m_pClock->m_fFrameTime);
    if (m_pLevelEditor)
        m_pLevelEditor->BeginFrame();
    // 4: the level object: the navigation mesh, then the grid's cells; with the level editor, its frame
    // while it is active (Backspace) and its HUD, the grid being the editor's.
    if (m_pLevelEditor)
    {
        const bool bActive = GetDebugKeyState().bLevelEditorActive;
        if (bActive)
            m_pLevelEditor->Update(m_pClock->m_fFrameTime);
        if (m_pGameLevel)
            m_pGameLevel->Update(m_pClock->m_fFrameTime);
        m_pLevelEditor->DrawHud(bActive);
    }
    else
    {
        if (m_pGameLevel)
        {
            m_pGameLevel->Update(m_pClock->m_fFrameTime);
            m_pGameLevel->RefreshGrid();
        }
    }
    // 5: every job queued by the passes has run.
    if (g_pJobManager)
    {
        g_pJobManager->WaitAll();
        g_pJobManager->PrintJobCounts();
    }
    // 6: the menus: their update (not over a video), then their drawing and the pointer over them. Only
    // the top layer of the stack takes its update, so a press is taken by one screen only; every stacked
    // screen draws.
    if (pMenus)
    {
        if (m_nState.load() != IMainGameValues::e_StateVideoOver)
            pMenus->Update(m_pClock->m_fFrameTime);
        // The texts' inline key prompts name the keys as the controls now hold them.
        CMenuControls_KeyboardConfig::RefreshKeyPrompts();
        // The hint texts of the current stage over a level in play that no blocking screen covers.
        if (m_nState.load() == IMainGameValues::e_StatePlay && IsLevelLoaded() && m_nLevelKind != 0 &&
            !IsSessionReady())
            StepAndDrawHint(m_pClock->m_fFrameTime);
        else
            ClearLastDrawnHint();
        pMenus->Draw();
        if (CScreenOverlay* pOverlay = CScreenOverlay::Get())
            pOverlay->DrawPointer();
    }
    // 7: the world's debug overlays (the collision volumes' value from the debug menu while a level is
    // open), the on-screen debug text once a frame has been counted, the end of the debug menu's frame.
    if (IsLevelLoaded())
        PublishCollisionVolumeDebug();
    DrawWorldDebugOverlays();
    if (m_pClock->m_nFrameCounter > 1)
        GetDebugMenu().Draw();
    GetDebugMenu().ResetFrameState();
    // 8: the screen log.
    const uint8_t flags = m_nFrameFlags.load();
    ScreenLogReset(!((flags & e_FrameDebugPause) && !(flags & e_FrameSingleStep)));
}

void CMainGame::UpdateGame()
{
    const float dt = m_pClock->m_fFrameTime;
    const bool bPaused = (m_nFrameFlags.load() & e_FramePaused) != 0;
    const float unpausedDt = bPaused ? 0.0f : dt;

    // 1: the frame's begin: clocks, views, cameras, network. The renderer's frame was begun at the end of
    // the previous hand-off (BeginRenderFrame with the frame counted, which also resets the rasterizer's
    // batch list), while the rendering thread was idle: the dynamic buffer it maps cannot be taken here.
    CCharacterMessage::SwapFrameLists();
    SetAnimEngineTime(m_pClock->m_fGameTime);
    if (CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get())
        pRasterizer->SelectGameView(0); // the default view until the camera views are built
    ClearDynamicInstances();
    // The camera slots step with the frame time, then hand their placements to the rasterizer's views.
    CKelvarCamera::UpdateAll(dt);
    SetupRasterizerViews();
    StepFrameServices(e_FrameServicesUpdateBegin, dt); // app/frame/FrameServices.h
    CFxManager::Get().SetGamePaused(bPaused);
    CInstance_Game::SetGamePaused(bPaused);
    // 2: a camp save asked for by the level load.
    if (m_bCampSaveRequest)
    {
        CSaveXMLManagerPC::Get().RequestSaveBase();
        m_bCampSaveRequest = false;
    }
    // 3: the physics step started in the previous frame.
    if (m_pPhysics)
        m_pPhysics->WaitStep();
    // 4: the rain's jobs, then players, the game session, cameras.
    CFxRain::Prepare(CFxRain::Get());
    UpdatePlayers();
    CHudProgressGauge::UpdatePool(dt);
    CGameSession* pSession = CGameSession::Get();
    if (pSession)
        pSession->Update(dt);
    if (CBulletNetworkManager* pBullets = CBulletNetworkManager::Get())
        pBullets->Update(dt);
    m_pClock->MessageStep();
    if (m_pCameraRig && m_nLevelKind != 0)
        m_pCameraRig->Update();
    // 5: the frame's views, once the cameras have moved: the renderer's view table with this frame's
    // camera views, the camera slots' views, and the shadow views that each lit light record of the
    // lights manager takes from them (shadow views from view 10 on).
    BuildSceneViews();
    // 6: the players' second pass, after the cameras.
    CGameSession::ForEachPlayer([](CPersonnage& player) { player.LateUpdate(); });
    // 7: dynamic instances and lights, the world instances' passes.
    CollectDynamicInstances();
    GetGameEventRing().Tick(unpausedDt);
    ForEachWorldInstance([](CKelvarInstance& instance) { instance.UpdateSlot(CKelvarInstance::e_UpdateSlot_Lights, 0); });
    UpdateWorldInstances();
    // The visibility of the objects lit by their static lights, once built: a seen one takes its light record.
    ForEachGameObject([](CInstance_Game& object) { object.UpdateVisibility(); });
    if (m_nUpdateMode != 1)
        ForEachGameObject([](CInstance_Game& object) { object.UpdateSlot(CKelvarInstance::e_UpdateSlot_Skeleton, CKelvarInstance::e_SkeletonPhase_Submit); });
    // 8: end of the instances' frame; the renderer asks the level's instances not drawn yet.
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
        pTable->FrameStep();
    ForEachWorldInstance([](CKelvarInstance& instance) { instance.UpdateSlot(CKelvarInstance::e_UpdateSlot_Overlays, 0); });
    CGameSession::ForEachPlayer([](CPersonnage& player) { player.UpdateInstance(); });
    if (m_nUpdateMode != 1)
        SubmitSceneDraws();
    CCharacterMessage::EndFrame();
    // 9: the level script in step with the peers.
    if (!m_pScriptTickPort && !m_pScriptMachinePort)
        m_pScriptMachinePort = std::make_unique<CScriptMachineTickPort>(HandleWorldEvent);
    IScriptTickPort& port = m_pScriptTickPort ? *m_pScriptTickPort : *m_pScriptMachinePort;
    m_ScriptTick.nFrameFlags = m_nFrameFlags.load();
    ScriptTickSync(port, m_ScriptTick, dt);
    const uint8_t tickFlags = m_ScriptTick.nFrameFlags & static_cast<uint8_t>(e_FrameScriptStallPause | e_FrameScriptStall);
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~(e_FrameScriptStallPause | e_FrameScriptStall)));
    m_nFrameFlags.fetch_or(tickFlags);
    (void)kTickFlags;
    // 10: world items and managers once the script has run 2 s; dialogue and music.
    CWorldItemManager* pItems = CWorldItemManager::Get();
    CBoomerangManager* pBoomerangs = CBoomerangManager::Get();
    if (!bPaused && m_ScriptTick.fScriptTime >= kTimedManagersAt)
    {
        if (pItems)
            pItems->Update(dt);
        if (pBoomerangs)
            pBoomerangs->TimedUpdate(dt);
    }
    if (pItems)
        pItems->Draw();
    if (pBoomerangs)
        pBoomerangs->Update(dt);
    if (pSession && !bPaused)
        pSession->UpdateCamera(dt);
    if (pSession)
        pSession->GetAmbientMusic().Update(dt);
    if (CScreenOverlay* pOverlay = CScreenOverlay::Get();
        pOverlay && (m_nState.load() != IMainGameValues::e_StateMenu || (pSession && pSession->GetSessionMode() == 1)))
        pOverlay->Update(dt);
    PlacedObjectsFrameStep();
    CFireWaterGenerator::UpdateRain();
    if (CDialoguePlayer* pDialogue = CDialoguePlayer::Get())
        pDialogue->Update(dt);
    // 11: the level-start fade.
    UpdateLevelStartFade();
    // 12: end-of-frame entity steps (the frame's hits go to the peers), the join retry.
    if (CHitEventQueue* pHits = CHitEventQueue::Get())
        pHits->SendAll();
    RetryJoin(unpausedDt);
    ScreenPrintf("Seed: %d", static_cast<int>(m_nRandSeed));
    // 13: effects, ambient sounds, the camp and its objectives over the game.
    CFxManager::Get().Update();
    if (m_pAmbientSounds)
        m_pAmbientSounds->Update(dt);
    if (CCampManager* pCamp = CCampManager::Get())
        if (m_nState.load() != IMainGameValues::e_StateMenu || (pSession && pSession->GetSessionMode() == 1))
        {
            pCamp->Update(dt);
        }
    if (CEIHM_MenuList* pMenus = GetMenuList())
        KeepCampObjectivesShown(*this, *pMenus);
    // 14: the session's world record, then the next physics step, twice the unpaused frame time.
    if (m_pPhysics)
    {
        if (pSession)
        {
            m_pPhysics->SetWorldRecord(pSession->GetWorldRecord());
        }
        m_pPhysics->StartStep(2.0f * unpausedDt);
    }
    // 15: the sound listeners follow the cameras.
    UpdateSoundListeners(dt);
}

void CMainGame::UpdatePlayers()
{
    // The players run for play only while playing unpaused.
    const bool bSimulate = !(m_nFrameFlags.load() & e_FramePaused) && m_nState.load() == IMainGameValues::e_StatePlay;
    CGameSession::ForEachPlayer([bSimulate](CPersonnage& player) { player.Update(bSimulate); });
}

void CMainGame::CollectDynamicInstances()
{
    // The four views' camera positions: the debug camera's for the slot it stands in for.
    ClearViewCameras();
    SDebugCamera& debug = CKelvarCamera::GetDebugCamera();
    for (int32_t slot = 0; slot < CKelvarCamera::kSlotCount; ++slot)
    {
        float position[3] = {};
        CKelvarCamera* pDebug = debug.m_nSlot == slot ? debug.Chosen() : nullptr;
        if (pDebug)
            pDebug->GetCameraPosition(position);
        else
            CKelvarCamera::GetPosition(slot, position);
        FlagViewCamera(slot, position);
    }
    // The world's moving instances that the queries test this frame.
    if (g_pKelvarWorld)
        GatherDynamicInstances(*g_pKelvarWorld);
    // The dynamic light list: the moving skinned instances with a light value of their own.
    ClearDynamicLights();
    bool bFull = false;
    ForEachWorldInstance([&bFull](CKelvarInstance& instance) {
        if (bFull || instance.GetKind() != e_InstanceKind_Skinned || !(instance.m_nFlags & e_InstanceFlag_Dynamic))
            return;
        const CInstance_Game* pGame = GetGamePartOf(&instance);
        if (pGame && pGame->HasDynamicLight() && !AddDynamicLight(&instance))
            bFull = true;
    });
}

void CMainGame::UpdateEntityLayer()
{
    // The time-stamped events that are due, the active entities, the owner table's reliable sends and
    // the dispatcher; then the local loopback of this peer's own packets (the network tick writes them).
    if (CTimedEntityEvents* pTimed = CTimedEntityEvents::Get())
        pTimed->Update();
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->UpdateAll();
    if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
        pOwner->Update();
    if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
        pDispatcher->Update(false);
    CEntity_NetworkUnreliable::Get().DrawDebug();
    CEntityLoopback::Get().Update();
}

void CMainGame::UpdateWorldInstances()
{
    const bool bPaused = (m_nFrameFlags.load() & e_FramePaused) != 0;
    if (!bPaused)
    {
        ForEachWorldInstance([](CKelvarInstance& instance) { instance.UpdateSlot(CKelvarInstance::e_UpdateSlot_Playback, 0); });
        UpdateEntityLayer();
    }
    ForEachGameObject([bPaused](CInstance_Game& object) {
        object.UpdateSlot(CKelvarInstance::e_UpdateSlot_Skeleton, CKelvarInstance::e_SkeletonPhase_Build);
        if (!bPaused)
            object.UpdateSlot(CKelvarInstance::e_UpdateSlot_Unpaused, 0);
    });
}

void CMainGame::UpdateLevelStartFade()
{
    if (m_nState.load() == IMainGameValues::e_StateMenu && m_bSessionFlag)
        return;
    if (m_bLevelStartFadeDone)
        return;
    if (m_ScriptTick.fScriptTime >= kLevelStartFadeAt)
    {
        FadeFromColor(m_nLevelKind != 0 ? 2.0f : 1.0f, 0x000000);
        m_bLevelStartFadeDone = true;
    }
    else
    {
        DrawBlackScreen();
        SetBlackScreenTime(0.1f);
    }
}

void CMainGame::UpdateSoundListeners(float fSeconds)
{
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && !pConfig->m_nSoundOn)
        return;
    if (fSeconds < 0.0f)
        fSeconds = m_pClock->m_fFrameTime;
    // One listener per camera slot whose view is shown: the slot's camera while the game initialises (or
    // without a game camera), else the game camera rig. A value that is not a number is reported and the
    // placement still handed on; a slot whose view is not shown has no listener.
    for (int32_t slot = 0; slot < CKelvarCamera::kSlotCount; ++slot)
    {
        SSoundListener* pListener = m_pSoundManager ? m_pSoundManager->GetListener(slot) : nullptr;
        if (!ViewportIsActive(slot))
        {
            if (pListener)
                pListener->m_bPresentNext = false;
            continue;
        }
        float listener[12]; // right, up and forward rows, then the position
        if (m_pCameraRig && !m_bInitialising)
        {
            m_pCameraRig->GetListener(listener);
        }
        else
        {
            CKelvarCamera::GetCameraMatrix(slot, listener);
            CKelvarCamera::GetPosition(slot, listener + 9);
        }
        for (float v : listener)
            if (std::isnan(v))
            {
                LogPrintf("Listener matrix variable is NaN, a sound crash may occur !\n");
                ScreenPrintf("Listener matrix variable is NaN, a sound crash may occur !");
                break;
            }
        if (!pListener)
            continue;
        std::copy_n(listener + 9, 3, pListener->m_vPosition);
        pListener->m_bPresentNext = true;
        m_pSoundManager->SetListenerOrientation(slot, listener);
    }
    if (m_nFrameFlags.load() & e_FramePaused)
        return;
    if (CSound* pLevelSounds = CSound::GetLevelSounds())
        pLevelSounds->Flush();
    if (m_pSoundManager)
        m_pSoundManager->Update(fSeconds);
}
