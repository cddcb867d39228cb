// Sound manager: records and handles, voice scheduling and stealing, fades, contexts, world events and the
// resource handlers, on the null audio output.
#include "SoundTestUtil.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/sound/Matrix33Inverse.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

using namespace soundtest;

namespace
{
// One frame is about 0.0167 s, as long as the 1/60 s short fade. Tests therefore allow a few
// frames for such a fade to begin, run out and free its voice.
constexpr float kFrame = 1.0f / 60.0f;

class SoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pManager = std::make_unique<CSoundManager>();
        // The constructor itself publishes the manager in the global pointer, before Init is
        // called.
        ASSERT_EQ(g_pSoundManager, m_pManager.get());
        ASSERT_TRUE(m_pManager->Init(150, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pController = std::make_unique<CKelvarDefaultSoundController>(-1);
        // Without this flag Update leaves the clock and the voices alone, as
        // NothingHappensUntilStarted checks.
        m_pManager->m_nStarted = 1;
        InitResourceBanks();
        ResetScriptPostRecord();
    }
    void TearDown() override
    {
        // Banks go first, while the manager still exists, because releasing a sound detaches its
        // voices and gives its bytes back to the manager's total. In the type mask, bit 0 is type
        // 0, so 0xF covers types 0 to 3.
        UnloadResourceTypes(0, 0xF);
        UnloadResourceTypes(1, 0xF);
        m_pController.reset();
        m_pManager.reset();
    }

    // Loads sounds of the given lengths into bank nBank, type 0, through the registered handlers.
    void LoadBank(int nBank, const std::vector<float>& lengths)
    {
        // The records are laid end to end, so a sound's resource index is its position in the list
        // of lengths.
        std::vector<uint8_t> bytes;
        for (float f : lengths)
        {
            const std::vector<uint8_t> one = MakeSoundRecord(f);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        // The fixture keeps the bytes until the test ends. Growing the outer vector moves the
        // inner ones without moving their storage, so a pointer to an earlier bank's data stays
        // good.
        m_Banks.push_back(bytes);
        // The handlers have to be registered before the load that runs them.
        RegisterResourceType(nBank, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr, StopAllDeviceVoices, nullptr);
        CMemoryResourceStream stream(m_Banks.back().data(), m_Banks.back().size());
        ASSERT_TRUE(LoadResourceItems(nBank, 0, &stream, int(lengths.size())));
    }
    SSoundResource* Resource(int nBank, int nIndex)
    {
        return static_cast<SSoundResource*>(CResourceBank::Find(PackResourceId(nBank, 0, nIndex)));
    }

    // A plain record, validated and started, attached to the default controller.
    SoundInstance* StartPlain(SSoundResource* pResource, float fKey = 0, bool bLoop = false)
    {
        SoundInstance* s = m_pManager->AllocSound();
        // Null here means that the pool is full.
        if (!s)
            return nullptr;
        if (bLoop)
            SoundSetLoop(s);
        // Sets the key for listener 0. A lower key wins when voices are scarce, so 0 is a strong
        // claim.
        SoundSetKey(s, 0, fKey);
        AttachSound(s, m_pController.get());
        // The controller switches off a record that has no slot, so this has to happen before the
        // first update.
        EXPECT_TRUE(m_pController->SubmitSound(s, nullptr, -1));
        // Validation ties the record to its samples and returns null when they cannot be played.
        // StartSound comes after it.
        EXPECT_EQ(ValidateSound(s, pResource), s);
        m_pManager->StartSound(s);
        return s;
    }
    // Moves the manager's clock by n x dt without waiting, while the null output plays in real
    // time. Fades and play lengths can be stepped this way, but the natural end of a sound needs a
    // real sleep.
    void Frames(int n, float dt = kFrame)
    {
        for (int i = 0; i < n; ++i)
            m_pManager->Update(dt);
    }

    std::unique_ptr<CSoundManager> m_pManager;
    std::unique_ptr<CKelvarDefaultSoundController> m_pController;
    std::vector<std::vector<uint8_t>> m_Banks;
};
} // namespace

TEST(SoundMath, Matrix33InverseOfRotationAndSingular)
{
    float m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}; // 90 degrees about z
    // The inverse of a rotation is its transpose, so the 1 and the -1 off the diagonal trade
    // places.
    Matrix33Inverse(m);
    const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6f);
    // The second row is twice the first, so the determinant is 0. The function then fills the
    // matrix with zeros instead of dividing by it.
    float s[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    Matrix33Inverse(s);
    for (float f : s)
        EXPECT_EQ(f, 0.0f);
}

TEST_F(SoundManagerTest, InitOnlyOnceAndPoolRefusesWhenFull)
{
    EXPECT_FALSE(m_pManager->Init(150, 4));
    CSoundManager other;
    EXPECT_FALSE(other.Init(0, 4));
    EXPECT_FALSE(other.Init(10, 0));

    std::vector<SoundInstance*> all;
    // The loop ends when AllocSound returns null, which it does once the 150 records given to Init
    // are taken.
    while (SoundInstance* s = m_pManager->AllocSound())
        all.push_back(s);
    EXPECT_EQ(all.size(), 150u);
    EXPECT_EQ(m_pManager->m_nAllocated, 150);
    m_pManager->FreeSound(all[7]);
    // Record 7 is the single free one, so the pool has to hand back that address.
    EXPECT_EQ(m_pManager->AllocSound(), all[7]);
}

