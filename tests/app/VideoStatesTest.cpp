// Video states with a scripted player, and the four fade slots.
#include "app/GeneralConfig.h"
#include "app/MainGame.h"
#include "engine/media/video/KelvarVideo.h"
#include "engine/render/Display.h"
#include "engine/render/DrawList.h"
#include "engine/render/SpriteBatch.h"
#include "platform/render/GpuDevice.h"
#include "game/fx/FxManager.h"
#include "online/FadeSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// What the scripted players do and what they record. The game creates the players itself through
// the factory, so a test steers and watches them through the one global script. A flag holds for
// every player until changed: bFinished left true also makes the next video report its end.
struct SPlayerScript
{
    bool bOpens = true;
    bool bFinished = false;
    int nOpened = 0;
    int nUpdates = 0;
    std::string sLastPath;
};
SPlayerScript g_Script;

class CScriptedVideo : public CKelvarVideo
{
public:
    int Open(const char* pszPath, bool) override
    {
        // Counted before the result is chosen, so failed attempts count too and a test can prove
        // that no file was even tried.
        ++g_Script.nOpened;
        g_Script.sLastPath = pszPath;
        return g_Script.bOpens ? 1 : -2;
    }
    void UpdateSynced() override { ++g_Script.nUpdates; }
    bool IsFinished() const override { return g_Script.bFinished; }
    void Stop() override {}
    void Close() override {}
    void Pause() override {}
    void Resume() override {}
    void SetVolume(float) override {}
    // The player offers no texture of its own; a test that wants a picture sets
    // g_nVideoTextureHandle by hand.
    int32_t GetTexture() override { return -1; }
};

CKelvarVideo* MakeScriptedVideo(int)
{
    return new CScriptedVideo;
}

// Starts a game whose videos, frame time and skip input are all under the test's control. Init
// leaves it in the title video's state with nothing opened yet, so the first Frame makes the first
// Open call, and a test can still change the script before that.
class VideoStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        g_Script = SPlayerScript{};
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        m_pGame->SetVideoPlayerFactory(MakeScriptedVideo);
        ASSERT_TRUE(m_pGame->Init());
        // A fixed step turns durations into frame counts: 0.5 s is 25 frames and 0.7 s is 35.
        m_pGame->m_measureFrameTime = [] { return 0.02; };
        // Reads the member through this at each call, so a test can press and release skip between
        // frames.
        m_pGame->m_skipPressed = [this] { return m_bSkip; };
    }
    void TearDown() override
    {
        m_pGame.reset();
        // The handle is a global that outlives the game; a value left by one test would give the
        // next one a picture.
        g_nVideoTextureHandle = -1;
    }
    // Runs frames until the state leaves the video over the game (at most n).
    int RunVideo(int n)
    {
        // Returns the frames actually run. A result of n can mean that the video had not ended, so
        // callers check the state afterwards; in any other state it returns 0 at once.
        int i = 0;
        while (i < n && m_pGame->GetState() == e_StateVideoOver)
        {
            m_pGame->Frame();
            ++i;
        }
        return i;
    }
    // The start-up's title videos end at once (their files do not open); the menu state follows and the
    // players are scripted afresh.
    void EndTitleVideos()
    {
        g_Script.bOpens = false;
        RunVideo(5);
        // A failed ASSERT leaves only this helper, not the calling test, and the script then keeps
        // bOpens false.
        ASSERT_EQ(m_pGame->GetState(), e_StateMenu);
        g_Script = SPlayerScript{};
    }
    std::unique_ptr<CMainGame> m_pGame;
    bool m_bSkip = false;
};

TEST_F(VideoStatesTest, TitleVideoLeadsToTheIntroWithoutItsDelayThenTheMenu)
{
    CMainGame& game = *m_pGame;
    EXPECT_EQ(game.GetVideoKind(), 1);
    game.Frame(); // opens the title video
    EXPECT_EQ(game.GetVideoSubState(), 1);
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/Title_screen.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetVideoKind(), 2);
    EXPECT_EQ(game.GetVideoSubState(), 0) << "no 0.5 s of black after the title video";
    // Cleared before the frame that opens the intro, since the intro's player reads the same flag
    // and would report its end too.
    g_Script.bFinished = false;
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/Intro.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), e_StateMenu);
}

