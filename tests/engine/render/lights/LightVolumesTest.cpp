// Light volumes and the deferred light effects: what each light queues (layer, geometry, semantics), the
// lighting pass's flush order and targets, and the passes of the point, spot and directional effects with
// and without a shadow.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/Lights/LightEffectCommon.h"
#include "engine/render/EngineExtensions/Lights/LightEffects.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/world/EngineLight.h"

#include <cmath>
#include <vector>

namespace
{
// Recording shadow services with one mask target and one half target.
class CShadows final : public ILightEffectShadows
{
public:
    // The logged calls each append one word, so a test can compare the order of the shadow steps
    // with a plain list of strings.
    void RenderShadowMap(LightsManagerLight*) override { m_aLog.push_back("map"); }
    void BindShadowParameters(LightsManagerLight*, RenderRecord*) override { m_aLog.push_back("params"); }
    void AcquireScreenTargets(LightsManagerLight*) override
    {
        m_aLog.push_back("acquire");
        m_bHeld = true;
    }
    void ReleaseScreenTargets(LightsManagerLight*) override
    {
        m_aLog.push_back("release");
        m_bHeld = false;
    }
    // The mask exists only between acquire and release. An effect that asks for it outside that
    // span gets -1, while the half target is handed out at any time.
    int32_t GetMaskTarget() override { return m_bHeld ? m_nMask : -1; }
    int32_t GetHalfTargetA() override { return m_nHalf; }
    void BlurShadowMask() override { m_aLog.push_back("blur"); }
    bool HasSecondShadowMap(const LightsManagerLight*) override { return false; }
    std::vector<std::string> m_aLog;
    bool m_bHeld = false;
    int32_t m_nMask = -1, m_nHalf = -1;
};

// What was bound when one queued volume was drawn: the layer it came from and the views of render
// targets 0 and 1.
struct SFlushRecord
{
    int32_t m_nLayer;
    void* m_pTarget0;
    void* m_pTarget1;
};
// The draw callback is a plain function pointer with no room for test state, so its records go to
// a global list that SetUp empties.
std::vector<SFlushRecord> s_aFlushes;

// Replaces a volume's own callback. The layer is not passed to it, so the test hides the number in
// the sphere's x centre, which arrives as element 3 of the matrix in value 78: centre (14, 0, 0)
// is read back as layer 14. Without a record the matrix stays zero and layer 0 is noted, which
// matches no expected layer.
int RecordLayer(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    float m[16] = {};
    const LightVolumes::SLightVolumeRecord* r = LightVolumes::FindVolumeRecord(pItem);
    if (r)
        r->ReadValue(78, m, sizeof(m));
    s_aFlushes.push_back({int32_t(m[3]), GetBoundRenderTargetView(0), GetBoundRenderTargetView(1)});
    // -1 ends the pass chain, so one flush of a volume leaves exactly one record.
    return -1;
}

class LightVolumesTest : public EffectFixture
{
protected:
    LightsManager* m_pManager = nullptr;
    CShadows m_Shadows;
    RenderTargetPoolEntry m_ShadowMap;

