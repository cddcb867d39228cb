/*
 * These tests run the ambience of a level in stepped time and check what it asks the sound side to
 * play, stop and fade. The first fixture puts a recording fake behind CAmbientSounds, so the
 * rules, loop changes, fades and one-shot timing are checked without a database. The second
 * fixture goes through the real services: it writes a world description, loads it back and listens
 * through an installed recording player. In both, Update does the work and the recorded vectors
 * hold the evidence, so a test advances time before it looks at them. The random generator is
 * seeded before each fixture test, which keeps drawn delays and volumes repeatable.
 */
#include "app/level/AmbientSounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/level/AmbientGameServices.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "support/RunFolder.h"

namespace
{

// Stands in for the database, the level's heat maps and the sound player at once. It answers from
// plain members that a test may change between updates, and appends each play, loop start and stop
// to a vector.
class CFakeAmbient : public CNoAmbientServices
{
public:
    CFakeAmbient()
    {
        // Environment 0 has distinct day and night sets, environment 1 has a random volume, and
        // environment 2 is the silent one.
        m_Envs.resize(3);
        m_Envs[0].m_nDayLoopId = 100;
        m_Envs[0].m_fDayLoopVolume = 0.8f;
        m_Envs[0].m_nNightLoopId = 101;
        // The values are the sound id, its fixed volume, the lowest and highest random volume, and
        // the shortest and longest delay. With -1 for the random volumes the fixed 0.5 is used,
        // and equal delays make the sound come exactly every 10 seconds.
        m_Envs[0].m_DaySounds.push_back({10, 0.5f, -1.0f, -1.0f, 10.0f, 10.0f});
        // The volume of 2.0 is above the range on purpose: the night test expects it to arrive as
        // 1.0.
        m_Envs[0].m_NightSounds.push_back({11, 2.0f, -1.0f, -1.0f, 4.0f, 6.0f});
        m_Envs[1].m_nDayLoopId = 200;
        m_Envs[1].m_nNightLoopId = 201;
        // Here the random range of 0.2 to 0.4 takes the place of the fixed 0.5, so a play at 0.5
        // would show that the range was ignored.
        m_Envs[1].m_DaySounds.push_back({20, 0.5f, 0.2f, 0.4f, 1.0f, 2.0f});
        // A loop id of -1 means that no loop plays, so changing to this environment only stops the
        // old one.
        m_Envs[2].m_nDayLoopId = -1;
    }
    int32_t GetEnvironmentCount() const override { return int32_t(m_Envs.size()); }
    const SSoundEnvironment* GetEnvironment(int32_t n) const override
    {
        // The sign is tested before the cast, because a negative index cast to size_t would become
        // a huge number.
        return (n >= 0 && size_t(n) < m_Envs.size()) ? &m_Envs[size_t(n)] : nullptr;
    }
    int32_t FindEnvironmentByName(const char* pName) const override
    {
        // Only the town is known by name, so any other name gives -1. The name must not be null,
        // since strcmp reads it.
        return std::strcmp(pName, "SOUND_ENVIRONMENT_TOWN") == 0 ? 1 : -1;
    }
    AmbientSoundHandle PlaySoundWithVolume(int32_t nId, float fVolume, float fPan, float, float* pLength) override
    {
        // The play is stamped with the fake's own clock, which the fixture's Run advances; the
        // delay test measures its gaps from these stamps.
        m_Plays.push_back({nId, fVolume, fPan, m_fNow});
        *pLength = 2.0f;
        // The handle is raised before it is returned, so the first one is 1 and 0 is never given
        // out. Plays and loops share the counter, so no two sounds have the same handle.
        return ++m_nNextHandle;
    }
    AmbientSoundHandle PlaySoundWithSetting(int32_t nId, float fVolume, float, float, float) override
    {
        // A loop must be started at volume 1.0. Its fade, the environment's volume and the master
        // volume arrive later through SetSoundVolume.
        EXPECT_EQ(fVolume, 1.0f);
        m_Loops.push_back(nId);
        return ++m_nNextHandle;
    }
    void StopSound(AmbientSoundHandle h, float fFade) override { m_Stops.push_back({h, fFade}); }
    void SetSoundVolume(AmbientSoundHandle, float fVolume) override { m_fLastVolume = fVolume; }
    float GetAmbientNightFactor() const override { return m_fNight; }
    int32_t GetHeatMapValue(int32_t nMap, int32_t nColumn, int32_t nRow) const override
    {
        // A single cell of map 3 answers 7, and every other map or cell answers 0, so a rule bound
        // to map 3 can hold in one sector only.
        return (nMap == 3 && nColumn == m_nHotColumn && nRow == m_nHotRow) ? 7 : 0;
    }
    bool GetListenerPosition(float* p) const override
    {
        p[0] = m_vListener.x;
        p[1] = m_vListener.y;
        p[2] = m_vListener.z;
        return true;
    }

