// The level's ambient music over the engine's sound manager (null audio output, Ogg tracks written by the
// test): the combat threshold and an NPC's own, the 7 s a mode lasts, the urgent jingle, the menu theme,
// and the calm themes from the sound environment's tracks.
#include "engine/media/sound/SoundTestUtil.h"

#include "../EntityFixture.h"
#include "engine/media/sound/SoundManager.h"
#include "game/data/world/SoundEnvironment.h"
#include "game/entities/sound/AmbientMusic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The table has to reach past the highest track checked here, 14 for players down; combat may pick
// any of 9 to 13.
constexpr int kTracks = 19;
constexpr int32_t kThresholdComponent = 43;

// A presentation half that answers the music threshold message.
class CThresholdHalf : public CGC_DrawInterface
{
public:
    // The value given here is what the NPC reports as its own combat threshold, replacing the
    // default of 5 when it is lower.
    explicit CThresholdHalf(int32_t nThreshold) : m_nThreshold(nThreshold) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // The size check keeps the write below inside the payload, which must be exactly one
        // int32_t. Other messages leave both the payload and pContinue untouched.
        if (nId == CAmbientMusic::kMessageMusicThreshold && nLength == int32_t(sizeof(int32_t)))
        {
            *static_cast<int32_t*>(pPayload) = m_nThreshold;
            *pContinue = false;
        }
    }
    int32_t m_nThreshold;
};

// Stands in for the game world that CAmbientMusic reads. A test changes the public fields between
// updates, and the next evaluation sees the new values.
class CTestMusicWorld : public IAmbientMusicWorld
{
public:
    int32_t GetCharacterCount() const override { return int32_t(characters.size()); }
    // There is no range check, so nIndex must lie between 0 and GetCharacterCount() - 1. The copy
    // includes the raw pEntity pointer, so the entity must outlive its use.
    bool GetCharacter(int32_t nIndex, SCharacter* pOut) const override
    {
        *pOut = characters[size_t(nIndex)];
        return true;
    }
    int32_t CountLocalPlayers(int32_t* pDown) const override
    {
        *pDown = nDown;
        return nLocal;
    }
    int32_t GetLevelKind() const override { return nLevelKind; }
    bool IsNight() const override { return bNight; }
    float GetAmbientNightFactor() const override { return fNightFactor; }
    int32_t GetSoundEnvironment() const override { return nEnvironment; }
    // An index outside the vector, including the default -1, gives null. The pointer refers into
    // environments, so resizing that vector invalidates it.
    const SSoundEnvironmentRecord* GetSoundEnvironmentRecord(int32_t nIndex) const override
    {
        return nIndex >= 0 && size_t(nIndex) < environments.size() ? &environments[size_t(nIndex)] : nullptr;
    }
    std::vector<SSoundEnvironmentRecord> environments;

    std::vector<SCharacter> characters;
    int32_t nLocal = 1;
    int32_t nDown = 0;
    int32_t nLevelKind = 1;
    bool bNight = false;
    float fNightFactor = 0.0f;
    int32_t nEnvironment = -1;
};

