/*
 * Runs a level's weather as a ring of six statuses: sun, clouds, storm, rain, the storm's end, the
 * clouds' going, then sun again. Each frame Update steps the raw levels (0 to 1) when the weather
 * cycles, derives the outputs from them, and then feeds the outputs to the rain loop and the
 * effect environment. The peer with the dispatch role alone ends a status and draws the next one's
 * durations; the others follow its event 194 and work out the levels themselves. A saved weather
 * counts only until the first load or status event has synchronised this peer. The end of the code
 * also makes effect lights, sets the point light factor and the effect focus source, and lets rain
 * fill the wells.
 */
#include "game/fx/weather/FxMeteo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/foundation/math/Random.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/FxLightning.h"
#include "game/fx/FxManager.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/entities/network/NetworkInstance.h"
#include "net/object/NetworkLayer.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/MainGameValues.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
std::unique_ptr<CFX_Meteo> s_pMeteo; // main thread
std::unique_ptr<CFX_Meteo_Lightning> s_pMeteoLightning; // main thread; made and freed with the weather
constexpr float kRainToWellsDivisor = 5.0f;     // a full rain fills a well by 0.2 units a second
// Tuning lines of the weather's durations, in seconds; each range is (min, min + 1).
constexpr int32_t kTuningSunMin = 87;           // "soleil temps min", 88 max
// From here on a "min" line is read as a pair with the line after it, while a "static max" line is
// read alone and scaled by a random 0 to 1, so the numbering has to keep each maximum right after
// its minimum.
constexpr int32_t kTuningCloudsMin = 89;        // "soleil-nuageux transition temps min", 90 max
constexpr int32_t kTuningCloudsStaticMax = 91;  // "nuageux static temps max"
constexpr int32_t kTuningStormMin = 92;         // "nuageux-orageux transition temps min", 93 max
constexpr int32_t kTuningStormMax = 94;         // "orageux temps max"
constexpr int32_t kTuningRainStartMin = 95;     // "pluie debut temps min", 96 max
constexpr int32_t kTuningRainMin = 97;          // "pluie temps min(inclut pluie debut)", 98 max
constexpr int32_t kTuningRainEndMin = 99;       // "orageux+pluie-nuageux transition min", 100 max
constexpr int32_t kTuningRainEndStaticMax = 101; // "nuageux fin pluie static temps max"
constexpr int32_t kTuningSunReturnMin = 102;    // "nuageux-soleil transition temps min", 103 max
constexpr float kDefaultDuration = 600.0f;      // seconds, a duration the tuning file does not set
// Can be longer than the sun's drawn time, which makes the status time start below 0: a 600 second
// sun starts at -200.
constexpr float kSunLeftAtReset = 800.0f;       // seconds of sun left at a level's start
constexpr float kCloudsStateTime = 150.0f;      // seconds: the clouds weather's state times
// A fully wet skin level of 1.0 goes out as 0.55.
constexpr float kWetSkinShare = 0.55f;
constexpr float kMinChangeTime = 0.001f;        // seconds: a ramp's length is never 0

// The tuning value of line n in seconds; a line that is absent, negative or not finite gives 600,
// so callers can do arithmetic on the result without checking it.
float MeteoTuning(int32_t n)
{
    const float f = CFileVar::IsFound(n) ? CFileVar::GetValue(n) : kDefaultDuration;
    return std::isfinite(f) && f >= 0.0f ? f : kDefaultDuration;
}
// A duration between the tuning's minimum (line n) and maximum (line n + 1).
float MeteoTuningRange(int32_t n)
{
    // Each end falls back by itself: a minimum of 100 with no maximum line draws from 100 to 600,
    // and with both absent the result is exactly 600.
    const float a = MeteoTuning(n), b = MeteoTuning(n + 1);
    return a + RandomFloat() * (b - a);
}
// Moves a level in a straight line by fRate per second and stops at 0 or 1. A rate of 1/30 takes a
// full level to 0 in 30 seconds, whatever the frame rate.
void MeteoApproachLevel(float& fLevel, bool bDown, float fRate, float dt)
{
    fLevel = std::clamp(fLevel + (bDown ? -dt : dt) * fRate, 0.0f, 1.0f);
}
// For levels read from a save: a value that is not finite becomes 0, because clamp alone would let
// a NaN through.
float MeteoLevel01(float f)
{
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}
float MeteoFinite(float f, float fDefault)
{
    return std::isfinite(f) ? f : fDefault;
}
// The level's clock used to stamp the last rain and lightning; 0 when there is no session.
float MeteoSessionTime()
{
    const CGameSession* pSession = CGameSession::Get();
    return pSession ? pSession->GetLevelTime() : 0.0f;
}
// The peer that moves the weather on: the dispatch role's holder (any peer playing alone).
constexpr int32_t kDispatchRole = 1;
bool IsMeteoDispatchPeer()
{
    return Network::CNetworkSessions::Get().LocalPlayerHasRole(kDispatchRole);
}
// Counts the lights CreateLight has handed out; nothing here lowers it, so it is a total made and
// not a number alive.
int32_t s_nPoolLights = 0; // main thread

