/*
 * Lets two gauges run down with game time and takes life from the player while one is empty.
 * Update does the draining and the damage, while HandleMessage reads the gauges out, refills them,
 * and passes save and load requests on to Save and Load. All of them share one array indexed by
 * EJauge, and the tables of element names and stats use the same index. Values stay within 0 to 1
 * because each write either clamps or sets a full gauge.
 */
#include "game/player/character/PersoJaugesComponent.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoStats.h"
#include "game/player/character/Personnage.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The order must follow EJauge. These names are also what Load looks for in a save, so after a
// rename the values already saved are no longer found.
constexpr const char* kJaugeElements[e_Jauge_Count] = {"e_Jauge_Hunger", "e_Jauge_Thirst"};
constexpr int32_t kJaugeStats[e_Jauge_Count] = {e_PersoStat_HungerJaugeMultiplier, e_PersoStat_DrinkJaugeMultiplier};

bool IsJauge(int32_t nJauge)
{
    return nJauge >= 0 && nJauge < e_Jauge_Count;
}
} // namespace

CPersoComponent_Jauges::CPersoComponent_Jauges(CPersonnage* pPlayer)
    : CPersoComponent(e_ComponentKind_Generic, pPlayer, nullptr, new CGameplayClass(pPlayer))
{
}

// The total times are read from the tuning values only here, so a changed tuning value takes
// effect at the next reset.
void CPersoComponent_Jauges::CGameplayClass::Reset()
{
    m_fDamageTimer = 0.0f;
    const int32_t aTuning[e_Jauge_Count] = {kTuningHungerTime, kTuningThirstTime};
    for (int32_t i = 0; i < e_Jauge_Count; ++i)
        m_aJauges[i] = SJauge{CFileVar::GetValue(aTuning[i]), 1.0f, i, m_pPlayer};
}

void CPersoComponent_Jauges::CGameplayClass::Update()
{
    const float dt = GetGameFrameTime();
    const CPersoStats* pStats = m_pPlayer ? m_pPlayer->GetStats() : nullptr;
    for (int32_t i = 0; i < e_Jauge_Count; ++i)
    {
        SJauge& jauge = m_aJauges[i];
        // The multiplier stretches the duration: 600 seconds at a multiplier of 2 drain over 1200,
        // so a frame of 0.03 seconds takes 0.000025 off the gauge.
        const float fSpan = (pStats ? pStats->GetStat(kJaugeStats[i]) : 1.0f) * jauge.fTotalTime;
        // A gauge without a positive duration does not drain.
        if (fSpan > 0.0f && std::isfinite(fSpan))
            jauge.fValue = std::max(jauge.fValue - dt / fSpan, 0.0f);
    }
    if (!m_pPlayer)
        return;
    const float fMax = m_pPlayer->GetMaxLife();
    // Written as a negated test so that a maximum that is not a number also returns, before the
    // division. At or below the floor the damage timer stands still and keeps its value.
    if (!(fMax > 0.0f) || m_pPlayer->GetLife() / fMax <= kDamageFloor)
        return;
    // Runs even while both gauges hold something, so the first loss after one empties can come at
    // any point within a tick.
    m_fDamageTimer += dt;
    if (m_fDamageTimer < kDamageTick)
        return;
    // Time beyond the tick is dropped, so a long frame causes one tick of damage, not several.
    m_fDamageTimer = 0.0f;
    // Life is read again for each gauge, so the second sees the loss from the first. With a
    // maximum of 100 and a life of 5.5, thirst takes 0.5 and hunger then takes nothing.
    for (int32_t i : {e_Jauge_Thirst, e_Jauge_Hunger})
    {
        if (m_aJauges[i].fValue > 0.0f)
            continue;
        // Starvation alone never takes the player below the floor.
        const float fLoss = std::min(kDamageFraction * fMax, m_pPlayer->GetLife() - kDamageFloor * fMax);
        if (fLoss > 0.0f)
            m_pPlayer->AddLife(-fLoss, false);
    }
}

