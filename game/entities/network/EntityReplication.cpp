/*
 * Carries entity state from the peer that simulates it to the other peers and back to this peer's
 * own copy. BuildStatePacket joins the blocks of an entity's components; SendState decides when
 * and for which peers, and queues the result on the unreliable channel. Each queue writes a record
 * per receiver and, on arrival, checks session, owner and type before handing a payload to its
 * entity. CEntityDataManager holds timestamped packets until the interpolation delay has passed.
 * Building, validating and applying must walk the blocks in the same order, because nothing in the
 * packet marks where one starts.
 */
#include "game/entities/network/EntityReplication.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Tuning values of the debug menu, registered on first use (main thread).
float s_fPeriodicSend = 0.1f;
// Seconds a held packet waits past its stamp: one stamped 10.0 is applied once the clock reaches
// 10.125.
float s_fInterpolation = 0.125f;
float s_fLagMin = 0.015f;
float s_fLagMax = 0.04f;

uint8_t LocalSessionNumber()
{
    return uint8_t(Network::CNetworkSessions::Get().GetLocalSession().nNumber);
}

float RandomUnit()
{
    static std::minstd_rand s_Random(4242); // main thread
    return float(s_Random() - s_Random.min()) / float(s_Random.max() - s_Random.min());
}

// The entity that shows an id here: the active one, else one made for the type the dispatcher holds.
CGameEntity* FindOrCreate(int32_t nNetworkId, int32_t nType)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pManager)
        return nullptr;
    if (CGameEntity* pEntity = pManager->FindByNetworkId(nNetworkId))
        return pEntity;
    CEntityPool* pPool = CEntityPool::Get();
    return pPool && nType != -1 ? pPool->GetOrCreateForNetworkId(nType, nNetworkId) : nullptr;
}
} // namespace

float GetEntityPeriodicSendTime()
{
    static const bool s_bRegistered = (GetDebugMenu().AddValue(&s_fPeriodicSend, "IA TIME BETWEEN UPDATES", 1.0f / 60.0f), true);
    (void)s_bRegistered;
    return s_fPeriodicSend;
}

float CEntityDataManager::GetInterpolationTime()
{
    static const bool s_bRegistered =
        (GetDebugMenu().AddValue(&s_fInterpolation, "Entity DataManager Interpolation Time", 0.02f), true);
    (void)s_bRegistered;
    return s_fInterpolation;
}

// ---------------------------------------------------------------------------------------------------------
// The data manager

void CEntityDataManager::ResetData()
{
    // The old packets stay in the array but no longer count. The raised flag makes the next
    // accepted packet apply at once instead of waiting out the interpolation delay.
    m_nCount = 0;
    m_bFirstPacket = 1;
}

// Fills the gap with the last packet, so slots are not in time order and a loop that removes must
// look at the same index again.
void CEntityDataManager::Remove(int32_t nSlot)
{
    --m_nCount;
    if (nSlot != m_nCount)
        m_aPackets[nSlot] = m_aPackets[m_nCount];
}

void CEntityDataManager::AddPacket(const void* pData, int32_t nLength, float fTimeStamp)
{
    // Checked before a slot is taken, so a bad length cannot overrun the payload array or displace
    // a held packet. An empty payload is allowed, with or without a pointer.
    if (nLength < 0 || nLength > kPacketBytes || (!pData && nLength))
    {
        LogPrintf("CEntityDataManager: state packet of %d bytes for entity %d dropped\n", nLength,
                  m_pEntity->GetNetworkId());
        return;
    }
    int32_t nSlot = -1;
    if (m_nCount < kPackets)
        nSlot = m_nCount++;
    else
    {
        // With the buffer full, the packet with the latest stamp is overwritten and the earlier
        // ones still play out: among 3.0, 3.1 and 3.2 the slot of 3.2 is reused. Stamps of -100 or
        // less are never chosen, and if no other is held the new packet is dropped.
        for (int32_t i = 0; i < m_nCount; ++i)
            if (m_aPackets[i].fTimeStamp > -100.0f && (nSlot < 0 || m_aPackets[i].fTimeStamp > m_aPackets[nSlot].fTimeStamp))
                nSlot = i;
        if (nSlot < 0)
            return;
    }
    SPacket& packet = m_aPackets[nSlot];
    if (nLength)
        std::memcpy(packet.aPayload, pData, size_t(nLength));
    packet.nLength = nLength;
    packet.fTimeStamp = fTimeStamp;
    if (!Validate(nSlot))
    {
        Remove(nSlot);
        return;
    }
    // The flag falls only after validation, so a refused packet does not use up the immediate
    // apply.
    if (m_bFirstPacket)
    {
        m_bFirstPacket = 0;
        ApplyStatePacket(nSlot);
        Remove(nSlot);
    }
}

