/*
 * Tests touch surfaces: how touches become taps, presses, pans and pinches, and how these feed a
 * virtual pad and the manager's goals. Touches come from the mouse, from keyboard keys or from a
 * scripted surface, and Update turns them into entries of one movement table per type. A movement
 * starts, stays in progress and ends over several updates, so the tests count frames. The source
 * device must be updated before the surface, and the surface before the virtual pad that reads it.
 */
#include "KeyboardFakeInput.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/input/Touch.h"

#include <gtest/gtest.h>

#include <memory>

using namespace inputtest;

namespace
{
constexpr float kFrame = 0.1f;

// A surface whose touches the test places directly: touch n down at (x, y) while pressed.
class CScriptedSurface final : public CSurface
{
public:
    void BeginPoll() override {}
    void Poll() override
    {
        // The delivered list is rebuilt from nothing on each poll, with the entries packed at its
        // front.
        m_nTouchesDelivered = 0;
        for (int n = 0; n < kMaxTouches; ++n)
        {
            m_aTouches[n].m_nPressure = m_abDown[n] ? 65535 : 0;
            // A lifted touch is still delivered until its state has come back to e_TouchUp.
            // Skipping it as soon as it lifts would leave its release unprocessed.
            if (!m_abDown[n] && m_aTouches[n].m_eState == e_TouchUp)
                continue;
            m_aTouches[n].m_Position.SetX(m_afX[n]);
            m_aTouches[n].m_Position.SetY(m_afY[n]);
            m_anTouchOrder[n] = n;
            m_anDeliveredTouches[m_nTouchesDelivered++] = n;
        }
    }
    // Stores the wanted state alone; it reaches the surface at the next Update, through Poll. Pass
    // bDown as false to lift the touch at the given position.
    void Touch(int n, float x, float y, bool bDown = true)
    {
        m_afX[n] = x;
        m_afY[n] = y;
        m_abDown[n] = bDown;
    }
    bool m_abDown[kMaxTouches] = {};
    float m_afX[kMaxTouches] = {};
    float m_afY[kMaxTouches] = {};
};

class TouchTest : public ::testing::Test
{
protected:
    // Surfaces and virtual pads are kept per class, so leftovers would count against the limits in
    // the next test.
    void TearDown() override
    {
        CSurface::DestroyAllSurfaces();
        CVirtualPaddleOnSurface::DestroyAllVirtualPads();
    }
    int Count(const CSurface& s, int eType) const { return s.GetMovementTable(eType)->m_nMovementNumber; }
    // m_anInUse holds indexes into m_aMovements, so the first entry in use need not be element 0.
    // Returns 0 when the list is empty.
    int FirstState(const CSurface& s, int eType) const
    {
        const SMovementTable* t = s.GetMovementTable(eType);
        return t->m_nMovementNumber ? t->m_aMovements[t->m_anInUse[0]].m_eState : 0;
    }

    CFakeInputScope m_input;
    CFakeInputBackend& m_backend = m_input.m_backend;
    CMessageRecorder m_messages;
};
} // namespace

