// Video states with a scripted player, and the four fade slots.
#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "app/frame/Subtitles.h"
#include "app/AppTestSupport.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/media/video/KelvarVideo.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "platform/render/GpuDevice.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "online/account/FadeSlot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct SPlayerScript
{
    bool bOpens = true;
    bool bFinished = false;
    int nOpened = 0;
    int nUpdates = 0;
    std::string sLastPath;
};
SPlayerScript g_Script;

// Only Open, UpdateSynced and IsFinished touch the script; the rest do nothing. GetTexture answers
// -1, so a test that wants a picture has to set g_nVideoTextureHandle itself.
class CScriptedVideo : public CKelvarVideo
{
public:
    int Open(const char* pszPath, bool) override
    {
        ++g_Script.nOpened;
        // The path is stored before the result is chosen, so a test can also read the name of a
        // file that was refused.
        g_Script.sLastPath = pszPath;
        // With bOpens false the negative result makes the game treat the file as missing, which
        // several tests use to pass through a video within a frame or so.
        return g_Script.bOpens ? 1 : -2;
    }
    void UpdateSynced() override { ++g_Script.nUpdates; }
    bool IsFinished() const override { return g_Script.bFinished; }
    void Stop() override {}
    void Close() override {}
    void Pause() override {}
    void Resume() override {}
    void SetVolume(float) override {}
    int32_t GetTexture() override { return -1; }
};

CKelvarVideo* MakeScriptedVideo(int)
{
    return new CScriptedVideo;
}

class VideoStatesTest : public ::testing::Test
{
protected:
    // The switches and the player factory are set before Init(), because the game starts in its
    // title video and must already have the scripted players. The clock and the skip callback come
    // after it but before the first Frame().
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        g_Script = SPlayerScript{};
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        m_pGame->SetVideoPlayerFactory(MakeScriptedVideo);
        ASSERT_TRUE(m_pGame->Init());
        m_pGame->SetFrameTimeSource(&m_clock);
        // The callback reads m_bSkip anew at each call, so a test presses or releases skip just by
        // setting the flag between frames.
        m_pGame->m_skipPressed = [this] { return m_bSkip; };
    }
    // The game goes first, while the clock and the flag it points to still exist. The texture
    // handle is a global, so it is put back to -1 or the next test would start with a picture.
    void TearDown() override
    {
        m_pGame.reset();
        g_nVideoTextureHandle = -1;
    }
    // Runs frames until the state leaves the video over the game (at most n).
    int RunVideo(int n)
    {
        int i = 0;
        while (i < n && m_pGame->GetState() == IMainGameValues::e_StateVideoOver)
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
        ASSERT_EQ(m_pGame->GetState(), IMainGameValues::e_StateMenu);
        g_Script = SPlayerScript{};
    }
    // One step is 0.02 s, so the frame counts in the tests are times: 25 frames make 0.5 s and 35
    // make 0.7 s.
    apptest::CSteppedTimeSource m_clock{0.02};
    std::unique_ptr<CMainGame> m_pGame;
    bool m_bSkip = false;
};

TEST_F(VideoStatesTest, TitleVideoLeadsToTheIntroWithoutItsDelayThenTheMenu)
{
    CMainGame& game = *m_pGame;
    EXPECT_EQ(game.GetVideoKind(), 1);
    game.Frame(); // opens the title video
    EXPECT_EQ(game.GetVideoSubState(), 1);
    // Only the tail of the path is compared, since the part before it is the configured layer
    // folder.
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/Title_screen.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetVideoKind(), 2);
    EXPECT_EQ(game.GetVideoSubState(), 0) << "no 0.5 s of black after the title video";
    // Must be cleared before the next frame, or the intro would report its end as soon as it is
    // open.
    g_Script.bFinished = false;
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/Intro.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
}

