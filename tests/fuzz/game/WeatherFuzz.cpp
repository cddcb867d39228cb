// The weather and the day clock as a level takes them: the first byte picks the reader, the rest is its
// input. 0: a camp save's text, its "meteo" and "nightDayInfo" read as a level load reads them; 1: the
// dispatch peer's weather state (event 194) on a following peer; 2: a peer's clock record (event 175)
// after the written camp save was loaded; 3: the weather's saved record taken back, as the level's effects
// hand it over. A few frames run after each read: the hour stays within 0..24, the weather's levels and
// outputs within 0..1, its state and rain type among the known ones.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/render/effects/EffectEnvironment.h"
#include "game/entities/network/EventRecord.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/player/network/PersoEventRecords.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkSessions.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_weather
{
enum EKind : uint8_t
{
    e_CampSave = 0,
    e_StatusEvent = 1,
    e_ClockEvent = 2,
    e_Record = 3,
    e_Kinds = 4,
};
constexpr float kFrame = 0.5f; // seconds a frame
constexpr int kFrames = 4;

std::vector<uint8_t> Tagged(uint8_t nKind, const void* pBytes, size_t nBytes)
{
    std::vector<uint8_t> bytes = {nKind};
    const uint8_t* p = static_cast<const uint8_t*>(pBytes);
    bytes.insert(bytes.end(), p, p + nBytes);
    return bytes;
}

// The camp save's two elements as the save writes them.
std::string SavedText(const CDayNightCycle& cycle, const CFX_Meteo& meteo)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* pRoot = document.NewElement("camp");
    document.InsertEndChild(pRoot);
    cycle.SaveXml(document, pRoot);
    meteo.SaveXml(document, pRoot);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// Event 194's payload as the dispatch peer sends it: the last declared field first.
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

bool InUnit(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}

// What a level shows after the read: an hour of the day, levels and outputs of the weather within their
// ranges, a known state and rain type.
void Check(const CDayNightCycle& cycle, const CFX_Meteo& meteo)
{
    const float fHour = cycle.GetHour();
    if (!std::isfinite(fHour) || fHour < 0.0f || fHour > 24.0f || !std::isfinite(cycle.m_dClock) ||
        cycle.m_dClock < 0.0)
        std::abort();
    const float afLevels[] = {meteo.m_fRainLevel,
                              meteo.m_fLuminosityLevel,
                              meteo.m_fSkinDiffuseLevel,
                              meteo.m_fWaterLevel,
                              meteo.m_fCloudsLevel,
                              meteo.m_fSkinDiffuseLevelReturnValue,
                              meteo.m_fWaterLevelReturnValue,
                              meteo.m_fCloudsReturnValue,
                              meteo.m_fRainLevelReturnValue,
                              meteo.m_fLuminosityLevelReturnValue};
    for (float f : afLevels)
        if (!InUnit(f))
            std::abort();
    const float fRain = meteo.GetRainIntensity();
    if (!std::isfinite(fRain) || fRain > 1.0f)
        std::abort();
    if (meteo.m_eStatus < 0 || meteo.m_eStatus >= CFX_Meteo::e_StatusCount || meteo.m_nRainType < 0 ||
        meteo.m_nRainType > 2 || !std::isfinite(meteo.m_fStatusTime) || !std::isfinite(meteo.m_fStatusMaxTime) ||
        !(meteo.m_fStatusChangeTime > 0.0f) || !std::isfinite(meteo.m_fStatusChangeTime))
        std::abort();
}

void Frames(CDayNightCycle& cycle, CFX_Meteo& meteo)
{
    CFxManager::Get().SetFrameTime(kFrame, false);
    for (int i = 0; i < kFrames; ++i)
    {
        cycle.Step(kFrame);
        meteo.Update();
        Check(cycle, meteo);
    }
    CFxManager::Get().SetFrameTime(0.0f, false);
}

// A level's weather and clock: what the effect manager makes, a day of 600 s from 8:00.
struct SLevelWeather
{
    SLevelWeather()
    {
        cycle.SetDayLength(600.0f);
        cycle.m_fStartHour = 8.0f;
        meteo.Reset();
    }
    CDayNightCycle cycle;
    CFX_Meteo meteo;
};

// This peer follows peer 0, which dispatches the weather and keeps the clock, for one input.
struct SFollower
{
    SFollower()
    {
        SetLocalPeerId(1);
        Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
    }
    ~SFollower()
    {
        Network::CNetworkSessions::Get().SetRoleOwner(1, -1);
        SetLocalPeerId(255);
        ResetEffectEnvironment();
    }
};

void LoadText(SLevelWeather& level, const char* pText, size_t nLength)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(pText, nLength) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* pRoot = document.RootElement();
    level.cycle.LoadXml(pRoot, nullptr);
    level.meteo.LoadXml(pRoot, nullptr);
}
} // namespace fuzz_weather

