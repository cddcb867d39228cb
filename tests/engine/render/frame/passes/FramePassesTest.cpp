// A level frame through the pass sequence on the memory device: pass labels in order, the scene target's
// switch, the late G-buffer layer, missing frame targets.
#include "tests/engine/render/FrameFixture.h"
#include "tests/engine/render/SampleDataShaders.h"

#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/ImageDecode.h"
#include "engine/scene/assets/SceneGpuDevice.h"
#include "engine/scene/texture/TextureHandle.h"
#include "platform/render/ShaderBlob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace
{
class FramePassesTest : public FrameFixture
{
protected:
    std::filesystem::path m_Dir;

    void SetUp() override
    {
        FrameFixture::SetUp();
        ASSERT_TRUE(InitBitmapTable(128));
        ASSERT_TRUE(InitTextureHandleTable(128));
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        m_Dir = std::filesystem::path(::testing::TempDir()) /
                ("passes_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir);
        SetShaderFolder(0, (m_Dir.string() + "/").c_str());
        for (const char* sz : {"2DShader", "CopyShader", "DeferredShader", "CopyKeepAlpha"})
        {
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, true));
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, false));
        }
        RenderTargetPool::CreateLevelPool();
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        SceneTargets::Release();
        RenderTargetPool::FreeLevelPool();
        LightsManager::DestroyInstance();
        DynamicGeometry::EndFrame();
        ReleaseRegisteredShaders();
        SetShaderFolder(0, nullptr);
        SetFrameDebugView(false, 0);
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
    }

    // A full-screen opaque quad through the 2D shader on a layer.
    static void Quad(int32_t nLayer, uint32_t nColour = 0xFFFFFFFFu, DrawCallback pfn = &Draw2DShader)
    {
        DrawCommand* c = NewDrawCommand(1, e_DrawLayers, nLayer);
        ASSERT_NE(c, nullptr);
        auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
        d->m_nVertexCount = 4;
        d->m_nPrimitiveType = 1;
        d->m_pfnCallback = pfn;
        const float fType = 0.0f;
        const int32_t nTexture = 0;
        AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &d->m_pParameters,
                         MorvaEngine::GetFrameArena());
        AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nTexture, &d->m_pParameters, MorvaEngine::GetFrameArena());
        auto* p = static_cast<float*>(DynamicGeometry::LockPositions(d));
        auto* k = static_cast<uint32_t*>(DynamicGeometry::LockColors(d));
        auto* t = static_cast<float*>(DynamicGeometry::LockTexCoords(d, 2));
        ASSERT_TRUE(p && k && t);
        const float xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            p[i * 3] = xy[i][0], p[i * 3 + 1] = xy[i][1], p[i * 3 + 2] = 0;
            t[i * 2] = xy[i][0], t[i * 2 + 1] = xy[i][1];
            k[i] = nColour;
        }
    }

    // The outermost pass label of each drawing record, consecutive repeats folded.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> v;
        for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        {
            if (r.m_sCall.find("Draw") != 0 || r.m_sLabels.empty())
                continue;
            const size_t n = r.m_sLabels.find('/');
            std::string s = n == std::string::npos ? r.m_sLabels : r.m_sLabels.substr(0, n);
            if (v.empty() || v.back() != s)
                v.push_back(s);
        }
        return v;
    }
    static bool InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want)
    {
        size_t i = 0;
        for (const std::string& s : have)
            if (i < want.size() && s == want[i])
                ++i;
        return i == want.size();
    }
    void Frame()
    {
        const SRenderSnapshot frame = SnapshotRenderFrame();
        DynamicGeometry::EndFrame();
        Dev()->ClearTrace();
        MainSceneFlush(frame);
        DynamicGeometry::BeginFrame();
    }
};

// What a draw of the trace touched: its first render target and its depth target, by name.
struct SDrawTargets
{
    std::string m_sTarget0, m_sTarget1, m_sTarget2, m_sDepth, m_sPixelShader;
};
std::string BitmapName(int32_t nBitmap)
{
    return "bitmap " + std::to_string(nBitmap);
}

