#include "game/fx/weather/DayNightCycle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <tinyxml2.h>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/PackList.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/weather/DayNightLighting.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/level/GameLevel.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "online/account/LevelKinds.h"

namespace
{
std::unique_ptr<CDayNightCycle> s_pCycle; // main thread

constexpr int32_t kTuningDayLength = 2; // "duree du jour en secondes"
constexpr int32_t kTuningStartHour = 3; // "heure du jour"
} // namespace

CDayNightCycle* CDayNightCycle::Get()
{
    return s_pCycle.get();
}

CDayNightCycle* CDayNightCycle::Create()
{
    s_pCycle.reset();
    s_pCycle = std::make_unique<CDayNightCycle>();
    return s_pCycle.get();
}

void CDayNightCycle::Destroy()
{
    s_pCycle.reset();
}

namespace
{
bool IsDeveloperMode()
{
    const CGameConfig* pConfig = GetGameConfig();
    return pConfig && pConfig->m_nDeveloperMode != 0;
}

// -1 while the back key is held, +1 while the forward key is (it wins), else 0; 0 outside developer mode or
// without a keyboard.
float TimeKeyDirection()
{
    if (!IsDeveloperMode())
        return 0.0f;
    bool bBack = false, bForward = false;
    for (int i = 0; i < CKeyboardZozUre::GetCount(); ++i)
        if (const CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(i))
        {
            bBack |= pKeyboard->IsDown(KeyOfScanCode(CDayNightCycle::kTimeBackScanCode));
            bForward |= pKeyboard->IsDown(KeyOfScanCode(CDayNightCycle::kTimeForwardScanCode));
        }
    return bForward ? 1.0f : (bBack ? -1.0f : 0.0f);
}
} // namespace

CDayNightCycle::CDayNightCycle()
{
    SetDayLength(CFileVar::GetValue(kTuningDayLength)); // an unset tuning line reads 100: a 100 s day
    const float fStart = CFileVar::GetValue(kTuningStartHour);
    if (CFileVar::IsFound(kTuningStartHour) && std::isfinite(fStart))
        m_fStartHour = fStart;
    if (IsDeveloperMode())
        GetDebugMenu().AddValue(&m_fHourOffset, "Decalage Heure", 1.0f);
}

CDayNightCycle::~CDayNightCycle()
{
    GetDebugMenu().RemoveValue(&m_fHourOffset);
}

float CDayNightCycle::GetHour() const
{
    // The clock's share of the day in double precision: an integer division of the clock by the day length
    // overflows on a tiny day length, and a subtraction loop never ends on an hour so large that taking 24 off
    // leaves it unchanged.
    const double t = m_bRunning ? double(float(m_dClock)) : 0.0;
    const double L = double(m_fDayLength);
    double dHour = (L > 0.0 && std::isfinite(t)) ? std::fmod(t, L) / L * 24.0 : 0.0;
    dHour += double(m_fStartHour) + double(m_fHourOffset) + double(m_fHourOffsetGame);
    if (!std::isfinite(dHour))
        return 0.0f;
    if (dHour > 24.0)
    {
        dHour = std::fmod(dHour, 24.0);
        if (dHour == 0.0)
            dHour = 24.0; // 48 is taken down to 24 as the loop would, which stops at exactly 24
    }
    if (dHour < 0.0)
    {
        dHour = std::fmod(dHour, 24.0);
        if (dHour < 0.0)
            dHour += 24.0;
    }
    return std::clamp(float(dHour), 0.0f, 24.0f);
}

float CDayNightCycle::GetNightFactor(const CDayNightCycle* pCycle, float fWidth, int32_t /*nFlag*/)
{
    return pCycle ? NightFactorOfHour(pCycle->GetHour(), pCycle->m_fDayStart, pCycle->m_fDayEnd, fWidth) : 0.0f;
}

float CDayNightCycle::NightFactorOfHour(float fHour, float fDayStart, float fDayEnd, float fWidth)
{
    if (!std::isfinite(fWidth))
        return 0.0f;
    const float h = fHour;
    const float D = fDayStart, K = fDayEnd, w = fWidth;
    const float lo1 = std::min(D - w, D), hi1 = std::max(D - w, D);
    const float lo2 = std::min(K, K + w), hi2 = std::max(K, K + w);
    if (hi1 <= h && h <= lo2)
        return 0.0f;
    if (lo1 < h && h < hi1)
        return (hi1 - h) / std::fabs(w);
    if (lo2 < h && h < hi2)
        return (h - lo2) / std::fabs(w);
    return 1.0f;
}