// Hands each component its block through ReceiveTimedState and adds up the bytes taken; the packet
// passes only if the sum equals its length. With a first block of 10 bytes, a brain block of 6 and
// its behaviour's 8, a packet of 24 passes and one of 25 is refused.
bool CEntityDataManager::Validate(int32_t nSlot)
{
    const SPacket& packet = m_aPackets[nSlot];
    int32_t nOffset = 0;
    int32_t nBrainOffset = -1;
    int32_t nBrainBytes = 0;
    const auto Refuse = [&]() {
        LogPrintf("Network Event Unpack: error reading data.\n");
        LogPrintf("CEntityDataManager: state packet of %d bytes for entity %d refused after %d bytes\n",
                  packet.nLength, m_pEntity->GetNetworkId(), nOffset);
        return false;
    };
    // Each block sees the bytes left in the packet and says how many it takes.
    const auto Receive = [&](CGC_DrawInterface* pDraw) {
        const int32_t nLeft = packet.nLength - nOffset;
        const int32_t nUsed = pDraw->ReceiveTimedState(packet.aPayload + nOffset, nLeft, packet.fTimeStamp);
        if (nUsed < 0 || nUsed > nLeft)
            return false;
        nOffset += nUsed;
        return true;
    };
    const int32_t nCount = m_pEntity->GetComponentCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        const CGameComponent* pComponent = m_pEntity->GetComponent(i);
        CGC_DrawInterface* pDraw = pComponent->GetDraw();
        if (!IsUpdatedKind(pComponent->GetKind()) || !pDraw)
            continue;
        // Only the first IAManager block with a draw half supplies the behaviour index, as in
        // ApplyStatePacket.
        const bool bBrain = pComponent->GetKind() == e_ComponentKind_IAManager && nBrainOffset < 0;
        if (bBrain)
            nBrainOffset = nOffset;
        if (!Receive(pDraw))
            return Refuse();
        if (bBrain)
            nBrainBytes = nOffset - nBrainOffset;
    }
    // The brain's block opens with the index of the behaviour whose block follows the others.
    LittleEndian::CReader brain(packet.aPayload, size_t(packet.nLength));
    uint16_t nIndex = 0xFFFF;
    if (nBrainBytes >= 2 && brain.Skip(size_t(nBrainOffset)) && brain.ReadU16(nIndex))
    {
        const CGameComponent* pBehaviour = m_pEntity->GetComponent(int16_t(nIndex));
        if (int16_t(nIndex) >= 0 && pBehaviour && pBehaviour->GetDraw() && !Receive(pBehaviour->GetDraw()))
            return Refuse();
    }
    // The packet holds exactly the entity's blocks: bytes beyond them are refused as well.
    return nOffset == packet.nLength || Refuse();
}