// One level frame at 320 x 240 with the sample data's stub shaders (every registration loaded at start-up):
// the pass labels in order, the targets each pass draws into, and a sprite's pixels in the saved frame.
TEST_F(FramePassesTest, LevelFrameDrawsEachPassIntoItsTargetsAndShowsTheSprite)
{
    ASSERT_TRUE(LoadSampleDataShaders());
    // The sample data's stub shaders hold every shader the renderer registers: each one loads on the
    // headless device (the registry test's own registrations, "RegTest...", are not in the data).
    auto Ours = [](const char* sz) { return std::strncmp(sz, "RegTest", 7) != 0; };
    for (const VertexShaderRegistration* r = GetVertexShaderRegistrations(); r; r = r->m_pNext)
    {
        if (Ours(r->m_szName))
        {
            EXPECT_NE(*r->m_ppHandle, nullptr) << r->m_szName;
        }
    }
    for (const PixelShaderRegistration* r = GetPixelShaderRegistrations(); r; r = r->m_pNext)
    {
        if (Ours(r->m_szName))
        {
            EXPECT_NE(*r->m_ppHandle, nullptr) << r->m_szName;
        }
    }

    // The sprite's texture: texture handle 0, a white 2 x 2 device texture (a sprite without resource draws
    // with texture 0).
    CSceneGpuDevice gpu(Dev());
    SetSceneGpu(&gpu);
    const uint32_t aWhite[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    SSceneTextureDesc texture;
    texture.m_nWidth = texture.m_nHeight = 2;
    texture.m_nFormat = 28;
    SSceneSubresource level{aWhite, 8, 16};
    const int32_t nSpriteBitmap = BitmapCreate("sprite white");
    ASSERT_GE(nSpriteBitmap, 0);
    BitmapSetShaderView(nSpriteBitmap, gpu.CreateTexture(texture, &level));
    BitmapSetSize(nSpriteBitmap, 2, 2, 0);
    const int32_t nSpriteTexture = AllocTextureHandle(nSpriteBitmap);

    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    SceneTargets* t = SceneTargets::Get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pGBuffer1->m_nWidth, 320);
    EXPECT_EQ(t->m_pDepth->m_nFormat, 22);
    EXPECT_EQ(LightsManager::GetInstance()->m_nLightTargetA, t->m_pLightA->m_nBitmap);
    // The pool's targets are the device's: each has a render-target (or depth) view of its own.
    for (const RenderTargetPoolEntry* e : {t->m_pGBuffer0, t->m_pGBuffer1, t->m_pGBuffer2, t->m_pComposite})
    {
        const CBitmap* b = BitmapGet(e->m_nBitmap);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->m_pTargetDevice, nullptr);
        EXPECT_NE(b->m_pRenderTargetView, nullptr);
    }
    EXPECT_NE(BitmapGet(t->m_pDepth->m_nBitmap)->m_pReadOnlyDepthView, nullptr);

    // One quad on a layer of each pass (the G-buffer, a light layer, the water deformation, the characters,
    // the water, the additive, deformation and 3D effect layers); the sprite in the 2D list: centred on
    // (320, 240) of the virtual screen, 256 x 144 virtual units, layout mode 1.
    for (int32_t nLayer : {1, 12, 23, 27, 3, 7, 25, 21})
        Quad(nLayer, 0xFF808080u);
    CSpriteBatch batch;
    SSpriteRecord sprite;
    sprite.m_fRight = sprite.m_fBottom = 1.0f;
    // The 2D shader doubles the colour's channels: the white texels show as 0x20, 0xC0, 0x40.
    DynamicDraw* pSprite = batch.DrawSprite(320.0f, 240.0f, sprite, 256.0f, 144.0f, 0xFF206010u, 0.0f, true, 1);
    ASSERT_NE(pSprite, nullptr);
    EXPECT_EQ(nSpriteTexture, 0);
    DrawCommand* pCommand = NewDrawCommand(1, e_DrawLayers, 8);
    ASSERT_NE(pCommand, nullptr);
    *static_cast<DynamicDraw*>(pCommand->m_pPayload) = *pSprite;

    Frame();
    m_pDisplay->Present();

    const std::vector<std::string> labels = Labels();
    std::string all;
    for (const std::string& s : labels)
        all += s + ", ";
    EXPECT_TRUE(InOrder(labels, {"rendu du GBUFFER", "rendu des LIGHTS", "water deform", "Deferred", "PersoTargets",
                                 "NVBloom", "DrawWater", "FogShader", "AlphaAdditiveNoLight", "Blur Contrast Deform",
                                 "FxPostDeform3D", "2DList", "Copy"}))
        << all;
    // The deformation layer made G-buffer target 2 the scene target; the deformation pass leaves its result
    // in G-buffer target 0, the scene target of the passes after it and the source of the final copy.
    EXPECT_EQ(GetSceneTargetBitmap(), t->m_pGBuffer0->m_nBitmap);

    // The targets of each pass's draws.
    std::map<std::string, std::vector<SDrawTargets>> draws;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
    {
        if (r.m_sCall.find("Draw") != 0 || r.m_sLabels.empty() || r.m_bRefused)
            continue;
        const std::string sPass = r.m_sLabels.substr(0, r.m_sLabels.find('/'));
        draws[sPass].push_back({r.m_aTargets[0], r.m_aTargets[1], r.m_aTargets[2], r.m_sDepth, r.m_sPixelShader});
    }
    const std::string sGBuffer0 = BitmapName(t->m_pGBuffer0->m_nBitmap), sGBuffer1 = BitmapName(t->m_pGBuffer1->m_nBitmap),
                      sGBuffer2 = BitmapName(t->m_pGBuffer2->m_nBitmap), sDepth = BitmapName(t->m_pDepth->m_nBitmap);
    ASSERT_FALSE(draws["rendu du GBUFFER"].empty()) << all;
    const SDrawTargets& g = draws["rendu du GBUFFER"].front();
    EXPECT_EQ(g.m_sTarget0, sGBuffer0);
    EXPECT_EQ(g.m_sTarget1, sGBuffer1);
    EXPECT_EQ(g.m_sTarget2, sGBuffer2);
    EXPECT_EQ(g.m_sDepth, sDepth);
    ASSERT_FALSE(draws["water deform"].empty());
    EXPECT_EQ(draws["water deform"].front().m_sTarget0,
              BitmapName(GetWaterDeformationColourTarget(RenderTargetPool::GetLevelPool())->m_nBitmap));
    EXPECT_EQ(draws["water deform"].front().m_sTarget1, "");
    ASSERT_FALSE(draws["Deferred"].empty());
    EXPECT_EQ(draws["Deferred"].front().m_sTarget0, BitmapName(t->m_pComposite->m_nBitmap));
    ASSERT_FALSE(draws["rendu des LIGHTS"].empty());
    EXPECT_EQ(draws["rendu des LIGHTS"].front().m_sTarget0, BitmapName(t->m_pLightA->m_nBitmap));
    EXPECT_EQ(draws["rendu des LIGHTS"].front().m_sDepth, sDepth);
    ASSERT_FALSE(draws["PersoTargets"].empty());
    EXPECT_EQ(draws["PersoTargets"].front().m_sTarget0, BitmapName(t->m_pComposite->m_nBitmap));
    for (const char* sz : {"NVBloom", "DrawWater", "FogShader", "AlphaAdditiveNoLight"})
    {
        ASSERT_FALSE(draws[sz].empty()) << sz;
        EXPECT_EQ(draws[sz].back().m_sTarget0, sGBuffer2) << sz;
    }
    ASSERT_FALSE(draws["Blur Contrast Deform"].empty());
    EXPECT_EQ(draws["Blur Contrast Deform"].back().m_sTarget0, sGBuffer0);
    for (const char* sz : {"FxPostDeform3D", "2DList"})
    {
        ASSERT_FALSE(draws[sz].empty()) << sz;
        for (const SDrawTargets& d : draws[sz])
            EXPECT_EQ(d.m_sTarget0, sGBuffer0) << sz;
    }
    EXPECT_EQ(draws["DrawWater"].front().m_sDepth, sDepth);
    ASSERT_FALSE(draws["Copy"].empty());
    EXPECT_EQ(draws["Copy"].back().m_sTarget0, "BackBuffer");
    EXPECT_NE(draws["Copy"].back().m_sPixelShader.find("CopyShader"), std::string::npos);

    // The saved frame: the sprite covers 64 x 48 pixels around (106.7, 80) in its own colour; elsewhere
    // the frame shows the scene target as the passes left it.
    const std::filesystem::path png = m_Dir / "frame.png";
    ASSERT_TRUE(m_pDisplay->m_pSwapChain->SaveFramePng(png.string().c_str()));
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SDecodedImage image;
    const char* szReason = nullptr;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image, &szReason)) << (szReason ? szReason : "");
    ASSERT_EQ(image.m_nWidth, 320u);
    ASSERT_EQ(image.m_nHeight, 240u);
    auto Pixel = [&](int x, int y) {
        const uint8_t* p = &image.m_aRgba[(size_t(y) * image.m_nWidth + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    uint32_t nPitch = 0;
    const auto* pScene = static_cast<const uint8_t*>(BitmapLock(t->m_pGBuffer0->m_nBitmap, 0, 0, &nPitch));
    ASSERT_NE(pScene, nullptr);
    auto ScenePixel = [&](int x, int y) {
        const uint8_t* p = pScene + size_t(y) * nPitch + size_t(x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The sprite's colour 0xFF206010 (0xAARRGGBB, 0x80 a channel at full intensity) doubled: red 0x40, green
    // 0xC0, blue 0x20; the white texture leaves it as it is.
    const std::vector<int> kSprite = {0x40, 0xC0, 0x20, 0xFF};
    for (const auto& xy : {std::pair{106, 80}, std::pair{76, 57}, std::pair{137, 103}})
    {
        EXPECT_EQ(Pixel(xy.first, xy.second), kSprite) << xy.first << "," << xy.second;
        EXPECT_EQ(ScenePixel(xy.first, xy.second), kSprite) << xy.first << "," << xy.second;
    }
    for (const auto& xy : {std::pair{72, 80}, std::pair{141, 80}, std::pair{106, 53}, std::pair{106, 107},
                           std::pair{250, 200}})
    {
        EXPECT_NE(Pixel(xy.first, xy.second), kSprite) << xy.first << "," << xy.second;
        EXPECT_EQ(Pixel(xy.first, xy.second), ScenePixel(xy.first, xy.second)) << xy.first << "," << xy.second;
    }
    // Not the colour the display cleared the back buffer with: the final copy wrote every pixel.
    EXPECT_NE(Pixel(250, 200), (std::vector<int>{0, 32, 77, 255}));
    BitmapUnlock(t->m_pGBuffer0->m_nBitmap, 0);

    BitmapRelease(nSpriteBitmap);
    SetSceneGpu(nullptr);
}

TEST_F(FramePassesTest, SceneTargetSwitchesWithDeformLayersAndLateLayerOnce)
{
    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    SceneTargets* t = SceneTargets::Get();
    Quad(25);
    Quad(5);
    Frame();
    EXPECT_NE(GetSceneTargetBitmap(), t->m_pGBuffer1->m_nBitmap); // G-buffer 2, or what the deform pass chose
    // The late layer: drawn once, then not again until the next G-buffer pass.
    Dev()->ClearTrace();
    ASSERT_EQ(GetLateGBufferPending(), 1);
    DrawLateGBufferLayer();
    const size_t nFirst = Dev()->GetTrace().size();
    EXPECT_GT(nFirst, 0u);
    EXPECT_EQ(GetLateGBufferPending(), 0);
    DrawLateGBufferLayer();
    EXPECT_EQ(Dev()->GetTrace().size(), nFirst);
}

// The depth views bound when a layer's draw ran (bitmap layer and device layer), drawing nothing.
std::vector<std::pair<void*, void*>> s_aDepthSeen;
int NoteDepth(SDrawCallbackContext*)
{
    s_aDepthSeen.push_back({GetBoundDepthView(), GetCurrentDeviceState()->m_pDepthTarget});
    return -1;
}

// Read-only depth bindings: the water layer (3) takes the read-only view; the additive layer (7) follows
// the feature-level rule, so a 10_0 device gets the writable view there.
TEST_F(FramePassesTest, FeatureLevel10UsesTheWritableDepthView)
{
    for (uint32_t nLevel : {0xB000u, 0xA000u})
    {
        DynamicGeometry::EndFrame();
        ReleaseRegisteredShaders(); // their records live in the arenas that the restart makes again
        Stop();
        m_nMaxFeatureLevel = nLevel;
        Start(1, 1);
        DynamicGeometry::BeginFrame();
        ASSERT_EQ(m_pDisplay->m_nFeatureLevel, nLevel);
        SceneTargets::Init(100.0f);
        ASSERT_TRUE(SceneTargets::Create(false));
        const CBitmap* pDepth = BitmapGet(SceneTargets::Get()->m_pDepth->m_nBitmap);
        ASSERT_NE(pDepth, nullptr);
        ASSERT_NE(pDepth->m_pDepthView, nullptr);
        EXPECT_EQ(pDepth->m_pReadOnlyDepthView != nullptr, nLevel >= 0xB000u) << std::hex << nLevel;
        void* pReadOnly = pDepth->m_pReadOnlyDepthView ? pDepth->m_pReadOnlyDepthView : pDepth->m_pDepthView;
        s_aDepthSeen.clear();
        Quad(3, 0xFFFFFFFFu, &NoteDepth);
        Quad(7, 0xFFFFFFFFu, &NoteDepth);
        Frame();
        ASSERT_EQ(s_aDepthSeen.size(), 2u);
        EXPECT_EQ(s_aDepthSeen[0].first, pReadOnly) << std::hex << nLevel;
        EXPECT_EQ(s_aDepthSeen[1].first, nLevel >= 0xB000u ? pReadOnly : pDepth->m_pDepthView) << std::hex << nLevel;
        for (const auto& seen : s_aDepthSeen)
            EXPECT_EQ(seen.second, seen.first); // what the device layer sends is the bitmap's view
        SceneTargets::Release();
        RenderTargetPool::FreeLevelPool();
        RenderTargetPool::CreateLevelPool();
    }
}

TEST_F(FramePassesTest, MissingFrameTargetSkipsTheDeferredPassesButDraws2D)
{
    // Fill the pool so that the frame targets cannot be added.
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    RenderTargetDesc d;
    d.m_nWidth = d.m_nHeight = 4;
    while (pPool->GetCount() < RenderTargetPool::kEntries - 3)
        pPool->Add(d);
    SceneTargets::Init(100.0f);
    EXPECT_FALSE(SceneTargets::Create(false));
    ASSERT_NE(SceneTargets::Get(), nullptr);
    EXPECT_FALSE(SceneTargets::Get()->HasAllTargets());
    Quad(8);
    Quad(1);
    std::string log = FrameTest::CaptureLog([&] { Frame(); });
    EXPECT_NE(log.find("frame target is missing"), std::string::npos);
    const std::vector<std::string> labels = Labels();
    EXPECT_TRUE(InOrder(labels, {"2DList"}));
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "rendu du GBUFFER"), 0);
    EXPECT_EQ(GetSceneTargetBitmap(), -1);
}

TEST_F(FramePassesTest, DebugIndexWithoutItsTargetShowsTheSceneTarget)
{
    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    SetFrameDebugView(true, 7); // no main light: nothing to show there
    Quad(8);
    Frame();
    bool bCopied = false;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.find("Draw") == 0 && r.m_sPixelShader.find("CopyShader") != std::string::npos)
            bCopied = true;
    EXPECT_TRUE(bCopied);
}
// The memory device runs its built-in programs only: with a deformation layer in the frame, the deformation
// pass that would write G-buffer target 0 (the scene target after it) writes nothing there, and the target
// kept every earlier frame's menus and texts. On that device the frame clears the G-buffer colour targets
// itself: a frame shows none of an earlier frame's 2D.
TEST_F(FramePassesTest, OnTheMemoryDeviceAFrameShowsNoneOfTheLastFrames2D)
{
    // The game's own shaders: the memory device has no program for the deformation's.
    ASSERT_TRUE(LoadSampleDataShaders());
    CSceneGpuDevice gpu(Dev());
    SetSceneGpu(&gpu);
    const uint32_t aWhite[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    SSceneTextureDesc texture;
    texture.m_nWidth = texture.m_nHeight = 2;
    texture.m_nFormat = 28;
    SSceneSubresource level{aWhite, 8, 16};
    const int32_t nWhite = BitmapCreate("quad white");
    ASSERT_GE(nWhite, 0);
    BitmapSetShaderView(nWhite, gpu.CreateTexture(texture, &level));
    BitmapSetSize(nWhite, 2, 2, 0);
    ASSERT_EQ(AllocTextureHandle(nWhite), 0);
    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    auto Centre = [] {
        uint32_t nPitch = 0;
        const int32_t nTarget = GetSceneTargetBitmap();
        const auto* p = static_cast<const uint8_t*>(BitmapLock(nTarget, 0, 0, &nPitch));
        std::vector<int> v;
        if (p)
            v = {p[120 * nPitch + 160 * 4], p[120 * nPitch + 160 * 4 + 1], p[120 * nPitch + 160 * 4 + 2]};
        BitmapUnlock(nTarget, 0);
        return v;
    };
    // A menu's quad over the whole frame: the 2D shader doubles its channels.
    Quad(25, 0xFF808080u);
    Quad(8, 0xFF402010u);
    Frame();
    ASSERT_EQ(GetSceneTargetBitmap(), SceneTargets::Get()->m_pGBuffer0->m_nBitmap);
    EXPECT_EQ(Centre(), (std::vector<int>{0x20, 0x40, 0x80})) << "blue, green, red";
    // The next frame draws no 2D: nothing of the quad is left.
    DrawList::Get()->NextFrame();
    Quad(25, 0xFF808080u);
    Frame();
    EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 0}));
    BitmapRelease(nWhite);
    SetSceneGpu(nullptr);
}
} // namespace
