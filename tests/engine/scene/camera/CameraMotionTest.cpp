// Camera motions, the motion manager and the script camera commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"
#include "platform/dialog/MessageBox.h"

namespace
{
// Stands in for the dialog, so that an error box does not hold up the run. It answers OK and keeps
// the texts, by which the tests tell which command was refused and how often.
class CRecordingBoxes : public IMessageBoxHandler
{
public:
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_aTexts.emplace_back(pText);
        return e_AnswerOk;
    }
    std::vector<std::string> m_aTexts;
};

// The cameras are static state of CKelvarCamera and can hold pointers to locals of a test, so they
// are reset before and after each one. The environment is put back to its defaults first, which
// also drops a test clock.
class CameraMotions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = GetMessageBoxHandler();
        SetMessageBoxHandler(&m_boxes);
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
        CKelvarCamera::ResetAll();
    }
    void TearDown() override
    {
        CKelvarCamera::ResetAll();
        SetMessageBoxHandler(m_pPrevious);
    }
    // Sends a script command the way the world does: an id, a slot and an argument array with its
    // length. The vector is a copy that lives just for the call.
    static void Event(uint32_t nId, int64_t nSlot, std::vector<int64_t> args)
    {
        CKelvarCamera::OnWorldEvent(nId, nSlot, args.data(), static_cast<int32_t>(args.size()));
    }
    CRecordingBoxes m_boxes;
    IMessageBoxHandler* m_pPrevious = nullptr;
};

// A world of one empty cell and three placed instances (the world deletes them).
struct SInstanceWorld
{
    // The count is set to 0 before anything is added, so the three instances get ids 0, 1 and 2 in
    // order. The table has room for 8, which makes id 3 a free entry rather than one past the end.
    SInstanceWorld() : world(nullptr)
    {
        world.InitInstanceTable(8);
        world.SetInstanceCount(0);
        for (CKelvarInstance*& p : apInstances)
        {
            p = new CKelvarInstance;
            world.AddInstance(p);
        }
    }
    CKelvarWorld world;
    CKelvarInstance* apInstances[3] = {};
};
}  // namespace

TEST_F(CameraMotions, TransitionEventTakesASpeedOrHundredthsOfASecond)
{
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    // The first argument picks the kind of move and with it the unit of the second. Kind 0 takes
    // 500 as a speed, while kind 2 takes 150 as hundredths of a second, giving 1.5 s.
    Event(503, 0, {0, 500});
    EXPECT_EQ(c->m_nTransition, 1);
    EXPECT_EQ(c->m_PositionInterp.m_nMode, CKelvarInterpolator::e_ModeSpeed);
    EXPECT_EQ(c->m_PositionInterp.m_fDurationOrSpeed, 500.0f);
    Event(503, 0, {2, 150});
    EXPECT_EQ(c->m_PositionInterp.m_nMode, CKelvarInterpolator::e_ModeDuration);
    EXPECT_FLOAT_EQ(c->m_PositionInterp.m_fDurationOrSpeed, 1.5f);
    EXPECT_EQ(c->m_PositionInterp.m_nCurve, CKelvarInterpolator::e_CurveExponential);
    // Transitions act on the Target camera once the slot is not in Free mode.
    Event(500, 0, {1});
    Event(506, 0, {1, 200});
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(0)->m_FovInterp.GetState(), CKelvarInterpolator::e_StateRunning);
}

TEST_F(CameraMotions, ModeEventIgnoresOtherValuesAndBadSlots)
{
    Event(500, 1, {1});
    EXPECT_EQ(CKelvarCamera::GetMode(1), 1);
    Event(500, 1, {2});
    EXPECT_EQ(CKelvarCamera::GetMode(1), 1);
    Event(500, 7, {0});  // slot outside 0-3: logged, nothing
    Event(500, -1, {0});
    EXPECT_EQ(CKelvarCamera::GetMode(1), 1);
    // The value 999 is not taken over: the target field of view reads 70 afterwards.
    Event(501, 1, {999});
    CKelvarCamera::SetMode(1, 1);
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(1)->m_fTargetFov, 70.0f);
    // Blocked commands change nothing until a reset.
    CKelvarCamera::BlockScriptCommands(true);
    Event(500, 1, {0});
    EXPECT_EQ(CKelvarCamera::GetMode(1), 1);
    CKelvarCamera::ResetAll();
    EXPECT_FALSE(CKelvarCamera::AreScriptCommandsBlocked());
}