TEST_F(VideoStatesTest, IntroStartedDirectlyShowsHalfASecondOfBlackFirst)
{
    CMainGame& game = *m_pGame;
    game.StartTransition(2);
    EXPECT_EQ(game.GetVideoSubState(), 4);
    EXPECT_FLOAT_EQ(game.GetIntroDelay(), 0.5f);
    const int opened = g_Script.nOpened;
    // 24 frames make 0.48 s, just short of the delay. The two frames after the check reach 0.52 s,
    // which leaves room for rounding and for the opening itself, and exactly one file must have
    // been tried by then.
    for (int i = 0; i < 24; ++i)
        game.Frame();
    EXPECT_EQ(g_Script.nOpened, opened) << "0.48 s of the delay";
    game.Frame();
    game.Frame();
    EXPECT_EQ(g_Script.nOpened, opened + 1);
}

TEST_F(VideoStatesTest, SkipIsIgnoredForSixtyFramesThenFadesOverSevenTenths)
{
    CMainGame& game = *m_pGame;
    game.StartTransition(3);
    game.Frame(); // opened
    m_bSkip = true;
    // Skip is held throughout, yet 59 frames must not start it; the 60th does.
    for (int i = 0; i < 59; ++i)
        game.Frame();
    EXPECT_FALSE(game.IsSkipStarted());
    EXPECT_EQ(game.GetState(), e_StateVideoOver);
    game.Frame();
    EXPECT_TRUE(game.IsSkipStarted());
    // Released at once, so the fade has to run to its end without the input. 0.7 / 0.02 gives 35
    // frames, with one either way for rounding.
    m_bSkip = false;
    const int frames = RunVideo(100);
    EXPECT_GE(frames, 34);
    EXPECT_LE(frames, 36) << "0.7 s at 0.02 s a frame";
    EXPECT_EQ(game.GetState(), e_StateMenu);
}

TEST_F(VideoStatesTest, MissingInGameIntroGivesPlayWithATwoSecondFade)
{
    CMainGame& game = *m_pGame;
    g_Script.bOpens = false;
    game.StartTransition(6);
    game.Frame();
    EXPECT_EQ(game.GetState(), e_StatePlay);
    // Looks through all the slots because the test does not depend on which one the fade took. The
    // exact comparison works as 2.0 has an exact float value.
    bool bFound = false;
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        bFound |= game.GetFadeSlot(i).fTotal == 2.0f && game.GetFadeSlot(i).nKind == e_ScreenFadeFrom;
    EXPECT_TRUE(bFound);
}

TEST_F(VideoStatesTest, NumberedSeriesPlaysUntilAFileIsMissingThenReturnsToItsState)
{
    CMainGame& game = *m_pGame;
    // The series returns to the state it was started from, so the game is brought to the menu
    // first.
    EndTitleVideos();
    game.StartTransition(0);
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/0.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    g_Script.bFinished = false;
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/1.mp4"), std::string::npos);
    // From here the next number is missing while 1.mp4 reports its end. Two frames leave time to
    // finish that file and to fail on the following one.
    g_Script.bOpens = false;
    g_Script.bFinished = true;
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.GetState(), e_StateMenu) << "back to the state that started the series";
    const int opened = g_Script.nOpened;
    game.Frame();
    EXPECT_EQ(g_Script.nOpened, opened) << "never a file numbered -1";
    EXPECT_TRUE(game.IsFading());
}

TEST_F(VideoStatesTest, FifthFadeIsIgnoredAndFadesTickWithTheFrame)
{
    CMainGame& game = *m_pGame;
    g_Script.bOpens = false;
    RunVideo(5);
    // Emptied first, as a fade left from the videos would take a slot and shift the totals checked
    // below.
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        game.GetFadeSlot(i).Reset();
    // Fills the slots with totals of 1, 2, 3 and 4 s. The 9 s fade then finds none free, and slot
    // i must still hold 1 + i.
    for (int i = 0; i < 4; ++i)
        game.FadeToColor(1.0f + i, 0xFFFFFF);
    game.FadeFromColor(9.0f, 0);
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        EXPECT_FLOAT_EQ(game.GetFadeSlot(i).fTotal, 1.0f + i);
    EXPECT_TRUE(game.IsFading());
    // 300 frames are 6 s: longer than the 4 s fade, but shorter than 9 s, so the fifth fade would
    // still show if it had been taken.
    for (int i = 0; i < 300; ++i)
        game.Frame();
    EXPECT_FALSE(game.IsFading());
}

