// Shadow renderer: map sizes by quality, shared targets in the pool, screen targets, and the shadow map
// draw on the headless device.
#include "engine/render/shadows/ShadowRenderer.h"

#include "tests/engine/render/RenderTestFixture.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

#include <algorithm>
#include <string>
#include <vector>

// Quality 2 has the largest maps. Values outside 0 to 3, negative ones included, fall back to the
// sizes of quality 1, and quality 3 shrinks the directional map to 4 while the local one stays at
// 512.
TEST(ShadowMapSizes, FollowTheShadowQuality)
{
    struct SCase
    {
        int32_t nQuality, nDirectional, nLocal;
    };
    for (const SCase c : {SCase{0, 1600, 512}, SCase{1, 2800, 512}, SCase{2, 4096, 1024}, SCase{3, 4, 512},
                          SCase{7, 2800, 512}, SCase{-1, 2800, 512}})
    {
        EXPECT_EQ(ShadowRenderer::DirectionalMapSize(c.nQuality), c.nDirectional) << c.nQuality;
        EXPECT_EQ(ShadowRenderer::LocalMapSize(c.nQuality), c.nLocal) << c.nQuality;
    }
}

namespace
{
// Adds to the headless render fixture what shadow maps need: a level arena, bitmap and texture
// handle tables, a render target pool and an empty screen log. The shadow renderer and the lights
// manager are static, so they are destroyed on both sides of each test.
class ShadowRendererTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        if (MorvaEngine::GetLevelArena() == nullptr)
        {
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        }
        ASSERT_TRUE(InitBitmapTable(64));
        ASSERT_TRUE(InitTextureHandleTable(64));
        ObjectListClear();
        LightsManager::DestroyInstance();
        ShadowRenderer::StaticDestroy();
        // Fixes the map sizes at 2800 and 512, which the tests rely on.
        ShadowRenderer::SetShadowQuality(1);
        m_pPool = RenderTargetPool::CreateLevelPool();
        ScreenLogReset(true);
    }
    void TearDown() override
    {
        // The shadow renderer holds pointers to pool entries, so it goes before the pool is freed.
        ShadowRenderer::StaticDestroy();
        LightsManager::DestroyInstance();
        ObjectListClear();
        RenderTargetPool::FreeLevelPool();
        ScreenLogReset(true);
        RenderFixture::TearDown();
    }
    // A negative nSlot leaves the light without a shadow map. The direction is set straight down,
    // which the matrix checks count on.
    LightsManagerLight* AddLight(int32_t nKind, int32_t nSlot)
    {
        auto* pLight = new CMorvaBaseLight();
        pLight->m_nKind = nKind;
        pLight->m_fIntensity = 1.0f;
        pLight->m_fRange = 300.0f;
        pLight->m_fConeAngle = 1.0f;
        pLight->m_aDirection[1] = -1.0f;
        const int nId = ObjectListAdd(pLight, 0);
        LightsManagerLight* pRecord = LightsManager::GetInstance()->GetLight(nId);
        pRecord->SetLight(pLight);
        if (nSlot >= 0)
            ShadowRenderer::AssignShadowMap(pRecord, nSlot);
        return pRecord;
    }
    std::vector<std::string> ScreenLines()
    {
        std::vector<std::string> lines;
        // Reads until the log returns null and copies each line, so the result doesn't depend on
        // the log's own storage.
        while (const char* p = ScreenLogNext())
            lines.emplace_back(p);
        return lines;
    }
    RenderTargetPool* m_pPool = nullptr;
};
} // namespace