    struct SPlay
    {
        int32_t nId;
        float fVolume, fPan, fTime;
    };
    std::vector<SSoundEnvironment> m_Envs;
    std::vector<SPlay> m_Plays;
    std::vector<int32_t> m_Loops;
    std::vector<std::pair<AmbientSoundHandle, float>> m_Stops;
    // The value -1 cannot be mistaken for a volume that was really set.
    float m_fLastVolume = -1.0f;
    float m_fNight = 0.0f;
    float m_fNow = 0.0f;
    int32_t m_nHotColumn = 100, m_nHotRow = 100;
    SVec3 m_vListener;
    AmbientSoundHandle m_nNextHandle = 0;
};

class AmbientSounds : public ::testing::Test
{
protected:
    // First delays and random volumes are drawn from this generator, so a fixed seed gives the
    // same run each time.
    void SetUp() override { RandomSeed(77); }
    void Run(CAmbientSounds& a, float fSeconds, float fDt = 0.1f)
    {
        // Adding a half rounds to the nearest step count. Without it, a quotient such as 8.9999
        // for 0.9 / 0.1 would be cut to 8 steps instead of 9.
        for (int i = 0; i < int(fSeconds / fDt + 0.5f); ++i)
        {
            // The clock moves before the update, so a sound started in a step carries the time at
            // the end of that step.
            m_Fake.m_fNow += fDt;
            a.Update(fDt);
        }
    }
    CFakeAmbient m_Fake;
};

TEST_F(AmbientSounds, HeatMapRuleWinsInItsSectorsOnly)
{
    CGameLevel sectors;
    ASSERT_TRUE(sectors.InitGrid(4));
    m_Fake.m_vListener = {-1500.0f, 0.0f, 500.0f};
    int8_t c, r;
    // The hot cell is taken from the level's own sector lookup, so the test does not depend on how
    // positions map to columns and rows.
    sectors.GetSector(m_Fake.m_vListener, &c, &r);
    m_Fake.m_nHotColumn = c;
    m_Fake.m_nHotRow = r;

    CAmbientSounds ambient(&m_Fake, &sectors);
    // Heat map -1 makes a rule that holds everywhere; the rule added after it holds only where map
    // 3 says so, and wins there.
    EXPECT_TRUE(ambient.AddEnvironmentRule(0, -1));
    EXPECT_TRUE(ambient.AddEnvironmentRule(1, 3));
    ambient.Update(0.1f);
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 1);
    // The listener moves to the opposite side, out of the hot cell. The map 3 rule no longer
    // holds, and the rule for everywhere takes over at the next update.
    m_Fake.m_vListener = {1500.0f, 0.0f, -500.0f};
    ambient.Update(0.1f);
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 0);
    // The living ambience can be reached through the global accessor without being registered by
    // the test.
    EXPECT_EQ(GetAmbientSounds(), &ambient);
}

TEST_F(AmbientSounds, RuleTableRefusesBeyondTenAndHighHeatMaps)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    // Heat map 19 is the highest accepted. The refused 20 must not use up a slot: the rule on 19
    // and the nine from the loop make exactly ten.
    EXPECT_FALSE(ambient.AddEnvironmentRule(0, 20));
    EXPECT_TRUE(ambient.AddEnvironmentRule(0, 19));
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(ambient.AddEnvironmentRule(1, -1));
    EXPECT_FALSE(ambient.AddEnvironmentRule(2, -1));
    EXPECT_FALSE(ambient.AddEnvironmentRule(70000, -1));
    EXPECT_EQ(ambient.GetRuleCount(), 10);
    ambient.Update(0.1f); // without sectors only the rules for everywhere apply
    // The first rule names environment 0 but is bound to heat map 19, which cannot be looked up
    // without a level, so the rules for environment 1 decide.
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 1);
}