// The track files are written once for the suite, while each test gets its own sound manager and
// world. The world is installed through a static setter, so TearDown has to put the previous one
// back.
class AmbientMusicTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = soundtest::TempDir("ambient_music");
        // The names are static and outlive a single test, so a repeated suite run would otherwise
        // append a second set.
        s_Names.clear();
        for (int i = 0; i < kTracks; ++i)
            s_Names.push_back("Musics/track_" + std::to_string(i) + ".ogg");
        for (int i = 0; i < kTracks; ++i)
            ASSERT_TRUE(soundtest::WriteOgg(s_Dir + "/" + s_Names[size_t(i)], 0.5f));
    }
    void SetUp() override
    {
        // These pointers refer to the strings in s_Names, which must stay unchanged while the
        // manager uses the table.
        for (const std::string& s : s_Names)
            m_apNames.push_back(s.c_str());
        SSoundSettings settings;
        settings.m_nMusicOn = 1;
        // Track names are relative, so the prefix needs its trailing slash to match the paths the
        // files were written to.
        SetDataFolderPrefix((s_Dir + "/").c_str());
        m_pManager = std::make_unique<CSoundManager>(settings);
        ASSERT_TRUE(m_pManager->Init(32, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pManager->m_nStarted = 1;
        m_pManager->SetTrackTable(m_apNames.data(), kTracks);
        m_pPrevious = CAmbientMusic::SetWorld(&m_World);
    }
    void TearDown() override
    {
        // The world is restored before the entities go, because m_World.characters still holds raw
        // pointers to them.
        CAmbientMusic::SetWorld(m_pPrevious);
        m_Entities.clear();
        m_pManager->StopAllStreams(true);
        m_pManager.reset();
        SetDataFolderPrefix("");
    }
    // An active threatening NPC near the players' centre, answering a threshold when above 0.
    void AddNpc(int32_t nThreshold = -1, float fDistance = 100.0f)
    {
        IAmbientMusicWorld::SCharacter c;
        c.vPosition = SVec3{fDistance, 0.0f, 0.0f};
        c.bActive = true;
        c.bThreat = true;
        // With the default of -1 the NPC has no entity to ask and counts towards the default
        // threshold.
        if (nThreshold > 0)
        {
            auto pEntity = std::make_unique<CTestEntity>(1000);
            ASSERT_GE(pEntity->AddComponent(new CGameComponent(kThresholdComponent, nullptr,
                                                               new CThresholdHalf(nThreshold))),
                      0);
            // Moving the unique_ptr into m_Entities does not move the entity, so this pointer
            // stays valid until TearDown.
            c.pEntity = pEntity.get();
            m_Entities.push_back(std::move(pEntity));
        }
        m_World.characters.push_back(c);
    }
    // Game time in frames of 1/20 s.
    void Run(CAmbientMusic& music, float fSeconds)
    {
        // The small margin stops float rounding in t from adding a frame: 0.05 s gives exactly one
        // update and 0.25 s gives five.
        for (float t = 0.0f; t < fSeconds - 1e-4f; t += 0.05f)
            music.Update(0.05f);
    }
    // The track in the music slot, -1 when none plays.
    int PlayingTrack()
    {
        const SStreamSlot* p = m_pManager->GetStreamSlot(0);
        // A stream that is already stopping counts as none, so a track fading out is not mistaken
        // for the current one.
        return p && p->m_pStream && !p->m_bStopping ? p->m_pStream->m_nTrack : -1;
    }

    static std::string s_Dir;
    static std::vector<std::string> s_Names;
    std::vector<const char*> m_apNames;
    std::unique_ptr<CSoundManager> m_pManager;
    CTestMusicWorld m_World;
    IAmbientMusicWorld* m_pPrevious = nullptr;
    std::vector<std::unique_ptr<CTestEntity>> m_Entities;
};
std::string AmbientMusicTest::s_Dir;
std::vector<std::string> AmbientMusicTest::s_Names;
} // namespace

TEST_F(AmbientMusicTest, CombatNeedsTheThresholdOfThreateningNpcsNearTheCentre)
{
    CAmbientMusic music;
    Run(music, 0.05f);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeDay) << "the first evaluation sets a real mode";
    EXPECT_EQ(PlayingTrack(), 0) << "no sound environment: track 0";
    // Outlasts the 7 s hold, so the unchanged mode checked below comes from the threat count and
    // not from the hold.
    Run(music, 8.0f);

    AddNpc();
    AddNpc();
    AddNpc(-1, 3000.0f); // not within 3000 units
    // Placed right at the origin, but one of its two flags is off, so it is not counted. The count
    // of 3 comes from the plain AddNpc() calls.
    IAmbientMusicWorld::SCharacter idle{SVec3{}, false, true, nullptr};
    m_World.characters.push_back(idle);
    AddNpc();
    Run(music, 1.0f);
    EXPECT_EQ(music.GetThreatCount(), 3);
    EXPECT_EQ(music.GetThreshold(), 5);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeDay) << "between 1 and threshold - 1 the mode stays";

    // This fourth threat would still be short of 5, but its own threshold of 2 lowers the limit,
    // and 4 threats reach it.
    AddNpc(2);
    Run(music, 0.25f);
    EXPECT_EQ(music.GetThreshold(), 2);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeCombat);
    EXPECT_GE(PlayingTrack(), 9);
    EXPECT_LE(PlayingTrack(), 13);
}

