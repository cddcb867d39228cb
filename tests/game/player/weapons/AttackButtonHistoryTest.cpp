// The melee-attack input's history: taps and holds, the bounded event list, pending presses, press times
// from the combo timer's reset points, and the presses and releases read from the player's pad.
#include "game/player/weapons/AttackButtonHistory.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/player/character/PadGoals.h"
#include "tests/game/levels/DebugDrawFixture.h"

#include <gtest/gtest.h>

namespace
{
// Tests the input history against an engine clock that is set to 100 s and moved by hand, so each
// press lasts exactly as long as the test says. The clock belongs to the whole process, and
// TearDown therefore puts the former time back. Most tests add presses and releases directly; the
// last one with this fixture drives them through a fake keyboard and the pad manager.
class AttackButtonHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fClockBefore = GetEngineClockTime();
        SetEngineClockTime(100.0f);
    }
    void TearDown() override { SetEngineClockTime(m_fClockBefore); }
    // Real time does not enter here: events get the clock's value at the moment they are added,
    // and this is what separates them.
    static void Advance(float fSeconds) { SetEngineClockTime(GetEngineClockTime() + fSeconds); }

    float m_fClockBefore = 0.0f;
    CAttackButtonHistory m_History;
};

TEST_F(AttackButtonHistory, APressIsATapUpToTwoTenthsAndAHoldBeyond)
{
    // The limit itself belongs to the tap: 0.2 s is a tap and 0.21 s a hold. The last two rows
    // have no release, so their length runs up to the current time.
    const struct
    {
        float fHeld;
        bool bReleased;
        int32_t nType;
    } cases[] = {
        {0.2f, true, CAttackButtonHistory::e_PressTap},
        {0.21f, true, CAttackButtonHistory::e_PressHold},
        {0.1f, false, CAttackButtonHistory::e_PressTap},  // still held: counted up to now
        {0.3f, false, CAttackButtonHistory::e_PressHold},
    };
    for (const auto& c : cases)
    {
        m_History.Clear();
        m_History.AddEvent(CAttackButtonHistory::e_Press);
        Advance(c.fHeld);
        if (c.bReleased)
        {
            m_History.AddEvent(CAttackButtonHistory::e_Release);
            Advance(1.0f); // the release, not the clock, ends the press
        }
        EXPECT_EQ(m_History.GetPressType(0), c.nType) << c.fHeld << " " << c.bReleased;
    }
    // Asking for a press that does not exist is allowed and gives e_PressNone.
    EXPECT_EQ(m_History.GetPressType(1), CAttackButtonHistory::e_PressNone) << "no second press";
}

TEST_F(AttackButtonHistory, AReleaseFirstIsDroppedAndTheListKeeps256Events)
{
    m_History.AddEvent(CAttackButtonHistory::e_Release);
    EXPECT_EQ(m_History.GetEventCount(), 0) << "a release without a press is not kept";
    // With no events the last time lies far in the past, so the time since then comes out very
    // long.
    EXPECT_FLOAT_EQ(m_History.GetLastEventTime(), -10000.0f);

    // Even steps press and odd ones release. Steps 0 to 255 fill the list with 128 pairs, and step
    // 256 finds no room. The last kept event is step 255, at 100 + 2.55 s.
    for (int i = 0; i < 257; ++i)
    {
        m_History.AddEvent(i % 2 ? CAttackButtonHistory::e_Release : CAttackButtonHistory::e_Press);
        Advance(0.01f);
    }
    EXPECT_EQ(m_History.GetEventCount(), 256);
    EXPECT_EQ(m_History.GetPressCount(), 128) << "the 257th event (a press) was dropped";
    // The tolerance is wider than elsewhere because 255 small additions to a float near 100 gather
    // rounding errors.
    EXPECT_NEAR(m_History.GetLastEventTime(), 100.0f + 255 * 0.01f, 1e-3f);
}