TEST_F(CameraMotions, InstanceEventsCheckTheirIds)
{
    SInstanceWorld w;
    w.apInstances[1]->m_vPosition = SVec3(10, 20, 30);
    // The fixed motion copies the position of the instance into its output at once, without
    // waiting for an update.
    Event(521, 0, {1});
    CKelvarCamera* c = CKelvarCamera::GetActiveCamera(0);
    EXPECT_EQ(c->m_Motion.GetMotionType(), e_Motion_Fixe);
    EXPECT_EQ(c->m_Motion.m_aOutput[2], 30.0f);
    Event(502, 0, {1, 50});
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    // The camera keeps the address of the position, not a copy, so it follows the instance. The
    // pointer is good only while the world keeps that instance. The second argument raises the aim
    // by 50.
    EXPECT_EQ(t->m_pTarget, &w.apInstances[1]->m_vPosition.x);
    EXPECT_EQ(t->m_aTargetOffset[1], 50.0f);
    // Unknown instances change nothing; the circle and side view say so in a box.
    Event(520, 0, {9});
    Event(522, 0, {1, 2, 100});  // no polyline source
    EXPECT_EQ(c->m_Motion.GetMotionType(), e_Motion_Fixe);
    // The ids cover the edges of the check: below zero, the first free entry after ids 0 to 2,
    // and, at 1 << 30, far outside the table.
    Event(526, 0, {-4});
    Event(526, 0, {3});
    Event(528, 0, {1 << 30});
    EXPECT_EQ(c->m_Motion.GetMotionType(), e_Motion_Fixe);
    ASSERT_EQ(m_boxes.m_aTexts.size(), 3u);
    EXPECT_EQ(m_boxes.m_aTexts[0], "SET_CAMERA_MOTION_CIRCLE : IdInstance non valide !!!");
    EXPECT_EQ(m_boxes.m_aTexts[2], "SET_CAMERA_MOTION_2DCAMERA : IdInstance non valide !!!");
    // Both ids are valid this time. The command fails one step later, because the instance carries
    // no polyline, and has its own message for that.
    Event(527, 0, {0, 1});
    ASSERT_EQ(m_boxes.m_aTexts.size(), 4u);
    EXPECT_EQ(m_boxes.m_aTexts[3], "SET_CAMERA_MOTION_RACE : L'instance RacePath n'a pas de polyline");
}

TEST_F(CameraMotions, WrongMotionTypeIsReportedAndLeavesTheOutput)
{
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    m.m_aOutput[0] = 42.0f;
    m.SetMotionType(11);
    const CameraInput in;
    m.Update(&in, 0.1f);
    // No motion belongs to type 11, so nothing writes the output and the 42 stays. The camera
    // holds its place, and the update raises one box.
    EXPECT_EQ(m.m_aOutput[0], 42.0f);
    ASSERT_EQ(m_boxes.m_aTexts.size(), 1u);
    EXPECT_EQ(m_boxes.m_aTexts[0], "CKelvarCameraMotionManager : wrong camera motion type");
}

