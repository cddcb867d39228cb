// The rasterizer's camera views (game and render copies, view selection, sphere masks in both modes),
// the 32-entry view table, and the render matrix set.
#include "tests/engine/render/FrameFixture.h"

#include "engine/render/frame/views/CameraEnvironment.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/instance/KelvarInstance.h"

#include <cmath>
#include <cstring>

namespace
{
const float kId9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kOrigin[3] = {0, 0, 0};
const float kOnes[3] = {1, 1, 1};

class RasterizerTest : public FrameFixture
{
protected:
    CKelvarRasterizer& R() { return *CKelvarRasterizer::Get(); }
};

TEST_F(RasterizerTest, ViewIndicesOfFourOrMoreChangeNothing)
{
    CKelvarRasterizer& r = R();
    const float pos[3] = {5, 6, 7};
    r.SetViewCamera(kId9, pos, kOnes, 0);
    const CKelvarRasterizer::SViewSide before = r.m_Game;
    r.SetViewCamera(kId9, kOrigin, kOnes, 4);
    r.SelectGameView(4);
    r.SelectRenderView(7);
    EXPECT_EQ(0, std::memcmp(&before, &r.m_Game, sizeof(before)));
    // View matrix row 3 is −R·P.
    EXPECT_FLOAT_EQ(-5.0f, r.m_Game.m_aView[0][12]);
    EXPECT_FLOAT_EQ(-7.0f, r.m_Game.m_aView[0][14]);
    EXPECT_FLOAT_EQ(7.0f, r.m_Game.m_aCamera[0][14]);
}

TEST_F(RasterizerTest, ModeZeroFoldsTheScaleIntoTheView)
{
    CKelvarRasterizer& r = R();
    r.m_nMode = 0;
    const float pos[3] = {1, 1, 1};
    const float scale[3] = {2, 3, 4};
    r.SetViewCamera(kId9, pos, scale, 2);
    const float* V = r.m_Game.m_aView[2];
    EXPECT_FLOAT_EQ(2.0f, V[0]);
    EXPECT_FLOAT_EQ(-2.0f, V[12]);
    EXPECT_FLOAT_EQ(-3.0f, V[13]);
    EXPECT_FLOAT_EQ(-4.0f, V[14]);
    const float* C = r.m_Game.m_aCamera[2];
    EXPECT_FLOAT_EQ(0.5f, C[0]);
    EXPECT_FLOAT_EQ(0.25f, C[10]);
    EXPECT_FLOAT_EQ(4.0f, r.m_Game.m_aScale[2][2]);
    r.m_nMode = 1; // mode 1 keeps unit scales
    r.SetViewCamera(kId9, pos, scale, 2);
    EXPECT_FLOAT_EQ(1.0f, r.m_Game.m_aScale[2][2]);
    EXPECT_FLOAT_EQ(-1.0f, r.m_Game.m_aView[2][12]);
}

TEST_F(RasterizerTest, SnapshotCopiesTheGameSideOnly)
{
    CKelvarRasterizer& r = R();
    const float pos[3] = {1, 2, 3};
    r.SetViewCamera(kId9, pos, kOnes, 1);
    r.SelectGameView(1);
    EXPECT_NE(0, std::memcmp(&r.m_Game, &r.m_Render, sizeof(r.m_Game)));
    r.SetViewCount(3);
    r.SnapshotViewState();
    EXPECT_EQ(0, std::memcmp(&r.m_Game, &r.m_Render, sizeof(r.m_Game)));
    r.SelectRenderView(1);
    EXPECT_FLOAT_EQ(2.0f, r.m_Render.m_aCurPosition[1]);
}

TEST_F(RasterizerTest, SelectViewStoresZeroAboveTheCountButMasksByTheIndex)
{
    CKelvarRasterizer& r = R();
    r.SetViewCount(1);
    r.SelectView(2);
    EXPECT_EQ(0, r.GetCurrentViewIndex());
    EXPECT_EQ(4u, GetCurrentViewMask());
    r.SelectView(-1);
    EXPECT_EQ(-1, r.GetCurrentViewIndex());
    EXPECT_EQ(0u, GetCurrentViewMask());
    EXPECT_EQ(320, GetViewportWidth());
    EXPECT_EQ(240, GetViewportHeight());
}

TEST_F(RasterizerTest, ApplyViewSetsTheTransposedMatrices)
{
    CKelvarRasterizer& r = R();
    r.m_nMode = 1;
    const float pos[3] = {0, 0, -10};
    r.SetViewCamera(kId9, pos, kOnes, 0);
    r.SnapshotViewState();
    r.ApplyView(0);
    float v[16];
    GetViewMatrix(v);
    // Column-vector convention: the translation is in the last column; mode 1 looks down its −z.
    EXPECT_FLOAT_EQ(-10.0f, v[11]);
    EXPECT_FLOAT_EQ(-1.0f, v[10]);
    float cam[4];
    GetCameraPosition(cam);
    EXPECT_NEAR(-10.0f, cam[2], 1e-4f);
}

TEST_F(RasterizerTest, SphereMasks)
{
    CKelvarRasterizer& r = R();
    r.m_nMode = 1;
    r.SetViewCount(1);
    r.SetViewCamera(kId9, kOrigin, kOnes, 0); // looking down +z, fov 90
    const float ahead[3] = {0, 0, 10};
    const float behind[3] = {0, 0, -10};
    const float side[3] = {100, 0, 10};
    EXPECT_EQ(1u, r.GetSphereViewMask(ahead, 1.0f));
    EXPECT_EQ(0u, r.GetSphereViewMask(side, 1.0f));
    EXPECT_EQ(0u, r.GetSphereViewMask(behind, 1.0f));
    r.SetViewCount(2);
    r.SetViewCamera(kId9, kOrigin, kOnes, 1);
    EXPECT_EQ(3u, r.GetSphereViewMask(ahead, 1.0f));

    // Mode 0: the scale widens the test.
    r.m_nMode = 0;
    r.SetViewCount(1);
    r.SetViewCamera(kId9, kOrigin, kOnes, 0);
    const float edge[3] = {12, 0, 10};
    EXPECT_EQ(0u, r.GetSphereViewMask(edge, 1.0f));
    EXPECT_EQ(1u, r.GetSphereViewMask(edge, 2.0f));
    // The scene reaches the same answer through its views interface.
    ISceneViews* views = &r;
    EXPECT_EQ(1u, views->GetSphereViewMask(SVec3{0, 0, 10}, 1.0f));
}

// The frame a 16:9 view draws with a 36-degree field of view, measured up the frame.
void WideProjection(int32_t /*nSlot*/, int32_t /*nMode*/, float* pOut16)
{
    const float t = std::tan(18.0f * 3.14159265f / 180.0f);
    std::memset(pOut16, 0, 16 * sizeof(float));
    pOut16[0] = 1.0f / (t * 16.0f / 9.0f);
    pOut16[5] = 1.0f / t;
    pOut16[10] = -1.0f;
    pOut16[11] = -1.0f;
    pOut16[14] = -1.0f;
}
float Fov36(int32_t /*nSlot*/) { return 36.0f; }

// Mode 1: a sphere stays in the view while any of it lies in the frame the view draws, across as far as the
// frame's width reaches and up as far as its height; it goes once it lies wholly beyond one side.
TEST_F(RasterizerTest, PerspectiveSphereMaskFollowsTheDrawnFrame)
{
    SViewProjectionSource src{&WideProjection, &Fov36};
    SetViewProjectionSource(&src);
    CKelvarRasterizer& r = R();
    const int32_t nSavedMode = r.m_nMode;
    r.m_nMode = CKelvarRasterizer::kModePerspective;
    r.SetViewCount(1);
    r.SetViewCamera(kId9, kOrigin, kOnes, 0); // looking down +z
    const float t = std::tan(18.0f * 3.14159265f / 180.0f), a = 16.0f / 9.0f, z = 1500.0f, r5 = 5.0f;
    // The distance along the frame's plane that puts a sphere of radius r5 just beyond it, from the edge.
    const auto beyond = [&](float tan) { return 1.01f * r5 * std::sqrt(1.0f + tan * tan); };
    struct SCase
    {
        const char* szWhat;
        float x, y;
        uint32_t nMask;
    } aCases[] = {
        {"centre of the frame", 0.0f, 0.0f, 1u},
        {"centre on the top edge", 0.0f, t * z, 1u},
        {"centre on the right edge of the wide frame", t * a * z, 0.0f, 1u},
        {"centre just beyond the bottom edge, still touching it", 0.0f, -(t * z + 0.9f * r5), 1u},
        {"wholly above the frame", 0.0f, t * z + beyond(t), 0u},
        {"wholly left of the frame", -(t * a * z + beyond(t * a)), 0.0f, 0u},
        {"a 4:3 width beyond, inside the wide frame", t * 4.0f / 3.0f * z + 50.0f, 0.0f, 1u},
    };
    for (const SCase& c : aCases)
    {
        const float p[3] = {c.x, c.y, z};
        EXPECT_EQ(c.nMask, r.GetSphereViewMask(p, r5)) << c.szWhat;
    }
    const float behind[3] = {0.0f, 0.0f, -z};
    EXPECT_EQ(0u, r.GetSphereViewMask(behind, r5));
    r.m_nMode = nSavedMode;
    SetViewProjectionSource(nullptr);
}

TEST_F(RasterizerTest, AddLineKeepsBothEndpointsInTheBatchList)
{
    CKelvarRasterizer& r = R();
    r.ResetBatchList();
    SLineEndpoint a{1, 2, 3, 0xFF00FF00u};
    SLineEndpoint b{4, 5, 6, 0xFFFFFFFFu};
    ASSERT_TRUE(r.AddLine(a, b));
    r.SnapshotViewState();
    const SBatchRecord* rec = r.GetBatchList().m_apLast[CKelvarRasterizer::kLineKind];
    ASSERT_NE(nullptr, rec);
    EXPECT_EQ(2, rec->m_nCount);
    float f[3];
    std::memcpy(f, rec->m_pElements + CKelvarRasterizer::kLineVertexBytes, sizeof(f));
    EXPECT_FLOAT_EQ(4.0f, f[0]);
}

// The batch list handed off with a frame is the rendering thread's: the next frame's lines, built meanwhile
// on the main thread, go to records and data of their own and leave the handed-off ones as they were.
TEST_F(RasterizerTest, HandedOffBatchListKeepsItsRecordsWhileTheNextFrameIsBuilt)
{
    CKelvarRasterizer& r = R();
    const auto FirstX = [](const SBatchList& list) {
        const SBatchRecord* rec = list.m_apLast[CKelvarRasterizer::kLineKind];
        float x = -1.0f;
        if (rec && rec->m_nCount == 2)
            std::memcpy(&x, rec->m_pElements, sizeof(x));
        return x;
    };
    r.ResetBatchList();
    ASSERT_TRUE(r.AddLine(SLineEndpoint{1, 2, 3, 0xFFFFFFFFu}, SLineEndpoint{4, 5, 6, 0xFFFFFFFFu}));
    r.SnapshotViewState(); // the record left open is closed with the hand-off
    EXPECT_EQ(1.0f, FirstX(r.GetRenderBatchList()));
    for (float x : {7.0f, 8.0f})
    {
        BeginRenderFrame(false);
        ASSERT_TRUE(r.AddLine(SLineEndpoint{x, 0, 0, 0xFFFFFFFFu}, SLineEndpoint{x, 1, 0, 0xFFFFFFFFu}));
        r.CloseBatchRecord(); // the rendering thread's step, on the frame it draws
        EXPECT_EQ(1.0f, FirstX(r.GetRenderBatchList()));
    }
    r.SnapshotViewState();
    EXPECT_EQ(8.0f, FirstX(r.GetRenderBatchList()));
}

// The frame context lists the scene's primitive records in the rasterizer's batch list, which every frame
// begins empty; the list is taken back when the rasterizer goes.
TEST_F(RasterizerTest, FrameContextListsIntoTheBatchListEmptiedEachFrame)
{
    CRasterizer context(RASTERIZER_DEFAULT_MATRICES);
    CKelvarRasterizer::Create(512, 51200);
    CKelvarRasterizer& r = R();
    ASSERT_EQ(context.GetBatchList(), &r.GetBatchList());
    ASSERT_TRUE(r.AddLine(SLineEndpoint{1, 2, 3, 0xFFFFFFFFu}, SLineEndpoint{4, 5, 6, 0xFFFFFFFFu}));
    r.SnapshotViewState();
    ASSERT_NE(nullptr, r.GetBatchList().m_apLast[CKelvarRasterizer::kLineKind]);
    BeginRenderFrame(false);
    EXPECT_EQ(nullptr, r.GetBatchList().m_apLast[CKelvarRasterizer::kLineKind]);
    CKelvarRasterizer::Destroy();
    EXPECT_EQ(nullptr, context.GetBatchList());
    CKelvarRasterizer::Create(512, 51200); // the fixture's
}

TEST_F(RasterizerTest, CamerasReadTheDisplayAndTheConvention)
{
    const SCameraEnvironment saved = CKelvarCamera::GetEnvironment();
    InstallCameraEnvironment();
    const SCameraEnvironment& env = CKelvarCamera::GetEnvironment();
    R().m_nMode = 0;
    EXPECT_EQ(0, env.m_pConvention());
    R().m_nMode = 1;
    EXPECT_EQ(1, env.m_pConvention());
    int32_t w = 0, h = 0;
    env.m_pDisplaySize(&w, &h);
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);
    EXPECT_FLOAT_EQ(320.0f / 240.0f, env.m_pAspect(-1));
    EXPECT_TRUE(env.m_pViewportActive(0));
    EXPECT_FALSE(env.m_pViewportActive(1));
    float x, y, vw, vh, ax, ay;
    env.m_pViewportPixels(0, &x, &y, &vw, &vh, &ax, &ay);
    EXPECT_FLOAT_EQ(320.0f, vw);
    // The path an instance holds is the one the cameras' rail motions glide along.
    SPolylinePoint aPoints[2] = {{0, 0.0f, 0.0f, 0.0f}, {0, 100.0f, 0.0f, 0.0f}};
    SPolyline path;
    path.m_nPointCount = 2;
    path.m_pPoints = aPoints;
    CKelvarInstance withPath, without;
    withPath.m_pPolyline = &path;
    EXPECT_EQ(&path, env.m_pPolylineOf(&withPath));
    EXPECT_EQ(nullptr, env.m_pPolylineOf(&without));
    EXPECT_EQ(nullptr, env.m_pPolylineOf(nullptr));
    CKelvarCamera::SetEnvironment(saved);
}

