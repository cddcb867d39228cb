// The level's weather cycle on its own (no tuning file: every duration is 600 s; playing alone: this peer
// moves the weather on), stepped by the effect delta time with a fixed seed.
#include "game/fx/weather/FxMeteo.h"

#include "engine/foundation/math/Random.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/FxManager.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
constexpr float kStep = 0.5f; // seconds a frame

class FxMeteoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RandomSeed(1234);
        m_Meteo.Reset();
    }
    void TearDown() override
    {
        CFxManager::Get().SetFrameTime(0.0f, false);
        ResetEffectEnvironment();
    }
    void Frames(float fSeconds)
    {
        CFxManager::Get().SetFrameTime(kStep, false);
        for (float t = 0.0f; t < fSeconds - 1e-3f; t += kStep)
            m_Meteo.Update();
    }
    CFX_Meteo m_Meteo;
};

TEST_F(FxMeteoTest, TheCycleRunsThroughItsSixStatesWithTheLevelsOfEach)
{
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Sun);
    EXPECT_FLOAT_EQ(m_Meteo.m_fStatusMaxTime - m_Meteo.m_fStatusTime, 800.0f) << "the sun has 800 s left";
    Frames(799.5f);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Sun);
    std::vector<int32_t> states;
    int32_t nLast = m_Meteo.m_eStatus;
    struct SAt
    {
        int32_t nStatus;
        float fTime; // seconds into the state
        float fRain, fDark, fClouds;
    };
    // Ramps of 600 s: half way the state's own level is 0.5; storm darkness above 0.5 lowers the clouds.
    const SAt aChecks[] = {
        {CFX_Meteo::e_Clouds, 300.0f, 0.0f, 0.0f, 0.5f},   {CFX_Meteo::e_Storm, 300.0f, 0.0f, 0.5f, 1.0f},
        {CFX_Meteo::e_Rain, 300.0f, 0.5f, 1.0f, 0.5f},     {CFX_Meteo::e_StormEnds, 150.0f, 0.5f, 0.75f, 0.75f},
        {CFX_Meteo::e_CloudsGo, 300.0f, 0.0f, 0.0f, 0.5f},
    };
    int32_t nChecked = 0;
    for (int32_t nFrame = 0; nFrame < 20000 && states.size() < 6; ++nFrame)
    {
        Frames(kStep);
        if (m_Meteo.m_eStatus != nLast)
        {
            nLast = m_Meteo.m_eStatus;
            states.push_back(nLast);
            EXPECT_EQ(m_Meteo.m_fStatusTime, 0.0f) << "a state starts at time 0";
            if (nLast == CFX_Meteo::e_Rain && m_Meteo.m_nRainType != 0)
                m_Meteo.m_nRainType = 0; // the checks below are a plain rain's
        }
        for (const SAt& at : aChecks)
            if (at.nStatus == m_Meteo.m_eStatus && m_Meteo.m_fStatusTime == at.fTime)
            {
                ++nChecked;
                EXPECT_FLOAT_EQ(m_Meteo.m_fRainLevel, at.fRain) << CFX_Meteo::StatusName(at.nStatus);
                EXPECT_FLOAT_EQ(m_Meteo.m_fLuminosityLevel, at.fDark) << CFX_Meteo::StatusName(at.nStatus);
                EXPECT_FLOAT_EQ(m_Meteo.m_fCloudsLevel, at.fClouds) << CFX_Meteo::StatusName(at.nStatus);
                EXPECT_FLOAT_EQ(m_Meteo.m_fRainLevelReturnValue, at.fRain) << "the outputs follow the levels";
                EXPECT_FLOAT_EQ(m_Meteo.m_fLuminosityLevelReturnValue, at.fDark);
                EXPECT_FLOAT_EQ(m_Meteo.m_fSkinDiffuseLevelReturnValue, m_Meteo.m_fSkinDiffuseLevel * 0.55f);
            }
    }
    const std::vector<int32_t> expected = {1, 2, 3, 4, 5, 0};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(nChecked, 5);
    EXPECT_EQ(m_Meteo.m_fRainLevel, 0.0f);
    EXPECT_FLOAT_EQ(m_Meteo.m_fStatusMaxTime, 600.0f);
}

