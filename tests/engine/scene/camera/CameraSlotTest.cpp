// Cameras and camera slots: fov rules, transitions, the Target camera's frame and shake, the debug
// camera and the Instance camera's camera bone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"

namespace
{
// The cameras live in static state shared by every test in the process, so the fixture restores a
// default environment and resets all slots both before and after each test. Without that, a slot's
// mode, motion or debug camera would leak into the next test.
class CameraSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
        CKelvarCamera::ResetAll();
    }
    void TearDown() override
    {
        CKelvarCamera::ResetAll();
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
    }
};

// Ignores the index it is given, so once installed as the environment's viewport check it makes
// every slot count as visible.
bool AllViewportsActive(int32_t) { return true; }
}  // namespace

TEST_F(CameraSlots, ResetGivesTheDocumentedDefaults)
{
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(1);
    EXPECT_EQ(t->m_fFov, 40.0f);
    EXPECT_EQ(t->m_fNear, 6.0f);
    EXPECT_EQ(t->m_fFar, 69500.0f);
    EXPECT_EQ(t->m_Motion.GetMotionType(), e_Motion_None);
    // The Instance camera has its own default of 39.97, compared exactly, so it must not be merged
    // with the 40 of the Target camera.
    EXPECT_EQ(CKelvarCamera::GetInstanceCamera(1)->m_fFov, 39.97f);
    EXPECT_EQ(CKelvarCamera::GetDebugCamera().m_Free.m_Motion.GetMotionType(), e_Motion_Debug);
    EXPECT_EQ(CKelvarCamera::GetActiveCamera(4), nullptr);  // outside the slots: logged, nothing
    EXPECT_EQ(CKelvarCamera::GetActiveCamera(-1), nullptr);
}

// Both ends of the range 0 to 180 are accepted. A value outside is replaced by 70 and not clamped
// to the nearer end: 180.5 gives 70, not 180. NaN fails every comparison, so the range check has
// to ask whether a value is inside; asking whether it is below 0 or above 180 would let NaN
// through.
TEST_F(CameraSlots, FovOutsideItsRangeBecomesSeventy)
{
    struct Case
    {
        float fIn, fOut;
    } cases[] = {{180.0f, 180.0f}, {0.0f, 0.0f}, {55.0f, 55.0f}, {180.5f, 70.0f}, {-1.0f, 70.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 70.0f}};
    for (const Case& c : cases)
    {
        CKelvarCamera::SetFov(0, c.fIn);
        EXPECT_EQ(CKelvarCamera::GetActiveCamera(0)->m_fTargetFov, c.fOut) << c.fIn;
    }
}

TEST_F(CameraSlots, FovOfATargetSlotIsTheFreeCamerasWhileTheDebugCameraReplacesAnySlot)
{
    CKelvarCamera::SetMode(2, 1);
    CKelvarCamera::GetTargetCamera(2)->m_fFov = 30.0f;
    CKelvarCamera::GetFreeCamera(2)->m_fFov = 50.0f;
    float f = 0;
    CKelvarCamera::GetFov(2, &f);
    EXPECT_EQ(f, 30.0f);
    // The debug camera is placed on slot 0, yet the answer for slot 2 changes from 30 to 50: while
    // it is set, slot 2 reports its Free camera's fov although its mode is still 1. Clearing it
    // brings back the 30 without another SetMode.
    CKelvarCamera::SetDebugCamera(0);
    CKelvarCamera::GetFov(2, &f);
    EXPECT_EQ(f, 50.0f);
    bool bCurrent = false;
    CKelvarCamera::IsCurrent(0, &bCurrent);
    EXPECT_TRUE(bCurrent);
    CKelvarCamera::ClearDebugCamera();
    CKelvarCamera::GetFov(2, &f);
    EXPECT_EQ(f, 30.0f);
}