namespace
{
float NightFactorBetween(float h, float a, float b, float w)
{
    if (a <= h && h <= b)
        return 0.0f;
    if (w > 0.0f && a - w < h && h < a)
        return (a - h) / w;
    if (w > 0.0f && b < h && h < b + w)
        return (h - b) / w;
    return 1.0f;
}
} // namespace

float CDayNightCycle::GetNightFactorInside(const CDayNightCycle* pCycle, float fWidth)
{
    return pCycle ? NightFactorInsideOfHour(pCycle->GetHour(), pCycle->m_fDayStart, pCycle->m_fDayEnd, fWidth) : 0.0f;
}

float CDayNightCycle::NightFactorInsideOfHour(float fHour, float fDayStart, float fDayEnd, float fWidth)
{
    if (!std::isfinite(fWidth))
        return 0.0f;
    return NightFactorBetween(fHour, fDayStart + fWidth * 0.5f, fDayEnd - fWidth * 0.5f, fWidth);
}

float CDayNightCycle::GetNightFactorShrunk(const CDayNightCycle* pCycle, float fWidth)
{
    if (!pCycle || !std::isfinite(fWidth))
        return 0.0f;
    return NightFactorBetween(pCycle->GetHour(), pCycle->m_fDayStart + fWidth, pCycle->m_fDayEnd - fWidth, fWidth);
}

bool CDayNightCycle::IsNight() const
{
    const float h = GetHour();
    return !(m_fDayStart < h && h < m_fDayEnd);
}

bool CDayNightCycle::SetDayLength(float fSeconds)
{
    if (!std::isfinite(fSeconds) || fSeconds <= 0.0f)
    {
        LogPrintf("Day and night: day length %g refused, %g s kept\n", double(fSeconds), double(m_fDayLength));
        return false;
    }
    m_fDayLength = fSeconds;
    return true;
}

void CDayNightCycle::WriteClockPacket(float* pOut4) const
{
    pOut4[0] = float(m_dClock);
    pOut4[1] = m_fStartHour;
    pOut4[2] = m_fHourOffset;
    pOut4[3] = m_fHourOffsetGame;
}

bool CDayNightCycle::ReadClockPacket(const float* p4)
{
    // The hours within the camp save's range (two days either way of the day), the clock not negative.
    const auto inHours = [](float f) { return std::isfinite(f) && f >= kSavedHourMin && f <= kSavedHourMax; };
    if (!std::isfinite(p4[0]) || p4[0] < 0.0f || !inHours(p4[1]) || !inHours(p4[2]) || !inHours(p4[3]))
    {
        LogPrintf("Day and night: clock packet (%g, %g, %g, %g) refused\n", double(p4[0]), double(p4[1]), double(p4[2]),
                  double(p4[3]));
        return false;
    }
    // A clock past the day length is a peer's longer day: its share of this day is what the hour reads.
    m_dClock = double(p4[0]) > double(m_fDayLength) ? std::fmod(double(p4[0]), double(m_fDayLength)) : double(p4[0]);
    m_fStartHour = p4[1];
    m_fHourOffset = p4[2];
    m_fHourOffsetGame = p4[3];
    m_bSynchronised = true;
    return true;
}

namespace
{
constexpr const char* kNightDayElement = "nightDayInfo";

// An hour attribute kept within -24..48 (two days either way of the day): a larger one is a damaged save.
void ReadHourAttribute(const tinyxml2::XMLElement* pElement, const char* pName, float& fValue)
{
    float f = fValue;
    if (pElement->QueryFloatAttribute(pName, &f) != tinyxml2::XML_SUCCESS)
        return;
    const float fClamped = std::isfinite(f) ? std::clamp(f, CDayNightCycle::kSavedHourMin, CDayNightCycle::kSavedHourMax) : 0.0f;
    if (fClamped != f)
        LogPrintf("nightDayInfo: %s %g out of range, %g kept\n", pName, double(f), double(fClamped));
    fValue = fClamped;
}
} // namespace

