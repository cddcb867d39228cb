// Hand-held follow rig: settling, distance keeping, the breadcrumb trail round a wall and its bound.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{
// Leaves height out, because the rig keeps its distance in the x-z plane and sets its height
// separately.
float Horizontal(const SVec3& a, const SVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class HandHeldCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
        CKelvarCamera::ResetAll();
    }
    void TearDown() override { CKelvarCamera::ResetAll(); }
};

// A wall in the plane x = 0 over z -400..200, facing -x, in a world of box cells.
struct SWallWorld
{
    // The rig's sight and sweep queries take no world argument, so keeping this object alive for
    // the whole test is what puts the wall in their way. A failed load is reported with EXPECT
    // because the ASSERT macros return from the function and cannot be used in a constructor.
    SWallWorld() : world(nullptr)
    {
        InitWorldQueries(2048);
        CWorldBuilder builder({-2000, -2000, -2000}, {2000, 2000, 2000}, 4, 1, 4);
        builder.AddWallFacingMinusX(0.0f, -1000.0f, 1000.0f, -400.0f, 200.0f);
        EXPECT_TRUE(world.LoadFromData(builder.Build(), "wall"));
    }
    CKelvarWorld world;
};

// A rig driven directly through its parameters.
struct SRig
{
    // The rig points at params and params points at followed, both members of this same object. A
    // copied SRig would still refer to the original, so build each one in place.
    SRig()
    {
        params.m_pFollowed = &followed;
        params.m_aDirection[0] = -1.0f;  // follows from -x
        rig.m_pParams = &params;
    }
    SVec3 followed;
    SHandCameraParams params;
    CKelvarCameraMotion_HandCamera rig;
};
}  // namespace

TEST_F(HandHeldCamera, SettlesBehindAndAboveWhereItsDefaultsSay)
{
    CInstance_Polygonal inst;  // at the origin, facing +x
    CKelvarCamera::SetHandCameraMotion(0, &inst);
    // Fetched after the motion is set, because that call also switches the slot to mode 1 and so
    // changes which camera object is the active one.
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    ASSERT_EQ(c->m_Motion.GetMotionType(), e_Motion_HandCamera);
    // One second of updates at 30 per second. The instance faces +x, so 400 units behind it is x =
    // -400.
    for (int i = 0; i < 30; ++i)
        CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f);
    EXPECT_NEAR(c->m_aPosition[0], -400.0f, 0.5f);
    EXPECT_NEAR(c->m_aPosition[1], 250.0f, 0.5f);  // look-at height 150 + height offset 100
    EXPECT_NEAR(c->m_aPosition[2], 0.0f, 0.5f);
    EXPECT_EQ(CKelvarCamera::GetMode(0), 1);
    float aLook[3];
    CKelvarCamera::GetTargetPoint(0, aLook);
    EXPECT_NEAR(aLook[1], 150.0f, 1e-3f);
    EXPECT_EQ(c->m_Motion.m_Hand.m_nInitTag, CKelvarCameraMotion_HandCamera::kInitTag);

    // The instance walks away: the rig pulls in behind it, back to its distance.
    inst.m_vPosition = SVec3(300, 0, 0);
    for (int i = 0; i < 120; ++i)
        CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f);
    EXPECT_NEAR(c->m_aPosition[0], -100.0f, 1.0f);
}

TEST_F(HandHeldCamera, ParametersSaveAndRestore)
{
    SRig r;
    // The first argument sets the minimum, preferred and maximum distance together, which is why
    // the checks below look at different ones of the three. The last argument is the target
    // height.
    r.rig.SetParams(250.0f, 20.0f, 90.0f);
    r.rig.SaveParams();
    r.rig.SetParams(600.0f, 0.0f, 10.0f);
    EXPECT_EQ(r.rig.m_fMinDistance, 600.0f);
    r.rig.RestoreParams();
    EXPECT_EQ(r.rig.m_fPreferredDistance, 250.0f);
    EXPECT_EQ(r.rig.m_fMaxDistance, 250.0f);
    EXPECT_EQ(r.rig.m_fTargetHeight, 90.0f);
}