TEST_F(SoundManagerTest, StaleAndForgedHandlesDesignateNoRecord)
{
    SoundInstance* s = m_pManager->AllocSound();
    // A handle carries the record's index in its low bits and a generation above them, and both
    // must match. Adding 1000 pushes the index past the 150 records; flipping bit 20 alters the
    // generation.
    const uint64_t nHandle = m_pManager->GetHandle(s);
    EXPECT_EQ(m_pManager->FromHandle(nHandle), s);
    EXPECT_EQ(m_pManager->FromHandle(0), nullptr);
    EXPECT_EQ(m_pManager->FromHandle(nHandle + 1000), nullptr);        // index out of range
    EXPECT_EQ(m_pManager->FromHandle(nHandle ^ (1ull << 20)), nullptr); // wrong generation
    EXPECT_EQ(m_pManager->FromHandle(nHandle | (1ull << 40)), nullptr); // wider than a script variable
    EXPECT_EQ(m_pManager->FromHandle(reinterpret_cast<uintptr_t>(s)), nullptr); // an address is no handle

    // Scripts keep handles in 32-bit variables: every handle, record 0's too, is positive there.
    for (int i = 0; i < 3; ++i)
    {
        const uint64_t h = m_pManager->GetHandle(&m_pManager->m_pSounds[i]);
        // Zero is kept for "no sound", and a clear top bit keeps the value positive when a script
        // reads it as a signed number.
        EXPECT_GT(h, 0u);
        EXPECT_LE(h, 0x7FFFFFFFu);
    }

    m_pManager->FreeSound(s);
    EXPECT_EQ(m_pManager->FromHandle(nHandle), nullptr);
    SoundInstance* again = m_pManager->AllocSound();
    ASSERT_EQ(again, s); // same slot reused...
    EXPECT_EQ(m_pManager->FromHandle(nHandle), nullptr); // ...but the old handle stays dead

    // A world event with the stale handle changes nothing.
    const uint64_t nIgnoredBefore = m_pManager->m_nWorldEventsIgnored;
    // On a live record event 1715 sets the loop flag and 1712 the minimum distance. The clear flag
    // shows that the stale handle did not reach the record now in the same slot, and both events
    // are counted as ignored.
    m_pManager->OnWorldEvent(1715, nHandle, 0, 0);
    m_pManager->OnWorldEvent(1712, 0xFFFFFFFFFFFFull, 55, 0);
    EXPECT_EQ(again->m_nFlags & e_SoundLoop, 0u);
    EXPECT_EQ(m_pManager->m_nWorldEventsIgnored, nIgnoredBefore + 2);
}

TEST_F(SoundManagerTest, BankSoundsLoadAndReleaseInAnyOrder)
{
    LoadBank(0, {0.05f, 0.05f});
    LoadBank(1, {0.1f});
    ASSERT_NE(Resource(0, 0), nullptr);
    ASSERT_NE(Resource(1, 0), nullptr);
    EXPECT_EQ(Resource(0, 2), nullptr);
    // Samples are 16-bit at 22050 Hz. 0.05 s gives 1102 whole samples, so bank 0 holds 2 x 2 x
    // 1102 = 4408 bytes; 0.1 s gives 2205 samples or 4410 bytes, 8818 in total.
    EXPECT_EQ(m_pManager->m_nTotalSampleBytes, int64_t(2 * 2 * 1102 + 2 * 2205));
    const int nBufferBank1 = Resource(1, 0)->m_Data.m_Entry.m_nBuffer;

    // The first-loaded bank goes first; bank 1's sound keeps its buffer and still plays.
    UnloadResourceTypes(0, 1);
    LoadBank(0, {0.02f, 0.02f, 0.02f});
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Resource(0, i)->m_Data.m_Entry.m_nBuffer, nBufferBank1);
    SoundInstance* s = StartPlain(Resource(1, 0));
    // StartSound only marks the record as wanting to play; a voice is assigned during the next
    // update.
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    EXPECT_EQ(m_pManager->m_Device.GetChannel(s->m_pVoices[0]->m_nChannel).m_pSamples, &Resource(1, 0)->m_Data);

    // Releasing the bank under a playing sound detaches its voice; the record can no longer start.
    UnloadResourceTypes(1, 1);
    // The voice is already gone when the unload returns, with no update in between, so no voice is
    // left pointing at released samples.
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    Frames(3);
    EXPECT_EQ(m_pManager->m_nActiveVoices, 0);
    EXPECT_EQ(m_pManager->m_nTotalSampleBytes, int64_t(3 * 2 * 441));
}

TEST_F(SoundManagerTest, ShortSoundIsCollectedAndItsRecordReleased)
{
    LoadBank(0, {0.2f});
    SoundInstance* s = StartPlain(Resource(0, 0));
    // The slot can be reused after release, so the handle, not the pointer, tells whether this
    // particular sound still exists.
    const uint64_t nHandle = m_pManager->GetHandle(s);
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    EXPECT_EQ(s->m_Listeners[0].m_nState, 2);
    EXPECT_EQ(m_pManager->m_nActiveVoices, 1);
    bool bGone = false;
    // The sleep is needed because the end is noticed when the device has really played the
    // samples. The loop gives up after 1000 x 5 ms, about five seconds, instead of hanging.
    for (int i = 0; i < 1000 && !bGone; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_pManager->Update(0.005f);
        bGone = m_pManager->FromHandle(nHandle) == nullptr;
    }
    EXPECT_TRUE(bGone);
    EXPECT_EQ(m_pManager->m_nActiveVoices, 0);
    EXPECT_EQ(m_pManager->m_nAllocated, 0);
}