    void SetUp() override
    {
        EffectFixture::SetUp();
        // Lights register in a global object list and their index there is the id that picks their
        // manager record. Emptying the list makes a test's first light id 0.
        ObjectListClear();
        ASSERT_TRUE(DynamicGeometry::Create(1 << 20, 1));
        DynamicGeometry::BeginFrame();
        // GetInstance would hand back a manager left by an earlier test, with its light records,
        // so it is destroyed first.
        LightsManager::DestroyInstance();
        m_pManager = LightsManager::GetInstance();
        RenderTargetPool::FreeLevelPool();
        RenderTargetPool* pPool = RenderTargetPool::CreateLevelPool();
        m_pManager->m_nLightTargetA = Target(pPool, 64, 48);
        m_pManager->m_nLightTargetB = Target(pPool, 64, 48);
        m_Shadows.m_nMask = Target(pPool, 64, 48);
        m_Shadows.m_nHalf = Target(pPool, 32, 24);
        ClearViews();
        const float c[3] = {0, 0, 0};
        // View 0 is a sphere of radius 100000 about the origin. Lights near the origin pass the
        // visibility test, while one at x = 1e7 fails it.
        SetViewSphere(0, c, 100000.0f);
        LightVolumes::BeginFrame(m_pManager);
        s_aFlushes.clear();
        ResetEffectEnvironment();
    }
    void TearDown() override
    {
        // The effects hold a plain pointer to m_Shadows, a member of this fixture, so it must be
        // taken back before the fixture is destroyed.
        SetLightEffectShadows(nullptr);
        DynamicGeometry::EndFrame();
        DynamicGeometry::Release();
        LightsManager::DestroyInstance();
        RenderTargetPool::FreeLevelPool();
        ObjectListClear();
        ClearViews();
        EffectFixture::TearDown();
    }
    // The entry is added as in use for two reasons: Add then returns it, so its bitmap can be
    // read, and a later Acquire cannot hand the same target to an effect. A refused entry gives
    // -1.
    static int32_t Target(RenderTargetPool* pPool, int32_t w, int32_t h)
    {
        RenderTargetDesc d;
        d.m_nWidth = w;
        d.m_nHeight = h;
        d.m_bInUse = 1;
        RenderTargetPoolEntry* p = pPool->Add(d);
        return p ? p->m_nBitmap : -1;
    }
    // Creates a light pointing down the negative y axis and registers it, taking its id from the
    // object list. Set further fields, such as m_fVolumeParameter, on the returned light before
    // queueing it.
    CMorvaBaseLight* Light(int32_t nKind, float fIntensity, float fRange, float x = 0.0f)
    {
        auto* p = new CMorvaBaseLight;
        p->m_nKind = nKind;
        p->m_fIntensity = fIntensity;
        p->m_fRange = fRange;
        p->m_aPosition[0] = x;
        p->m_aPosition[3] = 1.0f;
        // The three colour channels differ, so swapped or repeated channels show up in the
        // expected values.
        const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        std::memcpy(p->m_aColour, c, sizeof(c));
        p->m_aDirection[1] = -1.0f;
        p->m_fConeAngle = 1.0f;
        p->m_nId = ObjectListAdd(p, 0);
        return p;
    }
    static bool Param(DrawCommand* pCommand, int32_t nOffset)
    {
        const LightVolumes::SLightVolumeDraw* v = LightVolumes::VolumeDrawOf(pCommand);
        return v && v->m_Record.Carries(nOffset);
    }
    // Reads one float of a value, with room for a whole 4x4 matrix. A command that is no light
    // volume or lacks the value gives NAN, which equals nothing and so fails the caller's
    // comparison; n must lie within the value's own floats.
    static float ParamFloat(DrawCommand* pCommand, int32_t nOffset, int n = 0)
    {
        const LightVolumes::SLightVolumeDraw* v = LightVolumes::VolumeDrawOf(pCommand);
        float a[16];
        return v && v->m_Record.ReadValue(nOffset, a, sizeof(a)) ? a[n] : NAN;
    }
    // Queued volumes have to be published before the lighting pass can draw them. Mask 1 selects
    // view 0 alone, the large sphere made in SetUp.
    void PublishAndRenderLights()
    {
        DrawList::Get()->PublishFrame();
        SetCurrentViewMask(1);
        LightVolumes::RenderLights(m_pManager);
    }
    // Item of a volume with the light's id and weighted colour.
    void VolumeItem(int32_t nId, float r, float g, float b)
    {
        SetOnItem(GameSemantic(66), nId);
        const float c[4] = {r, g, b, 1.0f};
        ASSERT_TRUE(SetSemanticValue(GameSemantic(69), &m_Item, c));
    }
    // Fills the record fields by which an effect takes a light as shadowed: a map, the casting
    // flag and a factor above zero. The record points at a member of the fixture, so the manager
    // has to be destroyed before the fixture, as TearDown does.
    void GiveShadow(int32_t nId)
    {
        LightsManagerLight* r = m_pManager->GetLight(nId);
        r->m_pShadowMap = &m_ShadowMap;
        r->m_bCastsShadows = 1;
        r->m_fRenderIntensityFactor = 1.0f;
        r->m_nShadowMapWidth = 4096;
    }
};

TEST_F(LightVolumesTest, WeightedColourAndSphere)
{
    float w[4];
    const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // A negative intensity inverts the colour: (1, 0.5, 0, 1) becomes (0, 0.5, 1, 0) at -2. A
    // positive one scales it, and intensity 4 doubles the channels to 2 and 1.
    LightVolumes::WeightColour(-2.0f, c, w);
    EXPECT_EQ(0.0f, w[0]);
    EXPECT_EQ(0.5f, w[1]);
    EXPECT_EQ(1.0f, w[2]);
    EXPECT_EQ(0.0f, w[3]);
    LightVolumes::WeightColour(4.0f, c, w);
    EXPECT_EQ(2.0f, w[0]);
    EXPECT_EQ(1.0f, w[1]);

    // 100 vertices of three floats each. Vertex i has its y at i * 3 + 1, so s[1] is the first
    // pole and s[298] (99 * 3 + 1) the last.
    float s[300];
    LightVolumes::WriteSpherePositions(s);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(1.0f, std::sqrt(s[i * 3] * s[i * 3] + s[i * 3 + 1] * s[i * 3 + 1] + s[i * 3 + 2] * s[i * 3 + 2]),
                    1e-5f);
    EXPECT_FLOAT_EQ(1.0f, s[1]);   // the pole first
    EXPECT_NEAR(-1.0f, s[298], 1e-6f);
}

TEST_F(LightVolumesTest, EachKindQueuesItsLayerAndSemantics)
{
    CMorvaBaseLight* pNeg = Light(0, -2.0f, 100.0f);
    CMorvaBaseLight* pSpot = Light(5, 1.0f, 200.0f);
    CMorvaBaseLight* pCone = Light(6, 1.0f, 300.0f);
    DrawCommand* a = LightVolumes::QueueLightVolume(m_pManager, pNeg);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(LightVolumes::kLayerNegativeAmbient, a->m_nLayer);
    auto* pDrawA = LightVolumes::VolumeDrawOf(a);
    ASSERT_NE(nullptr, pDrawA);
    EXPECT_EQ(100, pDrawA->m_nVertexCount);
    EXPECT_EQ(1, pDrawA->m_nPrimitiveType);
    EXPECT_FLOAT_EQ(120.0f, ParamFloat(a, 78, 0)); // 1.2 x range on the diagonal
    EXPECT_FLOAT_EQ(1.0f, ParamFloat(a, 78, 15));
    EXPECT_FLOAT_EQ(100.0f, ParamFloat(a, 74));
    // A second sphere of the frame shares the first one's stream.
    DrawCommand* b = LightVolumes::QueueLightVolume(m_pManager, pSpot);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(LightVolumes::kLayerSpot, b->m_nLayer);
    auto* pDrawB = LightVolumes::VolumeDrawOf(b);
    ASSERT_NE(nullptr, pDrawB);
    // Same stream and same offset: the sphere positions are written once per frame, and each light
    // differs only in the world matrix it carries.
    EXPECT_EQ(pDrawA->m_pStream, pDrawB->m_pStream);
    EXPECT_EQ(pDrawA->m_nOffset, pDrawB->m_nOffset);
    // The cone: its own 36 vertices, identity world, the projected texture and its matrix.
    DrawCommand* c = LightVolumes::QueueLightVolume(m_pManager, pCone);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(LightVolumes::kLayerSpot, c->m_nLayer);
    EXPECT_EQ(36, LightVolumes::VolumeDrawOf(c)->m_nVertexCount);
    EXPECT_EQ(0, LightVolumes::VolumeDrawOf(c)->m_nPrimitiveType);
    // The diagonal is 1 although the range is 300, so the cone's size is not in its matrix as the
    // sphere's is (120 for range 100).
    EXPECT_FLOAT_EQ(1.0f, ParamFloat(c, 78, 0));
    EXPECT_TRUE(Param(c, 79));
    EXPECT_TRUE(Param(c, 80));

    // Small range, out of view 0, bad kind: nothing.
    EXPECT_EQ(nullptr, LightVolumes::QueueLightVolume(m_pManager, Light(1, 1.0f, 0.1f)));
    EXPECT_EQ(nullptr, LightVolumes::QueueLightVolume(m_pManager, Light(1, 1.0f, 10.0f, 1e7f)));
    EXPECT_EQ(nullptr, LightVolumes::QueueLightVolume(m_pManager, Light(9, 1.0f, 10.0f)));
}

TEST_F(LightVolumesTest, QueueSkipsDarkLightsAndAlwaysQueuesTheQuad)
{
    Light(3, 0.0f, 100.0f); // intensity 0
    Light(4, 1.0f, 100.0f); // directional: only through the quad
    CMorvaBaseLight* pNeg = Light(0, -2.0f, 100.0f);
    LightVolumes::QueueLightVolumes(m_pManager);
    DrawList* pLists = DrawList::Get();
    pLists->PublishFrame();
    EXPECT_FALSE(pLists->HasCommands(e_DrawLayers, 1u << LightVolumes::kLayerPointShadow));
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << LightVolumes::kLayerNegativeAmbient));
    // The layer is filled although no main lights were created and the light of kind 4 queued
    // nothing itself. Removing the quad for lack of lights would break this.
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << LightVolumes::kLayerDirectional));
    (void)pNeg;
}