// The developer's weather step ends the current state: the next frame leaves it, and a fixed weather stays.
TEST_F(FxMeteoTest, TheDevelopersStepEndsTheStateAtTheNextFrame)
{
    m_Meteo.EndStatus();
    Frames(kStep);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Clouds);
    m_Meteo.EndStatus();
    Frames(kStep);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Storm);
    m_Meteo.m_bDynamic = false;
    m_Meteo.EndStatus();
    Frames(kStep);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Storm) << "a fixed weather keeps its state";
}

TEST_F(FxMeteoTest, TheStormEndsWithTheRainFirstAndTheSkinDriesAfter)
{
    m_Meteo.SetInitialWeather(3, true); // rain
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain);
    m_Meteo.m_fStatusTime = m_Meteo.m_fStatusMaxTime; // the rain's time is up
    Frames(kStep);
    ASSERT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_StormEnds);
    const float fRamp = m_Meteo.m_fStatusChangeTime;
    Frames(fRamp * 0.25f);
    EXPECT_NEAR(m_Meteo.m_fRainLevel, 0.5f, 0.01f);
    EXPECT_EQ(m_Meteo.m_fSkinDiffuseLevel, 1.0f) << "wet while it rains";
    EXPECT_NEAR(GetEffectEnvironment().m_fWetSkin, 0.55f, 1e-6f) << "published each frame";
    EXPECT_EQ(GetEffectEnvironment().m_fWeatherLight, m_Meteo.m_fCloudsReturnValue) << "the directional light's weather value";
    Frames(fRamp * 0.25f + kStep);
    EXPECT_EQ(m_Meteo.m_fRainLevel, 0.0f);
    Frames(60.0f);
    EXPECT_NEAR(m_Meteo.m_fSkinDiffuseLevel, 1.0f - 60.0f / 60.0f + kStep / 60.0f, 0.02f) << "dries at 1/60 a second";
}

TEST_F(FxMeteoTest, AFixedWeatherKeepsItsStateAndLevels)
{
    struct SCase
    {
        int32_t nType;
        int32_t nStatus;
        float fRain, fDark, fClouds, fSkin;
    } cases[] = {
        {0, CFX_Meteo::e_Sun, 0, 0, 0, 0},  {1, CFX_Meteo::e_Storm, 0, 0, 1, 0}, {2, CFX_Meteo::e_Storm, 0, 1, 0.5f, 0},
        {3, CFX_Meteo::e_Rain, 1, 1, 0.5f, 1}, {4, CFX_Meteo::e_Rain, 1, 1, 0.5f, 1}, {5, CFX_Meteo::e_Rain, 0, 1, 0.5f, 0},
    };
    for (const SCase& c : cases)
    {
        m_Meteo.Reset();
        m_Meteo.SetInitialWeather(c.nType, false);
        Frames(2000.0f);
        EXPECT_EQ(m_Meteo.m_eStatus, c.nStatus) << c.nType;
        EXPECT_EQ(m_Meteo.m_fRainLevelReturnValue, c.fRain) << c.nType;
        EXPECT_EQ(m_Meteo.m_fLuminosityLevelReturnValue, c.fDark) << c.nType;
        EXPECT_EQ(m_Meteo.m_nRainType, c.nType >= 3 ? c.nType - 3 : 0) << c.nType;
        EXPECT_EQ(m_Meteo.m_fSkinDiffuseLevel, c.fSkin) << c.nType;
        (void)c.fClouds;
    }
    m_Meteo.SetInitialWeather(17, true);
    EXPECT_TRUE(m_Meteo.m_bDynamic) << "an unknown type sets the flag only";
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain);
}