// Looks the session and its camera up on each call, so the installed source holds no pointer from
// one level to the next. Without either it returns false and leaves pOut3 as it was.
bool FocusFromSession(float* pOut3)
{
    CGameSession* p = CGameSession::Get();
    if (!p || !p->GetCamera())
        return false;
    p->GetCamera()->GetFocusPosition(pOut3);
    return true;
}
} // namespace

// The rain loop plays until it is stopped, so a weather freed in the rain has to end it here. The
// sound player must still exist at that moment.
CFX_Meteo::~CFX_Meteo()
{
    if (m_nRainSound)
        GetGameSoundPlayer()->StopSound(m_nRainSound, kRainLoopFade);
}

CFX_Meteo* CFX_Meteo::Get()
{
    return s_pMeteo.get();
}

// The old weather goes first, so its rain loop is stopped before a new one can start. The static
// pointer owns the result: callers must not delete it, and it dangles after the next Create or
// Destroy.
CFX_Meteo* CFX_Meteo::Create()
{
    Destroy();
    s_pMeteo = std::make_unique<CFX_Meteo>();
    s_pMeteo->Reset();
    s_pMeteoLightning = std::make_unique<CFX_Meteo_Lightning>(); // the weather's lightning, one a level
    return s_pMeteo.get();
}

void CFX_Meteo::Destroy()
{
    s_pMeteoLightning.reset();
    s_pMeteo.reset();
}

// Rain types 1 and 2 carry lightning, type 0 does not. It is reached once a frame: from the rain
// status when the weather cycles, or straight from Update when it does not.
void CFX_Meteo::UpdateLightning()
{
    if (m_eStatus == e_Rain && (m_nRainType == 1 || m_nRainType == 2) && s_pMeteoLightning)
        s_pMeteoLightning->Update();
}

// Hands the outputs, not the raw levels, to the effects, so it must follow UpdateOutputs. Rain and
// luminosity are not passed on here; rain is read from the weather itself, as FillWellsWithRain
// does.
void CFX_Meteo::Publish()
{
    ++m_nPublished;
    UpdateEffectEnvironment([this](SEffectEnvironment& e) {
        e.m_fWetSkin = m_fSkinDiffuseLevelReturnValue;
        e.m_fWaterLevel = m_fWaterLevelReturnValue;
        e.m_fCloud = m_fCloudsReturnValue;
        e.m_fWeatherLight = m_fCloudsReturnValue; // the directional light pass's weather value
    });
}

const char* CFX_Meteo::StatusName(int32_t nStatus)
{
    static const char* const s_aNames[e_StatusCount] = {"SOLEIL", "NUAGEUX", "ORAGEUX", "PLUIE", "FIN-ORAGEUX", "FIN-NUAGEUX"};
    return nStatus >= 0 && nStatus < e_StatusCount ? s_aNames[nStatus] : "?";
}

void CFX_Meteo::StartSun()
{
    m_eStatus = e_Sun;
    m_fStatusTime = 0.0f;
    // The sun has no ramp followed by a still part, so both times are the same draw.
    m_fStatusMaxTime = m_fStatusChangeTime = MeteoTuningRange(kTuningSunMin);
}

// Starts the level's weather dry and bright, in the sun or, in one game mode, with the clouds
// already gathering from 0. The cycling flag and the shuffled rain order are left as they are.
void CFX_Meteo::Reset()
{
    m_fRainLevel = m_fLuminosityLevel = m_fSkinDiffuseLevel = m_fWaterLevel = m_fCloudsLevel = 0.0f;
    m_fSkinDiffuseLevelReturnValue = m_fWaterLevelReturnValue = m_fCloudsReturnValue = 0.0f;
    m_fRainLevelReturnValue = m_fLuminosityLevelReturnValue = 0.0f;
    m_fThunderTimer = 0.0f;
    m_nRainType = 0;
    StartSun();
    if (MainGameGetGameMode() == kCloudyStartGameMode)
    {
        m_eStatus = e_Clouds;
        m_fStatusTime = 0.0f;
        m_fStatusChangeTime = MeteoTuningRange(kTuningCloudsMin);
        // The pattern of most statuses: a ramp, then a still part of random length. A ramp of 60
        // and a static maximum of 100 end the status somewhere from 60 to 160 seconds.
        m_fStatusMaxTime = m_fStatusChangeTime + RandomFloat() * MeteoTuning(kTuningCloudsStaticMax);
    }
    else
        m_fStatusTime = m_fStatusMaxTime - kSunLeftAtReset;
    Publish();
}

// Thins the clouds as luminosity passes one half, without a jump: at 0.5 they are still 1.0, at
// 0.75 they are 0.75 and at 1.0 they are 0.5.
void CFX_Meteo::ApplyCloudRule()
{
    if (m_fLuminosityLevel > 0.5f)
        m_fCloudsLevel = 1.5f - m_fLuminosityLevel;
}