TEST_F(AmbientSounds, LoopChangeShorterThanOneSecondIsIgnored)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
    // Nine steps stay under the one second that a change must last; three more bring it to 1.2
    // seconds and the loop starts.
    Run(ambient, 0.9f);
    EXPECT_TRUE(m_Fake.m_Loops.empty());
    Run(ambient, 0.3f);
    ASSERT_EQ(m_Fake.m_Loops, std::vector<int32_t>{100});
    const AmbientSoundHandle hFirst = ambient.GetLoopHandle();

    ambient.SetCurrentEnvironment(1);
    // The change is taken back after 0.8 seconds. The first loop must play on untouched, with
    // neither a stop nor a second start, however long the old environment then lasts.
    Run(ambient, 0.8f);
    ambient.SetCurrentEnvironment(0);
    Run(ambient, 2.0f);
    EXPECT_EQ(m_Fake.m_Loops.size(), 1u);
    EXPECT_TRUE(m_Fake.m_Stops.empty());

    ambient.SetCurrentEnvironment(1);
    Run(ambient, 1.2f);
    EXPECT_EQ(m_Fake.m_Loops, (std::vector<int32_t>{100, 200}));
    ASSERT_EQ(m_Fake.m_Stops.size(), 1u);
    EXPECT_EQ(m_Fake.m_Stops[0].first, hFirst);
    // The replaced loop is faded out over three seconds, as long as the new one takes to fade in.
    EXPECT_EQ(m_Fake.m_Stops[0].second, 3.0f);

    // No environment: the loop stops and nothing new starts.
    ambient.SetCurrentEnvironment(2);
    Run(ambient, 1.2f);
    EXPECT_EQ(m_Fake.m_Loops.size(), 2u);
    EXPECT_EQ(m_Fake.m_Stops.size(), 2u);
    EXPECT_EQ(ambient.GetPlayingLoopId(), -1);
}

TEST_F(AmbientSounds, LoopFadesInOverThreeSeconds)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
    ambient.SetMasterVolume(0.5f);
    Run(ambient, 1.2f);
    ASSERT_EQ(m_Fake.m_Loops.size(), 1u);
    const float fStart = ambient.GetLoopFadeIn();
    // One 0.1 second step adds about 0.033 to the fade, so this bound allows the loop to have
    // started about three steps ago.
    EXPECT_LE(fStart, 0.11f);
    Run(ambient, 1.5f);
    EXPECT_NEAR(ambient.GetLoopFadeIn(), fStart + 0.5f, 1e-4f);
    // The volume is the environment's 0.8 times the master 0.5 times the fade. With a start of
    // 0.1, for example, it is 0.4 * 0.6 = 0.24.
    EXPECT_NEAR(m_Fake.m_fLastVolume, 0.8f * 0.5f * (fStart + 0.5f), 1e-4f);
    Run(ambient, 2.0f);
    EXPECT_FLOAT_EQ(m_Fake.m_fLastVolume, 0.8f * 0.5f);
    // A further two seconds would carry the fade to at least 1.16, so this also shows that it is
    // held at 1.
    EXPECT_EQ(ambient.GetLoopFadeIn(), 1.0f);
}

TEST_F(AmbientSounds, FixedDelayPlaysEveryTenSeconds)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
    // The countdown is read before any update, so the first delay must already be drawn. It lies
    // between 5 and 30 seconds, whatever the sound's own delays are; false picks the day set.
    const float fFirst = ambient.GetCountdown(0, false, 0);
    EXPECT_GE(fFirst, 5.0f);
    EXPECT_LE(fFirst, 30.0f);
    Run(ambient, 75.0f);
    std::vector<float> times;
    for (const auto& p : m_Fake.m_Plays)
    {
        EXPECT_EQ(p.nId, 10);
        EXPECT_FLOAT_EQ(p.fVolume, 0.5f);
        EXPECT_GE(p.fPan, -1.0f);
        EXPECT_LT(p.fPan, 1.0f);
        times.push_back(p.fTime);
    }
    // In the slowest case the first play comes at 30 seconds and the others at 40, 50, 60 and 70,
    // which makes five within the 75 seconds.
    ASSERT_GE(times.size(), 5u);
    // Plays can only start on a step, so the tolerance is one step of 0.1 seconds and a little for
    // rounding.
    EXPECT_NEAR(times[0], fFirst, 0.11f);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 10.0f, 0.11f);
}

