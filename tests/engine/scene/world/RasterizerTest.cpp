// Frame context and the skinned instances' per-frame visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/SceneSettings.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{
// The views of these tests hold no cameras, extents or viewport of their own: only the visibility
// questions are answered by each test's views.
class CSceneViewsBase : public ISceneViews
{
public:
    void SetView(int32_t, const float*, const float*, const float*) override {}
    void ResetScreenExtents() override {}
    void BuildFrameViews() override {}
    void SubmitRequestedDraws() override {}
    bool GetViewportPixelSize(float*, float*) override { return false; }
};

// Gives the same view mask for whatever sphere is asked, so a test sets by hand which views see
// the instance and where the camera stands.
class CFixedViews : public CSceneViewsBase
{
public:
    uint32_t GetSphereViewMask(const SVec3&, float) override { return m_nMask; }
    bool GetCurrentCameraPosition(SVec3* pOut) override
    {
        *pOut = m_vCamera;
        return true;
    }
    uint32_t m_nMask = 0xF;
    SVec3 m_vCamera;
};

// Counts skeleton updates and still passes them on to the real one, so the bones and bounds that
// visibility depends on are computed as usual.
class CCountingInstance : public CInstance_Polygonal
{
public:
    void UpdateSkeleton(uint32_t nFlags) override
    {
        ++m_nUpdates;
        CInstance_Polygonal::UpdateSkeleton(nFlags);
    }
    int m_nUpdates = 0;
};
}

TEST(Rasterizer, CreationAdvanceAndReset)
{
    {
        CRasterizer raster(8);
        EXPECT_EQ(g_pRasterizer, &raster);
        EXPECT_FLOAT_EQ(raster.m_fFrameTime, 1.0f / 30.0f);
        EXPECT_EQ(raster.m_nMatricesUsed, 0);
        EXPECT_EQ(raster.AllocMatrices(5), 0);
        // The first argument is real time, the second game time. Over both frames real time adds
        // up to 0.1 and game time stays at 0.05; the frame time still reads 0.05 after the paused
        // frame.
        raster.AdvanceFrame(0.05f, 0.05f);
        raster.AdvanceFrame(0.05f, 0.0f);  // game paused
        EXPECT_EQ(raster.m_nFrameCounter, 2);
        // Advancing the frame hands back the five matrices taken above.
        EXPECT_EQ(raster.m_nMatricesUsed, 0);
        EXPECT_FLOAT_EQ(raster.m_fRealTime, 0.1f);
        EXPECT_FLOAT_EQ(raster.m_fGameTime, 0.05f);
        EXPECT_FLOAT_EQ(raster.m_fFrameTime, 0.05f);
        // NaN fails every ordered comparison, so a check that only rejects values below zero would
        // let it through and spoil the running sum.
        raster.AdvanceFrame(-1.0f, NAN);  // bad times count as nothing
        EXPECT_FLOAT_EQ(raster.m_fRealTime, 0.1f);
        // Reset puts the game clock at zero, in both its float and double form, and the frame time
        // back to 1/30, but leaves real time running on.
        raster.Reset();
        EXPECT_EQ(raster.m_fGameTime, 0.0f);
        EXPECT_EQ(raster.m_dGameTime, 0.0);
        EXPECT_FLOAT_EQ(raster.m_fRealTime, 0.1f);  // keeps its value
        EXPECT_FLOAT_EQ(raster.m_fFrameTime, 1.0f / 30.0f);
    }
    EXPECT_EQ(g_pRasterizer, nullptr);
}

TEST(Rasterizer, MatrixBufferRefusesRunsBeyondItsEndUntilTheNextFrame)
{
    CRasterizer raster(10);
    EXPECT_EQ(raster.AllocMatrices(6), 0);
    // Six of ten are in use, so five do not fit. The refusal must not move the fill mark: the run
    // of four below still starts at 6 and fills the buffer exactly.
    EXPECT_EQ(raster.AllocMatrices(5), -1);
    EXPECT_EQ(raster.AllocMatrices(0), -1);
    EXPECT_EQ(raster.AllocMatrices(4), 6);
    EXPECT_EQ(raster.GetMatrix(10), nullptr);
    EXPECT_EQ(raster.GetMatrix(-1), nullptr);
    raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    // Takes the whole buffer, which leaves no room for the bones of the instance below.
    EXPECT_EQ(raster.AllocMatrices(10), 0);

    // An instance whose bones no longer fit answers no query and draws nothing.
    CInstance_Polygonal inst;
    PlaceInstance(inst, MakeBoxSkin({{{0, 0, 0}, {1, 1, 1}}}), {0, 0, 0});
    // Clears the shared WorldQueryResult first, so that a hit state of 0 comes from this segment.
    // The segment runs through the box's centre and would be expected to hit if the bones had
    // matrices.
    NewQuery();
    inst.CollideSegment({-5, 0, 0}, {5, 0, 0}, 0xFFFF0000u);
    EXPECT_EQ(WorldQueryResult.m_nHitState, 0);
    EXPECT_EQ(inst.GetBoneMatrix(1), nullptr);
}

