// [SECTION] index
//   helpers ........ percent, checked payload floats
//   gameplay ....... hits, heals, kill credit, maximum, messages, replication
//   presentation ... displayed life, messages
#include "game/entities/entity/LifeComponent.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"

#include <cmath>
#include <cstring>

namespace
{
// The integer part of life / maximum x 100, kept within the byte's 0..100 (a life above its maximum or a
// maximum of 0 never overflows it).
uint8_t PercentOf(float fLife, float fMaximum)
{
    // The fraction is dropped, not rounded: life 37.9 of 50 is 75.8, stored as 75.
    const float fPercent = fMaximum > 0.0f ? std::trunc(fLife / fMaximum * 100.0f) : 0.0f;
    // The negated test also sends a NaN to 0, where a plain "<= 0" would let it through to the
    // cast.
    if (!(fPercent > 0.0f))
        return 0;
    // 100 and above is handled before the cast, because converting a float that does not fit a
    // uint8_t is undefined.
    return fPercent >= 100.0f ? uint8_t(100) : uint8_t(fPercent);
}

// The float at the start of a payload of at least 4 bytes; false when it is shorter or not finite.
bool ReadFloat(const void* pData, int32_t nLength, float* pOut)
{
    // A null pointer or a length of 0 or less becomes an empty reader, so the read below fails
    // without touching memory.
    LittleEndian::CReader in(pData, size_t(pData && nLength > 0 ? nLength : 0));
    return in.ReadF32(*pOut) && std::isfinite(*pOut);
}

void WriteFloat(void* pPayload, int32_t nLength, float fValue)
{
    // With a null or short payload nothing is written, and the asker keeps whatever value it had
    // put there.
    if (pPayload && nLength >= 4)
        std::memcpy(pPayload, &fValue, 4);
}

// A maximum taken from the network: exactly its record, finite and above 0, or refused (logged).
// Only the peer that simulates an entity says what its maximum life is: another peer's word would set the
// life of what it does not own.
bool IsMaximumFromTheOwner(const CGameEntity* pEntity)
{
    // Without an entity there is no owner to compare with, so the maximum is accepted.
    if (!pEntity || CNetworkEntityEvent::IsDeliveredByOwnerOf(pEntity->GetNetworkId()))
        return true;
    LogPrintf("Life: maximum for entity %d from peer %d, not its owner, refused\n", pEntity->GetNetworkId(),
              CNetworkEntityEvent::GetDeliverySender());
    return false;
}

bool ReadMaximum(const void* pData, int32_t nLength, float* pOut)
{
    SLifeMaximumEvent maximum;
    if (!NetworkRecord::ReadExact(pData, nLength, maximum, SLifeMaximumEvent::kName))
        return false;
    // The output is written only on success, so a caller's value survives a refused record.
    if (std::isfinite(maximum.fMaximum) && maximum.fMaximum > 0.0f)
        return *pOut = maximum.fMaximum, true;
    LogPrintf("Life: maximum %f refused\n", double(maximum.fMaximum));
    return false;
}
} // namespace

// Both halves get the same maximum and mode, so their network blocks agree in size: 1 byte in
// percent mode, 4 otherwise.
CGameComponent_Life::CGameComponent_Life(float fMaximum, bool bPercentMode)
    : CGameComponent(e_ComponentKind_Life, new CGameplayClass(fMaximum, bPercentMode),
                     new CDrawClass(fMaximum, bPercentMode))
{
}