// The display's aspect mode is the format code of the convention-0 view scale: a wide display shrinks both
// scales so that a camera keeps the vertical field of view a 4:3 screen shows.
TEST_F(RasterizerTest, TheDisplaysAspectModeScalesTheConventionZeroView)
{
    const SCameraEnvironment saved = CKelvarCamera::GetEnvironment();
    const int32_t nSavedMode = R().m_nMode;
    InstallCameraEnvironment();
    R().m_nMode = 0;
    CKelvarCamera::SetMode(0, 0);
    CKelvarCamera::GetFreeCamera(0)->m_fFov = 36.0f;
    CKelvarCamera::GetFreeCamera(0)->m_fTargetFov = 36.0f;
    const float k = 1.0f / std::tan(18.0f * 3.14159265f / 180.0f);
    struct SCase
    {
        int32_t nMode;
        float fFactor;
    };
    for (const SCase c : {SCase{0, 1.0f}, SCase{1, 1.0f}, SCase{2, 0.75f}, SCase{3, 0.8333334f}, SCase{4, 0.8000001f}})
    {
        m_pDisplay->SetAspectMode(c.nMode);
        EXPECT_EQ(c.nMode, CKelvarCamera::GetEnvironment().m_pDisplayFormat());
        float s[3] = {};
        CKelvarCamera::GetViewScale(0, s);
        EXPECT_NEAR(k * c.fFactor, s[0], 1e-4f) << c.nMode;
        EXPECT_NEAR(320.0f / 240.0f * k * c.fFactor, s[1], 1e-4f) << c.nMode;
    }
    m_pDisplay->SetAspectMode(0);
    R().m_nMode = nSavedMode;
    CKelvarCamera::ResetAll();
    CKelvarCamera::SetEnvironment(saved);
}

