// Music streams and mixer: slot fades and curves, crossfades, pause and volume, voice slots, with Ogg
// files written by the test and played on the null audio output.
#include "SoundTestUtil.h"

#include "engine/media/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace soundtest;

namespace
{
// Plays short Ogg files through the sound manager and steps its fades by calling Update with
// chosen numbers of seconds, then reads the outcome from the stream slots and the device. Slot 0
// holds the main music and slot 1 the outgoing track of a crossfade, while slots 2 and 3 serve the
// voices. The files are written once for the suite, and each test gets a new manager. The manager
// needs its data folder, Init, StartDevice and track table, in that order, before a test can play
// a track by number.
const char* const kTracks[] = {"Musics/menu.ogg", "Musics/Ambient_Night.ogg", "Musics/Giant.ogg"};

class MusicStreamTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = TempDir("music_streams");
        // The first two tracks of the table get a file; no test here plays the third.
        ASSERT_TRUE(WriteOgg(s_Dir + "/Musics/menu.ogg", 3.0f));
        ASSERT_TRUE(WriteOgg(s_Dir + "/Musics/Ambient_Night.ogg", 3.0f));
        ASSERT_TRUE(WriteOgg(s_Dir + "/Voices/line.ogg", 3.0f));
    }
    void SetUp() override { Make(1); }
    void TearDown() override
    {
        // Streams are stopped while the manager and its device still exist, and only then is the
        // manager destroyed.
        if (m_pManager)
            m_pManager->StopAllStreams(true);
        m_pManager.reset();
        // The prefix is set outside the manager and outlives it, so it is put back for tests that
        // run later.
        SetDataFolderPrefix("");
    }
    void Make(int nMusicOn)
    {
        // SetUp has already made a manager when a test calls Make again, so the old one is shut
        // down first.
        if (m_pManager)
            m_pManager->StopAllStreams(true);
        m_pManager.reset();
        SSoundSettings settings;
        settings.m_nMusicOn = nMusicOn;
        // The table holds relative names such as Musics/menu.ogg, which need the suite's folder
        // and a slash in front.
        SetDataFolderPrefix((s_Dir + "/").c_str());
        m_pManager = std::make_unique<CSoundManager>(settings);
        ASSERT_TRUE(m_pManager->Init(150, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pManager->m_nStarted = 1;
        // The count must match the number of entries in kTracks.
        m_pManager->SetTrackTable(kTracks, 3);
    }
    SStreamSlot& Slot(int i) { return *m_pManager->GetStreamSlot(i); }
    // The device counts volume from 0 to 100 and a slot from 0 to 1. The slot must hold a stream
    // here.
    float DeviceVolume(int i) { return m_pManager->m_Device.GetStreamVolume(Slot(i).m_pStream); }

    static std::string s_Dir;
    std::unique_ptr<CSoundManager> m_pManager;
};
std::string MusicStreamTest::s_Dir;
} // namespace

