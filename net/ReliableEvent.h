#pragma once
// Network::BaseTrigger and Network::ReliableEvent: a network object that carries one event record. Fire
// writes the record once, queues it on every channel of the peer mask and, when asked (or outside a
// network session), delivers it to the local peer before returning, through the same read as a received
// one. A received event is taken only from the local peer or a present peer of the session; anything
// else is dropped with a log line. Main thread only.
#include <cstdint>

#include "net/NetworkObject.h"

namespace Network
{

class BaseTrigger : public NetworkObject
{
public:
    // Built with flags 0 the trigger waits for Register (owner 254: every peer may fire it).
    explicit BaseTrigger(uint32_t nFlags) : NetworkObject(nFlags, kPeerNone) {}

    void Fire(uint32_t nPeerMask, bool bLocal);
    // Received events: checks the sender, then ReadEvent.
    bool ReadData(CNetworkStream& stream, bool bFull) override;

    // Largest written record, in bytes.
    static constexpr uint32_t kMaxEventBytes = 4096;

protected:
    // The record's wire form; false when it cannot be written (nothing is sent).
    virtual bool WriteEvent(CNetworkStream& stream) = 0;
    // Reads one record from the stream (the sender is stream.GetSender()) and handles it; false (the
    // reader logs why) when the record was dropped.
    virtual bool ReadEvent(CNetworkStream& stream) = 0;
};

class ReliableEvent : public BaseTrigger
{
public:
    using BaseTrigger::BaseTrigger;
};

} // namespace Network