TEST_F(FxMeteoTest, TheLevelKeysMoveOneLevelHalfAUnitASecondWithinZeroToOne)
{
    CFxManager::Get().SetFrameTime(1.0f, false);
    struct SCase
    {
        int32_t nKey;
        bool bDown;
        float fDark, fClouds, fRain, fSkin, fWater; // the levels after the key
    } cases[] = {
        {CFX_Meteo::e_KeyRain, false, 0, 0, 0.5f, 0, 0},
        {CFX_Meteo::e_KeySkin, false, 0, 0, 0.5f, 0.5f, 0},
        {CFX_Meteo::e_KeyWater, true, 0, 0, 0.5f, 0.5f, 0},        // already dry: stays at 0
        {CFX_Meteo::e_KeyClouds, false, 0, 0.5f, 0.5f, 0.5f, 0},
        {CFX_Meteo::e_KeyLuminosity, false, 0.5f, 0.5f, 0.5f, 0.5f, 0},
        {CFX_Meteo::e_KeyLuminosity, false, 1, 0.5f, 0.5f, 0.5f, 0}, // darkness 1 thins the clouds to 0.5
        {CFX_Meteo::e_KeyClouds, false, 1, 0.5f, 0.5f, 0.5f, 0},     // the cloud rule holds them there
        {CFX_Meteo::e_KeyLuminosity, false, 1, 0.5f, 0.5f, 0.5f, 0}, // kept at 1
        {CFX_Meteo::e_KeyRain, true, 1, 0.5f, 0, 0.5f, 0},
        {-1, false, 1, 0.5f, 0, 0.5f, 0},                            // no such key: nothing moves
        {CFX_Meteo::e_LevelKeyCount, true, 1, 0.5f, 0, 0.5f, 0},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(m_Meteo.LevelKey(c.nKey, c.bDown), c.nKey >= 0 && c.nKey < CFX_Meteo::e_LevelKeyCount) << c.nKey;
        EXPECT_FLOAT_EQ(m_Meteo.m_fLuminosityLevel, c.fDark) << c.nKey;
        EXPECT_FLOAT_EQ(m_Meteo.m_fCloudsLevel, c.fClouds) << c.nKey;
        EXPECT_FLOAT_EQ(m_Meteo.m_fRainLevel, c.fRain) << c.nKey;
        EXPECT_FLOAT_EQ(m_Meteo.m_fSkinDiffuseLevel, c.fSkin) << c.nKey;
        EXPECT_FLOAT_EQ(m_Meteo.m_fWaterLevel, c.fWater) << c.nKey;
    }
    m_Meteo.m_bDynamic = false;
    Frames(kStep);
    EXPECT_FLOAT_EQ(m_Meteo.m_fLuminosityLevelReturnValue, 1.0f) << "the outputs take the keyed levels";
    EXPECT_FLOAT_EQ(m_Meteo.m_fSkinDiffuseLevelReturnValue, 0.5f * 0.55f);
}

TEST_F(FxMeteoTest, ASavedRecordComesBackAndDamagedValuesAreKeptInRange)
{
    m_Meteo.SetInitialWeather(4, true);
    Frames(10.0f);
    SWeatherRecord record;
    m_Meteo.CopyToRecord(record);
    CFX_Meteo loaded;
    loaded.CopyFromRecord(record);
    EXPECT_EQ(loaded.m_eStatus, CFX_Meteo::e_Rain);
    EXPECT_EQ(loaded.m_nRainType, 1);
    EXPECT_EQ(loaded.m_fStatusTime, m_Meteo.m_fStatusTime);
    EXPECT_EQ(loaded.m_fSkinDiffuseLevelReturnValue, m_Meteo.m_fSkinDiffuseLevelReturnValue);

    const float kNan = std::numeric_limits<float>::quiet_NaN();
    record.nStatus = 9;
    record.nRainType = 3;
    record.fRainLevel = 7.0f;
    record.fCloudsLevel = kNan;
    record.fStatusChangeTime = 0.0f;
    record.fStatusTime = kNan;
    loaded.CopyFromRecord(record);
    EXPECT_EQ(loaded.m_eStatus, CFX_Meteo::e_Sun);
    EXPECT_EQ(loaded.m_nRainType, 0);
    EXPECT_EQ(loaded.m_fRainLevel, 1.0f);
    EXPECT_EQ(loaded.m_fCloudsLevel, 0.0f);
    EXPECT_GT(loaded.m_fStatusChangeTime, 0.0f) << "a ramp is never 0 long";
    EXPECT_EQ(loaded.m_fStatusTime, 0.0f);
}
} // namespace

