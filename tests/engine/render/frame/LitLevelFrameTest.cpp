// A lit level frame on the OpenGL device: the sample crate standing on the menu level's walled floor (the
// world's polygons made into a mesh), lit by main light 0 from above, through every pass of the frame, the
// presented frame read back.
//
// The OpenGL device runs headless (EGL surfaceless, llvmpipe without a GPU). Where no context can be made
// the test fails with the reason; set ROOKFIELD_SKIP_GL_TESTS=1 to skip it instead on such a machine.
#include "tests/engine/render/FrameFixture.h"
#include "tests/engine/render/SampleDataShaders.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/EngineExtensions/Rookfield/LitMaterials.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/FramePasses.h"
#include "engine/render/frame/RenderItem.h"
#include "engine/render/frame/RenderTargetPool.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/SceneGpuDevice.h"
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

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;

// The camera: right-handed as the world, depth 0..1; column-vector form, row-major storage.
struct SCamera
{
    float m_aViewProjection[16];
};
SCamera s_Camera;

void Multiply(const float* a, const float* b, float* pOut)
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

void LookAt(const float* eye, const float* at, float fFovY, float fAspect, float fNear, float fFar, float* pOut)
{
    auto normalise = [](float* v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    // Right-handed, as the world: the camera looks along its -z.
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
void CameraProjection(int32_t, int32_t, float* pOut)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut[c * 4 + r] = s_Camera.m_aViewProjection[r * 4 + c];
}
float Fov60(int32_t) { return 60.0f; }

// The pixel a world point projects to.
std::array<int, 2> Project(float x, float y, float z)
{
    const float* m = s_Camera.m_aViewProjection;
    const float p[4] = {x, y, z, 1.0f};
    float c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3] * p[3];
    return {int((c[0] / c[3] * 0.5f + 0.5f) * kWidth), int((0.5f - c[1] / c[3] * 0.5f) * kHeight)};
}

// "<why>" when the OpenGL device cannot be made here, "" when it can.
std::string GlUnavailableReason()
{
    const uint32_t saved = Gpu::GetDeviceChoice();
    Gpu::SetDeviceChoice(Gpu::e_DeviceOpenGL);
    Gpu::SSwapChainDesc d;
    d.m_nWidth = 16;
    d.m_nHeight = 16;
    Gpu::ISwapChain* pChain = nullptr;
    Gpu::IDevice* pDevice = nullptr;
    Gpu::IContext* pContext = nullptr;
    const Gpu::HResult hr =
        Gpu::CreateDeviceAndSwapChain(Gpu::e_DriverHardware, 0, nullptr, 0, &d, &pChain, &pDevice, nullptr, &pContext);
    Gpu::SetDeviceChoice(saved);
    Gpu::SafeRelease(pChain);
    Gpu::SafeRelease(pContext);
    Gpu::SafeRelease(pDevice);
    return hr == Gpu::e_Ok ? std::string() : "no OpenGL device: " + Gpu::LastDeviceChoiceReport().m_sFallbackReason;
}

// A 4 x 4 uncompressed 32-bit TGA of one colour.
void WriteTga(const fs::path& path, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> a(18, 0);
    a[2] = 2;
    a[12] = 4, a[14] = 4, a[16] = 32;
    for (int i = 0; i < 16; ++i)
        a.insert(a.end(), {b, g, r, 255});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
}

// The world's polygons as one sub-mesh of material "room": each polygon a fan, wound so that it faces the
// way its normal does (clockwise seen from that side, the renderer's front faces).
bool WriteRoomMesh(const SWorldFileData& world, const fs::path& path)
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

class LitLevelFrameTest : public FrameFixture
{
protected:
    fs::path m_Dir;
    std::string m_sFolder;
    std::unique_ptr<CSceneGpuDevice> m_pGpu;
    uint32_t m_nSavedChoice = 0;
    int32_t m_nFirstTextureBitmap = -1; // bitmaps from here on are the materials' textures
    bool m_bStarted = false;

    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        const std::string sWhy = GlUnavailableReason();
        if (!sWhy.empty())
        {
            if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
                GTEST_SKIP() << sWhy;
            FAIL() << sWhy;
        }
        m_nSavedChoice = Gpu::GetDeviceChoice();
        Gpu::SetDeviceChoice(Gpu::e_DeviceOpenGL);
        FrameFixture::SetUp();
        m_bStarted = true;
        static const SViewProjectionSource s_Source{&CameraProjection, &Fov60};
        SetViewProjectionSource(&s_Source);

