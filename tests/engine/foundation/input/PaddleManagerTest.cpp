/*
 * Tests the manager that turns device input into the states of numbered goals, and the pad and
 * button classes beneath it. A paddle holds goals, a goal holds links to device buttons, and a
 * player is bound to a paddle; Update polls the devices and moves the goals on by one frame, after
 * which the queries read them. Time comes from the step given to Update, so inhibit, retry and
 * vibration delays are counted in frames. Devices sit in fixed class-wide tables, and refusals are
 * checked by return value, count and recorded message.
 */
#include "KeyboardFakeInput.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/Pad.h"
#include "engine/foundation/input/PaddleManager.h"

#include <gtest/gtest.h>

#include <memory>

using namespace inputtest;

namespace
{
// Three of these frames make 0.099 s, just short of the 0.1 s inhibit, and the fourth passes it.
// The loops of four updates and the repress test depend on that.
constexpr float kFrame = 0.033f;
constexpr int kScanA = 0x1E; // key 29
constexpr int kScanS = 0x1F; // key 30

class PaddleManagerTest : public ::testing::Test
{
protected:
    // Paddle 0 links goal 5 to keys 29 and 30; player 0 uses it.
    void BindKeys()
    {
        // An ASSERT in a helper leaves the helper alone, not the test that called it.
        ASSERT_TRUE(m_pManager->SetLinkKeyboard(0, 5, 29));
        ASSERT_TRUE(m_pManager->SetLinkKeyboard(0, 5, 30));
        m_pManager->SetPlayerPaddle(0, 0, 0);
        Settle();
    }
    // A freshly linked button is inhibited for its first 0.1 s.
    void Settle()
    {
        // Four frames are 0.132 s, enough to use up the inhibit with no key down, so the next
        // press is seen at once.
        for (int i = 0; i < 4; ++i)
            m_pManager->Update(kFrame);
    }
    // Runs one frame and returns the state of goal 5 for player 0. Each call spends a frame, so it
    // matters even where the result is ignored.
    int Step()
    {
        m_pManager->Update(kFrame);
        return m_pManager->GetState(0, 5);
    }

    CFakeInputScope m_input;
    CFakeInputBackend& m_backend = m_input.m_backend;
    CMessageRecorder m_messages;
    // Declared last and so destroyed first: the manager destroys its devices while the fake
    // backend and the recorder still exist.
    std::unique_ptr<CPaddleManager> m_pManager = std::make_unique<CPaddleManager>();
};
} // namespace

TEST_F(PaddleManagerTest, OneFramePressGivesPressedReleasedThenReleasedAndInhibitsARepress)
{
    BindKeys();
    // Two links to keyboard keys share one keyboard, which the first link created on demand.
    EXPECT_EQ(CKeyboardZozUre::GetCount(), 1);
    m_backend.Key(kScanA, true);
    EXPECT_EQ(Step(), e_ButtonJustPressed);
    EXPECT_TRUE(m_pManager->IsJustPressed(0, 5));
    // A key gives 1000 at the device, which the goal scales to the range 0..1.
    EXPECT_FLOAT_EQ(m_pManager->GetPressure(0, 5), 1.0f);
    m_backend.Key(kScanA, false);
    EXPECT_EQ(Step(), e_ButtonJustReleased);
    EXPECT_TRUE(m_pManager->IsJustReleased(0, 5));
    EXPECT_EQ(Step(), e_ButtonReleased);
    // Pressed again within 0.1 s of the release: stays released until the inhibit has run out.
    m_backend.Key(kScanA, true);
    EXPECT_EQ(Step(), e_ButtonReleased); // 0.033 of the 0.1 s spent
    EXPECT_EQ(Step(), e_ButtonReleased); // 0.066
    EXPECT_EQ(Step(), e_ButtonReleased); // 0.099
    // The inhibit is now past at 0.132 s. The key was held throughout, and it is reported as a
    // fresh press instead of being lost.
    EXPECT_EQ(Step(), e_ButtonJustPressed);
    EXPECT_EQ(Step(), e_ButtonHeld);
    EXPECT_TRUE(m_pManager->IsPressed(0, 5));
}