// ---- view table ----

class ViewTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearViews(); }
    void TearDown() override { ClearViews(); }
    // A box frustum |x|, |y|, |z| < 1 (identity matrix: planes w ± x etc.).
    static void UnitFrustum(int v)
    {
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SetViewFrustum(v, id);
    }
};

TEST_F(ViewTableTest, SpheresAgainstFrustaAndSpheres)
{
    UnitFrustum(0);
    const float c0[3] = {0, 0, 0};
    const float touching[3] = {3, 0, 0};  // distance to the plane x = 1 is −2
    const float inside[3] = {2.9f, 0, 0};
    EXPECT_EQ(1u, GetSphereViewMask(c0, 0.1f));
    EXPECT_EQ(0u, GetSphereViewMask(touching, 2.0f)); // exactly −r: outside
    EXPECT_EQ(1u, GetSphereViewMask(inside, 2.0f));
    EXPECT_EQ(1u, ViewTestSphere(inside, 2.0f, 0));

    const float sc[3] = {10, 0, 0};
    SetViewSphere(5, sc, 1.0f);
    const float apart[3] = {13, 0, 0};
    EXPECT_EQ(0u, ViewTestSphere(apart, 2.0f, 5)); // exactly r1 + r2 apart: no touch
    EXPECT_EQ(1u << 5, ViewTestSphere(apart, 2.5f, 5));
    EXPECT_EQ(1u << 5, GetSphereViewMask(apart, 2.5f));
    EXPECT_EQ(0u, ViewTestSphere(c0, 100.0f, 7)); // not in use
    EXPECT_EQ(0u, ViewTestSphere(c0, 100.0f, 40));
    ClearViews();
    EXPECT_EQ(0u, ViewTestSphere(c0, 1.0f, 0));
}

