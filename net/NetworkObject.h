#pragma once
// Replicated objects and the streams they are written to.
//
// A NetworkObject is registered in the process-wide object table when built with flags 1; the network
// object manager writes objects with pending data to their peers (WriteData) and hands what it receives
// to the replica (ReadData). Sessions and sockets come later: until then Send records what it was asked
// (a count and the last object), and tests move bytes between peers through a CNetworkStream by hand.
#include <cstdint>
#include <vector>

namespace Network
{

constexpr uint8_t kPeerHost = 0;
constexpr uint8_t kPeerUnassigned = 254;
constexpr uint8_t kPeerNone = 255; // no session, or an object owned by nobody

// One message in memory: writes append until the capacity, reads advance over what was written.
// Every read and write is bounded; a short read or a write without room fails and moves nothing.
class CNetworkStream
{
public:
    explicit CNetworkStream(uint32_t nCapacity = 1400);

    bool Read(void* pOut, uint32_t nBytes);
    // Copies the next bytes without consuming them.
    bool Peek(void* pOut, uint32_t nBytes) const;
    bool Write(const void* pIn, uint32_t nBytes);

    // The bytes the whole outgoing message may take, and the bytes it already holds.
    int32_t GetAvailableBytes() const { return int32_t(m_nCapacity); }
    int32_t GetMessageSize() const { return int32_t(m_Bytes.size()); }
    // Bytes not read yet.
    uint32_t GetUnreadBytes() const { return uint32_t(m_Bytes.size()) - m_nReadPos; }

    // Bytes that may still be written.
    int32_t GetRoom() const { return int32_t(m_nCapacity) - int32_t(m_Bytes.size()); }

    // Peer the message came from (set by the receiving side), kPeerNone when unknown.
    uint8_t GetSender() const { return m_nSender; }
    void SetSender(uint8_t nPeer) { m_nSender = nPeer; }
    // Channel an outgoing message is written for (set by the writing side), kPeerNone when none.
    uint8_t GetChannel() const { return m_nChannel; }
    void SetChannel(uint8_t nChannel) { m_nChannel = nChannel; }

    // Starts reading again from the first byte.
    void Rewind() { m_nReadPos = 0; }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
    void SetBytes(const std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_nCapacity;
    uint32_t m_nReadPos = 0;
    uint8_t m_nSender = kPeerNone;
    uint8_t m_nChannel = kPeerNone;
};

// Typed reads and writes: the value's bytes as they lie in memory (little-endian), nothing else. A short
// read leaves the value unchanged and answers false.
template <class T> bool ReadValue(CNetworkStream& stream, T& value)
{
    return stream.Read(&value, sizeof(T));
}
template <class T> bool WriteValue(CNetworkStream& stream, const T& value)
{
    return stream.Write(&value, sizeof(T));
}

// Packed integer: a flag byte (bit 7 negative, bit i set when magnitude byte i follows, bits 4-6 zero),
// then the non-zero magnitude bytes from the least significant up. False (and a log line on reads of a
// bad flag byte) when the stream is short or the flag byte is malformed; the value is then unchanged.
bool ReadPackedInt(CNetworkStream& stream, int32_t* pValue);
bool WritePackedInt(CNetworkStream& stream, int32_t nValue);
// The packed form itself: the value's bytes into pOut5 (at most 5) and their count; the magnitude bytes a
// flag byte announces (0..4); the value of a flag byte and the magnitude bytes it announces, in order.
uint32_t EncodePackedInt(int32_t nValue, uint8_t* pOut5);
uint32_t PackedIntMagnitudeBytes(uint8_t nFlags);
int32_t DecodePackedInt(uint8_t nFlags, const uint8_t* pMagnitude);

class NetworkObject
{
public:
    // Flags 1 registers the object in the network object table; with flags 0 it stays out of the table
    // until Register. nOwner 255 = owned by nobody, 254 = shared (every peer may send it).
    NetworkObject(uint32_t nFlags, uint8_t nOwner);
    virtual ~NetworkObject();
    NetworkObject(const NetworkObject&) = delete;
    NetworkObject& operator=(const NetworkObject&) = delete;

    // Enters the table with that owner; an object already in the table only takes the owner.
    void Register(uint8_t nOwner);

    // Has-data: the write pass writes the object on the channels of its peer mask.
    virtual bool HasPendingData() const { return false; }
    // Name of the object on the wire: a received message is handed to the registered object of that name.
    virtual const char* GetTypeName() const { return "NetworkObject"; }
    // Read entry: one received message (the stream's sender is the peer it came from). False when the data
    // cannot be taken (the object keeps its previous content).
    virtual bool ReadData(CNetworkStream& stream, bool bFull);
    // Write entry: the object's message for the stream's channel.
    virtual bool WriteData(CNetworkStream& stream, bool bFull);
    // Called once the write pass has written every channel of the peer mask.
    virtual void AfterWrite() {}
    // Channels (one bit per peer channel) that still wait for the object's data.
    virtual uint32_t GetPeerMask() const { return 0; }
    virtual bool IsUnreliableChannel() const { return false; }
    virtual bool NeedsUpdate() const { return false; }
    virtual void SetOwner(uint8_t nPeer) { m_nOwner = nPeer; }

    uint8_t GetOwner() const { return m_nOwner; }
    bool IsRegistered() const { return m_bRegistered; }
    // True when the local peer owns the object, or it is shared.
    bool IsLocallyOwned() const;

    // Writes the object on the channels of the mask at the next write pass.
    static void Send(NetworkObject* pObject, uint32_t nChannelMask, int32_t nFlag);

    uint32_t m_nSendCount = 0; // main thread: Send calls for this object

private:
    uint8_t m_nOwner;
    bool m_bRegistered;
};

constexpr uint32_t kAllChannels = 0xFFFFFFFFu;

// The network object table (main thread).
int32_t GetNetworkObjectCount();
// The registered object of that name, null when none.
NetworkObject* FindNetworkObject(const char* pName);

// What Send was asked so far (main thread).
struct SNetworkSendRecord
{
    uint32_t m_nSends = 0;
    const NetworkObject* m_pLastObject = nullptr;
    uint32_t m_nLastChannelMask = 0;
};
const SNetworkSendRecord& GetNetworkSendRecord();
void ResetNetworkSendRecord();

} // namespace Network

// Local peer id: 0 the host, 254 unassigned, 255 no session (the initial value).
uint8_t GetLocalPeerId();
void SetLocalPeerId(uint8_t nPeer);
// Client count given to the network layer at its start-up (NetworkInit); 0 before.
int32_t GetNetworkClientCount();