// ---- visibility ----

namespace
{
// Puts one instance with a 5-unit bounding sphere at x 100, in a zone that all four views see. The
// views, the sphere test and the zone start fully open, so each test narrows just the part it is
// about.
class InstanceVisibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_raster.SetViews(&m_views);
        m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
        // Stamped with the current zone stamp, so the mask counts as fresh.
        m_raster.SetZoneViews(0, 0xF, m_raster.m_nZoneStamp);
        // The box has half extents 3, 4, 0 around its centre, so the radius is the square root of
        // 9 + 16.
        PlaceInstance(m_inst, MakeBoxSkin({{{0, 0, 0}, {3, 4, 0}}}), {100, 0, 0});  // radius 5
        // This field is both input and output: the views asked for go in, and ComputeVisibility
        // overwrites it with the views that remain. The tests therefore set it to 0xF again before
        // a repeated call, or the earlier result would narrow the next one.
        m_inst.m_nReserved = 0xF;
        // The settings are global, so they are reset before and after each test to keep one test's
        // cull values out of the next.
        g_SceneSettings.Reset();
    }
    void TearDown() override { g_SceneSettings.Reset(); }
    CRasterizer m_raster{2048};
    CFixedViews m_views;
    CCountingInstance m_inst;
};
}

TEST_F(InstanceVisibility, MaskIsViewsAndSphereAndZoneAndBoundsFollowTheBoundsBone)
{
    m_views.m_nMask = 0x6;
    m_raster.SetZoneViews(0, 0x3, 0);
    // 0xF asked for, 0x6 from the sphere and 0x3 from the zone leave 0x2.
    EXPECT_EQ(m_inst.ComputeVisibility(), 0x2u);
    EXPECT_EQ(m_inst.m_nReserved, 0x2);
    EXPECT_FLOAT_EQ(m_inst.m_vBoundCentre[0], 100.0f);
    EXPECT_FLOAT_EQ(m_inst.m_fBoundRadius, 5.0f);

    // The extra zone's views count only when its stamp is the current one.
    m_inst.m_nReserved = 0xF;
    m_inst.m_nExtraZone = 4;
    m_raster.SetZoneViews(4, 0x4, m_raster.m_nZoneStamp + 1);
    EXPECT_EQ(m_inst.ComputeVisibility(), 0x2u);
    m_inst.m_nReserved = 0xF;
    m_raster.SetZoneViews(4, 0x4, m_raster.m_nZoneStamp);
    // With a current stamp the extra zone joins the main one before the masks are cut: (0x3 | 0x4)
    // & 0x6 = 0x6. With the other stamp above only 0x3 & 0x6 = 0x2 was left.
    EXPECT_EQ(m_inst.ComputeVisibility(), 0x6u);

    // Without a sector the instance is nowhere in the world, so no view may see it.
    m_inst.m_nSector = -1;
    EXPECT_EQ(m_inst.ComputeVisibility(), 0u);
}

TEST_F(InstanceVisibility, DistanceCullHidesFarInstancesAndFadesInTheBand)
{
    m_inst.m_bDistanceCull = 1;
    g_SceneSettings.m_fCullBaseDistance = 90.0f;
    g_SceneSettings.m_fCullRadiusPercent = 200.0f;  // limit = 90 + 5 * 2 = 100
    // The band covers the last 20 units before the limit, from 80 to 100.
    g_SceneSettings.m_fCullFadeBand = 20.0f;
    const struct
    {
        float m_fCameraX;
        uint32_t m_nMask;
        float m_fFade;
    } aCases[] = {{-5.0f, 0x0, 0.0f}, {0.0f, 0xF, 1.0f}, {10.0f, 0xF, 0.5f}, {50.0f, 0xF, 0.0f}};  // at the limit: shown
    for (const auto& c : aCases)
    {
        // The instance is at x 100, so the distance is 100 less the camera's x. At 105 it is past
        // the limit and hidden; at 100 the fade is full; at 90 it is 1 - 10 / 20 = 0.5; at 50 the
        // same sum would be below zero and is held at 0.
        m_views.m_vCamera = SVec3(c.m_fCameraX, 0, 0);
        m_inst.m_nReserved = 0xF;
        EXPECT_EQ(m_inst.ComputeVisibility(), c.m_nMask) << c.m_fCameraX;
        EXPECT_FLOAT_EQ(m_inst.m_fDistanceFade, c.m_fFade) << c.m_fCameraX;
    }
}