TEST_F(TouchTest, MouseClickHeldGivesATapAtOnceAndAPressAfterOneSecond)
{
    std::unique_ptr<CPaddleManager> pManager = std::make_unique<CPaddleManager>();
    // The surface takes its touch 0 from the mouse, so a mouse is needed as well.
    pManager->CreatePeripheral(CDevice::e_Type_Mouse, 1);
    pManager->CreatePeripheral(CDevice::e_Type_Surface, 1);
    CSurface* pSurface = CSurface::GetCurrent(0);
    ASSERT_NE(pSurface, nullptr);
    m_backend.m_Mouse.aButtons[0] = 0x80;
    int nPressStartFrame = -1;
    // Held time is 0 at frame 1 and grows by 0.125 per frame: frame 9 has exactly 1 s, which is
    // not enough, and frame 10 has 1.125 s.
    const float dt = 0.125f; // exact in binary, so "more than 1 s" is not decided by rounding
    for (int frame = 0; frame < 12; ++frame) // 1.5 s held
    {
        pManager->Update(dt);
        // Holding the button must not start further taps, and the tap must not make way for the
        // press.
        EXPECT_EQ(Count(*pSurface, e_Movement_Taps), 1) << frame;
        if (nPressStartFrame < 0 && Count(*pSurface, e_Movement_Press) == 1)
            nPressStartFrame = frame;
    }
    EXPECT_EQ(FirstState(*pSurface, e_Movement_Taps), e_MovementInProgress);
    // Down at frame 0, held from frame 1 (time 0): more than 1 s in state at frame 10.
    EXPECT_EQ(nPressStartFrame, 10);
    // The touch maps the cursor (320, 240) to the middle of 0..1000.
    EXPECT_NEAR(CSurface::GetXAccordingToTouchAndMovement(0, e_Movement_Taps, 0, 0), 500.0f, 0.1f);
    // The cursor's 240 of 480 gives the middle here too; queries use 0..1000 whatever the size of
    // the source range.
    EXPECT_NEAR(CSurface::GetYAccordingToTouchAndMovement(0, e_Movement_Taps, 0, 0), 500.0f, 0.1f);

    m_backend.m_Mouse.aButtons[0] = 0;
    pManager->Update(kFrame); // up this frame
    pManager->Update(kFrame); // up: the movements get their end pending
    EXPECT_EQ(FirstState(*pSurface, e_Movement_Taps), e_MovementInProgress);
    pManager->Update(kFrame); // ended this frame
    EXPECT_EQ(FirstState(*pSurface, e_Movement_Taps), e_MovementEnded);
    // The press ends in the same frame as the tap, since both follow the same touch.
    EXPECT_EQ(FirstState(*pSurface, e_Movement_Press), e_MovementEnded);
    pManager->Update(kFrame); // freed
    pManager->Update(kFrame); // taken off the list
    // An ended movement is freed in one update and leaves the list in the next, so the count drops
    // two updates after the end is seen.
    EXPECT_EQ(Count(*pSurface, e_Movement_Taps), 0);
    EXPECT_EQ(Count(*pSurface, e_Movement_Press), 0);
    EXPECT_FALSE(pSurface->GetTouch(0).m_bInTap);
}

TEST_F(TouchTest, MovingAHeldTouchPastTheThresholdStartsAPan)
{
    CScriptedSurface surface;
    surface.Touch(0, 30000, 30000);
    surface.Update(kFrame);
    // The threshold is 655.35 units, one hundredth of 65535, so 655 is the last whole distance
    // below it.
    surface.Touch(0, 30655, 30000); // 655 units: not yet
    surface.Update(kFrame);
    // A second update at the same place shows that waiting does not start a pan.
    surface.Update(kFrame);
    EXPECT_EQ(Count(surface, e_Movement_Pan), 0);
    // This step is one unit long, yet it starts the pan: distance is measured from where the touch
    // went down, not from the last frame.
    surface.Touch(0, 30656, 30000);
    surface.Update(kFrame);
    EXPECT_EQ(Count(surface, e_Movement_Pan), 1);
    // The tap goes on beside the pan, so one touch can belong to movements of different types.
    EXPECT_EQ(Count(surface, e_Movement_Taps), 1);
}

