// The level's weather cycle on its own (no tuning file: every duration is 600 s; playing alone: this peer
// moves the weather on), stepped by the effect delta time with a fixed seed.
#include "game/fx/weather/FxMeteo.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/fx/FxManager.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