void CDayNightCycle::LoadXml(const tinyxml2::XMLElement* p, const tinyxml2::XMLElement* q)
{
    if (m_bSynchronised)
        return;
    const tinyxml2::XMLElement* pParent = q ? q : p;
    const tinyxml2::XMLElement* pInfo = pParent ? pParent->FirstChildElement(kNightDayElement) : nullptr;
    if (pInfo)
    {
        float fClock = float(m_dClock);
        if (pInfo->QueryFloatAttribute("clock", &fClock) == tinyxml2::XML_SUCCESS)
        {
            const float fKept = (std::isfinite(fClock) && fClock >= 0.0f) ? std::min(fClock, m_fDayLength) : 0.0f;
            if (fKept != fClock)
                LogPrintf("nightDayInfo: clock %g out of range, %g kept\n", double(fClock), double(fKept));
            m_dClock = double(fKept);
        }
        ReadHourAttribute(pInfo, "startHour", m_fStartHour);
        ReadHourAttribute(pInfo, "hourOffset", m_fHourOffset);
        ReadHourAttribute(pInfo, "hourOffsetGame", m_fHourOffsetGame);
    }
    m_bSynchronised = true;
}

void CDayNightCycle::SaveXml(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const
{
    tinyxml2::XMLElement* pInfo = doc.NewElement(kNightDayElement);
    pInfo->SetAttribute("clock", float(m_dClock));
    pInfo->SetAttribute("startHour", m_fStartHour);
    pInfo->SetAttribute("hourOffset", m_fHourOffset);
    pInfo->SetAttribute("hourOffsetGame", m_fHourOffsetGame);
    if (pParent)
        pParent->InsertEndChild(pInfo);
    else
        doc.InsertEndChild(pInfo);
}

void CDayNightCycle::Update()
{
    ++m_nUpdates;
    UpdateEffectEnvironment([this](SEffectEnvironment& e) {
        e.m_fFogStart = m_fFogStart;
        e.m_fFogEnd = m_fFogEnd;
        std::memcpy(e.m_aFogColour, m_aFogColour, sizeof(e.m_aFogColour));
        std::memcpy(e.m_aAmbientColour1, m_aAmbientColour1, sizeof(e.m_aAmbientColour1));
        std::memcpy(e.m_aAmbientColour2, m_aAmbientColour2, sizeof(e.m_aAmbientColour2));
    });
}

float CDayNightCycle::StartHourOfHHMM(int32_t v)
{
    return float(v / 100) + float(v % 100) / 60.0f;
}

void CDayNightCycle::SetStartHourHHMM(int32_t nHoursMinutes)
{
    m_fStartHour = StartHourOfHHMM(nHoursMinutes);
}

namespace
{
// The tuning file gave the dawn and dusk hours, within the day.
bool HasDayHours()
{
    for (int n : {0, 1})
        if (!CFileVar::IsFound(n) || !(CFileVar::GetValue(n) >= 0.0f && CFileVar::GetValue(n) <= 24.0f))
            return false;
    return true;
}

// The hour that lights an underground level, process-wide (a level load keeps it): 2.7 at start, kept
// within [0, 24); the first time it is used it is offered in the debug menu in whole hours and in tenths.
float s_fUndergroundHour = CDayNightCycle::kUndergroundStartHour; // main thread
bool s_bUndergroundHourOffered = false;                            // main thread

float UndergroundHour()
{
    if (!s_bUndergroundHourOffered)
    {
        s_bUndergroundHourOffered = true;
        GetDebugMenu().AddValue(&s_fUndergroundHour, "Underground Time x1", 1.0f);
        GetDebugMenu().AddValue(&s_fUndergroundHour, "Underground Time x0.1", 0.1f);
    }
    if (!std::isfinite(s_fUndergroundHour))
        s_fUndergroundHour = CDayNightCycle::kUndergroundStartHour;
    if (s_fUndergroundHour < 0.0f || s_fUndergroundHour >= 24.0f)
    {
        s_fUndergroundHour = std::fmod(s_fUndergroundHour, 24.0f);
        if (s_fUndergroundHour < 0.0f)
            s_fUndergroundHour += 24.0f;
        if (s_fUndergroundHour >= 24.0f) // a tiny negative hour rounds up to 24
            s_fUndergroundHour = 0.0f;
    }
    return s_fUndergroundHour;
}

// The developer's camera is in use: the fog is pushed out of its sight.
bool IsDeveloperCameraOn()
{
    return CKelvarCamera::GetDebugCamera().m_nSlot >= 0;
}

// The lights follow the hour while someone sees the level: a player of the session, or the menu level.
bool IsLevelSeen()
{
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetPlayerCount() > 0)
        return true;
    return MainGameGetLevelKind() == e_LevelKind_Menu;
}
} // namespace