TEST_F(TouchTest, TwoTouchesMovingApartWithOnePanningStartAPinch)
{
    CScriptedSurface surface;
    float x0 = 30000, x1 = 31000;
    surface.Touch(0, x0, 30000);
    surface.Touch(1, x1, 30000);
    surface.Update(kFrame);
    int frames = 0;
    // The limit of 20 frames makes a pinch that never starts fail the test instead of looping for
    // ever.
    while (Count(surface, e_Movement_Pinch) == 0 && frames < 20)
    {
        // Each touch moves 200 units per frame: 600 after three frames is below the threshold and
        // 800 after four is past it.
        x0 -= 200;
        x1 += 200;
        surface.Touch(0, x0, 30000);
        surface.Touch(1, x1, 30000);
        surface.Update(kFrame);
        ++frames;
    }
    ASSERT_EQ(Count(surface, e_Movement_Pinch), 1);
    EXPECT_EQ(frames, 4); // the pan begins once a touch has moved more than 655.35 units
    const SMovementTable* t = surface.GetMovementTable(e_Movement_Pinch);
    // A reference into the table, so the state change after the lift can be read through it.
    const SMovement& m = t->m_aMovements[t->m_anInUse[0]];
    EXPECT_EQ(m.m_nTouchFirst, 0);
    EXPECT_EQ(m.m_nTouchSecond, 1);
    // The value is a squared distance, taken from where the touches went down 1000 apart, although
    // they are 2600 apart when the pinch starts.
    EXPECT_FLOAT_EQ(m.m_fInitValue, 1000.0f * 1000.0f);
    EXPECT_GT(m.m_fValue, m.m_fInitValue);
    // Lifting one touch ends the pinch.
    surface.Touch(1, x1, 30000, false);
    surface.Update(kFrame);
    // The first update sees the touch released, and the second one shows the pinch ended.
    surface.Update(kFrame);
    EXPECT_EQ(m.m_eState, e_MovementEnded);
}

TEST_F(TouchTest, QueriesOutsideTheTablesAnswerMinusOneWithTheirMessage)
{
    CScriptedSurface surface;
    surface.Touch(0, 100, 100);
    surface.Update(kFrame);
    // A tap needs one touch, so touch 0 is valid and touch 1 is already out of range.
    EXPECT_EQ(CSurface::GetXAccordingToTouchAndMovement(0, e_Movement_Taps, 0, 1), -1.0f);
    EXPECT_TRUE(m_messages.Saw("CSurface :: GetXAccordingToTouchAndMovement() - (int)p_eIdTouch >= "
                               "m_pnNumberOfToucheNeedFor[(int)p_eMov]"));
    EXPECT_EQ(CSurface::GetYAccordingToTouchAndMovement(0, 9, 0, 0), -1.0f);
    EXPECT_TRUE(m_messages.Saw("CSurface :: GetYAccordingToTouchAndMovement() - p_eMov >= e_Movement_Type_Number"));
    // The table has 32 movements, numbered 0 to 31, so 32 is the first number to be refused.
    EXPECT_EQ(CSurface::GetXAccordingToTouchAndMovement(0, e_Movement_Taps, 32, 0), -1.0f);
    EXPECT_TRUE(m_messages.Saw("p_nIdMov >= e_Movement_MaxMovement"));
    // The state query answers 6 for a bad movement number, not -1 as the position queries do.
    EXPECT_EQ(CSurface::GetMovementStateAccordingToTouchAndMovement(0, e_Movement_Taps, -1), 6);
    // The touch that went down above has made the tap in entry 0.
    EXPECT_EQ(surface.GetMovementIdActivated(e_Movement_Taps, 0), 0);
    EXPECT_EQ(surface.GetMovementIdActivated(e_Movement_Taps, 40), -1);
    EXPECT_EQ(CSurface::GetCurrent(3), nullptr);
    EXPECT_EQ(CSurface::GetCurrent(-1), nullptr);
    EXPECT_TRUE(m_messages.Saw("CSurface :: GetCurrent() - Surface is NULL"));
    // The answer is 0 even with a touch down.
    EXPECT_EQ(surface.GetPressure(0), 0.0f);
}