TEST_F(CameraMotions, CircleStopsExactlyAtItsAimAngle)
{
    // The start point only gives the heading, here 0 along +x. Its distance of 1 from the centre
    // is not used as the radius, which is 300.
    const float aCentre[3] = {0, 0, 0};
    const float aStart[3] = {1, 0, 0};
    CKelvarCamera::SetCircleMotion(0, aCentre, aStart, true);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    auto& p = m.m_Params.m_Circle;
    // Collision is switched off so that no wall query can shorten the distance and only the
    // turning is tested.
    p.m_bCollision = false;
    const float aAim[3] = {0, 0, 1};  // heading pi/2
    for (int i = 0; i < 3; ++i)
        p.m_aAim[i] = aAim[i];
    p.m_bTurning = true;
    const CameraInput in;
    int nSteps = 0;
    // The step limit ends the loop if the turning never finishes. The motion clears the flag
    // itself when it reaches the aim.
    while (p.m_bTurning && nSteps < 100)
    {
        m.Update(&in, 0.05f);
        ++nSteps;
        // The last step has to be cut to the remaining angle. Overshooting would make the camera
        // swing back and forth around the aim.
        EXPECT_LE(m.m_Circle.m_fAngle, kPi / 2.0f + 1e-6f);
    }
    EXPECT_FALSE(p.m_bTurning);
    EXPECT_FLOAT_EQ(m.m_Circle.m_fAngle, kPi / 2.0f);
    EXPECT_NEAR(m.m_aOutput[2], 300.0f, 1e-3f);
    EXPECT_NEAR(m.m_aOutput[0], 0.0f, 1e-3f);
}

TEST_F(CameraMotions, CircleDistanceRecoversAtThreeHundredUnitsPerSecond)
{
    const float aCentre[3] = {0, 0, 0};
    const float aStart[3] = {1, 0, 0};
    CKelvarCamera::SetCircleMotion(0, aCentre, aStart, true);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    m.m_Params.m_Circle.m_bCollision = false;
    m.m_Circle.m_fDistance = 100.0f;  // as a wall left it
    const CameraInput in;
    m.Update(&in, 0.5f);
    // 100 + 300 * 0.5 = 250. The next half second would give 400 and is held at the full distance
    // of 300.
    EXPECT_NEAR(m.m_Circle.m_fDistance, 250.0f, 1e-3f);
    m.Update(&in, 0.5f);
    EXPECT_EQ(m.m_Circle.m_fDistance, 300.0f);
    EXPECT_NEAR(m.m_aOutput[0], 300.0f, 1e-3f);
}

TEST_F(CameraMotions, SideViewCoefficientOfTwoStopsTheTurning)
{
    float aTarget[3] = {0, 0, 0};
    const float aDir[3] = {1, 0, 0};
    CKelvarCamera::Set2DCameraMotion(0, aTarget, aDir, true);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    // Parameter 3 is the turning coefficient. The value 2 is not stored as such but becomes 0,
    // which stops the turning, so the direction stays at +x although the aim is +z.
    Event(560, 0, {3, 2, 0, 0});
    EXPECT_EQ(m.m_Side.m_fCoefficient, 0.0f);
    m.m_Params.m_Side.m_aAim[0] = 0.0f;
    m.m_Params.m_Side.m_aAim[2] = 1.0f;
    const CameraInput in;
    m.Update(&in, 0.5f);
    EXPECT_FLOAT_EQ(m.m_Side.m_aDirection[0], 1.0f);
    // With the default coefficient the direction turns towards the aim.
    Event(560, 0, {3, -1, 0, 0});
    EXPECT_EQ(m.m_Side.m_fCoefficient, 0.5f);
    m.Update(&in, 0.5f);
    // Only bounds are checked, enough to show that the direction has left +x and moved towards +z.
    EXPECT_LT(m.m_Side.m_aDirection[0], 0.99f);
    EXPECT_GT(m.m_Side.m_aDirection[2], 0.1f);
    // The followed position is only read; a Target camera aimed at it looks at the raised point.
    EXPECT_EQ(aTarget[1], 0.0f);
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    // The motion recognises its own followed position as the aim of the Target camera and swaps in
    // its look point, 200 units higher. Raising the followed position itself would move the
    // instance it belongs to.
    t->m_pTarget = aTarget;
    m.Update(&in, 0.1f);
    ASSERT_EQ(t->m_pTarget, m.m_Side.m_aLookPoint);
    EXPECT_FLOAT_EQ(m.m_Side.m_aLookPoint[1], 200.0f);
    EXPECT_EQ(aTarget[1], 0.0f);
    // A huge step catches up at most a second of turning rather than looping for ever.
    m.Update(&in, 1e30f);
}

