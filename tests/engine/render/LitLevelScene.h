#pragma once
// A lit level scene on a chosen render device, drawn through every pass of the frame: the sample crate
// standing on the menu level's walled floor (the world's polygons made into a mesh with a grey material),
// seen from above the near wall, with the main lights (dark until lit) and an ambient light of 0.15. Shared
// by the renderer's tests and benchmarks; the data folder is ROOKFIELD_TEST_DATA.
//
// Start makes the display and everything the passes use; Stop gives back every global it touched.
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/EngineExtensions/Rookfield/LitMaterials.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/frame/draw/SceneMeshDraws.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/SceneGpuDevice.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/world/WorldFile.h"
#include "platform/render/GpuDevice.h"
#include "tests/engine/render/SampleDataShaders.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace LitScene
{
namespace fs = std::filesystem;

// The crate's folder under the sample data folder.
inline constexpr const char* kCrateFolder = "ObjetCommun/Objects/Props/Crate/";

// The camera: right-handed as the world, depth 0..1; column-vector form, row-major storage. Drawing thread.
inline float g_aViewProjection[16];

inline void Multiply(const float* a, const float* b, float* pOut)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 4 + c];
            pOut[r * 4 + c] = s;
        }
}

// A camera at eye looking at at (the world's y up), the camera looking along its -z.
inline void LookAt(const float* eye, const float* at, float fFovY, float fAspect, float fNear, float fFar, float* pOut)
{
    auto normalise = [](float* v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    float z[3] = {eye[0] - at[0], eye[1] - at[1], eye[2] - at[2]};
    normalise(z);
    float x[3] = {z[2], 0.0f, -z[0]}; // up (0, 1, 0) x z
    normalise(x);
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const float view[16] = {x[0], x[1], x[2], -dot(x, eye), y[0], y[1], y[2], -dot(y, eye),
                            z[0], z[1], z[2], -dot(z, eye), 0, 0, 0, 1};
    const float h = 1.0f / std::tan(fFovY * 0.5f), q = fFar / (fNear - fFar);
    const float proj[16] = {h / fAspect, 0, 0, 0, 0, h, 0, 0, 0, 0, q, q * fNear, 0, 0, -1, 0};
    Multiply(proj, view, pOut);
}

// The rasterizer's projection source gives the row-vector form; the views stay the identity, so the
// renderer's view-projection is the camera's.
inline void CameraProjection(int32_t, int32_t, float* pOut)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut[c * 4 + r] = g_aViewProjection[r * 4 + c];
}
inline float Fov60(int32_t) { return 60.0f; }

// A 4 x 4 uncompressed 32-bit TGA of one colour.
inline void WriteTga(const fs::path& path, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> a(18, 0);
    a[2] = 2;
    a[12] = 4, a[14] = 4, a[16] = 32;
    for (int i = 0; i < 16; ++i)
        a.insert(a.end(), {b, g, r, 255});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
}