TEST_F(VideoStatesTest, PictureIsDrawnOnThe2DListOnceTheVideoTextureHasOne)
{
    CMainGame& game = *m_pGame;
    EndTitleVideos();
    game.StartTransition(3);
    game.Frame(); // opened; the picture shows from the next frame
    ASSERT_EQ(game.GetVideoSubState(), 1);
    DrawList* pLists = DrawList::Get();
    ASSERT_NE(pLists, nullptr);
    // Between two frames (the next one has begun): the picture's draw, published as the hand-off would.
    const int blacks = GetFullScreenQuadCount();
    g_nVideoTextureHandle = -1;
    game.DrawVideoFrame();
    // HasCommands is asked only after publishing, so each draw is followed by its own
    // PublishFrame.
    pLists->PublishFrame();
    EXPECT_FALSE(pLists->HasCommands(e_DrawLayers, 1u << 8)) << "no video texture: no picture";
    EXPECT_EQ(GetFullScreenQuadCount(), blacks + 1) << "a black screen instead";
    g_nVideoTextureHandle = 3;
    game.DrawVideoFrame();
    pLists->PublishFrame();
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << 8)) << "the picture's quad on the frame's 2D list";
    // The count has not moved since the first draw: the picture replaces the black screen rather
    // than covering it.
    EXPECT_EQ(GetFullScreenQuadCount(), blacks + 1);
    g_nVideoTextureHandle = -1;
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), e_StateMenu);
}

TEST_F(VideoStatesTest, EndingVideoTriggersTheBunkerCrash)
{
    CMainGame& game = *m_pGame;
    EndTitleVideos();
    // Set after EndTitleVideos, which resets the script and would turn opening back on.
    g_Script.bOpens = false;
    // The record is reached through a global accessor, so the test compares with the count before
    // the video instead of expecting 1.
    const int32_t crashes = CFxRecord::Get().m_nBunkerCrashes;
    game.StartTransition(7);
    game.Frame(); // End.mp4 is missing: it ends as if it had played
    EXPECT_EQ(game.GetState(), e_StateMenu);
    EXPECT_EQ(CFxRecord::Get().m_nBunkerCrashes, crashes + 1);
}

TEST_F(VideoStatesTest, FullScreenVideoPresentsItsPictureEachFrame)
{
    CMainGame& game = *m_pGame;
    EndTitleVideos();
    CDisplay* pDisplay = GetDisplay();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(pDisplay->m_pSwapChain, nullptr);
    ASSERT_NE(GetSpriteBatch(), nullptr);
    game.StartTransition(3);
    // Comes after StartTransition so that the full-screen state is the one the next frame runs in.
    game.SetState(e_StateVideo); // the full-screen video: no game, no render hand-off
    game.Frame();                // opened without the overlay flag
    ASSERT_EQ(game.GetVideoSubState(), 1);
    uint64_t presents = pDisplay->m_pSwapChain->GetPresentCount();
    game.Frame();
    EXPECT_EQ(pDisplay->m_pSwapChain->GetPresentCount(), presents + 1) << "no picture yet: a black frame";
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 0);
    g_nVideoTextureHandle = 3;
    // Read again so that the check covers this single frame. Both cases present once; only the
    // sprite count, 0 or 1, tells the black frame from the picture.
    presents = pDisplay->m_pSwapChain->GetPresentCount();
    game.Frame();
    EXPECT_EQ(pDisplay->m_pSwapChain->GetPresentCount(), presents + 1);
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 1) << "the picture's quad";
    g_nVideoTextureHandle = -1;
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), e_StateMenu);
    game.Frame(); // the game's frames go on
}
} // namespace