ROOKFIELD_FUZZ_SEEDS(Weather)
{
    using namespace fuzz_weather;
    fuzzsupport::FuzzSeeds seeds;
    // Camp saves: the start of a level, then an evening in the rain with lightning.
    SLevelWeather start;
    const std::string sStart = SavedText(start.cycle, start.meteo);
    seeds.push_back(Tagged(e_CampSave, sStart.data(), sStart.size()));
    SLevelWeather evening;
    evening.cycle.m_dClock = 450.0;
    evening.cycle.m_fHourOffsetGame = 3.0f;
    evening.meteo.SetInitialWeather(4, true);
    const std::string sEvening = SavedText(evening.cycle, evening.meteo);
    seeds.push_back(Tagged(e_CampSave, sEvening.data(), sEvening.size()));
    // The dispatch peer's state changes.
    for (const std::vector<uint8_t>& payload :
         {StatusPayload(CFX_Meteo::e_Rain, 2.0f, 10.0f, 20.0f, 1, 55.0f),
          StatusPayload(CFX_Meteo::e_CloudsGo, 0.0f, 600.0f, 600.0f, 0, -10000.0f)})
        seeds.push_back(Tagged(e_StatusEvent, payload.data(), payload.size()));
    // Clock records as a peer writes them.
    for (const std::vector<float>& clock : {std::vector<float>{300.0f, 8.0f, 0.0f, 0.0f},
                                            std::vector<float>{1500.0f, 18.5f, -2.0f, 21.0f}})
    {
        PersoRecords::SClock record;
        std::copy(clock.begin(), clock.end(), record.afClock);
        std::vector<uint8_t> bytes;
        record.Write(bytes);
        seeds.push_back(Tagged(e_ClockEvent, bytes.data(), bytes.size()));
    }
    // The saved records of a rainy level and of a storm ending.
    SWeatherRecord record;
    evening.meteo.CopyToRecord(record);
    seeds.push_back(Tagged(e_Record, &record, sizeof(record)));
    evening.meteo.m_eStatus = CFX_Meteo::e_StormEnds;
    evening.meteo.CopyToRecord(record);
    seeds.push_back(Tagged(e_Record, &record, sizeof(record)));
    ResetEffectEnvironment();
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Weather)
{
    using namespace fuzz_weather;
    if (nSize == 0)
        return 0;
    const uint8_t* pInput = pData + 1;
    const size_t nInput = nSize - 1;
    const SFollower follower;
    SLevelWeather level;
    switch (pData[0] % e_Kinds)
    {
    case e_CampSave:
        LoadText(level, reinterpret_cast<const char*>(pInput), nInput);
        break;
    case e_StatusEvent:
        level.meteo.ProcessNetworkEvent(CFX_Meteo::kStatusEvent, pInput, int32_t(nInput));
        break;
    case e_ClockEvent:
    {
        SLevelWeather written;
        written.cycle.m_dClock = 450.0;
        written.cycle.m_fHourOffset = 20.0f;
        const std::string sSaved = SavedText(written.cycle, written.meteo);
        LoadText(level, sSaved.data(), sSaved.size());
        level.cycle.m_bSynchronised = false; // a peer's clock comes after the save
        PersoRecords::SClock record;
        if (NetworkRecord::ReadExact(pInput, int32_t(nInput), record, "Weather fuzz"))
            level.cycle.ReadClockPacket(record.afClock);
        break;
    }
    case e_Record:
    {
        SWeatherRecord record;
        std::memcpy(&record, pInput, std::min(nInput, sizeof(record)));
        level.meteo.CopyFromRecord(record);
        break;
    }
    default:
        break;
    }
    Check(level.cycle, level.meteo);
    Frames(level.cycle, level.meteo);
    return 0;
}