// The world's polygons as one sub-mesh of material "room": each polygon a fan, wound so that it faces the
// way its normal does (counter-clockwise seen from that side, as the world's polygons are).
inline bool WriteRoomMesh(const SWorldFileData& world, const fs::path& path)
{
    CMeshFileWriter w;
    const float c[3] = {0, 1.5f, 0}, e[3] = {11, 2.5f, 11};
    w.Header(c, 16.0f, e, 1);
    w.NodeNames({"room"}, {-1});
    w.BoneNames({"room"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.Materials({"room"});
    CMeshFileWriter::SSubMesh s;
    s.m_vExtents[0] = e[0], s.m_vExtents[1] = e[1], s.m_vExtents[2] = e[2];
    s.m_aElements = {{1, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}, {2, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {18, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}};
    s.m_aPalette = {0};
    auto put = [&s](float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        s.m_aVertexBytes.insert(s.m_aVertexBytes.end(), b, b + 4);
    };
    for (const SWorldFilePolygon& polygon : world.m_aPolygons)
    {
        const uint16_t first = uint16_t(s.m_nVertexCount);
        for (int32_t v : polygon.m_aVertices)
        {
            const SVec3& p = world.m_aVertices[size_t(v)].m_vPosition;
            // Position (x, y, z, 1), normal, texture coordinates and the pad the crate's layout has.
            for (float f : {p.x, p.y, p.z, 1.0f, polygon.m_vNormal.x, polygon.m_vNormal.y, polygon.m_vNormal.z,
                            p.x * 0.1f, p.z * 0.1f, 0.0f})
                put(f);
            ++s.m_nVertexCount;
        }
        const size_t n = polygon.m_aVertices.size();
        for (size_t k = 1; k + 1 < n; ++k)
        {
            const SVec3& p0 = world.m_aVertices[size_t(polygon.m_aVertices[0])].m_vPosition;
            const SVec3& p1 = world.m_aVertices[size_t(polygon.m_aVertices[k])].m_vPosition;
            const SVec3& p2 = world.m_aVertices[size_t(polygon.m_aVertices[k + 1])].m_vPosition;
            const bool bAlong = Dot(Cross(p1 - p0, p2 - p0), polygon.m_vNormal) > 0.0f;
            const uint16_t a = uint16_t(first + k), b = uint16_t(first + k + 1);
            s.m_aIndices.insert(s.m_aIndices.end(), {first, bAlong ? a : b, bAlong ? b : a});
        }
    }
    w.SubMesh(s);
    w.End();
    return w.Save(path.string().c_str());
}

class CLitLevelScene
{
public:
    int m_nWidth = 320, m_nHeight = 240;
    std::unique_ptr<CDisplay> m_pDisplay;
    LightsManager* m_pLights = nullptr;

    // The display on the device chosen (Gpu::e_DeviceOpenGL or Gpu::e_DeviceMemory) and the whole scene.
    // False with the reason when something cannot be made; Stop is still to be called.
    bool Start(uint32_t nDeviceChoice, std::string* pError)
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            return Fail(pError, "no data folder given (ROOKFIELD_TEST_DATA)");
        m_bStarted = true;
        Gpu::ResetDeviceTestHooks();
        if (!MorvaEngine::CreateMainArena(16u << 20) || !MorvaEngine::CreateFrameArena(1u << 20, 1) ||
            !MorvaEngine::CreateLevelArena(16u << 20))
            return Fail(pError, "arenas");
        m_nSavedChoice = Gpu::GetDeviceChoice();
        Gpu::SetDeviceChoice(nDeviceChoice);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = uint32_t(m_nWidth);
        p.m_Desc.m_nHeight = uint32_t(m_nHeight);
        const int32_t hr = m_pDisplay->Create(p);
        Gpu::SetDeviceChoice(m_nSavedChoice);
        if (hr != 0)
            return Fail(pError, "display: " + Gpu::LastDeviceChoiceReport().m_sFallbackReason);
        if (!CreateAllSamplerStates() || !CreateAllBlendStates() || !CreateAllDepthStencilStates() ||
            !CreateAllRasterizerStates())
            return Fail(pError, "state objects");
        ResetDeviceLayer();
        InitDeviceState();
        ViewportReset();
        static const SViewProjectionSource s_Source{&CameraProjection, &Fov60};
        SetViewProjectionSource(&s_Source);
        CKelvarRasterizer::Create(512, 51200);
        if (!DynamicGeometry::Create(256 * 1024, 1))
            return Fail(pError, "dynamic geometry");
        DrawList::EnableLock();
        SetMultiThreadedRendering(false);
        ResetFirstFrameDrawn();

        DestroyMaterialTable();
        MeshReleaseTable();
        if (!InitMaterialTable(64) || !InitNameDictionary(64, 4096) || !InitMeshTable(16, 4) ||
            !InitBitmapTable(128) || !InitTextureHandleTable(128) || !InitXmlParser())
            return Fail(pError, "asset tables");
        InitCpuMeshTable(16, 32);
        RegisterEngineSemanticsOnce();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        SetThreadedLoading(false);
        SetMeshFormatMode(0);
        SetTextureSearchMode(0);
        InstallMaterialLibrary();
        InstallWorldAndInterfaceEffects();
        InstallLitMaterialEffects();
        if (!CreateEffectLibraryPresets())
            return Fail(pError, "effect presets");
        SetEffectMatrixSources(&GetViewProjectionMatrix, &GetCameraPosition);
        ResetEffectEnvironment();
        ObjectListClear();
        // Lights are queued where view 0's sphere reaches.
        ClearViews();
        const float aCentre[3] = {0, 0, 0};
        SetViewSphere(0, aCentre, 1000.0f);

        // Render instances' mesh draws become the frame's draw commands, as in the game.
        m_pGpu = std::make_unique<CSceneGpuDevice>(m_pDisplay->m_pDevice, &m_MeshDraws);
        SetSceneGpu(m_pGpu.get());
        m_Dir = fs::temp_directory_path() / ("litscene_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
        m_sFolder = m_Dir.string() + "/";
        std::error_code ec;
        // The crate keeps its folder under the data folder: its mesh names its material by that folder.
        fs::create_directories(m_Dir / kCrateFolder, ec);
        fs::copy(fs::path(szData) / kCrateFolder, m_Dir / kCrateFolder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Fail(pError, "the crate's files: " + ec.message());
        SetMeshFolder(0, m_sFolder.c_str());
        SetMaterialFolder(0, m_sFolder.c_str());
        SetTextureFolder(0, m_sFolder.c_str());
        LoadSampleDataShaders();
        RenderTargetPool::CreateLevelPool();
        DynamicGeometry::BeginFrame();

        // The menu level's world and the crate.
        std::ifstream in(fs::path(szData) / "Raids/Lvl_Menu/save.gel", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SWorldFileData world;
        std::string sError;
        if (!ReadWorldFile(bytes.data(), bytes.size(), world, sError))
            return Fail(pError, "the menu world: " + sError);
        if (!WriteRoomMesh(world, m_Dir / "room.cmh"))
            return Fail(pError, "the room mesh");
        WriteTga(m_Dir / "room.tga", 160, 160, 160);
        std::ofstream(m_Dir / "room.mat") << "<material type=\"Diffuse\">\n"
                                             "  <texture semantic=\"DIFFUSEMAP\"><file>room.tga</file></texture>\n"
                                             "</material>\n";
        m_nFirstTextureBitmap = BitmapGetMaxId();
        m_nCrate = LoadMesh((std::string(kCrateFolder) + "crate.cmh").c_str());
        m_nRoom = LoadMesh("room.cmh");
        if (m_nCrate < 0 || m_nRoom < 0)
            return Fail(pError, "the meshes");

        // Looking down at the crate over the near wall; the far wall's top is below the frame's top rows.
        const float eye[3] = {0.0f, 6.0f, -13.0f}, at[3] = {0.0f, 0.5f, 0.0f};
        LookAt(eye, at, 1.0471976f, float(m_nWidth) / float(m_nHeight), 0.5f, 100.0f, g_aViewProjection);
        SetGBufferClearColour(true);
        SceneTargets::Init(100.0f);
        if (!SceneTargets::Create(false))
            return Fail(pError, "frame targets");
        m_pLights = LightsManager::GetInstance();
        m_pLights->CreateMainLights();
        UpdateEffectEnvironment([](SEffectEnvironment& e) {
            for (int i = 0; i < 3; ++i)
                e.m_aAmbientColour1[i] = e.m_aAmbientColour2[i] = 0.15f;
        });
        return true;
    }

    void Stop()
    {
        if (!m_bStarted)
            return;
        m_bStarted = false;
        ShadowRenderer::StaticDestroy();
        ClearGlobalSemantics(); // the shadow pass publishes its parameters there
        if (m_bShadows)
            ShadowRenderer::SetShadowQuality(m_nSavedShadowQuality);
        m_bShadows = false;
        m_fShadowExtent = 0.0f;
        SceneTargets::Release();
        RenderTargetPool::FreeLevelPool();
        LightsManager::DestroyInstance();
        m_pLights = nullptr;
        ObjectListClear();
        ClearViews();
        DynamicGeometry::EndFrame();
        ReleaseRegisteredShaders();
        for (int i = 0; i < kAssetFolderSlots; ++i)
        {
            SetMeshFolder(i, nullptr);
            SetMaterialFolder(i, nullptr);
            SetTextureFolder(i, nullptr);
            SetShaderFolder(i, nullptr);
        }
        if (m_nFirstTextureBitmap >= 0)
            for (int32_t h = BitmapGetMaxId() - 1; h >= m_nFirstTextureBitmap; --h)
                BitmapRelease(h);
        m_nFirstTextureBitmap = -1;
        MeshClearRecords();
        FreeCpuMeshTable();
        SetGBufferClearColour(false);
        ResetEffectEnvironment();
        SetEffectMatrixSources(nullptr, nullptr);
        ReleaseEffectLibraryPresets();
        SetSceneGpu(nullptr);
        m_pGpu.reset();
        SetMeshFormatMode(1);
        std::error_code ec;
        if (!m_Dir.empty())
            fs::remove_all(m_Dir, ec);
        DynamicGeometry::Release();
        CKelvarRasterizer::Destroy();
        SetViewProjectionSource(nullptr);
        ReleaseAllStateObjects();
        m_pDisplay.reset();
        Gpu::ResetDeviceTestHooks();
    }

    // Main light 0 shining along the direction (its weighted colour white), or dark for a zero direction.
    void SetSun(float x, float y, float z)
    {
        CMorvaBaseLight* pSun = LightsManager::GetEngineLight(m_pLights->GetMainLightId(0));
        if (!pSun)
            return;
        const float aDirection[4] = {x, y, z, 0.0f};
        std::memcpy(pSun->m_aDirection, aDirection, sizeof(aDirection));
        pSun->SetIntensity(x == 0.0f && y == 0.0f && z == 0.0f ? 0.0f : 2.0f);
    }

    // Main light 0 casts its shadow from here on, through a box of the given width around the world's
    // origin (the level's default box is far wider than the scene).
    void EnableSunShadow(float fExtent)
    {
        EnableShadow(m_pLights->GetMainLightId(0), 0)->m_fExtent = fExtent;
        m_fShadowExtent = fExtent;
    }

    // The engine light casts its shadow from here on, through the shadow map of the slot (0 the directional
    // map, 1 and 2 the point and spot map). Its record.
    LightsManagerLight* EnableShadow(int32_t nLightId, int32_t nSlot)
    {
        if (!m_bShadows)
        {
            m_nSavedShadowQuality = ShadowRenderer::GetShadowQuality();
            ShadowRenderer::SetShadowQuality(0); // the smallest maps, 1600 and 512 texels a side
            ShadowRenderer::CreateFullScreenShadowTarget();
            m_bShadows = true;
        }
        LightsManagerLight* pRecord = m_pLights->GetLight(nLightId);
        ShadowRenderer::AssignShadowMap(pRecord, nSlot);
        pRecord->SetLight(LightsManager::GetEngineLight(nLightId));
        pRecord->m_bAlwaysUpdate = 1;
        return pRecord;
    }

    // A white engine light of the kind (3 point, 5 spot shining down) at the position; its engine light id.
    static int32_t AddLight(int32_t nKind, const float* pPosition3, float fRange, float fConeAngle = 1.2f)
    {
        auto* p = new CMorvaBaseLight;
        p->m_nKind = nKind;
        p->SetIntensity(2.0f);
        p->m_fRange = fRange;
        std::memcpy(p->m_aPosition, pPosition3, 3 * sizeof(float));
        p->m_aPosition[3] = 1.0f;
        const float aWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(p->m_aColour, aWhite, sizeof(aWhite));
        p->m_aDirection[1] = -1.0f;
        p->m_fConeAngle = fConeAngle;
        p->m_nId = ObjectListAdd(p, 0);
        return p->m_nId;
    }

    // The crate (a 2-unit box) standing at the middle of the floor and the room submitted, the lights queued,
    // the frame handed off, drawn and presented; the presented frame (RGBA bytes).
    const std::vector<uint32_t>& DrawFrame()
    {
        if (m_bShadows)
            UpdateShadowViews();
        static const float s_aCrate[12] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0};
        static const float s_aRoom[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (auto [pItem, nMesh, pWorld] :
             {std::tuple{&m_Crate, m_nCrate, s_aCrate}, std::tuple{&m_Room, m_nRoom, s_aRoom}})
        {
            if (pItem == &m_Crate && !m_bSubmitCrate)
                continue;
            RenderItem::Init(pItem);
            pItem->m_nInstanceId = -1;
            pItem->m_nMesh = nMesh;
            pItem->m_pBoneMatrices = pWorld;
            pItem->m_nBoneMatrixCount = 1;
            // Without a render instance the item carries its material's texture itself.
            if (const void* pTexture =
                    GetMaterialListSemanticValue(GameSemantic(e_GameDiffuseMap), MeshGetSubMeshMaterial(nMesh, 0)))
                SetSemanticValue(GameSemantic(e_GameDiffuseMap), pItem, pTexture);
            RenderItem::SSubmit q;
            q.m_pItem = pItem;
            q.m_fBoundsRadius = 20.0f;
            // In every view: the camera's and the lights' (their shadow casters), but the lights' views the
            // crate's render instance, when it has one, masks out.
            q.m_nViewMask = pItem == &m_Crate && m_pCrateInstance ? m_pCrateInstance->ApplyLightMask(~0u) : ~0u;
            RenderItem::Submit(q);
        }
        if (m_fnSubmitMore)
            m_fnSubmitMore();
        LightVolumes::BeginFrame(m_pLights);
        LightVolumes::QueueLightVolumes(m_pLights);
        // The single-threaded hand-off, as the game's: the views and their projections are taken here.
        const SRenderSnapshot frame = SnapshotRenderFrame();
        DynamicGeometry::EndFrame();
        MainSceneFlush(frame);
        // The next frame starts empty: its lists, its geometry ring and its arena.
        DrawList::Get()->NextFrame();
        MorvaEngine::GetFrameArena()->Reset();
        DynamicGeometry::BeginFrame();
        m_pDisplay->Present();
        return m_pDisplay->m_pSwapChain->GetFrameImage();
    }

    // The render instance whose light mask the crate's draws follow (null: none, drawn in every view).
    const CMorvaInstance* m_pCrateInstance = nullptr;
    // False: the frame submits the room only (a test draws the crate its own way).
    bool m_bSubmitCrate = true;
    // Run after the scene's own submissions, before the frame is drawn (null: nothing).
    std::function<void()> m_fnSubmitMore;
    // The sample crate's mesh (a 2-unit box about its origin, on one bone, with a collision node).
    MeshHandle GetCrateMesh() const { return m_nCrate; }

    // The pixel a world point projects to.
    std::array<int, 2> Project(float x, float y, float z) const
    {
        const float* m = g_aViewProjection;
        const float p[4] = {x, y, z, 1.0f};
        float c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3] * p[3];
        return {int((c[0] / c[3] * 0.5f + 0.5f) * float(m_nWidth)), int((0.5f - c[1] / c[3] * 0.5f) * float(m_nHeight))};
    }

private:
    // The game update's shadow views and the hand-off's snapshot; the sun, when it casts its shadow, placed
    // so that its shadow box is centred on the world's origin (the box's eye sits 50 units along the
    // camera's view from the light).
    void UpdateShadowViews()
    {
        const float aBack[3] = {0.0f, 5.5f / std::sqrt(5.5f * 5.5f + 13.0f * 13.0f),
                                -13.0f / std::sqrt(5.5f * 5.5f + 13.0f * 13.0f)};
        float aCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        aCamera[2] = aBack[0], aCamera[6] = aBack[1], aCamera[10] = aBack[2];
        CMorvaBaseLight* pSun = LightsManager::GetEngineLight(m_pLights->GetMainLightId(0));
        if (m_fShadowExtent > 0.0f && pSun)
        {
            for (int i = 0; i < 3; ++i)
                pSun->m_aPosition[i] = -100.0f * pSun->m_aDirection[i] + 50.0f * aBack[i];
            pSun->m_aPosition[3] = 1.0f;
        }
        ShadowRenderer::UpdateShadowViewsForFrame(aCamera, INT32_MAX);
        m_pLights->SnapshotShadowLights();
    }

    static bool Fail(std::string* pError, const std::string& sWhy)
    {
        if (pError)
            *pError = sWhy;
        return false;
    }

    bool m_bStarted = false;
    bool m_bShadows = false;      // some light casts its shadow
    float m_fShadowExtent = 0.0f; // 0: the sun casts no shadow
    int32_t m_nSavedShadowQuality = 1;
    uint32_t m_nSavedChoice = 0;
    fs::path m_Dir;
    std::string m_sFolder;
    CSceneMeshDraws m_MeshDraws;
    std::unique_ptr<CSceneGpuDevice> m_pGpu;
    int32_t m_nFirstTextureBitmap = -1;
    MeshHandle m_nCrate = -1, m_nRoom = -1;
    RenderItem m_Crate, m_Room;
};

} // namespace LitScene
