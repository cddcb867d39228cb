// The lighting of the hour: keyframe lookups over the day's circle, the sun and ambient at dawn, at noon
// and under clouds, the fog, the day clock, and a frame of the lit scene on the OpenGL device at noon,
// under clouds and at night (ROOKFIELD_SKIP_GL_TESTS=1 skips the frame where no context can be made).
#include "tests/engine/render/LitLevelScene.h"

#include "engine/render/effects/EffectEnvironment.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/DayNightLighting.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "support/LogCapture.h"
#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
// A tuning file of the defaults with some entries changed, read into the table; the defaults come back
// afterwards.
class TuningScope
{
public:
    explicit TuningScope(std::initializer_list<std::pair<int, float>> values)
    {
        CFileVar::ResetToDefaults();
        float afValues[CFileVar::kCount];
        for (int i = 0; i < CFileVar::kCount; ++i)
            afValues[i] = CFileVar::GetValue(i);
        for (const auto& [n, f] : values)
            afValues[n] = f;
        const std::string sPath =
            (std::filesystem::temp_directory_path() / ("rookfield_daynight_" + std::to_string(getpid()) + ".dat")).string();
        EXPECT_TRUE(WriteTuningFile(sPath.c_str(), afValues));
        EXPECT_TRUE(CFileVar::Load(sPath.c_str()));
        std::filesystem::remove(sPath);
    }
    ~TuningScope() { CFileVar::ResetToDefaults(); }
};

// Dawn at 6 and dusk at 20, the other keys' hours within the day; the dawn moon blue, the dawn sun
// orange, the full day white from 10 to 17.
const std::initializer_list<std::pair<int, float>> kDay = {
    {0, 6}, {1, 20}, {2, 600}, {4, 0}, {5, 0}, {6, 23}, {7, 1}, {16, 4.5f}, {17, 7}, {58, 18.5f},
    {8, 0}, {9, 0}, {10, 100}, {11, 1},       // night moon
    {18, 50}, {19, 60}, {20, 200}, {21, 1},   // dawn moon
    {26, 255}, {27, 150}, {28, 50}, {29, 1},  // dawn sun
    {34, 10}, {35, 255}, {36, 255}, {37, 255}, {38, 1}, {45, 17}, {43, 13}, {44, 1},
    {39, 100}, {40, 100}, {41, 100}, {42, 1}, // day ambient
};

TEST(DayNightLighting, KeysBlendTowardTheNextAndATieGoesToTheLaterKey)
{
    const SHourKey aKeys[] = {{6.0f, {0}}, {6.0f, {100}}, {18.0f, {50}}};
    float f = -1.0f;
    SampleHourKeys(aKeys, 3, 12.0f, 1, &f);
    EXPECT_FLOAT_EQ(f, 75.0f) << "halfway from the second key at 6 to the one at 18";
    SampleHourKeys(aKeys, 3, 6.0f, 1, &f);
    EXPECT_FLOAT_EQ(f, 100.0f) << "at the pair's hour the later key";
    SampleHourKeys(aKeys, 3, 0.0f, 1, &f);
    EXPECT_FLOAT_EQ(f, 50.0f + 0.5f * (0.0f - 50.0f)) << "round midnight toward the first key";
    // Two keys at one hour with nothing between: no span to blend over, never a division by zero.
    const SHourKey aSame[] = {{5.0f, {10}}, {5.0f, {20}}};
    SampleHourKeys(aSame, 2, 9.0f, 1, &f);
    EXPECT_FLOAT_EQ(f, 20.0f);
    EXPECT_FLOAT_EQ(HourDistance(2.0f, 22.0f), 4.0f);
}