        ASSERT_TRUE(MorvaEngine::CreateLevelArena(16u << 20));
        DestroyMaterialTable();
        ASSERT_TRUE(InitMaterialTable(64));
        ASSERT_TRUE(InitNameDictionary(64, 4096));
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(16, 4));
        ASSERT_TRUE(InitBitmapTable(128));
        ASSERT_TRUE(InitTextureHandleTable(128));
        InitCpuMeshTable(16, 32);
        RegisterEngineSemanticsOnce();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        ASSERT_TRUE(InitXmlParser());
        SetThreadedLoading(false);
        SetMeshFormatMode(0);
        SetTextureSearchMode(0);
        InstallMaterialLibrary();
        InstallWorldAndInterfaceEffects();
        InstallLitMaterialEffects();
        ASSERT_TRUE(CreateEffectLibraryPresets());
        SetEffectMatrixSources(&GetViewProjectionMatrix, &GetCameraPosition);
        ResetEffectEnvironment();
        ObjectListClear();

        m_pGpu = std::make_unique<CSceneGpuDevice>(Dev());
        SetSceneGpu(m_pGpu.get());
        m_Dir = fs::temp_directory_path() / ("litframe_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
        m_sFolder = m_Dir.string() + "/";
        fs::copy(fs::path(szData) / "ObjetCommun/Objects/Props/Crate", m_Dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        SetMeshFolder(0, m_sFolder.c_str());
        SetMaterialFolder(0, m_sFolder.c_str());
        SetTextureFolder(0, m_sFolder.c_str());
        ASSERT_TRUE(LoadSampleDataShaders());
        RenderTargetPool::CreateLevelPool();
        DynamicGeometry::BeginFrame();
    }

    void TearDown() override
    {
        if (!m_bStarted)
            return;
        SceneTargets::Release();
        RenderTargetPool::FreeLevelPool();
        LightsManager::DestroyInstance();
        ObjectListClear();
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
        fs::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
        Gpu::SetDeviceChoice(m_nSavedChoice);
    }
};