TEST_F(AmbientSounds, NightSetAndRandomVolumeWithinItsRange)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
    // A night factor of 0.5 already counts as night. It is set before the first update, so neither
    // the day loop nor the day sound may appear at all.
    m_Fake.m_fNight = 0.5f;
    Run(ambient, 40.0f);
    ASSERT_FALSE(m_Fake.m_Plays.empty());
    for (const auto& p : m_Fake.m_Plays)
    {
        EXPECT_EQ(p.nId, 11);
        EXPECT_EQ(p.fVolume, 1.0f); // 2.0 clamped
    }
    EXPECT_EQ(m_Fake.m_Loops, std::vector<int32_t>{101});

    m_Fake.m_Plays.clear();
    m_Fake.m_fNight = 0.0f;
    ambient.SetCurrentEnvironment(1);
    Run(ambient, 40.0f);
    ASSERT_FALSE(m_Fake.m_Plays.empty());
    for (const auto& p : m_Fake.m_Plays)
    {
        EXPECT_EQ(p.nId, 20);
        EXPECT_GE(p.fVolume, 0.2f);
        EXPECT_LT(p.fVolume, 0.4f);
    }
}

TEST_F(AmbientSounds, EnvironmentOutsideTheDatabaseIsNone)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    // The three indices are one past the end, far beyond it, and negative.
    for (int32_t n : {3, 1000, -7})
    {
        ambient.SetCurrentEnvironment(n);
        // 35 seconds is longer than the longest first delay of 30, so a sound picked by mistake
        // would have had time to play.
        Run(ambient, 35.0f);
    }
    EXPECT_TRUE(m_Fake.m_Plays.empty());
    EXPECT_TRUE(m_Fake.m_Loops.empty());
    EXPECT_EQ(ambient.GetCountdown(1000, false, 0), -1.0f);
}

TEST_F(AmbientSounds, AssetsFileChoosesTheDefaultEnvironment)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    EXPECT_EQ(ambient.ChooseSoundEnvironment("Levels/Town/ASSETS_TOWN.XML", 1), 1);
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 1);
    EXPECT_EQ(ambient.ChooseSoundEnvironment("Levels/x/assets_other.xml", 1), 1); // left as it was
    // The same town file gives no environment for level kind 0, so the kind is decisive and not
    // only the file's name.
    EXPECT_EQ(ambient.ChooseSoundEnvironment("Levels/Town/assets_town.xml", 0), -1);
    ambient.SetCurrentEnvironment(0);
    ambient.SetDefaultEnvironment(2);
    ambient.RestoreDefaultEnvironment();
    // Restoring goes to the default set just before, not to the environment chosen earlier from
    // the assets file.
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 2);
}

TEST(AmbientSoundsAssets, AnAssetsFileNamesItsSoundEnvironmentByItsBaseName)
{
    const struct
    {
        // The folder, the kind of slash and the letter case must not matter. The swamp's file is
        // plural while its environment is singular, so the name cannot be made by just changing
        // the file's name to capitals.
        const char* pFile;
        const char* pEnvironment;
    } cases[] = {{"Levels/Camp/assets_camp.xml", "SOUND_ENVIRONMENT_CAMP"},
                 {"Levels\\Town\\ASSETS_TOWN.XML", "SOUND_ENVIRONMENT_TOWN"},
                 {"assets_swamps.xml", "SOUND_ENVIRONMENT_SWAMP"},
                 {"Levels/x/assets_other.xml", nullptr},
                 {"", nullptr},
                 {nullptr, nullptr}};
    for (const auto& c : cases)
    {
        const char* pFound = SoundEnvironmentOfAssets(c.pFile);
        if (c.pEnvironment)
            EXPECT_STREQ(pFound, c.pEnvironment) << c.pFile;
        else
            EXPECT_EQ(pFound, nullptr) << (c.pFile ? c.pFile : "(null)");
    }
}