TEST_F(VideoStatesTest, IntroStartedDirectlyShowsHalfASecondOfBlackFirst)
{
    CMainGame& game = *m_pGame;
    game.StartTransition(2);
    EXPECT_EQ(game.GetVideoSubState(), 4);
    EXPECT_FLOAT_EQ(game.GetIntroDelay(), 0.5f);
    // Counted from here, so the check concerns only files opened after the transition began.
    const int opened = g_Script.nOpened;
    for (int i = 0; i < 24; ++i)
        game.Frame();
    EXPECT_EQ(g_Script.nOpened, opened) << "0.48 s of the delay";
    // 24 frames give 0.48 s and these two bring it to 0.52 s. Two are run so that the result does
    // not hang on how the sum of steps rounds at exactly 0.5 s, and the file must still be opened
    // only once.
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
    // Skip is held throughout, yet 59 frames after the opening one do not start it; the 60th does.
    for (int i = 0; i < 59; ++i)
        game.Frame();
    EXPECT_FALSE(game.IsSkipStarted());
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateVideoOver);
    game.Frame();
    EXPECT_TRUE(game.IsSkipStarted());
    // Released at once, to show that the fade runs to its end without the button being held.
    m_bSkip = false;
    // 0.7 s at 0.02 s is 35 frames; one frame either way is allowed for rounding in the summed
    // time. The limit of 100 is far above that, so a fade that never ended would fail the upper
    // bound.
    const int frames = RunVideo(100);
    EXPECT_GE(frames, 34);
    EXPECT_LE(frames, 36) << "0.7 s at 0.02 s a frame";
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
}

TEST_F(VideoStatesTest, MissingInGameIntroGivesPlayWithATwoSecondFade)
{
    CMainGame& game = *m_pGame;
    g_Script.bOpens = false;
    game.StartTransition(6);
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StatePlay);
    bool bFound = false;
    // The slots are searched because the test does not depend on which one the fade took, only on
    // its length and its direction.
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        bFound |= game.GetFadeSlot(i).fTotal == 2.0f && game.GetFadeSlot(i).nKind == e_ScreenFadeFrom;
    EXPECT_TRUE(bFound);
}

TEST_F(VideoStatesTest, NumberedSeriesPlaysUntilAFileIsMissingThenReturnsToItsState)
{
    CMainGame& game = *m_pGame;
    // The series returns to the state it was started from, so the menu has to be reached first for
    // the last state check to mean anything.
    EndTitleVideos();
    game.StartTransition(0);
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/0.mp4"), std::string::npos);
    g_Script.bFinished = true;
    game.Frame();
    g_Script.bFinished = false;
    game.Frame();
    EXPECT_NE(g_Script.sLastPath.find("/../../Video/1.mp4"), std::string::npos);
    // Set while 1.mp4 is still open: one frame ends that file, and the next number is then
    // refused, which ends the series.
    g_Script.bOpens = false;
    g_Script.bFinished = true;
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu) << "back to the state that started the series";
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
    // Fades left by the videos just ended would hold slots, and the four below would not all fit.
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        game.GetFadeSlot(i).Reset();
    // Totals of 1, 2, 3 and 4 s differ so that the check below can tell the slots apart and show
    // that the 9 s fade replaced none of them.
    for (int i = 0; i < 4; ++i)
        game.FadeToColor(1.0f + i, 0xFFFFFF);
    game.FadeFromColor(9.0f, 0);
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        EXPECT_FLOAT_EQ(game.GetFadeSlot(i).fTotal, 1.0f + i);
    EXPECT_TRUE(game.IsFading());
    // 300 frames are 6 s, longer than the 4 s fade but shorter than the refused 9 s one, which
    // would still be running here had it been taken.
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
    // HasCommands looks at published commands, so each DrawVideoFrame() is followed by a publish
    // before it is asked.
    pLists->PublishFrame();
    EXPECT_EQ(GetFullScreenQuadCount(), blacks + 1) << "no video texture: a black screen instead of the picture";
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << 8)) << "the black screen's quad on the frame's 2D list";
    g_nVideoTextureHandle = 3;
    game.DrawVideoFrame();
    pLists->PublishFrame();
    EXPECT_TRUE(pLists->HasCommands(e_DrawLayers, 1u << 8)) << "the picture's quad on the frame's 2D list";
    // The count stays at one more than at the start: with a texture handle set, the picture does
    // not go through the black full-screen quad.
    EXPECT_EQ(GetFullScreenQuadCount(), blacks + 1);
    g_nVideoTextureHandle = -1;
    g_Script.bFinished = true;
    const int updates = g_Script.nUpdates;
    game.Frame();
    EXPECT_EQ(g_Script.nUpdates, updates + 1) << "the frame that ends the video still steps it and shows its picture";
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
}