TEST_F(MusicStreamTest, CrossfadeFollowsTheCurve)
{
    struct SCase
    {
        int m_nCurve;
        float m_fQuarter; // progress function at a quarter of the fade
    };
    // (1 - cos(pi / 4)) / 2 is about 0.146, against 0.25 on the linear curve. After a quarter of
    // the fade the old track is thus at about 0.854 and the new one at 0.146, or 85.4 and 14.6 on
    // the device.
    const float fCosine = (1.0f - std::cos(3.14159265f * 0.25f)) / 2.0f;
    for (const SCase& c : {SCase{e_CurveLinear, 0.25f}, SCase{e_CurveCosine, fCosine}})
    {
        // Clears both slots left by the previous curve, so that each case starts from silence.
        m_pManager->StopAllStreams(true);
        m_pManager->PlayMusicTrack(0, true, 0, true, c.m_nCurve);
        ASSERT_NE(Slot(0).m_pStream, nullptr);
        EXPECT_TRUE(Slot(0).m_bActive);
        EXPECT_FLOAT_EQ(Slot(0).m_fCurrentVolume, 1.0f);
        SStreamHandle* pOld = Slot(0).m_pStream;

        m_pManager->CrossfadeMusic(1, true, 1.0f, c.m_nCurve);
        // The playing stream itself moves to slot 1 and fades out there, while a newly opened one
        // takes slot 0. Code that kept the slot number of the old track would now be looking at
        // the new one.
        ASSERT_EQ(Slot(1).m_pStream, pOld);
        ASSERT_NE(Slot(0).m_pStream, nullptr);
        EXPECT_NE(Slot(0).m_pStream, pOld);
        EXPECT_TRUE(Slot(1).m_bStopping);

        m_pManager->Update(0.25f);
        EXPECT_NEAR(Slot(1).m_fCurrentVolume, 1.0f - c.m_fQuarter, 1e-4f) << c.m_nCurve;
        EXPECT_NEAR(Slot(0).m_fCurrentVolume, c.m_fQuarter, 1e-4f) << c.m_nCurve;
        EXPECT_NEAR(DeviceVolume(1), 100.0f * (1.0f - c.m_fQuarter), 1e-2f);
        EXPECT_NEAR(DeviceVolume(0), 100.0f * c.m_fQuarter, 1e-2f);
        // Half way through, both curves give 0.5, so one expected value serves for both.
        m_pManager->Update(0.25f);
        EXPECT_NEAR(Slot(0).m_fCurrentVolume, 0.5f, 1e-4f);

        m_pManager->Update(0.5f);
        // The updates now add up to 1.25 s, past the end of the 1 s fade.
        m_pManager->Update(0.25f);
        EXPECT_EQ(Slot(1).m_pStream, nullptr); // released when its stop time ran out
        EXPECT_FALSE(Slot(1).m_bActive);
        EXPECT_FLOAT_EQ(Slot(0).m_fCurrentVolume, 1.0f);
        EXPECT_EQ(Slot(0).m_nFadeKind, e_FadeNone);
    }
}

TEST_F(MusicStreamTest, ThirdTrackFailsWithBothMusicStreamsBusy)
{
    m_pManager->PlayMusicTrack(0, true, 0, true, 0);
    m_pManager->CrossfadeMusic(1, true, 2.0f, 0);
    ASSERT_NE(Slot(0).m_pStream, nullptr);
    ASSERT_NE(Slot(1).m_pStream, nullptr);
    // Slot 2 is chosen because the crossfade still holds slots 0 and 1.
    EXPECT_EQ(m_pManager->SelectTrack(0, 0), 2);
    int nFlag = 7;
    EXPECT_FALSE(m_pManager->PlaySelectedTrack(&nFlag, false, 0));
    // A failed start leaves the caller's flag untouched, whereas a successful one sets it to 0, as
    // the voice test shows.
    EXPECT_EQ(nFlag, 7);
    EXPECT_EQ(Slot(2).m_pStream, nullptr);
    // Flagged active without a stream: the next request answers true until it is stopped.
    EXPECT_TRUE(Slot(2).m_bActive);
    EXPECT_TRUE(m_pManager->PlaySelectedTrack(nullptr, false, 0));
}

TEST_F(MusicStreamTest, CrossfadeToThePlayingTrackRestartsIt)
{
    m_pManager->PlayMusicTrack(1, true, 0, true, 0);
    m_pManager->CrossfadeMusic(1, true, 0.5f, e_CurveCosine);
    ASSERT_NE(Slot(1).m_pStream, nullptr);
    ASSERT_NE(Slot(0).m_pStream, nullptr);
    // Asking for the track that is already playing is no special case: it is opened a second time
    // and fades in over its own older stream.
    EXPECT_EQ(Slot(0).m_pStream->m_nTrack, 1);
    EXPECT_EQ(Slot(1).m_pStream->m_nTrack, 1);
    EXPECT_NE(Slot(0).m_pStream, Slot(1).m_pStream);
}

