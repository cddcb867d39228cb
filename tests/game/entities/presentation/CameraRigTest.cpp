/*
 * Drives the camera rig through a fake world and checks where its focus, target, eye and sound
 * listener end up. A test sets the fake's fields, runs one or more fixed-length updates and reads
 * the rig's getters. Camera slots and chase speeds are process-wide, so they are reset before each
 * test. The expected numbers are written out in the tests, so a change to the rig's tuning values
 * has to be repeated here.
 */
#include "game/entities/presentation/CameraRig.h"
#include "tests/game/entities/presentation/TestCameraRigWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"

namespace
{

// Answers the rig's questions from public fields that a test may change between updates. The rig
// holds only a pointer to it, so the world is declared before the rig and outlives it.
class CFakeRigWorld : public CTestCameraRigWorldBase
{
public:
    int32_t GetSessionPlayerCount() const override { return m_nSession; }
    bool IsActivePlayer(int32_t n) const override { return n < m_nActive; }
    bool PlayerExists(int32_t n) const override { return n < m_nActive; }
    bool IsPlayerDead(int32_t) const override { return false; }
    int32_t GetPlayerActionState(int32_t) const override { return m_nActionState; }
    SVec3 GetPlayerPosition(int32_t n) const override { return m_avPlayers[n]; }
    bool AreMenusHoldingCamera() const override { return m_bMenus; }
    // Everything beyond x = 5000 counts as a zoom zone; a test enters or leaves one just by moving
    // the player.
    bool IsInZoomZone(const SVec3& v) const override { return v.x > 5000.0f; }
    // Stays true for as long as the field is set, so every update sees a fresh press.
    bool IsZoomJustPressed() const override { return m_bPress; }
    bool IsGamePaused() const override { return m_bPaused; }
    bool IsPeerZeroOrAloneAndRunning() const override { return m_bPeerZero; }
    void ProjectToScreen(const SVec3& v, float* pOut) const override
    {
        // A flat projection: world x maps to screen x, world z to screen y.
        pOut[0] = v.x;
        pOut[1] = v.z;
    }

    // Separate from m_nActive: the zoom test raises only the session count, while the chase test
    // needs two active players as well.
    int32_t m_nSession = 1;
    int32_t m_nActive = 1;
    int32_t m_nActionState = 0;
    bool m_bMenus = false;
    bool m_bPress = false;
    bool m_bPaused = false;
    bool m_bPeerZero = true;
    SVec3 m_avPlayers[4] = {};
};

// Runs the rig in equal steps. The small slack keeps rounding in the summed time from adding an
// update: 0.02 seconds at the default step gives two updates, not three.
void Advance(CRookfieldCameraKillzone& rig, float fSeconds, float fDt = 1.0f / 100.0f)
{
    rig.SetFrameTime(fDt);
    for (float t = 0.0f; t < fSeconds - 1e-4f; t += fDt)
        rig.Update();
}

class CameraKillzone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Slots written by an earlier test would otherwise still be in place.
        CKelvarCamera::ResetAll();
        ResetCameraSpeeds();
    }
};

TEST_F(CameraKillzone, DebugMenuListsTheRigsValuesWhileTheRigExists)
{
    CDebugMenu& menu = GetDebugMenu();
    CFakeRigWorld world;
    world.m_nSession = 2;
    world.m_nActive = 2;
    {
        // A first rig lists the process-wide values once, the ones of first use included.
        CRookfieldCameraKillzone first(&world);
        Advance(first, 0.05f);
    }
    // Counted after the first rig is gone, so only the process-wide entries remain in the
    // baseline.
    const int32_t before = menu.GetFloatCount();
    // Held by pointer so that the rig can be destroyed in the middle of the test and the menu
    // counted afterwards.
    auto pRig = std::make_unique<CRookfieldCameraKillzone>(&world);
    EXPECT_EQ(menu.GetFloatCount(), before + 4) << "fov, angle, distance, height offset";
    Advance(*pRig, 0.05f);
    EXPECT_EQ(menu.GetFloatCount(), before + 4) << "the process-wide values are not listed twice";
    pRig.reset();
    EXPECT_EQ(menu.GetFloatCount(), before) << "no entry points into a rig that is gone";
}