TEST_F(TouchTest, FifthSurfaceIsRefused)
{
    for (int i = 0; i < e_MaxSurface; ++i)
        ASSERT_NE(CSurface::Create(), nullptr);
    EXPECT_EQ(CSurface::Create(), nullptr);
    EXPECT_TRUE(m_messages.Saw("CSurface :: Create() - ms_nCurrentNumberOfSurface>=e_MaxSurface"));
    EXPECT_EQ(CSurface::GetCount(), e_MaxSurface);
    // Made directly rather than through Create: reported and left out of the table.
    CSurfacePC direct;
    // The number -1 marks an object without a table slot, and the count below stays at the limit.
    EXPECT_EQ(direct.GetInstanceNumber(), -1);
    EXPECT_EQ(CSurface::GetCount(), e_MaxSurface);
}

TEST_F(TouchTest, MoreThanThirtyTwoTapsAreRefused)
{
    CScriptedSurface surface;
    surface.Touch(0, 100, 100);
    // Touch 0 takes its own tap here, before the table is made to look full.
    surface.Update(kFrame);
    // Fill the tap table by hand, then let a second touch go down.
    SMovementTable& taps = surface.m_psCurrentMovement[e_Movement_Taps];
    // Setting the count is enough, because the count is what the check for a free place looks at.
    taps.m_nMovementNumber = e_Movement_MaxMovement;
    surface.Touch(1, 200, 200);
    surface.Update(kFrame);
    EXPECT_TRUE(m_messages.Saw("CSurface :: ProcessTaps() - m_psCurrentMovement[(int)e_Movement_Taps]"));
    // The refused tap must leave the count alone; one more would pass the end of the table.
    EXPECT_EQ(taps.m_nMovementNumber, e_Movement_MaxMovement);
}

TEST_F(TouchTest, KeyboardPointsStopAtTheEdges)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    CSurface* pSurface = CSurface::Create();
    auto* pc = static_cast<CSurfacePC*>(pSurface);
    // Both coordinates start 5 units from an edge, so a longer step would pass 0 or 65535 if it
    // were not stopped there.
    pc->m_nPoint1X = 5;
    pc->m_nPoint1Y = 65530;
    // Key 43 puts the point down as touch 2, while the two keys below move it.
    m_backend.Key(ScanCodeOfKey(43), true);
    m_backend.Key(ScanCodeOfKey(30), true); // x down
    m_backend.Key(ScanCodeOfKey(31), true); // y up
    // The surface reads the keys as the keyboard last stored them, so the keyboard has to be
    // updated first.
    pKeyboard->Update(kFrame);
    pSurface->Update(kFrame);
    EXPECT_EQ(pc->m_nPoint1X, 0);
    EXPECT_EQ(pc->m_nPoint1Y, 65535);
    EXPECT_EQ(pSurface->GetTouch(2).m_eState, e_TouchDown);
    EXPECT_EQ(Count(*pSurface, e_Movement_Taps), 1);
    m_backend.Key(ScanCodeOfKey(43), false);
    pKeyboard->Update(kFrame);
    pSurface->Update(kFrame);
    EXPECT_EQ(pSurface->GetTouch(2).m_eState, e_TouchReleased);
    CKeyboardZozUre::DestroyAllKeyboards();
}