// The first assignment fills the pool with five entries: the full-size mask, two targets at 0.6 of
// the back buffer, the directional map, and one map shared by point and spot lights. The screen
// targets start out free, since they are borrowed for each use, while the maps stay in use.
TEST_F(ShadowRendererTest, FirstAssignmentCreatesTheSharedTargets)
{
    LightsManagerLight* pMain = AddLight(MorvaEngine::e_LightDirectional, 0);
    EXPECT_TRUE(ShadowRenderer::IsCreated());
    ASSERT_EQ(m_pPool->GetCount(), 5);
    const int32_t W = GetBackBufferWidth(), H = GetBackBufferHeight();
    EXPECT_EQ(m_pPool->GetEntry(0)->m_nWidth, W);
    // The cast cuts off the fraction: a back buffer 1001 wide would give 600, not 601.
    EXPECT_EQ(m_pPool->GetEntry(1)->m_nWidth, int32_t(0.6f * float(W)));
    EXPECT_EQ(m_pPool->GetEntry(2)->m_nHeight, int32_t(0.6f * float(H)));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pPool->GetEntry(i)->m_bInUse, 0) << i;
    ASSERT_EQ(pMain->m_pShadowMap, m_pPool->GetEntry(3));
    EXPECT_EQ(pMain->m_nShadowMapWidth, 2800);
    EXPECT_EQ(m_pPool->GetEntry(3)->m_nFormat, 22);
    EXPECT_EQ(m_pPool->GetEntry(3)->m_bInUse, 1);
    // Slots 1 and 2 share the point and spot map.
    EXPECT_EQ(ShadowRenderer::GetShadowMapSlot(1), m_pPool->GetEntry(4));
    EXPECT_EQ(ShadowRenderer::GetShadowMapSlot(2), m_pPool->GetEntry(4));
    LightsManagerLight* pPoint = AddLight(MorvaEngine::e_LightPointShadow, 1);
    EXPECT_EQ(pPoint->m_nShadowMapWidth, 512);
    // A second assignment only hands out what exists; a new set would have raised the count.
    EXPECT_EQ(m_pPool->GetCount(), 5); // created once
    // A slot that does not exist leaves the record without a map.
    LightsManagerLight* pOther = AddLight(MorvaEngine::e_LightPointShadow, 3);
    EXPECT_EQ(pOther->m_pShadowMap, nullptr);
}

// Acquiring takes the mask first, then target B, then target A. When the pool has nothing free the
// getters return null, so callers must be ready for that.
TEST_F(ShadowRendererTest, ScreenTargetsComeFromThePoolUntilItRunsOut)
{
    LightsManagerLight* pPoint = AddLight(MorvaEngine::e_LightPointShadow, 1);
    ShadowRenderer::AcquireScreenTargets(pPoint);
    RenderTargetPoolEntry* pMask = ShadowRenderer::GetShadowMaskTarget();
    ASSERT_EQ(pMask, m_pPool->GetEntry(0));
    EXPECT_EQ(ShadowRenderer::GetHalfTargetB(), m_pPool->GetEntry(1));
    EXPECT_EQ(ShadowRenderer::GetHalfTargetA(), m_pPool->GetEntry(2));
    // A second acquisition without a release finds nothing free.
    ShadowRenderer::AcquireScreenTargets(pPoint);
    EXPECT_EQ(ShadowRenderer::GetShadowMaskTarget(), nullptr);
    EXPECT_EQ(ShadowRenderer::GetHalfTargetA(), nullptr);
    // The failed acquisition has replaced the renderer's pointers with null, so the entries are
    // given back through the pool directly.
    for (int i = 0; i < 3; ++i)
        RenderTargetPool::Release(m_pPool->GetEntry(i));
    ShadowRenderer::AcquireScreenTargets(pPoint);
    ShadowRenderer::ReleaseScreenTargets(pPoint);
    EXPECT_EQ(ShadowRenderer::GetShadowMaskTarget(), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pPool->GetEntry(i)->m_bInUse, 0) << i;

    // The directional light uses the deferred set-up's own mask, which the release keeps.
    RenderTargetPoolEntry own;
    own.m_bInUse = 1;
    ShadowRenderer::SetFullScreenShadowTarget(&own);
    LightsManagerLight* pMain = AddLight(MorvaEngine::e_LightDirectional, 0);
    ShadowRenderer::AcquireScreenTargets(pMain);
    EXPECT_EQ(ShadowRenderer::GetShadowMaskTarget(), &own);
    ShadowRenderer::ReleaseScreenTargets(pMain);
    EXPECT_EQ(own.m_bInUse, 1);
}

