#include "engine/render/frame/handoff/RendererSetup.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/views/CameraEnvironment.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"
#include "engine/render/EngineExtensions/Rookfield/LitMaterials.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/frame/draw/SceneMeshDraws.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/lights/StaticLightLamps.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/assets/SceneGpuDevice.h"
#include "engine/scene/texture/ResourceTextureUpload.h"
#include "engine/scene/material/Semantic.h"
#include "platform/process/CallTrace.h"

#include <memory>

namespace
{
// The rasterizer's batch list at start-up.
constexpr int32_t kBatchRecords = 512;
constexpr int32_t kBatchDataBytes = 51200;
// One draw-callback entry per slot of the level world's instance table.
constexpr int32_t kLevelInstanceSlots = 4096;
constexpr int32_t kFrameLightLimit = 10; // light records the game update refreshes in a frame

// Main thread.
bool s_bRegistered = false;    // the process-wide registrations have run
// The scene's device seam on the display's device. Kept for the rest of the process once made (views and
// buffers it made may be released after the renderer's shutdown); replaced when a new display's device
// takes over.
CSceneGpuDevice* s_pSceneDevice = nullptr;
CSceneMeshDraws s_SceneDraws; // the scene device's draw sink: its mesh draws go to the draw lists
// The process's sprite batch (the loading screens draw with it on the loader thread while the main thread
// loads); made at start-up, gone at shutdown.
std::unique_ptr<CSpriteBatch> s_pSpriteBatch;
bool s_bLevelOpen = false;     // a level's render state exists
bool s_bLevelObjects = false;  // its render item and frame targets exist (until the close releases them)
std::unique_ptr<RenderItem> s_pLevelRenderItem; // the level's render item

// The semantics, the material lookup and the effect families are process-wide tables: registered once.
void RegisterRendererTables()
{
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    GetGameSemanticList()->RegisterAll();
    RegisterEffectShaders();
    InstallMaterialLibrary();
    InstallWorldAndInterfaceEffects();
    InstallLitMaterialEffects();
}
// Textures, mesh buffers and shaders that the scene loads from now on are the display's device objects, so
// that binding them reaches the device.
void InstallSceneDevice()
{
    const CDisplay* pDisplay = GetDisplay();
    if (!pDisplay || !pDisplay->m_pDevice || (s_pSceneDevice && s_pSceneDevice->GetDevice() == pDisplay->m_pDevice))
        return;
    CSceneGpuDevice* pOld = s_pSceneDevice;
    s_pSceneDevice = new CSceneGpuDevice(pDisplay->m_pDevice, &s_SceneDraws);
    SetSceneGpu(s_pSceneDevice);
    delete pOld;
}
} // namespace

bool InitRendererServices(int32_t nShadowQuality)
{
    RegisterRendererTables();
    InstallSceneDevice();
    // The resource banks' textures and font pages loaded from now on (and the debug menu's texture) become
    // device textures that the 2D draws bind by their handles.
    InstallResourceTextureUploader();
    // The sprite batch's 2D effect draws the "2DShader" chain, the frame's text and the fog map's quads.
    InstallSpriteBatchEffects();
    bool bOk = true;
    if (!CreateEffectLibraryPresets())
    {
        LogPrintf("Effect presets could not be created: no render device\n");
        bOk = false;
    }
    SetEffectMatrixSources(&GetViewProjectionMatrix, &GetCameraPosition);
    if (!CKelvarRasterizer::Create(kBatchRecords, kBatchDataBytes))
    {
        LogPrintf("The rasterizer's view state could not be made\n");
        bOk = false;
    }
    InstallCameraEnvironment();
    if (!GetSpriteBatch())
        s_pSpriteBatch = std::make_unique<CSpriteBatch>();
    if (CreateDefaultTexture() < 0 || CreatePlainTexture() < 0)
        bOk = false; // logged by the texture code
    ShadowRenderer::SetShadowQuality(nShadowQuality);
    FrameStopwatchReset();
    if (!GetDebugMenu().CreateTexture())
        LogPrintf("The debug menu's texture could not be made\n");
    return bOk;
}

void UpdateLevelShadowViews()
{
    if (!s_bLevelOpen)
        return;
    // Slot 0's view as the camera keeps it (row vectors): its third column is the camera's backward axis.
    ShadowRenderer::UpdateShadowViewsForFrame(CameraMath::GetSlotViews()[0].m_aView, kFrameLightLimit);
}

void PrepareRendererHandOff()
{
    if (!s_bLevelOpen || !LightsManager::HasInstance())
        return;
    LightsManager* pLights = LightsManager::GetInstance();
    // The static lights that this frame's light records name shine as point lights of the lighting pass.
    StaticLightLamps::Update();
    pLights->SnapshotShadowLights();
    pLights->Update();
    LightVolumes::BeginFrame(pLights);
    LightVolumes::QueueLightVolumes(pLights);
}