TEST_F(CameraMotions, SideViewParameterMinusOneReturnsToItsDefaultThroughTheInterpolation)
{
    float aTarget[3] = {0, 0, 0};
    const float aDir[3] = {1, 0, 0};
    CKelvarCamera::Set2DCameraMotion(0, aTarget, aDir, true);
    CKelvarCameraMotion_2DCamera& s = CKelvarCamera::GetActiveCamera(0)->m_Motion.m_Side;
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    const CameraInput in;
    Event(560, 0, {0, 400, 9, 0});  // another kind: at once
    // Even an update of zero length applies a value that was set at once.
    m.Update(&in, 0.0f);
    EXPECT_EQ(s.m_aParams[CKelvarCameraMotion_2DCamera::e_Distance].m_aCurrent[0], 400.0f);
    // The value -1 asks for the default, here 800. From 400 over 100 hundredths of a second the
    // halfway value is 600, and the next 0.6 s runs past the end and stops at exactly 800.
    Event(560, 0, {0, -1, 1, 100});  // back to 800 over 1 s, linear
    m.Update(&in, 0.5f);
    EXPECT_NEAR(s.m_aParams[CKelvarCameraMotion_2DCamera::e_Distance].m_aCurrent[0], 600.0f, 1e-3f);
    m.Update(&in, 0.6f);
    EXPECT_EQ(s.m_aParams[CKelvarCameraMotion_2DCamera::e_Distance].m_aCurrent[0], 800.0f);
    // Locks hold the height once set.
    Event(563, 0, {1});
    // The height at the moment of locking is held while the target rises by 500. Event 564
    // releases it, and the next update moves the camera up.
    const float fHeld = m.m_aOutput[1];
    aTarget[1] = 500.0f;
    m.Update(&in, 0.1f);
    EXPECT_EQ(m.m_aOutput[1], fHeld);
    Event(564, 0, {});
    m.Update(&in, 0.1f);
    EXPECT_GT(m.m_aOutput[1], fHeld);
}

TEST_F(CameraMotions, DebugMotionMovesAHundredUnitsPerUpdate)
{
    const float aStart[3] = {0, 0, 0};
    CKelvarCamera::SetDebugMotion(0, aStart);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    CameraInput in;
    in.m_aAmounts[CameraInput::e_Right] = 1.0f;
    in.m_aAmounts[CameraInput::e_Back] = 0.5f;
    m.Update(&in, 1.0f);
    // Amounts scale the 100 units: 1.0 to the right gives +100 in x, and 0.5 back gives -50 in z.
    EXPECT_FLOAT_EQ(m.m_aOutput[0], 100.0f);
    EXPECT_FLOAT_EQ(m.m_aOutput[2], -50.0f);
    // Called without input, the motion returns 1.
    EXPECT_EQ(m.m_Debug.Update(0.1f, nullptr, &m, m.m_aOutput), 1);
}

