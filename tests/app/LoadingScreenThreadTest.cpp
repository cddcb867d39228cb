// The "LoadResource" thread's hand-over with the loading thread: a load that is over before the thread
// begins still gets its screen's whole fade-out.
#include "app/LoadingScreenThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/foundation/FontDrawTarget.h"

namespace
{
// Busy for a number of updates once the load is done. Its counters are read after the join.
class CFadingScreen : public ILoadingScreen
{
public:
    explicit CFadingScreen(int nAfter) : m_nAfter(nAfter) {}
    bool IsRunning() const override { return m_bRunning.load(); }
    void Reset() override { m_nResets.fetch_add(1); }
    bool Update(float, bool bLoadDone) override
    {
        m_bRunning.store(true);
        if (!bLoadDone && m_bEndLoadOnLook)
        {
            // The load ends just after the screen looked, and the screen is idle while a load runs.
            GetLoaderFlags().bLoadDone.store(true);
            return false;
        }
        if (bLoadDone && m_nAfter.fetch_sub(1) <= 0)
        {
            m_bRunning.store(false);
            return false;
        }
        if (bLoadDone)
            m_nAfterLoad.fetch_add(1);
        return true;
    }
    void Draw() override {}
    std::atomic<int> m_nAfterLoad{0};
    std::atomic<int> m_nResets{0};
    bool m_bEndLoadOnLook = false; // set before the thread starts

private:
    std::atomic<int> m_nAfter;
    std::atomic<bool> m_bRunning{false};
};

// One run of the loader with the flags as the starter leaves them (busy cleared, the loader not done).
void RunLoader(CThreadResourceLoader& loader, bool bFirstLoad, bool bLoadDone)
{
    SLoaderFlags& flags = GetLoaderFlags();
    flags.bFirstLoad.store(bFirstLoad);
    flags.bBusy.store(false);
    flags.bLoaderDone.store(false);
    flags.bLoadDone.store(bLoadDone);
    loader.Start();
    loader.Join();
}

// One run of the loader with the level screen.
void RunLevelLoad(ILoadingScreen& level, bool bLoadDone)
{
    CThreadResourceLoader loader;
    loader.SetScreens(nullptr, &level);
    RunLoader(loader, false, bLoadDone);
}

TEST(LoadingScreenThread, LoadOverBeforeTheThreadBeginsStillFadesOut)
{
    SLoaderFlags& flags = GetLoaderFlags();
    for (const bool bFirstLoad : {false, true})
    {
        CFadingScreen startup(3);
        CFadingScreen level(4);
        CThreadResourceLoader loader;
        loader.SetScreens(&startup, &level);
        // The load already over.
        RunLoader(loader, bFirstLoad, true);
        CFadingScreen& shown = bFirstLoad ? startup : level;
        CFadingScreen& other = bFirstLoad ? level : startup;
        EXPECT_EQ(shown.m_nAfterLoad.load(), bFirstLoad ? 3 : 4) << bFirstLoad;
        EXPECT_EQ(other.m_nAfterLoad.load(), 0) << bFirstLoad;
        EXPECT_EQ(level.m_nResets.load(), bFirstLoad ? 0 : 1) << "a level screen starts afresh";
        EXPECT_FALSE(IsLoaderRunning());
        EXPECT_FALSE(flags.bFirstLoad.load());
        EXPECT_FALSE(flags.bBusy.load());
        EXPECT_GE(loader.m_nFrames.load(), bFirstLoad ? 4 : 5);
    }
}

TEST(LoadingScreenThread, LoadEndingJustAfterTheScreensLookStillFadesOut)
{
    CFadingScreen level(2);
    level.m_bEndLoadOnLook = true;
    RunLevelLoad(level, false);
    EXPECT_EQ(level.m_nAfterLoad.load(), 2) << "the loop ends only once the screen was told the load is done";
    EXPECT_FALSE(IsLoaderRunning());
}

// The text a loading screen draws each turn goes into the fonts' recorder, which each turn starts empty:
// it holds the last frame's text only, however long the load.
TEST(LoadingScreenThread, EachLoadingFrameStartsWithoutThePreviousFramesText)
{
    class CTextScreen : public CFadingScreen
    {
    public:
        using CFadingScreen::CFadingScreen;
        void Draw() override
        {
            if (IFontDrawTarget* pTarget = GetFontDrawTarget())
                pTarget->NewCommand(SFontDrawCommand{}, 6);
            m_nDraws.fetch_add(1);
        }
        std::atomic<int> m_nDraws{0};
    };
    CFontDrawRecorder text(64); // room for ten frames' text
    SetFontDrawTarget(&text);
    CTextScreen level(20);
    RunLevelLoad(level, true);
    SetFontDrawTarget(nullptr);
    EXPECT_GE(level.m_nDraws.load(), 20);
    EXPECT_EQ(text.Commands().size(), 1u);
    EXPECT_EQ(text.GetRefusedCount(), 0u);
}

} // namespace
