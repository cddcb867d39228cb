/*
 * Carries events addressed to an entity by its network id between peers and hands them to the
 * entity's ProcessNetworkEvent. One shared record serves both directions: Send packs into it and
 * fires it, ReadRecord fills it from a message, and OnEvent passes the result to Deliver. An event
 * without a time stamp reaches its entity at once. A stamped one waits in the CTimedEntityEvents
 * queue until Update finds it due, so that queue has to exist when the event arrives and be
 * updated regularly.
 */
#include "game/entities/network/NetworkEntityEvent.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/PackList.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"

#include <cmath>
#include <cstring>

namespace
{
CTimedEntityEvents* s_pTimedEvents = nullptr; // main thread
// 255 means that no sender is recorded; CDeliveryScope sets and restores it.
uint8_t s_nDeliverySender = 255;                // main thread: the sender of the event being delivered

// Looks among the manager's entities first, then among those the pool still holds awaiting, so an
// event can reach an entity the manager does not find yet. Null when neither has the id.
CGameEntity* FindEventTarget(int32_t nTargetId)
{
    CGameEntity* pEntity = nullptr;
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pEntity = pManager->FindByNetworkId(nTargetId);
    if (!pEntity)
        if (CEntityPool* pPool = CEntityPool::Get())
            pEntity = pPool->FindAwaitingByNetworkId(nTargetId);
    return pEntity;
}
} // namespace

CNetworkEntityEvent::CNetworkEntityEvent() : Network::ReliableEvent(0)
{
}

CNetworkEntityEvent& CNetworkEntityEvent::Get()
{
    static CNetworkEntityEvent s_Event;
    return s_Event;
}

void CNetworkEntityEvent::RegisterEntityEvent()
{
    SetFixedSlot(Network::e_FixedSlotEntityEvent);
    Register(Network::kPeerUnassigned);
}

// Returns false, with nothing fired, when the fields do not fit or the owner is not in the
// session. A null field list sends an event with an empty payload. Each call overwrites the shared
// record.
bool CNetworkEntityEvent::Send(int32_t nNetworkId, uint16_t nEventId, const Network::PackList* pFields, bool bToOwnerOnly,
                               bool bTimeStamped)
{
    int32_t nLength = 0;
    if (pFields)
    {
        nLength = pFields->Pack(m_aPayload, kMaxPayload);
        if (nLength < 0)
        {
            LogPrintf("CNetworkEntityEvent::Send: event %d of %u bytes does not fit the record, not sent\n", nEventId,
                      pFields->GetPackedSize());
            return false;
        }
    }
    m_nTargetId = nNetworkId;
    m_nEventId = nEventId;
    m_nLength = nLength;
    // -1 makes Deliver act at once; a clock time sends the event through the timed queue.
    m_fTimeStamp = bTimeStamped ? GetEngineClockTime() : -1.0f;
    // Marks the record as packed here, so that OnEvent takes m_aPayload and not what the last
    // received message left in m_aReceived.
    m_nReceivedAt = -1;
    if (!bToOwnerOnly)
    {
        Fire(Network::CNetworkSessions::Get().GetPresentChannelsMask(), true);
        return true;
    }
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    // Without a dispatcher this peer counts as the owner, as in IsDeliveredByOwnerOf.
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(nNetworkId) : GetLocalPeerId();
    const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nOwner);
    if (!pInfo)
    {
        LogPrintf("CNetworkEntityEvent::Send: event %d for %d, owner %d not in the session, not sent\n", nEventId,
                  nNetworkId, nOwner);
        return false;
    }
    // An owner without a channel gets an empty mask; otherwise just the owner's bit is set, so
    // channel 3 gives mask 8.
    if (pInfo->nChannel == Network::kPeerNone)
        Fire(0, true);
    else
        Fire(1u << pInfo->nChannel, false);
    return true;
}

// ReadRecord reads these fields in the same order and widths; change both together.
void CNetworkEntityEvent::WritePayload(Network::INetworkBufferOut& out, uint8_t)
{
    out.WritePackedInt(m_nTargetId).WriteShort(int16_t(m_nEventId)).WritePackedInt(m_nLength).WriteInt(m_fTimeStamp);
    out.WriteBytes(m_aPayload, uint32_t(m_nLength));
}

bool CNetworkEntityEvent::ReadRecord(Network::INetworkBufferIn& in)
{
    // Cleared first, so a refused message leaves no offset into a buffer that may have been
    // overwritten.
    m_nReceivedAt = -1;
    const uint32_t nBytes = in.GetMessageSize();
    if (nBytes > sizeof(m_aReceived))
    {
        LogPrintf("CNetworkEntityEvent: record of %u bytes from peer %d dropped\n", nBytes, GetSender());
        return false;
    }
    in.ReadBytes(m_aReceived, nBytes);
    LittleEndian::CReader reader(m_aReceived, nBytes);
    int32_t nTarget = 0, nLength = 0;
    uint16_t nEventId = 0;
    float fTimeStamp = -1.0f;
    if (!Network::ReadPackedInt(reader, &nTarget) || !reader.ReadU16(nEventId) || !Network::ReadPackedInt(reader, &nLength) ||
        !reader.ReadF32(fTimeStamp))
    {
        LogPrintf("CNetworkEntityEvent: truncated event from peer %d dropped\n", GetSender());
        return false;
    }
    // The negative test comes before the unsigned cast, which would turn -1 into a huge length. An
    // infinite time stamp would never fall due in the timed queue and would hold its entry there.
    if (nLength < 0 || nLength > kMaxPayload || uint32_t(nLength) > reader.Left() || !std::isfinite(fTimeStamp))
    {
        LogPrintf("CNetworkEntityEvent: event %d from peer %d with a payload of %d bytes dropped\n", nEventId,
                  GetSender(), nLength);
        return false;
    }
    m_nTargetId = nTarget;
    m_nEventId = nEventId;
    m_nLength = nLength;
    m_fTimeStamp = fTimeStamp;
    // The reader now stands just past the header, where the payload starts in m_aReceived.
    m_nReceivedAt = int32_t(reader.Pos());
    return true;
}