TEST_F(AttackButtonHistory, ASinglePressIsPendingOnceOldOrFollowed)
{
    EXPECT_FALSE(m_History.HasPendingPress()) << "empty";
    m_History.AddEvent(CAttackButtonHistory::e_Press);
    Advance(0.1f);
    EXPECT_FALSE(m_History.HasPendingPress()) << "younger than 0.2 s";
    Advance(0.1f);
    EXPECT_TRUE(m_History.HasPendingPress()) << "0.2 s old";

    // Both events get the same time, so the press has no age at all here and is pending only
    // because a second event follows.
    m_History.Clear();
    m_History.AddEvent(CAttackButtonHistory::e_Press);
    m_History.AddEvent(CAttackButtonHistory::e_Release);
    EXPECT_TRUE(m_History.HasPendingPress()) << "a second event";
}

TEST_F(AttackButtonHistory, PressTimesCountFromTheLastResetPointBeforeThem)
{
    // The presses start at 0, 0.5 and 1.0 s, and with their releases they make events 0 to 5.
    for (int i = 0; i < 3; ++i)
    {
        m_History.AddEvent(CAttackButtonHistory::e_Press);
        Advance(0.1f);
        m_History.AddEvent(CAttackButtonHistory::e_Release);
        Advance(0.4f);
    }
    EXPECT_NEAR(m_History.GetPressTime(2), 1.0f, 1e-4f) << "from the first event";
    EXPECT_EQ(m_History.SetResetPoint(1), 2) << "press 1 is event 2";
    // Press 1 is the reset point itself and is still measured from the first event: 0.5 s. Press 2
    // comes after it and is measured from press 1: 1.0 - 0.5 = 0.5 s.
    EXPECT_NEAR(m_History.GetPressTime(1), 0.5f, 1e-4f) << "a reset point counts for the presses after it";
    EXPECT_NEAR(m_History.GetPressTime(2), 0.5f, 1e-4f);
    EXPECT_EQ(m_History.SetResetPoint(5), 3) << "no press 5: the number of presses";
    // A press that does not exist gets a hugely negative time, which cannot be mistaken for a real
    // one.
    EXPECT_FLOAT_EQ(m_History.GetPressTime(5), -1e10f);
    // Filled with other values first, to show that the call really writes zeros and still returns
    // true.
    SVec3 vPoint(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(m_History.GetPressPoint(0, &vPoint));
    EXPECT_FLOAT_EQ(vPoint.x, 0.0f) << "no weapon point without a tracked weapon";
}

TEST_F(AttackButtonHistory, TheUpdateRecordsThePadsPressesAndReleases)
{
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    constexpr int kKey = 0x1E;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, e_PadGoal_Attack, KeyOfScanCode(kKey)));
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(1.0f / 60.0f);
    // One frame of the game. The manager must read the key before the history updates, since the
    // history sees the pad only through the manager.
    auto frame = [&](bool bDown) {
        input.m_backend.Key(kKey, bDown);
        manager.Update(1.0f / 60.0f);
        Advance(1.0f / 60.0f);
        m_History.Update();
    };

    m_History.Bind(0, nullptr);
    // Two frames down and two up give just two events, because only a change of the button is
    // recorded. The press lasts 2/60 s, well within a tap.
    frame(true);
    frame(true);
    frame(false);
    frame(false);
    EXPECT_EQ(m_History.GetEventCount(), 2) << "one press, one release";
    EXPECT_EQ(m_History.GetPressType(0), CAttackButtonHistory::e_PressTap);

    m_History.Clear();
    // The same key is used as before, so only the missing pad can explain that no event is
    // recorded.
    m_History.Bind(-1, nullptr);
    for (int i = 0; i < 10; ++i)
        frame(i < 5);
    EXPECT_EQ(m_History.GetEventCount(), 0) << "no pad bound";
}

