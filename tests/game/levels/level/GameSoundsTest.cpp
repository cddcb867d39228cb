// The game's sound calls over the engine's sound manager: positioned defaults and the forced resource,
// volumes, loops, a position that is not a number, fades, the queue flush, and the sound-event bindings.
#include "engine/media/sound/SoundTestUtil.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "game/levels/level/GameSounds.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr int32_t kSounds = 160; // bank 0 sounds 0..159, so that resource 155 exists

class GameSoundsTest : public ::testing::Test
{
protected:
    // The manager is created and started before the bank is loaded. The bank is built in memory
    // and its resource type has to be registered before the load, since the registration names the
    // loader.
    void SetUp() override
    {
        m_pManager = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_pManager->Init(64, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pManager->m_nStarted = 1;
        m_pController = std::make_unique<CKelvarDefaultSoundController>(-1);
        InitResourceBanks();
        for (int i = 0; i < kSounds; ++i)
        {
            const std::vector<uint8_t> one = soundtest::MakeSoundRecord(0.5f);
            // The records are laid end to end, since the loader reads all of them in sequence from
            // a single stream.
            m_aBank.insert(m_aBank.end(), one.begin(), one.end());
        }
        RegisterResourceType(0, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr, StopAllDeviceVoices,
                             nullptr);
        CMemoryResourceStream stream(m_aBank.data(), m_aBank.size());
        ASSERT_TRUE(LoadResourceItems(0, 0, &stream, kSounds));
        SetGameSoundPlayer(&m_Player);
        SoundEventBindings::Get().Clear();
    }
    void TearDown() override
    {
        // The player is a member of the fixture and is registered by address, so it has to be
        // taken out before the fixture goes.
        SetGameSoundPlayer(nullptr);
        SoundEventBindings::Get().Clear();
        // One test changes the defaults, and they are not part of the fixture, so the values the
        // tests start from are put back.
        SetDefaultSoundValues(600.0f, 1.5f);
        // Unloading comes before the manager is destroyed, as the callbacks registered for the
        // type deal with sounds and device voices.
        UnloadResourceTypes(0, 0xF);
        m_pController.reset();
        m_pManager.reset();
    }
    // Gives null for handle 0, a sound that was not started, and also for one that has since been
    // released.
    SoundInstance* Record(GameSoundHandle h) { return h ? m_pManager->FromHandle(h) : nullptr; }

    std::vector<uint8_t> m_aBank;
    std::unique_ptr<CSoundManager> m_pManager;
    std::unique_ptr<CKelvarDefaultSoundController> m_pController;
    CSoundManagerGamePlayer m_Player;
};
} // namespace

TEST_F(GameSoundsTest, PositionedSoundsTakeDefaultsAndTheForcedResource)
{
    CKelvarInstance instance;
    instance.m_vPosition = {100.0f, 50.0f, -30.0f};
    EXPECT_EQ(PlaySound3D(3, nullptr, 1.0f, 1.0f, nullptr, -1.0f, -1.0f), 0u) << "neither instance nor position";

    // A negative distance or attenuation asks for the default. The negative pitch is passed on
    // purpose.
    SoundInstance* s = Record(PlaySound3D(3, &instance, 0.8f, -1.25f, nullptr, -1.0f, -1.0f));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsPositioned());
    EXPECT_FLOAT_EQ(s->m_vPosition[0], 100.0f);
    // The other distances follow from the minimum: 600 * 5 = 3000 is the maximum, and 3000 * 4 =
    // 12000 the audible radius.
    EXPECT_FLOAT_EQ(s->m_fMinDistance, 600.0f);
    EXPECT_FLOAT_EQ(s->m_fMaxDistance, 3000.0f);
    EXPECT_FLOAT_EQ(s->m_fAudibleRadius, 12000.0f);
    EXPECT_FLOAT_EQ(s->m_fAttenuation, 1.5f);
    EXPECT_FLOAT_EQ(s->m_fSpeed, 1.25f) << "a reversed pitch plays at its absolute value";
    EXPECT_FLOAT_EQ(s->m_Listeners[3].m_fTargetVolume, 0.8f);
    EXPECT_TRUE(s->m_bValidated);

    SetDefaultSoundValues(900.0f, 2.0f);
    const float aPoint[3] = {1.0f, 2.0f, 3.0f};
    s = Record(PlaySound3D(3, &instance, 1.0f, 1.0f, aPoint, -1.0f, -1.0f));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_vPosition[2], 3.0f) << "a given position wins over the instance's";
    EXPECT_FLOAT_EQ(s->m_fMinDistance, 900.0f);
    EXPECT_FLOAT_EQ(s->m_fAttenuation, 2.0f);

    // Resource 155 overrides what the caller passes: 1000 and 3 are given, 200 and 0.9 are used.
    s = Record(PlaySound3D(155, &instance, 1.0f, 1.0f, nullptr, 1000.0f, 3.0f));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_fMinDistance, 200.0f);
    EXPECT_FLOAT_EQ(s->m_fAttenuation, 0.9f);

    // The bank ends at sound 159, so 165 is past its end. Handle 0 is the answer to any refused
    // start here.
    EXPECT_EQ(PlaySound3D(kSounds + 5, &instance, 1.0f, 1.0f, nullptr, -1.0f, -1.0f), 0u) << "no such resource";
    EXPECT_EQ(PlaySound3D(-1, &instance, 1.0f, 1.0f, nullptr, -1.0f, -1.0f), 0u);
}