TEST_F(SoundManagerTest, LoopingSoundEndsOnlyWhenStopped)
{
    LoadBank(0, {0.05f});
    SoundInstance* s = StartPlain(Resource(0, 0), 0, true);
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    // Saved now because the voice is detached by the time the channel is checked at the end.
    const int nChannel = s->m_pVoices[0]->m_nChannel;
    // Ten waits of 20 ms make 0.2 s, four times the length of the sound, so a missed loop would
    // show up as a lost voice.
    for (int i = 0; i < 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_pManager->Update(0.02f);
    }
    ASSERT_NE(s->m_pVoices[0], nullptr);
    EXPECT_TRUE(m_pManager->m_Device.IsSourcePlaying(m_pManager->m_Device.GetChannel(nChannel).m_nSource));

    // EndSound with fade 0 fades over max(1/60 s, fade-out).
    SoundSetFadeOut(s, 0.1f);
    m_pManager->EndSound(s, 0);
    EXPECT_EQ(s->m_pVoices[0]->m_nState, 5);
    EXPECT_FLOAT_EQ(s->m_pVoices[0]->m_fFadeDuration, 0.1f);
    Frames(3, 0.02f);
    EXPECT_NEAR(s->m_Listeners[0].m_fCurrentVolume, 0.4f, 1e-4f); // three steps of 0.02 s into 0.1 s
    // The remaining 0.04 s of the fade takes two more steps. After that the record itself is
    // released, not just its voice, which is how ending differs from deactivating.
    Frames(10, 0.02f);
    EXPECT_EQ(m_pManager->m_nAllocated, 0);
    EXPECT_FALSE(m_pManager->m_Device.GetChannel(nChannel).m_nInUse);
}

TEST_F(SoundManagerTest, FadeInDefaultStartsFullAndShortFadeIsRaised)
{
    LoadBank(0, {1.0f});
    SoundInstance* full = StartPlain(Resource(0, 0), 1);
    // Built by hand instead of through StartPlain, because the fade-in has to be set before the
    // record starts.
    SoundInstance* brief = m_pManager->AllocSound();
    SoundSetFadeIn(brief, 0.005f);
    AttachSound(brief, m_pController.get());
    m_pController->SubmitSound(brief, nullptr, -1);
    ValidateSound(brief, Resource(0, 0));
    m_pManager->StartSound(brief);
    Frames(1);
    ASSERT_NE(full->m_pVoices[0], nullptr);
    ASSERT_NE(brief->m_pVoices[0], nullptr);
    EXPECT_EQ(full->m_pVoices[0]->m_nState, 2);
    EXPECT_FLOAT_EQ(full->m_Listeners[0].m_fCurrentVolume, 1.0f);
    EXPECT_EQ(brief->m_pVoices[0]->m_nState, 3);
    // The requested 0.005 s is shorter than 1/60 s, so the longer value is used.
    EXPECT_FLOAT_EQ(brief->m_pVoices[0]->m_fFadeDuration, kSoundShortFade);
    // The update that starts the voice leaves the volume at 0; the fade advances from the next
    // one. Two further frames cover 2/60 s, more than the whole fade.
    EXPECT_FLOAT_EQ(brief->m_Listeners[0].m_fCurrentVolume, 0.0f);
    Frames(2);
    EXPECT_EQ(brief->m_pVoices[0]->m_nState, 2);
    EXPECT_FLOAT_EQ(brief->m_Listeners[0].m_fCurrentVolume, 1.0f);
}

TEST_F(SoundManagerTest, SixtyFifthVoiceStealsOnlyFromAHigherKey)
{
    LoadBank(0, {1.0f});
    std::vector<SoundInstance*> busy;
    // With 64 voices the keys run from 10 to 73, so the last record holds the highest key and is
    // the one to lose its voice.
    for (int i = 0; i < kSoundVoiceCount; ++i)
        busy.push_back(StartPlain(Resource(0, 0), float(10 + i), true));
    Frames(1);
    ASSERT_EQ(m_pManager->m_nActiveVoices, kSoundVoiceCount);

    // Not lower than the highest key: nothing is stolen, the request waits.
    SoundInstance* weak = StartPlain(Resource(0, 0), 500.0f, true);
    Frames(2);
    EXPECT_EQ(weak->m_pVoices[0], nullptr);
    for (SoundInstance* s : busy)
        EXPECT_EQ(s->m_pVoices[0]->m_nState, 2);

    // Lower than the highest key: that voice fades out over 1/60 s and the new record starts later.
    SoundInstance* strong = StartPlain(Resource(0, 0), 1.0f, true);
    // One frame only begins the steal. The old voice still occupies its place while it fades, so
    // the stronger record has to wait.
    Frames(1);
    EXPECT_EQ(strong->m_pVoices[0], nullptr);
    ASSERT_NE(busy.back()->m_pVoices[0], nullptr);
    EXPECT_EQ(busy.back()->m_pVoices[0]->m_nState, 4);
    EXPECT_FLOAT_EQ(busy.back()->m_pVoices[0]->m_fFadeDuration, kSoundShortFade);
    // By now the fade is over and the freed voice has gone to key 1. The displaced record (73) and
    // the weak one (500) both wait, and the count stays at its limit.
    Frames(3);
    ASSERT_NE(strong->m_pVoices[0], nullptr);
    EXPECT_EQ(busy.back()->m_pVoices[0], nullptr);
    EXPECT_EQ(busy.back()->m_Listeners[0].m_nState, 5); // waits for a voice again
    EXPECT_EQ(weak->m_pVoices[0], nullptr);
    EXPECT_EQ(m_pManager->m_nActiveVoices, kSoundVoiceCount);

    // The active list stays sorted by key.
    float fLast = -1;
    // Keys rise from the head of the list, so the weakest voice sits at the tail.
    for (SSoundVoice* v = m_pManager->m_pActiveHead; v; v = v->m_pNext)
    {
        EXPECT_LE(fLast, v->m_fKey);
        fLast = v->m_fKey;
    }
    // Unlike EndSound this needs no frames: voices and records are all back in their pools when it
    // returns.
    m_pManager->StopAllSounds();
    EXPECT_EQ(m_pManager->m_nActiveVoices, 0);
    EXPECT_EQ(m_pManager->m_nAllocated, 0);
}