TEST_F(LightVolumesTest, LightingPassFlushOrderAndTargets)
{
    const int32_t aLayers[] = {11, 12, 13, 14, 15, 16, 17};
    for (int32_t nLayer : aLayers)
    {
        const float c[3] = {float(nLayer), 0, 0};
        // The layer number doubles as the x centre, from which RecordLayer reads it back.
        DrawCommand* p = LightVolumes::QueueSphereVolume(m_pManager, c, 1.0f, nLayer);
        ASSERT_NE(nullptr, p);
        LightVolumes::VolumeDrawOf(p)->m_pfnCallback = &RecordLayer;
    }
    PublishAndRenderLights();
    // Seven volumes give eight flushes because layer 15 is drawn twice, once for each light
    // target. Flushes 0 to 2 (16, 11, 17) write both targets, 3 to 5 (14, 12, 15) only A, and 6
    // and 7 (13, 15) only B.
    const int32_t aOrder[] = {16, 11, 17, 14, 12, 15, 13, 15};
    ASSERT_EQ(8u, s_aFlushes.size());
    void* pA = BitmapGet(m_pManager->m_nLightTargetA)->m_pRenderTargetView;
    void* pB = BitmapGet(m_pManager->m_nLightTargetB)->m_pRenderTargetView;
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(aOrder[i], s_aFlushes[i].m_nLayer) << i;
        EXPECT_EQ(i < 6 ? pA : pB, s_aFlushes[i].m_pTarget0) << i;
        EXPECT_EQ(i < 3 ? pB : nullptr, s_aFlushes[i].m_pTarget1) << i;
    }
}