TEST(DayNightLighting, TheSunRisesAtDawnStandsHighAtMiddayAndCloudsGreyIt)
{
    TuningScope tuning(kDay);
    const SDayNightLight dawn = ComputeDayNightLight(6.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(dawn.fSunAngle, 25.0f);
    EXPECT_NEAR(dawn.aSun[0], 1.0f, 1e-5f) << "the dawn sun's colour, the later key of the pair";
    EXPECT_NEAR(dawn.aSun[2], 50.0f / 255.0f, 1e-5f);
    const SDayNightLight before = ComputeDayNightLight(5.99f, 0.0f, false);
    EXPECT_NEAR(before.aSun[2], 200.0f / 255.0f, 0.02f) << "just before dawn, the dawn moon's colour";
    EXPECT_FLOAT_EQ(before.fSunIntensity, 0.0f);

    const SDayNightLight noon = ComputeDayNightLight(13.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(noon.fSunAngle, 90.0f) << "halfway from dawn to dusk";
    EXPECT_NEAR(noon.aSunDirection[1], -1.0f, 1e-4f) << "straight down without an inclination";
    EXPECT_FLOAT_EQ(noon.fSunIntensity, 1.0f);
    EXPECT_NEAR(noon.aAmbient[0], 100.0f / 255.0f, 1e-5f);

    // Full cloud darkness: at most half the sun, its colour the half-luminance grey, a grey fog from 1500
    // to 3000 whatever the hour; the developer camera or underground, no fog.
    for (float h : {3.0f, 13.0f})
    {
        const SDayNightLight cloudy = ComputeDayNightLight(h, 1.0f, false);
        EXPECT_LE(cloudy.fSunIntensity, 0.5f);
        EXPECT_FLOAT_EQ(cloudy.aSun[0], cloudy.aSun[1]);
        EXPECT_FLOAT_EQ(cloudy.aSun[1], cloudy.aSun[2]);
        EXPECT_EQ(cloudy.aFogColour[0], 124);
        EXPECT_EQ(cloudy.aFogColour[2], 124);
        EXPECT_EQ(cloudy.aFogColour[3], 170);
        EXPECT_FLOAT_EQ(cloudy.fFogStart, 1500.0f);
        EXPECT_FLOAT_EQ(cloudy.fFogEnd, 3000.0f);
    }
    EXPECT_NEAR(ComputeDayNightLight(13.0f, 1.0f, false).aSun[0], 0.5f, 1e-5f) << "white's grey is half white";
    EXPECT_FLOAT_EQ(ComputeDayNightLight(13.0f, 0.0f, true).fFogStart, 10000000.0f);
}

TEST(DayNightLighting, TheClockRunsFromTheRaidsStartHour)
{
    TuningScope tuning(kDay);
    CDayNightCycle cycle;
    EXPECT_FLOAT_EQ(CDayNightCycle::StartHourOfHHMM(1830), 18.5f);
    cycle.SetStartHourHHMM(800);
    cycle.m_bRunning = true;
    cycle.Step(150.0f); // a quarter of a 600 s day
    EXPECT_FLOAT_EQ(cycle.GetHour(), 14.0f);
    EXPECT_FLOAT_EQ(cycle.m_fDayStart, 6.0f) << "the day's hours come from the tuning file";
    EXPECT_FLOAT_EQ(cycle.m_fDayEnd, 20.0f);
    cycle.Step(450.0f);
    EXPECT_FLOAT_EQ(cycle.GetHour(), 8.0f) << "a whole day later";
    cycle.SetStartHourHHMM(2000);
    cycle.m_bRunning = false;
    cycle.Step(100.0f);
    EXPECT_FLOAT_EQ(cycle.GetHour(), 20.0f) << "a stopped clock stays at the start hour";
    ResetEffectEnvironment(); // the steps lit the effects
}

// A tuning value that is not a finite number is logged and not taken: the value stays as it was.
TEST(DayNightLighting, TuningValuesThatAreNotFiniteNumbersAreNotTaken)
{
    TuningScope tuning(kDay);
    testsupport::CTempRunFolder folder;
    for (const char* pValue : {"nan", "inf", "-INF", "1e39", "-1e39", "infinity"})
    {
        const std::string sPath = folder.File("GeneralVars2.dat");
        std::ofstream(sPath, std::ios::binary) << "duree du jour en secondes:" << pValue << "\nheure aube:5\n";
        const std::string sLog = testsupport::CaptureLog([&] { EXPECT_TRUE(CFileVar::Load(sPath.c_str())); });
        EXPECT_FLOAT_EQ(CFileVar::GetValue(2), 600.0f) << pValue;
        EXPECT_TRUE(CFileVar::IsFound(2)) << pValue;
        EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 5.0f) << pValue << ": the next line still applies";
        EXPECT_NE(sLog.find("duree du jour en secondes, value \"" + std::string(pValue)), std::string::npos) << sLog;
    }
}

// A day so short, or a start hour so far out, that taking whole days off the hour one by one would never end:
// the hour still lands within the day.
TEST(DayNightLighting, TheHourStaysWithinTheDayWhateverTheDayLengthAndStartHour)
{
    const struct
    {
        float fDayLength;
        int32_t nStart;
        float fStep;
    } cases[] = {{1e-30f, 800, 0.1f}, {1e-6f, 800, 1e6f}, {600.0f, 2147483647, 0.1f}, {600.0f, -2147483647, 0.1f},
                 {3e38f, 800, 3e38f}, {1.0f, 800, 1e30f}};
    for (const auto& c : cases)
    {
        TuningScope tuning({{0, 6}, {1, 20}, {2, c.fDayLength}});
        CDayNightCycle cycle;
        cycle.SetStartHourHHMM(c.nStart);
        cycle.m_bRunning = true;
        for (int i = 0; i < 3; ++i)
        {
            cycle.Step(c.fStep);
            EXPECT_GE(cycle.GetHour(), 0.0f) << c.fDayLength << " " << c.nStart;
            EXPECT_LE(cycle.GetHour(), 24.0f) << c.fDayLength << " " << c.nStart;
        }
    }
    ResetEffectEnvironment();
}

// Mutated tuning files (bytes changed, numbers replaced by extreme or non-numeric ones, cut short, runs repeated)
// load whatever they hold: every value stays a finite number, and the day clock and the lighting of the hour
// built on them answer with an hour within the day.
TEST(DayNightLighting, MutatedTuningFilesGiveFiniteValuesAndADayThatAnswers)
{
    TuningScope tuning(kDay);
    float afGood[CFileVar::kCount];
    for (int i = 0; i < CFileVar::kCount; ++i)
        afGood[i] = CFileVar::GetValue(i);
    testsupport::CTempRunFolder folder;
    const std::string sPath = folder.File("GeneralVars2.dat");
    ASSERT_TRUE(WriteTuningFile(sPath.c_str(), afGood));
    const std::string sGood = testsupport::ReadFileText(sPath);
    testsupport::CByteMutator mutator(0x7E11u);
    for (int nCase = 0; nCase < 280; ++nCase)
    {
        const std::string sBytes = mutator.MutateText(sGood, nCase);
        SCOPED_TRACE("case " + std::to_string(nCase) + " (" + testsupport::CByteMutator::TextKindName(nCase) + ")");
        CFileVar::ResetToDefaults();
        std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sBytes;
        testsupport::CaptureLog([&] { EXPECT_TRUE(CFileVar::Load(sPath.c_str())); });
        for (int i = 0; i < CFileVar::kCount; ++i)
            ASSERT_TRUE(std::isfinite(CFileVar::GetValue(i))) << CFileVar::GetName(i);
        CDayNightCycle cycle;
        cycle.SetStartHourHHMM(800);
        cycle.m_bRunning = true;
        for (float fStep : {0.1f, 250.0f, 1e7f})
        {
            cycle.Step(fStep);
            ASSERT_GE(cycle.GetHour(), 0.0f);
            ASSERT_LE(cycle.GetHour(), 24.0f);
        }
        for (float fHour : {0.0f, 5.9f, 13.0f, 19.99f, 23.5f})
            ComputeDayNightLight(fHour, 0.5f, false);
    }
    ResetEffectEnvironment();
}

class DayNightFrameTest : public ::testing::Test
{
protected:
    LitScene::CLitLevelScene m_Scene;

    void SetUp() override
    {
        std::string sWhy;
        if (m_Scene.Start(Gpu::e_DeviceOpenGL, &sWhy))
            return;
        m_Scene.Stop();
        if (std::getenv("ROOKFIELD_SKIP_GL_TESTS") || !std::getenv("ROOKFIELD_TEST_DATA"))
            GTEST_SKIP() << "no OpenGL scene: " << sWhy;
        FAIL() << "the lit scene cannot be made on the OpenGL device: " << sWhy;
    }
    void TearDown() override
    {
        m_Scene.Stop();
        CFileVar::ResetToDefaults();
        ResetEffectEnvironment();
    }
    // The scene's frame lit by the hour, the clouds as given; the red, green and blue sums at three points:
    // the floor, the crate's top and its face turned from the sun.
    std::array<int, 3> Lit(float fHour, float fClouds)
    {
        ApplyDayNightLight(ComputeDayNightLight(fHour, fClouds, false));
        LightsManager::GetInstance()->Update();
        const std::vector<uint32_t>& frame = m_Scene.DrawFrame();
        std::array<int, 3> sums{};
        const float aPoints[3][3] = {{4.0f, 0.0f, -4.0f}, {0.3f, 2.0f, 0.3f}, {0.3f, 1.2f, -1.0f}};
        for (int i = 0; i < 3; ++i)
        {
            const auto xy = m_Scene.Project(aPoints[i][0], aPoints[i][1], aPoints[i][2]);
            const uint32_t v = frame[size_t(xy[1]) * size_t(m_Scene.m_nWidth) + size_t(xy[0])];
            sums[size_t(i)] = int(v & 0xFF) + int((v >> 8) & 0xFF) + int((v >> 16) & 0xFF);
        }
        return sums;
    }
};

// The sample's tuning file lights the scene: bright by day, the face the sun does not reach lit by the
// ambient fills, dimmer under full clouds, dark at night but for the moon and the night's ambient.
TEST_F(DayNightFrameTest, TheSampleDayLightsTheSceneByDayAndDimsItUnderCloudsAndAtNight)
{
    const std::string sTuning = std::string(std::getenv("ROOKFIELD_TEST_DATA")) + "/GeneralVars2.dat";
    ASSERT_TRUE(CFileVar::Load(sTuning.c_str()));
    const auto noon = Lit(13.0f, 0.0f);
    const auto cloudy = Lit(13.0f, 1.0f);
    const auto night = Lit(1.0f, 0.0f);
    EXPECT_GT(noon[0], 300) << "the floor at noon";
    EXPECT_GT(noon[1], 150) << "the crate's top at noon";
    EXPECT_GT(noon[2], 60) << "the face turned from the sun takes the ambient light";
    EXPECT_LT(noon[2] * 2, noon[1]) << "but less than the sun's";
    EXPECT_LT(cloudy[0], noon[0] * 9 / 10);
    EXPECT_LT(night[0] * 2, noon[0]) << "night " << night[0] << ", noon " << noon[0];
    EXPECT_GT(night[0], 0) << "the moon and the night's ambient";
}

// A played level that no player sees yet keeps its lights; the menu level (kind 0) is lit by the clock.
TEST_F(DayNightFrameTest, TheClockLightsALevelOnlyOnceItIsSeen)
{
    class CPlayedLevel : public CMainGameValuesBase
    {
    public:
        bool IsLevelRunning() const override { return true; }
        bool IsLoading() const override { return false; }
        int32_t GetLevelKind() const override { return 3; }
        bool IsClosing() const override { return false; }
        bool IsMenuInStack(int32_t) const override { return false; }
        void ShowStartMenuError(uint32_t) override {}
        bool IsNetworkDebugDisplay() const override { return false; }
    } played;
    const std::string sTuning = std::string(std::getenv("ROOKFIELD_TEST_DATA")) + "/GeneralVars2.dat";
    ASSERT_TRUE(CFileVar::Load(sTuning.c_str()));
    CDayNightCycle cycle;
    cycle.SetStartHourHHMM(1300);
    cycle.m_bRunning = false;
    const auto floor = [&] {
        LightsManager::GetInstance()->Update();
        const std::vector<uint32_t>& frame = m_Scene.DrawFrame();
        const auto xy = m_Scene.Project(4.0f, 0.0f, -4.0f);
        const uint32_t v = frame[size_t(xy[1]) * size_t(m_Scene.m_nWidth) + size_t(xy[0])];
        return int(v & 0xFF) + int((v >> 8) & 0xFF) + int((v >> 16) & 0xFF);
    };
    IMainGameValues* pPrevious = SetMainGameValues(&played);
    cycle.Step(0.1f);
    const int nUnseen = floor();
    SetMainGameValues(pPrevious);
    cycle.Step(0.1f);
    const int nSeen = floor();
    EXPECT_GT(nSeen, nUnseen * 2) << "seen " << nSeen << ", unseen " << nUnseen;
    EXPECT_GT(cycle.m_SunColor[0], 0.5f) << "the noon sun as lit";
}
} // namespace