TEST_F(PaddleManagerTest, TwoKeysOnOneGoalGiveTheStrongerState)
{
    BindKeys();
    m_backend.Key(kScanA, true);
    // The first of these frames gives just pressed and the second gives held; the states are not
    // checked here.
    Step();
    Step(); // key 29 held
    m_backend.Key(kScanS, true);
    EXPECT_EQ(Step(), e_ButtonHeld); // held beats pressed this frame
    m_backend.Key(kScanA, false);
    m_backend.Key(kScanS, false);
    // Both keys went up in the same frame, so no link is left to keep the goal held.
    EXPECT_EQ(Step(), e_ButtonJustReleased);
    // A goal in its just-released frame still counts as busy.
    EXPECT_EQ(m_pManager->GetPlayer(0)->m_nBusyGoals, 1);
}

TEST_F(PaddleManagerTest, QueriesOfMissingGoalsAndBadPlayers)
{
    BindKeys();
    EXPECT_FALSE(m_pManager->IsPressed(-1, 5));
    // A negative player is answered without a message. The empty list also shows that the binding
    // itself reported nothing.
    EXPECT_TRUE(m_messages.m_texts.empty());
    EXPECT_EQ(m_pManager->GetState(0, 77), e_ButtonNone);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: GetState(,) - The goal is not found on the paddle used by player"));
    // With the third argument given, a missing goal has a different answer from the e_ButtonNone
    // above, so callers must compare with the right one.
    EXPECT_EQ(m_pManager->GetState(0, 77, 0), e_ButtonNoForcedState);
    EXPECT_EQ(m_pManager->GetPressure(0, 77), 0.0f);
    // Players beyond the table are reported and answer nothing, rather than read past it.
    EXPECT_EQ(m_pManager->GetState(9, 5), e_ButtonNone);
    EXPECT_EQ(m_pManager->GetState(-3, 5), e_ButtonNone);
    EXPECT_EQ(m_pManager->GetPressure(100, 5), 0.0f);
    m_pManager->ResetPlayer(50);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: ResetPlayer() - p_nPlayer<0 || p_nPlayer > m_nNumberOfPlayers"));
    m_pManager->SetPlayerPaddle(8, 0, 0);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetPlayerPaddle() - too many players"));
    m_pManager->SetPlayerPaddle(-1, 0, 0);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetPlayerPaddle() - negative nb of players"));
    // The refused bindings to players 8 and -1 must not change the count.
    EXPECT_EQ(m_pManager->GetNumberOfPlayers(), 1);
}

TEST_F(PaddleManagerTest, BindingPlayerTwoRaisesThePlayerCountAndLinksLaterButtonsAtOnce)
{
    BindKeys();
    // Player 1 shares paddle 0 with player 0; a paddle is not reserved for one player.
    m_pManager->SetPlayerPaddle(1, 0, 0);
    m_pManager->SetPlayerPaddle(2, 3, 0);
    // The count is the highest bound player plus one. Paddle 3 does not exist yet, which is
    // reported, but the binding to it is kept.
    EXPECT_EQ(m_pManager->GetNumberOfPlayers(), 3);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetPlayerPaddle() - psPad == NULL"));
    EXPECT_FALSE(m_pManager->HasGoal(2, 5));
    // A link made after the binding reaches the bound player at once.
    ASSERT_TRUE(m_pManager->SetLinkMouse(3, 9, 4));
    EXPECT_TRUE(m_pManager->HasGoal(2, 9));
    // The mouse link is new, so its inhibit has to run out before the press below can register.
    Settle();
    m_backend.m_Mouse.aButtons[0] = 0x80;
    m_pManager->Update(kFrame);
    EXPECT_TRUE(m_pManager->IsJustPressed(2, 9));
    // Starts at a value that is no player, so the 2 below can come from the call alone.
    int nPlayer = -1;
    EXPECT_TRUE(m_pManager->IsJustPressedByAnyPlayer(9, &nPlayer));
    EXPECT_EQ(nPlayer, 2);
    // Neither key linked to goal 5 is down. The player pointer may be left out.
    EXPECT_FALSE(m_pManager->IsJustPressedByAnyPlayer(5));
}