TEST_F(LitLevelFrameTest, CrateOnTheMenuFloorIsLitWhereTheLightReachesIt)
{
    // The menu level's world as a mesh with a grey material.
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    std::ifstream in(fs::path(szData) / "Raids/Lvl_Menu/save.gel", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SWorldFileData world;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(bytes.data(), bytes.size(), world, sError)) << sError;
    ASSERT_TRUE(WriteRoomMesh(world, m_Dir / "room.cmh"));
    WriteTga(m_Dir / "room.tga", 160, 160, 160);
    std::ofstream(m_Dir / "room.mat") << "<material type=\"Diffuse\">\n"
                                         "  <texture semantic=\"DIFFUSEMAP\"><file>room.tga</file></texture>\n"
                                         "</material>\n";
    m_nFirstTextureBitmap = BitmapGetMaxId();
    const MeshHandle nCrate = LoadMesh("crate.cmh"), nRoom = LoadMesh("room.cmh");
    ASSERT_GE(nCrate, 0);
    ASSERT_GE(nRoom, 0);

    // Looking down at the crate over the near wall; the far wall's top is below the frame's top rows.
    const float eye[3] = {0.0f, 6.0f, -13.0f}, at[3] = {0.0f, 0.5f, 0.0f};
    LookAt(eye, at, 1.0471976f, float(kWidth) / float(kHeight), 0.5f, 100.0f, s_Camera.m_aViewProjection);

    SetGBufferClearColour(true);
    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    LightsManager* pLights = LightsManager::GetInstance();
    pLights->CreateMainLights();
    // Main light 0 shines down from behind the crate, towards the camera: the crate's top is lit, its face
    // towards the camera is not. Weighted colour white (half the intensity times the colour).
    CMorvaBaseLight* pSun = LightsManager::GetEngineLight(pLights->GetMainLightId(0));
    ASSERT_NE(pSun, nullptr);
    const float aDirection[4] = {0.0f, -0.894427f, -0.447214f, 0.0f};
    std::memcpy(pSun->m_aDirection, aDirection, sizeof(aDirection));
    pSun->SetIntensity(2.0f);
    UpdateEffectEnvironment([](SEffectEnvironment& e) {
        for (int i = 0; i < 3; ++i)
            e.m_aAmbientColour1[i] = e.m_aAmbientColour2[i] = 0.15f;
    });

    static const float s_aCrate[12] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    static const float s_aRoom[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    RenderItem crate, room;
    for (auto [pItem, nMesh, pWorld] : {std::tuple{&crate, nCrate, s_aCrate}, std::tuple{&room, nRoom, s_aRoom}})
    {
        RenderItem::Init(pItem);
        pItem->m_nInstanceId = -1;
        pItem->m_nMesh = nMesh;
        pItem->m_pBoneMatrices = pWorld;
        pItem->m_nBoneMatrixCount = 1;
        // Without a render instance the item carries its material's texture itself.
        const void* pTexture = GetMaterialListSemanticValue(GameSemantic(e_GameDiffuseMap), MeshGetSubMeshMaterial(nMesh, 0));
        ASSERT_NE(pTexture, nullptr);
        ASSERT_TRUE(SetSemanticValue(GameSemantic(e_GameDiffuseMap), pItem, pTexture));
        RenderItem::SSubmit q;
        q.m_pItem = pItem;
        q.m_fBoundsRadius = 20.0f;
        ASSERT_NE(RenderItem::Submit(q), nullptr);
    }
    LightVolumes::BeginFrame(pLights);
    LightVolumes::QueueLightVolumes(pLights);
    DynamicGeometry::EndFrame();
    MainSceneFlush();
    DynamicGeometry::BeginFrame();
    m_pDisplay->Present();
    for (const Gpu::SDeviceMessage& m : Dev()->GetMessages())
        EXPECT_NE(m.m_nSeverity, Gpu::e_MessageError) << m.m_sText;

    const std::vector<uint32_t>& frame = m_pDisplay->m_pSwapChain->GetFrameImage();
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    auto Pixel = [&](std::array<int, 2> xy) {
        const uint32_t v = frame[size_t(xy[1]) * kWidth + size_t(xy[0])];
        return std::array<int, 3>{int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    };
    auto Sum = [](std::array<int, 3> c) { return c[0] + c[1] + c[2]; };
    const auto top = Pixel(Project(0.3f, 2.0f, 0.3f)), front = Pixel(Project(0.3f, 1.2f, -1.0f));
    const auto floor = Pixel(Project(4.0f, 0.0f, -4.0f)), sky = Pixel({kWidth / 2, 2});
    // The crate's brown where it stands, lit on top, darker on the face the light does not reach.
    EXPECT_GT(top[0], top[1]) << "top " << top[0] << "," << top[1] << "," << top[2];
    EXPECT_GT(top[1], top[2]) << "top " << top[0] << "," << top[1] << "," << top[2];
    EXPECT_GT(Sum(top), 150);
    EXPECT_GE(front[0], front[2]) << "front " << front[0] << "," << front[1] << "," << front[2];
    EXPECT_GT(Sum(front), 0);
    EXPECT_LT(Sum(front) * 3, Sum(top)) << "front " << Sum(front) << " top " << Sum(top);
    // The floor in its grey, lit from above.
    EXPECT_NEAR(floor[0], floor[1], 3);
    EXPECT_NEAR(floor[1], floor[2], 3);
    EXPECT_GT(floor[0], 100);
    // Over the far wall: nothing drawn, the G-buffer's clear colour.
    EXPECT_EQ(Sum(sky), 0) << sky[0] << "," << sky[1] << "," << sky[2];
}
} // namespace