TEST_F(InstanceVisibility, StoppedInstanceFreezesItsPoseUnlessAsked)
{
    m_inst.m_nPoseCaching = 1;
    m_inst.ComputeVisibility();
    EXPECT_EQ(m_inst.m_nPoseState, e_Pose_Frozen);
    const int nUpdates = m_inst.m_nUpdates;
    // The new frame empties the matrix buffer, so even a frozen pose needs one skeleton update to
    // write its bones again.
    m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    m_inst.m_nReserved = 0xF;
    m_inst.ComputeVisibility();
    EXPECT_EQ(m_inst.m_nUpdates, nUpdates + 1);  // only the skeleton, the bounds stay

    const struct
    {
        const char* m_pName;
        void (*m_pSetup)(CInstance_Polygonal&);
    } aKeepAnimating[] = {
        {"moving", [](CInstance_Polygonal& i) { i.SetAnimSpeed(1.0f); }},
        {"dynamic", [](CInstance_Polygonal& i) { i.m_nFlags |= e_InstanceFlag_Dynamic; }},
        {"no caching", [](CInstance_Polygonal& i) { i.m_nPoseCaching = 0; }},
        {"draw flag 1", [](CInstance_Polygonal& i) { i.m_nDrawFlags = 0x1; }},
    };
    for (const auto& c : aKeepAnimating)
    {
        // A fresh instance for each case, set up so that it would freeze, then changed in one
        // respect. Each reason alone has to keep it animating.
        CInstance_Polygonal inst;
        PlaceInstance(inst, MakeBoxSkin({{{0, 0, 0}, {1, 1, 1}}}), {0, 0, 0});
        inst.m_nPoseCaching = 1;
        inst.m_nReserved = 0xF;
        c.m_pSetup(inst);
        inst.ComputeVisibility();
        EXPECT_EQ(inst.m_nPoseState, e_Pose_Animating) << c.m_pName;
    }
}

TEST_F(InstanceVisibility, ResetDrawStateAndPosition)
{
    m_inst.m_drawState.m_nLightGroup = 3;
    m_inst.m_drawState.m_nA = 1;
    m_inst.ResetDrawState();
    // -1 stands for no light group, since 0 could be a real one; the rest of the state goes back
    // to 0.
    EXPECT_EQ(m_inst.m_drawState.m_nLightGroup, -1);
    EXPECT_EQ(m_inst.m_drawState.m_nA, 0);
    m_inst.ComputeVisibility();
    SVec3 pos;
    m_inst.GetPosition(&pos);
    EXPECT_EQ(pos, SVec3(100, 0, 0));
}

// ---- camera slots to views ----

namespace
{
// Keeps the arguments of SetView in call order, so entry n of each list belongs to the same call.
class CRecordingViews : public CFixedViews
{
public:
    void SetView(int32_t nView, const float* pOrientation9, const float*, const float* pScales3) override
    {
        m_aViews.push_back(nView);
        m_aScales.push_back({pScales3[0], pScales3[1], pScales3[2]});
        // Only elements 0, 1 and 3 are kept. Element 3 is row 1, column 0, and ends up in z, which
        // is where the transpose check looks.
        m_aOrientations.push_back({pOrientation9[0], pOrientation9[1], pOrientation9[3]});
    }
    void ResetScreenExtents() override { ++m_nExtentResets; }
    bool GetViewportPixelSize(float* pWidth, float* pHeight) override
    {
        *pWidth = 640.0f;
        *pHeight = 480.0f;
        return true;
    }
    std::vector<int32_t> m_aViews;
    std::vector<SVec3> m_aScales, m_aOrientations;
    int m_nExtentResets = 0;
};
}

