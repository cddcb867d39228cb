#pragma once
// Replicated objects and the streams they are written to.
//
// Network::NetworkObject is a slot of the network object table; CNetworkStream is one message in memory,
// for records built before they are written to a network buffer.
#include <cstdint>
#include <vector>

namespace LittleEndian
{
class CReader;
}

namespace Network
{

constexpr uint8_t kPeerHost = 0;
constexpr uint8_t kPeerUnassigned = 254;
constexpr uint8_t kPeerNone = 255; // no session, or an object owned by nobody
// The session number of the objects that outlive every session and level (the connection's own).
constexpr uint8_t kSessionlessObject = 255;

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
    // Player (owner id) an outgoing message is written for (set by the writing side), kPeerNone when none.
    uint8_t GetReceiver() const { return m_nReceiver; }
    void SetReceiver(uint8_t nPeer) { m_nReceiver = nPeer; }

    // Starts reading again from the first byte.
    void Rewind() { m_nReadPos = 0; }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
    void SetBytes(const std::vector<uint8_t>& bytes);
    // Empties the stream for a message of up to nCapacity bytes (its memory is kept).
    void Reset(uint32_t nCapacity);
    // Holds a copy of the bytes to be read (its memory is kept).
    void Assign(const uint8_t* pBytes, uint32_t nBytes);

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_nCapacity;
    uint32_t m_nReadPos = 0;
    uint8_t m_nSender = kPeerNone;
    uint8_t m_nReceiver = kPeerNone;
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
// The same from a bounded reader: false (nothing consumed) when it is short or the flag byte malformed.
bool ReadPackedInt(LittleEndian::CReader& reader, int32_t* pValue);
bool WritePackedInt(CNetworkStream& stream, int32_t nValue);
// The packed form itself: the value's bytes into pOut5 (at most 5) and their count; the magnitude bytes a
// flag byte announces (0..4); the value of a flag byte and the magnitude bytes it announces, in order.
uint32_t EncodePackedInt(int32_t nValue, uint8_t* pOut5);
uint32_t PackedIntMagnitudeBytes(uint8_t nFlags);
int32_t DecodePackedInt(uint8_t nFlags, const uint8_t* pMagnitude);

class INetworkBufferIn;
class INetworkBufferOut;

// What the table asks of everything it writes and reads.
class INetworkable
{
public:
    virtual ~INetworkable() = default;
};

// The base of everything that replicates: a slot of the object table (net/object/NetworkObjectManager.h) and the
// operations through which the table writes and reads it. Built with a non-zero low flag byte the object
// registers at construction; with flags 0 it waits for Register. Main thread only.
class NetworkObject : public INetworkable
{
public:
    NetworkObject(uint32_t nFlags, uint8_t nOwner);
    ~NetworkObject() override;
    NetworkObject(const NetworkObject&) = delete;
    NetworkObject& operator=(const NetworkObject&) = delete;

    // One received update: ReadPayload by default.
    virtual void ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull);
    virtual void AfterRead() {}
    // The object's update for one peer: WritePayload by default.
    virtual void WriteEntry(INetworkBufferOut& out, uint8_t nPeer);
    // After the write pass (or Send) wrote it to every target.
    virtual void AfterWrite() {}
    // When registered, the slot's owner.
    virtual void SetOwner(uint8_t nOwner);
    // 0 the stream channel, 1 the datagrams.
    virtual uint32_t GetChannel() const { return 0; }
    // The current session number by default; updates of another session are dropped.
    virtual uint8_t GetSessionNumber() const;
    // The write pass writes the object while it wants to.
    virtual bool WantsWrite() const { return false; }
    // Written again in the same pass while true.
    virtual bool WriteAgain() const { return false; }
    virtual bool IsFullUpdate(uint32_t) const { return false; }
    // Players the write pass writes the object to (bit i: player i, whichever peer slot it stands on).
    virtual uint32_t GetPeerMask() const { return 0xFFFFFFFFu; }
    // The class's name, for logs.
    virtual const char* GetName() const { return "NetworkObject"; }
    // When not registered, enters the table with that owner; a registered object only takes the owner.
    virtual void Register(uint8_t nOwner);
    virtual void Unregister();
    // Enters the table again with that owner when the slot it held is no longer its own (the table was
    // reset under it); a registered object keeps its slot.
    void Reattach(uint8_t nOwner);
    // From now on the object enters the table at that slot only (ENetworkFixedSlot); a registered object
    // moves there at once.
    void SetFixedSlot(int32_t nSlot);
    // The object's own part of an update. A read past the message gets zeros and sets the buffer's
    // failure flag (INetworkBuffer::HasReadFailed): check it before using what was read.
    virtual void ReadPayload(INetworkBufferIn&, uint8_t, float, bool) {}
    virtual void WritePayload(INetworkBufferOut&, uint8_t) {}

