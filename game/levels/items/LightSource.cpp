/*
 * Lends placed light sources a light from a limited pool while they are in view, and drives its
 * brightness. Update takes a pool light on one call and animates it from the next; LeaveList hands
 * it back, whether reached through SwitchOff, CullLights or the destructor. A file-level array and
 * its count record the holders: the entries below the count are non-null, and each one's
 * m_pPoolLight is set. ClearList forgets the lights without releasing them, so it suits a pool
 * that is dropped as a whole.
 */
#include "game/levels/items/LightSource.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/instances/MeshInstanceManager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
CLightSource* s_apLit[CLightSource::kMaxLit] = {}; // main thread
int32_t s_nLit = 0;


// A missing attribute returns silently, and a malformed one leaves *pValue untouched, so the
// member's default or earlier value stands in both cases.
void ReadFloat(const tinyxml2::XMLElement* pElement, const char* pName, float* pValue)
{
    if (!pElement->Attribute(pName))
        return;
    if (pElement->QueryFloatAttribute(pName, pValue) != tinyxml2::XML_SUCCESS)
        LogPrintf("Light source: \"%s\" is not a number, ignored\n", pName);
}

void ReadBool(const tinyxml2::XMLElement* pElement, const char* pName, bool* pValue)
{
    if (!pElement->Attribute(pName))
        return;
    if (pElement->QueryBoolAttribute(pName, pValue) != tinyxml2::XML_SUCCESS)
        LogPrintf("Light source: \"%s\" is not a boolean, ignored\n", pName);
}
} // namespace

// With appear 1, on 2, fade 1 and off 3, t = 0.5 gives 0.5, t = 2 gives 1, t = 3.25 gives (4 -
// 3.25) / 1 = 0.75, and t = 5 gives 0. A phase of length zero is skipped by its comparison, so for
// t from 0 up its division is not reached.
float LightBlinkFactor(float t, float fAppear, float fOn, float fFade, float fOff)
{
    (void)fOff;
    if (t < fAppear)
        return t / fAppear;
    if (t < fAppear + fOn)
        return 1.0f;
    if (t < fAppear + fOn + fFade)
        return (fAppear + fOn + fFade - t) / fFade;
    return 0.0f;
}

CLightSource::CLightSource()
{
    m_bCameraHoleTest = false;
    m_bSolid = 0;
}

// Copies the settings but not the pool light, the timers or the flicker state. Two objects holding
// one pool light would both release it, so a copy starts unlit and outside the list.
CLightSource::CLightSource(const CLightSource& other)
    : CEditorItem(other), m_bActive(other.m_bActive), m_bFlicker(other.m_bFlicker), m_bShadow(other.m_bShadow),
      m_bDay(other.m_bDay), m_fFar(other.m_fFar), m_fNear(other.m_fNear), m_fIntensity(other.m_fIntensity),
      m_fBlinkOn(other.m_fBlinkOn), m_fBlinkOff(other.m_fBlinkOff), m_fBlinkFade(other.m_fBlinkFade),
      m_fBlinkAppear(other.m_fBlinkAppear)
{
    std::copy(other.m_aColour, other.m_aColour + 3, m_aColour);
}

CLightSource::~CLightSource()
{
    LeaveList();
}

std::unique_ptr<CEditorItem> CLightSource::Clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CEditorItem>(new CLightSource(*this));
}

bool CLightSource::ReadXml(const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    if (const char* pFile = pElement->Attribute("file"))
        MeshInstanceManager::Load(*this, pFile, -1, 0);
    ReadFloat(pElement, "far", &m_fFar);
    ReadFloat(pElement, "near", &m_fNear);
    ReadFloat(pElement, "int", &m_fIntensity);
    ReadFloat(pElement, "r", &m_aColour[0]);
    ReadFloat(pElement, "g", &m_aColour[1]);
    ReadFloat(pElement, "b", &m_aColour[2]);
    ReadBool(pElement, "shadow", &m_bShadow);
    ReadBool(pElement, "day", &m_bDay);
    ReadFloat(pElement, "blinkOn", &m_fBlinkOn);
    ReadFloat(pElement, "blinkOff", &m_fBlinkOff);
    ReadFloat(pElement, "blinkFade", &m_fBlinkFade);
    ReadFloat(pElement, "blinkAppear", &m_fBlinkAppear);
    CEditorItem::ReadXml(pElement);
    return true;
}

bool CLightSource::IsSphereInView(const SVec3& vAt) const
{
    const float aCentre[3] = {vAt.x, vAt.y, vAt.z};
    return ViewTestSphere(aCentre, m_fFar + 100.0f, 0) != 0;
}