TEST_F(VideoStatesTest, EndingVideoStartsABunkerQuake)
{
    CMainGame& game = *m_pGame;
    EndTitleVideos();
    g_Script.bOpens = false;
    // The current pool is process-wide. It is kept here and put back at the end, and the checks
    // between are EXPECTs, which let the test run on to that line.
    CFxParticles* pKeptPool = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    game.StartTransition(7);
    game.Frame(); // End.mp4 is missing: it ends as if it had played
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    int32_t nQuakes = 0;
    // A quake is known by its update function, so other particles in the pool do not disturb the
    // count.
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        nQuakes += pPool->GetParticle(i)->m_pfnUpdate == &BunkerQuakeUpdate ? 1 : 0;
    EXPECT_EQ(nQuakes, 1);
    pPool->Clear();
    CFxParticles::SetCurrent(pKeptPool);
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
    // Comes after StartTransition, which chooses the video, and replaces the overlay state with
    // the full-screen one before the first frame opens the file.
    game.SetState(IMainGameValues::e_StateVideo); // the full-screen video: no game, no render hand-off
    game.Frame();                // opened without the overlay flag
    ASSERT_EQ(game.GetVideoSubState(), 1);
    uint64_t presents = pDisplay->m_pSwapChain->GetPresentCount();
    game.Frame();
    EXPECT_EQ(pDisplay->m_pSwapChain->GetPresentCount(), presents + 1) << "no picture yet: a black frame";
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 0);
    g_nVideoTextureHandle = 3;
    // Read again so that exactly one present is counted for this frame alone.
    presents = pDisplay->m_pSwapChain->GetPresentCount();
    game.Frame();
    EXPECT_EQ(pDisplay->m_pSwapChain->GetPresentCount(), presents + 1);
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 1) << "the picture's quad";
    g_nVideoTextureHandle = -1;
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    game.Frame(); // the game's frames go on
}