float CDayNightCycle::GetUndergroundHour()
{
    return s_fUndergroundHour;
}

void CDayNightCycle::SetUndergroundHour(float fHour)
{
    s_fUndergroundHour = fHour;
}

void CDayNightCycle::Step(float fDt)
{
    if (std::isfinite(fDt) && fDt > 0.0f && std::isfinite(m_fSpeed))
    {
        m_dClock += double(fDt) * double(m_fSpeed);
        if (m_dClock > double(m_fDayLength))
            m_dClock -= double(m_fDayLength);
        if (!std::isfinite(m_dClock) || m_dClock < 0.0)
            m_dClock = 0.0;
    }
    const float k = TimeKeyDirection();
    if (k != 0.0f && std::isfinite(fDt))
    {
        m_fHourOffsetGame += k * kTimeKeyHoursPerSecond * fDt;
        if (m_fHourOffsetGame < 0.0f)
            m_fHourOffsetGame += 24.0f;
        else if (m_fHourOffsetGame > 24.0f)
            m_fHourOffsetGame -= 24.0f;
        SendClockToPeers();
    }
    // Underground the level is lit by the underground hour, without fog; the developer's camera sees
    // without fog too.
    const bool bUnderground = IsUndergroundAt(nullptr);
    const float h = bUnderground ? UndergroundHour() : GetHour();
    ScreenPrintf("Current DAY NIGHT Ingame Time %f", double(h));
    // Without the tuning file's dawn and dusk hours the lighting's tables have nothing to follow (every
    // missing value reads 100): the level keeps the light it has.
    if (!HasDayHours())
    {
        static bool s_bMissingHoursLogged = false; // main thread
        if (!s_bMissingHoursLogged)
        {
            s_bMissingHoursLogged = true;
            LogPrintf("Day and night: the tuning file gives no dawn and dusk hours (values 0 and 1 within 0..24); "
                      "the level keeps its light\n");
        }
        return;
    }
    m_fDayStart = CFileVar::GetValue(0);
    m_fDayEnd = CFileVar::GetValue(1);

    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    const SDayNightLight light = ComputeDayNightLight(h, pMeteo ? pMeteo->m_fLuminosityLevelReturnValue : 0.0f,
                                                      bUnderground || IsDeveloperCameraOn());
    std::memcpy(m_AmbientColor, light.aAmbientOfHour, sizeof(m_AmbientColor));
    if (!IsLevelSeen())
    {
        DarkenFillLights();
        return;
    }
    ApplyDayNightLight(light);
    for (int i = 0; i < 4; ++i)
    {
        m_SunColor[i] = light.aSun[i] * (light.fSunIntensity < 1.0f ? light.fSunIntensity : 1.0f);
        m_aAmbientColour1[i] = light.aAmbient[i] * 0.25f;
        m_aAmbientColour2[i] = light.aAmbient[i];
        m_aFogColour[i] = light.aFogColour[i];
    }
    m_fFogStart = light.fFogStart;
    m_fFogEnd = light.fFogEnd;
}

void CDayNightCycle::SendClockToPeers() const
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    const CGameEntity* pFirst = pPlayers && pPlayers->GetPlayerCount() > 0 ? pPlayers->GetPlayer(0) : nullptr;
    if (!pFirst)
        return;
    float aPacket[4];
    WriteClockPacket(aPacket);
    Network::PackList list;
    Network::SPackField aNodes[4];
    Network::PackList::Begin(&list);
    for (int i = 0; i < 4; ++i)
        Network::PackList::AddField(&list, &aPacket[i], 4, &aNodes[i]);
    CGameEntity::SendNetworkEvent(pFirst->GetNetworkId(), kClockEvent, &list, false, false);
}
