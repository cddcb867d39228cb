// The camp's weather and time of day across two processes of the built game on the sample data, in stepped
// game time: the direct camp start ("+direct_start +camp"), turned to a wet storm in the evening, saves
// itself as the camp asks the game to; the process ends, and the same arguments on the same run folder start
// a game whose camp still rains with lightning at the saved hour, rather than in the raid description's
// weather and time. On the OpenGL device (ROOKFIELD_SKIP_GL_TESTS=1 keeps the memory device) the second
// game's frame is saved beside the test binary as "CampWeatherKept.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "online/account/LevelKinds.h"
#include "online/account/SaveXMLManager.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kWeatherSaveFlag = "--camp-weather-run=";
constexpr int32_t kWeatherSaveFrameLimit = 6000;
constexpr const char* kWeatherCampSaveFile = "Data/Save/SaveBaseF_Local.ynm"; // under the run folder
constexpr const char* kWeatherPicture = "CampWeatherKept.png";
// The evening the first game sets: the developer time keys' offset, which the camp save keeps.
constexpr float kSavedGameOffset = 7.25f;

// What the first game hands the second: its run folder and the weather and clock it saved.
struct SWeatherSaveRecord
{
    std::string sRoot;
    int32_t nStatus = -1, nRainType = -1;
    float fStatusTime = 0.0f, fStatusMaxTime = 0.0f, fStartHour = 0.0f, fGameOffset = 0.0f;
    double dClock = 0.0;

    std::string Write() const
    {
        std::ostringstream out;
        out.precision(9);
        out << nStatus << ',' << nRainType << ',' << fStatusTime << ',' << fStatusMaxTime << ',' << fStartHour << ','
            << fGameOffset << ',' << dClock << ',' << sRoot;
        return out.str();
    }
    bool Read(const std::string& text)
    {
        char c = 0;
        std::istringstream in(text);
        in >> nStatus >> c >> nRainType >> c >> fStatusTime >> c >> fStatusMaxTime >> c >> fStartHour >> c >>
            fGameOffset >> c >> dClock >> c;
        std::getline(in, sRoot);
        return !in.fail() && !sRoot.empty();
    }
};

const char* SecondGameDevice()
{
    return std::getenv("ROOKFIELD_SKIP_GL_TESTS") ? "memory" : "gl";
}
} // namespace

