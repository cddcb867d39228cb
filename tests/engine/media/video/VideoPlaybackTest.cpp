// Video playback: generated movies played with a fake clock into the video bitmap, the end of a movie,
// looping, the sound track on the null audio output, and files that cannot be played.
#include "../sound/SoundTestUtil.h"
#include "ThreadWait.h"
#include "VideoTestUtil.h"

#include "engine/media/video/KelvarVideoLibav.h"
#include "engine/scene/texture/BitmapTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace videotest;

namespace
{
std::string TempPath(const char* pszName)
{
    return soundtest::TempDir("video") + "/" + pszName;
}

using testwait::WaitUntil;

// The pixel at (x, y) of the player's bitmap, as B, G, R.
SColour Pixel(CKelvarVideoLibav* pPlayer, int x, int y)
{
    uint32_t nPitch = 0;
    const uint8_t* p = static_cast<const uint8_t*>(BitmapLock(pPlayer->GetBitmap(), 0, 0, &nPitch));
    const uint8_t* q = p + size_t(y) * nPitch + size_t(x) * 4;
    const SColour c{q[0], q[1], q[2]};
    BitmapUnlock(pPlayer->GetBitmap(), 0);
    return c;
}

void ExpectColour(const SColour& got, const SColour& want, const char* pszWhat)
{
    EXPECT_EQ(got.b, want.b) << pszWhat;
    EXPECT_EQ(got.g, want.g) << pszWhat;
    EXPECT_EQ(got.r, want.r) << pszWhat;
}

class VideoPlaybackTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DestroyVideoPlayer();
        EXPECT_EQ(CountThreads("VideoStreamWork"), 0);
        EXPECT_EQ(CountThreads("VideoWorker"), 0);
        EXPECT_EQ(CountThreads("AudioWorker"), 0);
    }
    CKelvarVideoLibav* Create() { return static_cast<CKelvarVideoLibav*>(CreateVideoPlayer(0, -1, -1)); }
    // Waits until the decoder has queued n pictures (fewer near the end of the file).
    bool WaitPictures(CKelvarVideoLibav* p, int n)
    {
        return WaitUntil([&] { return p->GetQueuedPictures() >= n || p->IsFinished(); });
    }
};
} // namespace

TEST_F(VideoPlaybackTest, FramesFollowTheClockIntoAPaddedBitmap)
{
    const std::string path = TempPath("ten_frames.mkv");
    ASSERT_TRUE(WriteMovie(path, 33, 17, 10, 10, false)); // odd width: the bitmap's rows are padded
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), false), 1);
    EXPECT_EQ(p->GetPictureWidth(), 33);
    EXPECT_EQ(p->GetPictureHeight(), 17);
    EXPECT_NEAR(p->GetDuration(), 1.0f, 0.15f);
    EXPECT_GE(g_nVideoTextureHandle, 0);
    EXPECT_EQ(GetTextureHandleBitmap(g_nVideoTextureHandle), p->GetBitmap());
    int32_t modes[3] = {};
    ASSERT_TRUE(GetTextureHandleAddressModes(g_nVideoTextureHandle, modes));
    EXPECT_EQ(modes[0], 2);
    EXPECT_EQ(modes[2], 0);
    ASSERT_TRUE(WaitUntil([&] { return !p->IsBuffering(); }));

    for (int k = 0; k < 10; ++k)
    {
        ASSERT_TRUE(WaitPictures(p, k < 9 ? 2 : 1)) << k;
        p->Update(k == 0 ? 0.01f : 0.1f); // clock k x 0.1 + 0.01
        ASSERT_NEAR(p->GetShownTime(), k * 0.1, 1e-6) << k;
        ExpectColour(Pixel(p, 0, 0), FrameColour(k), "top left");
        ExpectColour(Pixel(p, 32, 16), FrameColour(k), "bottom right");
        uint32_t nPitch = 0;
        const uint8_t* pTexels = static_cast<const uint8_t*>(BitmapLock(p->GetBitmap(), 0, 0, &nPitch));
        ASSERT_GT(nPitch, 33u * 4u);
        EXPECT_EQ(pTexels[nPitch - 1], 0); // padding untouched
        BitmapUnlock(p->GetBitmap(), 0);
        if (k == 0)
        {
            // A clock earlier than the oldest queued picture keeps the previous one on screen.
            ASSERT_TRUE(WaitPictures(p, 2));
            p->Update(0.02f);
            p->Update(-0.02f);
            EXPECT_EQ(p->GetShownTime(), 0.0);
        }
    }
    // The end: the next presentations find nothing more and stop and close the player.
    ASSERT_TRUE(WaitUntil([&] {
        p->Update(0.1f);
        return !p->IsPlaying();
    }));
    EXPECT_TRUE(p->IsFinished());
    ExpectColour(Pixel(p, 5, 5), SColour{0, 0, 0}, "cleared at the stop");
}

