#pragma once
// Network::CNetworkOwnerEvent: the process-wide reliable event that carries an event id and an optional
// payload (at most 1536 bytes) to every peer, whatever session each is in, and hands it to up to 256
// listeners on each peer (the maintenance notices among them). The sender's listeners are told at once,
// inside Send; the other peers' listeners when the event arrives.
//
// Wire form (behind the object header): event id (16 bits), payload length (packed int), the payload bytes
// when the length is at least 1. A receiver drops an event whose length is negative, above 1536 or longer
// than what the message holds, and one from a peer that is not connected (logged each time).
//
// Main thread only (or the loading thread standing in for it).
#include <cstdint>

#include "net/object/ReliableEvent.h"

namespace Network
{

class CNetworkOwnerEvent : public ReliableEvent
{
public:
    static constexpr int32_t kMaxListeners = 256;
    static constexpr int32_t kMaxPayload = 1536;

    class IListener
    {
    public:
        virtual ~IListener() = default;
        // pData is null when nLength is below 1.
        virtual void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) = 0;
    };

    CNetworkOwnerEvent();
    static CNetworkOwnerEvent& Get();

    // The listener takes the first empty slot (a listener already listed keeps its slot: true); false
    // (logged) when all 256 are taken. The process's own listeners live as long as the process; an object
    // that listens for a shorter time removes itself before it goes (RemoveListener), so that no slot
    // ever names a destroyed listener.
    bool AddListener(IListener* pListener);
    void RemoveListener(IListener* pListener);
    // When this peer may write the event: stores the id and the payload (none: length 0), tells this peer's
    // listeners, then fires the event to every peer. A payload above 1536 bytes is refused (logged, false)
    // and nothing is sent.
    bool Send(int32_t nEventId, const void* pPayload, int32_t nLength);

    void ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void WriteEntry(INetworkBufferOut& out, uint8_t nPeer) override;
    // The listeners were told by Send: nothing more after the write.
    void AfterWrite() override {}
    void AfterRead() override {}
    uint8_t GetSessionNumber() const override { return kSessionlessObject; }
    const char* GetName() const override { return "CNetworkOwnerEvent"; }

    int32_t GetEventId() const { return m_nEventId; }
    int32_t GetPayloadLength() const { return m_nLength; }
    // Forgets the listeners (tests restore the process's own set with RestoreListeners).
    void SaveListeners(IListener** ppOut) const;
    void RestoreListeners(IListener* const* ppIn);

private:
    void Notify();

    IListener* m_apListeners[kMaxListeners] = {};
    int32_t m_nEventId = 0;
    uint8_t m_aPayload[kMaxPayload] = {};
    int32_t m_nLength = 0;
};

// Reads the id, the packed length and the payload of an owner-style event record (the id's 2 bytes, the
// packed length, the bytes). False (with the reason in pWhy) when the record is cut short or the length is
// negative or above nMaxPayload; nothing is written to the outputs then.
bool ReadEventRecord(INetworkBufferIn& in, int32_t nMaxPayload, uint16_t* pEventId, uint8_t* pPayload,
                     int32_t* pLength, const char** pWhy);
// True when the owner id names a peer this one is connected to (a player of the connection, or a present
// peer of the session).
bool IsConnectedPeer(uint8_t nOwner);

} // namespace Network