TEST_F(SoundManagerTest, RecordWithoutChannelWaitsAndStartsLater)
{
    LoadBank(0, {1.0f});
    // Someone else holds every device channel.
    std::vector<int> held;
    m_pManager->m_Device.SetStartParams(0, 0, 0);
    // Started directly on the device, these voices are unknown to the manager, whose own count
    // therefore stays at 0.
    for (int i = 0; i < kSoundDeviceChannels; ++i)
        held.push_back(m_pManager->m_Device.StartVoice(&Resource(0, 0)->m_Data, CSoundDevice::e_StartLoop, nullptr));
    SoundInstance* s = StartPlain(Resource(0, 0), 0, true);
    Frames(2);
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    EXPECT_EQ(s->m_Listeners[0].m_nState, 5);
    // The manager has voices to spare but gets no channel. It must not keep a voice for the failed
    // start, or the retry in each update would use them up.
    EXPECT_EQ(m_pManager->m_nActiveVoices, 0);
    for (int c : held)
        m_pManager->m_Device.StopChannel(c);
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    EXPECT_EQ(s->m_Listeners[0].m_nState, 2);
}

TEST_F(SoundManagerTest, LateVoiceStartsAtTheSoundsCurrentTime)
{
    LoadBank(0, {3.0f});
    m_pManager->m_nContext = 1; // a video plays over the game: context-0 records get no voice
    SoundInstance* s = StartPlain(Resource(0, 0));
    // 120 frames of 1/60 s move the clock by two seconds almost at once. The sound counts as
    // running all the while, though nothing is heard.
    Frames(120); // two seconds
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    m_pManager->m_nContext = 0;
    Frames(2);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    const SSoundChannel& ch = m_pManager->m_Device.GetChannel(s->m_pVoices[0]->m_nChannel);
    // The voice starts 2 s into the 3 s sound instead of at its beginning. The tolerance of 0.05 s
    // covers the extra frames.
    EXPECT_NEAR(ch.m_fStartPosition, 2.0f, 0.05f);
}

TEST_F(SoundManagerTest, ContextChangeFadesOutAndBack)
{
    LoadBank(0, {1.0f});
    SoundInstance* s = StartPlain(Resource(0, 0), 0, true);
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    m_pManager->m_fContextFadeOut = 0.1f;
    // The record belongs to context 0, so this change silences it. It takes the manager's context
    // fade of 0.1 s, not the record's own fade-out.
    m_pManager->m_nContext = 1;
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    EXPECT_EQ(s->m_pVoices[0]->m_nState, 4);
    EXPECT_FLOAT_EQ(s->m_pVoices[0]->m_fFadeDuration, 0.1f);
    // Ten frames are about 0.167 s, longer than the fade. The voice is given back but the record
    // lives on, so returning to context 0 starts it again.
    Frames(10);
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    EXPECT_EQ(m_pManager->m_nActiveVoices, 0);
    m_pManager->m_nContext = 0;
    Frames(2);
    ASSERT_NE(s->m_pVoices[0], nullptr);
}

TEST_F(SoundManagerTest, ListenerMasksAndPresence)
{
    LoadBank(0, {1.0f});
    // A plain record with mask 0 plays for listener 0 only, present or not.
    SoundInstance* plain = StartPlain(Resource(0, 0), 0, true);
    // A positioned record: setting the position sets mask 1 first; it needs listener 0 present and in range.
    SoundInstance* placed = m_pManager->AllocSound();
    const float pos[3] = {300, 0, 0};
    SoundSetPosition(placed, pos);
    EXPECT_EQ(placed->m_nListenerMask, 1u);
    SoundSetLoop(placed);
    AttachSound(placed, m_pController.get());
    m_pController->SubmitSound(placed, nullptr, -1);
    ValidateSound(placed, Resource(0, 0));
    m_pManager->StartSound(placed);
    Frames(2);
    ASSERT_NE(plain->m_pVoices[0], nullptr);
    EXPECT_EQ(plain->m_pVoices[1], nullptr);
    // Without a listener present the positioned record gets no voice, while the plain one plays.
    EXPECT_EQ(placed->m_pVoices[0], nullptr);

    // Presence is requested through m_bPresentNext and takes effect in an update, so frames have
    // to pass before the result is checked.
    m_pManager->GetListener(0)->m_bPresentNext = true;
    Frames(2);
    ASSERT_NE(placed->m_pVoices[0], nullptr);
    EXPECT_FLOAT_EQ(placed->m_pVoices[0]->m_Start3D.m_vPosition[0], 3.0f); // world units / 100

    // Listener leaves: the voice fades out over 1/60 s and the record waits; it comes back later.
    m_pManager->GetListener(0)->m_bPresentNext = false;
    Frames(3);
    EXPECT_EQ(placed->m_pVoices[0], nullptr);
    ASSERT_NE(plain->m_pVoices[0], nullptr);
    m_pManager->GetListener(0)->m_bPresentNext = true;
    Frames(3);
    EXPECT_NE(placed->m_pVoices[0], nullptr);

    // Out of the audible radius: culled, back when in range again.
    m_pManager->GetListener(0)->m_vPosition[0] = 2000;
    Frames(3);
    EXPECT_EQ(placed->m_pVoices[0], nullptr);
    m_pManager->GetListener(0)->m_vPosition[0] = 0;
    Frames(3);
    EXPECT_NE(placed->m_pVoices[0], nullptr);
}