TEST_F(ViewTableTest, Boxes)
{
    UnitFrustum(3);
    const float onPlane[3] = {2, 0, 0}, e[3] = {1, 1, 1};
    EXPECT_EQ(0u, GetBoxViewMask(onPlane, e)); // every corner on or beyond x = 1
    const float across[3] = {1.5f, 0, 0};
    EXPECT_EQ(1u << 3, GetBoxViewMask(across, e));
    const float sc[3] = {0, 0, 0};
    SetViewSphere(9, sc, 1.0f);
    const float far[3] = {5, 0, 0};
    EXPECT_EQ(0u, GetBoxViewMask(far, e) & (1u << 9));
}

TEST_F(ViewTableTest, CameraViewsFromTheRasterizer)
{
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    SViewProjectionSource src{&FrameTest::ProjectionIdentity, &FrameTest::Fov90};
    SetViewProjectionSource(&src);
    CKelvarRasterizer* r = CKelvarRasterizer::Create(16, 1024);
    r->SetViewCount(2);
    const float pos[3] = {0, 0, 0};
    r->SetViewCamera(kId9, pos, kOnes, 0);
    const float pos1[3] = {100, 0, 0};
    r->SetViewCamera(kId9, pos1, kOnes, 1);
    BuildCameraViews();
    const float c[3] = {0, 0, 0.5f};
    EXPECT_EQ(1u, GetSphereViewMask(c, 0.1f));
    ASSERT_NE(nullptr, GetRenderView(1));
    EXPECT_TRUE(GetRenderView(1)->m_bUsed);
    CKelvarRasterizer::Destroy();
    SetViewProjectionSource(nullptr);
}