TEST_F(PaddleManagerTest, FixedTablesRefuseWithTheirMessages)
{
    // Creating a goal on an unknown paddle number creates the paddle too, so this loop fills the
    // paddle table and leaves one goal on each.
    for (int p = 0; p < CPaddleManager::e_MaxPad; ++p)
        ASSERT_NE(m_pManager->CreateGoal(p, 1), nullptr);
    EXPECT_EQ(m_pManager->CreateGoal(99, 1), nullptr);
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: CreateGoal() - m_nNumberOfPaddles >= e_MaxPad"));
    EXPECT_FALSE(m_pManager->SetLinkKeyboard(99, 1, 0));
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetLink() - Too much Paddle."));
    EXPECT_EQ(m_pManager->GetPaddleCount(), CPaddleManager::e_MaxPad);

    // Starts at 1 because paddle 0 already holds goal 1 from the loop above.
    for (int g = 1; g < CPaddleManager::e_Goal_MaxNumber; ++g)
        ASSERT_NE(m_pManager->CreateGoal(0, 1000 + g), nullptr);
    // A link to an unknown goal has to create it first, so the full goal table refuses the link.
    EXPECT_FALSE(m_pManager->SetLinkKeyboard(0, 5000, 0));
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetLink() - psPad->m_nNumberOfTasks >= e_Goal_MaxNumber."));
    EXPECT_EQ(m_pManager->FindPaddle(0)->m_nNumberOfTasks, CPaddleManager::e_Goal_MaxNumber);

    // Uses goal 1 of paddle 1, which has no links yet, so the limit is reached by these distinct
    // buttons alone.
    for (int b = 0; b < CPaddleManager::e_MaxButton_For_One_Goal; ++b)
        ASSERT_TRUE(m_pManager->SetLinkKeyboard(1, 1, b));
    EXPECT_FALSE(m_pManager->SetLinkKeyboard(1, 1, 20));
    EXPECT_TRUE(m_messages.Saw("CPaddleManager :: SetLink() - nButtonNumber >= e_MaxButton_For_One_Goal."));
    // The same button twice is reported and linked again.
    EXPECT_TRUE(m_pManager->SetLinkKeyboard(2, 1, 7));
    // The message is a warning: the call still returns true and a second link is made.
    EXPECT_TRUE(m_pManager->SetLinkKeyboard(2, 1, 7));
    EXPECT_TRUE(m_messages.Saw("This paddle also get a Button linked to this Goal."));
}