TEST_F(SoundManagerTest, LoopWithPlayLengthStopsAfterIt)
{
    LoadBank(0, {0.5f});
    SoundInstance* s = m_pManager->AllocSound();
    SoundSetLoop(s);
    // Shorter than the 0.5 s loop, so the sound has to be stopped by the play length and not by
    // reaching the end of its samples.
    SoundSetPlayLength(s, 0.3f);
    AttachSound(s, m_pController.get());
    m_pController->SubmitSound(s, nullptr, -1);
    ValidateSound(s, Resource(0, 0));
    m_pManager->StartSound(s);
    const uint64_t nHandle = m_pManager->GetHandle(s);
    const float fStart = m_pManager->m_fClock;
    Frames(2);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    // Runs frame by frame until the voice leaves state 2, which marks the start of the fade. The
    // clock limit of 2 s turns a fade that does not come into a failed check instead of an endless
    // loop.
    while (s->m_pVoices[0] && s->m_pVoices[0]->m_nState == 2 && m_pManager->m_fClock < 2)
        Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    // The fade starts once the clock passes play length + fade-out after the start, and lasts 1/60 s.
    EXPECT_GE(m_pManager->m_fClock - fStart, 0.3f + 0.01f);
    // The record sets no fade-out, so the 0.01 is the default one. The fade has to begin between
    // 0.31 s and about 0.343 s, two frames being the margin.
    EXPECT_LT(m_pManager->m_fClock - fStart, 0.3f + 0.01f + 2 * kFrame);
    EXPECT_EQ(s->m_pVoices[0]->m_nState, 5);
    EXPECT_FLOAT_EQ(s->m_pVoices[0]->m_fFadeDuration, kSoundShortFade);
    Frames(4);
    EXPECT_EQ(m_pManager->FromHandle(nHandle), nullptr);
}

TEST_F(SoundManagerTest, WorldEventsDriveARecordFromScript)
{
    LoadBank(0, {1.0f});
    CMessageCatcher messages;
    // Event 1701 allocates a record, attaches the default controller and posts the handle to the
    // given variable. Later events name the record by that posted value.
    m_pManager->OnWorldEvent(1701, 42, 0, 0);
    const SScriptPostRecord& post = GetScriptPostRecord();
    ASSERT_EQ(post.m_nLastVariable, 42);
    SoundInstance* s = m_pManager->FromHandle(post.m_nLastValue);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_pController, m_pController.get());

    // Event arguments are unsigned, so -25 and -3 travel as their 32-bit patterns and are read
    // back as signed. Volume, pan and fade-in are in hundredths (50 becomes 0.5, -25 becomes
    // -0.25), while the distance -3 is taken as it is.
    m_pManager->OnWorldEvent(1715, post.m_nLastValue, 0, 0);
    m_pManager->OnWorldEvent(1703, post.m_nLastValue, 0, 50);
    m_pManager->OnWorldEvent(1704, post.m_nLastValue, 2, uint32_t(-25));
    m_pManager->OnWorldEvent(1712, post.m_nLastValue, uint32_t(-3), 0);
    m_pManager->OnWorldEvent(1709, post.m_nLastValue, 25, 0);
    EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fTargetVolume, 0.5f);
    EXPECT_FLOAT_EQ(s->m_Listeners[1].m_fPan, -0.25f);
    EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fPan, 0.0f);
    EXPECT_FLOAT_EQ(s->m_fMinDistance, -3.0f);
    EXPECT_FLOAT_EQ(s->m_fFadeIn, 0.25f);
    EXPECT_TRUE(s->m_nFlags & e_SoundLoop);

    // A type-1 id is no sound: ignored. Then validate and start with the real one.
    m_pManager->OnWorldEvent(1750, post.m_nLastValue, PackResourceId(0, 1, 0), 0);
    EXPECT_FALSE(s->m_bValidated);
    // This event both validates the record and starts it, so no separate start event is needed
    // before the next frame gives it a voice.
    m_pManager->OnWorldEvent(1750, post.m_nLastValue, PackResourceId(0, 0, 0), 0);
    EXPECT_TRUE(s->m_bValidated);
    EXPECT_FALSE(s->m_bIdle);
    Frames(1);
    EXPECT_NE(s->m_pVoices[0], nullptr);

    // Tridi after playing is refused with its message.
    m_pManager->OnWorldEvent(1717, post.m_nLastValue, 7, 0);
    ASSERT_EQ(messages.m_Texts.size(), 1u);
    EXPECT_EQ(messages.m_Texts[0], "Call Tridi on an already Played sound!");

    // End: the record is released through the controller, which clears the owner's variable.
    m_pManager->OnWorldEvent(1751, post.m_nLastValue, 0, 0);
    Frames(20);
    EXPECT_EQ(m_pManager->m_nAllocated, 0);
    EXPECT_EQ(GetScriptPostRecord().m_nLastVariable, 42);
    EXPECT_EQ(GetScriptPostRecord().m_nLastValue, 0u);
}