TEST_F(LightVolumesTest, PointLightPassesWithoutAndWithShadow)
{
    SetLightEffectShadows(&m_Shadows);
    Stub("FlatShader", true);
    Stub("FlatShader", false);
    VolumeItem(3, 1.0f, 0.5f, 0.0f);
    // Without its light shader the light pass ends the light instead of drawing with stale shaders.
    EXPECT_EQ(2, Run(&DrawPointLight, 0));
    EXPECT_EQ(1, Run(&DrawPointLight, 1));
    // The stencil passes work with the flat shaders alone; the missing light shader is noticed
    // only here, and -1 ends the chain.
    EXPECT_EQ(-1, Run(&DrawPointLight, 2));
    Stub("PointLightShader", true);
    Stub("PointLightShader", false);
    // No shadow: call 2 draws the light at once; the next call (4) releases.
    SDrawCallbackContext ctx{&m_Item, 2, 0, &DrawPointLight};
    EXPECT_EQ(1, DrawPointLight(&ctx));
    // The effect moves the pass number from 2 to 3 itself, so the caller's next step is 4 and the
    // shadowed light pass is skipped. The context is built by hand here so that this change can be
    // read.
    EXPECT_EQ(3, ctx.m_nPass);
    EXPECT_EQ(Ps("PointLightShader"), BoundPs());
    EXPECT_EQ(-1, Run(&DrawPointLight, 4));
    // An unshadowed light asks nothing of the shadow services, and its last pass does not release
    // targets that it never acquired.
    EXPECT_TRUE(m_Shadows.m_aLog.empty());

    // The point-light colour factor scales the colour register.
    UpdateEffectEnvironment([](SEffectEnvironment& e) { e.m_fPointLightColourFactor = 0.5f; });
    EXPECT_EQ(1, Run(&DrawPointLight, 3));
    // Register 2 holds the item's colour times the factor: (1, 0.5) * 0.5 gives 0.5 and 0.25.
    EXPECT_FLOAT_EQ(0.5f, GetEffectConstantBlock(0)[2][0]);
    EXPECT_FLOAT_EQ(0.25f, GetEffectConstantBlock(0)[2][1]);

    // With a shadow: mask in call 2, the light in 3, the release in 4.
    GiveShadow(3);
    Stub("ShadowShader", true);
    Stub("ShadowParaboloidShader", false);
    Stub("PointLightShadowShader", true);
    Stub("PointLightShadowShader", false);
    EXPECT_EQ(1, Run(&DrawPointLight, 2));
    EXPECT_EQ(Ps("ShadowParaboloidShader"), BoundPs());
    // Half a texel of a target 0.6 times the 64-pixel width: 0.5 / 38.4, about 0.013.
    EXPECT_FLOAT_EQ(0.5f / (64.0f * 0.6f), GetEffectConstantBlock(0)[7][2]);
    EXPECT_EQ(1, Run(&DrawPointLight, 3));
    EXPECT_EQ(Ps("PointLightShadowShader"), BoundPs());
    EXPECT_EQ(-1, Run(&DrawPointLight, 4));
    // The whole list is compared, so a repeated, missing or reordered step fails. There is one
    // release for the one acquire.
    const std::vector<std::string> aExpected = {"map", "params", "acquire", "blur", "release"};
    EXPECT_EQ(aExpected, m_Shadows.m_aLog);
    EXPECT_FALSE(m_Shadows.m_bHeld);
}