TEST_F(HandHeldCamera, CameraStraightAboveIsNudgedOutToItsDistance)
{
    // With no horizontal offset between camera and look-at point there is no direction in which to
    // back away, and normalising the zero vector would give NaN. The rig has to pick a direction
    // itself in the first step and then widen the gap to 400.
    SRig r;
    r.rig.m_vCamera = SVec3(0, 250, 0);  // right above the look-at point (0, 150, 0)
    // Equal to the current look-at point, so the step sees no movement of the target.
    r.rig.m_vPrevLookAt = SVec3(0, 150, 0);
    r.rig.Step(1.0f / 30.0f);
    const SVec3 vLook(0, 150, 0);
    EXPECT_GT(Horizontal(r.rig.m_vCamera, vLook), 0.0f);
    for (int i = 0; i < 60; ++i)
        r.rig.Step(1.0f / 30.0f);
    EXPECT_NEAR(Horizontal(r.rig.m_vCamera, vLook), 400.0f, 0.5f);
    for (float f : {r.rig.m_vCamera.x, r.rig.m_vCamera.y, r.rig.m_vCamera.z})
        EXPECT_TRUE(std::isfinite(f));
}

TEST_F(HandHeldCamera, HiddenTargetIsFollowedAlongTheTrailAtAThousandUnitsPerSecond)
{
    SWallWorld w;
    SRig r;
    // The sight line to vLook0 runs along z = 300 and passes the wall, which ends at z = 200. The
    // line to vLook1 crosses x = 0 at z = 150 and is blocked.
    const SVec3 vLook0(300, 150, 300), vLook1(300, 150, 0);
    r.rig.m_vCamera = SVec3(-300, 150, 300);
    r.rig.m_vPrevLookAt = vLook0;
    ASSERT_TRUE(r.rig.CanSee(r.rig.m_vCamera, vLook0));
    ASSERT_FALSE(r.rig.CanSee(r.rig.m_vCamera, vLook1));
    r.followed = SVec3(300, 0, 0);
    // Step first displaces the camera by the previous look-at minus the current one, here (0, 0,
    // 300), giving (-300, 150, 600). This is worked out beforehand because Step overwrites
    // m_vCamera.
    const SVec3 vShifted = r.rig.m_vCamera + (vLook0 - vLook1);
    r.rig.Step(0.1f);
    // The trail begins with the last look-at point that was visible, followed by the current one,
    // and m_nWrite ends on the index of the newest.
    EXPECT_EQ(r.rig.m_aBreadcrumbs[1], vLook0);
    EXPECT_EQ(r.rig.m_aBreadcrumbs[2], vLook1);
    EXPECT_EQ(r.rig.m_nWrite, 2);
    // 0.1 s at 1000 units per second is 100 units.
    EXPECT_NEAR(Length(r.rig.m_vCamera - vShifted), 100.0f, 0.01f);
    // It heads for the first breadcrumb.
    const SVec3 vToCrumb = vLook0 - vShifted;
    // The projection onto the direction to the breadcrumb is the full 100, so none of the movement
    // went sideways.
    EXPECT_NEAR(Dot(r.rig.m_vCamera - vShifted, vToCrumb) / Length(vToCrumb), 100.0f, 0.01f);
}