TEST_F(PaddleManagerTest, DeviceClassesRefuseBeyondTheirTablesAndDieWithTheManager)
{
    // The number is the total wanted, not how many to add. The four calls give 8 + 4 + 4 + 4 = 20
    // devices.
    m_pManager->CreatePeripheral(CDevice::e_Type_Mouse, 8);
    m_pManager->CreatePeripheral(CDevice::e_Type_Keyboard, 4);
    m_pManager->CreatePeripheral(CDevice::e_Type_Pad, 4);
    m_pManager->CreatePeripheral(CDevice::e_Type_Surface, 4);
    EXPECT_EQ(m_pManager->GetDeviceCount(), 20);
    // The class tables refuse beyond their size: no more keyboards than 4.
    m_pManager->CreatePeripheral(CDevice::e_Type_Keyboard, 6);
    // Four keyboards are held and six were wanted. The refused ones must not be counted by the
    // manager.
    EXPECT_EQ(m_pManager->GetDeviceCount(), 20);
    EXPECT_TRUE(m_messages.Saw("CKeyboardZozUre :: Create()"));
    m_pManager->CreatePeripheral(CDevice::e_Type_Cyberbike, 3);
    EXPECT_TRUE(m_messages.Saw("CCyberbikePaddle :: CCyberbikePaddle() - Too many instance"));
    // Three were asked for and one was kept, so the total goes from 20 to 21.
    EXPECT_EQ(m_pManager->GetDeviceCount(), 21);
    m_pManager->CreatePeripheral(7, 1);
    EXPECT_TRUE(m_messages.Saw("A device get a type not referenced in Cdevice enum EType"));
    // Every class full (22 devices, below the manager's 32), then destroyed with the manager.
    m_pManager.reset();
    // The old manager was reset first, so its devices had left the class-wide tables before this
    // one asks for the same numbers.
    m_pManager = std::make_unique<CPaddleManager>();
    m_pManager->CreatePeripheral(CDevice::e_Type_Mouse, 8);
    m_pManager->CreatePeripheral(CDevice::e_Type_Keyboard, 4);
    m_pManager->CreatePeripheral(CDevice::e_Type_Pad, 4);
    m_pManager->CreatePeripheral(CDevice::e_Type_Surface, 4);
    m_pManager->CreatePeripheral(CDevice::e_Type_VirtualPadOnSurface, 1);
    m_pManager->CreatePeripheral(CDevice::e_Type_Cyberbike, 1);
    EXPECT_EQ(m_pManager->GetDeviceCount(), 22);
    m_messages.m_texts.clear();
    m_pManager->CreatePeripheral(CDevice::e_Type_Mouse, 8); // already held: nothing to make
    EXPECT_TRUE(m_messages.m_texts.empty());
    m_pManager.reset();
    // The manager owns the devices it created: destroying it empties the class tables and gives
    // back the input system references.
    EXPECT_EQ(CMouseZozUre::GetCount(), 0);
    EXPECT_EQ(CKeyboardZozUre::GetCount(), 0);
    EXPECT_EQ(CPCPaddle::GetCount(), 0);
    EXPECT_EQ(InputSystemRefCountPC(), 0);
}

TEST_F(PaddleManagerTest, AllOffSwitchAndMinimumPushPressure)
{
    ASSERT_TRUE(m_pManager->SetLinkPad(0, 2, 40)); // right trigger
    m_pManager->SetPlayerPaddle(0, 0, 0);
    m_backend.m_abPadConnected[0] = true;
    m_backend.m_aPads[0].nRightTrigger = 255;
    m_backend.m_aPads[0].nPacket = 1;
    // The threshold is in the goal's scaled range, where a full trigger gives 1.0.
    m_pManager->SetMinPressureForPush(0, 2, 0.5f);
    // The trigger is down from the start, so the press appears in the fourth update, at 0.132 s,
    // when the inhibit has run out.
    for (int i = 0; i < 4; ++i)
        m_pManager->Update(kFrame);
    EXPECT_TRUE(m_pManager->IsJustPressed(0, 2));
    EXPECT_NEAR(m_pManager->GetPressure(0, 2), 1.0f, 1e-3);
    m_pManager->SetAllOff(true);
    // The switch affects pressure queries at once, while the button state follows at the next
    // Update.
    EXPECT_EQ(m_pManager->GetPressure(0, 2), 0.0f);
    m_pManager->Update(kFrame);
    EXPECT_TRUE(m_pManager->IsJustReleased(0, 2));
    m_pManager->SetAllOff(false);

    // A push threshold above the trigger's pressure keeps it released.
    m_pManager->SetMinPressureForPush(0, 2, 1.01f);
    EXPECT_TRUE(m_messages.Saw("CPaddleButton :: SetMinPressureForPush()"));
    // Six frames are 0.198 s, longer than the inhibit, so the released state comes from the
    // threshold. The reported value 1.01 was stored all the same.
    for (int i = 0; i < 6; ++i)
        m_pManager->Update(kFrame);
    EXPECT_EQ(m_pManager->GetState(0, 2), e_ButtonReleased);
}