TEST_F(CameraMotions, RailGlidesBetweenNearestPointsAtItsSpeed)
{
    SPolylinePoint aPoints[2] = {{0, 0, 0, 0}, {0, 1000, 0, 0}};
    SPolyline line;
    line.m_nPointCount = 2;
    line.m_pPoints = aPoints;
    // The nearest rail point to (100, 0, 50) is (100, 0, 0). The camera is placed there at once
    // and stays on the rail, so the 50 units in z never reach the output.
    float aTarget[3] = {100, 0, 50};
    CKelvarCamera::SetRailMotion(0, &line, aTarget, 200.0f);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    EXPECT_FLOAT_EQ(m.m_aOutput[0], 100.0f);
    const CameraInput in;
    aTarget[0] = 600.0f;
    m.Update(&in, 0.5f);  // re-aims at 600 and glides at 200 units per second
    // From 100 it covers 200 * 0.5 = 100 units, then 200 more in the next second. The last step
    // could cover 1,000 and stops at the aim of 600.
    EXPECT_NEAR(m.m_aOutput[0], 200.0f, 1e-3f);
    m.Update(&in, 1.0f);
    EXPECT_NEAR(m.m_aOutput[0], 400.0f, 1e-3f);
    m.Update(&in, 5.0f);
    EXPECT_NEAR(m.m_aOutput[0], 600.0f, 1e-3f);
    EXPECT_EQ(m.m_aOutput[2], 0.0f);
}

namespace
{
// The environment takes the clock as a plain function, so the time is kept in a static that the
// test moves by hand.
float s_fClock = 0.0f;
float TestClock() { return s_fClock; }
}  // namespace

TEST_F(CameraMotions, CinematicFollowsTheCameraBonesOfTheAnimation)
{
    // Root bone: camera (state 128) moving from (0, 0, 0) to (100, 0, 0) over 100 key units; its sibling
    // the camera target (state 384) standing at (0, 0, 500).
    const float aCamKeys[8] = {0, 0, 0, 0, 100, 100, 0, 0};
    const float aTargetKeys[4] = {0, 0, 0, 500};
    const SSkinKeyRange camRange{0, 2}, targetRange{0, 1};
    SSkinBone bones[2];
    bones[0].m_nState = 128;
    bones[0].m_nDirectoryCount = 1;
    bones[0].m_pPositionKeys = &camRange;
    bones[0].m_pKeyData = aCamKeys;
    bones[0].m_nKeyDataWords = 8;
    // Sibling links count from 1, so 2 means bones[1].
    bones[0].m_nNextSibling = 2;
    bones[1].m_nState = 384;
    bones[1].m_nDirectoryCount = 1;
    bones[1].m_pPositionKeys = &targetRange;
    bones[1].m_pKeyData = aTargetKeys;
    bones[1].m_nKeyDataWords = 4;
    // The second number counts 4096ths of a second: 8192 / 4096 = 2 s for 100 key units.
    const SAnimInfo anim{100, 2 * 4096};  // 2 s
    SSkinData skin;
    skin.m_nAnimCount = 1;
    skin.m_pAnims = &anim;
    skin.m_nBoneCount = 2;
    skin.m_pBones = bones;
    CInstance_Polygonal inst;
    inst.m_pSkin = &skin;
    inst.m_fAnimSpeed = 1.0f;
    inst.m_fAnimOrigin = 10.0f;
    inst.m_vPosition = SVec3(0, 50, 0);
    inst.m_vScale[0] = inst.m_vScale[1] = inst.m_vScale[2] = 2.0f;

    SCameraEnvironment env;
    env.m_pClock = TestClock;
    CKelvarCamera::SetEnvironment(env);
    // The animation began at 10, so 1 s of its 2 s has passed and the key time is 50. The bone is
    // then at x = 50, which the scale of 2 turns into 100, and the instance adds its own height of
    // 50.
    s_fClock = 11.0f;  // halfway
    // Animation 1 does not exist, as the skin has one. The call is refused before it switches the
    // mode, so the slot stays in mode 0.
    CKelvarCamera::SetCinematicMotion(0, &inst, 1);  // no such animation: nothing
    EXPECT_EQ(CKelvarCamera::GetMode(0), 0);
    CKelvarCamera::SetCinematicMotion(0, &inst, 0);
    EXPECT_EQ(CKelvarCamera::GetMode(0), 1);
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    EXPECT_EQ(t->m_Motion.GetMotionType(), e_Motion_Cinematic);
    EXPECT_FLOAT_EQ(t->m_Motion.m_Params.m_Cinematic.m_fDuration, 2.0f);
    EXPECT_NEAR(t->m_Motion.m_aOutput[0], 100.0f, 1e-3f);  // 50 scaled by 2
    EXPECT_NEAR(t->m_Motion.m_aOutput[1], 50.0f, 1e-3f);
    // The look-at point comes from the second bone: z = 500 scaled by 2 is 1000. It is read after
    // UpdateSlot has run.
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_NEAR(t->m_aTargetPoint[2], 1000.0f, 1e-3f);
    // Once the animation has run its length, the camera stays.
    s_fClock = 13.0f;
    // The -1 is a mark. At clock 13 the animation has run 3 s, longer than its 2 s, so the update
    // must not write the output.
    t->m_Motion.m_aOutput[0] = -1.0f;
    CKelvarCamera::UpdateSlot(0, 0.1f);
    EXPECT_EQ(t->m_Motion.m_aOutput[0], -1.0f);
    // The motion refers to the instance and its skin, which are locals here, so the cameras let go
    // of them first. The skin is then detached because the instance does not own it.
    CKelvarCamera::ResetAll();
    inst.m_pSkin = nullptr;
}