TEST_F(CameraKillzone, ZoomLevelsEaseToTheirDistancePitchAndOffset)
{
    struct SCase { float fLevel, fDistance, fPitch, fOffset; };
    // Level 0.5 lies halfway between level 1 and level 0: the distance is (774 + 1390) / 2 = 1082
    // and the offset (77.5 + 200) / 2 = 138.75.
    for (const SCase& c : {SCase{1.0f, 774.0f, 0.53f, 77.5f}, SCase{0.5f, 1082.0f, 0.59399456f, 138.75f}})
    {
        CFakeRigWorld world;
        CRookfieldCameraKillzone rig(&world);
        EXPECT_EQ(rig.SetZoomLevel(c.fLevel), 0.0f);
        Advance(rig, 0.4f);
        EXPECT_GT(rig.GetDistance(), c.fDistance);  // still on its way
        // Brings the total to 0.81 seconds, by which time the ease must have landed exactly, not
        // just come close.
        Advance(rig, 0.41f);
        EXPECT_FLOAT_EQ(rig.GetDistance(), c.fDistance);
        EXPECT_NEAR(rig.GetPitch(), c.fPitch, 1e-6f);
        EXPECT_FLOAT_EQ(rig.GetForwardOffset(), c.fOffset);
    }
    CFakeRigWorld world;
    CRookfieldCameraKillzone rig(&world);
    // A level below the range is held at 0.
    rig.SetZoomLevel(-3.0f);
    EXPECT_EQ(rig.GetZoomLevel(), 0.0f);
}

TEST_F(CameraKillzone, AngularValueTakesTheShortWayThroughZero)
{
    SEasedValue v;
    // The true marks the value as an angle that wraps at a full turn. From 6.2 to 0.1 the way
    // through zero is about 0.18 radians, the way back about 6.1.
    v.Set(6.2f, true);
    v.MoveTo(0.1f, 1.0f);
    bool bCrossedZero = false;
    // One step more than the 100 that make up a second, so that rounding cannot leave the ease
    // unfinished.
    for (int i = 0; i < 101; ++i)
    {
        v.Update(0.01f);
        const float a = v.m_fCurrent;
        // Any angle between 0.2 and 6.0 would mean the value went the long way round.
        EXPECT_TRUE(a > 6.0f || a < 0.2f) << "step " << i << " at " << a;
        bCrossedZero |= a < 0.05f;
    }
    EXPECT_TRUE(bCrossedZero);
    EXPECT_FLOAT_EQ(v.m_fCurrent, 0.1f);
    EXPECT_EQ(v.m_bActive, 0);

    SEasedValue w; // a zero duration lands at once
    w.Set(1.0f, false);
    w.MoveTo(5.0f, 0.0f);
    w.Update(0.01f);
    EXPECT_EQ(w.m_fCurrent, 5.0f);
}

TEST_F(CameraKillzone, OnePlayerIsFollowedExactlyAndEyeSitsBehindAndAbove)
{
    CFakeRigWorld world;
    world.m_avPlayers[0] = {1000.0f, 50.0f, -300.0f};
    CRookfieldCameraKillzone rig(&world);
    rig.Recentre(0, 0, 0);
    world.m_avPlayers[0] = {1234.0f, 50.0f, 777.0f};
    // Two updates suffice, because a lone player is followed without any chase lag.
    Advance(rig, 0.02f);
    SVec3 f;
    rig.GetFocus(&f);
    EXPECT_EQ(f.x, 1234.0f);
    EXPECT_EQ(f.z, 777.0f);

    SVec3 target, eye;
    rig.GetTarget(&target);
    rig.GetEye(&eye);
    // The rig's yaw of 22.5 degrees, in radians. Target and eye are both moved back along this
    // direction.
    const float a = 22.5f * 3.14159265f / 180.0f;
    EXPECT_NEAR(target.x, 1234.0f - std::cos(a) * 200.0f, 0.01f);
    EXPECT_NEAR(target.y, 50.0f - 100.0f, 0.01f);
    // Pitch and distance of zoom level 0: the eye sits about 850 units above the target and, by
    // the cosine below, about 1100 behind it.
    EXPECT_NEAR(eye.y - target.y, std::sin(0.65798914f) * 1390.0f, 0.05f);
    const float fBack = std::cos(0.65798914f) * 1390.0f;
    EXPECT_NEAR(target.x - eye.x, std::cos(a) * fBack, 0.05f);
    EXPECT_NEAR(target.z - eye.z, std::sin(a) * fBack, 0.05f);

    // The listener stands 50 units from the target toward the eye and faces the target.
    float l[12];
    // The twelve floats hold the right vector at 0, the forward vector at 6 and the position at 9.
    rig.GetListener(l);
    const SVec3 fwd{l[6], l[7], l[8]};
    EXPECT_NEAR(Length(fwd), 1.0f, 1e-5f);
    EXPECT_NEAR(l[9] + fwd.x * 50.0f, target.x, 0.01f);
    EXPECT_NEAR(l[10] + fwd.y * 50.0f, target.y, 0.01f);
    EXPECT_NEAR(l[1], 0.0f, 1e-6f); // right vector is horizontal

    CSoundManager sound;
    // The listener is read from this manager below, so the test cannot go on without it.
    ASSERT_TRUE(sound.Init(8, 2));
    rig.PlaceSoundListener();
    EXPECT_EQ(sound.GetListener(0)->m_vPosition[0], l[9]);
    EXPECT_EQ(sound.GetListener(0)->m_mRotation[6], l[6]);
    EXPECT_EQ(CountLivingPlayers(), 1);

    // Slot 0 follows the rig's points.
    EXPECT_EQ(CKelvarCamera::GetMode(0), 1);
    // Compares addresses, not values: the camera slot reads the rig's own target point and needs
    // no copying after each update.
    EXPECT_EQ(CKelvarCamera::GetTargetCamera(0)->m_pTarget, rig.GetTargetPointer());
}

