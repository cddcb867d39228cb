/*
 * Keeps the table of constructed players and the state the game update drives on each one, such as
 * position, health and step counters. Construction joins the table and, when no session list is
 * installed yet, installs an adapter whose calls lead back to the static table functions. An
 * activation event reaching the component added there makes the dispatcher announce its next
 * entity number.
 */
#include "game/player/Personnage.h"

#include "game/entities/EntityDispatcher.h"
#include "game/entities/GameComponent.h"
#include "game/entities/SessionPlayers.h"
#include "platform/CallTrace.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<CPersonnage*> s_apPlayers; // the player table; main thread

// The player table as the entity layer's list of the session's player characters.
class CSessionPlayerTable : public ISessionPlayers
{
public:
    int32_t GetPlayerCount() const override { return CPersonnage::GetPlayerCount(); }
    CGameEntity* GetPlayer(int32_t nIndex) const override { return CPersonnage::GetPlayerAt(nIndex); }
    uint8_t GetPlayerOwner(int32_t nIndex) const override
    {
        const CPersonnage* pPlayer = CPersonnage::GetPlayerAt(nIndex);
        // 255 is also the owner byte a new player starts with, so it does not tell a bad index
        // from a player without an owner set.
        return pPlayer ? pPlayer->GetOwner() : 255;
    }
};
CSessionPlayerTable s_SessionPlayers; // main thread

// The player's network half: its activation event has the dispatcher announce its next entity number.
class CPlayerActivationHalf : public CGC_DrawInterface
{
public:
    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override
    {
        if (nEventId == e_EntityEvent_Activation)
            if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
                pDispatcher->SendNextEntityNumber();
    }
};
} // namespace

CPersonnage::CPersonnage()
{
    SetEntityType(kEntityType);
    AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, new CPlayerActivationHalf));
    s_apPlayers.push_back(this);
    // A list that is already installed stays in place, so later players do not replace it.
    if (!GetSessionPlayers())
        SetSessionPlayers(&s_SessionPlayers);
}

void CPersonnage::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    pOut->x = m_vPosition.x;
    pOut->y = m_vPosition.y;
    pOut->z = m_vPosition.z;
}

void CPersonnage::AdjustSyncInterval(float* pInterval, CGameEntity*, uint8_t)
{
    *pInterval = std::min(*pInterval, kMaxSyncInterval);
}

CPersonnage::~CPersonnage()
{
    // Drops the entries of players still alive as well. The installed session list stays and then
    // reports no players until another one is constructed.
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
    // The null test lets callers pass the result of GetPlayerAt unchecked.
    return pPlayer && pPlayer->m_nActionState != kActionStateOut;
}

int32_t CPersonnage::CollectActivePositions(SVec3* pOut, int32_t nCapacity)
{
    int32_t nCount = 0;
    // A null output array or a capacity of 0 ends the loop at once and gives 0. Players out of
    // play are skipped without leaving gaps in the output.
    for (int32_t i = 0; i < GetPlayerCount() && nCount < nCapacity && pOut; ++i)
    {
        const CPersonnage* pPlayer = GetPlayerAt(i);
        if (IsActivePlayer(pPlayer))
            pOut[nCount++] = pPlayer->GetPosition();
    }
    return nCount;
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
    // Runs before the name lookup, so an index outside the array or one with an empty name never
    // reaches the trace or the counters.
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
    // Written as a negated test so that a health that is not a number also becomes 0. With 30
    // health, a hit of 45 leaves 0, while the recorded damage stays 45.
    if (!(m_fHealth > 0.0f))
        m_fHealth = 0.0f;
}

void CPersonnage::SetPositionAndFacing(const SVec3& vPosition, const SVec3& vFacing)
{
    // Both vectors are stored as given: the facing is not normalised here, so the caller supplies
    // the length it needs.
    m_vPosition = vPosition;
    m_vFacing = vFacing;
}