TEST_F(CameraMotions, RailPlaneBlendsWhenTheTargetChangesSegment)
{
    // An L of two segments along +x then +z.
    SPolylinePoint aPoints[3] = {{0, 0, 0, 0}, {0, 1000, 0, 0}, {0, 1000, 0, 1000}};
    SPolyline line;
    line.m_nPointCount = 3;
    line.m_pPoints = aPoints;
    float aTarget[3] = {500, 0, -300};
    // After the target come the pull towards the target (100), the setback along the segment (50)
    // and the blend time in seconds (1).
    CKelvarCamera::SetRailPlaneMotion(0, &line, aTarget, 100.0f, 50.0f, 1.0f);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    // Nearest (500, 0, 0), pulled 100 towards the target, set back 50 along the segment.
    EXPECT_NEAR(m.m_aOutput[0], 450.0f, 1e-3f);
    EXPECT_NEAR(m.m_aOutput[2], -100.0f, 1e-3f);
    const CameraInput in;
    aTarget[0] = 600.0f;
    m.Update(&in, 0.1f);
    EXPECT_NEAR(m.m_aOutput[0], 550.0f, 1e-3f);  // same segment: follows at once
    // On the second segment the camera blends over the blend time.
    aTarget[0] = 1300.0f;
    aTarget[2] = 500.0f;
    // The nearest point is now (1000, 0, 500) on the second segment. Pulled 100 towards the target
    // and set back 50 along +z, the new place is (1100, 0, 450). State 2 means the camera is still
    // blending towards it from x = 550.
    m.Update(&in, 0.5f);
    EXPECT_EQ(m.m_Params.m_RailPlane.m_nState, 2);
    const float fHalfX = m.m_aOutput[0];
    EXPECT_GT(fHalfX, 550.0f);
    EXPECT_LT(fHalfX, 1100.0f);
    // 0.5 + 0.6 s exceeds the blend time of 1 s, so the state returns to 1 and the camera stands
    // exactly at its new place.
    m.Update(&in, 0.6f);
    EXPECT_EQ(m.m_Params.m_RailPlane.m_nState, 1);
    EXPECT_NEAR(m.m_aOutput[0], 1100.0f, 1e-3f);
    EXPECT_NEAR(m.m_aOutput[2], 450.0f, 1e-3f);
    // A polyline of one point has no segment: the motion reports it and writes nothing.
    line.m_nPointCount = 1;
    m.m_aOutput[0] = -7.0f;
    // Called directly rather than through the manager, so that the return value can be seen. The
    // -7 shows that the output was not written.
    EXPECT_EQ(m.m_RailPlane.Update(0.1f, &in, &m, m.m_aOutput), 1);
    EXPECT_EQ(m.m_aOutput[0], -7.0f);
}

