// The mover's speed ramps, the radial dead zone and the turning ring.
#include "game/player/character/SpeedRamp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(SpeedRamp, ARiseFromHalfTheMaximumContinuesFromThereAndReachesTheLevel)
{
    SSpeedRamp ramp;
    ramp.m_fMaximum = ramp.m_fLevel = 300.0f;
    ramp.m_fRiseTime = 1.0f;
    // Half of 300 lies at sqrt(0.5) = 0.707 of a rise that grows with the square of time, since
    // 0.707 squared is 0.5.
    ramp.m_fValue = 150.0f;
    // sqrt(0.5) of the rise time has already passed: about 29 % is left.
    EXPECT_NEAR(ramp.StartRise(), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(ramp.Update(0.0f, false), 150.0f, 0.01f) << "no jump back to 0";
    // 0.707 + 0.28 = 0.987 stays just short of the full second; the next 0.02 passes it, so the
    // value stops at the level and the phase changes.
    ramp.Update(0.28f, false);
    EXPECT_EQ(ramp.m_nPhase, SSpeedRamp::e_Rising);
    EXPECT_NEAR(ramp.Update(0.02f, false), 300.0f, 0.01f);
    EXPECT_EQ(ramp.m_nPhase, SSpeedRamp::e_Full);

    // Falling from the top, from the maximum: 0 once the fall time has passed.
    ramp.m_fFallTime = 0.5f;
    EXPECT_NEAR(ramp.StartFall(), 0.0f, 1e-6f);
    // The fall loses the square of the elapsed share: 0.25 of 0.5 s is one half, so a quarter is
    // gone and 225 remains.
    EXPECT_NEAR(ramp.Update(0.25f, true), 300.0f * 0.75f, 0.01f);
    EXPECT_NEAR(ramp.Update(0.25f, true), 0.0f, 1e-4f);
    EXPECT_EQ(ramp.m_nPhase, SSpeedRamp::e_Off);
}

TEST(SpeedRamp, ANegativeLevelIsTheOutputAndFreezesThePhase)
{
    SSpeedRamp ramp;
    ramp.m_fMaximum = 300.0f;
    ramp.m_fRiseTime = 0.1f;
    ramp.StartRise();
    ramp.m_fLevel = -5.0f;
    ramp.m_bFast = 1;
    // One second in all, ten times the rise time, so a phase that still advanced would have
    // reached full.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ramp.Update(0.1f, false), -5.0f);
    EXPECT_EQ(ramp.m_nPhase, SSpeedRamp::e_Rising);
    EXPECT_EQ(ramp.m_bFast, 0);
}

TEST(SpeedRamp, HurryFallOnlyActsWhileFalling)
{
    SSpeedRamp ramp;
    ramp.m_fMaximum = 100.0f;
    ramp.m_fFallTime = 1.0f;
    ramp.m_fRiseTime = 1.0f;
    ramp.StartRise();
    ramp.HurryFall(0.5f);
    EXPECT_EQ(ramp.m_fFallElapsed, 0.0f);
    // Starting at the maximum makes the fall begin with nothing elapsed, so the 0.25 below comes
    // from HurryFall alone.
    ramp.m_fValue = 100.0f;
    ramp.StartFall();
    ramp.HurryFall(0.25f);
    EXPECT_NEAR(ramp.m_fFallElapsed, 0.25f, 1e-6f);
}

TEST(RadialDeadZone, ZeroesInsideAndKeepsOutsideWithoutRescaling)
{
    const struct
    {
        float x, y, fExpectedX, fExpectedY;
    } cases[] = {
        {0.2f, 0.2f, 0.0f, 0.0f},    // 0.08 < 0.09
        {0.25f, 0.2f, 0.25f, 0.2f},  // 0.1025: kept as is
        {-0.3f, 0.0f, -0.3f, 0.0f},  // on the edge: kept
        {0.0f, -0.29f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        float x = c.x, y = c.y;
        // Both axes are judged together by squared length against 0.09, which is why a y of 0.2
        // survives beside an x of 0.25.
        ApplyRadialDeadZone(x, y, 0.3f);
        EXPECT_EQ(x, c.fExpectedX) << c.x << ", " << c.y;
        EXPECT_EQ(y, c.fExpectedY) << c.x << ", " << c.y;
    }
}

TEST(FloatRing, AveragesWrapAroundAndCountOnlyWhatIsStored)
{
    SFloatRing ring;
    ring.Init(4);
    // An empty ring averages to 0 instead of dividing by a zero count.
    EXPECT_EQ(ring.Average(), 0.0f);
    EXPECT_EQ(ring.AverageLast(5), 0.0f);
    ring.Push(1.0f);
    ring.Push(2.0f);
    ring.Push(6.0f);
    EXPECT_FLOAT_EQ(ring.AverageLast(5), 3.0f) << "only three values stored";
    EXPECT_FLOAT_EQ(ring.AverageLast(2), 4.0f);
    ring.Push(3.0f);
    ring.Push(10.0f); // overwrites the 1
    EXPECT_EQ(ring.m_nCount, 4);
    // The ring now holds 2, 6, 3 and 10.
    EXPECT_FLOAT_EQ(ring.Average(), 21.0f / 4.0f);
    EXPECT_FLOAT_EQ(ring.AverageLast(2), 6.5f) << "read backwards across the wrap";
}
} // namespace