// Adds this source to the list and sets up its light, or returns false with the list unchanged.
// The pool is asked first, so when the list is full the light just acquired has to be given back.
bool CLightSource::TakePoolLight(const SVec3& vAt)
{
    ILevelEffects& effects = GetLevelEffects();
    void* pLight = effects.AcquireLight(m_bShadow);
    if (!pLight)
        return false; // tried again next frame
    if (s_nLit >= kMaxLit)
    {
        MessageBoxPrintf("Not enough lights in LightSource.h (%d)", kMaxLit);
        effects.ReleaseLight(pLight);
        return false;
    }
    s_apLit[s_nLit++] = this;
    m_pPoolLight = pLight;
    effects.SetupLight(pLight, m_fFar, m_fNear, m_aColour, m_fIntensity);
    effects.PlaceLight(pLight, vAt, m_fIntensity);
    // Whatever "day" says, as the light is taken.
    effects.SetLightFactor(pLight, effects.GetNightFactor());
    m_fLastFactor = 1.0f;
    return true;
}

void CLightSource::Update()
{
    if (!m_bActive)
        return;
    const SVec3 vAt = GetWorldPosition();
    if (IsItemDebugDisplayOn())
        DrawDebugSphere(vAt, 30.0f * GetWorldScale().x, 0xFFFF00, false);
    if (!m_pPoolLight)
    {
        if (IsSphereInView(vAt))
            TakePoolLight(vAt);
        // A light taken on this call was already placed at full intensity; blink and flicker start
        // with the next update.
        return;
    }
    ILevelEffects& effects = GetLevelEffects();
    const float fDt = GetGameFrameTime();
    float f = 1.0f;
    if (m_bDay)
    {
        f = IsUndergroundAt(nullptr) ? 1.0f : effects.GetNightFactor();
        effects.SetLightFactor(m_pPoolLight, f);
    }
    // Both times must be above zero for blinking, which also keeps the cycle length used by fmod
    // above zero. Blinking takes precedence over flicker.
    if (m_fBlinkOff > 0.0f && m_fBlinkOn > 0.0f)
    {
        m_fBlinkTimer += fDt;
        const float fCycle = m_fBlinkAppear + m_fBlinkOn + m_fBlinkFade + m_fBlinkOff;
        // A new cycle starts where the timer wrapped (not at full light for one frame).
        if (m_fBlinkTimer >= fCycle)
            m_fBlinkTimer = std::fmod(m_fBlinkTimer - fCycle, fCycle);
        f *= LightBlinkFactor(m_fBlinkTimer, m_fBlinkAppear, m_fBlinkOn, m_fBlinkFade, m_fBlinkOff);
    }
    else if (m_bFlicker)
    {
        m_fFlickerTimer += fDt;
        if (m_fFlickerTimer > m_fFlickerPeriod)
        {
            m_fFlickerTimer = 0.0f;
            // The old target becomes the new start, so the ramp continues without a jump when a
            // new period begins.
            m_fFlickerFrom = m_fFlickerTo;
            m_fFlickerPeriod = 0.1f + 0.1f * RandomFloat();
            m_fFlickerTo = 0.5f * m_fIntensity + RandomFloat() * (m_fIntensity - 0.5f * m_fIntensity);
        }
        f *= m_fFlickerFrom + (m_fFlickerTo - m_fFlickerFrom) * m_fFlickerTimer / m_fFlickerPeriod;
    }
    m_fLastFactor = f;
    effects.PlaceLight(m_pPoolLight, vAt, f * m_fIntensity);
}

// Does nothing to the pool when this source is not listed, so repeated calls, or destruction after
// ClearList, release nothing twice.
void CLightSource::LeaveList()
{
    for (int32_t i = 0; i < s_nLit; ++i)
        if (s_apLit[i] == this)
        {
            GetLevelEffects().ReleaseLight(m_pPoolLight);
            // Fills the gap with the last entry, which keeps the list dense but not in order. If
            // this is the last entry, it is copied onto itself and then cleared.
            s_apLit[i] = s_apLit[--s_nLit];
            s_apLit[s_nLit] = nullptr;
            break;
        }
    m_pPoolLight = nullptr;
}

void CLightSource::SwitchOff()
{
    // Cleared as well as leaving the list, since an active source in view would take a light again
    // at its next update.
    m_bActive = false;
    LeaveList();
}

void CLightSource::CullLights()
{
    // The index moves on only past a source that stays. If A leaves A, B, C, then C lands in slot
    // 0 and must be tested there next.
    for (int32_t i = 0; i < s_nLit;)
    {
        CLightSource* p = s_apLit[i];
        if (p->IsSphereInView(p->GetWorldPosition()))
            ++i;
        else
            p->LeaveList(); // the last entry takes its place
    }
}

void CLightSource::ClearList()
{
    // The sources outlive the list, so their pointers are cleared too; otherwise Update would go
    // on using lights that are gone.
    for (int32_t i = 0; i < s_nLit; ++i)
        s_apLit[i]->m_pPoolLight = nullptr;
    std::fill(s_apLit, s_apLit + kMaxLit, nullptr);
    s_nLit = 0;
}

int32_t CLightSource::GetLitCount()
{
    return s_nLit;
}