TEST_F(TouchTest, VirtualStickClampsAndButtonFollowsItsTap)
{
    CScriptedSurface surface;
    CVirtualPaddleOnSurface pad;
    CVirtualPaddleOnSurface second;
    // One virtual pad is the limit: the second object is built, but reported.
    EXPECT_TRUE(m_messages.Saw("CVirtualPaddleOnSurface :: CVirtualPaddleOnSurface() - Too many instance"));
    auto& stick = pad.m_aSticks[0];
    stick.m_bActive = 1;
    stick.m_fX0 = 400;
    stick.m_fY0 = 400;
    stick.m_fX1 = 600;
    stick.m_fY1 = 600;
    // The pixels of travel from the centre that count as full deflection, in the same 0..1000
    // units as the rectangle.
    stick.m_fHalfRangeX = stick.m_fHalfRangeY = 100;
    auto& button = pad.m_aButtons[3];
    button.m_bActive = 1;
    button.m_fX0 = 0;
    button.m_fY0 = 0;
    button.m_fX1 = 100;
    button.m_fY1 = 100;
    // Converts from the 0..1000 units of the rectangles to the 0..65535 units of the touches.
    const float k = 65535.0f / 1000.0f;

    // Touch 0 lands in the middle of the stick, which gives no deflection, and touch 1 lands
    // inside the button.
    surface.Touch(0, 500 * k, 500 * k);
    surface.Touch(1, 50 * k, 50 * k);
    surface.Update(kFrame);
    pad.Update(kFrame);
    EXPECT_TRUE(stick.m_bTracking);
    EXPECT_EQ(pad.GetPressure(42), 0.0f);
    EXPECT_EQ(pad.GetPressure(3), 1000.0f);

    // The touch is 150 right of the centre and 50 above it, and y grows downwards: 150 / 100 is
    // cut to 1, and 50 / 100 gives 0.5. It has left the stick's rectangle, x 650 being past 600,
    // but tracking goes on.
    surface.Touch(0, 650 * k, 450 * k);
    surface.Update(kFrame);
    pad.Update(kFrame);
    EXPECT_NEAR(pad.GetPressure(42), 1000.0f, 0.1f); // right, clamped from 1.5
    EXPECT_NEAR(pad.GetPressure(43), 500.0f, 1.0f);  // up 0.5
    EXPECT_EQ(pad.GetPressure(41), 0.0f);
    EXPECT_EQ(pad.GetPressure(44), 0.0f);
    EXPECT_EQ(pad.GetPressure(40), 0.0f);
    EXPECT_EQ(second.GetPressure(42), 0.0f);

    // The button's touch leaves the rectangle: released.
    surface.Touch(1, 150 * k, 50 * k);
    surface.Update(kFrame);
    pad.Update(kFrame);
    // Unlike the stick, the button needs its touch to stay inside the rectangle, even though the
    // touch is still down.
    EXPECT_EQ(pad.GetPressure(3), 0.0f);
    // The stick's touch lifts: tracking stops and the values are 0.
    surface.Touch(0, 650 * k, 450 * k, false);
    // A lifted touch ends its movement over several updates, so the stick is given three frames to
    // notice.
    for (int i = 0; i < 3; ++i)
    {
        surface.Update(kFrame);
        pad.Update(kFrame);
    }
    EXPECT_FALSE(stick.m_bTracking);
    EXPECT_EQ(pad.GetPressure(42), 0.0f);
}

TEST_F(TouchTest, SurfaceGoalFollowsTheStrongestMovement)
{
    std::unique_ptr<CPaddleManager> pManager = std::make_unique<CPaddleManager>();
    pManager->CreatePeripheral(CDevice::e_Type_Mouse, 1);
    ASSERT_TRUE(pManager->SetLink(0, 4, e_Movement_Taps, CDevice::e_Type_Surface));
    pManager->SetPlayerPaddle(0, 0, 0);
    // Linking a goal to the surface type created the surface, just as a key link creates a
    // keyboard.
    EXPECT_EQ(CSurface::GetCount(), 1);
    pManager->Update(kFrame);
    EXPECT_EQ(pManager->GetState(0, 4), e_ButtonNone); // no movement in use
    m_backend.m_Mouse.aButtons[0] = 0x80;
    pManager->Update(kFrame);
    EXPECT_TRUE(pManager->IsJustPressed(0, 4));
    // Naming the link by its index must agree with the answer for the whole goal.
    EXPECT_TRUE(pManager->IsJustPressed(0, 4, 0));
    pManager->Update(kFrame);
    // The tap starts in one frame and is in progress in the next, which the goal shows as just
    // pressed and then held.
    EXPECT_EQ(pManager->GetState(0, 4), e_ButtonHeld);
}