TEST_F(LightVolumesTest, ShadowMaskFailureGivesTargetsBack)
{
    SetLightEffectShadows(&m_Shadows);
    VolumeItem(3, 1.0f, 0.0f, 0.0f);
    GiveShadow(3);
    // The targets are already acquired when the shaders turn out to be missing. Since -1 ends the
    // chain, the releasing pass 4 will not come, and this pass must give them back itself.
    EXPECT_EQ(-1, Run(&DrawPointLight, 2)); // no shadow shaders
    EXPECT_FALSE(m_Shadows.m_bHeld);
    EXPECT_EQ("release", m_Shadows.m_aLog.back());
}

TEST_F(LightVolumesTest, SpotWithoutColourNeverRendersAShadowMap)
{
    SetLightEffectShadows(&m_Shadows);
    // The record below has all that a shadow needs; the black colour alone sends the light down
    // the unshadowed path, which saves drawing a map for a light that adds nothing.
    VolumeItem(5, 0.0f, 0.0f, 0.0f);
    GiveShadow(5);
    EXPECT_EQ(0, Run(&DrawSpotLight, 0)); // no flat shader: the chain may fall back
    Stub("SpotLightShader", true);
    Stub("SpotLightTexturedShader", false);
    SDrawCallbackContext ctx{&m_Item, 2, 0, &DrawSpotLight};
    EXPECT_EQ(1, DrawSpotLight(&ctx));
    EXPECT_EQ(3, ctx.m_nPass);
    EXPECT_EQ(Ps("SpotLightTexturedShader"), BoundPs());
    EXPECT_TRUE(m_Shadows.m_aLog.empty());
    // The spot's texel register uses the full back-buffer size.
    EXPECT_FLOAT_EQ(0.5f / 64.0f, GetEffectConstantBlock(0)[5][0]);
}