TEST_F(GameSoundsTest, PositionThatIsNotANumberStartsAtTheListener)
{
    SSoundListener* pListener = m_pManager->GetListener(0);
    ASSERT_NE(pListener, nullptr);
    // Moves the listener off zero, so that a sound placed at the listener can be told from one
    // placed at the origin.
    pListener->m_vPosition[0] = 7.0f;
    CKelvarInstance instance;
    instance.m_nId = 0x42;
    instance.m_vPosition = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    // One bad coordinate is enough to reject the whole position. Here it is y, in the instance
    // above it is x.
    const float aNan[3] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    GameSoundHandle hInstance = 0, hPoint = 0;
    // Both calls are made while the log is captured, and the handles are passed out by reference
    // to be checked afterwards.
    const std::string sLog = testsupport::CaptureLog([&] {
        hInstance = PlaySound3D(4, &instance, 1.0f, 1.0f, nullptr, -1.0f, -1.0f);
        hPoint = PlaySound3D(4, nullptr, 1.0f, 1.0f, aNan, -1.0f, -1.0f);
    });
    // The instance's id is written in hexadecimal: 0x42 appears as 42.
    EXPECT_NE(sLog.find("ERROR PLAY SOUND 3D pos nan res=4, instance 42"), std::string::npos) << sLog;
    // The line break right after the resource number tells this message from the one that goes on
    // with an instance.
    EXPECT_NE(sLog.find("ERROR PLAY SOUND 3D pos nan res=4\n"), std::string::npos) << sLog;
    for (GameSoundHandle h : {hInstance, hPoint})
    {
        SoundInstance* s = Record(h);
        ASSERT_NE(s, nullptr);
        for (float f : s->m_vPosition)
            EXPECT_FALSE(std::isnan(f));
        EXPECT_FLOAT_EQ(s->m_vPosition[0], 7.0f);
    }
}

TEST_F(GameSoundsTest, UnpositionedVolumesLoopsAndStops)
{
    EXPECT_EQ(PlaySoundWithVolume(2, 0.0f, 0.0f, 1.0f), 0u);
    EXPECT_EQ(PlaySoundWithVolume(2, -1.0f, 0.0f, 1.0f), 0u);
    SoundInstance* s = Record(PlaySoundWithVolume(2, 1.0f, -0.5f, 1.0f));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsPositioned());
    // Full volume arrives at the listeners as one half.
    EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fTargetVolume, 0.5f);
    EXPECT_FLOAT_EQ(s->m_Listeners[2].m_fPan, -0.5f);
    EXPECT_FALSE(s->m_nFlags & e_SoundLoop);

    const GameSoundHandle hLoop = PlaySoundLooped(2, 0.7f, 1.0f, 0.0f);
    s = Record(hLoop);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_nFlags & e_SoundLoop);
    EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fTargetVolume, 0.7f);
    SetSoundVolume(hLoop, 0.6f);
    // A later change is halved as well, 0.6 to 0.3, although the looped start took its 0.7
    // unchanged.
    EXPECT_FLOAT_EQ(s->m_Listeners[0].m_fTargetVolume, 0.3f);

    s = Record(PlaySoundWithSetting(2, 0.0f, 0.0f, 1.0f, 0.25f));
    ASSERT_NE(s, nullptr) << "no volume test";
    // The offset is made by setting the start time back from the manager's clock.
    EXPECT_FLOAT_EQ(m_pManager->m_fClock - s->m_fStartTime, 0.25f) << "starts 0.25 s into the sound";

    for (int i = 0; i < 10; ++i)
        m_pManager->Update(1.0f / 60.0f);
    StopSound(hLoop, 0.5f);
    StopSound(0, 0.5f); // ignored
    // 60 updates of 1/60 s are one second, twice the fade, so the sound has had time to end and
    // give up its record.
    for (int i = 0; i < 60; ++i)
        m_pManager->Update(1.0f / 60.0f);
    EXPECT_EQ(Record(hLoop), nullptr) << "faded out and released";

    // Makes certain that something is playing, so that the count of 0 after the stop means
    // something.
    ASSERT_NE(PlaySoundLooped(2, 1.0f, 1.0f, 0.0f), 0u);
    StopAllGameSounds();
    EXPECT_EQ(m_pManager->m_nAllocated, 0);

    m_pManager->m_nSfxOn = 0;
    CKelvarInstance instance;
    EXPECT_EQ(PlaySound3D(3, &instance, 1.0f, 1.0f, nullptr, -1.0f, -1.0f), 0u) << "sound switched off";
    EXPECT_EQ(PlaySoundLooped(2, 1.0f, 1.0f, 0.0f), 0u);
}

