// The flashlight: the owner of a player who carries the flashlight item switches it on in the dark (night
// hours, a dark weather, underground or in an indoor zone) and off again, telling every peer through event
// 14; every peer then drives two pool lights from the byte it received: a spot at the shoulder pointing
// forward and down, and a small point light ahead of the player.
#include "game/player/character/Personnage.h"

#include "engine/scene/world/EngineLight.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/network/PackList.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/level/GameLevel.h"

#include <cmath>

namespace
{
constexpr uint16_t kEventFlashlight = 14;
constexpr float kDarkFrom = 21.0f;  // hours
constexpr float kLightFrom = 6.0f;
constexpr float kDarkWeather = 0.5f;
constexpr float kNightWidth = -5.0f;
constexpr float kSpotLift = 150.0f;
constexpr float kSpotSide = 30.0f;
constexpr float kStrafeTurn = 1.57f; // radians of shoulder turn at a full strafe
constexpr float kSpotIntensity = 1.5f;
constexpr float kSpotRange = 1500.0f;
constexpr float kSpotInnerRatio = 0.66f;
constexpr float kSpotOuterCone = 1.71444f;
constexpr float kSpotInnerCone = 0.471f; // also the downward tilt
constexpr float kPointAhead = 100.0f;
constexpr float kPointAim = 500.0f;
constexpr float kPointLift = 200.0f;
constexpr float kPointRange = 200.0f;
constexpr float kPointParameter = 50.0f;
constexpr float kColour[4] = {0.929411768f, 1.0f, 0.992156863f, 1.0f};

// The session's lamp slots that hold pLight go back to none.
void ForgetSessionLamp(CGameSession* pSession, const CMorvaInstanceLight* pLight)
{
    if (!pSession || !pLight)
        return;
    for (int32_t n = 0; n < CGameSession::kMaxLocalPlayers; ++n)
        if (pSession->GetLocalPlayerLamp(n) == pLight)
            pSession->SetLocalPlayerLamp(n, nullptr);
}

void SetColour(CMorvaBaseLight& light)
{
    for (int32_t i = 0; i < 4; ++i)
        light.m_aColour[i] = kColour[i];
}
} // namespace

bool CPersonnage::HasFlashlight() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const CGameComponent_Inventory* pInventory = GetInventory();
    const int32_t nDefinition = pData ? pData->FindObjectIndexByName(kFlashlightItem) : -1;
    int32_t nHandle = -1;
    return pInventory && nDefinition >= 0 && pInventory->GetInventory().GetItems(nDefinition, &nHandle, 1) > 0;
}

bool CPersonnage::IsDarkHere() const
{
    if (IsUndergroundAt(nullptr))
        return true;
    if (const CFX_Meteo* pMeteo = CFX_Meteo::Get(); pMeteo && pMeteo->m_fLuminosityLevelReturnValue > kDarkWeather)
        return true;
    if (g_pGameLevel && g_pGameLevel->FindZoneAt(m_vLogical, nullptr, nullptr, nullptr))
        return true;
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    const float fHour = pCycle ? pCycle->GetHour() : 12.0f;
    return fHour < kLightFrom || fHour >= kDarkFrom;
}

void CPersonnage::SetFlashlightOn(bool bOn)
{
    if (uint8_t(bOn ? 1 : 0) == m_Flashlight.bOn)
        return;
    uint8_t nOn = bOn ? 1 : 0;
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nOn, 1, &node);
    CGameEntity::SendNetworkEvent(GetNetworkId(), kEventFlashlight, &list, false, false);
}

void CPersonnage::ReceiveFlashlightByte(uint8_t nOn)
{
    m_Flashlight.bOn = nOn ? 1 : 0;
}