CGameComponent_Life::CGameplayClass* CGameComponent_Life::Gameplay() const
{
    // The cast holds because the constructor creates exactly this class for the gameplay half;
    // Draw() relies on the same.
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_Life::CDrawClass* CGameComponent_Life::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

// ---- gameplay -------------------------------------------------------------------------------------------

void CGameComponent_Life::CGameplayClass::Reset()
{
    // Refills to the current maximum, which message 28 or event 345 may have changed since
    // construction.
    m_nPercent = 100;
    m_fLife = m_fMaximum;
}

void CGameComponent_Life::CGameplayClass::StoreReplicated()
{
    // Fills both forms whatever the mode; the network block points at just one of them. Hits and
    // heals call this so that the block is current without waiting for the next Update.
    m_nPercent = PercentOf(m_fLife, m_fMaximum);
    m_fReplicated = m_fLife;
}

void CGameComponent_Life::CGameplayClass::Update()
{
    if (m_bPercentMode)
    {
        m_nPercent = PercentOf(m_fLife, m_fMaximum);
        // Life 1 of 300 is 0.33 %, cut to 0, which a peer would read back as dead. Raised to 1 it
        // reads back as 3.
        if (m_fLife > 0.0f && m_nPercent == 0)
            m_nPercent = 1; // a living entity never shows 0 % elsewhere
    }
    else
        m_fReplicated = m_fLife;
}

void CGameComponent_Life::CGameplayClass::OnNetworkDataReceived()
{
    // Percent mode loses the fraction: 50 of 300 travels as 16 and comes back as 48. The result
    // also depends on this peer's own maximum, which is why event 345 keeps the maximum in step.
    m_fLife = m_bPercentMode ? float(m_nPercent) * 0.01f * m_fMaximum : m_fReplicated;
}

void CGameComponent_Life::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (!m_pEntity)
        return;
    // Handled ahead of the simulated-here test, because peers that only receive the life need the
    // maximum too, to turn a percentage back into life.
    if (nEventId == e_LifeEventMaximum)
    {
        float fMaximum = 0.0f;
        if (IsMaximumFromTheOwner(m_pEntity) && ReadMaximum(pData, nLength, &fMaximum))
            m_fMaximum = fMaximum;
        return;
    }
    // From here on the events change or announce the life, which is the job of the simulating peer
    // alone.
    if (!m_pEntity->IsSimulatedHere())
        return;
    switch (nEventId)
    {
    case kNetEventHit:
        ApplyHit(pData, nLength);
        break;
    case e_EntityEvent_Activation:
    {
        // On activation the simulating peer announces its maximum, since the network block carries
        // the life or its percentage but not the maximum.
        SLifeMaximumEvent maximum;
        maximum.fMaximum = m_fMaximum;
        const NetworkRecord::COutgoing out(maximum);
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), SLifeMaximumEvent::kId, out.List(), false, false);
        break;
    }
    case e_LifeEventHeal:
        ApplyHeal(pData, nLength);
        break;
    default:
        break;
    }
}

void CGameComponent_Life::CGameplayClass::ApplyHit(const void* pData, int32_t nLength)
{
    // An entity already at 0 takes no more hits, so one death sends the killed message and credits
    // the kill once, even when several hits arrive together.
    if (!(m_fLife > 0.0f))
        return;
    HitInfo hit;
    // The length must match exactly; a shorter or longer record is refused before any component
    // hears of the hit.
    if (!pData || nLength != int32_t(kHitInfoPayloadBytes) ||
        !hit.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nLength)))
    {
        LogPrintf("Life: hit event of %d bytes on entity %d refused\n", nLength, m_pEntity->GetNetworkId());
        return;
    }
    // Sent before the damage is used, so a component can weaken or alter the hit. From here on the
    // code works with the altered copy, including for the kill credit.
    m_pEntity->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    // Tested after message 19, because a handler may have changed the damage. A NaN would turn the
    // life into NaN, and then no comparison would report a death.
    if (!std::isfinite(hit.m_fDamage))
    {
        LogPrintf("Life: hit without a finite damage on entity %d refused\n", m_pEntity->GetNetworkId());
        return;
    }
    m_fLife -= hit.m_fDamage;
    // Life 30 hit for 45 falls to -15, is set to 0 and sends message 23; hit for 10 it falls to 20
    // and sends message 22. The life is set to 0 before the message, so a listener that asks for
    // it reads 0.
    if (m_fLife <= 0.0f)
    {
        m_fLife = 0.0f;
        m_pEntity->SendGameplayMessage(e_MsgLifeKilled, &hit, int32_t(sizeof(hit)));
        CreditKill(hit);
    }
    else
        m_pEntity->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    // Must come before the send request, so that the block already holds the lowered life.
    StoreReplicated();
    // The lowered life (and the reaction or death it started) goes out with this frame's state.
    m_pEntity->RequestStateSend();
}

