#include "game/player/Personnage.h"

#include "platform/CallTrace.h"

#include <vector>

namespace
{
std::vector<CPersonnage*> s_apPlayers; // the player table; main thread
} // namespace

CPersonnage::CPersonnage()
{
    s_apPlayers.push_back(this);
}

CPersonnage::~CPersonnage()
{
    s_apPlayers.clear();
}

int32_t CPersonnage::GetPlayerCount()
{
    return static_cast<int32_t>(s_apPlayers.size());
}

CPersonnage* CPersonnage::GetPlayerAt(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < GetPlayerCount() ? s_apPlayers[static_cast<size_t>(nIndex)] : nullptr;
}

bool CPersonnage::IsActivePlayer(const CPersonnage* pPlayer)
{
    return pPlayer && pPlayer->m_nActionState != kActionStateOut;
}

void CPersonnage::SetInputEnabled(bool bEnabled)
{
    TraceCall("CPersonnage::SetInputEnabled");
    m_bInput = bEnabled;
}

void CPersonnage::UpdateSlot(int32_t nSlot, int32_t nPhase)
{
    static const char* const kNames[kSlots] = {"", "", "", "CPersonnage::UpdateSlot3", "CPersonnage::UpdateSlot4",
                                               "CPersonnage::UpdateSlot5", "CPersonnage::UpdateSlot6", ""};
    if (nSlot < 3 || nSlot > 6)
        return;
    (void)nPhase;
    TraceCall(kNames[nSlot]);
    ++m_anSlotUpdates[nSlot];
}

void CPersonnage::FrameStep()
{
    TraceCall("CPersonnage::FrameStep");
    ++m_nFrameSteps;
}

void CPersonnage::TeleportStep(int32_t nMode)
{
    TraceCall("CPersonnage::TeleportStep");
    ++m_nTeleportSteps;
    m_nLastTeleportMode = nMode;
}

void CPersonnage::TakeHit(int32_t nKind, float fDamage)
{
    ++m_nHits;
    m_nLastHitKind = nKind;
    m_fLastHitDamage = fDamage;
    m_fHealth -= fDamage;
    if (!(m_fHealth > 0.0f))
        m_fHealth = 0.0f;
}

void CPersonnage::SetPositionAndFacing(const SVec3& vPosition, const SVec3& vFacing)
{
    m_vPosition = vPosition;
    m_vFacing = vFacing;
}
