/*
 * Drives the keyboard, mouse and cursor classes through a fake input backend and checks what they
 * report after an Update. A test sets raw device state in the backend, calls Update, which copies
 * that state into the device, and then reads keys, pressures or cursor positions back. Devices
 * live in class-wide tables and hold references on a shared input system, so they must be
 * destroyed between tests. Refused or out-of-range calls are checked through the text they send to
 * the message recorder.
 */
#include "KeyboardFakeInput.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"

#include <gtest/gtest.h>

#include <memory>

using namespace inputtest;

namespace
{
// TearDown runs before the members are destroyed, so the devices go while the fake backend still
// exists. m_backend refers into m_input and must stay declared after it.
class KeyboardMouseTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CKeyboardZozUre::DestroyAllKeyboards();
        CMouseZozUre::DestroyAllMice();
    }
    CFakeInputScope m_input;
    CFakeInputBackend& m_backend = m_input.m_backend;
    CMessageRecorder m_messages;
};
} // namespace

TEST(KeyNumbers, FollowTheDefinedScanCodesInOrder)
{
    struct SCase
    {
        int nScanCode, nKey;
    };
    // Undefined scan codes take no number: 0x53 is key 82 and 0x56 is key 83, because 0x54 and
    // 0x55 between them are skipped. The last two rows lie just outside the range of a byte and
    // must give kKeyNone instead of reading past a table.
    const SCase cases[] = {{0x01, 0}, {0x1C, 27}, {0x39, 56}, {0x53, 82}, {0x56, 83}, {0x58, 85},
                           {0xC8, 120}, {0xD0, 125}, {0xED, 143}, {0x54, kKeyNone}, {0x00, kKeyNone},
                           {0xFF, kKeyNone}, {-1, kKeyNone}, {256, kKeyNone}};
    for (const SCase& c : cases)
        EXPECT_EQ(KeyOfScanCode(c.nScanCode), c.nKey) << std::hex << c.nScanCode;
    // The round trip shows that the two mappings are inverse for the real keys, so no two key
    // numbers share a scan code.
    for (int k = 0; k < kKeyNone; ++k)
        EXPECT_EQ(KeyOfScanCode(ScanCodeOfKey(k)), k);
}

TEST_F(KeyboardMouseTest, KeyHeldTwoFramesIsPressedThisFrameInTheFirstOnly)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    ASSERT_NE(pKeyboard, nullptr);
    EXPECT_TRUE(pKeyboard->IsReady());
    m_backend.Key(0x1E, true); // key 29
    pKeyboard->Update(0.033f);
    EXPECT_TRUE(pKeyboard->IsDown(29));
    EXPECT_TRUE(pKeyboard->WasPressed(29));
    EXPECT_EQ(pKeyboard->GetPressure(29), 1000.0f);
    // The backend still has the key down. This second Update moves the first frame's state to
    // m_aPrevious, and a key that was already down there no longer counts as pressed this frame.
    pKeyboard->Update(0.033f);
    EXPECT_TRUE(pKeyboard->IsDown(29));
    EXPECT_FALSE(pKeyboard->WasPressed(29));
    EXPECT_EQ(pKeyboard->m_aPrevious[29], 1);
    m_backend.Key(0x1E, false);
    pKeyboard->Update(0.033f);
    EXPECT_FALSE(pKeyboard->IsDown(29));
    EXPECT_EQ(pKeyboard->GetPressure(29), 0.0f);
}

TEST_F(KeyboardMouseTest, UndefinedScanCodeNeverPressesAKey)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    // Both codes map to kKeyNone, so holding them must not set an entry of the key table.
    m_backend.Key(0x54, true);
    m_backend.Key(0xFF, true);
    pKeyboard->Update(0.033f);
    for (int k = 0; k < kKeyCount; ++k)
        EXPECT_EQ(pKeyboard->m_aCurrent[k], 0) << k;
    EXPECT_EQ(pKeyboard->GetPressure(kKeyNone), 0.0f);
    // Numbers below and far above the table must answer 0 without being used as an index.
    EXPECT_EQ(pKeyboard->GetPressure(-5), 0.0f);
    EXPECT_EQ(pKeyboard->GetPressure(1000), 0.0f);
}

TEST_F(KeyboardMouseTest, FailedReadClearsKeysAndAcquiresAgainNextFrame)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    m_backend.Key(0x01, true);
    pKeyboard->Update(0.033f);
    ASSERT_TRUE(pKeyboard->IsDown(0));
    // The key stays down in the backend, so a key that now reads as up comes from the failed read
    // clearing the state.
    m_backend.m_eKeyboardResult = e_InputLost;
    pKeyboard->Update(0.033f);
    EXPECT_FALSE(pKeyboard->IsDown(0));
    EXPECT_FALSE(pKeyboard->IsReady());
    m_backend.m_eKeyboardResult = e_InputOk;
    pKeyboard->Update(0.033f);
    EXPECT_TRUE(pKeyboard->IsReady());
    // The failed frame left the key up in the stored state, so a key held throughout counts as
    // newly pressed once reading works again.
    EXPECT_TRUE(pKeyboard->WasPressed(0));
}