void CGameComponent_Life::CGameplayClass::CreditKill(const HitInfo& hit)
{
    // Trap kills, and the explosions tested next, raise a statistic on this peer and return, so no
    // player is credited even if the hit names an attacker.
    if (hit.m_nHitKind == e_HitKind_CampTrapKill)
    {
        CGameSession::GetShell().IncrementStatistic(kStatKillWithTraps);
        return;
    }
    // An explosion with m_bStopsHere set does not count here and goes on to the attacker's credit
    // below.
    if (hit.m_nHitKind == e_HitKind_Explosion && !hit.m_bStopsHere)
    {
        CGameSession::GetShell().IncrementStatistic(kStatKillWithBomberExplosion);
        return;
    }
    if (hit.m_nAttackerId < 0)
        return; // nobody to credit
    int32_t nHitId = hit.m_nHitId;
    int32_t nKilledType = m_pEntity->GetEntityType();
    const CGameSession* pSession = CGameSession::Get();
    // When the attacker is this peer's first local player the kill is registered directly; for
    // other attackers it travels as event 341.
    if (pSession && hit.m_nAttackerId == pSession->GetFirstLocalPlayerNetworkId())
    {
        CGameSession::RegisterKill(nHitId, nKilledType);
        return;
    }
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nKilledType, 4, &aNodes[0]);
    Network::PackList::AddField(&list, &nHitId, 4, &aNodes[1]);
    CGameEntity::SendNetworkEvent(hit.m_nAttackerId, e_LifeEventKillRecord, &list, true, false);
}

void CGameComponent_Life::CGameplayClass::ApplyHeal(const void* pData, int32_t nLength)
{
    SLifeHealEvent heal;
    // A record of the wrong size leaves the life as it was, and neither message 20 nor 21 is sent.
    if (!NetworkRecord::ReadExact(pData, nLength, heal, SLifeHealEvent::kName))
        return;
    float fAmount = heal.fAmount;
    if (!std::isfinite(fAmount))
    {
        LogPrintf("Life: heal of %f on entity %d refused\n", double(fAmount), m_pEntity->GetNetworkId());
        return;
    }
    // The heal event's record travels with messages 20 and 21.
    m_pEntity->SendGameplayMessage(e_MsgLifeBeforeHeal, &fAmount, 4);
    // Life 90 of 100 healed by 25 stops at 100, yet message 21 still carries the amount of 25, not
    // the 10 gained. The amount is read after message 20, so a change made there through the
    // payload counts.
    m_fLife = std::fmin(m_fLife + fAmount, m_fMaximum);
    m_pEntity->SendGameplayMessage(e_MsgLifeAfterHeal, &fAmount, 4);
    // Unlike a hit, a heal requests no state send of its own; the new life just waits in the
    // block.
    StoreReplicated();
}