// Expects a slot that Validate accepted and walks its blocks in the same order, now through
// ReadState.
void CEntityDataManager::ApplyStatePacket(int32_t nSlot)
{
    const SPacket& packet = m_aPackets[nSlot];
    int32_t nOffset = 0;
    const CGameComponent* pBrain = nullptr;
    const int32_t nCount = m_pEntity->GetComponentCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        const CGameComponent* pComponent = m_pEntity->GetComponent(i);
        CGC_DrawInterface* pDraw = pComponent->GetDraw();
        if (!IsUpdatedKind(pComponent->GetKind()) || !pDraw)
            continue;
        if (pComponent->GetKind() == e_ComponentKind_IAManager && !pBrain)
            pBrain = pComponent;
        const int32_t nRead = pDraw->ReadState(packet.aPayload + nOffset, packet.nLength - nOffset);
        if (nRead < 0)
            break;
        nOffset += nRead;
    }
    if (pBrain && pBrain->GetDraw()->GetNetworkDataLength() >= 2)
    {
        // The index comes from the brain's own data, which the loop has just updated, so this step
        // must stay after the loop.
        const int16_t nBehaviour =
            int16_t(LittleEndian::LoadU16(static_cast<const uint8_t*>(pBrain->GetDraw()->GetNetworkData())));
        const CGameComponent* pBehaviour = m_pEntity->GetComponent(nBehaviour);
        if (nBehaviour >= 0 && pBehaviour && pBehaviour->GetDraw())
            pBehaviour->GetDraw()->ReadState(packet.aPayload + nOffset, packet.nLength - nOffset);
    }
    m_pEntity->MarkStateApplied();
}

void CEntityDataManager::ApplyDue()
{
    const float fNow = GetEngineClockTime() - GetInterpolationTime();
    for (int32_t i = 0; i < m_nCount;)
    {
        if (fNow >= m_aPackets[i].fTimeStamp)
        {
            ApplyStatePacket(i);
            Remove(i);
        }
        else
            ++i;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The entity's side: building and sending its state

bool CGameEntity::BuildStatePacket(uint8_t* pDst, int32_t nCapacity, int32_t* pLength) const
{
    *pLength = 0;
    // An entity simulated elsewhere is no failure: the caller gets true with length 0.
    if (!m_bSimulatedHere)
        return true;
    int32_t nAt = 0;
    const CGameComponent* pBrain = nullptr;
    const auto Append = [&](const CGC_GameplayInterface* pHalf) {
        const int32_t n = pHalf->GetNetworkDataLength();
        // The room is tested against GetNetworkDataLength but nAt advances by what WriteState
        // returns, so WriteState must not write more than the length reported.
        if (n > nCapacity - nAt)
            return false;
        nAt += pHalf->WriteState(pDst + nAt);
        return true;
    };
    for (int32_t i = 0; i < m_nComponentCount; ++i)
    {
        const CGameComponent* pComponent = m_apComponents[i];
        if (!IsUpdatedKind(pComponent->GetKind()) || !pComponent->GetGameplay())
            continue;
        if (!Append(pComponent->GetGameplay()))
            return false;
    }
    // The block of the behaviour the brain names goes last, since the receiver can tell which
    // component it belongs to only after reading the brain's. An index of 7 at the start of the
    // brain's data appends component 7's block.
    const int32_t nBrain = FindComponentIndex(e_ComponentKind_IAManager);
    pBrain = GetComponent(nBrain);
    if (pBrain && pBrain->GetGameplay() && pBrain->GetGameplay()->GetNetworkDataLength() >= 2)
    {
        int16_t nBehaviour = -1;
        std::memcpy(&nBehaviour, pBrain->GetGameplay()->GetNetworkData(), 2);
        const CGameComponent* pBehaviour = GetComponent(nBehaviour);
        if (nBehaviour >= 0 && pBehaviour && pBehaviour->GetGameplay() && !Append(pBehaviour->GetGameplay()))
            return false;
    }
    *pLength = nAt;
    return true;
}

// A peer can have several players; ties keep the first found. Squared distances order the same as
// real ones, so no root is needed. Null means the peer has no player here, and SendState then
// leaves that peer out, even when a send was requested.
CGameEntity* FindNearestPlayerOfPeer(uint8_t nPeer, float x, float y, float z)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pPlayers)
        return nullptr;
    CGameEntity* pBest = nullptr;
    float fBest = 0.0f;
    for (int32_t i = 0; i < pPlayers->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer || pPlayers->GetPlayerOwner(i) != nPeer)
            continue;
        SEntityPosition position;
        pPlayer->GetPosition(&position);
        const float dx = position.x - x, dy = position.y - y, dz = position.z - z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (!pBest || d < fBest)
        {
            pBest = pPlayer;
            fBest = d;
        }
    }
    return pBest;
}