// ---- render matrices ----

TEST(RenderMatrixTest, DerivedMatricesFollowTheirInputs)
{
    const float p[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, -1, 0, 0, 1, 0};
    const float v1[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    SetProjectionMatrix(p);
    SetViewMatrix(v1);
    float inv[16];
    GetInverseViewProjectionMatrix(inv); // computed once, for v1
    const float v2[16] = {1, 0, 0, -4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetViewMatrix(v2);
    float vp[16];
    GetViewProjectionMatrix(vp);
    GetInverseViewProjectionMatrix(inv);
    // inv x vp = identity, so the inverse is the one of the new P x V.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += inv[r * 4 + k] * vp[k * 4 + c];
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, s, 1e-5f) << r << "," << c;
        }
    float cam[4];
    GetCameraPosition(cam);
    EXPECT_FLOAT_EQ(4.0f, cam[0]);

    // Transposed setters store the transpose.
    SetViewMatrixTransposed(v2);
    float v[16];
    GetViewMatrix(v);
    EXPECT_FLOAT_EQ(-4.0f, v[12]);
}

TEST(RenderMatrixTest, SnapshotZeroesEverything)
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetProjectionMatrix(id);
    SetViewMatrix(id);
    SnapshotRenderMatrices();
    float m[16];
    for (auto get : {&GetProjectionMatrix, &GetViewMatrix, &GetViewProjectionMatrix, &GetInverseViewProjectionMatrix,
                     &GetInverseViewMatrix})
    {
        get(m);
        for (float f : m)
            EXPECT_EQ(0.0f, f);
    }
}
} // namespace