TEST_F(MusicStreamTest, PlayingTheTrackDuringItsStopFadeStillEndsIt)
{
    m_pManager->PlayMusicTrack(0, true, 0, true, 0);
    m_pManager->StopMainMusic(1.0f, 0);
    m_pManager->Update(0.5f);
    EXPECT_NEAR(Slot(0).m_fCurrentVolume, 0.5f, 1e-4f);
    m_pManager->PlayMusicTrack(0, true, 1.0f, true, 0); // turns the fade into a fade-in
    EXPECT_EQ(Slot(0).m_nFadeKind, e_FadeIn);
    m_pManager->Update(0.25f);
    EXPECT_TRUE(Slot(0).m_bActive);
    // The stop time goes on running under the new fade-in: 0.5 + 0.25 is 0.75 s and still active,
    // and 0.3 more makes 1.05 s, past the 1 s given to StopMainMusic. The slot ends although its
    // fade kind says it is fading in.
    m_pManager->Update(0.3f);
    EXPECT_FALSE(Slot(0).m_bActive);
    EXPECT_EQ(Slot(0).m_pStream, nullptr);
}

TEST_F(MusicStreamTest, MusicVolumeZeroPausesAndBackResumes)
{
    m_pManager->PlayMusicTrack(0, true, 0, true, 0);
    SStreamHandle* pHandle = Slot(0).m_pStream;
    ASSERT_NE(pHandle, nullptr);
    m_pManager->SetMusicVolume(0);
    EXPECT_TRUE(Slot(0).m_bPaused);
    EXPECT_TRUE(m_pManager->m_Device.IsStreamPaused(pHandle));
    m_pManager->SetMusicVolume(40);
    EXPECT_FALSE(Slot(0).m_bPaused);
    EXPECT_FALSE(m_pManager->m_Device.IsStreamPaused(pHandle));
    // A setting of 40 out of 100 is 0.4 in the slot and 40 on the device.
    EXPECT_FLOAT_EQ(Slot(0).m_fCurrentVolume, 0.4f);
    EXPECT_FLOAT_EQ(DeviceVolume(0), 40.0f);

    // A track started while the music volume is 0 is paused at once.
    m_pManager->StopMainMusic(0, 0);
    m_pManager->SetMusicVolume(0);
    // The earlier stream was stopped first, so this is a real start and not a change to a running
    // track.
    m_pManager->PlayMusicTrack(1, true, 0, true, 0);
    EXPECT_TRUE(Slot(0).m_bPaused);
}

TEST_F(MusicStreamTest, PauseWithFadeReachesTheDevicePauseWhenTimeIsUp)
{
    m_pManager->PlayMusicTrack(0, true, 0, true, 0);
    m_pManager->PauseMainMusic(0.5f, 0);
    EXPECT_TRUE(Slot(0).m_bPausing);
    m_pManager->Update(0.25f);
    // Half of the 0.5 s has passed: the volume is falling, but the device still plays. It is
    // paused once the fade is over, so the sound does not break off.
    EXPECT_FALSE(m_pManager->m_Device.IsStreamPaused(Slot(0).m_pStream));
    EXPECT_NEAR(Slot(0).m_fCurrentVolume, 0.5f, 1e-4f);
    m_pManager->Update(0.25f);
    EXPECT_TRUE(m_pManager->m_Device.IsStreamPaused(Slot(0).m_pStream));
    m_pManager->ResumeMainMusic(0.5f, 0);
    // Resuming works the other way round: the device starts at once and the volume then climbs
    // from 0, reaching 0.5 after half the time.
    EXPECT_FALSE(m_pManager->m_Device.IsStreamPaused(Slot(0).m_pStream));
    m_pManager->Update(0.25f);
    EXPECT_NEAR(Slot(0).m_fCurrentVolume, 0.5f, 1e-4f);
}

TEST_F(MusicStreamTest, MusicOffIgnoresTheMusicSlot)
{
    Make(0);
    // No track is registered with the device when music is off, even though Make passes the table
    // of three.
    EXPECT_EQ(m_pManager->m_Device.GetTrackCount(), 0);
    m_pManager->PlayMusicTrack(0, true, 0, true, 0);
    EXPECT_EQ(Slot(0).m_pStream, nullptr);
    m_pManager->CrossfadeMusic(1, true, 1.0f, 0);
    EXPECT_EQ(Slot(1).m_pStream, nullptr);
    m_pManager->PauseMainMusic(0, 0);
    EXPECT_FALSE(Slot(0).m_bPaused);
    // The voice slots do not test the switch.
    EXPECT_EQ(m_pManager->SetMusic((s_Dir + "/Voices/line.ogg").c_str(), 0), 2);
    EXPECT_TRUE(m_pManager->PlayMusic(nullptr, false, 0));
    EXPECT_NE(Slot(2).m_pStream, nullptr);
}