// The game's own services: the database's sound environments, read from a world description, are what the
// level's ambience plays through the installed game sound player, and the raid's zones switch them.
class AmbientGameServicesTest : public ::testing::Test
{
protected:
    // Keeps the silent player's behaviour and only notes the ids and handles, which is enough to
    // tell which environment is heard.
    class CRecordingPlayer : public CSilentGameSoundPlayer
    {
    public:
        GameSoundHandle PlaySoundWithVolume(int32_t nId, float, float, float, float* pLength) override
        {
            m_Plays.push_back(nId);
            *pLength = 1.0f;
            return ++m_nNext;
        }
        GameSoundHandle PlaySoundWithSetting(int32_t nId, float, float, float, float) override
        {
            m_Loops.push_back(nId);
            return ++m_nNext;
        }
        void StopSound(GameSoundHandle nHandle, float) override { m_Stops.push_back(nHandle); }
        std::vector<int32_t> m_Plays;
        std::vector<int32_t> m_Loops;
        std::vector<GameSoundHandle> m_Stops;
        GameSoundHandle m_nNext = 0;
    };

    void SetUp() override
    {
        // The listener is the first view's camera: the cameras as a level's start leaves them (an earlier
        // game run in this process leaves its own).
        CKelvarCamera::ResetAll();
        RandomSeed(5);
        // The sound names get their numbers from this header, so it is parsed before the world
        // description, which refers to sounds by name.
        ASSERT_TRUE(m_Texts.Parse(WriteHeader().c_str()));
        SWorldDescriptionData world;
        for (int i = 0; i < e_CurveCount; ++i)
            world.aCurves[i] = GlobalCurve{1.0f, 1.0f, 1.0f};
        world.difficulties.resize(1);
        // Day and night alike, so the clock does not matter here.
        world.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "SND_CAMP_LOOP", "SND_CAMP_LOOP", 0.5f, 3, 1, {"SND_BIRD"}},
                                   {"SOUND_ENVIRONMENT_TOWN", "SND_TOWN_LOOP", "SND_TOWN_LOOP", 1.0f, -1, -1, {}},
                                   {"SOUND_ENVIRONMENT_SWAMP", "SND_SWAMP_LOOP", "SND_SWAMP_LOOP", 1.0f, -1, -1, {}}};
        const std::string sWorld = m_Folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(sWorld.c_str(), world));
        // The description is written to disk and read back, so the environments pass through the
        // real reader.
        ASSERT_TRUE(m_Data.LoadWorldDescription(sWorld.c_str()));
        ASSERT_EQ(m_Data.GetSoundEnvironmentCount(), 3);
        SetGameSoundPlayer(&m_Player);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of the fixture, so it is taken out before that
        // member is destroyed.
        SetGameSoundPlayer(nullptr);
        CKelvarCamera::ResetAll();
    }
    std::string WriteHeader()
    {
        const std::string sHeader = m_Folder.File("Sounds.h");
        // EXPECT is used because the ASSERT macros return without a value and so cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(WriteTextHeader(sHeader.c_str(), {{"SND_CAMP_LOOP", kCampLoop},
                                                      {"SND_TOWN_LOOP", kTownLoop},
                                                      {"SND_SWAMP_LOOP", kSwampLoop},
                                                      {"SND_BIRD", kBird}}));
        return sHeader;
    }
    static void Run(CAmbientSounds& ambience, float fSeconds)
    {
        for (int i = 0; i < static_cast<int>(fSeconds * 10.0f + 0.5f); ++i)
            ambience.Update(0.1f);
    }

    static constexpr int32_t kCampLoop = 0x101, kTownLoop = 0x102, kSwampLoop = 0x103, kBird = 0x104;
    testsupport::CTempRunFolder m_Folder;
    CTextTable m_Texts;
    CGameDataXML m_Data;
    CRecordingPlayer m_Player;
};

