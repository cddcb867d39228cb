#include "net/object/ReliableEvent.h"
#include "net/connection/WDM2Connection.h"

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"

namespace Network
{
namespace
{
struct STriggerEntry
{
    INetworkEvent* pEvent = nullptr;
    uint32_t nInUse = 0;
};
STriggerEntry s_aTriggerRegistry[kTriggerRegistryEntries]; // main thread
bool s_bTriggerRegistryFullLogged = false;

// This peer sends what the owner sends: it is the owner, or the object is shared and a session runs.
bool SendsAsOwner(uint8_t nOwner)
{
    const uint8_t nLocal = GetLocalPeerId();
    return nLocal == nOwner || (nLocal != kPeerNone && nOwner == kPeerUnassigned);
}
} // namespace

int32_t AddToTriggerRegistry(INetworkEvent* pEvent)
{
    for (int32_t i = 0; i < kTriggerRegistryEntries; ++i)
        if (!s_aTriggerRegistry[i].nInUse)
        {
            s_aTriggerRegistry[i].pEvent = pEvent;
            s_aTriggerRegistry[i].nInUse = 1;
            return i;
        }
    if (!s_bTriggerRegistryFullLogged)
        LogPrintf("Trigger registry: all %d entries are in use\n", kTriggerRegistryEntries);
    s_bTriggerRegistryFullLogged = true;
    return -1;
}

void RemoveFromTriggerRegistry(int32_t nIndex)
{
    if (nIndex >= 0 && nIndex < kTriggerRegistryEntries)
        s_aTriggerRegistry[nIndex] = STriggerEntry{};
}

void TickTriggerRegistry()
{
    for (int32_t i = 0; i < kTriggerRegistryEntries; ++i)
        if (s_aTriggerRegistry[i].nInUse && s_aTriggerRegistry[i].pEvent)
            s_aTriggerRegistry[i].pEvent->Tick();
}

int32_t GetTriggerRegistryCount()
{
    int32_t nCount = 0;
    for (const STriggerEntry& entry : s_aTriggerRegistry)
        nCount += entry.nInUse ? 1 : 0;
    return nCount;
}

// ---------------------------------------------------------------------------------------------------------
// Triggers

BaseTrigger::BaseTrigger(uint32_t nFlags) : NetworkObject(nFlags, kPeerNone), m_nTriggerFlags(nFlags)
{
}

BaseTrigger::~BaseTrigger()
{
    LeaveRegistry();
}

void BaseTrigger::EnterRegistry()
{
    if (m_nRegistryId < 0)
        m_nRegistryId = AddToTriggerRegistry(this);
}

void BaseTrigger::LeaveRegistry()
{
    if (m_nRegistryId >= 0)
        RemoveFromTriggerRegistry(m_nRegistryId);
    m_nRegistryId = -1;
}

void BaseTrigger::ReadPayload(INetworkBufferIn&, uint8_t, float, bool)
{
    EnterRegistry();
    ++m_nPending;
}

void BaseTrigger::Register(uint8_t nOwner)
{
    // Whether the object is in the table decides, not whether it waits in the trigger registry: a trigger
    // fired before its registration would otherwise never enter the table.
    if (IsRegistered())
        return;
    NetworkObject::Register(nOwner);
    m_nTriggerOwner = nOwner;
}

void BaseTrigger::SetOwner(uint8_t nOwner)
{
    NetworkObject::SetOwner(nOwner);
    m_nTriggerOwner = nOwner;
}

void BaseTrigger::Unregister()
{
    NetworkObject::Unregister();
    LeaveRegistry();
}

void BaseTrigger::Tick()
{
    m_nFired = m_nPending;
    if (m_nPending < 1)
        LeaveRegistry();
    else
        --m_nPending;
}

void BaseTrigger::Fire(uint32_t nPeerMask, bool bAfter)
{
    const bool bLocal = IsLocallyOwned();
    if (bLocal)
    {
        EnterRegistry();
        ++m_nPending;
    }
    // Only a trigger in the object table can travel; one that is not there is handled here at once, as
    // without a session, rather than waiting for a send that never comes.
    if (IsRegistered() && SendsAsOwner(m_nTriggerOwner))
    {
        Send(nPeerMask, bAfter);
        return;
    }
    if (bLocal)
        AfterWrite();
}

// ---------------------------------------------------------------------------------------------------------
// Reliable events

void ReliableEvent::ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull)
{
    BaseTrigger::ReadPayload(in, nPeer, fTime, bFull);
    nPeer = OwnerOfChannel(nPeer); // the channel's player
    m_nSender = nPeer;
    m_bRecordValid = false;
    if (nPeer != GetLocalPeerId() && !CNetworkSessions::Get().IsPeerPresent(nPeer))
    {
        LogPrintf("%s: event from peer %d, not in the session, dropped\n", GetName(), nPeer);
        RefuseRead();
        return;
    }
    // An event that one peer owns is that peer's to send (a shared or unowned one is anybody's).
    if (m_nTriggerOwner < kFirstUnusedOwner && nPeer != m_nTriggerOwner)
    {
        LogPrintf("%s: event from peer %d, the event is peer %d's, dropped\n", GetName(), nPeer, m_nTriggerOwner);
        RefuseRead();
        return;
    }
    m_bRecordValid = ReadRecord(in) && !in.HasReadFailed();
    if (!m_bRecordValid)
    {
        LogPrintf("%s: record from peer %d dropped\n", GetName(), nPeer);
        RefuseRead();
    }
}