TEST_F(LightVolumesTest, DirectionalCascadeOffsetsFollowTheMapWidth)
{
    SetLightEffectShadows(&m_Shadows);
    VolumeItem(0, 1.0f, 1.0f, 1.0f);
    GiveShadow(0);
    m_pManager->GetLight(0)->m_fRenderIntensityFactor = 0.0f; // not tested for the directional lights
    m_pManager->GetLight(0)->m_bCascades = 1;
    // Missing mask shader: targets given back, -1.
    EXPECT_EQ(-1, Run(&DrawDirectionalLights, 0));
    EXPECT_FALSE(m_Shadows.m_bHeld);
    Stub("ShadowQuadShader", true);
    Stub("ShadowQuadCascadeShader", false);
    EXPECT_EQ(1, Run(&DrawDirectionalLights, 0));
    EXPECT_EQ(Ps("ShadowQuadCascadeShader"), BoundPs());
    // The offsets are in texels of the shadow map, whose width GiveShadow set to 4096: 0.22 / 4096
    // is about 0.0000537, and 0.33 / 4096 about 0.0000806. Changing that width changes both
    // expected values.
    EXPECT_FLOAT_EQ(0.2f * 1.1f / 4096.0f, GetEffectConstantBlock(0)[12][0]);
    EXPECT_FLOAT_EQ(0.3f * 1.1f / 4096.0f, GetEffectConstantBlock(0)[19][1]);
    // The light: cascade mask bound, no blur with cascades.
    Stub("DirLightShadowShader", true);
    Stub("DirLightShadowShader", false);
    // The mask pass has logged its own steps, so the log is emptied to let the check below cover
    // the light pass alone.
    m_Shadows.m_aLog.clear();
    EXPECT_EQ(1, Run(&DrawDirectionalLights, 1));
    EXPECT_TRUE(m_Shadows.m_aLog.empty());
    // With cascades too, the last pass gives the targets back, so the mask stays held through the
    // light pass before it.
    EXPECT_EQ(-1, Run(&DrawDirectionalLights, 2));
    EXPECT_FALSE(m_Shadows.m_bHeld);
}
} // namespace

namespace
{
TEST_F(LightVolumesTest, LightPassTraceForPointSpotAndMainLight)
{
    for (const char* sz : {"FlatShader", "PointLightShader", "SpotLightShader", "DirLightShader"})
        Stub(sz, true);
    for (const char* sz : {"FlatShader", "PointLightShader", "SpotLightTexturedShader", "DirLightShader"})
        Stub(sz, false);
    m_pManager->CreateMainLights();
    Light(3, 1.0f, 100.0f);
    Light(5, 1.0f, 100.0f);
    LightVolumes::QueueLightVolumes(m_pManager);
    DrawList::Get()->PublishFrame();
    SetCurrentViewMask(1);
    // The trace is cleared between publishing and rendering so that it holds the lighting pass
    // alone; the shared publish-and-render helper leaves no place for this.
    Dev()->ClearTrace();
    SetLightEffectShadows(&m_Shadows);
    LightVolumes::RenderLights(m_pManager);
    std::vector<std::string> aPixel;
    std::vector<uint32_t> aStencil;
    // Keeps the calls whose name starts with "Draw", noting for each the pixel shader and stencil
    // reference, so state changes in the trace do not shift the indices below.
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.rfind("Draw", 0) == 0)
        {
            aPixel.push_back(r.m_sPixelShader);
            aStencil.push_back(r.m_nStencilRef);
        }
    // Directional quad (no shadow: the light at once), the point light's two stencil passes and light, the
    // spot light's.
    ASSERT_EQ(7u, aPixel.size());
    // The trace names the device's built-in programs only: the stencil passes are "FlatShader", the
    // light passes (compiled shaders) are not.
    const bool aFlat[] = {false, true, true, false, true, true, false};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(aFlat[i], aPixel[i] == "FlatShader") << i << " " << aPixel[i];
    EXPECT_EQ(1u, aStencil[1]);
    EXPECT_EQ(1u, aStencil[2]);
    // No light has a shadow map: the shadow renderer was never asked for one.
    EXPECT_TRUE(m_Shadows.m_aLog.empty());
}
} // namespace

namespace
{
// The hook takes no argument, so the count has to be global; the test resets it before use.
int s_nLateLayer = 0;
void CountLateLayer()
{
    ++s_nLateLayer;
}

TEST_F(LightVolumesTest, DirectionalWithoutShadowDrawsTheLateLayerAndTheLightInOneCall)
{
    Stub("DirLightShader", true);
    Stub("DirLightShader", false);
    SetLateGBufferLayerHook(&CountLateLayer);
    s_nLateLayer = 0;
    VolumeItem(0, 1.0f, 1.0f, 1.0f); // no shadow map
    SDrawCallbackContext ctx{&m_Item, 0, 0, &DrawDirectionalLights};
    EXPECT_EQ(1, DrawDirectionalLights(&ctx));
    // The pass number has moved from 0 to 1, so the caller goes on with 2 and does not draw the
    // light a second time in pass 1.
    EXPECT_EQ(1, ctx.m_nPass);
    EXPECT_EQ(1, s_nLateLayer);
    ctx.m_nPass = 2;
    EXPECT_EQ(-1, DrawDirectionalLights(&ctx));
    SetLateGBufferLayerHook(nullptr);
}
} // namespace