TEST_F(SoundManagerTest, AllocEventReportsAFullPool)
{
    while (m_pManager->AllocSound())
    {
    }
    CMessageCatcher messages;
    m_pManager->OnWorldEvent(1701, 9, 0, 0);
    // A failed allocation still posts, with the value 0, so the script's variable does not keep an
    // older handle.
    EXPECT_EQ(GetScriptPostRecord().m_nLastVariable, 9);
    EXPECT_EQ(GetScriptPostRecord().m_nLastValue, 0u);
    ASSERT_EQ(messages.m_Texts.size(), 1u);
    EXPECT_EQ(messages.m_Texts[0], "Problem during AllocSound! Impossible to allocate.");
}

TEST_F(SoundManagerTest, UnplayableResourceCannotBeValidated)
{
    // The header promises 1000 bytes but 10 follow.
    std::vector<uint8_t> bad = MakeRawRecord(1000, 22050, 16, 1, 10);
    RegisterResourceType(1, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr, StopAllDeviceVoices, nullptr);
    CMemoryResourceStream stream(bad.data(), bad.size());
    // One unplayable sound does not make the bank load fail. The trouble shows up later, when
    // validating returns null.
    ASSERT_TRUE(LoadResourceItems(1, 0, &stream, 1));
    SSoundResource* pResource = Resource(1, 0);
    ASSERT_NE(pResource, nullptr); // the record exists...
    EXPECT_EQ(pResource->m_Data.m_Entry.m_nBuffer, -1);
    SoundInstance* s = m_pManager->AllocSound();
    EXPECT_EQ(ValidateSound(s, pResource), nullptr); // ...but does not play
    EXPECT_EQ(m_pManager->m_nTotalSampleBytes, 0);
}