void CGameComponent_Life::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case e_MsgLifeGet:
        WriteFloat(pPayload, nLength, m_fLife);
        break;
    case e_MsgLifeGetMaximum:
        WriteFloat(pPayload, nLength, m_fMaximum);
        break;
    case e_MsgLifeSet:
    {
        float fLife = 0.0f;
        // Sets the life without sending the damaged, killed or healed messages. The network block
        // follows at the next Update.
        if (ReadFloat(pPayload, nLength, &fLife))
            m_fLife = std::fmin(fLife, m_fMaximum);
        break;
    }
    case e_MsgLifeSetMaximum:
    {
        float fMaximum = 0.0f;
        // The payload is a float plus a byte, hence at least 5 bytes. ReadFloat also turns away a
        // null payload before byte 4 is read below.
        if (nLength < 5 || !ReadFloat(pPayload, nLength, &fMaximum) || !(fMaximum > 0.0f))
            break;
        const bool bKeepRatio = static_cast<const uint8_t*>(pPayload)[4] != 0;
        // Taken before the maximum is overwritten. Life 50 of 200 with a new maximum of 100
        // becomes 25 when the ratio is kept and stays 50 otherwise; an old maximum of 0 counts as
        // full life.
        const float fRatio = bKeepRatio && m_fMaximum > 0.0f ? m_fLife / m_fMaximum : 1.0f;
        m_fMaximum = fMaximum;
        if (m_fLife > fMaximum)
            m_fLife = fMaximum;
        if (bKeepRatio)
            m_fLife = fRatio * fMaximum;
        // The presentation half holds its own maximum, so it is told separately; without this its
        // displayed fraction would still use the old one.
        m_pEntity->SendDrawMessage(e_MsgLifeSetMaximum, pPayload, nLength);
        break;
    }
    default:
        break;
    }
}

// ---- presentation ---------------------------------------------------------------------------------------

void CGameComponent_Life::CDrawClass::Reset()
{
    m_nPercent = 100;
    m_fLife = m_fMaximum;
    // Update copies this value into the displayed life outside percent mode, so leaving it would
    // bring the old life back on the next frame.
    m_fReplicated = m_fMaximum;
}

void CGameComponent_Life::CDrawClass::Update()
{
    // Recomputed on every Update, so a life set through message 27 shows only until then. In
    // percent mode 75 with a maximum of 200 displays 150.
    m_fLife = m_bPercentMode ? float(int8_t(m_nPercent)) * 0.01f * m_fMaximum : m_fReplicated;
}

void CGameComponent_Life::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    // The gameplay half reports a refused one.
    SLifeMaximumEvent maximum;
    // Id and length are tested before ReadExact, so other events pass by quietly. Each half keeps
    // its own maximum, hence the same owner and range tests as in the gameplay half.
    if (nEventId == SLifeMaximumEvent::kId && nLength == SLifeMaximumEvent::kBytes &&
        (!m_pEntity || CNetworkEntityEvent::IsDeliveredByOwnerOf(m_pEntity->GetNetworkId())) &&
        NetworkRecord::ReadExact(pData, nLength, maximum, SLifeMaximumEvent::kName) &&
        std::isfinite(maximum.fMaximum) && maximum.fMaximum > 0.0f)
        m_fMaximum = maximum.fMaximum;
}

void CGameComponent_Life::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    float fValue = 0.0f;
    switch (nId)
    {
    case e_MsgLifeGet:
        WriteFloat(pPayload, nLength, m_fLife);
        break;
    case e_MsgLifeGetMaximum:
        WriteFloat(pPayload, nLength, m_fMaximum);
        break;
    case e_MsgLifeGetFraction:
        // A maximum of 0 answers 0 instead of dividing by it.
        WriteFloat(pPayload, nLength, m_fMaximum > 0.0f ? m_fLife / m_fMaximum : 0.0f);
        break;
    case e_MsgLifeSet:
        if (ReadFloat(pPayload, nLength, &fValue))
            m_fLife = std::fmin(fValue, m_fMaximum);
        break;
    case e_MsgLifeSetMaximum:
        // Only the maximum is taken and the keep-ratio byte is ignored; the displayed life follows
        // from the replicated value at the next Update.
        if (ReadFloat(pPayload, nLength, &fValue) && fValue > 0.0f)
            m_fMaximum = fValue;
        break;
    default:
        break;
    }
}