TEST(CampWeatherSaveRun, AStormyEveningSavedWithTheCampIsTheNextGamesWeatherAndHour)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path();
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs();
    const fs::path save = run.Root() / kWeatherCampSaveFile;
    int32_t nInCamp = 0, nSaveIdAtRequest = -1;
    bool bSaved = false;
    SWeatherSaveRecord record;
    record.sRoot = run.Root().string();
    CRunFramePreamble preamble({.bQuietNpcs = true, .bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / 30.0, kWeatherSaveFrameLimit, [&](CMainGame& game) {
        if (!preamble.Step(game) || ++nInCamp < 30)
            return;
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!pMeteo || !pCycle)
            return;
        if (nSaveIdAtRequest < 0)
        {
            // A wet storm comes over the camp in the evening; the camp asks for its save, as it does when a
            // building or the camp's level changes.
            pMeteo->SetInitialWeather(4, true);
            pCycle->m_fHourOffsetGame = kSavedGameOffset;
            nSaveIdAtRequest = CampSaveId();
            CGameSession::GetShell().RequestSaveCamp();
            return;
        }
        // The file is written on the save writer's thread: wait for the camp's next save number and the writer.
        if (CampSaveId() <= nSaveIdAtRequest)
            return;
        CSaveXMLManagerPC::Get().WaitForWrites();
        if (!fs::exists(save) || bSaved)
            return;
        bSaved = true;
        record.nStatus = pMeteo->m_eStatus;
        record.nRainType = pMeteo->m_nRainType;
        record.fStatusTime = pMeteo->m_fStatusTime;
        record.fStatusMaxTime = pMeteo->m_fStatusMaxTime;
        record.fStartHour = pCycle->m_fStartHour;
        record.fGameOffset = pCycle->m_fHourOffsetGame;
        record.dClock = pCycle->m_dClock;
        game.RequestQuit();
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_TRUE(bSaved) << "the camp never saved itself (" << save << ")";
    ASSERT_EQ(record.nStatus, CFX_Meteo::e_Rain) << "the storm was still raining at the save";

    // A second process with the same arguments on the same run folder.
    EXPECT_EQ(RunSecondProcess("CampWeatherSaveRun.DISABLED_SecondProcess", kWeatherSaveFlag, record.Write()), 0)
        << "the second process's checks";
    const std::string secondLog = ReadText(run.Root() / "Bin" / "Log.txt");
    EXPECT_NE(secondLog.find("Meteo: saved weather PLUIE"), std::string::npos) << secondLog;
    KeepRunPictures(run.Root(), keep, {kWeatherPicture});
}

// The second process, run only by the test above.
TEST(CampWeatherSaveRun, DISABLED_SecondProcess)
{
    SWeatherSaveRecord record;
    std::string sRecord;
    if (!SecondProcessArgument(kWeatherSaveFlag, &sRecord))
        GTEST_SKIP() << "started by the camp weather test only";
    ASSERT_TRUE(record.Read(sRecord)) << sRecord;
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_TRUE(szData && *szData);
    CSampleCampRun run(szData, 320, 180, SecondGameDevice());
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs(SecondGameDevice());
    // The first game's program folder: its settings, its data and its save folder.
    run.Startup().sWorkingFolder = (fs::path(record.sRoot) / "Bin").string();
    int32_t nInCamp = 0;
    bool bChecked = false;
    SWeatherSaveRecord found;
    float fRain = 0.0f, fWetGround = 0.0f, fDayLength = 0.0f;
    CRunFramePreamble preamble({.bQuietNpcs = true, .bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / 30.0, kWeatherSaveFrameLimit, [&](CMainGame& game) {
        if (!preamble.Step(game) || bChecked)
            return;
        const CFX_Meteo* pMeteo = CFX_Meteo::Get();
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!pMeteo || !pCycle)
            return;
        if (++nInCamp == 1)
        {
            // The camp's first frame in play: what the load left.
            found.nStatus = pMeteo->m_eStatus;
            found.nRainType = pMeteo->m_nRainType;
            found.fStatusTime = pMeteo->m_fStatusTime;
            found.fStatusMaxTime = pMeteo->m_fStatusMaxTime;
            found.fStartHour = pCycle->m_fStartHour;
            found.fGameOffset = pCycle->m_fHourOffsetGame;
            found.dClock = pCycle->m_dClock;
            fDayLength = pCycle->m_fDayLength;
        }
        if (nInCamp < 30) // the rain's ramp and the level's fade-in
            return;
        fRain = pMeteo->m_fRainLevelReturnValue;
        fWetGround = pMeteo->m_fWaterLevelReturnValue;
        if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            pDisplay->m_pSwapChain->SaveFramePng(kWeatherPicture);
        bChecked = true;
        game.RequestQuit();
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_TRUE(bChecked) << "the second game never stood in the camp";
    EXPECT_EQ(found.nStatus, CFX_Meteo::e_Rain) << "the saved storm, not the raid's weather";
    EXPECT_EQ(found.nRainType, record.nRainType);
    EXPECT_FLOAT_EQ(found.fStatusMaxTime, record.fStatusMaxTime);
    // The record was taken once the save was written, a few frames after the game saved its state: the loaded
    // storm goes on from within those frames and the load's few seconds.
    EXPECT_NEAR(found.fStatusTime, record.fStatusTime, 5.0f) << "the storm goes on from where it was saved";
    EXPECT_FLOAT_EQ(found.fStartHour, record.fStartHour);
    EXPECT_FLOAT_EQ(found.fGameOffset, kSavedGameOffset) << "the saved evening, not the raid's hour";
    // The clock goes on from the saved one (within the same few seconds), maybe into the next day.
    const double dRan = std::fmod(found.dClock - record.dClock + double(fDayLength), double(fDayLength));
    EXPECT_LT(std::min(dRan, double(fDayLength) - dRan), 5.0) << "clock " << found.dClock << ", saved " << record.dClock;
    EXPECT_GT(fRain, 0.5f) << "it rains in the loaded camp";
    EXPECT_GT(fWetGround, 0.5f) << "on wet ground";
}