TEST_F(KeyboardMouseTest, ShiftStateMovesCurrentToPreviousWithoutPolling)
{
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    m_backend.Key(0x01, true);
    pKeyboard->Update(0.033f);
    // The current state becomes the previous one and is cleared. The backend still holds the key
    // down, so polling here would have made IsDown true.
    pKeyboard->ShiftState();
    EXPECT_FALSE(pKeyboard->IsDown(0));
    EXPECT_FALSE(pKeyboard->WasPressed(0));
    EXPECT_EQ(pKeyboard->m_aPrevious[0], 1);
}

TEST_F(KeyboardMouseTest, TablesRefuseTheFifthKeyboardAndTheNinthMouse)
{
    for (int i = 0; i < kMaxKeyboards; ++i)
    {
        CKeyboardZozUre* p = CKeyboardZozUre::Create();
        ASSERT_NE(p, nullptr);
        // Instance numbers follow the order of creation, starting at 0.
        EXPECT_EQ(p->GetInstanceNumber(), i);
    }
    EXPECT_EQ(CKeyboardZozUre::Create(), nullptr);
    EXPECT_TRUE(m_messages.Saw("CKeyboardZozUre :: Create()"));
    // Mice have a table of their own, so a full keyboard table does not stop them.
    for (int i = 0; i < kMaxMice; ++i)
        ASSERT_NE(CMouseZozUre::Create(), nullptr);
    EXPECT_EQ(CMouseZozUre::Create(), nullptr);
    EXPECT_TRUE(m_messages.Saw("CMouseZozUre :: Create()"));
    EXPECT_EQ(CKeyboardZozUre::GetCount(), kMaxKeyboards);
    EXPECT_EQ(CMouseZozUre::GetCount(), kMaxMice);
    // Each device in the tables holds one reference, 4 + 8 = 12 here, and the refused Create calls
    // have added none.
    EXPECT_EQ(InputSystemRefCountPC(), kMaxKeyboards + kMaxMice);
    // Made directly rather than through Create: reported and left out of the table.
    {
        CKeyboardPCZozUre direct;
        EXPECT_EQ(direct.GetInstanceNumber(), -1);
        EXPECT_EQ(CKeyboardZozUre::GetCount(), kMaxKeyboards);
    }
    // The direct keyboard has been destroyed by now, and its destructor must not take a table
    // entry away either.
    EXPECT_EQ(CKeyboardZozUre::GetCount(), kMaxKeyboards);
}

TEST_F(KeyboardMouseTest, LastDeviceReleasesTheInputSystem)
{
    CKeyboardZozUre::Create();
    CMouseZozUre::Create();
    EXPECT_EQ(InputSystemRefCountPC(), 2);
    // This drops the keyboard's reference while the mouse still holds one, which keeps the system
    // up. The order of the two destroy calls does not matter to the count.
    CKeyboardZozUre::DestroyAllKeyboards();
    EXPECT_TRUE(InputSystemIsReadyPC());
    CMouseZozUre::DestroyAllMice();
    EXPECT_FALSE(InputSystemIsReadyPC());
    // Devices made without the system stay not ready and read nothing.
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    // The key is down in the backend, so a pressure of 0 shows that the update read nothing.
    m_backend.Key(0x01, true);
    pKeyboard->Update(0.033f);
    EXPECT_FALSE(pKeyboard->IsReady());
    EXPECT_EQ(pKeyboard->GetPressure(0), 0.0f);
}