namespace
{
// The screen log's lines since the last reset, in one text.
std::string ScreenLogText()
{
    std::string s;
    for (const char* p = ScreenLogNext(); p; p = ScreenLogNext())
        s += std::string(p) + "\n";
    return s;
}

// Underground a level is lit by the underground hour (2.7 until a developer moves it in the debug menu,
// in hours or tenths, kept within the day) without fog, the hour used going to the screen log; the
// developer's camera also sees without fog; above ground the hour of the clock with its fog.
TEST(DayNightLighting, UndergroundTheUndergroundHourLightsWithoutFogAndTheDeveloperCameraClearsTheFog)
{
    TuningScope tuning(kDay);
    CDayNightCycle cycle;
    cycle.SetStartHourHHMM(1300);
    cycle.m_bRunning = false;
    const SDayNightLight noon = ComputeDayNightLight(13.0f, 0.0f, false);
    ASSERT_LT(noon.fFogEnd, 10000000.0f);
    ScreenLogReset(true);
    cycle.Step(0.1f);
    EXPECT_FLOAT_EQ(cycle.m_fFogStart, noon.fFogStart);
    EXPECT_FLOAT_EQ(cycle.m_fFogEnd, noon.fFogEnd);
    EXPECT_NE(ScreenLogText().find("Current DAY NIGHT Ingame Time 13.000000"), std::string::npos);

    CKelvarCamera::SetDebugCamera(0);
    cycle.Step(0.1f);
    CKelvarCamera::ClearDebugCamera();
    EXPECT_FLOAT_EQ(cycle.m_fFogStart, 10000000.0f) << "the developer's camera sees without fog";
    EXPECT_FLOAT_EQ(cycle.m_fFogEnd, 10000000.0f);
    EXPECT_FLOAT_EQ(cycle.m_AmbientColor[0], noon.aAmbientOfHour[0]) << "at the clock's hour";
    cycle.Step(0.1f);
    EXPECT_FLOAT_EQ(cycle.m_fFogEnd, noon.fFogEnd) << "the camera back, the fog back";

    CGameLevel level; // 4 x 4 sectors, all underground
    ASSERT_TRUE(level.InitGrid(4));
    auto pMaps = std::make_unique<CHeatMaps>(4);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            ASSERT_TRUE(pMaps->SetValue(CHeatMaps::kUndergroundMap, c, r, 7));
    level.AdoptHeatMaps(std::move(pMaps));
    const int32_t nFloatsBefore = GetDebugMenu().GetFloatCount();
    ScreenLogReset(true);
    cycle.Step(0.1f);
    const SDayNightLight deep = ComputeDayNightLight(2.7f, 0.0f, true);
    EXPECT_FLOAT_EQ(cycle.m_fFogStart, 10000000.0f);
    EXPECT_FLOAT_EQ(cycle.m_fFogEnd, 10000000.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(cycle.m_AmbientColor[i], deep.aAmbientOfHour[i]) << "at the underground hour";
    EXPECT_NE(ScreenLogText().find("Current DAY NIGHT Ingame Time 2.700000"), std::string::npos);
    EXPECT_FLOAT_EQ(cycle.GetHour(), 13.0f) << "the clock's hour itself is unchanged";

    // The first use offers the hour in the debug menu, in hours and in tenths (once a process).
    const int32_t nOffered = GetDebugMenu().GetFloatCount() - nFloatsBefore;
    EXPECT_TRUE(nOffered == 2 || (nOffered == 0 && nFloatsBefore >= 2)) << nOffered;
    // A developer's hour past the day is brought back within it.
    const float fKept = CDayNightCycle::GetUndergroundHour();
    EXPECT_FLOAT_EQ(fKept, CDayNightCycle::kUndergroundStartHour);
    for (const auto& [fSet, fUsed] : {std::pair{24.8f, 0.8f}, {-3.0f, 21.0f}, {24.0f, 0.0f}, {NAN, 2.7f}})
    {
        CDayNightCycle::SetUndergroundHour(fSet);
        cycle.Step(0.1f);
        EXPECT_NEAR(CDayNightCycle::GetUndergroundHour(), fUsed, 1e-4f) << fSet;
        const SDayNightLight at = ComputeDayNightLight(CDayNightCycle::GetUndergroundHour(), 0.0f, true);
        EXPECT_FLOAT_EQ(cycle.m_AmbientColor[2], at.aAmbientOfHour[2]) << fSet;
    }
    CDayNightCycle::SetUndergroundHour(fKept);
    ResetEffectEnvironment();
}
} // namespace

namespace
{
// A tuning file without the dawn and dusk hours gives the lighting's tables nothing to follow (every missing
// value reads 100): the level keeps the light and fog it has, and the day's hours stay as they were.
TEST(DayNightLighting, WithoutTheDawnAndDuskHoursTheLevelKeepsItsLight)
{
    CFileVar::ResetToDefaults();
    ASSERT_FALSE(CFileVar::IsFound(0));
    ASSERT_FALSE(CFileVar::IsFound(1));
    CDayNightCycle cycle;
    cycle.SetStartHourHHMM(1300);
    cycle.m_bRunning = false;
    const float fDefaultFogStart = cycle.m_fFogStart, fDefaultFogEnd = cycle.m_fFogEnd;
    cycle.Step(0.1f);
    EXPECT_FLOAT_EQ(cycle.m_fFogStart, fDefaultFogStart);
    EXPECT_FLOAT_EQ(cycle.m_fFogEnd, fDefaultFogEnd) << "the fog the cycle started with";
    EXPECT_FLOAT_EQ(cycle.m_fDayStart, 6.0f) << "a dawn hour of 100 is not one of the day";
    EXPECT_FLOAT_EQ(cycle.m_fDayEnd, 20.0f);
    ResetEffectEnvironment();
}
} // namespace