TEST_F(VideoPlaybackTest, PicturesBehindTheClockAreDropped)
{
    const std::string path = TempPath("drop.mkv");
    ASSERT_TRUE(WriteMovie(path, 16, 16, 10, 10, false));
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), false), 1);
    ASSERT_TRUE(WaitUntil([&] { return !p->IsBuffering(); }));
    ASSERT_TRUE(WaitPictures(p, 2));
    p->Update(0.01f);
    EXPECT_EQ(p->GetShownTime(), 0.0);
    ASSERT_TRUE(WaitPictures(p, 2)); // frames 1 and 2
    p->Update(0.19f);                // clock 0.2: frame 1 is behind the nearest and never shown
    EXPECT_NEAR(p->GetShownTime(), 0.2, 1e-6);
    ExpectColour(Pixel(p, 3, 3), FrameColour(2), "frame 2");
    ASSERT_TRUE(WaitPictures(p, 2));
    p->Update(0.1f);
    EXPECT_NEAR(p->GetShownTime(), 0.3, 1e-6);
}

TEST_F(VideoPlaybackTest, OnTheGameClockAMovieWithSoundEndsWhenTheClockReachesItsEnd)
{
    // Stepped by the game's clock, the movie's end follows that clock: the sound output plays in real time
    // and the stream's threads end with it, but the last picture stays until the clock has passed it.
    const std::string path = TempPath("game_clock.mkv");
    ASSERT_TRUE(WriteMovie(path, 8, 8, 5, 10, true));
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), true), 1);
    ASSERT_TRUE(p->HasSound());
    ASSERT_TRUE(WaitUntil([&] { return !p->IsBuffering(); }));
    for (int k = 0; k < 5; ++k)
    {
        ASSERT_TRUE(WaitPictures(p, 1)) << k;
        p->Update(k == 0 ? 0.01f : 0.1f);
        ASSERT_NEAR(p->GetShownTime(), k * 0.1, 1e-6) << k;
    }
    // The game stands still at 0.41 s while the sound plays out and every thread of the stream ends.
    ASSERT_TRUE(WaitUntil([&] {
        p->Update(0.0f);
        return CountThreads("VideoStreamWork") == 0 && CountThreads("VideoWorker") == 0 && CountThreads("AudioWorker") == 0;
    }));
    p->Update(0.0f);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_FALSE(p->IsFinished());
    ExpectColour(Pixel(p, 3, 3), FrameColour(4), "the last picture stays");
    // The clock passes the movie's end (0.5 s).
    p->Update(0.1f);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_TRUE(p->IsFinished());
}

TEST_F(VideoPlaybackTest, LoopingVideoRestartsItsClock)
{
    const std::string path = TempPath("loop.mkv");
    ASSERT_TRUE(WriteMovie(path, 8, 8, 4, 10, false));
    CKelvarVideoLibav* p = Create();
    p->SetLoop(true);
    EXPECT_TRUE(p->GetLoop());
    ASSERT_EQ(p->Open(path.c_str(), false), 1);
    ASSERT_TRUE(WaitUntil([&] { return !p->IsBuffering(); }));
    double fLast = -1;
    bool bRestarted = false;
    for (int i = 0; i < 12 && !bRestarted; ++i)
    {
        ASSERT_TRUE(WaitPictures(p, 1));
        p->Update(i == 0 ? 0.01f : 0.1f);
        if (p->GetShownTime() < fLast)
        {
            bRestarted = true;
            EXPECT_LT(p->GetPlayerClock(), 0.2f);
        }
        fLast = p->GetShownTime();
    }
    EXPECT_TRUE(bRestarted);
    EXPECT_FALSE(p->IsFinished());
    EXPECT_TRUE(p->IsPlaying());
}