void ReliableEvent::AfterRead()
{
    if (m_bRecordValid)
        OnEvent();
    m_bRecordValid = false;
}

void ReliableEvent::AfterWrite()
{
    m_nSender = GetLocalPeerId();
    OnEvent();
}

// ---------------------------------------------------------------------------------------------------------
// Switches

BaseSwitch::BaseSwitch() : NetworkObject(1, kPeerNone)
{
}

BaseSwitch::~BaseSwitch()
{
    if (m_nRegistryId >= 0)
        RemoveFromTriggerRegistry(m_nRegistryId);
}

void BaseSwitch::EnterRegistry()
{
    if (m_nRegistryId < 0)
        m_nRegistryId = AddToTriggerRegistry(this);
}

void BaseSwitch::ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float, bool)
{
    // Only the switch's owner sets it (anybody for a shared switch, or one that has no owner yet).
    const uint8_t nSender = OwnerOfChannel(nPeer);
    if (m_nSwitchOwner != kPeerUnassigned && m_nSwitchOwner != kPeerNone && m_nSwitchOwner != nSender)
    {
        LogPrintf("%s: change from peer %d, the switch is peer %d's, dropped\n", GetName(), nSender, m_nSwitchOwner);
        RefuseRead();
        return;
    }
    bool bValue = false;
    in.ReadBool(&bValue);
    if (in.HasReadFailed())
    {
        LogPrintf("%s: change from peer %d cut short, dropped\n", GetName(), nSender);
        RefuseRead();
        return;
    }
    if (m_nPendingChanges == 0)
        m_nState = bValue ? 0 : 1; // the next tick turns it into the received value
    EnterRegistry();
    ++m_nPendingChanges;
}

void BaseSwitch::WritePayload(INetworkBufferOut& out, uint8_t)
{
    out.WriteBool(m_nState);
}

void BaseSwitch::Tick()
{
    m_nEdge = 0;
    if (m_nPendingChanges > 0)
    {
        m_nEdge = m_nState ? 2 : 1;
        m_nState = m_nState ? 0 : 1;
        --m_nPendingChanges;
    }
    if (m_nPendingChanges == 0 && m_nRegistryId >= 0)
    {
        // The edge stays readable until the next tick, which runs while the switch is listed.
        if (m_nEdge == 0)
        {
            RemoveFromTriggerRegistry(m_nRegistryId);
            m_nRegistryId = -1;
        }
    }
}

void BaseSwitch::Set(bool bValue)
{
    if (bValue == GetState())
        return;
    if (IsLocallyOwned())
    {
        m_nState = bValue ? 1 : 0;
        m_nEdge = bValue ? 1 : 2;
        EnterRegistry();
    }
    if (SendsAsOwner(m_nSwitchOwner))
        Send(kAllPeers, true);
}

void BaseSwitch::SetOwner(uint8_t nOwner)
{
    NetworkObject::SetOwner(nOwner);
    m_nSwitchOwner = nOwner;
}

} // namespace Network