TEST_F(KeyboardMouseTest, MouseMotionIsScaledBySensitivityBeforeTheSystemCursorReplacesIt)
{
    auto* pMouse = static_cast<CMousePCZozUre*>(CMouseZozUre::Create());
    ASSERT_NE(pMouse, nullptr);
    EXPECT_TRUE(m_backend.m_bExclusive);
    pMouse->m_Cursor.SetSensibility(2.0f);
    m_backend.m_Mouse.nMoveX = 5;
    pMouse->Update(0.033f);
    // The cursor starts at x = 320, and a motion of 5 at sensitivity 2 moves it by 10.
    EXPECT_FLOAT_EQ(pMouse->m_Cursor.m_fX, 330.0f);
    // The reported motion and the axis stay raw; sensitivity is applied to the cursor and the
    // pressure.
    EXPECT_FLOAT_EQ(pMouse->GetMoveX(), 5.0f);
    EXPECT_FLOAT_EQ(pMouse->m_fAxisRight, 5.0f);
    // Right motion as a pressure: amount x 1000 / 65535 x sensitivity.
    EXPECT_FLOAT_EQ(pMouse->GetPressure(3), 5.0f * 1000.0f / 65535.0f * 2.0f);
    EXPECT_EQ(pMouse->GetPressure(2), 0.0f);

    // With a window the system cursor, mapped from the client area to 640 x 480, wins.
    m_backend.m_bHasWindow = true;
    m_backend.m_nCursorX = 640;
    m_backend.m_nCursorY = 240;
    m_backend.m_Mouse.nMoveX = 5;
    pMouse->Update(0.033f);
    // The fake client area works out as 1280 x 960: 640 x 640 / 1280 = 320, and 240 x 480 / 960 =
    // 120.
    EXPECT_FLOAT_EQ(pMouse->m_Cursor.m_fX, 320.0f);
    EXPECT_FLOAT_EQ(pMouse->m_Cursor.m_fY, 120.0f);
    // The motion is applied first, 330 + 10 = 340, and is then overwritten by the system cursor.
    // The replaced value remains as the previous x, which reveals the order of the two steps.
    EXPECT_FLOAT_EQ(pMouse->m_Cursor.m_fPrevX, 340.0f);

    // Exclusive and active: a system cursor outside the client area is put back inside it.
    m_backend.m_nCursorX = 5000;
    pMouse->Update(0.033f);
    // The last column of a client area 1280 wide is 1279. The update before this one had the
    // cursor inside and moved nothing, hence a single warp.
    EXPECT_EQ(m_backend.m_nCursorX, 1279);
    EXPECT_EQ(m_backend.m_nWarps, 1);
}

TEST_F(KeyboardMouseTest, MouseButtonsAndWheelFollowTheNumbering)
{
    CMouseZozUre* pMouse = CMouseZozUre::Create();
    // The high bit of the byte marks a button as down. Two buttons and a wheel step are set
    // together, so the zero rows also check that they do not spill into neighbouring numbers.
    m_backend.m_Mouse.aButtons[0] = 0x80;
    m_backend.m_Mouse.aButtons[4] = 0x80;
    m_backend.m_Mouse.nWheel = -120;
    pMouse->Update(0.033f);
    struct SCase
    {
        int n;
        float fPressure;
    };
    const SCase cases[] = {{4, 1000}, {5, 0}, {6, 0}, {7, 1000}, {8, 0}, {9, 1000},
                           {10, 1000}, {14, 1000}, {15, 0}, {17, 0}, {18, 0}, {-1, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(pMouse->GetPressure(c.n), c.fPressure) << c.n;
}

TEST_F(KeyboardMouseTest, LostMouseIsNotReadyForThatFrame)
{
    auto* pMouse = static_cast<CMousePCZozUre*>(CMouseZozUre::Create());
    m_backend.m_eMouseResult = e_InputLost;
    m_backend.m_Mouse.nMoveX = 50;
    m_backend.m_Mouse.aButtons[0] = 0x80;
    pMouse->Update(0.033f);
    EXPECT_FALSE(pMouse->IsReady());
    EXPECT_EQ(pMouse->GetPressure(4), 0.0f);
    // The motion of 50 waiting in the backend is dropped along with the button, and the cursor
    // keeps its starting x.
    EXPECT_FLOAT_EQ(pMouse->m_Cursor.m_fX, 320.0f);
    EXPECT_GE(m_backend.m_nUnacquires, 1);
    // One more Update must be enough to recover, without the test setting m_eMouseResult back.
    pMouse->Update(0.033f);
    EXPECT_TRUE(pMouse->IsReady());
}

TEST_F(KeyboardMouseTest, SensitivityOutOfRangeIsReportedAndStored)
{
    CCursor cursor;
    cursor.SetSensibility(20.0f);
    EXPECT_TRUE(m_messages.Saw("CCursor :: SetSensibility() - p_fSensibility < MIN_SENS_MOUSE"));
    // The range check reports but does not clamp, so callers get the value they passed.
    EXPECT_EQ(cursor.m_fSensibility, 20.0f);
    // Emptied so that the next check sees messages from the second call alone.
    m_messages.m_texts.clear();
    cursor.SetSensibility(5.0f);
    EXPECT_TRUE(m_messages.m_texts.empty());
    // Unlike the sensitivity, positions are clamped, to 0..640 and 0..480 with both ends included:
    // -3 becomes 0 and 9999 becomes 480.
    cursor.SetX(-3.0f);
    cursor.SetY(9999.0f);
    EXPECT_EQ(cursor.m_fX, 0.0f);
    EXPECT_EQ(cursor.m_fY, 480.0f);
    // SetX keeps the old value before writing the new one, so the previous x is the starting 320.
    EXPECT_EQ(cursor.m_fPrevX, 320.0f);
}