// Only moves the clock to the end; the next UpdateStatus makes the change, so it needs a cycling
// weather and the dispatch peer. On another peer the status just waits at its end for the event.
void CFX_Meteo::EndStatus()
{
    m_fStatusTime = std::max(m_fStatusTime, m_fStatusMaxTime);
    LogPrintf("Meteo: %s ends at the developer's step\n", StatusName(m_eStatus));
}

bool CFX_Meteo::LevelKey(int32_t nKey, bool bDown)
{
    // The key is the index into this table, so its order has to follow the level key enum.
    float* const apLevels[e_LevelKeyCount] = {&m_fLuminosityLevel, &m_fCloudsLevel, &m_fRainLevel,
                                              &m_fSkinDiffuseLevel, &m_fWaterLevel};
    if (nKey < 0 || nKey >= e_LevelKeyCount)
        return false;
    // A cycling weather writes luminosity, clouds and rain afresh each frame, so a change made
    // here to those three lasts only while the weather does not cycle.
    MeteoApproachLevel(*apLevels[nKey], bDown, kLevelKeyRate, CFxManager::Get().GetUnpausedFrameTime());
    // With luminosity above 0.5 the rule sets the clouds again, so the clouds key has an effect
    // only at 0.5 or below.
    if (nKey == e_KeyLuminosity || nKey == e_KeyClouds)
        ApplyCloudRule();
    return true;
}

// Jumps to full rain with no ramp. Type 2 is a dry thunderstorm: dark and with lightning, but with
// no rain, wet skin or water. The status times are left to the caller.
void CFX_Meteo::SetRaining(int32_t nRainType)
{
    m_fRainLevel = m_fLuminosityLevel = m_fCloudsLevel = m_fSkinDiffuseLevel = m_fWaterLevel = 1.0f;
    m_eStatus = e_Rain;
    m_nRainType = nRainType;
    if (nRainType == 2)
        m_fRainLevel = m_fSkinDiffuseLevel = m_fWaterLevel = 0.0f;
}

// Deals the types like a shuffled pack: each of the three comes once a round, so one type can
// follow itself only across two rounds, as the last of one and the first of the next.
int32_t CFX_Meteo::NextRainType()
{
    if (m_nNextRainType >= 3)
    {
        // A new round of the three types in a fresh order.
        for (int32_t i = 2; i > 0; --i)
            std::swap(m_aRainTypes[i], m_aRainTypes[RandomInt(i + 1)]);
        m_nNextRainType = 0;
    }
    return m_aRainTypes[m_nNextRainType++];
}

// Types 0 to 5 choose sun, a storm about to gather, a full storm, or rain of type 0, 1 or 2. It is
// meant to follow Reset, since the sun case sets only the status and its times and relies on the
// levels being 0.
void CFX_Meteo::SetInitialWeather(int32_t nType, bool bDynamic)
{
    m_bDynamic = bDynamic;
    switch (nType)
    {
    case 0:
        StartSun();
        break;
    case 1:
        m_fCloudsLevel = 1.0f;
        m_eStatus = e_Storm;
        m_fStatusTime = 0.0f;
        m_fRainLevel = m_fLuminosityLevel = m_fSkinDiffuseLevel = m_fWaterLevel = 0.0f;
        m_fStatusChangeTime = MeteoTuningRange(kTuningStormMin);
        m_fStatusMaxTime = m_fStatusChangeTime + RandomFloat() * MeteoTuning(kTuningCloudsStaticMax);
        break;
    case 2:
        m_fLuminosityLevel = m_fCloudsLevel = 1.0f;
        m_fSkinDiffuseLevel = m_fRainLevel = m_fWaterLevel = 0.0f;
        m_eStatus = e_Storm;
        // The clock stands at the end of both times, so the ramp reads 1 and a cycling weather
        // goes on to rain at the dispatch peer's first step.
        m_fStatusTime = m_fStatusChangeTime = m_fStatusMaxTime = kCloudsStateTime;
        break;
    case 3:
    case 4:
    case 5:
        SetRaining(nType - 3);
        // The level starts in the rain, its ramp already done: a cycling weather keeps the rain it set (a
        // ramp left over from the sun would start it dry, or below 0) for a rain's time from now.
        m_fStatusChangeTime = std::max(MeteoTuningRange(kTuningRainStartMin), kMinChangeTime);
        m_fStatusTime = m_fStatusChangeTime;
        // With a ramp of 20 and a rain of 60 the clock starts at 20 of 80, which leaves the full
        // 60 seconds.
        m_fStatusMaxTime = m_fStatusChangeTime + MeteoTuningRange(kTuningRainMin);
        break;
    default:
        // An unknown type keeps the current weather and publishes nothing, though the cycling flag
        // has already been taken.
        return;
    }
    LogPrintf("Meteo: initial weather %d, %s (rain type %d)%s\n", nType, StatusName(m_eStatus), m_nRainType,
              m_bDynamic ? ", cycling" : "");
    // Done at once so that effects see the starting weather before the first Update.
    UpdateOutputs();
    Publish();
}

