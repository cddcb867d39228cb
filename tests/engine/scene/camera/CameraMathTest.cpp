// Camera interpolator and the view and projection maths.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/camera/CameraInterpolator.h"
#include "engine/scene/camera/CameraMath.h"

using namespace CameraMath;

TEST(CameraInterpolator, CurvesAtKnownPoints)
{
    // The values can be checked by hand: 0.3775407 is (e^0.5 - 1) / (e - 1), 0.7403627 is log10(1
    // + 9 * 0.5), and curve 3 gives 2 * 0.25^2 = 0.125 and, mirrored, 1 - 2 * 0.25^2 = 0.875.
    struct Case
    {
        int32_t nCurve;
        float t, value;
    } cases[] = {
        {0, 0.5f, 0.5f},       {1, 0.0f, 0.0f},      {1, 1.0f, 1.0f},     {1, 0.5f, 0.3775407f},
        {2, 0.5f, 0.7403627f}, {2, 1.0f, 1.0f},      {3, 0.25f, 0.125f},  {3, 0.75f, 0.875f},
        {7, 0.5f, 0.0f},  // unknown: the point stays at the start
    };
    for (const Case& c : cases)
    {
        CKelvarInterpolator interp;
        interp.m_nCurve = c.nCurve;
        EXPECT_NEAR(interp.ApplyCurve(c.t), c.value, 1e-6f) << c.nCurve << " at " << c.t;
    }
}

TEST(CameraInterpolator, FollowsAMovingTargetFromTheFixedStart)
{
    const float start[3] = {0, 0, 0};
    float target[3] = {10, 0, 0};
    float out[3];
    CKelvarInterpolator interp;
    interp.StartByDuration(1.0f, CKelvarInterpolator::e_CurveLinear, start, target);
    EXPECT_EQ(interp.Step(0.5f, out), 1);
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    // The target is read through the pointer on each step, so it has to outlive the move. The
    // start stays fixed: at 0.75 of the way from 0 to 20 the point is 15, not a blend continuing
    // from 5.
    target[0] = 20.0f;
    EXPECT_EQ(interp.Step(0.25f, out), 1);
    EXPECT_FLOAT_EQ(out[0], 15.0f);
    // Step returns 1 while moving and 2 on the step that arrives.
    EXPECT_EQ(interp.Step(0.25f, out), 2);
    EXPECT_FLOAT_EQ(out[0], 20.0f);
    target[0] = 30.0f;
    EXPECT_EQ(interp.Step(0.1f, out), 0);  // finished: writes the target once more, then idles
    EXPECT_FLOAT_EQ(out[0], 30.0f);
    EXPECT_EQ(interp.GetState(), 0);
}

TEST(CameraInterpolator, SpeedModeAndDegenerateStarts)
{
    const float start[3] = {1, 2, 3};
    float out[3] = {};
    CKelvarInterpolator interp;
    // A target at the start finishes at once.
    interp.StartBySpeed(100.0f, 0, start, start);
    EXPECT_EQ(interp.Step(0.016f, out), 2);
    EXPECT_FLOAT_EQ(out[2], 3.0f);

    // 10 units at 20 units/s: halfway after 0.25 s.
    const float far[3] = {11, 2, 3};
    // In speed mode the distance is measured from start to target: 20 * 0.25 = 5 of 10 units, so x
    // goes from 1 to 6.
    interp.StartBySpeed(20.0f, 0, start, far);
    EXPECT_EQ(interp.Step(0.25f, out), 1);
    EXPECT_FLOAT_EQ(out[0], 6.0f);
    EXPECT_FLOAT_EQ(interp.m_fDistance, 10.0f);

    // A tiny duration starts finished: the first step writes the target and reports idle.
    interp.StartByDuration(0.00005f, 3, start, far);
    // The state is already finished before the first step, unlike the target at the start above,
    // which needs one step to return 2.
    EXPECT_EQ(interp.GetState(), 2);
    EXPECT_EQ(interp.Step(0.016f, out), 0);
    EXPECT_FLOAT_EQ(out[0], 11.0f);

    // A speed of 0 would never arrive: the move ends on its first step.
    interp.StartBySpeed(0.0f, 0, start, far);
    EXPECT_EQ(interp.Step(0.016f, out), 2);
    EXPECT_FLOAT_EQ(out[0], 11.0f);

    // No target: the point stays at the start.
    interp.StartByDuration(1.0f, 0, start, nullptr);
    EXPECT_EQ(interp.Step(0.5f, out), 2);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
}