TEST_F(HandHeldCamera, FullTrailDropsItsOldestBreadcrumb)
{
    SWallWorld w;
    SRig r;
    const SVec3 vHidden(-300, 150, 0), vLook0(300, 150, 300);
    for (SVec3& b : r.rig.m_aBreadcrumbs)
        b = vHidden;
    // Two distinct values at the front make the shift visible: after the step, the second must
    // have moved into the first place.
    r.rig.m_aBreadcrumbs[0] = SVec3(1, 2, 3);
    r.rig.m_aBreadcrumbs[1] = SVec3(4, 5, 6);
    r.rig.m_nState = CKelvarCameraMotion_HandCamera::e_Trail;
    r.rig.m_nWrite = CKelvarCameraMotion_HandCamera::kBreadcrumbs;
    r.rig.m_nRead = 5;
    r.rig.m_vCamera = vHidden;
    r.rig.m_vPrevLookAt = vLook0;
    r.followed = SVec3(300, 0, 0);  // look-at (300, 150, 0): hidden from the last breadcrumb
    // A step this short covers only 1 unit at trail speed, so the result is governed by the shift
    // and not by travel.
    r.rig.Step(0.001f);
    EXPECT_EQ(r.rig.m_nWrite, CKelvarCameraMotion_HandCamera::kBreadcrumbs);
    EXPECT_EQ(r.rig.m_aBreadcrumbs[0], SVec3(4, 5, 6));
    EXPECT_EQ(r.rig.m_aBreadcrumbs[CKelvarCameraMotion_HandCamera::kBreadcrumbs - 1], vLook0);
    // Dropping the oldest entry moves the rest down by one, so the read index has to follow from 5
    // to 4 to keep naming the same breadcrumb. The bound leaves room for the cursor to have gone
    // on from there.
    EXPECT_GE(r.rig.m_nRead, 4);
}

TEST_F(HandHeldCamera, SweepKeepsTheCameraOnItsSideOfAWall)
{
    SWallWorld w;
    SRig r;
    // Too close to the look-at point, the camera backs away towards +x, into the wall at x = 0.
    r.followed = SVec3(-300, 0, 0);
    // The camera is 240 from the look-at point; backing off to the default 400 would take it to x
    // = 100, on the far side of the wall.
    r.rig.m_vCamera = SVec3(-60, 150, 0);
    r.rig.m_vPrevLookAt = SVec3(-300, 150, 0);
    r.rig.Step(0.1f);
    // The sweep stops the camera about 50 units short of the wall, so it ends near where it
    // started.
    EXPECT_LE(r.rig.m_vCamera.x, -49.0f);
    EXPECT_GT(r.rig.m_vCamera.x, -70.0f);
}

TEST_F(HandHeldCamera, AJumpOfTheFollowedInstanceIsTakenUpAtOnceWhenRetargeted)
{
    CInstance_Polygonal inst, other; // at the origin, facing +x
    CKelvarCamera::SetHandCameraMotion(0, &inst);
    CKelvarCamera::SetHandCameraMotion(1, &other);
    for (int i = 0; i < 30; ++i)
    {
        CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f);
        CKelvarCamera::UpdateSlot(1, 1.0f / 30.0f);
    }
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    CKelvarCamera* d = CKelvarCamera::GetActiveCamera(1);
    ASSERT_NEAR(c->m_aPosition[0], -400.0f, 0.5f);

    // Both instances jump far away; only the first is retargeted.
    inst.m_vPosition = SVec3(5000, 0, 3000);
    other.m_vPosition = SVec3(5000, 0, 3000);
    // Cameras are found by the instance they follow and not by slot, so slot 1, which follows
    // other, is left alone.
    CKelvarCamera::RetargetInstance(&inst);
    CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f);
    CKelvarCamera::UpdateSlot(1, 1.0f / 30.0f);
    // A single update has to be enough. The limit allows 100 over the default distance of 400,
    // whereas the old camera place is roughly 6177 from the new position.
    EXPECT_LT(Horizontal(SVec3(c->m_aPosition[0], c->m_aPosition[1], c->m_aPosition[2]), inst.m_vPosition), 500.0f)
        << "the retargeted camera stands by the instance's new place";
    EXPECT_GT(Horizontal(SVec3(d->m_aPosition[0], d->m_aPosition[1], d->m_aPosition[2]), other.m_vPosition), 2000.0f)
        << "the other camera still trails from the old place";
    float aLook[3];
    CKelvarCamera::GetTargetPoint(0, aLook);
    EXPECT_NEAR(aLook[0], 5000.0f, 1.0f);

    CKelvarCamera::RetargetInstance(nullptr); // nothing to follow: nothing happens
}