TEST_F(AmbientMusicTest, CombatLastsSevenSecondsButPlayersDownInterruptAtOnce)
{
    CAmbientMusic music;
    // Five NPCs without their own threshold just reach the default of 5, so the first update
    // already picks combat.
    for (int i = 0; i < 5; ++i)
        AddNpc();
    Run(music, 0.05f);
    ASSERT_EQ(music.GetMode(), CAmbientMusic::e_ModeCombat);

    m_World.characters.clear();
    // Combat has now lasted 6.55 s with no threats left; the next run takes it to 7.55 s, past the
    // hold.
    Run(music, 6.5f);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeCombat) << "held 7 s";
    Run(music, 1.0f);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeDay);
    const SStreamSlot* pSlot = m_pManager->GetStreamSlot(0);
    EXPECT_FLOAT_EQ(pSlot->m_fFadeDuration, 5.0f) << "calm after combat fades in over 5 s";

    // Day mode gets its 1 s before the players go down. At the last check it is at most about 2.5
    // s old, so the switch also shows that the 7 s hold is cut short.
    Run(music, 1.0f);
    m_World.nLocal = 2;
    m_World.nDown = 1;
    Run(music, 0.25f);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModeDay) << "one of two local players down";
    m_World.nDown = 2;
    Run(music, 0.25f);
    EXPECT_EQ(music.GetMode(), CAmbientMusic::e_ModePlayersDown) << "after 1 s in mode 1";
    EXPECT_EQ(PlayingTrack(), 14);
}

TEST_F(AmbientMusicTest, MenuLevelNightAndEnvironmentTracks)
{
    struct SCase
    {
        int32_t nLevelKind;
        bool bNight;
        float fNightFactor;
        int32_t nEnvironment;
        int32_t nMode;
        int nTrack;
    };
    // Environment 0 plays track 3 by day and 4 by night; environment 1 has no night track.
    m_World.environments.assign(2, SSoundEnvironmentRecord{});
    m_World.environments[0].day.nMusic = 3;
    m_World.environments[0].night.nMusic = 4;
    m_World.environments[1].day.nMusic = 5;
    // The mode follows bNight, but the track follows the night factor: at 0.4 night mode still
    // plays day track 3, and at 0.5 it changes to 4. Level kind 0 plays track 0 although
    // environment 0 names track 3. Environment 7 has no record and gives silence, unlike -1 in the
    // first test, which gives track 0.
    const SCase cases[] = {
        {0, false, 0.0f, 0, CAmbientMusic::e_ModeMenu, 0},
        {1, false, 0.0f, 0, CAmbientMusic::e_ModeDay, 3},
        {1, true, 0.4f, 0, CAmbientMusic::e_ModeNight, 3},
        {1, true, 0.5f, 0, CAmbientMusic::e_ModeNight, 4},
        {1, true, 1.0f, 1, CAmbientMusic::e_ModeNight, -1},
        {2, false, 0.0f, 7, CAmbientMusic::e_ModeDay, -1},
    };
    for (const SCase& c : cases)
    {
        // Empties the music slot, so a track left from the previous case cannot hide a case that
        // expects -1.
        m_pManager->StopAllStreams(true);
        m_World.nLevelKind = c.nLevelKind;
        m_World.bNight = c.bNight;
        m_World.fNightFactor = c.fNightFactor;
        m_World.nEnvironment = c.nEnvironment;
        // A new object has no mode to hold, so a single update is enough to reach the expected
        // one.
        CAmbientMusic music;
        Run(music, 0.05f);
        EXPECT_EQ(music.GetMode(), c.nMode) << c.nLevelKind << " " << c.fNightFactor;
        EXPECT_EQ(PlayingTrack(), c.nTrack) << c.nLevelKind << " " << c.fNightFactor << " " << c.nEnvironment;
    }
}