TEST(RasterizerViews, SlotsGoToViewsFromThreeDownAndTheDebugCameraTakesItsSlot)
{
    CRasterizer raster(16);
    CRecordingViews views;
    raster.SetViews(&views);
    // Has to come before the debug camera is fetched and changed, as Chosen depends on this
    // choice.
    CKelvarCamera::SetDebugCamera(2);
    SDebugCamera& debug = CKelvarCamera::GetDebugCamera();
    CKelvarCamera* pDebug = debug.Chosen();
    pDebug->m_fFov = 90.0f;
    pDebug->m_aOrientation[1] = 0.5f;  // row 0, column 1: transposed to row 1, column 0
    SetupRasterizerViews();
    EXPECT_EQ(views.m_aViews, (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(views.m_nExtentResets, 1);
    ASSERT_EQ(views.m_aScales.size(), 4u);
    // Entry 1 is the call for view 2, which carries the debug camera. Half of 90 degrees has a
    // tangent of 1, so the x scale is 1 and the y scale is that times the width over the height,
    // 640 / 480.
    EXPECT_NEAR(views.m_aScales[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(views.m_aScales[1].y, 640.0f / 480.0f, 1e-5f);
    EXPECT_EQ(views.m_aScales[1].z, 1.0f);
    EXPECT_EQ(views.m_aOrientations[1].z, 0.5f);
    // The camera objects outlive the test, so the field of view and the orientation element are
    // put back by hand for the tests that follow.
    CKelvarCamera::ClearDebugCamera();
    pDebug->m_fFov = CKelvarCamera::kDefaultFov;
    pDebug->m_aOrientation[1] = 0.0f;
    CKelvarCamera::ResetAll();
}

namespace
{
// View 0 sees what reaches below x = 100, view 1 everything; the spheres asked are kept.
class CHalfViews : public CSceneViewsBase
{
public:
    uint32_t GetSphereViewMask(const SVec3& vCentre, float fRadius) override
    {
        m_aSpheres.push_back({vCentre, fRadius});
        // View 1 is set for any sphere; view 0 is added when the sphere's lowest x lies below 100.
        return 0x2u | (vCentre.x - fRadius < 100.0f ? 0x1u : 0x0u);
    }
    bool GetCurrentCameraPosition(SVec3*) override { return false; }
    std::vector<std::pair<SVec3, float>> m_aSpheres;
};
} // namespace

TEST(RasterizerViews, EachFloorZoneIsSeenByTheViewsThatSeeItsPolygonsAfterTheFrameViews)
{
    CRasterizer raster(16);
    CHalfViews views;
    raster.SetViews(&views);
    // Zone 0: a floor from x 0 to 100; zone 1: none; zone 2: a floor from x 150 to 250 at height 20.
    CWorldBuilder builder({0, 0, 0}, {300, 100, 100}, 3, 1, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    builder.AddFloor(20, 150, 250, 0, 100);
    SWorldFileData data = builder.Build();
    // Zone 1 ends where zone 0 does, at polygon 1, so it holds no polygons.
    data.m_aZoneEnds = {1, 1, 2};
    {
        // Kept in an inner scope so that the world is gone before the last check, which runs the
        // pass with none.
        CKelvarWorld world(nullptr);
        ASSERT_TRUE(world.LoadFromData(data, "zones"));
        const uint32_t nStamp = raster.m_nZoneStamp;
        BuildSceneViews();
        EXPECT_EQ(raster.m_nZoneStamp, nStamp + 1);
        struct SCase
        {
            int32_t nZone;
            uint32_t nMask;
        };
        // Zone 0's sphere is centred near x 50 with a radius of about 70.7 and reaches below 100,
        // so both views see it. Zone 2's starts near 200 - 70.7 = 129.3, which leaves view 1 only.
        // The empty zone 1 still gets a mask of 0 and the new stamp.
        for (const SCase& c : {SCase{0, 0x3u}, SCase{1, 0x0u}, SCase{2, 0x2u}})
        {
            EXPECT_EQ(raster.GetZoneViewMask(c.nZone), c.nMask) << "zone " << c.nZone;
            EXPECT_EQ(raster.GetZoneStamp(c.nZone), raster.m_nZoneStamp) << "zone " << c.nZone;
        }
        // Zone 2's sphere holds its floor: about (200, 20, 50), reaching its corners.
        ASSERT_EQ(views.m_aSpheres.size(), 2u);
        EXPECT_NEAR(views.m_aSpheres[1].first.x, 200.0f, 1e-3f);
        EXPECT_NEAR(views.m_aSpheres[1].first.y, 20.0f, 1e-3f);
        EXPECT_NEAR(views.m_aSpheres[1].first.z, 50.0f, 1e-3f);
        // The floor is 100 by 100, so its corners lie 50 away along both axes: the square root of
        // 5000, about 70.7.
        EXPECT_NEAR(views.m_aSpheres[1].second, std::sqrt(50.0f * 50.0f * 2.0f), 1e-2f);
    }
    // Without a world the pass writes nothing but its stamp.
    const uint32_t nMaskBefore = raster.GetZoneViewMask(0);
    UpdateZoneViews();
    EXPECT_EQ(raster.GetZoneViewMask(0), nMaskBefore);
    // The views object was declared after the rasterizer and is destroyed first, so it is detached
    // here to leave no pointer to it behind.
    raster.SetViews(nullptr);
    CKelvarCamera::ResetAll();
}
