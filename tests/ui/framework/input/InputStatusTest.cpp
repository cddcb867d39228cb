// The menus' input status: edge states of the mouse's buttons, its moves, a pad's virtual pointer and its
// acceleration, and the conversion of virtual positions into the design space.
#include "ui/framework/input/InputStatus.h"

#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "ui/framework/drawing/DrawInterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A mouse whose button pressures and cursor the test sets.
class CInputStatusMouse final : public CMouseZozUre
{
public:
    void Update(float) override {}
    float GetPressure(int nButton) override { return nButton >= 0 && nButton < 20 ? m_afPressure[nButton] : 0.0f; }
    float m_afPressure[20] = {};
};

class InputStatusTest : public ::testing::Test
{
protected:
    CInputStatusMouse m_mouse;
    CEIHM_InputStatus m_status{1920.0f, 1080.0f, 1.0f};
};

TEST_F(InputStatusTest, AMousePressAlwaysPassesThroughHeld)
{
    ASSERT_EQ(CMouseZozUre::Get(0), &m_mouse);
    struct SCase
    {
        std::vector<float> values; // the first button's value, frame by frame
        std::vector<int32_t> states;
    };
    const SCase cases[] = {
        {{1000, 0, 0, 0, 0}, {1, 2, 3, 0, 0}},     // down for one frame
        {{500, 500, 500, 0}, {1, 2, 3, 0}},        // 500 is down from none and up from held
        {{499, 1000, 1000, 501, 0}, {0, 1, 2, 2, 3}},
    };
    for (const SCase& c : cases)
    {
        std::vector<int32_t> states;
        for (const float v : c.values)
        {
            m_mouse.m_afPressure[CEIHM_InputStatus::kMouseCodes[0]] = v;
            m_status.Update(0.02f);
            states.push_back(m_status.GetMouse().aeButtons[0]);
        }
        EXPECT_EQ(states, c.states);
        m_mouse.m_afPressure[CEIHM_InputStatus::kMouseCodes[0]] = 0.0f;
        for (int i = 0; i < 3; ++i)
            m_status.Update(0.02f);
    }
}

TEST_F(InputStatusTest, AMoveOfOneUnitOrLessIsNoMove)
{
    m_status.Update(0.02f); // the first position is no move
    EXPECT_FALSE(m_status.GetMouse().bMoved);
    m_mouse.m_Cursor.m_fX += 0.6f; // 0.94 units of the 1000-unit screen
    m_status.Update(0.02f);
    EXPECT_FALSE(m_status.GetMouse().bMoved);
    EXPECT_FALSE(m_status.IsPointerLastUsed());
    m_mouse.m_Cursor.m_fY += 0.5f; // 1.04 units
    m_status.Update(0.02f);
    EXPECT_TRUE(m_status.GetMouse().bMoved);
    EXPECT_TRUE(m_status.IsPointerLastUsed());
    m_status.Update(0.02f);
    EXPECT_FALSE(m_status.GetMouse().bMoved) << "a still mouse";
    m_status.SetPointerSuppressed(true);
    m_mouse.m_Cursor.m_fY += 10.0f;
    m_status.Update(0.02f);
    EXPECT_FALSE(m_status.GetMouse().bMoved) << "suppressed: moves are cleared at the end of every update";
}

// Pad 0 in pointer mode with its right goal held at full deflection: the pointer starts at a third of its
// speed and reaches full speed 0.55 s after the stick passed 0.9; it stops at the border.
TEST_F(InputStatusTest, APadPointerReachesFullSpeedAfterItsRamp)
{
    inputtest::CFakeInputScope input;
    CPaddleManager pads;
    constexpr int kRightScan = 0x4D;
    constexpr int32_t kRightGoal = 2; // menu button 3 (pointer right) reads goal 2
    ASSERT_TRUE(pads.SetLinkKeyboard(0, kRightGoal, KeyOfScanCode(kRightScan)));
    pads.SetPlayerPaddle(0, 0, 0);
    m_status.SetPadGoal(CEIHM_InputStatus::e_MenuButton_PointerRight, kRightGoal);
    m_status.SetDeviceMode(e_DeviceMode_Pointer, 0);
    constexpr float dt = 0.01f;
    for (int i = 0; i < 20; ++i)
        pads.Update(dt); // a freshly linked key is inhibited for 0.1 s
    input.m_backend.Key(kRightScan, true);
    // Full speed in virtual units per second across: 1650 x the design height the display gives / width.
    const float fFull = 1650.0f * CEIHM_DrawInterface::GetDisplayDesignHeight() / 1920.0f;
    std::vector<float> steps;
    for (int i = 0; i < 70; ++i)
    {
        const float x0 = m_status.GetPad(0)->fPointerX;
        pads.Update(dt);
        m_status.Update(dt);
        steps.push_back((m_status.GetPad(0)->fPointerX - x0) / dt);
    }
    // The first frame the key reads down starts the ramp.
    size_t nFirst = 0;
    while (nFirst < steps.size() && steps[nFirst] == 0.0f)
        ++nFirst;
    ASSERT_LT(nFirst + 60, steps.size());
    EXPECT_NEAR(steps[nFirst], fFull / 3.0f, 1.0f) << "a third of the speed at first";
    EXPECT_LT(steps[nFirst + 52], fFull - 1.0f) << "still ramping at 0.53 s";
    EXPECT_NEAR(steps[nFirst + 54], fFull, 1.0f) << "full speed at 0.55 s";
    for (int i = 0; i < 200; ++i)
    {
        pads.Update(dt);
        m_status.Update(dt);
    }
    EXPECT_FLOAT_EQ(m_status.GetPad(0)->fPointerX, 1000.0f) << "stopped at the border";
    input.m_backend.Key(kRightScan, false);
}

TEST_F(InputStatusTest, PointerPlacementsAndConversions)
{
    m_status.SetPointerPosition(6, 960.0f, 270.0f);
    EXPECT_FLOAT_EQ(m_status.GetPad(0)->fPointerX, 500.0f);
    EXPECT_FLOAT_EQ(m_status.GetPad(0)->fPointerY, 250.0f);
    for (const int32_t nDevice : {2, 5, 13, -1})
        m_status.SetPointerPosition(nDevice, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(m_status.GetPad(0)->fPointerX, 500.0f) << "device numbers outside 6-12 change nothing";
    m_status.SetPointerPosition(12, 1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(m_status.GetPad(6)->fPointerX, 1000.0f);

    // The conversion undoes the drawing transform, at any GUI scale.
    for (const float fScale : {1.0f, 0.7f})
    {
        ASSERT_TRUE(m_status.SetGuiScale(fScale));
        for (const int32_t nAlign : {0, 1, 2})
        {
            float sx = 0.0f, sy = 0.0f, dx = 0.0f, dy = 0.0f;
            CEIHM_DrawInterface::DesignToScreen(300.0f, 800.0f, nAlign, -1.0f, &sx, &sy);
            m_status.VirtualToDesign(sx * 1000.0f, sy * 1000.0f, nAlign, &dx, &dy);
            EXPECT_NEAR(dx, 300.0f, 0.05f) << fScale << " " << nAlign;
            EXPECT_NEAR(dy, 800.0f, 0.05f) << fScale << " " << nAlign;
        }
    }
    EXPECT_FALSE(m_status.SetGuiScale(0.0f));
    EXPECT_FALSE(m_status.SetGuiScale(-2.0f));
    EXPECT_FLOAT_EQ(m_status.GetGuiScale(), 0.7f) << "refused scales keep the last one";
}
} // namespace