TEST_F(VideoPlaybackTest, SoundTrackPlaysOnItsOwnThreadAndCloseJoinsAllThree)
{
    const std::string path = TempPath("with_sound.mkv");
    ASSERT_TRUE(WriteMovie(path, 16, 8, 10, 10, true));
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), true), 1);
    EXPECT_TRUE(p->HasSound());
    // The threads name themselves as they start.
    EXPECT_TRUE(WaitUntil([] {
        return CountThreads("VideoStreamWork") == 1 && CountThreads("VideoWorker") == 1 && CountThreads("AudioWorker") == 1;
    }));
    p->SetVolume(0.5f);
    // Presented on the sound track's clock, which advances as the null output plays.
    EXPECT_TRUE(WaitUntil([&] {
        p->UpdateSynced();
        return p->GetShownTime() >= 0.2;
    }));
    p->Close();
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(CountThreads("VideoStreamWork"), 0);
    EXPECT_EQ(CountThreads("VideoWorker"), 0);
    EXPECT_EQ(CountThreads("AudioWorker"), 0);

    // Without sound asked for: two threads, wall clock.
    ASSERT_EQ(p->Open(path.c_str(), false), 1);
    EXPECT_FALSE(p->HasSound());
    EXPECT_TRUE(WaitUntil([] { return CountThreads("VideoWorker") == 1; }));
    EXPECT_EQ(CountThreads("AudioWorker"), 0);
}

TEST_F(VideoPlaybackTest, ShortSoundTrackDrainsAndTheMovieFinishes)
{
    // Three sound buffers only: the sound track's final drain must end once nothing is queued.
    const std::string path = TempPath("short_sound.mkv");
    ASSERT_TRUE(WriteMovie(path, 8, 8, 3, 10, true));
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), true), 1);
    ASSERT_TRUE(p->HasSound());
    EXPECT_TRUE(WaitUntil([&] {
        p->UpdateSynced();
        return p->IsFinished();
    }));
    EXPECT_NEAR(p->GetShownTime(), 0.2, 1e-6);
    p->Close();
}

TEST_F(VideoPlaybackTest, UnplayableFilesGiveMinusTwoAndNoThreads)
{
    const std::string text = TempPath("notes.txt");
    std::ofstream(text) << "This is a text file, not a movie.\n";
    const std::string good = TempPath("good.mkv");
    ASSERT_TRUE(WriteMovie(good, 16, 16, 5, 10, true));
    const std::string truncated = TempPath("truncated.mkv");
    {
        std::ifstream in(good, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncated, std::ios::binary).write(bytes.data(), 120);
    }
    const std::string soundOnly = TempPath("sound_only.mkv");
    ASSERT_TRUE(WriteMovie(soundOnly, 16, 16, 5, 10, true, false));
    const std::string empty = TempPath("empty.mkv");
    std::ofstream(empty).close();
    // The video codec renamed to one no decoder knows.
    const std::string unknownCodec = TempPath("unknown_codec.mkv");
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const size_t nAt = bytes.find("FFV1"); // the four-character code after "V_MS/VFW/FOURCC"
        ASSERT_NE(nAt, std::string::npos);
        bytes.replace(nAt, 4, "QQQQ");
        std::ofstream(unknownCodec, std::ios::binary) << bytes;
    }

    for (const std::string& path : {text, truncated, soundOnly, empty, unknownCodec, TempPath("missing.mkv")})
    {
        CKelvarVideoLibav* p = Create();
        EXPECT_EQ(p->Open(path.c_str(), true), -2) << path;
        EXPECT_FALSE(p->IsPlaying()) << path;
        EXPECT_EQ(CountThreads("VideoStreamWork"), 0) << path;
        EXPECT_EQ(CountThreads("VideoWorker"), 0) << path;
        p->Update(0.1f);
        p->UpdateSynced();
        DestroyVideoPlayer();
    }
    EXPECT_EQ(g_pVideoPlayer, nullptr);
}

TEST_F(VideoPlaybackTest, DestroyWhilePlayingStopsEverything)
{
    const std::string path = TempPath("destroy.mkv");
    ASSERT_TRUE(WriteMovie(path, 16, 16, 30, 10, true));
    CKelvarVideoLibav* p = Create();
    ASSERT_EQ(p->Open(path.c_str(), true), 1);
    const int32_t nBitmaps = BitmapGetUsedCount();
    // Decoding runs ahead and blocks on full queues; destruction must wake and join it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyVideoPlayer();
    EXPECT_EQ(g_pVideoPlayer, nullptr);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps - 1);
    EXPECT_EQ(CountThreads("VideoWorker"), 0);
    ResetVideoTexture();
    EXPECT_EQ(g_nVideoTextureHandle, -1);
}