TEST_F(ShadowRendererTest, NoMapOrNoCastingDrawsNothing)
{
    LightsManagerLight* pNoMap = AddLight(MorvaEngine::e_LightPointShadow, -1);
    LightsManagerLight* pOff = AddLight(MorvaEngine::e_LightPointShadow, 1);
    pOff->m_bCastsShadows = 0;
    // An unusual mask, so that a draw that gave up halfway and left its own mask behind would be
    // noticed.
    SetCurrentViewMask(0x5u);
    // Counted before and after, because a skipped light must not even clear the map. The second
    // light has a map, and clearing it would lose its contents.
    const uint64_t nClears = Calls(Gpu::e_CallClearDepthStencilView);
    for (LightsManagerLight* pRecord : {pNoMap, pOff})
    {
        RenderShadowMap(pRecord);
        EXPECT_EQ(pRecord->m_Drawn.m_bDrawn, 0);
        EXPECT_EQ(pRecord->m_Drawn.m_aViewProjection[15], 0.0f);
    }
    EXPECT_EQ(GetCurrentViewMask(), 0x5u);
    EXPECT_EQ(Calls(Gpu::e_CallClearDepthStencilView), nClears);
    EXPECT_TRUE(ScreenLines().empty());
}

// Drawing a shadow map changes the current view mask and view matrix for a while, and both have to
// be back afterwards or the scene drawn next would use the light's view.
TEST_F(ShadowRendererTest, PointAndSpotDrawsCountPerFrameAndRestoreState)
{
    LightsManagerLight* pPoint = AddLight(MorvaEngine::e_LightPointShadow, 1);
    LightsManagerLight* pSpot = AddLight(MorvaEngine::e_LightSpotCone, 1);
    pPoint->m_nRenderViewIndex = 12;
    pSpot->m_nRenderViewIndex = 40; // past the view table: casters not culled by a view of their own
    for (int i = 0; i < 5; ++i)
        IncrementFrameNumber();
    SetCurrentViewMask(0x3u);
    float aView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetViewMatrix(aView);

    RenderShadowMap(pPoint);
    RenderShadowMap(pSpot);
    const uint32_t nFrame = static_cast<uint32_t>(GetFrameNumber());
    EXPECT_EQ(pPoint->m_Drawn.m_nFrame, nFrame);
    EXPECT_EQ(pSpot->m_Drawn.m_nFrame, nFrame);
    EXPECT_EQ(GetCurrentViewMask(), 0x3u);
    float aAfter[16];
    GetViewMatrix(aAfter);
    EXPECT_EQ(aAfter[5], 1.0f);
    EXPECT_NEAR(pSpot->m_Drawn.m_aViewProjection[13], -1.0f, 1e-6f); // w = depth along the spot direction (0, -1, 0)

    IncrementFrameNumber();
    RenderShadowMap(pPoint);
    // Each new frame prints the previous frame's total.
    const std::vector<std::string> lines = ScreenLines();
    // The first draw prints the total from before it, 0. The second falls in the same frame and
    // prints nothing, and the draw in the next frame prints the 2 gathered so far.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Nb Shadow Lights dynamiques 0");
    EXPECT_EQ(lines[1], "Nb Shadow Lights dynamiques 2");
}

namespace
{
// The frustum views the main thread's shadow-view update sets.
class CFrustumViews final : public IShadowViews
{
public:
    void SetViewSphere(int32_t, const float*, float) override { ++m_nSet; }
    void SetViewFrustum(int32_t, const float* pMatrix16) override
    {
        // Counts frustums and spheres alike but keeps only the latest frustum matrix.
        ++m_nSet;
        std::copy(pMatrix16, pMatrix16 + 16, m_aMatrix);
    }
    int m_nSet = 0;
    float m_aMatrix[16] = {};
};
} // namespace