TEST_F(CameraSlots, TransitionFollowsAMovingMotionOutputUntilItsInterpolatorFinishes)
{
    float aPoint[3] = {100, 0, 0};
    // The motion keeps the pointer and reads the array again at each update, which is how the
    // later writes to aPoint reach the camera. The array must therefore outlive the last update
    // that uses this motion.
    CKelvarCamera::SetFixeMotion(0, aPoint);
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_EQ(c->m_aPosition[0], 100.0f);
    aPoint[0] = 200.0f;
    // The start value is the camera's own position, still 100 because no update has run since the
    // array changed to 200.
    CKelvarCamera::StartTransition(0, 1.0f, 1);  // 1 s, linear, from 100
    EXPECT_EQ(c->m_nTransition, 1);
    aPoint[0] = 300.0f;  // the output keeps moving
    // The blend is 100 + 0.5 * (300 - 100) = 200. Had the end point been captured when the
    // transition started, the result would be 150.
    CKelvarCamera::UpdateSlot(0, 0.5f);
    EXPECT_NEAR(c->m_aPosition[0], 200.0f, 1e-3f);  // halfway from 100 to the live 300
    // The elapsed time is now 1.1 s of 1 s, so the camera lands exactly on the motion output
    // instead of running past it to 320, and the transition type returns to 0.
    CKelvarCamera::UpdateSlot(0, 0.6f);
    EXPECT_EQ(c->m_aPosition[0], 300.0f);
    EXPECT_EQ(c->m_nTransition, 0);
    // An unknown type starts nothing.
    CKelvarCamera::StartTransition(0, 1.0f, 9);
    EXPECT_EQ(c->m_nTransition, 0);
}

TEST_F(CameraSlots, FovTransitionRunsTowardsTheLiveTargetFov)
{
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    float aPoint[3] = {0, 0, 0};
    // A slot without a motion is not updated, so a fixed point is needed even though only the fov
    // is tested.
    CKelvarCamera::SetFixeMotion(0, aPoint);
    CKelvarCamera::SetFov(0, 80.0f);
    // The second argument is a speed, unlike the duration taken by StartTransition. After 1 s the
    // fov is 40 + 20 = 60; a further 5 s would reach 160, but the run stops exactly at the target
    // of 80.
    CKelvarCamera::StartFovTransition(0, 20.0f, 0);  // 20 degrees per second from 40
    CKelvarCamera::UpdateSlot(0, 1.0f);
    EXPECT_NEAR(c->m_fFov, 60.0f, 1e-3f);
    CKelvarCamera::UpdateSlot(0, 5.0f);
    EXPECT_EQ(c->m_fFov, 80.0f);
}

// Looking straight up makes forward parallel to the world's up axis, so their cross product is
// zero and gives no right row. The camera then has to reuse the right row of its previous update.
// The orientation holds right in elements 0 to 2, up in 3 to 5 and forward in 6 to 8.
TEST_F(CameraSlots, TargetCameraLookingStraightUpKeepsItsRightRow)
{
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    float aPos[3] = {0, 0, 0};
    CKelvarCamera::SetMode(0, 1);
    CKelvarCamera::SetFixeMotion(0, aPos);
    const float aLook[3] = {0, 0, 100};
    t->m_pTarget = aLook;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_NEAR(t->m_aOrientation[0], 1.0f, 1e-6f);  // right (1, 0, 0) looking along +z
    // Now a right row that differs from the default, then straight up.
    const float aSide[3] = {100, 0, 0};
    t->m_pTarget = aSide;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    const float aRight[3] = {t->m_aOrientation[0], t->m_aOrientation[1], t->m_aOrientation[2]};
    EXPECT_NEAR(aRight[2], -1.0f, 1e-6f);
    const float aUp[3] = {0, 100, 0};
    t->m_pTarget = aUp;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    for (int i = 0; i < 3; ++i)
    {
        // Compared without a tolerance, because the row is carried over and not computed again.
        EXPECT_EQ(t->m_aOrientation[i], aRight[i]);
        EXPECT_TRUE(std::isfinite(t->m_aOrientation[3 + i]));
    }
    EXPECT_NEAR(t->m_aOrientation[7], 1.0f, 1e-6f);  // forward is up
    // A target on the camera itself gives no direction: nothing becomes NaN.
    t->m_pTarget = aPos;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    for (float f : t->m_aOrientation)
        EXPECT_TRUE(std::isfinite(f));
}