// One step of the cycle: writes the levels of the current status from its ramp, then perhaps
// enters the next. Levels tied to the ramp are set outright, while wet skin and water drift at
// fixed rates and so carry over from one status to the next.
void CFX_Meteo::UpdateStatus(float dt)
{
    m_fStatusTime += dt;
    // The ramp's progress, 0..1: the sun's time starts below 0 at a level's start (800 s left of a shorter
    // sun), and a level follows the progress only within its own range.
    const float v = std::clamp(m_fStatusTime / std::max(m_fStatusChangeTime, kMinChangeTime), 0.0f, 1.0f);
    ScreenPrintf("Meteo Status %s, Status Time %.1f, Status ChangeTime %.1f, Status Max Time %.1f", StatusName(m_eStatus),
                 double(m_fStatusTime), double(m_fStatusChangeTime), double(m_fStatusMaxTime));
    // On the other peers this stays false: their clock runs past the maximum with the ramp held at
    // 1 until the dispatch peer's event arrives.
    const bool bMayLeave = m_fStatusTime >= m_fStatusMaxTime && IsMeteoDispatchPeer();
    const int32_t nBefore = m_eStatus;
    // Sets no durations, so each use must draw both the change time and the maximum after it;
    // otherwise the old status's times would apply to the new one.
    auto enter = [this](int32_t nStatus) {
        m_eStatus = nStatus;
        m_fStatusTime = 0.0f;
    };
    switch (m_eStatus)
    {
    case e_Sun:
        m_fRainLevel = m_fLuminosityLevel = m_fCloudsLevel = 0.0f;
        MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 30.0f, dt);
        MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 60.0f, dt);
        if (bMayLeave)
        {
            enter(e_Clouds);
            m_fStatusChangeTime = MeteoTuningRange(kTuningCloudsMin);
            m_fStatusMaxTime = m_fStatusChangeTime + RandomFloat() * MeteoTuning(kTuningCloudsStaticMax);
        }
        break;
    case e_Clouds:
        m_fCloudsLevel = v;
        m_fRainLevel = m_fLuminosityLevel = 0.0f;
        MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 30.0f, dt);
        MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 60.0f, dt);
        if (bMayLeave)
        {
            enter(e_Storm);
            m_fStatusChangeTime = MeteoTuningRange(kTuningStormMin);
            m_fStatusMaxTime = m_fStatusChangeTime + RandomFloat() * MeteoTuning(kTuningStormMax);
        }
        break;
    case e_Storm:
        m_fLuminosityLevel = v;
        m_fRainLevel = 0.0f;
        m_fCloudsLevel = 1.0f;
        MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 60.0f, dt);
        MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 60.0f, dt);
        // Thunder is heard from the second half of the darkening until the rain begins.
        if (v > 0.5f)
            UpdateDistantThunder(dt);
        if (bMayLeave)
        {
            enter(e_Rain);
            m_fStatusChangeTime = MeteoTuningRange(kTuningRainStartMin);
            // Here the maximum includes the opening ramp, so the ramp is not added to it as it is
            // in the storm: a drawn 60 means 60 seconds of rain status in all.
            m_fStatusMaxTime = MeteoTuningRange(kTuningRainMin);
            m_nRainType = NextRainType();
            if (m_nRainType != 0)
                m_fLastGameTime_Lightning = MeteoSessionTime();
        }
        break;
    case e_Rain:
        m_fLuminosityLevel = m_fCloudsLevel = 1.0f;
        // Called for each rain type; the method itself leaves out the type without lightning.
        UpdateLightning();
        if (m_nRainType != 2)
        {
            m_fRainLevel = v;
            // Skin is soaked in 10 seconds, while the water needs 120 to rise from 0 to full, so a
            // short rain leaves only a low level.
            MeteoApproachLevel(m_fSkinDiffuseLevel, false, 0.1f, dt);
            MeteoApproachLevel(m_fWaterLevel, false, 1.0f / 120.0f, dt);
        }
        else
        {
            // Dry thunderstorm: nothing falls, so what an earlier rain left goes on drying.
            m_fRainLevel = 0.0f;
            MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 30.0f, dt);
            MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 90.0f, dt);
        }
        if (bMayLeave)
        {
            enter(e_StormEnds);
            m_fStatusChangeTime = MeteoTuningRange(kTuningRainEndMin);
            m_fStatusMaxTime = m_fStatusChangeTime + RandomFloat() * MeteoTuning(kTuningRainEndStaticMax);
        }
        break;
    case e_StormEnds:
    {
        // The rain stops halfway through the ramp: progress 0.25 gives 0.5, and 0.5 or more gives
        // 0. A dry thunderstorm has no rain to fade.
        const float f = m_nRainType == 2 ? 0.0f : 1.0f - std::min(1.0f, 2.0f * v);
        m_fRainLevel = f;
        m_fCloudsLevel = 1.0f;
        m_fLuminosityLevel = 1.0f - v;
        // Skin stays soaked while a drop still falls and starts to dry only afterwards.
        if (f > 0.0f)
            m_fSkinDiffuseLevel = 1.0f;
        else
            MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 60.0f, dt);
        MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 120.0f, dt);
        if (bMayLeave)
        {
            enter(e_CloudsGo);
            // No still part: the status ends as soon as the clouds are gone.
            m_fStatusChangeTime = m_fStatusMaxTime = MeteoTuningRange(kTuningSunReturnMin);
        }
        break;
    }
    default: // e_CloudsGo
        m_fRainLevel = m_fLuminosityLevel = 0.0f;
        m_fCloudsLevel = 1.0f - v;
        MeteoApproachLevel(m_fSkinDiffuseLevel, true, 1.0f / 30.0f, dt);
        MeteoApproachLevel(m_fWaterLevel, true, 1.0f / 90.0f, dt);
        if (bMayLeave)
            StartSun();
        break;
    }
    if (m_eStatus != nBefore)
    {
        LogPrintf("Meteo: %s -> %s (change %.1f s, max %.1f s, rain type %d)\n", StatusName(nBefore), StatusName(m_eStatus),
                  double(m_fStatusChangeTime), double(m_fStatusMaxTime), m_nRainType);
        // Sent after the switch, once the new status has its times and rain type, so the event
        // carries the complete state.
        SendStatus();
    }
    if (m_fRainLevel > 0.5f)
        m_fLastGameTime_Rain = MeteoSessionTime();
    // Has to come after the switch, which writes the clouds as 1.0 in the storm and the rain; in
    // full rain they end at 0.5.
    ApplyCloudRule();
}