namespace
{
// Event 194's payload as it travels: its fields are declared state, time in it, change time, maximum time,
// rain type, lightning start, and the last declared goes first.
std::vector<uint8_t> StatusPayload(uint8_t nStatus, float fTime, float fChange, float fMax, uint8_t nRainType,
                                   float fLightning)
{
    std::vector<uint8_t> bytes(CFX_Meteo::kStatusPayloadBytes);
    std::memcpy(&bytes[0], &fLightning, 4);
    bytes[4] = nRainType;
    std::memcpy(&bytes[5], &fMax, 4);
    std::memcpy(&bytes[9], &fChange, 4);
    std::memcpy(&bytes[13], &fTime, 4);
    bytes[17] = nStatus;
    return bytes;
}

// A peer without the dispatch role waits past its maximum time, takes the dispatch peer's state whole from
// event 194 (bad ones ignored), and then no longer loads the camp save's weather; the dispatch peer keeps
// its own state when its event comes back to it.
TEST_F(FxMeteoTest, AFollowerTakesTheDispatchPeersStateAndIgnoresBadEventsAndLaterSaves)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    SetLocalPeerId(1);
    sessions.SetRoleOwner(1, 0); // peer 0 dispatches
    Frames(700.0f);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Sun) << "past its maximum time, the follower waits";

    struct SBad
    {
        std::vector<uint8_t> bytes;
        int32_t nLength;
    } bad[] = {
        {StatusPayload(6, 1, 10, 20, 0, 0), CFX_Meteo::kStatusPayloadBytes},
        {StatusPayload(3, 1, 10, 20, 3, 0), CFX_Meteo::kStatusPayloadBytes},
        {StatusPayload(3, NAN, 10, 20, 1, 0), CFX_Meteo::kStatusPayloadBytes},
        {StatusPayload(3, 1, 10, INFINITY, 1, 0), CFX_Meteo::kStatusPayloadBytes},
        {StatusPayload(3, 1, 10, 20, 1, 0), CFX_Meteo::kStatusPayloadBytes - 1},
    };
    for (const SBad& b : bad)
        m_Meteo.ProcessNetworkEvent(CFX_Meteo::kStatusEvent, b.bytes.data(), b.nLength);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Sun);
    EXPECT_FALSE(m_Meteo.m_bSynchronised);

    const std::vector<uint8_t> rain = StatusPayload(3, 2.0f, 10.0f, 20.0f, 1, 55.0f);
    m_Meteo.ProcessNetworkEvent(CFX_Meteo::kStatusEvent, rain.data(), int32_t(rain.size()));
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain);
    EXPECT_EQ(m_Meteo.m_fStatusTime, 2.0f);
    EXPECT_EQ(m_Meteo.m_fStatusChangeTime, 10.0f);
    EXPECT_EQ(m_Meteo.m_fStatusMaxTime, 20.0f);
    EXPECT_EQ(m_Meteo.m_nRainType, 1);
    EXPECT_EQ(m_Meteo.m_fLastGameTime_Lightning, 55.0f);
    EXPECT_TRUE(m_Meteo.m_bSynchronised);
    SWeatherRecord sunny;
    CFX_Meteo other;
    other.Reset();
    other.CopyToRecord(sunny);
    m_Meteo.CopyFromRecord(sunny);
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain) << "the saved weather comes after the peer's";

    // The dispatch peer's own event changes nothing of its state.
    SetLocalPeerId(0);
    const std::vector<uint8_t> sun = StatusPayload(0, 0.0f, 10.0f, 20.0f, 0, 0.0f);
    m_Meteo.ProcessNetworkEvent(CFX_Meteo::kStatusEvent, sun.data(), int32_t(sun.size()));
    EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain);
    sessions.SetRoleOwner(1, -1);
    SetLocalPeerId(255);
}
} // namespace

namespace
{
// The sounds the weather starts, as the game's sound player sees them: each voice with its sound, volume,
// pan and whether it loops; a stop ends the voice. Every thunder lasts 2 s.
class CWeatherSoundPlayer final : public CSilentGameSoundPlayer
{
public:
    struct SVoice
    {
        int32_t nSound;
        float fVolume, fPan;
        bool bLoop, bPlaying;
        float fStopFade;
    };
    static constexpr float kThunderLength = 2.0f; // seconds
    bool IsSoundOn() const override { return bOn; }
    GameSoundHandle PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan, float, float* pLength) override
    {
        *pLength = 0.0f;
        if (!bOn)
            return 0;
        *pLength = kThunderLength;
        return Start(nSoundId, fVolume, fPan, false);
    }
    GameSoundHandle PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan, float, float) override
    {
        return bOn ? Start(nSoundId, fVolume, fPan, true) : 0;
    }
    void SetSoundVolume(GameSoundHandle h, float fVolume) override
    {
        if (h && h <= voices.size())
            voices[h - 1].fVolume = fVolume;
    }
    void StopSound(GameSoundHandle h, float fFade) override
    {
        if (h && h <= voices.size())
        {
            voices[h - 1].bPlaying = false;
            voices[h - 1].fStopFade = fFade;
        }
    }
    GameSoundHandle Start(int32_t nSound, float fVolume, float fPan, bool bLoop)
    {
        voices.push_back({nSound, fVolume, fPan, bLoop, true, 0.0f});
        return voices.size();
    }
    std::vector<SVoice> Loops(bool bPlaying) const
    {
        std::vector<SVoice> out;
        for (const SVoice& v : voices)
            if (v.bLoop && v.bPlaying == bPlaying)
                out.push_back(v);
        return out;
    }
    size_t Thunders() const
    {
        size_t n = 0;
        for (const SVoice& v : voices)
            n += v.bLoop ? 0 : 1;
        return n;
    }
    std::vector<SVoice> voices;
    bool bOn = true;
};