void CGameEntity::SendState()
{
    // The request is consumed before any check, so one raised while sending is not possible is not
    // kept for later.
    const bool bSendNow = m_bSendStateNow != 0;
    m_bSendStateNow = 0;
    if (!m_bReplicationEnabled || !IsNetworkSynchronised() || LocalSessionNumber() == 0 || m_nNetworkId < 0 ||
        !m_bSimulatedHere)
        return;
    if (m_bOwnerEntryReleased)
    {
        // Back among the owned entities, owed to every player (a change of owner may have taken it back
        // already).
        m_bOwnerEntryReleased = 0;
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get(); pOwner && !pOwner->FindOwned(m_nNetworkId))
            pOwner->AddOwned(m_nNetworkId);
    }
    if (!m_bPeriodicSync && !bSendNow)
        return;
    const float fPeriod = GetEntityPeriodicSendTime();
    const float fFrame = GetGameFrameTime();
    m_fPeriodicTimer += fFrame;
    // Starts as all present peers and loses the bit of each one not due; what remains is the
    // packet's receiver mask.
    uint32_t nDue = Network::CNetworkSessions::Get().GetPresentPeersMask();
    bool bHavePosition = false;
    SEntityPosition position;
    for (int32_t i = 0; i < kPeerSlots; ++i)
    {
        const uint32_t nBit = 1u << i;
        if (!(nDue & nBit))
        {
            m_afTimers[i] = 0.0f;
            continue;
        }
        m_afTimers[i] += fFrame;
        if (!bHavePosition)
        {
            GetPosition(&position);
            bHavePosition = true;
        }
        CGameEntity* pPlayer = FindNearestPlayerOfPeer(uint8_t(i), position.x, position.y, position.z);
        if (!pPlayer || pPlayer->GetNetworkId() < 0)
        {
            nDue &= ~nBit;
            m_afTimers[i] = 0.0f;
            continue;
        }
        SEntityPosition player;
        pPlayer->GetPosition(&player);
        const float dx = player.x - position.x, dy = player.y - position.y, dz = player.z - position.z;
        const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Up to 1500 units the interval is 0.1 s, then it grows by 1 s per 1500: at 3000 it is
        // about 1.0 + 0.1 = 1.1 s.
        float fInterval = std::max(0.0f, fDistance - 1500.0f) * 0.00066666666f + 0.1f;
        // Stored before AdjustSyncInterval can change the working copy, so m_afIntervals keeps the
        // plain distance-based value.
        m_afIntervals[i] = fInterval;
        AdjustSyncInterval(&fInterval, pPlayer, uint8_t(i));
        if (fInterval > m_afTimers[i] && !bSendNow)
            nDue &= ~nBit;
        else
            m_afTimers[i] = 0.0f;
    }
    // An elapsed period is enough to go on with no peer due: the mask is then 0, and the packet is
    // looped back to this peer but not queued for the network.
    if (!(m_fPeriodicTimer > fPeriod) && nDue == 0 && !bSendNow)
        return;
    m_fPeriodicTimer = 0.0f;
    static uint8_t s_aPacket[CEntityPacketQueue::kMaxPacket]; // main thread
    int32_t nLength = 0;
    if (!BuildStatePacket(s_aPacket, int32_t(sizeof s_aPacket), &nLength))
    {
        MessageBoxPrintf("Entity too big for network synchro");
        LogPrintf("Entity too big for network synchro (entity %d, type %d)\n", m_nNetworkId, m_nEntityType);
        return;
    }
    // Empty states are not queued here, unlike in CGameEntity_Owner::Update, which passes them to
    // the reliable queue.
    if (nLength >= 1)
        CEntity_NetworkUnreliable::Get().Queue(s_aPacket, nLength, this, nDue);
}