// Turns the raw levels into what the player sees and hears. Underground the outputs are all 0 but
// the levels run on, so the weather is found at its current point on coming back up.
void CFX_Meteo::UpdateOutputs()
{
    m_fWaterLevelReturnValue = m_fWaterLevel;
    m_fCloudsReturnValue = m_fCloudsLevel;
    m_fSkinDiffuseLevelReturnValue = m_fSkinDiffuseLevel * kWetSkinShare;
    m_fRainLevelReturnValue = m_fRainLevel;
    m_fLuminosityLevelReturnValue = m_fLuminosityLevel;
    if (IsUndergroundAt(nullptr))
        m_fWaterLevelReturnValue = m_fCloudsReturnValue = m_fSkinDiffuseLevelReturnValue = m_fRainLevelReturnValue =
            m_fLuminosityLevelReturnValue = 0.0f;
}

// The order matters: the sound and Publish both read the outputs, which come from this frame's
// levels.
void CFX_Meteo::Update()
{
    const float dt = CFxManager::Get().GetUnpausedFrameTime();
    // A weather that does not cycle keeps its levels and clock still; only its lightning needs a
    // step.
    if (m_bDynamic)
        UpdateStatus(dt);
    else
        UpdateLightning();
    ScreenPrintf("METEO rain %.02f -- cloud %.02f -- skinDiffuse %.02f -- water level %.02f --  clouds %.02f",
                 double(m_fRainLevel), double(m_fLuminosityLevel), double(m_fSkinDiffuseLevel), double(m_fWaterLevel),
                 double(m_fCloudsLevel));
    UpdateOutputs();
    UpdateRainSound();
    Publish();
}

// Chosen and played on this peer alone, with no event, so peers hear different distant thunder.
void CFX_Meteo::UpdateDistantThunder(float dt)
{
    m_fThunderTimer -= dt;
    if (m_fThunderTimer > 0.0f)
        return;
    float fLength = 0.0f;
    const int32_t nSound = RandomInt(kDistantThunderSounds);
    // From -1 to 1, a random side.
    const float fPan = 2.0f * RandomFloat() - 1.0f;
    // A thunder that does not play (sound switched off) is tried again the next frame.
    if (GetGameSoundPlayer()->PlaySoundWithVolume(nSound, 1.0f, fPan, 1.0f, &fLength) != 0)
        m_fThunderTimer += 5.0f + 5.0f * RandomFloat() + (std::isfinite(fLength) && fLength > 0.0f ? fLength : 0.0f);
}

// Keeps one loop whose volume follows the rain output. Since it reads the output, going
// underground fades the loop out as the end of the rain does.
void CFX_Meteo::UpdateRainSound()
{
    IGameSoundPlayer* pPlayer = GetGameSoundPlayer();
    if (m_fRainLevelReturnValue > 0.0f)
    {
        if (m_nRainSound)
            pPlayer->SetSoundVolume(m_nRainSound, m_fRainLevelReturnValue);
        else // a loop that does not start is tried again the next frame
            m_nRainSound = pPlayer->PlaySoundWithSetting(kRainLoopSound, m_fRainLevelReturnValue, 0.0f, 1.0f, -1.0f);
    }
    else if (m_nRainSound)
    {
        pPlayer->StopSound(m_nRainSound, kRainLoopFade);
        // A handle of 0 means no loop, which lets the next rain start a new one.
        m_nRainSound = 0;
    }
}

