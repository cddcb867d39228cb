// Screen effects: the fog pass's switch, copy texel registers, the depth blur's refusal without shaders,
// the effect-parameter target sizes, the bloom merge's texture, the bloom bitmaps rendering once a frame,
// and the blur-contrast-deformation pass without deformation sprites.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/Bloom/BloomEffects.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"

namespace
{
// Runs screen passes and item callbacks on small pooled targets and checks draw counts, bound
// shaders and views, and constant registers. SetUp rebuilds the level pool and resets the
// environment, bloom registers and frame targets, because these live outside the fixture and would
// carry over between tests. A test hands its targets to a pass through GetScreenFrameTargets or
// through bitmap semantics on the item, then reads back what was bound or uploaded. The last tests
// add a published sprite command and a separate set of views to see what a pass switches or
// selects.
class ScreenEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        RenderTargetPool::FreeLevelPool();
        ASSERT_NE(nullptr, RenderTargetPool::CreateLevelPool());
        ResetEffectEnvironment();
        ResetBloomPassRegisters();
        ReleaseBloomTargets();
        *GetScreenFrameTargets() = SScreenFrameTargets();
    }
    void TearDown() override
    {
        ReleaseBloomTargets();
        RenderTargetPool::FreeLevelPool();
        ResetEffectEnvironment();
        EffectFixture::TearDown();
    }
    // Adds a target to the level pool and returns its bitmap handle, or -1 if the pool gives no
    // entry. The texture handle is a separate value and goes out through pTexture when asked for.
    int32_t Target(int32_t w, int32_t h, int32_t* pTexture = nullptr)
    {
        RenderTargetDesc d;
        d.m_nWidth = w;
        d.m_nHeight = h;
        d.m_bInUse = 1;
        RenderTargetPoolEntry* p = RenderTargetPool::GetLevelPool()->Add(d);
        if (pTexture)
            *pTexture = p ? p->m_nTexture : -1;
        return p ? p->m_nBitmap : -1;
    }
    // One name serves both stages unless szPs names another pixel shader, as Fog does with
    // FogClassic.
    void StubPair(const char* szVs, const char* szPs = nullptr)
    {
        Stub(szVs, true);
        Stub(szPs ? szPs : szVs, false);
    }
    // A running total, so a test takes a reading first and expects that number plus its own draws.
    uint64_t Draws() { return Calls(Gpu::e_CallDraw); }
};

TEST_F(ScreenEffectsTest, FogAlphaSwitchesThePass)
{
    StubPair("Fog", "FogClassic");
    GetScreenFrameTargets()->m_nSceneTarget = Target(64, 48);
    GetScreenFrameTargets()->m_nDepthTarget = Target(64, 48);
    // A fog alpha of 0 must skip the draw entirely, not draw an invisible layer; alpha 1 is enough
    // to bring it back.
    UpdateEffectEnvironment([](SEffectEnvironment& e) { e.m_aFogColour[3] = 0; });
    const uint64_t n = Draws();
    DrawFogPass();
    EXPECT_EQ(n, Draws());
    UpdateEffectEnvironment([](SEffectEnvironment& e) { e.m_aFogColour[3] = 1; });
    DrawFogPass();
    EXPECT_EQ(n + 1, Draws());
    EXPECT_EQ(Ps("FogClassic"), BoundPs());
    EXPECT_FLOAT_EQ(3000.0f, GetEffectConstantBlock(0)[4][3]); // fog end - fog start
    // Alpha 1 in the environment colour reaches the shader as 1/255, about 0.0039.
    EXPECT_FLOAT_EQ(1.0f / 255.0f, GetEffectConstantBlock(0)[5][3]);
}