class FxMeteoSoundTest : public FxMeteoTest
{
protected:
    void SetUp() override
    {
        FxMeteoTest::SetUp();
        SetGameSoundPlayer(&m_Player);
    }
    void TearDown() override
    {
        SetGameSoundPlayer(nullptr);
        FxMeteoTest::TearDown();
    }
    CWeatherSoundPlayer m_Player;
};

// The rain's loop starts with the rain at its level, follows it, and stops with a short fade once it is
// dry; with the sound off it is tried again each frame and starts once the sound is back.
TEST_F(FxMeteoSoundTest, TheRainsLoopFollowsTheRainAndStopsWhenItIsDry)
{
    m_Meteo.SetInitialWeather(3, true); // rain
    m_Player.bOn = false;
    Frames(kStep);
    EXPECT_TRUE(m_Player.voices.empty()) << "the sound is off";
    m_Player.bOn = true;
    Frames(kStep);
    ASSERT_EQ(m_Player.Loops(true).size(), 1u);
    EXPECT_EQ(m_Player.Loops(true)[0].nSound, CFX_Meteo::kRainLoopSound);
    EXPECT_FLOAT_EQ(m_Player.Loops(true)[0].fVolume, 1.0f);
    EXPECT_FLOAT_EQ(m_Player.Loops(true)[0].fPan, 0.0f);

    m_Meteo.m_fStatusTime = m_Meteo.m_fStatusMaxTime; // the rain's time is up: the storm ends
    Frames(kStep);
    ASSERT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_StormEnds);
    Frames(m_Meteo.m_fStatusChangeTime * 0.25f);
    ASSERT_EQ(m_Player.Loops(true).size(), 1u) << "one loop, never a second";
    EXPECT_NEAR(m_Player.Loops(true)[0].fVolume, m_Meteo.m_fRainLevelReturnValue, 1e-6f);
    EXPECT_NEAR(m_Player.Loops(true)[0].fVolume, 0.5f, 0.01f);
    Frames(m_Meteo.m_fStatusChangeTime * 0.25f + kStep);
    EXPECT_EQ(m_Meteo.m_fRainLevelReturnValue, 0.0f);
    EXPECT_TRUE(m_Player.Loops(true).empty()) << "dry: the loop stops";
    ASSERT_EQ(m_Player.Loops(false).size(), 1u);
    EXPECT_FLOAT_EQ(m_Player.Loops(false)[0].fStopFade, CFX_Meteo::kRainLoopFade);
    EXPECT_EQ(m_Meteo.m_nRainSound, 0u);
}

// Underground every output is 0 and the loop stops, while the rain itself goes on.
TEST_F(FxMeteoSoundTest, UndergroundTheRainsLoopStops)
{
    m_Meteo.SetInitialWeather(3, false);
    Frames(kStep);
    ASSERT_EQ(m_Player.Loops(true).size(), 1u);
    CGameLevel level; // 4 x 4 sectors, all underground
    ASSERT_TRUE(level.InitGrid(4));
    auto pMaps = std::make_unique<CHeatMaps>(4);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            ASSERT_TRUE(pMaps->SetValue(CHeatMaps::kUndergroundMap, c, r, 7));
    level.AdoptHeatMaps(std::move(pMaps));
    Frames(kStep);
    EXPECT_EQ(m_Meteo.m_fRainLevelReturnValue, 0.0f);
    EXPECT_EQ(m_Meteo.m_fRainLevel, 1.0f);
    EXPECT_TRUE(m_Player.Loops(true).empty());
}