namespace
{
// A 640x480 viewport at (100, 50) on a 1280x960 display, both 4:3. The orientation keeps its
// default, which looks along +z. Each test changes its own copy.
SCameraViewInput LookingAlongZ()
{
    SCameraViewInput in;
    in.m_aPosition[0] = 5.0f;
    in.m_aPosition[1] = 1.0f;
    in.m_aPosition[2] = -3.0f;
    in.m_fFov = 60.0f;
    in.m_fNear = 1.0f;
    in.m_fFar = 1000.0f;
    in.m_fViewportX = 100.0f;
    in.m_fViewportY = 50.0f;
    in.m_fViewportW = 640.0f;
    in.m_fViewportH = 480.0f;
    in.m_nViewportPixelW = 640;
    in.m_nViewportPixelH = 480;
    in.m_nDisplayW = 1280;
    in.m_nDisplayH = 960;
    return in;
}
}  // namespace

TEST(CameraMath, TargetPointProjectsToViewportCentre)
{
    const SCameraViewInput in = LookingAlongZ();
    // The point shares x and y with the camera and lies 43 units ahead, so it is on the view axis.
    // The result is relative to the viewport, so the offset of (100, 50) must not show in it.
    const float target[3] = {5.0f, 1.0f, 40.0f};
    for (int32_t nConvention : {0, 1})
    {
        SlotView view;
        BuildSlotView(in, nConvention, view);
        float uv[3];
        ProjectToViewport(view, nConvention, target, uv);
        EXPECT_NEAR(uv[0], 0.5f, 1e-6f) << nConvention;
        EXPECT_NEAR(uv[1], 0.5f, 1e-6f) << nConvention;
    }
    SlotView view;
    BuildSlotView(in, 1, view);
    // The stored angle is in radians and is built with 3.1416. The expected value repeats that
    // constant, because exact pi differs by about 2e-6 here and would miss the tolerance of 1e-7.
    EXPECT_NEAR(view.m_fFov, 60.0f * 2.0f * 3.1416f / 360.0f, 1e-7f);
    EXPECT_FLOAT_EQ(view.m_fAspect, 640.0f / 480.0f);
    // Convention 1 perspective elements.
    const float y = 1.0f / std::tan(60.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(view.m_aProjection[5], y);
    EXPECT_FLOAT_EQ(view.m_aProjection[0], y * 480.0f / 640.0f);
    // With near 1 and far 1000 this is 1000 / -999, about -1.001. Together with the -1 in element
    // 11 it makes w the negated view z, so visible points have a negative view z in this
    // convention.
    EXPECT_FLOAT_EQ(view.m_aProjection[10], 1000.0f / (1.0f - 1000.0f));
    EXPECT_EQ(view.m_aProjection[11], -1.0f);
}

TEST(CameraMath, UnprojectThenProjectReturnsTheScreenPoint)
{
    // Convention 0 maps the virtual screen exactly for a 4:3 viewport and a plain display format.
    const SCameraViewInput in = LookingAlongZ();
    for (int32_t nConvention : {0, 1})
    {
        SlotView view;
        BuildSlotView(in, nConvention, view);
        const float points[][2] = {{100.0f, 60.0f}, {300.0f, 200.0f}, {50.0f + 160.0f, 25.0f + 120.0f}};
        for (const auto& sp : points)
        {
            float world[3], back[2];
            // The point goes out to depth 25 in the world and comes back. Both calls must be given
            // the same view, convention and display size, or the round trip does not close.
            UnprojectFromScreen(view, nConvention, in.m_nDisplayW, in.m_nDisplayH, sp[0], sp[1], 25.0f, world);
            ProjectToScreen(view, nConvention, in.m_nDisplayW, in.m_nDisplayH, world, back);
            EXPECT_NEAR(back[0], sp[0], 1e-3f) << nConvention;
            EXPECT_NEAR(back[1], sp[1], 1e-3f) << nConvention;
        }
        // Another convention leaves the output alone.
        float untouched[3] = {7, 7, 7};
        UnprojectFromScreen(view, 5, in.m_nDisplayW, in.m_nDisplayH, 1.0f, 1.0f, 1.0f, untouched);
        EXPECT_EQ(untouched[0], 7.0f);
    }
}

TEST(CameraMath, AspectModeFitScalesByViewportOverDisplayWidth)
{
    SCameraViewInput in = LookingAlongZ();
    in.m_nDisplayW = 1280;
    in.m_nDisplayH = 720;
    in.m_fViewportW = 640.0f;
    in.m_fViewportH = 480.0f;
    in.m_nAspectMode = 1;
    float m[16];
    BuildProjection(in, m);
    // The ratio is 640 / 1280 = 0.5. The height uses the same width ratio, not 480 / 720, so both
    // elements have the size 2, and x is mirrored by its sign.
    EXPECT_FLOAT_EQ(m[0], -1.0f / 0.5f);
    EXPECT_FLOAT_EQ(m[5], 1.0f / 0.5f);
    // Here w is the view z itself, the opposite sign to convention 1.
    EXPECT_EQ(m[11], 1.0f);
    // Mode 2: a viewport hanging 160 pixels past the right edge.
    in.m_nAspectMode = 2;
    in.m_fAbsoluteOriginX = 800.0f;
    in.m_fAbsoluteOriginY = 0.0f;
    BuildProjection(in, m);
    // Only 480 of the 640 pixels are on the display, so the half width shrinks to 480 / 640 * 0.5
    // = 0.375. Element 8 moves the centre by 160 / 480, a third. The height is fully visible and
    // keeps 0.5.
    const float hx = (1280.0f - 800.0f) / 640.0f * 0.5f;
    EXPECT_FLOAT_EQ(m[0], -1.0f / hx);
    EXPECT_FLOAT_EQ(m[8], (800.0f + 640.0f - 1280.0f) / (1280.0f - 800.0f));
    EXPECT_FLOAT_EQ(m[5], 1.0f / 0.5f);
}

TEST(CameraMath, ViewScaleByDisplayFormatAndDegenerateOrientation)
{
    SCameraViewInput in = LookingAlongZ();
    in.m_fFov = 90.0f;
    in.m_nDisplayFormat = 2;
    float s[3];
    GetViewScale(in, 0, s);
    // At 90 degrees the tangent of the half angle is 1, which leaves the 0.75 of this display
    // format. The second value is 0.75 * 640 / 480 = 1.
    EXPECT_NEAR(s[0], 0.75f, 1e-6f);
    EXPECT_NEAR(s[1], 0.75f * 640.0f / 480.0f, 1e-6f);
    GetViewScale(in, 1, s);
    // Convention 1 has the field of view in its projection matrix, so scaling the view as well
    // would apply it twice.
    EXPECT_EQ(s[0], 1.0f);

    // Up parallel to forward, and a zero forward: finite matrices.
    const float orient[9] = {1, 0, 0, 0, 1, 0, 0, 1, 0};
    const float zero[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const float pos[3] = {1, 2, 3};
    float m[16];
    // In both cases a cross product or a length comes out as zero, and normalising it without a
    // guard would spread NaN through the matrix.
    for (const float* o : {orient, zero})
    {
        BuildViewMatrix(o, pos, m);
        for (float f : m)
            EXPECT_TRUE(std::isfinite(f));
    }
}

TEST(CameraMath, VectorHelpers)
{
    const float axis[3] = {0, 1, 0};
    const float v[3] = {1, 0, 0};
    float r[3];
    RotateAroundAxis(axis, 3.14159265f / 2.0f, v, r);
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r[2], 1.0f, 1e-6f);  // row vector times the matrix: the transpose of the column rotation

    float m[9];
    // A zero quaternion has no direction to normalise and gives the identity. One of length 2
    // gives the same rotation as its unit form.
    const float zeroQuat[4] = {0, 0, 0, 0};
    QuaternionToMatrix(zeroQuat, m);
    EXPECT_EQ(m[0], 1.0f);
    const float unnormalised[4] = {0, 0, 0, 2};
    QuaternionToMatrix(unnormalised, m);
    EXPECT_FLOAT_EQ(m[4], 1.0f);

    const float mat[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    const float p[3] = {1, 2, 3};
    // The point is a row vector: 1 * row 0 + 2 * row 1 + 3 * row 2 + translation. For x that is 0
    // - 2 + 0 + 10 = 8, and for y 1 + 0 + 0 + 20 = 21.
    TransformPoint(mat, p, r);
    EXPECT_FLOAT_EQ(r[0], 8.0f);
    EXPECT_FLOAT_EQ(r[1], 21.0f);
    EXPECT_FLOAT_EQ(r[2], 33.0f);
    // The order of the arguments sets the sign: y cross x is -z.
    Cross(axis, v, r);
    EXPECT_FLOAT_EQ(r[2], -1.0f);
}

TEST(CameraMath, SlotViewsRebuildOncePerFrameForShownSlots)
{
    SCameraViewInput in = LookingAlongZ();
    // A null entry stands for a slot that is not shown. The -1 written below is a mark that must
    // survive the update.
    const SCameraViewInput* inputs[kSlotViewCount] = {nullptr, &in, nullptr, nullptr};
    GetSlotViews()[0].m_fFov = -1.0f;
    UpdateSlotViews(-12345, nullptr, 1);  // the views are process-wide: start from a frame no other test uses
    EXPECT_TRUE(UpdateSlotViews(7, inputs, 1));
    EXPECT_NEAR(GetSlotViews()[1].m_fFov, 60.0f * 2.0f * 3.1416f / 360.0f, 1e-6f);
    EXPECT_EQ(GetSlotViews()[0].m_fFov, -1.0f);  // not shown: untouched
    in.m_fFov = 90.0f;
    // The new angle of 90 is not picked up until the frame number changes, so a camera changed
    // later in the same frame shows one frame late.
    EXPECT_FALSE(UpdateSlotViews(7, inputs, 1));  // same frame: kept
    EXPECT_TRUE(UpdateSlotViews(8, inputs, 1));
    EXPECT_NEAR(GetSlotViews()[1].m_fFov, 90.0f * 2.0f * 3.1416f / 360.0f, 1e-6f);
}