void CGameEntity::ClearSendTimers()
{
    m_fPeriodicTimer = 0.0f;
    for (float& fTimer : m_afTimers)
        fTimer = 0.0f;
}

// ---------------------------------------------------------------------------------------------------------
// The two channel objects

void CEntityPacketQueue::ClearQueue()
{
    m_nCount = 0;
    m_nCombinedMask = 0;
}

// Writes into the slot just past the counted entries without counting it. Commit must follow
// before the next Fill, or that one overwrites the slot.
bool CEntityPacketQueue::Fill(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask)
{
    (void)nMask;
    if (nLength < 0 || nLength > kMaxPacket || m_nCount >= kEntries || !pEntity)
        return false;
    SEntry& entry = m_aEntries[m_nCount];
    if (nLength)
        std::memcpy(entry.aPayload, pPayload, size_t(nLength));
    entry.nLength = uint16_t(nLength);
    entry.nSession = LocalSessionNumber();
    entry.nNetworkId = pEntity->GetNetworkId();
    entry.nType = int16_t(pEntity->GetEntityType());
    entry.fTimeStamp = GetEngineClockTime();
    entry.nMask = nMask;
    return true;
}

// An empty mask leaves the slot uncounted, so a packet meant only for the loopback never reaches
// the network and the next Fill reuses its place.
void CEntityPacketQueue::Commit(uint32_t nMask)
{
    if (!nMask)
        return;
    ++m_nCount;
    m_nCombinedMask |= nMask;
}

// The two channels order the header fields differently, and ReadRecord reads them in exactly these
// orders; a change here must be made there as well.
void CEntityPacketQueue::WritePacket(Network::CNetworkStream& stream, const SEntry& entry) const
{
    if (IsReliable())
    {
        Network::WritePackedInt(stream, entry.nNetworkId);
        Network::WriteValue(stream, entry.nSession);
        Network::WriteValue(stream, entry.nType);
        Network::WriteValue(stream, entry.fTimeStamp);
        Network::WriteValue(stream, entry.nLength);
    }
    else
    {
        Network::WriteValue(stream, entry.nSession);
        Network::WritePackedInt(stream, entry.nNetworkId);
        Network::WriteValue(stream, entry.fTimeStamp);
        Network::WriteValue(stream, entry.nLength);
        Network::WriteValue(stream, entry.nType);
    }
    stream.Write(entry.aPayload, entry.nLength);
}

void CEntityPacketQueue::WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer)
{
    Network::CStreamToBuffer record(out, nPeer);
    if (WriteRecord(record.Get()))
        record.Commit();
}

void CEntityPacketQueue::ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float, bool)
{
    Network::CStreamFromBuffer record(in, nPeer);
    if (!ReadRecord(record.Get()))
        RefuseRead();
}

bool CEntityPacketQueue::WriteRecord(Network::CNetworkStream& stream)
{
    // The packets are queued for players: the stream's receiver, not the slot its buffer belongs to (a
    // host's first peer, player 1, stands on slot 0).
    const uint8_t nReceiver = stream.GetReceiver();
    if (nReceiver >= 32)
        return false;
    const uint32_t nBit = 1u << nReceiver;
    const int32_t nSpace = stream.GetRoom();
    // Counts in advance how many packets fit, because the count is written ahead of them. The
    // estimate starts at 4 and adds 13 bytes to each payload: payloads of 100 and 50 need 4 + 113
    // + 63 = 180. The first packet that does not fit ends the count, so later ones cannot overtake
    // it.
    int32_t nSize = 4;
    int32_t n = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        if (!(m_aEntries[i].nMask & nBit))
            continue;
        nSize += m_aEntries[i].nLength + 13;
        if (nSize > nSpace)
            break;
        ++n;
    }
    if (!IsReliable() && MainGameIsNetworkDebugDisplay())
        ScreenPrintf("CEntity_NetworkUnreliable NetworkWrite sizeMax %d, nCount %d, nSize %d, nbPackets %d", nSpace, n,
                     nSize, m_nCount);
    Network::WritePackedInt(stream, n);
    for (int32_t i = 0, nWritten = 0; i < m_nCount && nWritten < n; ++i)
    {
        SEntry& entry = m_aEntries[i];
        if (!(entry.nMask & nBit))
            continue;
        WritePacket(stream, entry);
        // Only this receiver's bit goes; the entry stays for its other receivers, and AfterWrite
        // removes it once the mask is 0.
        entry.nMask &= ~nBit;
        ++nWritten;
    }
    return true;
}

