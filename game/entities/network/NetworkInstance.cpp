#include "game/entities/network/NetworkInstance.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/network/PackList.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// The level's instance table indexed by id, the ids handed out in this level (the table's used length),
// the instances alive in it, and the level's event (main thread).
CNetworkInstance* s_apInstances[CNetworkInstance::kMaxInstances] = {};
int32_t s_nIdCounter = 0;
int32_t s_nLiveCount = 0;
std::unique_ptr<CNetworkInstanceEvent> s_pInstanceEvent;
uint8_t s_nDeliveringPeer = Network::kPeerNone;
} // namespace

CNetworkInstance::CNetworkInstance()
{
    if (s_nIdCounter >= kMaxInstances)
    {
        MessageBoxPrintf("Trop d'instances dans le level (%d)", s_nIdCounter);
        LogPrintf("Trop d'instances dans le level (%d)\n", s_nIdCounter);
        std::exit(1);
    }
    m_Id.nIndex = s_nIdCounter++;
    s_apInstances[m_Id.nIndex] = this;
    ++s_nLiveCount;
    if (!s_pInstanceEvent)
        s_pInstanceEvent = std::make_unique<CNetworkInstanceEvent>();
}

CNetworkInstance::~CNetworkInstance()
{
    // Only this instance leaves: the others keep their ids and their entries. An instance that outlived
    // its level's table (the table was reset under it) finds another instance or nothing at its index and
    // leaves the table alone.
    if (m_Id.nIndex < 0 || m_Id.nIndex >= kMaxInstances || s_apInstances[m_Id.nIndex] != this)
        return;
    s_apInstances[m_Id.nIndex] = nullptr;
    // The level's last instance gone, the next level's instances count from 0 again.
    if (--s_nLiveCount == 0)
        s_nIdCounter = 0;
}

void CNetworkInstance::ProcessNetworkEvent(int32_t, const void*, int32_t)
{
}

CNetworkInstance* CNetworkInstance::GetByIndex(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nIdCounter ? s_apInstances[nIndex] : nullptr;
}

SNetworkInstanceId CNetworkInstance::GetId(int32_t nIndex)
{
    const CNetworkInstance* pInstance = GetByIndex(nIndex);
    return pInstance ? pInstance->m_Id : SNetworkInstanceId{};
}

int32_t CNetworkInstance::GetCount()
{
    return s_nLiveCount;
}

void CNetworkInstance::ResetIds()
{
    for (int32_t i = 0; i < s_nIdCounter; ++i)
        s_apInstances[i] = nullptr;
    s_nLiveCount = 0;
    s_nIdCounter = 0;
}

bool CNetworkInstance::SendEvent(const SNetworkInstanceId& id, uint16_t nEventId, const Network::PackList* pFields)
{
    if (!s_pInstanceEvent)
    {
        LogPrintf("CNetworkInstance::SendEvent: event %d for instance %d without a level, not sent\n", nEventId,
                  id.nIndex);
        return false;
    }
    return s_pInstanceEvent->Send(id, nEventId, pFields);
}

bool CNetworkInstance::IsHostPeerOrOffline()
{
    return GetLocalPeerId() == Network::kPeerNone || GetLocalPeerId() == 0;
}

CNetworkInstanceEvent::CNetworkInstanceEvent() : Network::ReliableEvent(0)
{
    // Made with a level's first instance, whenever that comes: its slot must not follow what else the
    // table holds at that moment.
    SetFixedSlot(Network::e_FixedSlotInstanceEvent);
    Register(Network::kPeerUnassigned);
}

CNetworkInstanceEvent* CNetworkInstanceEvent::Get()
{
    return s_pInstanceEvent.get();
}

bool CNetworkInstanceEvent::Send(const SNetworkInstanceId& id, uint16_t nEventId, const Network::PackList* pFields)
{
    int32_t nLength = 0;
    if (pFields)
    {
        nLength = pFields->Pack(m_aPayload, kMaxPayload);
        if (nLength < 0)
        {
            LogPrintf("CNetworkInstanceEvent::Send: event %d of %u bytes does not fit the record, not sent\n",
                      nEventId, pFields->GetPackedSize());
            return false;
        }
    }
    m_Target = id;
    m_nEventId = nEventId;
    m_nLength = nLength;
    m_nReceivedAt = -1;
    Fire(Network::CNetworkSessions::Get().GetPresentChannelsMask(), true);
    return true;
}

void CNetworkInstanceEvent::WritePayload(Network::INetworkBufferOut& out, uint8_t)
{
    out.WriteBytes(&m_Target, sizeof(m_Target)).WriteShort(int16_t(m_nEventId)).WritePackedInt(m_nLength);
    out.WriteBytes(m_aPayload, uint32_t(m_nLength));
}

bool CNetworkInstanceEvent::ReadRecord(Network::INetworkBufferIn& in)
{
    // Target, event id (2), payload length (packed, at most 5), payload.
    m_nReceivedAt = -1;
    const uint32_t nBytes = in.GetMessageSize();
    if (nBytes > sizeof(m_aReceived))
    {
        LogPrintf("CNetworkInstanceEvent: record of %u bytes from peer %d dropped\n", nBytes, GetSender());
        return false;
    }
    in.ReadBytes(m_aReceived, nBytes);
    LittleEndian::CReader reader(m_aReceived, nBytes);
    SNetworkInstanceId target;
    uint16_t nEventId = 0;
    int32_t nLength = 0;
    if (!reader.ReadBytes(&target, sizeof(target)) || !reader.ReadU16(nEventId) || !Network::ReadPackedInt(reader, &nLength))
    {
        LogPrintf("CNetworkInstanceEvent: truncated event from peer %d dropped\n", GetSender());
        return false;
    }
    if (nLength < 0 || nLength > kMaxPayload || uint32_t(nLength) > reader.Left())
    {
        LogPrintf("CNetworkInstanceEvent: event %d from peer %d with a payload of %d bytes dropped\n", nEventId,
                  GetSender(), nLength);
        return false;
    }
    if (!CNetworkInstance::GetByIndex(target.nIndex))
    {
        LogPrintf("CNetworkInstanceEvent: event %d from peer %d for unknown instance %d dropped\n", nEventId,
                  GetSender(), target.nIndex);
        return false;
    }
    m_Target = target;
    m_nEventId = nEventId;
    m_nLength = nLength;
    m_nReceivedAt = int32_t(reader.Pos());
    return true;
}

void CNetworkInstanceEvent::OnEvent()
{
    CNetworkInstance* pInstance = CNetworkInstance::GetByIndex(m_Target.nIndex);
    if (!pInstance)
        return;
    // A received record's payload goes to the instance as it was read; a local delivery hands out a copy of
    // what Send packed (the instance may send an event, which packs into the record while it reads).
    uint8_t aPayload[kMaxPayload];
    const uint8_t* pPayload = m_nReceivedAt >= 0 ? m_aReceived + m_nReceivedAt : aPayload;
    if (m_nReceivedAt < 0 && m_nLength > 0)
        std::memcpy(aPayload, m_aPayload, size_t(m_nLength));
    const uint8_t nPrevious = s_nDeliveringPeer;
    s_nDeliveringPeer = GetSender();
    pInstance->ProcessNetworkEvent(m_nEventId, m_nLength > 0 ? pPayload : nullptr, m_nLength);
    s_nDeliveringPeer = nPrevious;
}

uint8_t CNetworkInstanceEvent::GetDeliveringPeer()
{
    return s_nDeliveringPeer;
}

void DestroyInstanceEvent()
{
    s_pInstanceEvent.reset();
}
