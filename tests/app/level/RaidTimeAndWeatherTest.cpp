// The sample camp's raid descriptions read by the raid loader with the game's own loader services: each
// sets the level's clock (its hour, running) and weather, and the low block's water.
#include "app/MainGame.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "tools/sample_data/SampleData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Loads three sample raid files in turn and compares the clock, weather and water they leave
// behind with a table of expected values. Each pass creates the clock and the weather before the
// load and destroys them after its checks, so no pass inherits the previous one's state. The
// loader services, water levels and effect environment outlive a pass and are put back after the
// loop.
TEST(RaidTimeAndWeather, TheCampsRaidsSetTheLevelsHourItsWeatherAndTheLowBlocksWater)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // The loop creates and destroys both singletons itself, so it must not run over ones that
    // another owner still holds.
    if (CDayNightCycle::Get() || CFX_Meteo::Get())
        GTEST_SKIP() << "a level's clock or weather is alive";
    // The address is taken before the install replaces the current services, so that the last line
    // can put them back.
    IRaidLoaderServices* pKeptServices = &GetRaidLoaderServices();
    InstallRaidLoaderServices();
    RandomSeed(11);
    const struct
    {
        std::string sFile;
        float fHour;
        int32_t nStatus, nRainType;
        bool bDynamic;
        float fDarkness; // the weather's darkness output
    } aCases[] = {
        {std::string(SampleData::kCampRaidFolder) + "raidinfos.xml", 10.0f, CFX_Meteo::e_Storm, 0, false, 0.0f},
        {SampleData::kCampNightRaidFile, 22.0f, CFX_Meteo::e_Storm, 0, false, 0.0f},
        {SampleData::kCampStormRaidFile, 10.0f, CFX_Meteo::e_Rain, 1, true, 1.0f},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.sFile);
        // Cleared on each pass, so the height checked below cannot be left over from the previous
        // file.
        ResetWaterLevels();
        CDayNightCycle* pCycle = CDayNightCycle::Create();
        CFX_Meteo* pMeteo = CFX_Meteo::Create();
        ASSERT_NE(pCycle, nullptr);
        ASSERT_NE(pMeteo, nullptr);
        // Stopped by hand, so the running check below passes only if the load starts the clock.
        pCycle->m_bRunning = false;
        const std::string sPath = (std::filesystem::path(szData) / c.sFile).string();
        EXPECT_TRUE(CRaidInfo::Get().Load(sPath.c_str(), nullptr, nullptr));
        EXPECT_FLOAT_EQ(pCycle->GetHour(), c.fHour);
        EXPECT_TRUE(pCycle->m_bRunning) << "the day cycles on";
        EXPECT_EQ(pMeteo->m_eStatus, c.nStatus);
        EXPECT_EQ(pMeteo->m_nRainType, c.nRainType);
        EXPECT_EQ(pMeteo->m_bDynamic, c.bDynamic);
        EXPECT_FLOAT_EQ(pMeteo->m_fLuminosityLevelReturnValue, c.fDarkness);
        // Compares two truths: the e_Rain row needs an intensity above 0, while the two e_Storm
        // rows need one that is not.
        EXPECT_EQ(pMeteo->GetRainIntensity() > 0.0f, c.nStatus == CFX_Meteo::e_Rain) << "rain falls in the storm";
        EXPECT_FLOAT_EQ(GetWaterLevelOfClass(SampleData::kCampWaterClass), SampleData::kCampWaterHeight);
        CFX_Meteo::Destroy();
        CDayNightCycle::Destroy();
    }
    ResetWaterLevels();
    ResetEffectEnvironment();
    SetRaidLoaderServices(pKeptServices);
}
} // namespace