// Closes the gaps left by fully sent entries, keeping queue order, and rebuilds the combined mask
// from those left. Masks 0, 6, 0 and 2 leave two entries and a combined mask of 6.
void CEntityPacketQueue::AfterWrite()
{
    int32_t nKept = 0;
    m_nCombinedMask = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        if (!m_aEntries[i].nMask)
            continue;
        if (nKept != i)
            m_aEntries[nKept] = m_aEntries[i];
        m_nCombinedMask |= m_aEntries[nKept].nMask;
        ++nKept;
    }
    m_nCount = nKept;
}

// Returning false makes ReadPayload refuse the record, though packets handled before the failure
// have already been passed on. A packet that is merely unusable is skipped and the rest are still
// read.
bool CEntityPacketQueue::ReadRecord(Network::CNetworkStream& stream)
{
    const uint8_t nSender = stream.GetSender();
    const char* pName = GetName();
    if (!Network::CNetworkSessions::Get().IsPeerPresent(nSender))
    {
        LogPrintf("%s: message from peer %d, not in the session, dropped\n", pName, nSender);
        return false;
    }
    int32_t nPackets = 0;
    if (!Network::ReadPackedInt(stream, &nPackets) || nPackets < 0)
    {
        LogPrintf("%s: message from peer %d without a packet count dropped\n", pName, nSender);
        return false;
    }
    static uint8_t s_aPayload[kMaxPacket]; // main thread
    for (int32_t p = 0; p < nPackets; ++p)
    {
        int32_t nId = 0;
        uint8_t nSession = 0;
        int16_t nType = 0;
        float fTimeStamp = 0.0f;
        uint16_t nLength = 0;
        bool bOk;
        if (IsReliable())
            bOk = Network::ReadPackedInt(stream, &nId) && Network::ReadValue(stream, nSession) &&
                  Network::ReadValue(stream, nType) && Network::ReadValue(stream, fTimeStamp) &&
                  Network::ReadValue(stream, nLength);
        else
            bOk = Network::ReadValue(stream, nSession) && Network::ReadPackedInt(stream, &nId) &&
                  Network::ReadValue(stream, fTimeStamp) && Network::ReadValue(stream, nLength) &&
                  Network::ReadValue(stream, nType);
        // Checked before the read, so the payload fits both the static buffer and what the stream
        // still holds. A wrong length leaves no way to find the next packet, so the rest is given
        // up.
        if (!bOk || nLength > kMaxPacket || nLength > stream.GetUnreadBytes())
        {
            LogPrintf("%s: packet %d of %d from peer %d truncated or too long (%d bytes), the rest dropped\n", pName, p,
                      nPackets, nSender, int(nLength));
            return false;
        }
        // The payload is read before the packet is judged, so each continue below leaves the
        // stream at the start of the next packet.
        stream.Read(s_aPayload, nLength);
        if (nSession != LocalSessionNumber())
            continue;
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
        CGameEntity* pEntity = pManager ? pManager->FindByNetworkId(nId) : nullptr;
        if (!pEntity && pDispatcher)
        {
            int32_t nLocalType = nType;
            if (IsReliable())
                pDispatcher->RegisterOwner(nSender, nId, nType);
            else
            {
                // The unreliable channel prefers the type already registered and registers its own
                // only when there is none, while the reliable channel registers the received type
                // each time the entity is not found.
                nLocalType = pDispatcher->GetRegisteredType(nId);
                if (nLocalType == -1)
                {
                    if (nType == -1)
                        continue;
                    pDispatcher->RegisterOwner(nSender, nId, nType);
                    nLocalType = nType;
                }
            }
            pEntity = FindOrCreate(nId, nLocalType);
        }
        if (!pEntity)
            continue;
        // Only the peer that simulates an entity speaks for it: a state from any other peer of the session
        // would overwrite the owner's.
        const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(nId) : Network::kPeerNone;
        if (nOwner < Network::kPeerUnassigned && nOwner != nSender)
        {
            LogPrintf("%s: state of entity %d from peer %d, owned by peer %d, dropped\n", pName, nId, nSender, nOwner);
            continue;
        }
        // The payload is a run of component blocks laid out for the sender's type, so an entity of
        // another type would read them wrongly.
        if (nType != pEntity->GetEntityType())
        {
            if (IsReliable())
                LogPrintf("%.3f NetworkReliable :: Received entity type is different from the corresponding local type "
                          "(received : %d - local : %d) entityId %d\n",
                          GetEngineClockTime(), nType, pEntity->GetEntityType(), nId);
            else
                LogPrintf("NetworkUnreliable :: Received entity type is different from the corresponding local type "
                          "(received : %d - local : %d)\n",
                          nType, pEntity->GetEntityType());
            continue;
        }
        pEntity->NetworkRead(s_aPayload, nLength, fTimeStamp);
    }
    return true;
}