// Distant thunder rolls only while the storm gathers past half its ramp: one sound of the first seven
// at full volume, then the next after 5 to 10 s plus the sound's own length.
TEST_F(FxMeteoSoundTest, DistantThunderRollsInTheSecondHalfOfTheGatheringStorm)
{
    m_Meteo.m_bDynamic = true;
    m_Meteo.m_eStatus = CFX_Meteo::e_Storm;
    m_Meteo.m_fStatusTime = 0.0f;
    m_Meteo.m_fStatusChangeTime = 100.0f;
    m_Meteo.m_fStatusMaxTime = 1000.0f;
    Frames(50.0f);
    EXPECT_EQ(m_Player.Thunders(), 0u) << "not in the first half of the ramp";
    Frames(100.0f);
    const size_t n = m_Player.Thunders();
    // 100 s of thunder at one every 7 to 12 s (the first at once).
    EXPECT_GE(n, 100u / 12u);
    EXPECT_LE(n, 100u / 7u + 1u);
    for (const CWeatherSoundPlayer::SVoice& v : m_Player.voices)
    {
        EXPECT_FALSE(v.bLoop);
        EXPECT_GE(v.nSound, 0);
        EXPECT_LT(v.nSound, CFX_Meteo::kDistantThunderSounds);
        EXPECT_EQ(v.fVolume, 1.0f);
        EXPECT_GE(v.fPan, -1.0f);
        EXPECT_LE(v.fPan, 1.0f);
    }
    EXPECT_GT(m_Meteo.m_fThunderTimer, 0.0f);
    EXPECT_LE(m_Meteo.m_fThunderTimer, 10.0f + CWeatherSoundPlayer::kThunderLength);
    // With the sound off no thunder plays and the next is tried each frame.
    m_Player.bOn = false;
    m_Player.voices.clear();
    Frames(20.0f);
    EXPECT_EQ(m_Player.Thunders(), 0u);
    EXPECT_LE(m_Meteo.m_fThunderTimer, 0.0f);
    m_Player.bOn = true;
    Frames(kStep);
    EXPECT_EQ(m_Player.Thunders(), 1u) << "back on: the waiting thunder rolls";
}

// The game mode's values with a game mode of its own.
class CGameModeValues final : public CMainGameValuesBase
{
public:
    explicit CGameModeValues(int32_t nMode) : m_nMode(nMode) {}
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return e_LevelKind_Camp; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
    int32_t GetGameMode() const override { return m_nMode; }
    int32_t m_nMode;
};

// In the cloudy-start game mode a level's weather starts with the clouds coming in, at time 0, with a
// ramp of the clouds' range and a maximum of the ramp plus some of the clouds' static time.
TEST_F(FxMeteoTest, TheCloudyStartGameModeStartsWithTheCloudsComingIn)
{
    struct SCase
    {
        int32_t nMode;
        int32_t nStatus;
    } cases[] = {{0, CFX_Meteo::e_Sun}, {CFX_Meteo::kCloudyStartGameMode, CFX_Meteo::e_Clouds}, {27, CFX_Meteo::e_Sun}};
    for (const SCase& c : cases)
    {
        CGameModeValues values(c.nMode);
        IMainGameValues* pKept = SetMainGameValues(&values);
        m_Meteo.Reset();
        SetMainGameValues(pKept);
        EXPECT_EQ(m_Meteo.m_eStatus, c.nStatus) << c.nMode;
        if (c.nStatus == CFX_Meteo::e_Clouds)
        {
            EXPECT_EQ(m_Meteo.m_fStatusTime, 0.0f);
            EXPECT_FLOAT_EQ(m_Meteo.m_fStatusChangeTime, 600.0f) << "no tuning file: 600 s";
            EXPECT_GE(m_Meteo.m_fStatusMaxTime, 600.0f);
            EXPECT_LE(m_Meteo.m_fStatusMaxTime, 1200.0f);
            Frames(300.0f);
            EXPECT_FLOAT_EQ(m_Meteo.m_fCloudsLevel, 0.5f) << "the clouds come in over the ramp";
        }
        else
            EXPECT_FLOAT_EQ(m_Meteo.m_fStatusMaxTime - m_Meteo.m_fStatusTime, 800.0f) << c.nMode;
    }
}