TEST_F(PaddleManagerTest, PadDecodesButtonsSticksAndTriggersWithTheDeadZone)
{
    CPCPaddle* pPad = CPCPaddle::Create();
    ASSERT_NE(pPad, nullptr);
    // A reference into the backend, so later writes to s are what the next Update reads.
    SPadStatePC& s = m_backend.m_aPads[0];
    m_backend.m_abPadConnected[0] = true;
    s.nPacket = 7;
    s.nButtons = e_PadA | e_PadStart | e_PadDpadLeft | e_PadDpadDown;
    s.nThumbLX = 16384;  // 0.5 right
    s.nThumbLY = -32768; // full down
    // Without the dead zone this would read about 92 of 1000, far outside the tolerance used
    // below.
    s.nThumbRX = 3000;   // inside the dead zone
    s.nLeftTrigger = 255;
    pPad->Update(kFrame);
    EXPECT_TRUE(pPad->IsReady());
    struct SCase
    {
        int n;
        float fPressure;
    };
    // Half deflection reads 500, so the dead zone cuts small values without rescaling the rest. A
    // stick direction has its own number, and the opposite one stays at 0.
    const SCase cases[] = {{0, 1000}, {1, 0}, {7, 1000}, {20, 0}, {32, 1000}, {33, 0}, {35, 1000},
                           {36, 0}, {37, 500}, {38, 0}, {39, 1000}, {40, 0}, {41, 1000}, {42, 0}, {43, 0},
                           {46, 0}, {-1, 0}};
    for (const SCase& c : cases)
        EXPECT_NEAR(pPad->GetPressure(c.n), c.fPressure, 0.5f) << c.n;
    // The same packet number is not decoded again.
    s.nButtons = 0;
    pPad->Update(kFrame);
    // The button is already up in the backend, but with the packet number still 7 the earlier
    // decoded values stand.
    EXPECT_EQ(pPad->GetPressure(0), 1000.0f);
    delete pPad;
}

TEST_F(PaddleManagerTest, UnpluggedPadKeepsItsValuesAndRetriesEveryTwoSeconds)
{
    CPCPaddle* pPad = CPCPaddle::Create();
    m_backend.m_abPadConnected[0] = true;
    m_backend.m_aPads[0].nPacket = 1;
    m_backend.m_aPads[0].nButtons = e_PadB;
    pPad->Update(0.5f);
    m_backend.m_abPadConnected[0] = false;
    pPad->Update(0.5f); // fails: disconnected
    EXPECT_FALSE(pPad->IsReady());
    EXPECT_EQ(pPad->GetPressure(1), 1000.0f);
    // Taken after the failed read, so the counts below measure the retries alone.
    const int readsAtLoss = m_backend.m_anPadReads[0];
    for (int i = 0; i < 3; ++i)
        pPad->Update(0.5f); // 1.5 s since the failure
    EXPECT_EQ(m_backend.m_anPadReads[0], readsAtLoss);
    pPad->Update(0.5f); // 2 s
    // The fourth half second completes the 2 s and allows exactly one read, which fails again
    // because the pad is still unplugged.
    EXPECT_EQ(m_backend.m_anPadReads[0], readsAtLoss + 1);
    m_backend.m_abPadConnected[0] = true;
    // A new packet number is needed, or the released button would not be decoded.
    m_backend.m_aPads[0].nPacket = 2;
    m_backend.m_aPads[0].nButtons = 0;
    // The failed retry started a new wait, so four more updates of 0.5 s pass before the pad is
    // read again.
    for (int i = 0; i < 4; ++i)
        pPad->Update(0.5f);
    EXPECT_TRUE(pPad->IsReady());
    EXPECT_EQ(pPad->GetPressure(1), 0.0f);
    delete pPad;
}