void CPersoComponent_Jauges::CGameplayClass::Add(int32_t nJauge, float fAmount)
{
    // An amount that is not finite is ignored and the gauge keeps its value; a negative amount
    // drains it.
    if (IsJauge(nJauge) && std::isfinite(fAmount))
        m_aJauges[nJauge].fValue = std::clamp(m_aJauges[nJauge].fValue + fAmount, 0.0f, 1.0f);
}

float CPersoComponent_Jauges::CGameplayClass::GetValue(int32_t nJauge) const
{
    return IsJauge(nJauge) ? m_aJauges[nJauge].fValue : 1.0f;
}

void CPersoComponent_Jauges::CGameplayClass::SetValue(int32_t nJauge, float fValue)
{
    // A NaN would pass through std::clamp unchanged, so it is caught first and stored as an empty
    // gauge.
    if (IsJauge(nJauge))
        m_aJauges[nJauge].fValue = std::isfinite(fValue) ? std::clamp(fValue, 0.0f, 1.0f) : 0.0f;
}

void CPersoComponent_Jauges::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload)
        return;
    // Each case checks the length before copying, so a payload that is too short is ignored.
    // Copying with memcpy puts no alignment demand on the buffer.
    switch (nId)
    {
    case kMessageGet:
        if (nLength >= int32_t(2 * sizeof(float)))
        {
            const float afValues[e_Jauge_Count] = {m_aJauges[0].fValue, m_aJauges[1].fValue};
            std::memcpy(pPayload, afValues, sizeof(afValues));
        }
        break;
    case kMessageAdd:
        if (nLength >= int32_t(sizeof(SJaugeAdd)))
        {
            SJaugeAdd add;
            std::memcpy(&add, pPayload, sizeof(add));
            Add(add.nJauge, add.fAmount);
        }
        break;
    case e_MsgSaveXML:
    case e_MsgLoadXML:
        if (nLength >= int32_t(sizeof(SSaveXmlMessage)))
        {
            SSaveXmlMessage message;
            std::memcpy(&message, pPayload, sizeof(message));
            if (!message.pDocument)
                break;
            if (nId == e_MsgSaveXML)
                Save(*message.pDocument, message.pElement);
            else
                Load(*message.pDocument, message.pElement);
        }
        break;
    default: break;
    }
}

void CPersoComponent_Jauges::CGameplayClass::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const
{
    tinyxml2::XMLElement* pJauges = doc.NewElement(kElement);
    for (int32_t i = 0; i < e_Jauge_Count; ++i)
    {
        tinyxml2::XMLElement* pChild = doc.NewElement(kJaugeElements[i]);
        pChild->SetAttribute("value", m_aJauges[i].fValue);
        pJauges->InsertEndChild(pChild);
    }
    if (pParent)
        pParent->InsertEndChild(pJauges);
    else
        doc.InsertEndChild(pJauges);
}

void CPersoComponent_Jauges::CGameplayClass::Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent)
{
    const tinyxml2::XMLElement* pJauges = pParent ? pParent->FirstChildElement(kElement) : doc.FirstChildElement(kElement);
    if (!pJauges)
        return;
    for (int32_t i = 0; i < e_Jauge_Count; ++i)
    {
        const tinyxml2::XMLElement* pChild = pJauges->FirstChildElement(kJaugeElements[i]);
        float fValue = 0.0f;
        // A gauge whose element or number is missing keeps its current value, and the other one is
        // still read.
        if (!pChild || pChild->QueryFloatAttribute("value", &fValue) != tinyxml2::XML_SUCCESS)
            continue;
        // The negated test also catches NaN. It only writes the log line; SetValue below does the
        // clamping.
        if (!(fValue >= 0.0f && fValue <= 1.0f))
            LogPrintf("CPersoComponent_Jauges: saved %s value %f is outside 0..1 and is clamped\n", kJaugeElements[i],
                      double(fValue));
        SetValue(i, fValue);
    }
}
