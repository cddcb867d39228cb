#include "app/startup/CloseInPlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/WindowThread.h"

namespace
{
class CloseInPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bWasRequested = WindowCloseRequested().load();
        WindowCloseRequested().store(false);
    }
    void TearDown() override
    {
        ResetCloseInPlay();
        WindowCloseRequested().store(m_bWasRequested);
    }
    // Frames of 1/60 s in play until the close is asked; the count, or -1 past n frames.
    static int FramesUntilClose(int n)
    {
        for (int i = 1; i <= n; ++i)
            if (StepCloseInPlay(true, 1.0f / 60.0f))
                return i;
        return -1;
    }
    bool m_bWasRequested = false;
};

// The option takes a number of seconds from 0 to 3600; anything else, or no value, leaves the game running.
TEST_F(CloseInPlay, TheOptionTakesSecondsOfGameTime)
{
    struct SCase
    {
        std::vector<std::string> args;
        bool bOn;
    };
    const SCase kCases[] = {
        {{"-closeinplay", "3"}, true},      {{"-closeinplay", "0.5"}, true}, {{"-closeinplay", "0"}, true},
        {{"-closeinplay", "-1"}, false},    {{"-closeinplay", "3s"}, false}, {{"-closeinplay", "nan"}, false},
        {{"-closeinplay", "4000"}, false},  {{"-closeinplay"}, false},       {{"-framepng", "a.png"}, false},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(ApplyCloseInPlayCommandLine(c.args), c.bOn) << c.args.back();
        EXPECT_EQ(FramesUntilClose(600) > 0, c.bOn) << c.args.back();
        EXPECT_EQ(WindowCloseRequested().exchange(false), c.bOn) << c.args.back();
    }
}

// Only game time in play counts, from the frame after the one that brought the game into play (whose time went
// to the load); a load or video in between starts the count again; the close is asked once, as the close box
// asks it.
TEST_F(CloseInPlay, TheCloseComesAfterTheGivenGameTimeInPlay)
{
    ASSERT_TRUE(ApplyCloseInPlayCommandLine({"-closeinplay", "2"}));
    for (int i = 0; i < 600; ++i)
        EXPECT_FALSE(StepCloseInPlay(false, 1.0f / 60.0f)) << "the loading screen";
    EXPECT_FALSE(StepCloseInPlay(true, 30.0f)) << "the load's long frame";
    EXPECT_FALSE(StepCloseInPlay(true, 1.5f));
    EXPECT_FALSE(StepCloseInPlay(false, 1.0f / 60.0f)) << "a video";
    EXPECT_FALSE(WindowCloseRequested().load());
    const int nFrames = FramesUntilClose(600);
    EXPECT_GE(nFrames, 120);
    EXPECT_LE(nFrames, 122);
    EXPECT_TRUE(WindowCloseRequested().exchange(false));
    EXPECT_FALSE(StepCloseInPlay(true, 10.0f)) << "once a run";
    EXPECT_FALSE(WindowCloseRequested().load());
}
} // namespace