// A level starting in the rain with the cycle running keeps its rain: the sun's time left over (below 0:
// 800 s left of a 600 s sun) never gives a level below 0 or above 1, in any state.
TEST_F(FxMeteoTest, AnInitialCyclingRainKeepsItsRainAndNoLevelLeavesZeroToOne)
{
    for (int32_t nType : {3, 4})
    {
        m_Meteo.Reset();
        ASSERT_LT(m_Meteo.m_fStatusTime, 0.0f);
        m_Meteo.SetInitialWeather(nType, true);
        Frames(kStep);
        EXPECT_EQ(m_Meteo.m_eStatus, CFX_Meteo::e_Rain) << nType;
        EXPECT_EQ(m_Meteo.m_fRainLevel, 1.0f) << nType;
        EXPECT_EQ(m_Meteo.m_fRainLevelReturnValue, 1.0f) << nType;
        EXPECT_GT(m_Meteo.m_fStatusMaxTime, m_Meteo.m_fStatusTime) << "the rain's own time";
    }
    // Each state entered with a time below 0 (a forged or old state): every level within 0..1.
    for (int32_t nStatus = 0; nStatus < CFX_Meteo::e_StatusCount; ++nStatus)
    {
        m_Meteo.Reset();
        m_Meteo.m_eStatus = nStatus;
        m_Meteo.m_fStatusTime = -300.0f;
        m_Meteo.m_fStatusChangeTime = 100.0f;
        Frames(kStep);
        for (float f : {m_Meteo.m_fRainLevel, m_Meteo.m_fLuminosityLevel, m_Meteo.m_fCloudsLevel,
                        m_Meteo.m_fSkinDiffuseLevel, m_Meteo.m_fWaterLevel, m_Meteo.m_fRainLevelReturnValue,
                        m_Meteo.GetRainIntensity()})
        {
            EXPECT_GE(f, 0.0f) << CFX_Meteo::StatusName(nStatus);
            EXPECT_LE(f, 1.0f) << CFX_Meteo::StatusName(nStatus);
        }
    }
}

// The camp save's "meteo": the seventeen attributes in their order come back in another weather; a
// missing attribute takes the record's default, damaged values are kept in range, and once loaded (or
// once the dispatch peer's state came) a second element changes nothing.
TEST_F(FxMeteoTest, TheSavedMeteoElementComesBackOnceAndKeepsDamagedValuesInRange)
{
    m_Meteo.SetInitialWeather(4, true); // a wet storm
    Frames(10.0f);
    m_Meteo.m_fLastGameTime_Rain = 12.5f;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCamp = doc.NewElement("globalLevel");
    doc.InsertEndChild(pCamp);
    m_Meteo.SaveXml(doc, pCamp);
    const tinyxml2::XMLElement* pMeteo = pCamp->FirstChildElement("meteo");
    ASSERT_NE(pMeteo, nullptr);
    const char* const aOrder[] = {"m_fRainLevel", "m_fLuminosityLevel", "m_fSkinDiffuseLevel", "m_fWaterLevel",
                                  "m_fCloudsLevel", "m_fSkinDiffuseLevelReturnValue", "m_fWaterLevelReturnValue",
                                  "m_fCloudsReturnValue", "m_fRainLevelReturnValue", "m_fLuminosityLevelReturnValue",
                                  "m_eStatus", "m_fStatusTime", "m_fStatusMaxTime", "m_fStatusChangeTime",
                                  "m_fLastGameTime_Rain", "m_nRainType", "m_fLastGameTime_Lightning"};
    const tinyxml2::XMLAttribute* pAttribute = pMeteo->FirstAttribute();
    for (const char* pName : aOrder)
    {
        ASSERT_NE(pAttribute, nullptr) << pName;
        EXPECT_STREQ(pAttribute->Name(), pName);
        pAttribute = pAttribute->Next();
    }
    EXPECT_EQ(pAttribute, nullptr);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    tinyxml2::XMLDocument read;
    ASSERT_EQ(read.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);

    CFX_Meteo loaded;
    loaded.Reset();
    loaded.LoadXml(read.RootElement(), nullptr);
    EXPECT_TRUE(loaded.m_bSynchronised);
    EXPECT_EQ(loaded.m_eStatus, CFX_Meteo::e_Rain);
    EXPECT_EQ(loaded.m_nRainType, 1);
    EXPECT_EQ(loaded.m_fStatusTime, m_Meteo.m_fStatusTime);
    EXPECT_EQ(loaded.m_fStatusMaxTime, m_Meteo.m_fStatusMaxTime);
    EXPECT_EQ(loaded.m_fStatusChangeTime, m_Meteo.m_fStatusChangeTime);
    EXPECT_EQ(loaded.m_fRainLevel, m_Meteo.m_fRainLevel);
    EXPECT_EQ(loaded.m_fSkinDiffuseLevelReturnValue, m_Meteo.m_fSkinDiffuseLevelReturnValue);
    EXPECT_EQ(loaded.m_fLastGameTime_Rain, 12.5f);
    EXPECT_EQ(loaded.m_fLastGameTime_Lightning, m_Meteo.m_fLastGameTime_Lightning);
    tinyxml2::XMLDocument sunny;
    ASSERT_EQ(sunny.Parse("<g><meteo m_eStatus=\"0\"/></g>"), tinyxml2::XML_SUCCESS);
    loaded.LoadXml(sunny.RootElement(), nullptr);
    EXPECT_EQ(loaded.m_eStatus, CFX_Meteo::e_Rain) << "read once a level";

    struct SCase
    {
        const char* pXml;
        int32_t nStatus, nRainType;
        float fRain, fChange, fMax, fTime;
    } cases[] = {
        {"<g><meteo m_eStatus=\"2\"/></g>", 2, 0, 0.0f, 1.0f, 1.0f, 0.0f},    // the record's defaults
        {"<g><meteo m_eStatus=\"9\" m_nRainType=\"-4\" m_fRainLevel=\"-3\" m_fStatusChangeTime=\"-1\" "
         "m_fStatusTime=\"nan\"/></g>", 0, 0, 0.0f, 0.001f, 1.0f, 0.0f},
        {"<g><meteo m_eStatus=\"3\" m_nRainType=\"2\" m_fRainLevel=\"1e30\" m_fStatusMaxTime=\"inf\"/></g>", 3, 2,
         1.0f, 1.0f, 1.0f, 0.0f},
        {"<g><meteo m_eStatus=\"rain\" m_fRainLevel=\"x\"/></g>", 0, 0, 0.0f, 1.0f, 1.0f, 0.0f},
        {"<g/>", 0, 0, 0.0f, 600.0f, 600.0f, -200.0f},                      // no element: the weather stays
    };
    for (const SCase& c : cases)
    {
        CFX_Meteo m;
        m.Reset();
        tinyxml2::XMLDocument d;
        ASSERT_EQ(d.Parse(c.pXml), tinyxml2::XML_SUCCESS) << c.pXml;
        m.LoadXml(d.RootElement(), nullptr);
        EXPECT_TRUE(m.m_bSynchronised) << c.pXml;
        EXPECT_EQ(m.m_eStatus, c.nStatus) << c.pXml;
        EXPECT_EQ(m.m_nRainType, c.nRainType) << c.pXml;
        EXPECT_EQ(m.m_fRainLevel, c.fRain) << c.pXml;
        EXPECT_FLOAT_EQ(m.m_fStatusChangeTime, c.fChange) << c.pXml;
        EXPECT_FLOAT_EQ(m.m_fStatusMaxTime, c.fMax) << c.pXml;
        EXPECT_FLOAT_EQ(m.m_fStatusTime, c.fTime) << c.pXml;
    }
}
} // namespace

