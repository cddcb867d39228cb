#pragma once
// Network triggers, reliable events and switches, and the trigger registry that ticks them.
//
// A trigger (Network::BaseTrigger) is a fire-and-forget event: Fire sends one update to the peers of a
// mask and each side sees HasFired true for one network tick per firing. A reliable event
// (Network::ReliableEvent) is a trigger on the stream channel whose subclasses carry a record: the owner
// writes it (WritePayload), a receiver reads it (ReadRecord) and both handle it in OnEvent. A switch
// (Network::BaseSwitch, Network::ReliableSwitch) is a replicated boolean whose changes are seen as edges.
// Events and switches travel only through Send, on the stream channel, which makes them reliable; a peer
// not connected when one fires never sees it.
//
// Main thread only (or the loading thread standing in for it).
#include <cstdint>

#include "net/object/NetworkObject.h"

namespace Network
{

constexpr int32_t kTriggerRegistryEntries = 8192;

// What the registry holds: one tick per network tick.
class INetworkEvent
{
public:
    virtual ~INetworkEvent() = default;
    virtual void Tick() = 0;
};

class INetworkTrigger : public INetworkEvent
{
public:
    virtual void Fire(uint32_t nPeerMask, bool bAfter) = 0;
    virtual bool HasFired() const = 0;
    virtual void OnEvent() = 0;
};

class INetworkSwitch : public INetworkEvent
{
public:
    virtual void Set(bool bValue) = 0;
    virtual bool GetState() const = 0;
    virtual bool IsSwitchingOn() const = 0;
    virtual bool IsSwitchingOff() const = 0;
};

// The registry: the first free entry's index, -1 (logged) when all 8192 are in use.
int32_t AddToTriggerRegistry(INetworkEvent* pEvent);
void RemoveFromTriggerRegistry(int32_t nIndex);
// Ticks every entry in use, in index order (the network tick, while trigger firing is on).
void TickTriggerRegistry();
int32_t GetTriggerRegistryCount();

class BaseTrigger : public NetworkObject, public INetworkTrigger
{
public:
    explicit BaseTrigger(uint32_t nFlags);
    ~BaseTrigger() override;

    // A received update is one firing.
    void ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void Register(uint8_t nOwner) override;
    void SetOwner(uint8_t nOwner) override;
    void Unregister() override;
    void Tick() override;
    bool HasFired() const override { return m_nFired != 0; }
    // Counts a firing where the object is locally owned; sends it when the object is in the table and this
    // peer is the owner (or the trigger is shared and a session runs); otherwise handles it here
    // (AfterWrite) when locally owned.
    void Fire(uint32_t nPeerMask, bool bAfter) override;
    uint32_t GetChannel() const override { return 0; }
    bool WantsWrite() const override { return false; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    const char* GetName() const override { return "BaseTrigger"; }

    uint8_t GetTriggerOwner() const { return m_nTriggerOwner; }
    int32_t GetRegistryId() const { return m_nRegistryId; }
    int32_t GetPending() const { return m_nPending; }

protected:
    void EnterRegistry();
    void LeaveRegistry();

    uint8_t m_nTriggerOwner = kPeerNone;
    int32_t m_nRegistryId = -1;
    uint32_t m_nTriggerFlags;
    int32_t m_nFired = 0;
    int32_t m_nPending = 0;
};

class BaseCallbackTrigger : public BaseTrigger
{
public:
    using BaseTrigger::BaseTrigger;
};

class ReliableEvent : public BaseCallbackTrigger
{
public:
    explicit ReliableEvent(uint32_t nFlags) : BaseCallbackTrigger(nFlags) {}

    // Reads the record (ReadRecord) after the sender's checks (a peer of the session; the owner's peer for an
    // event one peer owns); a record that fails is not handled.
    void ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void AfterRead() override;
    void AfterWrite() override;
    void OnEvent() override {}
    const char* GetName() const override { return "ReliableEvent"; }

    // The peer whose record OnEvent handles: the sender, or the local peer for a local firing.
    uint8_t GetSender() const { return m_nSender; }

protected:
    // Reads the record into the event's fields; false (the reader logs why) when it cannot be used.
    virtual bool ReadRecord(INetworkBufferIn&) { return true; }

private:
    uint8_t m_nSender = kPeerNone;
    bool m_bRecordValid = false;
};

class BaseSwitch : public NetworkObject, public INetworkSwitch
{
public:
    BaseSwitch();
    ~BaseSwitch() override;

    void ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void WritePayload(INetworkBufferOut& out, uint8_t nPeer) override;
    void Tick() override;
    void Set(bool bValue) override;
    bool GetState() const override { return m_nState != 0; }
    bool IsSwitchingOn() const override { return m_nEdge == 1; }
    bool IsSwitchingOff() const override { return m_nEdge == 2; }
    void SetOwner(uint8_t nOwner) override;
    bool WantsWrite() const override { return false; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    uint32_t GetChannel() const override { return 1; }
    const char* GetName() const override { return "BaseSwitch"; }

protected:
    void EnterRegistry();

    uint8_t m_nSwitchOwner = kPeerNone;
    int32_t m_nRegistryId = -1;
    int32_t m_nPendingChanges = 0;
    uint8_t m_nState = 0;
    int32_t m_nEdge = 0;
};

class ReliableSwitch : public BaseSwitch
{
public:
    uint32_t GetChannel() const override { return 0; }
    const char* GetName() const override { return "ReliableSwitch"; }
};

} // namespace Network
