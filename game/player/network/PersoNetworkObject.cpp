// The player's replicated animation state component: packed on the owner, played on remote copies.
#include "game/player/character/PersoComponents.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimState.h"
#include "game/player/character/Personnage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Gives null when the entity is not a CPersonnage, so callers test the result before using it.
CPersonnage* PlayerOf(const CGC_GenericInterface* pHalf)
{
    return dynamic_cast<CPersonnage*>(pHalf->GetEntity());
}

CAnimPlayer* AnimsOf(const CPersonnage* pPlayer)
{
    // Each link may be absent; a null result makes Update on the draw half return early.
    CMorvaPerso* pCharacter = pPlayer ? pPlayer->GetCharacterInstance() : nullptr;
    return pCharacter ? pCharacter->GetAnimPlayer() : nullptr;
}
} // namespace

CPersoComponent_NetworkObject::CPersoComponent_NetworkObject(CPersonnage* pPlayer)
    : CPersoComponent(e_ComponentKind_Generic, pPlayer, nullptr, new CGameplayClass)
{
    // The base initialiser creates the gameplay half first, because the draw half keeps a pointer
    // to it for HandleMessage.
    m_pDraw = new CDrawClass(Gameplay());
}

// ---- gameplay half: packing on the owner ----

CPersoComponent_NetworkObject::CGameplayClass::CGameplayClass()
{
    // The declared length is the header's; each pack declares the record's own.
    m_nLength = PersoAnimState::Pack(SPersoAnimHeader{}, nullptr, m_aRecord);
    // Registers the buffer with a default header, so there is a valid record to send before the
    // first Update.
    SetNetworkData(m_aRecord, m_nLength);
}

void CPersoComponent_NetworkObject::CGameplayClass::Update()
{
    const CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    // Values are clamped before the narrowing casts, since converting an out-of-range float to an
    // integer is undefined. A speed ratio of 0.5 travels as 50. A heading of half kHeadingScale
    // gives 63.5, cut to 63, which the remote copy reads back as about 0.496 of the scale.
    SPersoAnimHeader h;
    h.nActionState = uint8_t(pPlayer->GetActionState());
    h.nSpeedPercent = uint8_t(std::clamp(pPlayer->GetSpeedRatio() * 100.0f, 0.0f, 100.0f));
    h.nHeading = int8_t(std::clamp(pPlayer->GetLastStandHeading() / PersoAnimState::kHeadingScale * 127.0f, -128.0f, 127.0f));
    h.bSprint = pPlayer->IsSprinting() ? 1 : 0;
    h.nPrivateChest = pPlayer->GetPrivateChestId();
    m_nLength = PersoAnimState::Pack(h, AnimsOf(pPlayer), m_aRecord);
    // The length varies with the packed animation entries, so it is declared again after each
    // pack.
    SetNetworkData(m_aRecord, m_nLength);
}

// ---- presentation half: applying on remote copies ----

CPersoComponent_NetworkObject::CDrawClass::CDrawClass(const CGameplayClass* pGameplay) : m_pGameplay(pGameplay)
{
    m_nLength = PersoAnimState::Pack(SPersoAnimHeader{}, nullptr, m_aRecord);
    // The declared length stays the header's: the received record tells its own.
    SetNetworkData(m_aRecord, m_nLength);
}

void CPersoComponent_NetworkObject::CDrawClass::Reset()
{
    // All bits of -1 are set, so byte order does not matter here; memcpy avoids relying on the
    // alignment of offset 6.
    const int32_t nNone = -1;
    std::memcpy(m_aRecord + 6, &nNone, sizeof(nNone));
}

void CPersoComponent_NetworkObject::CDrawClass::Deactivate()
{
    // The id comes from the last record held; zero is a valid id and a negative one means there is
    // nothing to recycle.
    const int32_t nChest = PersoAnimState::ReadHeader(m_aRecord).nPrivateChest;
    if (nChest >= 0)
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->RequestRecycle(nChest);
}

// Only measures the record and stores nothing; ReadState does the copying. A null source counts as
// zero bytes, and a negative result means the record was refused.
int32_t CPersoComponent_NetworkObject::CDrawClass::ReceiveTimedState(const void* pSrc, int32_t nLeft, float)
{
    // The header's mask says how many entries follow it; the record must fit in the bytes left.
    const int32_t n = PersoAnimState::RecordLength(static_cast<const uint8_t*>(pSrc),
                                                   std::min(pSrc ? nLeft : 0, PersoAnimState::kMaxBytes));
    if (n < 0)
    {
        CPersonnage* pPlayer = PlayerOf(this);
        LogPrintf("CPersoComponent_NetworkObject: animation state with a bad row mask for player %d dropped\n",
                  pPlayer ? pPlayer->GetNetworkId() : -1);
    }
    return n;
}

int32_t CPersoComponent_NetworkObject::CDrawClass::ReadState(const void* pSrc, int32_t nLeft)
{
    const int32_t n = PersoAnimState::RecordLength(static_cast<const uint8_t*>(pSrc),
                                                   std::min(pSrc ? nLeft : 0, PersoAnimState::kMaxBytes));
    // Refusal comes before the copy, so a bad block does not overwrite the record Update plays
    // from.
    if (n < 0)
        return RefuseBlock(nLeft, PersoAnimState::kHeaderBytes);
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    in.ReadBytes(m_aRecord, size_t(n));
    m_nLength = n;
    return n;
}

void CPersoComponent_NetworkObject::CDrawClass::Update()
{
    CPersonnage* pPlayer = PlayerOf(this);
    // The peer that simulates the player is the source of this state and must not have it
    // overwritten by a replicated copy.
    if (!pPlayer || !pPlayer->IsActive() || pPlayer->IsSimulatedHere())
        return;
    CAnimPlayer* pAnims = AnimsOf(pPlayer);
    if (!pAnims)
        return;
    const SPersoAnimHeader h = PersoAnimState::ReadHeader(m_aRecord);
    pPlayer->SetSpeedRatio(float(h.nSpeedPercent) / 100.0f);
    pPlayer->SetLastStandHeading(float(h.nHeading) / 127.0f * PersoAnimState::kHeadingScale);
    // The restart request is cleared only after it has been applied. When Update returns early,
    // for instance because the character has no animation player yet, the request stays pending
    // for a later frame.
    PersoAnimState::Apply(*pAnims, m_aRecord, m_bRestart != 0, h.nActionState == e_PersoState_SwitchWeapon);
    pPlayer->SetReplicatedSprint(h.bSprint != 0);
    m_bRestart = 0;
}

void CPersoComponent_NetworkObject::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t)
{
    const CPersonnage* pPlayer = PlayerOf(this);
    if (nEventId == kEventRestart && pPlayer && !pPlayer->IsSimulatedHere())
        m_bRestart = 1;
}

void CPersoComponent_NetworkObject::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // The answer is one byte written into the caller's payload, so the payload must exist and hold
    // at least one byte.
    if (nId != kMessageActionState || !pPayload || nLength < 1)
        return;
    // The owner answers from the record it packs, the other peers from the one they received.
    const CPersonnage* pPlayer = PlayerOf(this);
    const bool bOwner = pPlayer && pPlayer->IsSimulatedHere() && m_pGameplay;
    *static_cast<uint8_t*>(pPayload) = bOwner ? m_pGameplay->GetRecord()[0] : m_aRecord[0];
}