void CPersonnage::UpdateFlashlight()
{
    CFxLightPool* pPool = CFxLightPool::Get();
    // 1: the two lights, kept while the player is active.
    if (pPool && !m_Flashlight.pSpot && !m_Flashlight.pPoint)
    {
        m_Flashlight.pSpot = pPool->Acquire(1);
        if (m_Flashlight.pSpot && m_Flashlight.pSpot->m_pLight)
            m_Flashlight.pSpot->m_pLight->SetIntensity(0.0f);
        m_Flashlight.pPoint = pPool->Acquire(0);
    }
    const bool bOn = m_Flashlight.bOn != 0;
    const SVec3& f = m_Mover.GetFacing();
    // 2-3: the spot at the shoulder, forward and down; the shoulder turns with the strafe.
    const float fTurn = m_Mover.GetStrafeValue() * kStrafeTurn;
    const SVec3 vTurned = f * std::cos(fTurn) + SVec3(-f.z, 0.0f, f.x) * std::sin(fTurn);
    const SVec3 vSide(-vTurned.z, 0.0f, vTurned.x);
    if (CMorvaInstanceLight* pSpot = m_Flashlight.pSpot ? m_Flashlight.pSpot->m_pLight : nullptr)
    {
        const float fStrength = IsUndergroundAt(nullptr) ? 1.0f
                                                          : CDayNightCycle::GetNightFactor(CDayNightCycle::Get(), kNightWidth, 1);
        const SVec3 vPosition = m_vLogical + SVec3(0.0f, kSpotLift, 0.0f) + vSide * kSpotSide;
        const float aPosition[4] = {vPosition.x, vPosition.y, vPosition.z, 1.0f};
        pSpot->SetPosition(aPosition);
        pSpot->SetIntensity(bOn ? kSpotIntensity * fStrength : 0.0f);
        pSpot->m_fRange = bOn ? kSpotRange : 0.0f;
        pSpot->m_fVolumeParameter = kSpotInnerRatio * pSpot->m_fRange;
        SetColour(*pSpot);
        pSpot->m_nKind = MorvaEngine::e_LightSpotCone;
        pSpot->m_fConeAngle = kSpotOuterCone;
        pSpot->m_fSpotParameter = kSpotInnerCone;
        const float c = std::cos(kSpotInnerCone), s = std::sin(kSpotInnerCone);
        const float aDirection[4] = {f.x * c, -s, f.z * c, 0.0f};
        for (int32_t i = 0; i < 4; ++i)
            pSpot->m_aDirection[i] = aDirection[i];
    }
    // 4: the point light ahead.
    if (CMorvaInstanceLight* pPoint = m_Flashlight.pPoint ? m_Flashlight.pPoint->m_pLight : nullptr)
    {
        const SVec3 vAim = m_vLogical + f * kPointAim;
        SVec3 vToward = vAim - m_vLogical;
        const float fLength = std::sqrt(vToward.x * vToward.x + vToward.y * vToward.y + vToward.z * vToward.z);
        vToward = fLength > 0.0f ? vToward * (kPointAhead / fLength) : SVec3();
        const SVec3 vPosition = m_vLogical + vToward + SVec3(0.0f, kPointLift, 0.0f);
        const float aPosition[4] = {vPosition.x, vPosition.y, vPosition.z, 1.0f};
        pPoint->SetPosition(aPosition);
        pPoint->SetIntensity(bOn ? 1.0f : 0.0f);
        pPoint->m_fRange = bOn ? kPointRange : 0.0f;
        pPoint->m_fVolumeParameter = kPointParameter;
        SetColour(*pPoint);
    }
    // A local player's spot is its lamp in the session, which the effects read (rain lit by the lamp).
    if (IsLocallyOwned())
        if (CGameSession* pSession = CGameSession::Get())
        {
            const int32_t nLocal = GetLocalIndex();
            if (nLocal >= 0 && nLocal < CGameSession::kMaxLocalPlayers)
                pSession->SetLocalPlayerLamp(nLocal, m_Flashlight.pSpot ? m_Flashlight.pSpot->m_pLight : nullptr);
        }
    // 5: the owner decides, in the free state only.
    if (!IsLocallyOwned() || m_nActionState != e_PersoState_Free)
        return;
    if (HasFlashlight())
    {
        const bool bDark = IsDarkHere();
        if (m_Flashlight.nMode != 1 && bDark)
        {
            m_Flashlight.nMode = 1;
            SetFlashlightOn(true);
        }
        else if (m_Flashlight.nMode == 1 && !bDark)
        {
            m_Flashlight.nMode = 0;
            SetFlashlightOn(false);
        }
    }
    else if (m_Flashlight.nMode == 1 || m_Flashlight.bOn)
    {
        m_Flashlight.nMode = 0;
        SetFlashlightOn(false);
    }
}

void CPersonnage::UpdateFlashlightShadow()
{
    m_Flashlight.nShadowIndex = -1;
    const SFxLightEntry* pSpot = m_Flashlight.pSpot;
    if (pSpot && pSpot->m_pLight && pSpot->m_nLightIndex >= 0 && pSpot->m_nKind == 1 &&
        pSpot->m_pLight->GetIntensity() != 0.0f)
        m_Flashlight.nShadowIndex = CFxLightPool::GetShadowView(pSpot);
    // 3: the player casts no shadow in its own light. The character instance's light mask is the player's
    // alone; its hair, beard, equipment and weapon modules take it when placed like it.
    if (CMorvaInstance* pCharacter = m_pCharacter)
    {
        pCharacter->m_nLightMask = ~0u;
        pCharacter->SetLightMaskBit(m_Flashlight.nShadowIndex, false);
    }
}

void CPersonnage::ReleaseFlashlight()
{
    // The session must not keep the lamp once its light goes back to the pool.
    if (CGameSession* pSession = CGameSession::Get())
    {
        ForgetSessionLamp(pSession, m_Flashlight.pSpot ? m_Flashlight.pSpot->m_pLight : nullptr);
        const int32_t nLocal = GetLocalIndex();
        if (IsLocallyOwned() && nLocal >= 0 && nLocal < CGameSession::kMaxLocalPlayers)
            pSession->SetLocalPlayerLamp(nLocal, nullptr);
    }
    for (SFxLightEntry** ppLight : {&m_Flashlight.pSpot, &m_Flashlight.pPoint, &m_Flashlight.pThird})
    {
        CFxLightPool::Release(*ppLight);
        *ppLight = nullptr;
    }
}