// The development time line: a grey line with ticks every half second across the 1920 x 1080 reference
// screen, and per press a mark at its start and at its end with a bar between them.
class AttackTimeline : public DebugDrawFixture
{
protected:
    void SetUp() override
    {
        DebugDrawFixture::SetUp();
        m_fClockBefore = GetEngineClockTime();
        SetEngineClockTime(100.0f);
    }
    void TearDown() override
    {
        // The display switch is static and shared by all histories, so it would stay on for later
        // tests.
        CAttackButtonHistory::SetTimelineDisplay(false);
        SetEngineClockTime(m_fClockBefore);
        DebugDrawFixture::TearDown();
    }
    // The vertices are fractions of the screen; this scales x and y to reference pixels and leaves
    // z alone.
    static SVec3 Pixels(const SVec3& v)
    {
        return {v.x * CAttackButtonHistory::kTimelineScreenWidth, v.y * CAttackButtonHistory::kTimelineScreenHeight, v.z};
    }
    float m_fClockBefore = 0.0f;
};

TEST_F(AttackTimeline, TheDisplayDrawsEachPressOnTheTimeLine)
{
    CAttackButtonHistory history;
    history.Bind(0, nullptr);
    history.AddEvent(CAttackButtonHistory::e_Press);
    SetEngineClockTime(100.1f);
    history.AddEvent(CAttackButtonHistory::e_Release); // a tap of 0.1 s
    SetEngineClockTime(100.5f);
    history.AddEvent(CAttackButtonHistory::e_Press);
    SetEngineClockTime(101.0f); // still held: 0.5 s so far

    int32_t nLines = 0;
    history.Update();
    EXPECT_EQ(GetDebugBatch(e_DebugBatch2DLines, &nLines), nullptr) << "nothing while the display is off";

    CAttackButtonHistory::SetTimelineDisplay(true);
    history.Update();
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatch2DLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    // That makes 16 lines. Two vertices belong to each, so line n uses vertices 2n and 2n + 1,
    // which the indices below follow.
    ASSERT_EQ(nLines, 1 + 9 + 2 * 3) << "the line, a tick every 240 pixels from 0 to 1920, three lines a press";
    const float y = CAttackButtonHistory::kTimelineY;
    EXPECT_NEAR(Pixels(Vertex(pBatch, 1)).x, 1920.0f, 0.01f) << "the line crosses the screen";
    EXPECT_NEAR(Pixels(Vertex(pBatch, 2 * 1 + 1)).y, y - 30.0f, 0.01f) << "a second's tick";
    EXPECT_NEAR(Pixels(Vertex(pBatch, 2 * 2 + 1)).y, y - 15.0f, 0.01f) << "a half second's tick";
    EXPECT_NEAR(Pixels(Vertex(pBatch, 2 * 2)).x, 240.0f, 0.01f);
    // Half a second is 240 pixels, so a second is 480. The tap of 0.1 s ends at 48; the second
    // press starts at 0.5 s, which is 240, and runs to 1.0 s, which is 480.
    const struct
    {
        float fStart, fEnd; // pixels
    } presses[] = {{0.0f, 48.0f}, {240.0f, 480.0f}};
    for (int32_t p = 0; p < 2; ++p)
    {
        // The first 10 lines are the long line and its 9 ticks. Each press then adds 3, so press 0
        // begins at vertex 20 and press 1 at vertex 26.
        const int32_t v = 2 * (10 + 3 * p);
        EXPECT_NEAR(Pixels(Vertex(pBatch, v)).x, presses[p].fStart, 0.05f) << p;
        EXPECT_NEAR(Pixels(Vertex(pBatch, v + 1)).y, y - 50.0f, 0.01f) << p << ": the start mark";
        EXPECT_NEAR(Pixels(Vertex(pBatch, v + 2)).x, presses[p].fEnd, 0.05f) << p << ": the end mark";
        EXPECT_NEAR(Pixels(Vertex(pBatch, v + 4)).x, presses[p].fStart, 0.05f) << p << ": the bar";
        EXPECT_NEAR(Pixels(Vertex(pBatch, v + 5)).x, presses[p].fEnd, 0.05f) << p;
    }
}
} // namespace