// A bank written with a sound at a chosen index: the empty elements before it load as absent (no record, no
// sample bytes), the sound at its index plays.
TEST_F(SoundManagerTest, SoundAtAnIndexLoadsAndTheEmptyIndexesBeforeItAreAbsent)
{
    // The element's payload is the record after the 8 bytes the element header stands in for.
    const std::vector<uint8_t> record = MakeSoundRecord(0.5f);
    const std::vector<uint8_t> payload(record.begin() + 8, record.end());
    CResourceFileWriter writer(1);
    ASSERT_TRUE(writer.AddSoundAt(3, payload));
    EXPECT_FALSE(writer.AddSoundAt(2, payload)) << "an index taken already";
    const std::vector<uint8_t> file = writer.Build();
    RegisterResourceType(1, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr, StopAllDeviceVoices, nullptr);
    CMemoryResourceStream stream(file.data(), file.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    // The count is the highest index used plus one, so the three empty places are counted although
    // looking them up gives null.
    EXPECT_EQ(GetResourceCount(1, 0), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Resource(1, i), nullptr) << i;
    SSoundResource* pResource = Resource(1, 3);
    ASSERT_NE(pResource, nullptr);
    EXPECT_EQ(m_pManager->m_nTotalSampleBytes, pResource->m_nByteCount);
    SoundInstance* s = StartPlain(pResource);
    ASSERT_NE(s, nullptr);
    Frames(2);
    EXPECT_NE(s->m_pVoices[0], nullptr) << "the sound at its index plays";
}

TEST_F(SoundManagerTest, NothingHappensUntilStarted)
{
    LoadBank(0, {1.0f});
    m_pManager->m_nStarted = 0;
    SoundInstance* s = StartPlain(Resource(0, 0));
    Frames(3);
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    // The clock has not moved either, so no time is owed to the sound when the manager is started
    // later.
    EXPECT_EQ(m_pManager->m_fClock, 0.0f);
}

TEST_F(SoundManagerTest, ListenerOrientationFacesTheThirdRow)
{
    // The position is set first because SetListenerOrientation hands both position and direction
    // to the device; 250 world units become 2.5.
    m_pManager->GetListener(0)->m_vPosition[0] = 250;
    const float rot[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    m_pManager->SetListenerOrientation(0, rot);
    const float* p = m_pManager->m_Device.GetListenerPosition();
    const float* d = m_pManager->m_Device.GetListenerDirection();
    EXPECT_FLOAT_EQ(p[0], 2.5f);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[2], 0.0f);
    EXPECT_FLOAT_EQ(m_pManager->GetListener(0)->m_mInverse[2], 1.0f); // transpose of a rotation

    // Another listener keeps its own rotation; the device and the first listener stay as they were.
    m_pManager->GetListener(1)->m_vPosition[0] = -900;
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // Listener 0 is the one that drives the device. For the others the rotation and its inverse
    // are stored and nothing is passed on: here entry 6, -1, becomes entry 2 of the inverse.
    m_pManager->SetListenerOrientation(1, turned);
    EXPECT_FLOAT_EQ(m_pManager->GetListener(1)->m_mRotation[6], -1.0f);
    EXPECT_FLOAT_EQ(m_pManager->GetListener(1)->m_mInverse[2], -1.0f);
    EXPECT_FLOAT_EQ(m_pManager->GetListener(0)->m_mRotation[6], 1.0f);
    EXPECT_FLOAT_EQ(m_pManager->m_Device.GetListenerPosition()[0], 2.5f);
    EXPECT_FLOAT_EQ(m_pManager->m_Device.GetListenerDirection()[0], 1.0f);
    // The manager was given 4 listeners, so 3 is the last index and 4 is one past it.
    m_pManager->SetListenerOrientation(4, turned); // no such listener: nothing
    m_pManager->SetListenerOrientation(-1, turned);
    EXPECT_FLOAT_EQ(m_pManager->m_Device.GetListenerDirection()[0], 1.0f);
}

namespace
{
float g_vInstancePosition[3] = {120, 0, -40};
// Its address alone serves as the identity of the instance; the value is not used.
int g_nInstanceToken = 0;

// Knows a single instance, id 77. For other ids it returns false and leaves both outputs
// untouched.
bool LocateInstance(uint32_t nId, float vPosition[3], void** ppInstance)
{
    if (nId != 77)
        return false;
    for (int k = 0; k < 3; ++k)
        vPosition[k] = g_vInstancePosition[k];
    *ppInstance = &g_nInstanceToken;
    return true;
}
} // namespace

TEST_F(SoundManagerTest, TridiEventPlacesTheSoundOnItsInstance)
{
    m_pManager->SetInstanceLocator(LocateInstance);
    // The record is not started, because placing a sound on an instance is refused once it has
    // played.
    SoundInstance* s = m_pManager->AllocSound();
    AttachSound(s, m_pController.get());
    const uint64_t h = m_pManager->GetHandle(s);
    m_pManager->OnWorldEvent(1717, h, 5, 0); // no such instance: nothing changes
    EXPECT_FALSE(s->IsPositioned());
    m_pManager->OnWorldEvent(1717, h, 77, 0);
    EXPECT_TRUE(s->IsPositioned());
    // All eight low bits are set, whereas SoundSetPosition on its own leaves mask 1.
    EXPECT_EQ(s->m_nListenerMask, 255u);
    EXPECT_FLOAT_EQ(s->m_vPosition[2], -40.0f);
    // The event also submitted the record to its controller, which now follows the instance that
    // the locator returned.
    ASSERT_NE(m_pController->GetSlot(s), nullptr);
    EXPECT_EQ(m_pController->GetSlot(s)->m_pInstance, &g_nInstanceToken);
}

TEST_F(SoundManagerTest, DefaultControllerKeysFollowDistance)
{
    LoadBank(0, {1.0f});
    m_pManager->GetListener(0)->m_bPresentNext = true;
    // One frame makes the listener present. It has to come first, since the records below are
    // updated directly and not through Update.
    Frames(1);
    struct SCase
    {
        float m_fDistance;
        float m_fKey;
    };
    // With base key 1 the key is the squared distance, up to a ceiling: 1000 x 1000 = 1e6, while
    // 40000 x 40000 = 1.6e9 is held at 1e9.
    for (const SCase& c : {SCase{1000, 1e6f}, SCase{40000, 1e9f}})
    {
        SoundInstance* s = m_pManager->AllocSound();
        const float pos[3] = {c.m_fDistance, 0, 0};
        SoundSetPosition(s, pos);
        SoundSetKey(s, 0, 1.0f);
        AttachSound(s, m_pController.get());
        ASSERT_TRUE(m_pController->SubmitSound(s, nullptr, -1));
        ValidateSound(s, Resource(0, 0));
        m_pManager->StartSound(s);
        m_pManager->UpdateSound(s);
        EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fKey, c.m_fKey) << c.m_fDistance;
    }
}

TEST_F(SoundManagerTest, DeactivatedSoundFadesOutAndKeepsItsRecord)
{
    LoadBank(0, {1.0f});
    SoundInstance* s = StartPlain(Resource(0, 0), 0, true);
    Frames(1);
    ASSERT_NE(s->m_pVoices[0], nullptr);
    DeactivateSound(s);
    // The fade begins inside the call, without waiting for an update.
    EXPECT_EQ(s->m_pVoices[0]->m_nState, 6);
    Frames(3);
    EXPECT_EQ(s->m_pVoices[0], nullptr);
    EXPECT_FALSE(s->m_bActive);
    // The voice is given back but the record is kept, so ActivateSound can bring the same sound
    // back.
    EXPECT_FALSE(s->m_bFree);
    ActivateSound(s);
    Frames(2);
    EXPECT_NE(s->m_pVoices[0], nullptr);

    // A record without a controller slot is switched off by the controller.
    SoundInstance* orphan = m_pManager->AllocSound();
    AttachSound(orphan, m_pController.get());
    ValidateSound(orphan, Resource(0, 0));
    m_pManager->StartSound(orphan);
    Frames(2);
    EXPECT_FALSE(orphan->m_bActive);
    EXPECT_EQ(orphan->m_pVoices[0], nullptr);
}