TEST_F(GameSoundsTest, QueueFlushStartsTheGameElementsSound)
{
    CSoundGameElts queue;
    queue.Flush(); // an empty queue is a normal frame
    EXPECT_EQ(queue.GetLastRecord(0), nullptr);
    CKelvarInstance instance;
    instance.m_vPosition = {5.0f, 6.0f, 7.0f};
    // Three requests are queued: element 0 at an instance, element 0 without a position, and
    // element 3. GetLastRecord finds them under 0, 1 and 2, in the order they were queued.
    ASSERT_TRUE(queue.Queue(0, &instance));
    ASSERT_TRUE(queue.Queue(0, nullptr));
    ASSERT_TRUE(queue.Queue(3, nullptr)); // names no sound: not started
    queue.Flush();
    EXPECT_EQ(queue.GetQueuedCount(), 0);
    const CSound::SRecord* pAt = queue.GetLastRecord(0);
    ASSERT_NE(pAt, nullptr);
    SoundInstance* s = Record(pAt->m_nSound);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsPositioned());
    // The distances and the volume come from the element and not from the defaults, which would
    // give 600 and 3000.
    EXPECT_FLOAT_EQ(s->m_fMinDistance, 75.0f);
    EXPECT_FLOAT_EQ(s->m_fMaxDistance, 150.0f);
    EXPECT_FLOAT_EQ(s->m_Listeners[1].m_fTargetVolume, 0.25f);
    s = Record(queue.GetLastRecord(1)->m_nSound);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsPositioned());
    // A request without a sound still gets a record; it is only marked as not started.
    EXPECT_FALSE(queue.GetLastRecord(2)->m_bStarted);
    for (int i = 0; i < CSoundGameElts::kRequests; ++i)
        queue.Queue(0, nullptr);
    EXPECT_FALSE(queue.Queue(0, nullptr)) << "the queue holds 32 requests";
}

TEST(SoundEventBindingsTest, BoundArgumentsAreReplacedAndEndingRemovesTheBinding)
{
    SoundEventBindings& bindings = SoundEventBindings::Get();
    bindings.Clear();
    EXPECT_EQ(SoundEventBindings::Translate(1703, 12), 12) << "nothing bound: the argument stays";
    ASSERT_TRUE(bindings.Add(12, 900));
    ASSERT_TRUE(bindings.Add(13, 901));
    // The refused call does not overwrite the first value: 12 still translates to 900.
    EXPECT_FALSE(bindings.Add(12, 5)) << "a key binds once";
    EXPECT_EQ(SoundEventBindings::Translate(1703, 12), 900);
    // Event 1751 still gives the bound value and then drops the binding, whereas 1703 left it in
    // place.
    EXPECT_EQ(SoundEventBindings::Translate(1751, 12), 900);
    EXPECT_EQ(bindings.Find(12), nullptr) << "ending the sound removes its binding";
    EXPECT_EQ(SoundEventBindings::Translate(1703, 12), 12);
    ASSERT_NE(bindings.Find(13), nullptr);
    EXPECT_EQ(bindings.Find(13)->m_nValue, 901);

    // Key 13 is still bound, so 99 more, keys 100 to 198, fill the table. The loop is ended by the
    // count, and a refused key stops the test instead of looping on.
    for (int32_t k = 100; bindings.GetCount() < SoundEventBindings::kCapacity; ++k)
        ASSERT_TRUE(bindings.Add(k, k));
    EXPECT_FALSE(bindings.Add(5000, 1)) << "100 bindings at most";
    // 150 is one of the keys added by the loop, so this frees exactly one entry.
    bindings.Remove(150);
    EXPECT_TRUE(bindings.Add(5000, 1)) << "a removed entry is free again";
    bindings.Clear();
    EXPECT_EQ(bindings.GetCount(), 0);
    EXPECT_EQ(bindings.Find(13), nullptr);
}