namespace
{
TEST_F(LightVolumesTest, LightsPastTheFiveHundredRecordsAreIgnored)
{
    // Ids 0-499 dark, id 500 lit: nothing queues but the main lights' quad.
    for (int i = 0; i < LightsManager::kMaxLights; ++i)
        Light(1, 0.0f, 10.0f);
    // This light has id 500, one past the last record. It is lit and in range, so only the record
    // limit keeps it out of the lists.
    Light(1, 1.0f, 10.0f);
    ASSERT_EQ(LightsManager::kMaxLights + 1, ObjectListCount());
    EXPECT_EQ(LightsManager::kMaxLights, m_pManager->RecordedLightCount());
    LightVolumes::QueueLightVolumes(m_pManager);
    DrawList* pLists = DrawList::Get();
    pLists->PublishFrame();
    EXPECT_FALSE(pLists->HasCommands(e_DrawLayers, 1u << LightVolumes::kLayerDiffuse));
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << LightVolumes::kLayerDirectional));
}

TEST_F(LightVolumesTest, QueuedValuesReachTheLightPass)
{
    for (bool bVertex : {true, false})
        Stub("PointLightSpecularShader", bVertex);
    // Range 50 at x = 7, with intensity 4 doubling the colour to (2, 1, 0). Every number differs
    // from the defaults used elsewhere, so a value lost on the way cannot pass unnoticed.
    CMorvaBaseLight* pLight = Light(2, 4.0f, 50.0f, 7.0f); // colour (1, 0.5, 0, 1)
    pLight->m_fVolumeParameter = 0.25f;
    LightVolumes::QueueLightVolumes(m_pManager);
    // The specular light pass on the volume's own list (the frame's first sphere is its volume).
    const auto* v = static_cast<const LightVolumes::SLightVolumeDraw*>(m_pManager->m_pCachedSphereVolume);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(&DrawChainPointLightSpecular, v->m_pfnCallback);
    SemanticValue* pOwn = m_Item.m_pSemantics;
    // The item borrows the volume's semantic chain for one call and then gets its own back, since
    // the volume's node belongs to the draw lists.
    m_Item.m_pSemantics = const_cast<SemanticValue*>(&v->m_Node);
    EXPECT_EQ(1, Run(&DrawPointLightSpecular, 2));
    m_Item.m_pSemantics = pOwn;
    const float(*p)[4] = GetEffectConstantBlock(0);
    // The fourth components carry extra data: the range 50 beside the position, and
    // m_fVolumeParameter, 0.25, in place of the colour's alpha.
    const float aPosition[4] = {7.0f, 0.0f, 0.0f, 50.0f}, aColour[4] = {2.0f, 1.0f, 0.0f, 0.25f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(aPosition[i], p[1][i]) << i;
        EXPECT_FLOAT_EQ(aColour[i], p[2][i]) << i;
    }
}

TEST_F(LightVolumesTest, ValuesAVolumeDoesNotCarryFallBackToTheDefaults)
{
    LightVolumes::SLightVolumeRecord r{};
    // Value n is marked by bit n - 41, so 67 sets bit 26. The 64-bit one matters: value 80 needs
    // bit 39, which a 32-bit shift could not reach.
    r.m_nValues = uint64_t(1) << (67 - 41);
    r.m_aPosition[0] = 3.0f;
    // The node is put in front of the item's existing chain, so a value the record lacks can still
    // be looked for behind it. Both node and record live on the stack, so the item must be
    // unlinked from them before the test returns.
    SemanticValue node{m_Item.m_pSemantics, LightVolumes::kRecordSemantic, &r};
    m_Item.m_pSemantics = &node;
    float a[4];
    LightEffect::ReadFloats(&m_Item, 67, a, 4);
    EXPECT_EQ(3.0f, a[0]);
    LightEffect::ReadFloats(&m_Item, 70, a, 4); // the registered default (1, 1, 1, 1)
    EXPECT_EQ(1.0f, a[0]);
    EXPECT_EQ(-1, LightEffect::ReadInt(&m_Item, 80));
    EXPECT_EQ(&r, LightVolumes::FindVolumeRecord(&m_Item));
    m_Item.m_pSemantics = node.m_pNext;
}
} // namespace

