// A level frame through the pass sequence on the memory device: pass labels in order, the scene target's
// switch, the late G-buffer layer, missing frame targets.
#include "FrameFixture.h"

#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/FramePasses.h"
#include "engine/render/GameSemantics.h"
#include "engine/render/LightsManager.h"
#include "engine/render/RenderTargetPool.h"
#include "engine/render/ShaderRegistry.h"
#include "engine/render/SpriteBatch.h"
#include "engine/scene/AssetLoaderSettings.h"
#include "engine/scene/BitmapTable.h"
#include "engine/scene/Semantic.h"
#include "engine/scene/TextureHandle.h"
#include "platform/render/ShaderBlob.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace
{
// What was bound when a recording quad's turn came: colour slots 0 to 2 and the depth view. The
// pointers are only compared, not owned or dereferenced.
struct SSeen
{
    void* m_apTargets[3];
    void* m_pDepth;
};
// File-wide because the callback makes no use of its context. It outlives a test, so a test that
// reads it clears it first.
std::vector<SSeen> s_aSeen;
// Notes the bound targets and draws nothing.
int Seen(SDrawCallbackContext*)
{
    // Entries land in the order the frame runs the callbacks, which need not be the order the
    // quads were queued.
    s_aSeen.push_back({{GetBoundRenderTargetView(0), GetBoundRenderTargetView(1), GetBoundRenderTargetView(2)},
                       GetBoundDepthView()});
    return -1;
}
void* BitmapView(int32_t nBitmap)
{
    // The view is found by binding the bitmap and reading the slot back. Slot 7 lies outside the
    // three that Seen records; it stays bound afterwards, so this is for use once the frame has
    // been drawn.
    BitmapBindRenderTarget(nBitmap, 7);
    return GetBoundRenderTargetView(7);
}

class FramePassesTest : public FrameFixture
{
protected:
    std::filesystem::path m_Dir;

    void SetUp() override
    {
        FrameFixture::SetUp();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(InitBitmapTable(128));
        ASSERT_TRUE(InitTextureHandleTable(128));
        // A negative base means the game semantics are not registered yet. TearDown does not undo
        // the registration, so a later test in the same process skips it.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        m_Dir = std::filesystem::path(::testing::TempDir()) /
                ("passes_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir);
        // The folder is set with its closing slash, while the stub writer below takes it without
        // one.
        SetShaderFolder(0, (m_Dir.string() + "/").c_str());
        for (const char* sz : {"2DShader", "CopyShader", "DeferredShader", "CopyKeepAlpha"})
        {
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, true));
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, false));
        }
        RenderTargetPool::CreateLevelPool();
        // Opens the dynamic geometry that Quad locks. Frame closes and reopens it, so the EndFrame
        // in TearDown has a BeginFrame to match either way.
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        // The frame targets take entries in the level pool, so they go before the pool is freed.
        SceneTargets::Release();
        RenderTargetPool::FreeLevelPool();
        LightsManager::DestroyInstance();
        DynamicGeometry::EndFrame();
        ReleaseRegisteredShaders();
        SetShaderFolder(0, nullptr);
        // The debug view is global state that one test switches on; left set, it would change the
        // frames of later tests.
        SetFrameDebugView(false, 0);
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
    }

    // A full-screen opaque quad through the 2D shader on a layer.
    static void Quad(int32_t nLayer, uint32_t nColour = 0xFFFFFFFFu, DrawCallback pfn = &Draw2DShader)
    {
        DrawCommand* c = NewDrawCommand(1, e_DrawLayers, nLayer);
        // A failed assertion returns from this helper only: the calling test carries on, already
        // marked as failed.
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
        // Two floats a vertex, matching the stride of t below; positions take three and colours
        // one 32-bit value.
        auto* t = static_cast<float*>(DynamicGeometry::LockTexCoords(d, 2));
        ASSERT_TRUE(p && k && t);
        // The corners serve as both position and texture coordinate: vertex 2, (0, 1), goes to
        // p[6..8] as 0, 1, 0 and to t[4..5] as 0, 1.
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
            // Only calls whose name starts with "Draw" count, so a pass that draws nothing leaves
            // no label here.
            if (r.m_sCall.find("Draw") != 0 || r.m_sLabels.empty())
                continue;
            // Nested labels are joined by slashes, outermost first: "A/B" gives "A".
            const size_t n = r.m_sLabels.find('/');
            std::string s = n == std::string::npos ? r.m_sLabels : r.m_sLabels.substr(0, n);
            // Only neighbours are folded: A, A, B, A becomes A, B, A, so a pass that comes back
            // later still shows.
            if (v.empty() || v.back() != s)
                v.push_back(s);
        }
        return v;
    }
    static bool InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want)
    {
        // Counts how many wanted labels have been met in turn, letting others stand between. Have
        // A, X, B against want A, B ends at 2 and passes; against want B, A it ends at 1 and
        // fails.
        size_t i = 0;
        for (const std::string& s : have)
            if (i < want.size() && s == want[i])
                ++i;
        return i == want.size();
    }
    void Frame()
    {
        DynamicGeometry::EndFrame();
        // Cleared just before the flush, so the trace read afterwards holds this frame alone.
        Dev()->ClearTrace();
        MainSceneFlush();
        DynamicGeometry::BeginFrame();
    }
};