TEST_F(ScreenEffectsTest, CopyTexelRegisterFollowsTheOutput)
{
    StubPair("CopyShader");
    const int32_t a = Target(32, 16), b = Target(8, 8);
    SetOnItem(GameSemantic(e_GameInputBitmap0), a);
    // With -1 as output, the third and fourth components are 1/64 and 1/48, sizes that belong to
    // neither a nor b.
    SetOnItem(GameSemantic(e_GameOutputBitmap), int32_t(-1));
    EXPECT_EQ(1, Run(&DrawCopy));
    // The pointer is taken once and read again after the second draw, so it relies on the block
    // staying at the same address.
    float(*v)[4] = GetEffectConstantBlock(0);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, v[0][0]);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, v[0][2]);
    EXPECT_FLOAT_EQ(1.0f / 48.0f, v[0][3]);
    SetOnItem(GameSemantic(e_GameOutputBitmap), b);
    EXPECT_EQ(1, Run(&DrawCopy));
    // With b as output these become 1/32 and 1/16, which is the texel size of the 32 x 16 input,
    // not of the 8 x 8 output.
    EXPECT_FLOAT_EQ(1.0f / 32.0f, v[0][2]);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, v[0][3]);
    EXPECT_EQ(BitmapGet(b)->m_pRenderTargetView, GetBoundRenderTargetView(0));
    EXPECT_EQ(-1, Run(&DrawCopy, 1));
}

TEST_F(ScreenEffectsTest, DepthBlurDeclinesWithoutItsShader)
{
    // No stub exists yet, so the plain callback reports 0 and the overlay -1.
    EXPECT_EQ(0, Run(&DrawBlurZ));
    EXPECT_EQ(-1, Run(&DrawBlurZOverlay));
    StubPair("BlurZ");
    SetDepthBlurParameters(10000.0f, 0.6f);
    EXPECT_EQ(1, Run(&DrawBlurZ));
    EXPECT_FLOAT_EQ(10000.0f, GetEffectConstantBlock(0)[6][0]);
    EXPECT_FLOAT_EQ(0.6f, GetEffectConstantBlock(0)[6][1]);
    // SetUp does not reset these parameters, so the test replaces its own values before it ends.
    SetDepthBlurParameters(2000.0f, 0.85f);
}

TEST_F(ScreenEffectsTest, EffectParameterTargetSizes)
{
    int32_t s[3][2];
    // The first size is a twentieth of the screen: 1920 / 20 = 96 and 1080 / 20 = 54. The second
    // fits a division by 200 rounded down, 9.6 to 9 and 5.4 to 5.
    GetEffectParameterTargetSizes(1920, 1080, s);
    EXPECT_EQ(96, s[0][0]);
    EXPECT_EQ(54, s[0][1]);
    EXPECT_EQ(9, s[1][0]);
    EXPECT_EQ(5, s[1][1]);
    EXPECT_EQ(9, s[2][0]);
    // At 1280 x 719 the checked sides are 512, where a division by 200 would give 6 and 3, so the
    // small sizes do not hold for every resolution.
    GetEffectParameterTargetSizes(1280, 719, s);
    EXPECT_EQ(512, s[1][0]);
    EXPECT_EQ(512, s[2][1]);
    CreateEffectParameterTargets();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(-1, GetBloomTargets()->m_anEffectParameters[i]);
}

TEST_F(ScreenEffectsTest, BloomMergeBindsTheBlurredTarget)
{
    StubPair("BloomMerge");
    int32_t nTexture = -1;
    const int32_t nBlurred = Target(16, 12, &nTexture);
    SetOnItem(GameSemantic(e_GameInputBitmap0), Target(64, 48));
    SetOnItem(GameSemantic(e_GameOutputBitmap), int32_t(-1));
    // This semantic carries the texture handle, unlike the two bitmap semantics above. The check
    // below goes through the bitmap handle to the same target's shader view.
    SetOnItem(GameSemantic(e_GameDiffuseMap), nTexture);
    EXPECT_EQ(1, Run(&DrawBloomMerge));
    EXPECT_EQ(BitmapGet(nBlurred)->m_pShaderView, GetBoundTextureView(1));
}