// Takes both raw levels and outputs, so a load can publish the same picture before the next
// Update. The distant thunder timer, the cycling flag and the shuffled rain order are not
// recorded.
void CFX_Meteo::CopyToRecord(SWeatherRecord& record) const
{
    record.fRainLevel = m_fRainLevel;
    record.fLuminosityLevel = m_fLuminosityLevel;
    record.fSkinDiffuseLevel = m_fSkinDiffuseLevel;
    record.fWaterLevel = m_fWaterLevel;
    record.fCloudsLevel = m_fCloudsLevel;
    record.fSkinDiffuseOutput = m_fSkinDiffuseLevelReturnValue;
    record.fWaterOutput = m_fWaterLevelReturnValue;
    record.fCloudsOutput = m_fCloudsReturnValue;
    record.fRainOutput = m_fRainLevelReturnValue;
    record.fLuminosityOutput = m_fLuminosityLevelReturnValue;
    record.nStatus = m_eStatus;
    record.fStatusTime = m_fStatusTime;
    record.fStatusMaxTime = m_fStatusMaxTime;
    record.fStatusChangeTime = m_fStatusChangeTime;
    record.fLastRainTime = m_fLastGameTime_Rain;
    record.nRainType = m_nRainType;
    record.fLastLightningTime = m_fLastGameTime_Lightning;
}

// Takes a record whose values may be anything: levels are clamped to 0 to 1, an unknown status
// becomes sun, an unknown rain type 0, and times that are not finite get defaults. It leaves the
// synchronised flag alone; LoadXml sets that.
void CFX_Meteo::CopyFromRecord(const SWeatherRecord& record)
{
    if (m_bSynchronised)
    {
        LogPrintf("Meteo: the saved weather is not loaded, the dispatch peer's came first\n");
        return;
    }
    m_fRainLevel = MeteoLevel01(record.fRainLevel);
    m_fLuminosityLevel = MeteoLevel01(record.fLuminosityLevel);
    m_fSkinDiffuseLevel = MeteoLevel01(record.fSkinDiffuseLevel);
    m_fWaterLevel = MeteoLevel01(record.fWaterLevel);
    m_fCloudsLevel = MeteoLevel01(record.fCloudsLevel);
    m_fSkinDiffuseLevelReturnValue = MeteoLevel01(record.fSkinDiffuseOutput);
    m_fWaterLevelReturnValue = MeteoLevel01(record.fWaterOutput);
    m_fCloudsReturnValue = MeteoLevel01(record.fCloudsOutput);
    m_fRainLevelReturnValue = MeteoLevel01(record.fRainOutput);
    m_fLuminosityLevelReturnValue = MeteoLevel01(record.fLuminosityOutput);
    m_eStatus = record.nStatus >= 0 && record.nStatus < e_StatusCount ? record.nStatus : e_Sun;
    m_fStatusTime = MeteoFinite(record.fStatusTime, 0.0f);
    m_fStatusMaxTime = MeteoFinite(record.fStatusMaxTime, 1.0f);
    m_fStatusChangeTime = std::max(MeteoFinite(record.fStatusChangeTime, 1.0f), kMinChangeTime);
    // The default puts the last rain far in the past, so a bad time does not read as rain that has
    // just fallen.
    m_fLastGameTime_Rain = MeteoFinite(record.fLastRainTime, -10000.0f);
    m_nRainType = record.nRainType >= 0 && record.nRainType <= 2 ? record.nRainType : 0;
    m_fLastGameTime_Lightning = MeteoFinite(record.fLastLightningTime, -10000.0f);
    Publish();
}

namespace
{
// The saved record's attributes in the element's order.
struct SMeteoAttribute
{
    const char* pName;
    float SWeatherRecord::*pFloat;
    int32_t SWeatherRecord::*pInt;
};
// Shared by LoadXml and SaveXml, so the two cannot drift apart. Each row sets exactly one of the
// two member pointers, which also tells the type. The names are the save format: after a rename,
// older saves would read as if the attribute were missing.
constexpr SMeteoAttribute kMeteoAttributes[] = {
    {"m_fRainLevel", &SWeatherRecord::fRainLevel, nullptr},
    {"m_fLuminosityLevel", &SWeatherRecord::fLuminosityLevel, nullptr},
    {"m_fSkinDiffuseLevel", &SWeatherRecord::fSkinDiffuseLevel, nullptr},
    {"m_fWaterLevel", &SWeatherRecord::fWaterLevel, nullptr},
    {"m_fCloudsLevel", &SWeatherRecord::fCloudsLevel, nullptr},
    {"m_fSkinDiffuseLevelReturnValue", &SWeatherRecord::fSkinDiffuseOutput, nullptr},
    {"m_fWaterLevelReturnValue", &SWeatherRecord::fWaterOutput, nullptr},
    {"m_fCloudsReturnValue", &SWeatherRecord::fCloudsOutput, nullptr},
    {"m_fRainLevelReturnValue", &SWeatherRecord::fRainOutput, nullptr},
    {"m_fLuminosityLevelReturnValue", &SWeatherRecord::fLuminosityOutput, nullptr},
    {"m_eStatus", nullptr, &SWeatherRecord::nStatus},
    {"m_fStatusTime", &SWeatherRecord::fStatusTime, nullptr},
    {"m_fStatusMaxTime", &SWeatherRecord::fStatusMaxTime, nullptr},
    {"m_fStatusChangeTime", &SWeatherRecord::fStatusChangeTime, nullptr},
    {"m_fLastGameTime_Rain", &SWeatherRecord::fLastRainTime, nullptr},
    {"m_nRainType", nullptr, &SWeatherRecord::nRainType},
    {"m_fLastGameTime_Lightning", &SWeatherRecord::fLastLightningTime, nullptr},
};
} // namespace