// The rendering thread draws a frame while the main thread updates the next one's shadow views: what the
// draw leaves reaches the main thread through the hand-off's snapshot only, never while it is written.
TEST_F(ShadowRendererTest, ADrawnShadowReachesTheMainThreadAtTheSnapshot)
{
    LightsManagerLight* pSpot = AddLight(MorvaEngine::e_LightSpotCone, 1);
    for (int i = 0; i < 5; ++i)
        IncrementFrameNumber();
    const uint32_t nFrame = static_cast<uint32_t>(GetFrameNumber());
    // The age of five frames makes the light stale for the update. The draw below doesn't change
    // this field, only the record's m_Drawn part, so the main thread still sees the old value.
    pSpot->m_nLastDrawnFrame = nFrame - 5; // not drawn lately: its view stays as it is
    const float aView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetViewMatrix(aView);
    RenderShadowMap(pSpot);

    CFrustumViews views;
    ShadowRenderer::BeginShadowViews(nullptr, &views);
    // Still stale for the main thread: no view is set and its matrix stays at 0, although the draw
    // is complete.
    ShadowRenderer::UpdateShadowView(pSpot);
    EXPECT_EQ(views.m_nSet, 0);
    EXPECT_EQ(pSpot->m_nLastDrawnFrame, nFrame - 5);
    EXPECT_EQ(pSpot->m_aViewProjection[13], 0.0f);

    // The snapshot copies the drawn frame number into m_nLastDrawnFrame, which makes the light
    // recent again, so the same update now sets one frustum. It must run while neither thread is
    // using the records.
    LightsManager::GetInstance()->SnapshotShadowLights();
    EXPECT_EQ(pSpot->m_nLastDrawnFrame, nFrame);
    ShadowRenderer::BeginShadowViews(nullptr, &views);
    ShadowRenderer::UpdateShadowView(pSpot);
    EXPECT_EQ(views.m_nSet, 1);
    EXPECT_NEAR(views.m_aMatrix[13], -1.0f, 1e-6f); // the frustum of the shadow drawn
    EXPECT_NEAR(pSpot->m_aRenderView[5], pSpot->m_Drawn.m_aView[5], 1e-6f);
    // The recorder is a local object, so the renderer lets go of it before the test returns.
    ShadowRenderer::BeginShadowViews(nullptr, nullptr);
}