TEST_F(ScreenEffectsTest, BloomBitmapsRenderOnceAFrame)
{
    StubPair("BloomSeparable15TapHorizontal");
    StubPair("BloomSeparable15TapVertical");
    StubPair("FinalRenderBloom");
    GetScreenFrameTargets()->m_nCompositeTarget = Target(64, 48);
    GetScreenFrameTargets()->m_nSceneTarget = Target(64, 48);
    CreateBloomBitmaps();
    const SBloomTargets* b = GetBloomTargets();
    ASSERT_NE(-1, b->m_nTrigger);
    ASSERT_NE(-1, b->m_anBloom[0]);
    // 16 x 12 is a quarter of the 64 x 48 frame targets in each direction.
    EXPECT_EQ(16, BitmapGetWidth(b->m_anBloom[0]));
    EXPECT_EQ(12, BitmapGetHeight(b->m_anBloom[0]));
    IncrementFrameNumber();
    const uint64_t n = Draws();
    // Binding the trigger renders the final pass, which binds bloom 2, which binds bloom 1.
    BitmapBindTexture(b->m_nTrigger, 0);
    EXPECT_EQ(n + 3, Draws());
    // The frame number has not moved, so a second bind adds no draws. After the next increment the
    // three passes run again, which gives n + 6.
    BitmapBindTexture(b->m_nTrigger, 0);
    EXPECT_EQ(n + 3, Draws());
    IncrementFrameNumber();
    BitmapBindTexture(b->m_nTrigger, 0);
    EXPECT_EQ(n + 6, Draws());
}

TEST_F(ScreenEffectsTest, ContrastDeformPassWithoutSpritesDoesNothing)
{
    // A ring of 1 << 16 bytes, 64 KiB, for one slot. The fixture does not release it, so the test
    // does so at its end.
    ASSERT_TRUE(DynamicGeometry::Create(1 << 16, 1));
    SScreenFrameTargets* t = GetScreenFrameTargets();
    t->m_anGBuffer[0] = Target(64, 48);
    t->m_anGBuffer[1] = Target(64, 48);
    // Starting on G-buffer target 1 makes a switch to target 0 visible; without sprites the handle
    // must stay as it is.
    t->m_nSceneTarget = t->m_anGBuffer[1];
    const uint64_t n = Draws();
    DrawBlurContrastDeformPass();
    EXPECT_EQ(n, Draws());
    EXPECT_EQ(t->m_anGBuffer[1], t->m_nSceneTarget);
    DynamicGeometry::Release();
}

TEST_F(ScreenEffectsTest, VideoBlendByTransparencyType)
{
    StubPair("VideoAlpha");
    struct SCase
    {
        int32_t nType;
        int nBlend; // -1 unchanged
    };
    const SCase aCases[] = {{0, 1}, {1, 5}, {2, 2}, {7, -1}};
    for (const SCase& c : aCases)
    {
        // Row 11 is set again before each case, so for type 7, whose -1 stands for row 11, the
        // check shows that the blend was left alone.
        SetBlendState(GetBlendRow(11));
        SetOnItem(EngineSemantic(e_EngineTransparencyType), float(c.nType));
        // Type 7 still draws here, whereas the textured primitives refuse a type outside their
        // range.
        EXPECT_EQ(1, Run(&DrawVideoAlpha));
        EXPECT_EQ(GetBlendRow(c.nBlend < 0 ? 11 : c.nBlend), GetWantedBlendState()) << c.nType;
    }
    EXPECT_EQ(-1, Run(&DrawVideoAlpha, 1));
}
} // namespace