TEST_F(MusicStreamTest, VoiceSlotsAndTimeLeft)
{
    // -1 means there is no stream to measure. True asks for a voice, counted from 0, so voice 0 is
    // slot 2; false asks for the music.
    EXPECT_EQ(m_pManager->GetStreamTimeLeft(true, 0), -1.0f);
    EXPECT_EQ(m_pManager->GetStreamTimeLeft(false, 0), -1.0f);

    const std::string line = s_Dir + "/Voices/line.ogg";
    // An index of -1 takes the first free voice slot, and the result is the slot number, not the
    // voice number.
    EXPECT_EQ(m_pManager->SetMusic(line.c_str(), -1), 2);
    int nFlag = 5;
    EXPECT_TRUE(m_pManager->PlayMusic(&nFlag, false, 0));
    EXPECT_EQ(nFlag, 0);
    const float fLeft = m_pManager->GetStreamTimeLeft(true, 0);
    EXPECT_GT(fLeft, 1.0f);
    EXPECT_LE(fLeft, 3.0f);
    EXPECT_TRUE(m_pManager->PlayMusic(nullptr, false, 0)); // already active

    // A missing file still takes the slot: no sound, nothing left.
    EXPECT_EQ(m_pManager->SetMusic("/nonexistent/line.ogg", -1), 3);
    EXPECT_TRUE(m_pManager->PlayMusic(nullptr, false, 1));
    // 0 rather than -1: the slot is taken, but without sound there is nothing left to wait for.
    EXPECT_EQ(m_pManager->GetStreamTimeLeft(true, 1), 0.0f);

    // Both voice slots hold streams: no free slot.
    EXPECT_EQ(m_pManager->SetMusic(line.c_str(), -1), -1);
    m_pManager->SetVoicesVolume(150);
    // Values above 100 are cut to 100.
    EXPECT_EQ(m_pManager->m_nVoicesVolume, 100);
    m_pManager->SetVoicesVolume(30);
    EXPECT_FLOAT_EQ(Slot(2).m_fCurrentVolume, 0.3f);

    m_pManager->StopMusic(0, 0, 0);
    EXPECT_EQ(Slot(2).m_pStream, nullptr);
    EXPECT_EQ(m_pManager->GetStreamTimeLeft(true, 0), -1.0f);
    EXPECT_EQ(m_pManager->SetMusic(line.c_str(), 7), -1); // no such voice slot
}

TEST_F(MusicStreamTest, MusicWorldEvents)
{
    m_pManager->OnWorldEvent(1755, 0, 1, 0);
    ASSERT_NE(Slot(0).m_pStream, nullptr);
    EXPECT_EQ(Slot(0).m_nFadeKind, e_FadeIn);
    EXPECT_FLOAT_EQ(Slot(0).m_fFadeDuration, 1.0f);
    m_pManager->OnWorldEvent(1762, 50, 20, 0);
    // The event gives the target in hundredths and the time in tenths of a second: 50 becomes 0.5
    // and 20 becomes 2 s.
    EXPECT_FLOAT_EQ(Slot(0).m_fFadeValue, 0.5f);
    EXPECT_FLOAT_EQ(Slot(0).m_fFadeDuration, 2.0f);
    m_pManager->OnWorldEvent(1756, 0, 0, 0);
    EXPECT_EQ(Slot(0).m_pStream, nullptr);
    // The table has three entries, so 99 must be refused before it is used as an index.
    m_pManager->OnWorldEvent(1755, 99, 1, 0); // track outside the table
    EXPECT_EQ(Slot(0).m_pStream, nullptr);
}