// The directional draw multiplies the record's render copies of view and projection. The view is
// the identity here, so the product is the projection in column form: the diagonal 2 stays at
// element 0 and the 3 at element 14 turns up at 11.
TEST_F(ShadowRendererTest, CascadePathUsesTheRenderCopies)
{
    LightsManagerLight* pMain = AddLight(MorvaEngine::e_LightDirectional, 0);
    for (int i = 0; i < 16; ++i)
    {
        pMain->m_aRenderView[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        pMain->m_aRenderProjection[i] = (i % 5 == 0) ? 2.0f : 0.0f;
    }
    pMain->m_aRenderProjection[14] = 3.0f; // row 3, column 2: moves to row 2, column 3 in column form
    RenderShadowMap(pMain);
    EXPECT_EQ(pMain->m_aRenderViewProjection[0], 2.0f);
    EXPECT_EQ(pMain->m_aRenderViewProjection[11], 3.0f);
    EXPECT_EQ(pMain->m_aViewProjection[0], 0.0f); // the main-thread copy is not touched
    EXPECT_EQ(pMain->m_Drawn.m_nFrame, static_cast<uint32_t>(GetFrameNumber()));
    EXPECT_TRUE(ScreenLines().empty()); // not counted as a dynamic shadow
}

TEST_F(ShadowRendererTest, ShadowParametersGoOnTheItemsOwnList)
{
    // The semantics are registered once per process; a negative base means that no test has done
    // it yet.
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    LightsManagerLight* pMain = AddLight(MorvaEngine::e_LightDirectional, 0);
    LightsManagerLight* pPoint = AddLight(MorvaEngine::e_LightPointShadow, 1);
    pMain->m_fRenderNear = 1.0f;
    pMain->m_fRenderFar = 15000.0f;
    pMain->m_aRenderEye[0] = 7.0f;
    // The copies get opposite signs, so a value read from the wrong one can't pass. A directional
    // light binds its render copies, a point light the values stored when its map was drawn.
    pMain->m_aRenderViewProjection[3] = 9.0f;
    pMain->m_aViewProjection[3] = -9.0f; // main-thread copy: not the one bound
    pPoint->m_Drawn.m_aEye[0] = 3.0f; // made when its shadow map was drawn
    pPoint->m_Drawn.m_aViewProjection[3] = 4.0f;
    pPoint->m_aViewProjection[3] = -4.0f; // main-thread copy: not the one bound

    // Returns a number that no check expects when the semantic isn't on the item's list, so a
    // missing parameter fails as a plain mismatch instead of a null access.
    const auto Float = [](const RenderRecord& item, int32_t nOffset, int n) {
        const auto* p = static_cast<const float*>(FindSemanticInList(item.m_pSemantics, GameSemantic(nOffset)));
        return p ? p[n] : -12345.0f;
    };
    RenderRecord main;
    main.m_pArena = MorvaEngine::GetFrameArena();
    ShadowRenderer::BindShadowParameters(pMain, &main);
    EXPECT_EQ(Float(main, 49, 0), 7.0f);
    EXPECT_EQ(Float(main, 51, 0), 1.0f);
    EXPECT_EQ(Float(main, 53, 0), 15000.0f);
    EXPECT_EQ(Float(main, 55, 3), 9.0f);
    // The map is bound by its bitmap index and not by the pool entry's address.
    const auto* pMap = static_cast<const int32_t*>(FindSemanticInList(main.m_pSemantics, GameSemantic(27)));
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(*pMap, pMain->m_pShadowMap->m_nBitmap);

    RenderRecord point;
    point.m_pArena = MorvaEngine::GetFrameArena();
    ShadowRenderer::BindShadowParameters(pPoint, &point);
    EXPECT_EQ(Float(point, 49, 0), 3.0f);
    EXPECT_EQ(Float(point, 50, 1), -1.0f); // the light's current direction
    // The point light's near distance is 1 and its far distance is its own range of 300, not the
    // render near and far fields that the directional light uses.
    EXPECT_EQ(Float(point, 51, 0), 1.0f);
    EXPECT_EQ(Float(point, 53, 0), 300.0f);
    EXPECT_EQ(Float(point, 55, 3), 4.0f);
}

namespace
{
// What one call of a mask effect saw: its input and output bitmaps, the pass number and the
// viewport in force at that moment.
struct SMaskPass
{
    const char* pEffect;
    int32_t nInput, nOutput, nPass;
    int32_t nViewportWidth, nViewportHeight;
};
// Kept at file scope because the effects are plain function pointers and can't carry a reference
// to the test. It has to be cleared before use.
std::vector<SMaskPass> s_aMaskPasses;

// N selects the name that is recorded, so one template stands in for three effects. Input and
// output come from the item's semantics, with -9 when one is missing. Returning 1 for pass 0 asks
// for another call, and returning 0 then ends the effect.
template <int N> int RecordMaskPass(MorvaEngine::SDrawItem* pItem)
{
    static const char* const aNames[3] = {"CopyShader", "BlurVertical", "BlurHorizontal"};
    const auto* pRecord = static_cast<const RenderRecord*>(pItem->m_pData);
    const auto* pIn = static_cast<const int32_t*>(FindSemanticInList(pRecord->m_pSemantics, GameSemantic(41)));
    const auto* pOut = static_cast<const int32_t*>(FindSemanticInList(pRecord->m_pSemantics, GameSemantic(45)));
    s_aMaskPasses.push_back(
        {aNames[N], pIn ? *pIn : -9, pOut ? *pOut : -9, pItem->m_nPass, GetViewportWidth(), GetViewportHeight()});
    return pItem->m_nPass == 0 ? 1 : 0; // one drawn pass each
}
} // namespace

// The mask is copied into half target A, blurred vertically into B and then horizontally back into
// A, so the finished mask ends up in A. No pass reads the target it writes.
TEST_F(ShadowRendererTest, MaskIsCopiedThenBlurredThroughTheHalfTargets)
{
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    ShadowRenderer::SetMaskEffects(&RecordMaskPass<0>, &RecordMaskPass<1>, &RecordMaskPass<2>);
    s_aMaskPasses.clear();
    LightsManagerLight* pPoint = AddLight(MorvaEngine::e_LightPointShadow, 1);
    ShadowRenderer::AcquireScreenTargets(pPoint);
    const int32_t nMask = ShadowRenderer::GetShadowMaskTarget()->m_nBitmap;
    const int32_t nA = ShadowRenderer::GetHalfTargetA()->m_nBitmap;
    const int32_t nB = ShadowRenderer::GetHalfTargetB()->m_nBitmap;
    const RenderTargetPoolEntry* pHalf = ShadowRenderer::GetHalfTargetA();
    // The caller's viewport is set to the full back buffer, which differs from the half targets,
    // so a viewport that wasn't put back would show.
    SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight());
    ShadowRenderer::BlurShadowMask();
    ASSERT_EQ(s_aMaskPasses.size(), 6u); // each effect: a drawn pass, then the call that ends it
    // Each pass covers its whole output, 0.6 times the back buffer; the caller's viewport comes back.
    for (const SMaskPass& pass : s_aMaskPasses)
    {
        EXPECT_EQ(pass.nViewportWidth, pHalf->m_nWidth) << pass.pEffect;
        EXPECT_EQ(pass.nViewportHeight, pHalf->m_nHeight) << pass.pEffect;
    }
    EXPECT_EQ(GetViewportWidth(), GetBackBufferWidth());
    EXPECT_EQ(GetViewportHeight(), GetBackBufferHeight());
    // Only the name, input and output are compared; the zeros just fill the other members.
    const SMaskPass aExpected[3] = {{"CopyShader", nMask, nA, 0, 0, 0}, {"BlurVertical", nA, nB, 0, 0, 0},
                                    {"BlurHorizontal", nB, nA, 0, 0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        // Each effect leaves two records, so the drawn pass of effect i is at 2 * i and the
        // closing call at 2 * i + 1.
        EXPECT_STREQ(s_aMaskPasses[size_t(2 * i)].pEffect, aExpected[i].pEffect);
        EXPECT_EQ(s_aMaskPasses[size_t(2 * i)].nInput, aExpected[i].nInput) << i;
        EXPECT_EQ(s_aMaskPasses[size_t(2 * i)].nOutput, aExpected[i].nOutput) << i;
        EXPECT_EQ(s_aMaskPasses[size_t(2 * i) + 1].nPass, 1) << i;
    }
    // This second blur falls in the same frame and prints nothing. The one after the frame change
    // reports both, hence the 2.
    ShadowRenderer::BlurShadowMask();
    IncrementFrameNumber();
    ShadowRenderer::BlurShadowMask();
    const std::vector<std::string> lines = ScreenLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Nb Shadow Lights 0");
    EXPECT_EQ(lines[1], "Nb Shadow Lights 2");
    ShadowRenderer::ReleaseScreenTargets(pPoint);
    // The effects are static settings, so they are removed lest a later test write into this
    // test's list.
    ShadowRenderer::SetMaskEffects(nullptr, nullptr, nullptr);
}
