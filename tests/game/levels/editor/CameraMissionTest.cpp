/*
 * Drives the mission camera with a mouse and a keyboard whose state the test writes by hand, and
 * checks orbit, pan, zoom, the reset key and the view handed to camera slot 0. Frame plays one
 * frame: it sets buttons, motion and Alt, then lets the camera read them in Update. Other tests go
 * past the devices and call LookAt, Step or SetAngles directly. Devices, camera slots and the
 * player position callback are process-wide, so the fixture makes and clears them around each
 * test.
 */
#include "game/levels/editor/CameraMission.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/levels/items/LevelItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The first mouse and keyboard, made for the test and driven by hand.
class CameraMissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A mouse left by another test would mean that the one made here is not the first.
        ASSERT_EQ(CMouseZozUre::GetCount(), 0);
        m_pMouse = dynamic_cast<CMousePCZozUre*>(CMouseZozUre::Create());
        m_pKeyboard = CKeyboardZozUre::Create();
        ASSERT_NE(m_pMouse, nullptr);
        ASSERT_NE(m_pKeyboard, nullptr);
        // Set explicitly so that the expected distances do not depend on a default.
        m_pMouse->m_Cursor.m_fSensibility = 1.0f;
        CKelvarCamera::ResetAll();
    }
    void TearDown() override
    {
        CKelvarCamera::ResetAll();
        CMouseZozUre::DestroyAllMice();
        CKeyboardZozUre::DestroyAllKeyboards();
        // The reset test installs a callback; without this, later tests would still get its player
        // position.
        SetActivePlayerPositions(nullptr);
    }
    // One frame: the middle button (button 3) held or not, the mouse moved, left Alt down or not.
    void Frame(CCameraMission& camera, bool bMiddle, int32_t dx, int32_t dy, bool bAlt = false)
    {
        m_pMouse->m_aButtons[2] = bMiddle ? 1 : 0;
        m_pMouse->m_nStateMoveX = dx;
        m_pMouse->m_nStateMoveY = dy;
        m_pKeyboard->m_aCurrent[KeyOfScanCode(CCameraMission::kLeftAltScanCode)] = bAlt ? 1 : 0;
        camera.Update();
        // Tests set a wheel button before calling Frame. Clearing both afterwards makes one notch
        // last exactly one frame, or the next call would zoom again.
        m_pMouse->m_aButtons[4] = m_pMouse->m_aButtons[5] = 0;
    }
    static float Distance(const CCameraMission& camera) { return Length(camera.GetEye() - camera.GetTarget()); }
    CMousePCZozUre* m_pMouse = nullptr;
    CKeyboardZozUre* m_pKeyboard = nullptr;
};

TEST_F(CameraMissionTest, StartsAboveTheOriginAtTwelveThousandUnits)
{
    CCameraMission camera;
    EXPECT_EQ(camera.GetTarget(), SVec3());
    EXPECT_NEAR(Distance(camera), 12000.0f, 0.5f);
    EXPECT_GT(camera.GetEye().y, 0.0f) << "looking down";
    EXPECT_FLOAT_EQ(camera.GetFov(), 40.0f);
}

TEST_F(CameraMissionTest, MiddleDragOrbitsAltPansWheelZooms)
{
    CCameraMission camera;
    const SVec3 vEye = camera.GetEye();
    // Orbit: the eye turns around the target at the same distance.
    Frame(camera, true, 20, 0);
    EXPECT_EQ(camera.GetTarget(), SVec3());
    EXPECT_NEAR(Distance(camera), 12000.0f, 1.0f);
    EXPECT_GT(Length(camera.GetEye() - vEye), 100.0f);
    EXPECT_NEAR(camera.GetEye().y, vEye.y, 1.0f) << "a horizontal drag turns about the vertical";
    // No motion, or no button: nothing moves.
    const SVec3 vTurned = camera.GetEye();
    Frame(camera, true, 0, 0);
    Frame(camera, false, 30, 30);
    EXPECT_EQ(camera.GetEye(), vTurned);

    // Pan: target and eye move together, 60 units per unit of motion at 12,000.
    Frame(camera, true, 1, 0, true);
    EXPECT_NEAR(Length(camera.GetTarget()), 60.0f, 0.1f);
    // The eye moves by the same 60 units as the target, so the viewing distance is kept.
    EXPECT_NEAR(Length(camera.GetEye() - vTurned), 60.0f, 0.1f);
    EXPECT_NEAR(camera.GetTarget().y, 0.0f, 1e-3f);

    // Wheel forward: 10% closer; back: 10% further.
    m_pMouse->m_aButtons[4] = 1; // pressure 8
    Frame(camera, false, 0, 0);
    EXPECT_NEAR(camera.GetDistance(), 10800.0f, 0.5f);
    EXPECT_NEAR(Distance(camera), 10800.0f, 1.0f);
    m_pMouse->m_aButtons[5] = 1; // pressure 9
    Frame(camera, false, 0, 0);
    // Each notch scales the current distance: 12,000 * 0.9 = 10,800, then 10,800 * 1.1 = 11,880.
    // One notch forward and one back do not return to the start.
    EXPECT_NEAR(camera.GetDistance(), 11880.0f, 0.5f);
}