// Loads the weather once. It looks for the element under q when given, otherwise under p; without
// an element the current weather stays, but the flag is still set and later loads are ignored.
void CFX_Meteo::LoadXml(const tinyxml2::XMLElement* p, const tinyxml2::XMLElement* q)
{
    if (m_bSynchronised)
        return;
    const tinyxml2::XMLElement* pParent = q ? q : p;
    if (const tinyxml2::XMLElement* pMeteo = pParent ? pParent->FirstChildElement(kSaveElement) : nullptr)
    {
        SWeatherRecord record; // what a missing attribute reads
        record.fStatusMaxTime = record.fStatusChangeTime = 1.0f;
        for (const SMeteoAttribute& a : kMeteoAttributes)
        {
            // A query that fails leaves its target unchanged, so a missing or malformed attribute
            // keeps the record's default.
            const tinyxml2::XMLError e = a.pFloat ? pMeteo->QueryFloatAttribute(a.pName, &(record.*a.pFloat))
                                                  : pMeteo->QueryIntAttribute(a.pName, &(record.*a.pInt));
            if (e == tinyxml2::XML_WRONG_ATTRIBUTE_TYPE)
                LogPrintf("meteo: %s is not a number, its default kept\n", a.pName);
        }
        CopyFromRecord(record);
        LogPrintf("Meteo: saved weather %s (time %.1f of %.1f s, rain type %d)\n", StatusName(m_eStatus),
                  double(m_fStatusTime), double(m_fStatusMaxTime), m_nRainType);
    }
    // Set after CopyFromRecord, which would refuse the record if the flag were already up.
    m_bSynchronised = true;
}

// Writes the element under pParent, or at the document's top level without one. The document makes
// and owns the element, so pParent must belong to the same document.
void CFX_Meteo::SaveXml(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const
{
    SWeatherRecord record;
    CopyToRecord(record);
    tinyxml2::XMLElement* pMeteo = doc.NewElement(kSaveElement);
    for (const SMeteoAttribute& a : kMeteoAttributes)
        if (a.pFloat)
            pMeteo->SetAttribute(a.pName, record.*a.pFloat);
        else
            pMeteo->SetAttribute(a.pName, record.*a.pInt);
    if (pParent)
        pParent->InsertEndChild(pMeteo);
    else
        doc.InsertEndChild(pMeteo);
}

float CFX_Meteo::GetRainIntensity() const
{
    if (m_eStatus == e_Rain)
        return m_fRainLevelReturnValue;
    // As the storm ends the intensity falls in a straight line over the whole change time: 15 of
    // 60 seconds gives 0.75.
    if (m_eStatus == e_StormEnds)
        return 1.0f - std::clamp(m_fStatusTime / std::max(m_fStatusChangeTime, kMinChangeTime), 0.0f, 1.0f);
    return 0.0f;
}

// Makes a light that shows nothing yet, far below the level with no intensity or range, for the
// caller to place and light. If the object list refuses it, the light is deleted, the result is
// null and pIndex stays -1.
CMorvaInstanceLight* CEffectLightPool::CreateLight(int32_t* pIndex)
{
    if (pIndex)
        *pIndex = -1;
    auto* p = new CMorvaInstanceLight;
    const float aPosition[4] = {0.0f, -50000.0f, 0.0f, 1.0f};
    p->m_aPosition[0] = aPosition[0];
    p->m_aPosition[1] = aPosition[1];
    p->m_aPosition[2] = aPosition[2];
    p->m_nKind = MorvaEngine::e_LightPointShadow;
    p->m_fIntensity = 0.0f;
    p->m_fRange = 0.0f;
    p->m_fVolumeParameter = 0.0f;
    const int nId = ObjectListAdd(p, 0);
    if (nId < 0)
    {
        LogPrintf("Effect light pool: the object list refused a light");
        delete p;
        return nullptr;
    }
    p->CMorvaBaseLight::m_nId = -1;
    ++s_nPoolLights;
    if (pIndex)
        *pIndex = nId;
    return p;
}

int32_t CEffectLightPool::GetCreatedCount()
{
    return s_nPoolLights;
}

// A negative or non-finite factor is refused and the earlier one stays in force; 0 is accepted.
bool SetPointLightColourFactor(float f)
{
    if (!std::isfinite(f) || f < 0.0f)
        return false;
    UpdateEffectEnvironment([f](SEffectEnvironment& e) { e.m_fPointLightColourFactor = f; });
    return true;
}

void InstallEffectFocusSource()
{
    SetEffectFocusSource(&FocusFromSession);
}

namespace
{
// Event 194: the weather's status, 18 bytes little-endian in this order: the time of the last lightning
// (f32), the rain type (u8), the status's longest time (f32), its change time (f32), its time (f32), the
// status (u8).
struct SMeteoStatus
{
    static constexpr uint16_t kId = CFX_Meteo::kStatusEvent;
    static constexpr int32_t kBytes = CFX_Meteo::kStatusPayloadBytes;
    static constexpr const char* kName = "Meteo status";
    uint8_t nStatus = 0;
    float fStatusTime = 0.0f;
    float fChangeTime = 0.0f;
    float fMaxTime = 0.0f;
    uint8_t nRainType = 0;
    float fLastLightning = 0.0f;

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        // The commas run left to right, so this is the byte order on the wire, and Write must
        // match it. The fields above are declared in a different order, which has no effect on the
        // payload: 4 + 1 + 4 + 4 + 4 + 1 = 18 bytes.
        Get(in, fLastLightning), Get(in, nRainType), Get(in, fMaxTime), Get(in, fChangeTime), Get(in, fStatusTime);
        Get(in, nStatus);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, fLastLightning), Put(out, nRainType), Put(out, fMaxTime), Put(out, fChangeTime), Put(out, fStatusTime);
        Put(out, nStatus);
    }
};
} // namespace