namespace
{
TEST_F(LightVolumesTest, TheShadowRendererServesThePointLightAndAFullPoolDrawsItWithoutShadow)
{
    // No replacement shadow services are set in this test, so the effect reaches the real shadow
    // renderer, which must start without targets from an earlier test.
    ShadowRenderer::StaticDestroy();
    ShadowRenderer::SetShadowQuality(1);
    for (bool bVertex : {true, false})
        for (const char* sz : {"FlatShader", "PointLightShader", "PointLightShadowShader"})
            Stub(sz, bVertex);
    Stub("ShadowShader", true);
    Stub("ShadowParaboloidShader", false);
    CMorvaBaseLight* pLight = Light(3, 1.0f, 100.0f);
    LightsManagerLight* pRecord = m_pManager->GetLight(pLight->m_nId);
    pRecord->SetLight(pLight);
    ShadowRenderer::AssignShadowMap(pRecord, 1);
    ASSERT_NE(nullptr, pRecord->m_pShadowMap);
    VolumeItem(pLight->m_nId, 1.0f, 0.5f, 0.0f);

    // The mask in call 2 (the shadow map drawn for this frame), the light in 3, the targets back in 4.
    const uint32_t nFrame = uint32_t(GetFrameNumber());
    // Marks the map as last drawn five frames ago, so pass 2 has to draw it again. In the first
    // few frames the unsigned subtraction wraps round, which still gives a number other than
    // nFrame.
    pRecord->m_Drawn.m_nFrame = nFrame - 5;
    EXPECT_EQ(1, Run(&DrawPointLight, 2));
    EXPECT_EQ(nFrame, pRecord->m_Drawn.m_nFrame);
    ASSERT_NE(nullptr, ShadowRenderer::GetShadowMaskTarget());
    // Kept because the getter answers null after the release, while the pool entry itself remains
    // and can be checked for being free again.
    RenderTargetPoolEntry* pMask = ShadowRenderer::GetShadowMaskTarget();
    EXPECT_EQ(1, Run(&DrawPointLight, 3));
    EXPECT_EQ(Ps("PointLightShadowShader"), BoundPs());
    EXPECT_EQ(-1, Run(&DrawPointLight, 4));
    EXPECT_EQ(nullptr, ShadowRenderer::GetShadowMaskTarget());
    EXPECT_EQ(0, pMask->m_bInUse);

    // No free screen-sized target: the light is drawn at once without its shadow and holds nothing.
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    std::vector<RenderTargetPoolEntry*> aTaken;
    // Each Acquire marks its entry as in use, so the loop ends once no free 64 x 48 target of
    // format 2 is left. Entries of other sizes stay free.
    while (RenderTargetPoolEntry* p = pPool->Acquire(64, 48, 2))
        aTaken.push_back(p);
    SDrawCallbackContext ctx{&m_Item, 2, 0, &DrawPointLight};
    EXPECT_EQ(1, DrawPointLight(&ctx));
    EXPECT_EQ(3, ctx.m_nPass);
    EXPECT_EQ(Ps("PointLightShader"), BoundPs());
    // The missing mask makes the effect hold no half target either: a partly successful acquire
    // would keep a target that no later pass gives back.
    EXPECT_EQ(nullptr, ShadowRenderer::GetHalfTargetA());
    for (RenderTargetPoolEntry* p : aTaken)
        RenderTargetPool::Release(p);
    ShadowRenderer::StaticDestroy();
}

int s_nDefaultLate = 0;
TEST_F(LightVolumesTest, TheDirectionalLightDrawsTheFramePassesLateLayerByDefault)
{
    // The default is the frame passes' own step: with no frame targets it has nothing to draw, and the
    // hook that replaced it is gone.
    SetLateGBufferLayerHook([] { ++s_nDefaultLate; });
    // Null removes the counting hook and brings the default step back, so the count below must
    // stay 0 while the light itself is still drawn.
    SetLateGBufferLayerHook(nullptr);
    Stub("DirLightShader", true);
    Stub("DirLightShader", false);
    VolumeItem(0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(1, Run(&DrawDirectionalLights, 0));
    EXPECT_EQ(0, s_nDefaultLate);
    EXPECT_EQ(0, GetDirectionalShadowNoiseTexture()); // no resource bank loaded
}
} // namespace