    int16_t GetSlot() const { return m_nSlot; }
    bool IsRegistered() const { return m_nSlot >= 0; }
    // The slot's owner (255 when not registered).
    uint8_t GetOwner() const;
    // True when the local peer may write the object (the slot is shared, unowned or ours, or no session).
    bool IsLocallyOwned() const;
    // Writes the object now to the peers of the mask (SendObjectNow) when registered.
    void Send(uint32_t nPeerMask, bool bAfter);
    // A reader that drops the update it was given says so (the table counts it; in-process peers report it).
    static void RefuseRead();

private:
    // Enters the table: at the fixed slot when the object has one, else at the first free slot.
    int16_t TakeSlot(uint8_t nOwner);

    int16_t m_nSlot = -1;
    int16_t m_nFixedSlot = -1;
    uint32_t m_nConstructionFlags; // the flags given at construction
};

constexpr uint32_t kAllPeers = 0xFFFFFFFFu;

// Records kept as a CNetworkStream on their way to or from a network buffer. The streams are reused (one
// per nesting level, main thread): nothing is allocated once they have grown to the largest message.
// The current message's unread bytes (consumed from the buffer), with the player of the peer's channel (its
// owner id; the channel itself while the channel has no player) as the stream's sender.
class CStreamFromBuffer
{
public:
    CStreamFromBuffer(INetworkBufferIn& in, uint8_t nPeer);
    ~CStreamFromBuffer();
    CStreamFromBuffer(const CStreamFromBuffer&) = delete;
    CStreamFromBuffer& operator=(const CStreamFromBuffer&) = delete;
    CNetworkStream& Get() { return *m_pStream; }

private:
    CNetworkStream* m_pStream;
};
// A stream whose room is the buffer's free space and whose channel is the peer; Commit writes its bytes.
class CStreamToBuffer
{
public:
    CStreamToBuffer(INetworkBufferOut& out, uint8_t nPeer);
    ~CStreamToBuffer();
    CStreamToBuffer(const CStreamToBuffer&) = delete;
    CStreamToBuffer& operator=(const CStreamToBuffer&) = delete;
    CNetworkStream& Get() { return *m_pStream; }
    void Commit();

private:
    INetworkBufferOut& m_Out;
    CNetworkStream* m_pStream;
};

// The session number objects carry: 1 at start; the session layer sets it.
uint8_t GetCurrentSessionNumber();
void SetCurrentSessionNumber(uint8_t nNumber);

// Updates the read passes handed to their objects, and those the objects refused (main thread).
uint32_t GetTakenReadCount();
uint32_t GetRefusedReadCount();
void CountTakenRead();

// The registered object of that name, null when none (lowest slot first).
NetworkObject* FindNetworkObject(const char* pName);
int32_t GetNetworkObjectCount();

} // namespace Network

// Local peer id: 0 the host, 254 unassigned, 255 no session (the initial value).
uint8_t GetLocalPeerId();
void SetLocalPeerId(uint8_t nPeer);
// Peer count given to the network layer at its start-up (NetworkInit); 0 before it and after its shutdown.
int32_t GetNetworkClientCount();