TEST_F(FramePassesTest, LevelFramePassesRunInOrder)
{
    SceneTargets::Init(100.0f);
    ASSERT_TRUE(SceneTargets::Create(false));
    SceneTargets* t = SceneTargets::Get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pGBuffer1->m_nWidth, 320);
    EXPECT_EQ(t->m_pDepth->m_nFormat, 22);
    EXPECT_EQ(LightsManager::GetInstance()->m_nLightTargetA, t->m_pLightA->m_nBitmap);
    for (int32_t nLayer : {1, 12, 23, 27, 3, 7, 21, 8})
        Quad(nLayer);
    s_aSeen.clear();
    Quad(1, 0xFFFFFFFFu, &Seen);
    Quad(8, 0xFFFFFFFFu, &Seen);
    Frame();
    const std::vector<std::string> labels = Labels();
    std::string all;
    for (const std::string& s : labels)
        all += s + ", ";
    EXPECT_TRUE(InOrder(labels, {"rendu du GBUFFER", "rendu des LIGHTS", "water deform", "Deferred", "PersoTargets",
                                 "NVBloom", "DrawWater",
                                 "AlphaAdditiveNoLight", "FxPostDeform3D", "2DList", "Copy"}))
        << all;
    EXPECT_EQ(GetSceneTargetBitmap(), t->m_pGBuffer1->m_nBitmap);
    // The G-buffer layer sees the three G-buffer targets and the depth target; the 2D list the scene target.
    ASSERT_EQ(s_aSeen.size(), 2u);
    // Entry 0 is the layer 1 quad and entry 1 the layer 8 quad, since the G-buffer pass runs
    // before the 2D list.
    EXPECT_EQ(s_aSeen[0].m_apTargets[0], BitmapView(t->m_pGBuffer0->m_nBitmap));
    EXPECT_EQ(s_aSeen[0].m_apTargets[1], BitmapView(t->m_pGBuffer1->m_nBitmap));
    EXPECT_EQ(s_aSeen[0].m_apTargets[2], BitmapView(t->m_pGBuffer2->m_nBitmap));
    EXPECT_NE(s_aSeen[0].m_pDepth, nullptr);
    EXPECT_EQ(s_aSeen[1].m_apTargets[0], BitmapView(t->m_pGBuffer1->m_nBitmap));
    EXPECT_EQ(GetLateGBufferPending(), 1);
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
    // The trace is not cleared between the two calls, so anything the second one recorded would
    // raise the count.
    const size_t nFirst = Dev()->GetTrace().size();
    EXPECT_GT(nFirst, 0u);
    EXPECT_EQ(GetLateGBufferPending(), 0);
    DrawLateGBufferLayer();
    EXPECT_EQ(Dev()->GetTrace().size(), nFirst);
}

TEST_F(FramePassesTest, MissingFrameTargetSkipsTheDeferredPassesButDraws2D)
{
    // Fill the pool so that the frame targets cannot be added.
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    RenderTargetDesc d;
    d.m_nWidth = d.m_nHeight = 4;
    // Stops with three entries free, fewer than the frame targets need, so Create fails part-way
    // while the SceneTargets object still exists.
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
    // InOrder ignores extra labels, so the absence of the G-buffer pass needs its own check.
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
    // A name search for "CopyShader" does not match "CopyKeepAlpha", the other copy stub.
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.find("Draw") == 0 && r.m_sPixelShader.find("CopyShader") != std::string::npos)
            bCopied = true;
    EXPECT_TRUE(bCopied);
}
} // namespace