void OpenLevelRenderer(const char* szDataFolder)
{
    TraceCall("OpenLevelRenderer");
    CloseLevelRenderer(); // a load without a close replaces the earlier state
    s_bLevelOpen = true;
    s_bLevelObjects = true;
    RenderTargetPool* pPool = RenderTargetPool::CreateLevelPool(); // kept when one exists
    if (!InitInstanceDrawCallbackTable(kLevelInstanceSlots))
        LogPrintf("The level's instance draw callbacks could not be sized\n");
    // The deferred pass set-up: the main lights (main light 0 with the directional shadow map), the frame
    // targets handed to the lights manager, the directional light's full-screen mask target.
    LightsManager::GetInstance()->Init();
    SceneTargets::Init(GetLuminositySetting());
    if (!SceneTargets::Create(false))
        LogPrintf("Some frame targets are missing: the deferred passes are skipped\n");
    ShadowRenderer::CreateFullScreenShadowTarget();
    // Without its volume texture the fog map still keeps its targets and samples; the fog volumes decline.
    if (!VolumeFogMap::Create(pPool, szDataFolder ? szDataFolder : ""))
        LogPrintf("The volume fog map could not be made\n");
    s_pLevelRenderItem = std::make_unique<RenderItem>();
    RenderItem::Init(s_pLevelRenderItem.get());
}

bool LoadLevelRenderer(const char* szLevelPath, const char* szDataFolder)
{
    if (!s_bLevelOpen)
        OpenLevelRenderer(szDataFolder);
    CloseLevelLightSystem(); // a second load replaces the earlier light system
    CKelvarLightSystem* pLights = LoadLevelLightSystem(szLevelPath ? szLevelPath : "");
    if (!pLights)
    {
        LogPrintf("The level's light system could not be made\n");
        return false;
    }
    if (pLights->GetLightCount() == 0)
        LogPrintf("No static lights for level \"%s\": the level is lit by its dynamic lights only\n",
                  szLevelPath ? szLevelPath : "");
    else
        StaticLightLamps::Create();
    return true;
}

const RenderItem* GetLevelRenderItem()
{
    return s_pLevelRenderItem.get();
}

void DetachLevelRenderTargets()
{
    if (!s_bLevelOpen)
        return;
    SetDefaultRenderTarget();
    for (int i = 1; i < 8; ++i)
        SetRenderTarget(nullptr, i);
    SetDepthTarget(nullptr);
    ApplyRenderTargets();
    ResetTextureBindings(false);
    ApplyTextures();
}

void ReleaseLevelRenderObjects()
{
    if (!s_bLevelObjects)
        return;
    TraceCall("ReleaseLevelRenderObjects");
    s_bLevelObjects = false;
    CLevelRenderList::Destroy();
    s_pLevelRenderItem.reset();
    SceneTargets::Release();
}

void CloseLevelRenderer()
{
    if (!s_bLevelOpen)
        return;
    TraceCall("CloseLevelRenderer");
    ReleaseLevelRenderObjects();
    s_bLevelOpen = false;
    // The fog map goes back before the pool that holds its targets is freed.
    VolumeFogMap::Destroy();
    StaticLightLamps::Release();
    CloseLevelLightSystem();
    LightsManager::DestroyInstance();
    ShadowRenderer::StaticDestroy();
    // The shadow parameters published as global semantics live in the level arena, which goes with the
    // level (or with the next start of the engine modules).
    ClearGlobalSemantics();
    RenderTargetPool::FreeLevelPool();
    FreeInstanceDrawCallbackTable();
}

bool IsLevelRendererOpen()
{
    return s_bLevelOpen;
}

SceneFlushFunction GetLevelSceneFlush()
{
    return s_bLevelObjects ? &MainSceneFlush : nullptr;
}

void ShutdownRendererServices()
{
    CloseLevelRenderer();
    // The dynamic buffers and the draw lists belong to the display's device: they go before it.
    DynamicGeometry::Release();
    s_pSpriteBatch.reset();
    GetDebugMenu().DestroyTexture();
    ReleaseEffectLibraryPresets();
    // The shaders' records live in the main arena, which the engine's shutdown gives back: their device
    // objects are released first, and the handles emptied so that a later start loads them again. A water
    // effect that failed to bind this run's shaders tries the next run's again.
    ReleaseRegisteredShaders();
    ClearWaterEffectFailure();
    CKelvarRasterizer::Destroy();
    // The banks' textures went before (the shell unloads them): none is made on this device any more.
    RemoveResourceTextureUploader();
}