// A controller that stays a while inside each record's update and notes whether a release of one of its
// records ever came while another thread was inside an update.
class CSlowUpdateController : public CKelvarDefaultSoundController
{
public:
    CSlowUpdateController() : CKelvarDefaultSoundController(-1) {}
    void UpdateSound(SoundInstance* pSound) override
    {
        m_bInside.store(true);
        m_nUpdates.fetch_add(1);
        // Stretches the time spent inside an update, so that a release which does not wait would
        // almost surely fall within it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        CKelvarDefaultSoundController::UpdateSound(pSound);
        m_bInside.store(false);
    }
    void ReleaseSound(SoundInstance* pSound) override
    {
        // Only notes the overlap; the test reads the flag after the threads have been joined.
        if (m_bInside.load())
            m_bOverlap.store(true);
        CKelvarDefaultSoundController::ReleaseSound(pSound);
    }
    std::atomic<bool> m_bInside{false};
    std::atomic<bool> m_bOverlap{false};
    std::atomic<int> m_nUpdates{0};
};

TEST_F(SoundManagerTest, StopAllWhileAnotherThreadUpdatesWaitsForTheUpdate)
{
    // The loading-screen thread updates the sounds while the main thread's menu-level load stops them all.
    LoadBank(0, {5.0f, 5.0f, 5.0f});
    // A local object, so the records attached to it must be gone before the test returns.
    // StopAllSounds sees to that in each round.
    CSlowUpdateController controller;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 3; ++i)
        {
            SoundInstance* s = m_pManager->AllocSound();
            ASSERT_NE(s, nullptr);
            SoundSetLoop(s);
            AttachSound(s, &controller);
            ASSERT_TRUE(controller.SubmitSound(s, nullptr, -1));
            ASSERT_EQ(ValidateSound(s, Resource(0, i)), s);
            m_pManager->StartSound(s);
        }
        std::atomic<bool> bStop{false};
        // No ASSERT may stand between here and the join: it would return from the test, and
        // destroying a std::thread that is still joinable ends the process.
        std::thread loader([&] {
            while (!bStop.load())
                m_pManager->Update(kFrame);
        });
        // Waits until the counter moves, which proves that the loader has entered an update.
        // Stopping earlier could miss the case under test.
        const int updates = controller.m_nUpdates.load();
        while (controller.m_nUpdates.load() == updates)
            std::this_thread::yield();
        m_pManager->StopAllSounds();
        // The flag is raised after StopAllSounds returns, so the loader goes on updating the whole
        // time. The join then ends its use of bStop before that variable goes out of scope.
        bStop.store(true);
        loader.join();
        EXPECT_FALSE(controller.m_bOverlap.load()) << "no release while an update walks the records";
        EXPECT_EQ(m_pManager->m_nAllocated, 0);
    }
}

TEST_F(SoundManagerTest, TheCloseStepFadesTheEffectsThatAreHeard)
{
    LoadBank(0, {0.05f, 0.05f});
    SoundInstance* pLoop = StartPlain(Resource(0, 0), 0, true);
    SoundInstance* pOther = StartPlain(Resource(0, 1), 0, true);
    Frames(1);
    ASSERT_NE(pLoop->m_pVoices[0], nullptr);
    ASSERT_NE(pOther->m_pVoices[0], nullptr);
    m_pManager->CloseStep();
    // Both voices are fading as soon as the call returns. The frames that follow carry the fades
    // to their end and release the records, although the sounds loop.
    EXPECT_EQ(pLoop->m_pVoices[0]->m_nState, e_VoiceFadingToRelease);
    EXPECT_EQ(pOther->m_pVoices[0]->m_nState, e_VoiceFadingToRelease);
    Frames(10, 0.02f);
    EXPECT_EQ(m_pManager->m_nAllocated, 0) << "both ended and were released";
}

TEST_F(SoundManagerTest, TheDistanceFactorTakesOnlyPositiveFiniteValues)
{
    EXPECT_FLOAT_EQ(m_pManager->GetDistanceFactor(), CSoundManager::kDefaultDistanceFactor);
    EXPECT_TRUE(m_pManager->SetDistanceFactor(1.5f));
    // Infinity passes a plain "greater than zero" test, so it has to be refused separately. After
    // each refusal the last accepted factor, 1.5, must still stand.
    for (const float f : {0.0f, -2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        EXPECT_FALSE(m_pManager->SetDistanceFactor(f));
        EXPECT_FLOAT_EQ(m_pManager->GetDistanceFactor(), 1.5f);
    }
}

TEST(SoundManagerStart, ThePostStartStepKeepsTheStartUpVolumesInRange)
{
    // One volume above the range, one below it and one inside.
    SSoundSettings settings;
    settings.m_nSfxVolume = 140;
    settings.m_nMusicVolume = -5;
    settings.m_nVoicesVolume = 60;
    CSoundManager manager(settings);
    ASSERT_TRUE(manager.Init(16, 4));
    // Volumes are limited to 0 to 100 and each factor is the limited volume divided by 100: 140
    // becomes 100 and 1.0, -5 becomes 0 and 0.0, and 60 stays and gives 0.6.
    manager.PostStart();
    EXPECT_EQ(manager.m_nSfxVolume, 100);
    EXPECT_FLOAT_EQ(manager.m_fSfxFactor, 1.0f);
    EXPECT_EQ(manager.m_nMusicVolume, 0);
    EXPECT_FLOAT_EQ(manager.m_fMusicFactor, 0.0f);
    EXPECT_EQ(manager.m_nVoicesVolume, 60);
    EXPECT_FLOAT_EQ(manager.m_fVoicesFactor, 0.6f);
}