TEST_F(PaddleManagerTest, VibrationHoldsThenFadesThenStopsOnce)
{
    CPCPaddle* pPad = CPCPaddle::Create();
    // Right motor at full, left at half, 1 s of hold and then 1 s of fade.
    pPad->Vibrate(1.0f, 0.5f, 1.0f, 1.0f);
    // Covers 2.5 s, half a second more than hold and fade together, to show that nothing is sent
    // after the stop.
    for (int i = 0; i < 25; ++i)
        pPad->Update(0.1f);
    const auto& v = m_backend.m_vibrations;
    // Guards the indexes up to 19 used below.
    ASSERT_GE(v.size(), 20u);
    // Hold: 10 updates at full speed (right 65535, left 32767).
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(v[i].nRight, 65535) << i;
        EXPECT_EQ(v[i].nLeft, 32767) << i;
    }
    // Fade: falling linearly.
    for (size_t i = 11; i < 20; ++i)
        EXPECT_LT(v[i].nRight, v[i - 1].nRight) << i;
    // One fade step is about 6550, so a tolerance of 700 ties the half-way speed to this very
    // update.
    EXPECT_NEAR(v[15].nRight, 65535 / 2, 700);
    // Then one stop and nothing more.
    EXPECT_EQ(v.back().nRight, 0);
    EXPECT_EQ(v.back().nLeft, 0);
    // Counts the entries with both motors at 0. A stop sent again in the remaining updates would
    // raise the count above 1.
    int stops = 0;
    for (const auto& e : v)
        stops += e.nRight == 0 && e.nLeft == 0;
    EXPECT_EQ(stops, 1);
    delete pPad;
}

TEST_F(PaddleManagerTest, PadTableRefusesTheFifthPad)
{
    CPCPaddle* pads[kMaxPads];
    for (auto& p : pads)
        ASSERT_NE(p = CPCPaddle::Create(), nullptr);
    EXPECT_EQ(CPCPaddle::Create(), nullptr);
    EXPECT_TRUE(m_messages.Saw("CPCPaddle :: Create() - too many pads"));
    // A destroyed pad frees its slot for the next one.
    pads[1]->DestroyAll();
    CPCPaddle* pAgain = CPCPaddle::Create();
    ASSERT_NE(pAgain, nullptr);
    // The new pad takes the freed index 1, since the other three are still in use.
    EXPECT_EQ(pAgain->m_nUserIndex, 1);
    CPCPaddle::DestroyAllPads();
    EXPECT_EQ(CPCPaddle::GetCount(), 0);
}

TEST(PaddleButton, ChecksAreReportedAndValuesStored)
{
    CMessageRecorder messages;
    CPaddleButton button;
    // A quarter of the default maximum of 1000.
    button.m_sData.m_fFixedPressure = 250.0f;
    EXPECT_FLOAT_EQ(button.GetPressureBetween(0.0f, 1.0f), 0.25f);
    // The share is mapped onto the range given: -1 + 0.25 x 2 = -0.5.
    EXPECT_FLOAT_EQ(button.GetPressureBetween(-1.0f, 1.0f), -0.5f);
    button.GetPressureBetween(1.0f, 0.0f);
    EXPECT_TRUE(messages.Saw("CPaddleButton :: GetPressureBetween() - p_fMin > p_fMax"));
    button.SetMaxPressure(-2.0f);
    EXPECT_TRUE(messages.Saw("CPaddleButton :: SetMaxPressure() - p_fPressureMax < 0.0f"));
    // As with the other checks here, the bad value is reported and kept, so later code has to cope
    // with it.
    EXPECT_EQ(button.m_sData.m_fPressureMax, -2.0f);
    EXPECT_FLOAT_EQ(button.GetPressureBetween(0.0f, 1.0f), 0.0f); // no division by a non-positive maximum
    button.DecreaseInhibit(-1.0f);
    EXPECT_TRUE(messages.Saw("CPaddleButton :: DecreaseInhibit() - p_fAmount < 0.0f"));
    // A new button starts with 0.1 s of inhibit, and taking away -1 adds to it: 0.1 + 1 = 1.1.
    EXPECT_FLOAT_EQ(button.m_sData.m_fInhibitRemaining, 1.1f);
    // Movements belong to surface devices; a button not linked to one has none to return.
    EXPECT_EQ(button.GetMovement(), nullptr);
    EXPECT_TRUE(messages.Saw("CPaddleButton :: GetMovement() - CDevice::IsSurfaceTypeDevice"));
}