TEST_F(CameraKillzone, FocusOverrideWinsAndRecentreClearsIt)
{
    CFakeRigWorld world;
    CRookfieldCameraKillzone rig(&world);
    const SVec3 vOverride{-500.0f, 0.0f, 500.0f};
    rig.SetFocusOverride(&vOverride);
    Advance(rig, 0.01f);
    SVec3 f;
    rig.GetFocus(&f);
    EXPECT_EQ(f, vOverride);
    // With the override gone, the focus returns to the player, who stands at the origin.
    rig.Recentre(0, 0, 0);
    Advance(rig, 0.01f);
    rig.GetFocus(&f);
    EXPECT_EQ(f.x, 0.0f);
}

TEST_F(CameraKillzone, ChaseIsHalvedWhenAPlayerIsNearTheTrailingEdge)
{
    // Two players; the view point chases to the right (screen x grows) while one player sits at x = 75.
    auto StepOf = [](float fEdgePlayerX) {
        // Chase speed builds up in process-wide state, so each of the three runs has to start from
        // rest to be comparable.
        ResetCameraSpeeds();
        CFakeRigWorld world;
        world.m_nSession = 2;
        world.m_nActive = 2;
        world.m_avPlayers[0] = {fEdgePlayerX, 0.0f, 240.0f};
        world.m_avPlayers[1] = {fEdgePlayerX, 0.0f, 240.0f};
        CRookfieldCameraKillzone rig(&world);
        rig.Recentre(0, 0, 0);
        // Both players start on one spot, where Recentre puts the focus. Moving only the second
        // pulls the focus to the right while the first stays near the left edge.
        world.m_avPlayers[1] = {fEdgePlayerX + 400.0f, 0.0f, 240.0f};
        world.m_avPlayers[0] = {fEdgePlayerX, 0.0f, 240.0f};
        SVec3 before, after;
        rig.GetFocus(&before);
        rig.SetFrameTime(0.01f);
        rig.Update();
        rig.GetFocus(&after);
        return after.x - before.x;
    };
    const float fFree = StepOf(300.0f);  // far from every edge
    const float fHalf = StepOf(75.0f);
    const float fHeld = StepOf(40.0f);
    // With a free step of zero, the halved and held checks below would pass without showing
    // anything.
    ASSERT_GT(fFree, 0.0f);
    EXPECT_NEAR(fHalf, fFree * 0.5f, fFree * 1e-3f);
    EXPECT_EQ(fHeld, 0.0f);
}

