#include "app/level/AmbientSounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/levels/GameLevel.h"
#include "engine/foundation/math/Random.h"

namespace
{

class CFakeAmbient : public IAmbientServices
{
public:
    CFakeAmbient()
    {
        m_Envs.resize(3);
        m_Envs[0].m_nDayLoopId = 100;
        m_Envs[0].m_fDayLoopVolume = 0.8f;
        m_Envs[0].m_nNightLoopId = 101;
        m_Envs[0].m_DaySounds.push_back({10, 0.5f, -1.0f, -1.0f, 10.0f, 10.0f});
        m_Envs[0].m_NightSounds.push_back({11, 2.0f, -1.0f, -1.0f, 4.0f, 6.0f});
        m_Envs[1].m_nDayLoopId = 200;
        m_Envs[1].m_nNightLoopId = 201;
        m_Envs[1].m_DaySounds.push_back({20, 0.5f, 0.2f, 0.4f, 1.0f, 2.0f});
        m_Envs[2].m_nDayLoopId = -1;
    }
    int32_t GetEnvironmentCount() const override { return int32_t(m_Envs.size()); }
    const SSoundEnvironment* GetEnvironment(int32_t n) const override
    {
        return (n >= 0 && size_t(n) < m_Envs.size()) ? &m_Envs[size_t(n)] : nullptr;
    }
    int32_t FindEnvironmentByName(const char* pName) const override
    {
        return std::strcmp(pName, "SOUND_ENVIRONMENT_TOWN") == 0 ? 1 : -1;
    }
    AmbientSoundHandle PlaySoundWithVolume(int32_t nId, float fVolume, float fPan, float, float* pLength) override
    {
        m_Plays.push_back({nId, fVolume, fPan, m_fNow});
        *pLength = 2.0f;
        return ++m_nNextHandle;
    }
    AmbientSoundHandle PlaySoundWithSetting(int32_t nId, float fVolume, float, float, float) override
    {
        EXPECT_EQ(fVolume, 1.0f);
        m_Loops.push_back(nId);
        return ++m_nNextHandle;
    }
    void StopSound(AmbientSoundHandle h, float fFade) override { m_Stops.push_back({h, fFade}); }
    void SetSoundVolume(AmbientSoundHandle, float fVolume) override { m_fLastVolume = fVolume; }
    float GetAmbientNightFactor() const override { return m_fNight; }
    int32_t GetHeatMapValue(int32_t nMap, int32_t nColumn, int32_t nRow) const override
    {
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
    void SetUp() override { RandomSeed(77); }
    void Run(CAmbientSounds& a, float fSeconds, float fDt = 0.1f)
    {
        for (int i = 0; i < int(fSeconds / fDt + 0.5f); ++i)
        {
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
    sectors.GetSector(m_Fake.m_vListener, &c, &r);
    m_Fake.m_nHotColumn = c;
    m_Fake.m_nHotRow = r;

    CAmbientSounds ambient(&m_Fake, &sectors);
    EXPECT_TRUE(ambient.AddEnvironmentRule(0, -1));
    EXPECT_TRUE(ambient.AddEnvironmentRule(1, 3));
    ambient.Update(0.1f);
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 1);
    m_Fake.m_vListener = {1500.0f, 0.0f, -500.0f};
    ambient.Update(0.1f);
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 0);
    EXPECT_EQ(GetAmbientSounds(), &ambient);
}

TEST_F(AmbientSounds, RuleTableRefusesBeyondTenAndHighHeatMaps)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    EXPECT_FALSE(ambient.AddEnvironmentRule(0, 20));
    EXPECT_TRUE(ambient.AddEnvironmentRule(0, 19));
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(ambient.AddEnvironmentRule(1, -1));
    EXPECT_FALSE(ambient.AddEnvironmentRule(2, -1));
    EXPECT_FALSE(ambient.AddEnvironmentRule(70000, -1));
    EXPECT_EQ(ambient.GetRuleCount(), 10);
    ambient.Update(0.1f); // without sectors only the rules for everywhere apply
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 1);
}

TEST_F(AmbientSounds, LoopChangeShorterThanOneSecondIsIgnored)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
    Run(ambient, 0.9f);
    EXPECT_TRUE(m_Fake.m_Loops.empty());
    Run(ambient, 0.3f);
    ASSERT_EQ(m_Fake.m_Loops, std::vector<int32_t>{100});
    const AmbientSoundHandle hFirst = ambient.GetLoopHandle();

    ambient.SetCurrentEnvironment(1);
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
    EXPECT_LE(fStart, 0.11f);
    Run(ambient, 1.5f);
    EXPECT_NEAR(ambient.GetLoopFadeIn(), fStart + 0.5f, 1e-4f);
    EXPECT_NEAR(m_Fake.m_fLastVolume, 0.8f * 0.5f * (fStart + 0.5f), 1e-4f);
    Run(ambient, 2.0f);
    EXPECT_FLOAT_EQ(m_Fake.m_fLastVolume, 0.8f * 0.5f);
    EXPECT_EQ(ambient.GetLoopFadeIn(), 1.0f);
}

TEST_F(AmbientSounds, FixedDelayPlaysEveryTenSeconds)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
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
    ASSERT_GE(times.size(), 5u);
    EXPECT_NEAR(times[0], fFirst, 0.11f);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 10.0f, 0.11f);
}

TEST_F(AmbientSounds, NightSetAndRandomVolumeWithinItsRange)
{
    CAmbientSounds ambient(&m_Fake, nullptr);
    ambient.SetCurrentEnvironment(0);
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
    for (int32_t n : {3, 1000, -7})
    {
        ambient.SetCurrentEnvironment(n);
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
    EXPECT_EQ(ambient.ChooseSoundEnvironment("Levels/Town/assets_town.xml", 0), -1);
    ambient.SetCurrentEnvironment(0);
    ambient.SetDefaultEnvironment(2);
    ambient.RestoreDefaultEnvironment();
    EXPECT_EQ(ambient.GetCurrentEnvironment(), 2);
}

TEST(AmbientSoundsAssets, AnAssetsFileNamesItsSoundEnvironmentByItsBaseName)
{
    const struct
    {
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
} // namespace