// Rain fills the wells each frame on the host or offline, by dt x the rain's level / 5, up to full; a guest
// leaves the wells to the host, and a dry sky or a paused frame adds nothing.
TEST(FxMeteoWells, RainFillsTheWellsOnTheHostOnly)
{
    CWaterDynamicGenerator well;
    CWaterDynamicGenerator::ChangeAllLevels(-CWaterDynamicGenerator::kFull);
    ASSERT_FLOAT_EQ(well.GetWaterLevel(), 0.0f);
    CFX_Meteo* pMeteo = CFX_Meteo::Create();
    ASSERT_NE(pMeteo, nullptr);
    const struct
    {
        float fRain;
        float fDt;
        uint8_t nPeer;
        float fGained;
    } cases[] = {
        {1.0f, 0.5f, 255, 0.1f},  // offline: a full rain, 0.2 a second
        {0.5f, 1.0f, 0, 0.1f},    // the host: half a rain
        {1.0f, 1.0f, 1, 0.0f},    // a guest
        {0.0f, 1.0f, 0, 0.0f},    // no rain
        {1.0f, 0.0f, 0, 0.0f},    // paused
        {1.0f, 100.0f, 255, 2.8f}, // up to full
    };
    float fExpected = 0.0f;
    for (const auto& c : cases)
    {
        SetLocalPeerId(c.nPeer);
        pMeteo->m_fRainLevelReturnValue = c.fRain;
        FillWellsWithRain(c.fDt);
        fExpected += c.fGained;
        EXPECT_NEAR(well.GetWaterLevel(), fExpected, 1e-4f) << c.fRain << " " << c.fDt << " " << int(c.nPeer);
    }
    SetLocalPeerId(255);
    CFX_Meteo::Destroy();
    ResetEffectEnvironment();
}