// Sends status and times but no levels, since each peer derives those from the ramp. Other peers
// return at once, which makes the call harmless for them.
void CFX_Meteo::SendStatus()
{
    if (!IsMeteoDispatchPeer())
        return;
    SMeteoStatus r;
    r.nStatus = uint8_t(m_eStatus);
    r.fStatusTime = m_fStatusTime;
    r.fChangeTime = m_fStatusChangeTime;
    r.fMaxTime = m_fStatusMaxTime;
    r.nRainType = uint8_t(m_nRainType);
    r.fLastLightning = m_fLastGameTime_Lightning;
    const NetworkRecord::COutgoing out(r);
    SendEvent(GetNetworkInstanceId(), kStatusEvent, out.List());
}

void CFX_Meteo::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kStatusEvent || IsMeteoDispatchPeer())
        return; // the dispatch peer keeps its own state (its own event comes back to it)
    // Only the dispatch peer moves the weather on (a direct call, from no peer, is the local game's own).
    const uint8_t nSender = CNetworkInstanceEvent::GetDeliveringPeer();
    if (nSender != Network::kPeerNone && nSender != Network::CNetworkSessions::Get().GetRolePeer(kDispatchRole))
    {
        LogPrintf("Meteo: status event from peer %d, which does not dispatch, ignored\n", int(nSender));
        return;
    }
    SMeteoStatus r;
    if (!NetworkRecord::ReadExact(pData, nLength, r, SMeteoStatus::kName))
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        LogPrintf("Meteo: status event of %d bytes ignored\n", nLength);
        return;
    }
    // Everything is checked before anything is written, so a refused event leaves this peer's
    // weather untouched.
    if (r.nStatus >= e_StatusCount || r.nRainType > 2 || !std::isfinite(r.fStatusTime) || !std::isfinite(r.fChangeTime) ||
        !std::isfinite(r.fMaxTime) || !std::isfinite(r.fLastLightning))
    {
        LogPrintf("Meteo: status event with state %d, rain type %d or times not finite ignored\n", int(r.nStatus),
                  int(r.nRainType));
        return;
    }
    const int32_t nBefore = m_eStatus;
    m_eStatus = r.nStatus;
    // The clock continues from the sender's time, and the next UpdateStatus takes the ramp levels
    // from it; skin and water drift on from this peer's own values.
    m_fStatusTime = r.fStatusTime;
    m_fStatusChangeTime = std::max(r.fChangeTime, kMinChangeTime); // a ramp takes time, as in a loaded record
    m_fStatusMaxTime = r.fMaxTime;
    m_nRainType = r.nRainType;
    m_fLastGameTime_Lightning = r.fLastLightning;
    // From now on a saved weather is ignored, so a late load cannot undo the dispatch peer's
    // state.
    m_bSynchronised = true;
    if (nBefore != m_eStatus)
        LogPrintf("Meteo: %s -> %s from the dispatch peer\n", StatusName(nBefore), StatusName(m_eStatus));
}

// Only the host, or a game played offline, raises the wells, so several peers do not each add the
// same rain. The negated comparisons also turn away a NaN.
void FillWellsWithRain(float fDt)
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    if (!pMeteo || !(pMeteo->m_fRainLevelReturnValue > 0.0f) || !(fDt > 0.0f) || !CNetworkInstance::IsHostPeerOrOffline())
        return;
    // Half rain over a 0.02 second step adds 0.02 * 0.5 / 5 = 0.002 units.
    CWaterDynamicGenerator::ChangeAllLevels(fDt * pMeteo->m_fRainLevelReturnValue / kRainToWellsDivisor);
}