CEntity_NetworkReliable& CEntity_NetworkReliable::Get()
{
    static CEntity_NetworkReliable s_Object;
    return s_Object;
}

void CEntity_NetworkReliable::Queue(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask,
                                    bool bLoopBack)
{
    if (!Fill(pPayload, nLength, pEntity, nMask))
    {
        LogPrintf("CEntity_NetworkReliable: packet of %d bytes refused (%d queued)\n", nLength, m_nCount);
        return;
    }
    // Must come before Commit, which can move m_nCount past the slot whose stamp is used here. The
    // looped copy and the network copies thus share one stamp.
    if (bLoopBack)
        CEntityLoopback::Get().LoopReliable(pPayload, nLength, pEntity, m_aEntries[m_nCount].fTimeStamp);
    Commit(nMask);
}

CEntity_NetworkUnreliable& CEntity_NetworkUnreliable::Get()
{
    static CEntity_NetworkUnreliable s_Object;
    return s_Object;
}

void CEntity_NetworkUnreliable::Queue(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, uint32_t nMask)
{
    if (nLength > kMaxPacket || nLength < 0)
    {
        LogPrintf("CEntity_NetworkUnreliable: packet of %d bytes refused\n", nLength);
        return;
    }
    // A full queue is emptied and the new packet is dropped with it, without a loopback. The
    // reliable queue in the same case keeps its entries and refuses the new one.
    if (m_nCount >= kEntries)
    {
        LogPrintf("CEntity_NetworkUnreliable: %d packets queued, the queue is emptied\n", m_nCount);
        ClearQueue();
        return;
    }
    if (!Fill(pPayload, nLength, pEntity, nMask))
        return;
    // Each packet that Fill accepts is looped back, whatever its mask; the reliable queue does so
    // only when asked.
    CEntityLoopback::Get().LoopUnreliable(pPayload, nLength, pEntity, m_aEntries[m_nCount].fTimeStamp);
    Commit(nMask);
}