TEST_F(CameraMissionTest, ZoomStopsBelowThirtyAndTurnsNeverTipOverTheVertical)
{
    CCameraMission camera;
    camera.LookAt(SVec3(100, 0, 100), 40.0f);
    EXPECT_NEAR(Distance(camera), 40.0f, 1e-2f);
    SMissionCameraInput in;
    in.bWheelForward = true;
    // From 40 the distance goes to 36, 32.4 and 29.16, and the remaining steps change nothing. A
    // step is taken only from 30 or more, so the result cannot fall below 27.
    for (int32_t i = 0; i < 10; ++i)
        camera.Step(in);
    EXPECT_LT(camera.GetDistance(), 30.0f);
    EXPECT_GE(camera.GetDistance(), 30.0f * 0.9f) << "stopped once below 30";
    in = SMissionCameraInput{};
    in.bWheelBack = true;
    // Zooming out must still work from below the lower limit: 50 steps of 10% carry about 29 past
    // 3,000.
    for (int32_t i = 0; i < 50; ++i)
        camera.Step(in);
    EXPECT_GT(camera.GetDistance(), 1000.0f) << "zooming out has no limit";

    // A large upward drag would carry the view over the vertical: refused.
    const SVec3 vEye = camera.GetEye();
    // The turn is refused as a whole: the answer is false and the eye has not moved. A small turn
    // from the same view is still accepted.
    EXPECT_FALSE(camera.SetAngles(-2.5f, 0.0f, 0.0f, false));
    EXPECT_EQ(camera.GetEye(), vEye);
    EXPECT_TRUE(camera.SetAngles(0.1f, 0.0f, 0.0f, false));
}

TEST_F(CameraMissionTest, ResetKeyReturnsToTheFirstPlayer)
{
    // The callback fills the caller's array and returns how many positions it wrote, here one.
    SetActivePlayerPositions([](SVec3* pOut, int32_t) {
        pOut[0] = SVec3(500, 20, -700);
        return 1;
    });
    CCameraMission camera;
    camera.LookAt(SVec3(9000, 0, 9000), 300.0f);
    m_pKeyboard->m_aCurrent[KeyOfScanCode(CCameraMission::kResetScanCode)] = 1;
    camera.Update();
    EXPECT_EQ(camera.GetTarget(), SVec3(500, 20, -700));
    // The reset moves only the target; the distance of 300 set before is kept.
    EXPECT_NEAR(Distance(camera), 300.0f, 0.1f);
}

TEST_F(CameraMissionTest, EachUpdateDrivesCameraSlotZero)
{
    CCameraMission camera;
    camera.LookAt(SVec3(1000, 0, -500), 2000.0f);
    for (int32_t i = 0; i < 2; ++i)
    {
        Frame(camera, true, 30, -10, i == 1); // an orbit, then a pan
        // The slot has to be stepped after the camera's Update, as only then does it show this
        // frame's eye and target.
        CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f); // the frame's camera step
        float aEye[3] = {}, aTarget[3] = {}, fFov = 0.0f;
        CKelvarCamera::GetPosition(0, aEye);
        CKelvarCamera::GetTargetPoint(0, aTarget);
        CKelvarCamera::GetFov(0, &fFov);
        EXPECT_NEAR(Length(SVec3(aEye[0], aEye[1], aEye[2]) - camera.GetEye()), 0.0f, 0.01f) << i;
        EXPECT_EQ(SVec3(aTarget[0], aTarget[1], aTarget[2]), camera.GetTarget()) << i;
        EXPECT_FLOAT_EQ(fFov, 40.0f);
        EXPECT_NE(CKelvarCamera::GetMode(0), 0) << "the slot shows its target camera";
    }
    EXPECT_NE(camera.GetTarget(), SVec3(1000, 0, -500)) << "the pan moved the target";

    // A camera that is gone leaves the slot nothing of its own to read.
    auto pGone = std::make_unique<CCameraMission>();
    pGone->Update();
    // Nothing is expected explicitly after this: the point is that the slot's next step does not
    // reach into the destroyed camera.
    pGone.reset();
    CKelvarCamera::UpdateSlot(0, 1.0f / 30.0f);
}
} // namespace