TEST_F(AmbientGameServicesTest, TheDatabasesEnvironmentsPlayThroughTheGameSoundPlayer)
{
    CAmbientGameServices services(&m_Data, nullptr);
    ASSERT_EQ(services.GetEnvironmentCount(), 3);
    // The camp is looked up by name, so the test does not rely on the order in which the database
    // keeps its environments.
    const SSoundEnvironment* pCamp = services.GetEnvironment(services.FindEnvironmentByName("SOUND_ENVIRONMENT_CAMP"));
    ASSERT_NE(pCamp, nullptr);
    EXPECT_EQ(pCamp->m_nDayLoopId, kCampLoop);
    EXPECT_FLOAT_EQ(pCamp->m_fDayLoopVolume, 0.5f);
    ASSERT_EQ(pCamp->m_DaySounds.size(), 1u);
    EXPECT_EQ(pCamp->m_DaySounds[0].m_nSoundId, kBird);
    EXPECT_FLOAT_EQ(pCamp->m_DaySounds[0].m_fMinDelay, 15.0f) << "the database's default delays";
    EXPECT_FLOAT_EQ(pCamp->m_DaySounds[0].m_fMaxDelay, 30.0f);
    EXPECT_EQ(services.GetEnvironment(3), nullptr);
    EXPECT_EQ(services.GetEnvironment(-1), nullptr);
    EXPECT_EQ(services.FindEnvironmentByName("SOUND_ENVIRONMENT_CAVE"), -1);
    EXPECT_EQ(services.FindEnvironmentByName(nullptr), -1);

    // A camp level: the camp's loop once a second has passed, its bird within the first 30 s.
    std::unique_ptr<CAmbientSounds> pAmbience = CreateLevelAmbientSounds(&m_Data, nullptr, "Levels/assets_camp.xml", 1);
    EXPECT_EQ(pAmbience->GetDefaultEnvironment(), m_Data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_CAMP"));
    // One second more than the longest first delay, so the bird is sure to have been heard at
    // least once.
    Run(*pAmbience, 31.0f);
    EXPECT_EQ(m_Player.m_Loops, std::vector<int32_t>{kCampLoop});
    ASSERT_FALSE(m_Player.m_Plays.empty());
    for (int32_t nId : m_Player.m_Plays)
        EXPECT_EQ(nId, kBird);
    // The menu level (kind 0) has no ambience.
    pAmbience.reset();
    // The first ambience is already gone here, so whatever is recorded from now on comes from the
    // second one.
    m_Player.m_Loops.clear();
    pAmbience = CreateLevelAmbientSounds(&m_Data, nullptr, "Levels/assets_camp.xml", 0);
    // Five seconds is well past the one second that a loop needs to start, so the empty list is
    // not just a loop still waiting.
    Run(*pAmbience, 5.0f);
    EXPECT_TRUE(m_Player.m_Loops.empty());
}

TEST_F(AmbientGameServicesTest, TheRaidsZonesBecomeRulesOverTheLevelsHeatMaps)
{
    CGameLevel level;
    ASSERT_TRUE(level.InitGrid(4));
    auto pMaps = std::make_unique<CHeatMaps>(4);
    ASSERT_TRUE(pMaps->SetValue(3, 1, 2, CAmbientSounds::kRuleHeatMapValue));
    // The level takes over the maps, and pMaps is empty from here on.
    level.AdoptHeatMaps(std::move(pMaps));
    const int32_t nTown = m_Data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_TOWN");
    const int32_t nSwamp = m_Data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_SWAMP");
    // Zone -1 covers the whole level, while the swamp's zone is bound to heat map 3, whose marked
    // cell was set above.
    level.AddSoundEnvironmentZone(nTown, -1);
    level.AddSoundEnvironmentZone(nSwamp, 3);

    CAmbientGameServices services(&m_Data, &level);
    EXPECT_EQ(services.GetHeatMapValue(3, 1, 2), CAmbientSounds::kRuleHeatMapValue);
    EXPECT_NE(services.GetHeatMapValue(3, 0, 0), CAmbientSounds::kRuleHeatMapValue);
    EXPECT_EQ(CAmbientGameServices(&m_Data, nullptr).GetHeatMapValue(3, 1, 2), 0) << "no level, no heat map";

    // The reset camera stands in no sector of the level: the zone over the whole level wins.
    std::unique_ptr<CAmbientSounds> pAmbience = CreateLevelAmbientSounds(&m_Data, &level, "assets_other.xml", 1);
    // Each zone became one rule. The assets file used here names no environment, so what is heard
    // comes from the zones alone.
    EXPECT_EQ(pAmbience->GetRuleCount(), 2);
    Run(*pAmbience, 2.0f);
    EXPECT_EQ(pAmbience->GetCurrentEnvironment(), nTown);
    EXPECT_EQ(m_Player.m_Loops, std::vector<int32_t>{kTownLoop});
}
} // namespace