void CEntity_NetworkUnreliable::DrawDebug() const
{
    if (MainGameIsNetworkDebugDisplay())
        ScreenPrintf("network unreliable nb packets %d, group %d, needUpdate %d", m_nCount, 0, WantsWrite() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------
// The local loopback

CEntityLoopback& CEntityLoopback::Get()
{
    static CEntityLoopback* s_pLoopback = new CEntityLoopback; // lives as long as the process
    return *s_pLoopback;
}

// Shared by both lists, with pCount as the list's own counter. A full list refuses the packet and
// leaves its entries alone. The entity is stored by network id, not by pointer, so delivery looks
// it up afresh.
bool CEntityLoopback::Append(SEntry* pEntries, int32_t* pCount, int32_t nCapacity, const void* pPayload, int32_t nLength,
                             const CGameEntity* pEntity, float fTimeStamp, float fDelay)
{
    if (nLength < 0 || nLength > CEntityPacketQueue::kMaxPacket || *pCount >= nCapacity || !pEntity)
        return false;
    SEntry& entry = pEntries[(*pCount)++];
    if (nLength)
        std::memcpy(entry.aPayload, pPayload, size_t(nLength));
    entry.nLength = nLength;
    entry.nNetworkId = pEntity->GetNetworkId();
    entry.fDelay = fDelay;
    entry.fTimeStamp = fTimeStamp;
    entry.bDropped = 0;
    m_nBytes += nLength;
    return true;
}

bool CEntityLoopback::LoopUnreliable(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, float fTimeStamp)
{
    return Append(m_aUnreliable, &m_nUnreliable, kUnreliableEntries, pPayload, nLength, pEntity, fTimeStamp,
                  s_fLagMin + RandomUnit() * (s_fLagMax - s_fLagMin));
}

bool CEntityLoopback::LoopReliable(const void* pPayload, int32_t nLength, const CGameEntity* pEntity, float fTimeStamp)
{
    return Append(m_aReliable, &m_nReliable, kReliableEntries, pPayload, nLength, pEntity, fTimeStamp, 0.0f);
}

// Entries hold no type, so a missing entity can be made only if the dispatcher knows one for the
// id; otherwise the packet is lost.
void CEntityLoopback::Deliver(const SEntry& entry)
{
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    CGameEntity* pEntity = FindOrCreate(entry.nNetworkId, pDispatcher ? pDispatcher->GetRegisteredType(entry.nNetworkId) : -1);
    if (pEntity)
        pEntity->NetworkRead(entry.aPayload, entry.nLength, entry.fTimeStamp);
}

void CEntityLoopback::Update()
{
    static const bool s_bRegistered = (GetDebugMenu().AddValue(&s_fLagMin, "ENTITY Lag Simulator random LAG min", 1.0f / 60.0f),
                                       GetDebugMenu().AddValue(&s_fLagMax, "ENTITY Lag Simulator random LAG max", 1.0f / 60.0f),
                                       true);
    (void)s_bRegistered;
    const float fFrame = GetGameFrameTime();
    for (int32_t i = 0; i < m_nUnreliable;)
    {
        SEntry& entry = m_aUnreliable[i];
        if (entry.bDropped)
        {
            ++i;
            continue;
        }
        entry.fDelay -= fFrame;
        if (entry.fDelay > 0.0f)
        {
            ++i;
            continue;
        }
        // Copied before the swap below overwrites the entry, since the search for older packets
        // still needs them.
        const int32_t nId = entry.nNetworkId;
        const float fStamp = entry.fTimeStamp;
        Deliver(entry);
        m_aUnreliable[i] = m_aUnreliable[--m_nUnreliable];
        // Random delays can reorder packets, and an older state must not follow a newer one. With
        // a frame of 0.02 s, stamp 5.00 at delay 0.04 and stamp 5.01 at delay 0.015, the second is
        // delivered first and the first is marked. Marking instead of removing keeps the outer
        // loop's index valid.
        for (int32_t j = 0; j < m_nUnreliable; ++j)
            if (m_aUnreliable[j].nNetworkId == nId && m_aUnreliable[j].fTimeStamp < fStamp)
                m_aUnreliable[j].bDropped = 1;
    }
    for (int32_t i = 0; i < m_nUnreliable;)
    {
        if (m_aUnreliable[i].bDropped)
            m_aUnreliable[i] = m_aUnreliable[--m_nUnreliable];
        else
            ++i;
    }
    // Reliable packets ignore their delay and are all delivered here, in the order they were
    // queued.
    for (int32_t i = 0; i < m_nReliable; ++i)
        Deliver(m_aReliable[i]);
    m_nReliable = 0;
}

// Undelivered packets are discarded by resetting the counts; the entries stay in the arrays until
// overwritten.
void CEntityLoopback::Clear()
{
    m_nUnreliable = 0;
    m_nReliable = 0;
}