TEST_F(CameraSlots, VerticalShakeVanishesAtItsStartAndEnd)
{
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    t->m_aTargetPoint[2] = 100.0f;
    CKelvarCamera_Target::StartShake(t, 1.0f, 0.1f);
    float o[3];
    t->m_fShakeElapsed = -0.0f;
    // An offset is given only while a time step is pending, so each sample is preceded by setting
    // one. A tiny step samples the start of the shake without being taken for no step at all.
    CKelvarCamera::SetShakeTimeStep(0, 1e-9f);
    t->GetShakeOffset(o);
    EXPECT_NEAR(o[1], 0.0f, 1e-5f);
    CKelvarCamera::SetShakeTimeStep(0, 0.25f);
    t->GetShakeOffset(o);
    EXPECT_GT(std::fabs(o[1]), 0.1f);
    // Rewinding the elapsed time lets the next step of 1 s land on the end of the 1 s shake; going
    // on from 0.25 would reach 1.25, past the end.
    t->m_fShakeElapsed = 0.0f;
    CKelvarCamera::SetShakeTimeStep(0, 1.0f);
    t->GetShakeOffset(o);
    EXPECT_NEAR(o[1], 0.0f, 1e-4f);
    // Without a pending step there is no offset; past the duration neither.
    t->GetShakeOffset(o);
    EXPECT_EQ(o[1], 0.0f);
    // A shake of no duration gives no offset rather than a division by zero.
    CKelvarCamera_Target::StartShake(t, 0.0f, 1.0f);
    CKelvarCamera::SetShakeTimeStep(0, 0.0f);
    // Written directly so that a step is pending. With a step of zero the offset would be zero for
    // that reason alone, and the handling of a zero duration would not be reached.
    t->m_fShakeStep = 1e-9f;
    t->GetShakeOffset(o);
    EXPECT_EQ(o[1], 0.0f);
    const float f[3] = {1, 1, 0};
    CKelvarCamera_Target::StartDirectionalShake(t, 0.0f, 1.0f, f);
    t->m_fShakeStep = 1e-9f;
    t->GetShakeOffset(o);
    // All three components are checked here, since a directional shake is not limited to the
    // vertical one.
    for (float v : o)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(CameraSlots, FreeCameraTurnsAFixedStepPerUpdate)
{
    float aPos[3] = {0, 0, 0};
    CKelvarCamera::SetFixeMotion(0, aPos);
    CameraInput* in = CKelvarCamera::GetSlotInput(0);
    in->m_aAmounts[CameraInput::e_YawPlus] = 1.0f;
    CKelvarCamera::UpdateSlot(0, 0.016f);
    // Each update adds the same 0.0314 radians at full input, whether it covers 0.016 s or 5 s, so
    // two updates give 0.0628. At yaw 0 the forward row points along +z, hence sine in x and
    // cosine in z.
    CKelvarCamera::UpdateSlot(0, 5.0f);  // not scaled by dt
    CKelvarCamera_Free* f = CKelvarCamera::GetFreeCamera(0);
    EXPECT_NEAR(f->m_fYaw, 2 * 0.03141593f, 1e-6f);
    EXPECT_NEAR(f->m_aOrientation[6], std::sin(f->m_fYaw), 1e-6f);
    EXPECT_NEAR(f->m_aOrientation[8], std::cos(f->m_fYaw), 1e-6f);
    // The amount sits in the slot's own input block and acts on every update until it is changed,
    // so the test puts it back to zero.
    in->m_aAmounts[CameraInput::e_YawPlus] = 0.0f;
}

TEST_F(CameraSlots, SlotsUpdateOnlyWithAViewportAndAMotion)
{
    float aPos[3] = {5, 6, 7};
    CKelvarCamera::SetFixeMotion(1, aPos);
    aPos[0] = 50.0f;
    // The motion would move x from 0 to 50, so an unchanged 0 shows that the inactive viewport
    // stopped the whole update.
    CKelvarCamera::UpdateSlot(1, 0.1f);  // viewport 1 inactive by default
    EXPECT_EQ(CKelvarCamera::GetFreeCamera(1)->m_aPosition[0], 0.0f);
    SCameraEnvironment env;
    env.m_pViewportActive = AllViewportsActive;
    CKelvarCamera::SetEnvironment(env);
    CKelvarCamera::UpdateAll(0.1f);
    EXPECT_EQ(CKelvarCamera::GetFreeCamera(1)->m_aPosition[0], 50.0f);
    // The viewport of slot 2 is active by now, which leaves the lack of a motion as the only
    // reason for the position to stay at 9.
    CKelvarCamera::GetFreeCamera(2)->m_aPosition[0] = 9.0f;  // no motion: kept
    CKelvarCamera::UpdateAll(0.1f);
    EXPECT_EQ(CKelvarCamera::GetFreeCamera(2)->m_aPosition[0], 9.0f);
}

TEST_F(CameraSlots, DebugCameraUpdatesInPlaceOfTheSlot)
{
    const float aStart[3] = {0, 0, 0};
    CKelvarCamera::SetDebugCamera(0);
    CKelvarCamera::SetDebugCameraPosition(aStart);
    CKelvarCamera::GetDebugInput()->m_aAmounts[CameraInput::e_Forward] = 1.0f;
    float aSlot[3] = {1, 2, 3};
    // Gives the slot's own camera somewhere to go: if it were updated as well, its x would become
    // 1 and the last check would fail.
    CKelvarCamera::SetFixeMotion(0, aSlot);
    CKelvarCamera::UpdateSlot(0, 0.1f);
    const SDebugCamera& d = CKelvarCamera::GetDebugCamera();
    EXPECT_NEAR(d.m_Free.m_aPosition[2], 100.0f, 1e-4f);       // 100 along its own forward per update
    EXPECT_EQ(CKelvarCamera::GetFreeCamera(0)->m_aPosition[0], 0.0f);  // the slot's camera keeps its state
    CKelvarCamera::GetDebugInput()->m_aAmounts[CameraInput::e_Forward] = 0.0f;
}

TEST_F(CameraSlots, InstanceCameraTakesItsPlacementFromTheCameraBone)
{
    // The camera is never handed this rasterizer; constructing it is enough for the camera to find
    // its matrices and frame counter.
    CRasterizer raster(16);
    raster.m_nFrameCounter = 3;
    SSkinBone bones[2];
    bones[1].m_nFlags = e_SkinBone_Camera;
    SSkinData skin;
    skin.m_nBoneCount = 2;
    skin.m_pBones = bones;
    CInstance_Polygonal inst;
    inst.m_pSkin = &skin;
    inst.m_nFirstMatrix = 4;
    // Because this equals the rasterizer's frame counter, the skeleton is not evaluated again and
    // the matrix written by hand below stays in place.
    inst.m_nSkeletonFrame = 3;  // evaluated this frame already
    // The camera bone is bone 1 and the instance's matrices start at 4, so its matrix is number 4
    // + 1 = 5.
    float* m = raster.GetMatrix(5);
    const float aBone[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 10, 20, 30};  // axes x, y, z, translation
    for (int i = 0; i < 12; ++i)
        m[i] = aBone[i];
    CKelvarCamera::SetInstanceMode(0, &inst);
    CKelvarCamera::UpdateSlot(0, 0.1f);
    CKelvarCamera_Instance* c = CKelvarCamera::GetInstanceCamera(0);
    EXPECT_EQ(c->m_aPosition[1], 20.0f);
    EXPECT_EQ(c->m_aOrientation[3 + 1], 1.0f);   // up = axis z
    EXPECT_EQ(c->m_aOrientation[6 + 2], 1.0f);   // forward = minus axis y
    // A first matrix outside the buffer leaves the camera where it is.
    inst.m_nFirstMatrix = 15;
    // A marker value: reading the bone again would turn it back into 20.
    c->m_aPosition[1] = -1.0f;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_EQ(c->m_aPosition[1], -1.0f);
    // The slot points at inst, and inst at a skin on the stack. TearDown runs only after these
    // locals are gone, so both links are cut here.
    CKelvarCamera::ResetAll();
    inst.m_pSkin = nullptr;
}

TEST_F(CameraSlots, TargetPointProjectsToTheViewportCentre)
{
    CRasterizer raster(4);
    raster.m_nFrameCounter = 7;
    float aPos[3] = {100, 200, -300};
    CKelvarCamera::SetMode(0, 1);
    CKelvarCamera::SetFixeMotion(0, aPos);
    const float aLook[3] = {400, 50, 250};
    CKelvarCamera::GetTargetCamera(0)->m_pTarget = aLook;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    float aTarget[3], v[3];
    CKelvarCamera::GetTargetPoint(0, aTarget);
    CKelvarCamera::ProjectToViewport(0, aTarget, v);
    EXPECT_NEAR(v[0], 0.5f, 1e-4f);
    EXPECT_NEAR(v[1], 0.5f, 1e-4f);
    float s[2];
    CKelvarCamera::ProjectToScreen(0, aTarget, s);
    EXPECT_NEAR(s[0], 320.0f, 0.05f);
    EXPECT_NEAR(s[1], 240.0f, 0.05f);
    // The screen centre at the target's depth unprojects onto the target.
    float aBack[3];
    const float d[3] = {aTarget[0] - aPos[0], aTarget[1] - aPos[1], aTarget[2] - aPos[2]};
    // The offset to the target is (300, -150, 550), about 644.2 long. On the central ray,
    // straight-line distance and depth along forward are the same.
    CKelvarCamera::UnprojectFromScreen(0, 320.0f, 240.0f, aBack, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(aBack[i], aTarget[i], 0.05f);
}

TEST_F(CameraSlots, TargetTransitionGlidesTheLookPointAndAutoFovFramesTheTarget)
{
    float aPos[3] = {0, 0, 0};
    CKelvarCamera::SetMode(0, 1);
    CKelvarCamera::SetFixeMotion(0, aPos);
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    const float aA[3] = {0, 0, 100};
    t->m_pTarget = aA;
    // Settles the look point on the first target, so that the transition starts from x = 0 and is
    // at 50 halfway.
    CKelvarCamera::UpdateSlot(0, 0.1f);
    const float aB[3] = {100, 0, 100};
    t->m_pTarget = aB;
    CKelvarCamera::StartTargetTransition(0, 1.0f, 1);  // 1 s, linear
    CKelvarCamera::UpdateSlot(0, 0.5f);
    EXPECT_NEAR(t->m_aTargetPoint[0], 50.0f, 1e-3f);
    EXPECT_EQ(t->m_nTargetTransition, 1);
    CKelvarCamera::UpdateSlot(0, 0.6f);
    EXPECT_EQ(t->m_aTargetPoint[0], 100.0f);
    EXPECT_EQ(t->m_nTargetTransition, 0);

    CKelvarCamera_Target::SetAutoFov(t, true);
    // The target at (100, 0, 100) is 141.42 away and half the size is also 141.42, so the fov is 2
    // * atan(1) = 90 degrees.
    CKelvarCamera_Target::SetAutoFovSize(t, 2.0f * 141.42136f);  // as wide as the target is far
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_NEAR(t->m_fFov, 90.0f, 1e-3f);
}