void CNetworkEntityEvent::OnEvent()
{
    // A received record's payload goes to its receivers as it was read. A local delivery hands out a copy
    // of what Send packed: a receiver may send an entity event, which packs into the record while the
    // receiver still reads its payload.
    uint8_t aPayload[kMaxPayload];
    const uint8_t* pPayload = m_nReceivedAt >= 0 ? m_aReceived + m_nReceivedAt : aPayload;
    if (m_nReceivedAt < 0 && m_nLength > 0)
        std::memcpy(aPayload, m_aPayload, size_t(m_nLength));
    const CDeliveryScope delivery(GetSender());
    Deliver(m_nTargetId, m_nEventId, pPayload, m_nLength, m_fTimeStamp);
}

// Keeps the outer sender, so a delivery nested inside another gives it back when it ends.
CNetworkEntityEvent::CDeliveryScope::CDeliveryScope(uint8_t nSender) : m_nOuter(s_nDeliverySender)
{
    s_nDeliverySender = nSender;
}

CNetworkEntityEvent::CDeliveryScope::~CDeliveryScope()
{
    s_nDeliverySender = m_nOuter;
}

uint8_t CNetworkEntityEvent::GetDeliverySender()
{
    return s_nDeliverySender;
}

// True as well when no sender is recorded.
bool CNetworkEntityEvent::IsDeliveredByOwnerOf(int32_t nNetworkId)
{
    if (s_nDeliverySender == 255)
        return true;
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(nNetworkId) : GetLocalPeerId();
    return nOwner == s_nDeliverySender;
}

void CNetworkEntityEvent::Deliver(int32_t nTargetId, uint16_t nEventId, const uint8_t* pPayload, int32_t nLength,
                                  float fTimeStamp)
{
    // Zero counts as a stamp; only negative values are delivered directly. With no queue in place
    // a stamped event is dropped.
    if (fTimeStamp >= 0.0f)
    {
        if (s_pTimedEvents)
            s_pTimedEvents->Push(fTimeStamp, nEventId, pPayload, nLength, nTargetId);
        return;
    }
    CGameEntity* pEntity = FindEventTarget(nTargetId);
    if (!pEntity)
        return;
    // The caller's bytes are the delivery's own (OnEvent's copy of the record): handed on as they are.
    const int32_t nBytes = nLength < 0 ? 0 : (nLength > kMaxPayload ? kMaxPayload : nLength);
    pEntity->ProcessNetworkEvent(nEventId, pPayload, nBytes);
}

CTimedEntityEvents::CTimedEntityEvents()
{
    if (s_pTimedEvents)
        LogPrintf("CTimedEntityEvents: a second queue replaces the level's\n");
    s_pTimedEvents = this;
}

CTimedEntityEvents::~CTimedEntityEvents()
{
    // A queue that has been replaced must not unhook its successor when it is destroyed.
    if (s_pTimedEvents == this)
        s_pTimedEvents = nullptr;
}

CTimedEntityEvents* CTimedEntityEvents::Get()
{
    return s_pTimedEvents;
}

// Refuses when full or when the length is out of range; the payload is copied, so the caller's
// bytes may go afterwards. It may be null when the length is 0.
bool CTimedEntityEvents::Push(float fTimeStamp, uint16_t nEventId, const void* pPayload, int32_t nLength,
                              int32_t nTargetId)
{
    if (m_nCount >= kEntries || nLength < 0 || nLength > kMaxPayload)
    {
        LogPrintf("CTimedEntityEvents: event %d for %d (%d bytes) dropped, %d queued\n", nEventId, nTargetId, nLength,
                  m_nCount);
        return false;
    }
    SEntry& entry = m_aEntries[m_nCount++];
    entry.fTimeStamp = fTimeStamp;
    entry.nEventId = nEventId;
    if (nLength)
        std::memcpy(entry.aPayload, pPayload, size_t(nLength));
    entry.nLength = nLength;
    entry.nTargetId = nTargetId;
    return true;
}

void CTimedEntityEvents::Update()
{
    const float fNow = GetEngineClockTime();
    const float fDelay = CEntityDataManager::GetInterpolationTime();
    int32_t i = 0;
    while (i < m_nCount)
    {
        // With an interpolation time of 0.1 s, an event stamped 10.0 is due once the clock reaches
        // 10.1. One not yet due is stepped over and does not hold up those behind it.
        if (fNow - fDelay < m_aEntries[i].fTimeStamp)
        {
            ++i;
            continue;
        }
        // Taken out before delivery: a handler may queue further events.
        SEntry entry = m_aEntries[i];
        // Shifting keeps the queue in arrival order. The index stays put because the next entry
        // has moved into its place: taking out 1 of 4 moves 2 to 1 and 3 to 2.
        for (int32_t j = i + 1; j < m_nCount; ++j)
            m_aEntries[j - 1] = m_aEntries[j];
        --m_nCount;
        // The target is looked up now, not when queued; if it is gone, the event is lost. Events a
        // handler queues go to the end and are reached in this same pass.
        if (CGameEntity* pEntity = FindEventTarget(entry.nTargetId))
            pEntity->ProcessNetworkEvent(entry.nEventId, entry.aPayload, entry.nLength);
    }
}