// The full-screen video has no game frame: its subtitles start with its picture, advance with each
// picture shown and their text is presented with it, after the picture, through the sprite batch.
TEST_F(VideoStatesTest, FullScreenVideoShowsItsSubtitlesOverThePicture)
{
    // Names one text; its drawing records the alpha and puts one command into the fonts' target (the
    // frame's text list).
    class CText : public CTableSubtitleText
    {
    public:
        // Any name but TXT_A gives -1, so the id checked in DrawText proves that the name came
        // from the subtitle file.
        int32_t GetTextId(const char* pName) override { return std::string(pName) == "TXT_A" ? 0x1020010 : -1; }
        void DrawText(float, float, int32_t nTextId, uint32_t, float, uint32_t nColour, uint32_t, float,
                      const int32_t*) override
        {
            m_Alphas.push_back(nColour >> 24);
            EXPECT_EQ(nTextId, 0x1020010);
            // The command has 6 vertices against 4 for the picture's quad, which lets the test
            // tell the two draws apart in the sprite batch.
            if (IFontDrawTarget* pTarget = GetFontDrawTarget())
                pTarget->NewCommand(SFontDrawCommand{}, 6);
        }
        std::vector<uint32_t> m_Alphas;
    } text;
    CMainGame& game = *m_pGame;
    EndTitleVideos();
    CDisplay* pDisplay = GetDisplay();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(GetSpriteBatch(), nullptr);
    apptest::CTempRunFolder run;
    // The videos lie under the layer folder: "<layer>/../../Video/<file>".
    const std::filesystem::path layer = run.Path() / "Data" / "Layer1";
    // The video path climbs out of the layer folder with "..", and some systems resolve that only
    // through folders that exist. Two levels up from Data/Layer1 is the run folder, where Video
    // lies.
    std::filesystem::create_directories(layer);
    std::filesystem::create_directories(run.Path() / "Video");
    StringCopyBounded(GetGameConfig()->m_sExportFolder, sizeof(GetGameConfig()->m_sExportFolder), layer.string().c_str());
    // Shown from 0.1 s to 0.5 s, measured in the time that pictures have been shown.
    const SSubtitleEntry aEntries[] = {{"TXT_A", 0.1f, 0.5f}};
    ASSERT_TRUE(WriteSubtitleFile((run.Path() / "Video" / "WDM2_Rebuild_a_new_community.zorvsrt").string().c_str(),
                                  aEntries, 1));
    CSubtitlePlayer* pSubtitles = game.GetSubtitles();
    ASSERT_NE(pSubtitles, nullptr);
    pSubtitles->SetTextServices(&text);

    game.StartTransition(3);
    game.SetState(IMainGameValues::e_StateVideo);
    game.Frame(); // opened, subtitles loaded
    ASSERT_EQ(game.GetVideoSubState(), 1);
    ASSERT_TRUE(pSubtitles->HasSubtitles());
    for (int i = 0; i < 3; ++i)
        game.Frame();
    EXPECT_EQ(pSubtitles->GetState(), CSubtitlePlayer::e_Loaded) << "no picture yet: the subtitles wait";
    g_nVideoTextureHandle = 3;
    for (int i = 0; i < 6; ++i)
        game.Frame(); // 0.12 s of pictures
    EXPECT_EQ(pSubtitles->GetState(), CSubtitlePlayer::e_Playing);
    // Only the sixth picture, at 0.12 s, lies past the start time, so the text has been drawn
    // once.
    ASSERT_EQ(text.m_Alphas.size(), 1u) << "shown from its start time";
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 2) << "the picture, then the subtitle's text";
    DynamicDraw* pText = GetSpriteBatch()->GetDraw(1);
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->m_nVertexCount, 6);
    EXPECT_EQ(GetSpriteBatch()->GetDraw(0)->m_nVertexCount, 4);
    for (int i = 0; i < 17; ++i)
        game.Frame(); // to 0.46 s
    // Pictures 6 to 23 make 18 draws. The first, at 0.12 s, has 0.38 s left and is opaque; the
    // last, at 0.46 s, has 0.04 s left of the 0.3 s fade, so its alpha is about 255 * 0.04 / 0.3 =
    // 34.
    ASSERT_EQ(text.m_Alphas.size(), 18u);
    EXPECT_EQ(text.m_Alphas.front(), 255u);
    EXPECT_NEAR(double(text.m_Alphas.back()), 255.0 * 0.04 / 0.3, 2.0) << "the last 0.3 s fade out";
    for (int i = 0; i < 3; ++i)
        game.Frame(); // past 0.5 s
    const size_t nDrawn = text.m_Alphas.size();
    // These frames fall at 0.48, 0.50 and 0.52 s. At most two may draw, and whether the one at
    // 0.50 s does depends on rounding, hence a bound instead of an exact count.
    EXPECT_LE(nDrawn, 20u);
    game.Frame();
    EXPECT_EQ(text.m_Alphas.size(), nDrawn) << "over at its end time";
    EXPECT_EQ(GetSpriteBatch()->GetCount(), 1) << "the picture alone";

    g_nVideoTextureHandle = -1;
    g_Script.bFinished = true;
    game.Frame();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    // The text object is local to this test while the subtitle player lives until TearDown, so its
    // pointer is dropped here.
    pSubtitles->SetTextServices(nullptr);
}
} // namespace