TEST_F(CameraKillzone, PlayerZoomStepsAndZoneZoom)
{
    CFakeRigWorld world;
    CRookfieldCameraKillzone rig(&world);
    rig.SetFrameTime(0.01f);
    world.m_bPress = true;
    // Starting from level 0, each press goes one step up, and the press after 1 wraps to 0.
    const float aExpected[] = {0.5f, 1.0f, 0.0f, 0.5f};
    for (float f : aExpected)
    {
        rig.Update();
        EXPECT_EQ(rig.GetZoomLevel(), f);
    }
    world.m_bMenus = true; // menus hold the camera: no change
    rig.Update();
    EXPECT_EQ(rig.GetZoomLevel(), 0.5f);
    world.m_bMenus = false;
    world.m_bPress = false;
    world.m_nSession = 2; // two players force level 0
    rig.Update();
    EXPECT_EQ(rig.GetZoomLevel(), 0.0f);

    world.m_nSession = 1;
    // 6000 lies beyond the fake's zone limit, so the zone sets level 1 without a press.
    world.m_avPlayers[0] = {6000.0f, 0.0f, 0.0f}; // into a zone
    rig.Update();
    EXPECT_EQ(rig.GetZoomLevel(), 1.0f);
    world.m_avPlayers[0] = {0.0f, 0.0f, 0.0f};    // out again
    rig.Update();
    EXPECT_EQ(rig.GetZoomLevel(), 0.0f);
}

TEST_F(CameraKillzone, CloseCameraLooksOverTheShoulder)
{
    CFakeRigWorld world;
    world.m_avPlayers[0] = {100.0f, 0.0f, 100.0f};
    CRookfieldCameraKillzone rig(&world);
    EXPECT_FALSE(IsCloseCamera());
    SetCloseCamera(1);
    EXPECT_TRUE(IsCloseCamera());
    Advance(rig, 0.01f);
    SVec3 target, eye;
    rig.GetTarget(&target);
    rig.GetEye(&eye);
    // Facing +x: the side offset is +z.
    EXPECT_NEAR(target.x, 100.0f, 1e-4f);
    // The target is 165 above the player and 40 to the side.
    EXPECT_NEAR(target.y, 165.0f, 1e-4f);
    EXPECT_NEAR(target.z, 140.0f, 1e-4f);
    EXPECT_NEAR(eye.x, 100.0f - 200.0f * std::cos(15.0f * 3.14159265f / 180.0f), 1e-3f);
    // 52.35988 is 200 times 0.2617994, the angle of 15 degrees in radians itself. Its sine would
    // give about 51.76 and miss the tolerance.
    EXPECT_NEAR(eye.y, 165.0f + 52.35988f, 1e-3f);
    EXPECT_EQ(rig.GetFov(), 55.0f);
}

TEST_F(CameraKillzone, FollowerInstanceTracksTheTargetUnlessPaused)
{
    CKelvarWorld kelvarWorld(nullptr);
    kelvarWorld.InitInstanceTable(4);
    kelvarWorld.SetInstanceCount(0);
    CKelvarInstance* pFollower = new CKelvarInstance; // the world deletes it
    kelvarWorld.AddInstance(pFollower);

    CFakeRigWorld world;
    world.m_avPlayers[0] = {300.0f, 0.0f, 300.0f};
    CRookfieldCameraKillzone rig(&world);
    // The rig knows the follower by id, so this has to come after AddInstance.
    rig.SetFollowerInstance(pFollower->m_nId);
    Advance(rig, 0.01f);
    SVec3 target;
    rig.GetTarget(&target);
    EXPECT_EQ(pFollower->m_vPosition, target);
    EXPECT_NE(pFollower->m_nFlags & (1u << 9), 0u);

    // This answer affects only flag bit 9; the position must go on following.
    world.m_bPeerZero = false;
    world.m_avPlayers[0] = {900.0f, 0.0f, 300.0f};
    Advance(rig, 0.01f);
    rig.GetTarget(&target);
    EXPECT_EQ(pFollower->m_vPosition, target);
    EXPECT_EQ(pFollower->m_nFlags & (1u << 9), 0u);

    world.m_bPaused = true;
    world.m_avPlayers[0] = {-900.0f, 0.0f, 300.0f};
    Advance(rig, 0.01f);
    rig.GetTarget(&target);
    // The target has moved on, but the follower keeps its place while the game is paused.
    EXPECT_NE(pFollower->m_vPosition, target);

    rig.SetFollowerInstance(77); // no such instance: nothing happens
    world.m_bPaused = false;
    Advance(rig, 0.01f);
}

} // namespace