TEST_F(CameraMotions, RaceCursorTrailsBehindItsTarget)
{
    SPolylinePoint aPoints[4] = {{0, 0, 0, 0}, {0, 4000, 0, 0}, {0, 4000, 0, 4000}, {0, 0, 0, 4000}};
    SPolyline loop;
    loop.m_nPointCount = 4;
    loop.m_pPoints = aPoints;
    CKelvarCamera::SetMode(0, 1);
    CKelvarCamera::SetRaceMotion(0, &loop, &loop);
    CKelvarCameraMotionManager& m = CKelvarCamera::GetActiveCamera(0)->m_Motion;
    CKelvarCameraMotion_Race& race = m.m_Race;
    const CameraInput in;
    m.Update(&in, 0.1f);  // inactive: nothing
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(0)->m_pTarget, nullptr);
    race.m_bActive = true;
    // Target, race point and speed are written by hand here, and the cursor then starts from them.
    race.m_aTarget[0] = 2000.0f;
    race.m_aRacePoint[0] = 2000.0f;
    race.m_fSpeed = 100.0f;
    m.Update(&in, 0.1f);
    // The first active update places the camera on the race point itself. The trailing distance
    // shows from the second one: 2000 - 600 = 1400, while the cursor stays at 2000.
    EXPECT_NEAR(m.m_aOutput[0], 2000.0f, 1e-3f);
    // The aim is a pointer into the motion, so later changes to m_aTarget reach the camera without
    // another command.
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(0)->m_pTarget, race.m_aTarget);
    m.Update(&in, 0.1f);
    EXPECT_NEAR(m.m_aOutput[0], 1400.0f, 1e-2f);  // 600 behind the cursor
    EXPECT_NEAR(race.m_Cursor.m_aPoint[0], 2000.0f, 1e-2f);
}

TEST_F(CameraMotions, HandHeldAndInstanceEventsTakeSkinnedInstances)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(4);
    world.SetInstanceCount(0);
    auto* pSkinned = new CInstance_Polygonal;
    pSkinned->m_vPosition = SVec3(0, 0, 0);
    world.AddInstance(pSkinned);
    world.AddInstance(new CKelvarInstance);  // not skinned
    Event(525, 0, {1});
    // Instance 1 exists but is not skinned, so the command is refused and the slot keeps its
    // motion.
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(0)->m_Motion.GetMotionType(), e_Motion_None);
    Event(525, 0, {0});
    CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(0);
    EXPECT_EQ(t->m_Motion.GetMotionType(), e_Motion_HandCamera);
    // A successful start also switches the slot to mode 1, the Target camera that carries this
    // motion.
    EXPECT_EQ(CKelvarCamera::GetMode(0), 1);
    // Parameter commands of slot 0 (and of slots outside 1-3, which count as 0).
    Event(541, 0, {});
    Event(540, 9, {250, 40, 120});
    CKelvarCameraMotion_HandCamera& rig = t->m_Motion.m_Hand;
    EXPECT_EQ(rig.m_fPreferredDistance, 250.0f);
    EXPECT_EQ(rig.m_fHeightOffset, 40.0f);
    // Event 542 puts the rig back to its defaults, 400 for the distance and 150 for the target
    // height.
    Event(542, 0, {});
    EXPECT_EQ(rig.m_fPreferredDistance, 400.0f);
    EXPECT_EQ(rig.m_fTargetHeight, 150.0f);
    // The instance that is not skinned is refused before the mode changes. The skinned one
    // switches the slot to mode 2 and is bound to its instance camera.
    Event(550, 0, {1});
    EXPECT_EQ(CKelvarCamera::GetMode(0), 1);
    Event(550, 0, {0});
    EXPECT_EQ(CKelvarCamera::GetMode(0), 2);
    EXPECT_EQ(CKelvarCamera::GetInstanceCamera(0)->m_pInstance, pSkinned);
    // The cameras still point to the skinned instance, which the world deletes at the end of this
    // scope, so they must be reset before that.
    CKelvarCamera::ResetAll();
}