namespace
{
int s_nSprites = 0;
// Answering -1 ends the command after one call and issues no draw, so the sprite is counted
// without changing the device's draw total.
int CountSprite(SDrawCallbackContext*)
{
    ++s_nSprites;
    return -1;
}

TEST_F(ScreenEffectsTest, ContrastDeformPassWithSpritesSwitchesTheSceneTarget)
{
    ASSERT_TRUE(DynamicGeometry::Create(1 << 16, 1));
    for (const char* sz : {"CopyReduce", "BlurVertical", "BlurHorizontal", "BlurContrastDeform"})
        StubPair(sz);
    SScreenFrameTargets* t = GetScreenFrameTargets();
    t->m_anGBuffer[0] = Target(64, 48);
    t->m_anGBuffer[1] = Target(64, 48);
    t->m_nSceneTarget = t->m_anGBuffer[1];
    CreateBloomBitmaps();
    const SBloomTargets* b = GetBloomTargets();
    // Kept to check that the pass leaves this bloom bitmap with the callback it had, since that
    // callback renders the bitmap when it is bound.
    const BitmapUpdateCallback pfnBefore = BitmapGetUpdateCallback(b->m_anBloom[0]);
    DrawCommand* p = DrawList::Get()->NewCommand(1, 8, 26);
    ASSERT_NE(nullptr, p);
    static_cast<DynamicDraw*>(p->m_pPayload)->m_pfnCallback = &CountSprite;
    // The command has to be published before the pass runs, because the drawing side works on the
    // published frame.
    DrawList::Get()->PublishFrame();
    SetCurrentViewMask(1);
    s_nSprites = 0;
    const uint64_t n = Draws();
    DrawBlurContrastDeformPass();
    EXPECT_EQ(1, s_nSprites);
    EXPECT_EQ(n + 4, Draws()); // reduce, two blurs, the deformation
    // The scene target has moved from G-buffer target 1 to 0, so code after this pass must read
    // m_nSceneTarget again and not keep an earlier handle.
    EXPECT_EQ(t->m_anGBuffer[0], t->m_nSceneTarget);
    EXPECT_EQ(pfnBefore, BitmapGetUpdateCallback(b->m_anBloom[0]));
    EXPECT_EQ(Ps("BlurContrastDeform"), BoundPs());
    DynamicGeometry::Release();
}
} // namespace

namespace
{
// A set of views of its own, as a frame snapshot hands the drawing side.
class CSnapshotViews final : public CKelvarRasterizer
{
public:
    CSnapshotViews() : CKelvarRasterizer(8, 1024) {}
};

// The deferred composition selects view 0 of the views its frame was drawn with (published by the frame
// passes from the snapshot), never the process-wide rasterizer's; without views it selects none.
TEST_F(ScreenEffectsTest, DeferredCompositionSelectsTheViewOfTheDrawnFrame)
{
    StubPair("DeferredShader");
    CSnapshotViews views;
    CKelvarRasterizer* pProcess = CKelvarRasterizer::Get();
    // The process-wide rasterizer may be absent. If present, its view is remembered, set to -1 so
    // that a stray selection would show, and restored at the end.
    const int32_t nProcessView = pProcess ? pProcess->GetCurrentViewIndex() : -1;
    if (pProcess)
        pProcess->SelectView(-1);
    GetScreenFrameTargets()->m_pViews = &views;
    EXPECT_EQ(views.GetCurrentViewIndex(), -1);
    EXPECT_EQ(1, Run(&DrawDeferredShader));
    EXPECT_EQ(views.GetCurrentViewIndex(), 0);
    if (pProcess)
    {
        EXPECT_EQ(pProcess->GetCurrentViewIndex(), -1) << "the process-wide views are not touched";
    }

    // The first draw left view 0 selected; without going back to -1 the last check could not tell
    // whether the second draw selected a view.
    views.SelectView(-1);
    // This also drops the pointer to the local views, which would dangle once the test returns.
    GetScreenFrameTargets()->m_pViews = nullptr;
    EXPECT_EQ(1, Run(&DrawDeferredShader));
    EXPECT_EQ(views.GetCurrentViewIndex(), -1);
    if (pProcess)
        pProcess->SelectView(nProcessView);
}
} // namespace
