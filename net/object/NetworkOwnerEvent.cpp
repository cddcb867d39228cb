/*
 * Carries one event, an id with optional bytes, between peers and on to a table of listeners. Send
 * stores the event in the object's fields, runs Notify and then Fire, and WriteEntry puts those
 * same fields on the wire. On a receiver, ReadEntry checks the sender, decodes the record into the
 * same fields and runs Notify there. Both directions share one id, length and payload buffer, so
 * the object holds a single event at a time.
 */
#include "net/object/NetworkOwnerEvent.h"

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/WDM2Connection.h"

#include <cstring>

namespace Network
{

bool ReadEventRecord(INetworkBufferIn& in, int32_t nMaxPayload, uint16_t* pEventId, uint8_t* pPayload,
                     int32_t* pLength, const char** pWhy)
{
    int16_t nId = 0;
    int32_t nLength = 0;
    in.ReadShort(&nId).ReadPackedInt(&nLength);
    if (in.HasReadFailed())
    {
        *pWhy = "cut short";
        return false;
    }
    // The length is checked before a byte of the payload is read.
    if (nLength < 0 || nLength > nMaxPayload)
    {
        *pWhy = "a payload length out of range";
        return false;
    }
    // Negative lengths are already refused, so the cast keeps the value; a length of 10 with 4
    // bytes left stops here, before the read.
    if (uint32_t(nLength) > in.GetMessageSize())
    {
        *pWhy = "a payload cut short";
        return false;
    }
    if (nLength > 0)
        in.ReadBytes(pPayload, uint32_t(nLength));
    if (in.HasReadFailed())
    {
        *pWhy = "a payload cut short";
        return false;
    }
    *pEventId = uint16_t(nId);
    *pLength = nLength;
    return true;
}

bool IsConnectedPeer(uint8_t nOwner)
{
    // The range test comes first, so an id past the owner limit reaches neither lookup below. The
    // local peer does not count as connected to itself.
    if (nOwner >= kMaxOwners || nOwner == GetLocalPeerId())
        return false;
    if (CNetworkSessions::Get().IsPeerPresent(nOwner))
        return true;
    // A peer absent from the session still counts when the connection lists it with a channel
    // other than 255.
    const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nOwner);
    return pInfo && pInfo->nChannel != 255;
}

CNetworkOwnerEvent::CNetworkOwnerEvent() : ReliableEvent(0)
{
    SetFixedSlot(e_FixedSlotOwnerEvent);
}

CNetworkOwnerEvent& CNetworkOwnerEvent::Get()
{
    static CNetworkOwnerEvent s_Event; // main thread
    return s_Event;
}

bool CNetworkOwnerEvent::AddListener(IListener* pListener)
{
    if (!pListener)
        return false;
    // The whole table is searched for a duplicate before a slot is taken, because RemoveListener
    // leaves holes. With A removed from A, B, a single pass adding B again would fill slot 0 and B
    // would be told twice.
    for (IListener* pSlot : m_apListeners)
        if (pSlot == pListener)
            return true;
    for (IListener*& pSlot : m_apListeners)
        if (!pSlot)
        {
            pSlot = pListener;
            return true;
        }
    LogPrintf("CNetworkOwnerEvent: all %d listener slots are taken, listener refused\n", kMaxListeners);
    return false;
}

void CNetworkOwnerEvent::RemoveListener(IListener* pListener)
{
    for (IListener*& pSlot : m_apListeners)
        if (pSlot == pListener)
            pSlot = nullptr;
}

void CNetworkOwnerEvent::SaveListeners(IListener** ppOut) const
{
    // Copies all 256 slots, empty ones included, so the caller's array needs room for that many
    // pointers.
    std::memcpy(ppOut, m_apListeners, sizeof(m_apListeners));
}

void CNetworkOwnerEvent::RestoreListeners(IListener* const* ppIn)
{
    std::memcpy(m_apListeners, ppIn, sizeof(m_apListeners));
}

bool CNetworkOwnerEvent::Send(int32_t nEventId, const void* pPayload, int32_t nLength)
{
    if (!IsLocallyOwned())
        return false;
    if (nLength < 0 || nLength > kMaxPayload || (nLength > 0 && !pPayload))
    {
        LogPrintf("CNetworkOwnerEvent::Send: event %d with a payload of %d bytes refused (at most %d)\n", nEventId,
                  nLength, kMaxPayload);
        return false;
    }
    // Only the low 16 bits travel, so an id must lie in 0 to 65535 for both sides to see the same
    // number; -1 would arrive as 65535.
    m_nEventId = nEventId;
    m_nLength = pPayload ? nLength : 0;
    if (m_nLength > 0)
        std::memcpy(m_aPayload, pPayload, size_t(m_nLength));
    Notify();
    Fire(kAllPeers, true);
    return true;
}

void CNetworkOwnerEvent::Notify()
{
    // A copy: a listener that sends another owner event does not change what the next listeners see.
    uint8_t aPayload[kMaxPayload];
    // The copy lives on the stack, so the pointer a listener receives is good only during its
    // OnOwnerEvent call.
    const int32_t nLength = m_nLength;
    const int32_t nEventId = m_nEventId;
    if (nLength > 0)
        std::memcpy(aPayload, m_aPayload, size_t(nLength));
    // Slots are read as the loop reaches them: a listener removed during the round is skipped if
    // its turn has not come.
    for (IListener* pListener : m_apListeners)
        if (pListener)
            pListener->OnOwnerEvent(nEventId, nLength > 0 ? aPayload : nullptr, nLength);
}

void CNetworkOwnerEvent::ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull)
{
    BaseTrigger::ReadPayload(in, nPeer, fTime, bFull); // one firing
    const uint8_t nSender = OwnerOfChannel(nPeer);
    if (!IsConnectedPeer(nSender))
    {
        LogPrintf("CNetworkOwnerEvent: event from peer %d, not connected, dropped\n", nSender);
        RefuseRead();
        return;
    }
    uint16_t nEventId = 0;
    int32_t nLength = 0;
    const char* pWhy = "";
    if (!ReadEventRecord(in, kMaxPayload, &nEventId, m_aPayload, &nLength, &pWhy))
    {
        LogPrintf("CNetworkOwnerEvent: event from peer %d with %s dropped\n", nSender, pWhy);
        RefuseRead();
        return;
    }
    // Id and length change only once the record has passed, so a refused one leaves both as they
    // were.
    m_nEventId = nEventId;
    m_nLength = nLength;
    Notify();
}

void CNetworkOwnerEvent::WriteEntry(INetworkBufferOut& out, uint8_t)
{
    // The order and widths must match ReadEventRecord.
    out.WriteShort(int16_t(uint16_t(m_nEventId))).WritePackedInt(m_nLength);
    if (m_nLength > 0)
        out.WriteBytes(m_aPayload, uint32_t(m_nLength));
}

} // namespace Network
