// Replicated objects, in-memory streams and packed integers.
#include "net/object/NetworkObject.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/connection/WDM2Connection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// Set by the main thread (a level load's start among them); read as well by the loading-screen thread's
// network steps while that load runs.
std::atomic<uint8_t> s_nLocalPeer{Network::kPeerNone};
// Stands at 1 from the start because 0 has a meaning of its own: the table does not write objects
// whose session number is 0.
uint8_t s_nSessionNumber = 1;              // main thread
uint32_t s_nTakenReads = 0, s_nRefusedReads = 0; // main thread
} // namespace

namespace Network
{

CNetworkStream::CNetworkStream(uint32_t nCapacity) : m_nCapacity(nCapacity)
{
    // Write refuses bytes beyond the capacity, so appends up to this capacity cause no
    // reallocation.
    m_Bytes.reserve(nCapacity);
}

bool CNetworkStream::Read(void* pOut, uint32_t nBytes)
{
    if (nBytes > GetUnreadBytes())
        return false;
    // An empty vector may have no data pointer, which memcpy must not be given even for zero
    // bytes.
    if (nBytes)
        std::memcpy(pOut, m_Bytes.data() + m_nReadPos, nBytes);
    m_nReadPos += nBytes;
    return true;
}

bool CNetworkStream::Peek(void* pOut, uint32_t nBytes) const
{
    if (nBytes > GetUnreadBytes())
        return false;
    if (nBytes)
        std::memcpy(pOut, m_Bytes.data() + m_nReadPos, nBytes);
    return true;
}

bool CNetworkStream::Write(const void* pIn, uint32_t nBytes)
{
    // The stored size never exceeds the capacity (SetBytes and Assign raise it when needed), so
    // this subtraction cannot wrap, whereas adding nBytes to the size could.
    if (nBytes > m_nCapacity - uint32_t(m_Bytes.size()))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(pIn);
    m_Bytes.insert(m_Bytes.end(), p, p + nBytes);
    return true;
}

void CNetworkStream::SetBytes(const std::vector<uint8_t>& bytes)
{
    m_Bytes = bytes;
    if (m_Bytes.size() > m_nCapacity)
        m_nCapacity = uint32_t(m_Bytes.size());
    m_nReadPos = 0;
}

void CNetworkStream::Reset(uint32_t nCapacity)
{
    m_Bytes.clear();
    m_nCapacity = nCapacity;
    m_nReadPos = 0;
    // The bridge streams are reused, so the peers of the previous message must not carry over.
    // SetBytes and Assign leave both peers as they are.
    m_nSender = m_nReceiver = kPeerNone;
}

void CNetworkStream::Assign(const uint8_t* pBytes, uint32_t nBytes)
{
    // pBytes must not point into this stream's own bytes, which are replaced here.
    m_Bytes.assign(pBytes, pBytes + nBytes);
    if (m_nCapacity < nBytes)
        m_nCapacity = nBytes;
    m_nReadPos = 0;
}

namespace
{
constexpr int32_t kStreamBridgeDepth = 8;
// The bridge streams by nesting level, and the message bytes a read copies out (main thread).
CNetworkStream s_aBridgeStreams[kStreamBridgeDepth] = {CNetworkStream(0), CNetworkStream(0), CNetworkStream(0),
                                                      CNetworkStream(0), CNetworkStream(0), CNetworkStream(0),
                                                      CNetworkStream(0), CNetworkStream(0)};
CNetworkStream s_OverflowStream(0);
int32_t s_nBridgeDepth = 0;
// One buffer serves all nesting levels, since its bytes are copied into the level's own stream
// before the constructor returns.
uint8_t s_aBridgeBytes[kNetworkMessageMax];

// Levels 0 to 7 each get their own stream and deeper ones the overflow stream. The bridge's
// destructor gives the level back, so bridges must end in the reverse order of their creation.
CNetworkStream* TakeBridgeStream()
{
    CNetworkStream* pStream = s_nBridgeDepth < kStreamBridgeDepth ? &s_aBridgeStreams[s_nBridgeDepth] : &s_OverflowStream;
    ++s_nBridgeDepth;
    return pStream;
}
} // namespace

CStreamFromBuffer::CStreamFromBuffer(INetworkBufferIn& in, uint8_t nPeer) : m_pStream(TakeBridgeStream())
{
    const uint32_t nBytes = in.GetMessageSize();
    m_pStream->Reset(nBytes);
    // After a short read the stream stays empty instead of holding part of a message.
    if (nBytes && in.Read(s_aBridgeBytes, nBytes) == nBytes)
        m_pStream->Assign(s_aBridgeBytes, nBytes);
    // The buffers are the peer slots' channels; the records speak of players (owner ids).
    m_pStream->SetSender(OwnerOfChannel(nPeer));
}

CStreamFromBuffer::~CStreamFromBuffer()
{
    --s_nBridgeDepth;
}

CStreamToBuffer::CStreamToBuffer(INetworkBufferOut& out, uint8_t nPeer) : m_Out(out), m_pStream(TakeBridgeStream())
{
    const uint32_t nFree = out.GetFreeSpace();
    const uint32_t nHeader = out.GetMessageSize();
    // What the message already holds is taken off the free space: 100 free with 12 written leaves
    // 88. With 10 free and 12 written the unsigned difference would wrap, so the room is 0.
    m_pStream->Reset(nFree > nHeader ? nFree - nHeader : 0);
    // The buffers are the peer slots' channels; the records speak of players (owner ids).
    m_pStream->SetReceiver(OwnerOfChannel(nPeer));
}

CStreamToBuffer::~CStreamToBuffer()
{
    --s_nBridgeDepth;
}

// The destructor writes nothing, so a bridge that ends without this call leaves the buffer as it
// was.
void CStreamToBuffer::Commit()
{
    const std::vector<uint8_t>& bytes = m_pStream->GetBytes();
    if (!bytes.empty())
        m_Out.Write(bytes.data(), uint32_t(bytes.size()));
    // With no bytes and no room left, a second Commit writes nothing and later non-empty writes to
    // the stream fail.
    m_pStream->Reset(0);
}

// For example 300 (0x12C) becomes 03 2C 01, -5 becomes 81 05 and 0 is the single byte 00.
uint32_t EncodePackedInt(int32_t nValue, uint8_t* pOut5)
{
    pOut5[0] = 0;
    uint32_t nMagnitude = uint32_t(nValue);
    if (nValue < 0)
    {
        pOut5[0] = 0x80;
        // Negating as unsigned also covers the lowest int32, whose magnitude 0x80000000 does not
        // fit a signed value; it is packed as 88 80.
        nMagnitude = 0u - nMagnitude;
    }
    uint32_t n = 1;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t b = uint8_t(nMagnitude >> (8 * i));
        // Zero bytes are left out wherever they stand, not just at the top: 65536 becomes 04 01.
        if (b)
        {
            pOut5[0] |= uint8_t(1u << i);
            pOut5[n++] = b;
        }
    }
    return n;
}

uint32_t PackedIntMagnitudeBytes(uint8_t nFlags)
{
    uint32_t nBytes = 0;
    for (int i = 0; i < 4; ++i)
        nBytes += (nFlags >> i) & 1u;
    return nBytes;
}

// Checks nothing itself: the caller must have rejected bad flags and made sure the announced bytes
// are there. Flags 0x82 with the byte 01 give 256, then -256.
int32_t DecodePackedInt(uint8_t nFlags, const uint8_t* pMagnitude)
{
    uint32_t nMagnitude = 0;
    for (int i = 0; i < 4; ++i)
        if (nFlags & (1u << i))
            nMagnitude |= uint32_t(*pMagnitude++) << (8 * i);
    if (nFlags & 0x80)
        nMagnitude = 0u - nMagnitude;
    return int32_t(nMagnitude);
}

bool ReadPackedInt(CNetworkStream& stream, int32_t* pValue)
{
    uint8_t nFlags = 0;
    // The flag byte is only peeked at until the whole integer is known to be present, so a failure
    // leaves the read position where it was.
    if (!stream.Peek(&nFlags, 1))
        return false;
    if (nFlags & 0x70)
    {
        LogPrintf("ReadPackedInt: malformed flag byte 0x%02X", nFlags);
        return false;
    }
    const uint32_t nBytes = PackedIntMagnitudeBytes(nFlags);
    if (stream.GetUnreadBytes() < 1 + nBytes)
        return false;
    stream.Read(&nFlags, 1);
    uint8_t aMagnitude[4] = {};
    stream.Read(aMagnitude, nBytes);
    *pValue = DecodePackedInt(nFlags, aMagnitude);
    return true;
}

bool ReadPackedInt(LittleEndian::CReader& reader, int32_t* pValue)
{
    if (reader.Left() < 1)
        return false;
    const uint8_t nFlags = reader.Here()[0];
    const uint32_t nBytes = PackedIntMagnitudeBytes(nFlags);
    if ((nFlags & 0x70) || reader.Left() < 1 + nBytes)
        return false;
    // Room for the flag byte and at most four magnitude bytes, which therefore start at index 1.
    uint8_t aBytes[5] = {};
    reader.ReadBytes(aBytes, 1 + nBytes);
    *pValue = DecodePackedInt(nFlags, aBytes + 1);
    return true;
}

bool WritePackedInt(CNetworkStream& stream, int32_t nValue)
{
    uint8_t aBytes[5];
    return stream.Write(aBytes, EncodePackedInt(nValue, aBytes));
}

NetworkObject::NetworkObject(uint32_t nFlags, uint8_t nOwner) : m_nConstructionFlags(nFlags)
{
    // Only the low eight bits count, so flags of 0x100 do not register. The derived class is not
    // built yet, so the table must not rely on its overrides here. A full table answers -1 and the
    // object stays unregistered.
    if (nFlags & 0xFFu)
        m_nSlot = int16_t(RegisterObject(this, nOwner));
}

NetworkObject::~NetworkObject()
{
    if (m_nSlot >= 0)
        UnregisterObject(m_nSlot);
    m_nSlot = -1;
}

void NetworkObject::ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull)
{
    ReadPayload(in, nPeer, fTime, bFull);
}

void NetworkObject::WriteEntry(INetworkBufferOut& out, uint8_t nPeer)
{
    WritePayload(out, nPeer);
}

void NetworkObject::SetOwner(uint8_t nOwner)
{
    if (m_nSlot >= 0)
        SetSlotOwner(m_nSlot, nOwner);
}

uint8_t NetworkObject::GetSessionNumber() const
{
    return GetCurrentSessionNumber();
}

// A fixed slot held by another object gives -1; there is no fall back to a free slot.
int16_t NetworkObject::TakeSlot(uint8_t nOwner)
{
    return int16_t(m_nFixedSlot >= 0 ? RegisterObjectAt(this, m_nFixedSlot, nOwner) : RegisterObject(this, nOwner));
}

// Goes by the remembered slot number alone. After a table reset that number is still set, so
// Reattach, which checks who holds the slot, is the call to use then.
void NetworkObject::Register(uint8_t nOwner)
{
    if (m_nSlot < 0)
        m_nSlot = TakeSlot(nOwner);
    else
        SetSlotOwner(m_nSlot, nOwner);
}

void NetworkObject::Reattach(uint8_t nOwner)
{
    if (m_nSlot >= 0 && GetSlotObject(m_nSlot) == this)
        return;
    m_nSlot = TakeSlot(nOwner);
}

void NetworkObject::SetFixedSlot(int32_t nSlot)
{
    m_nFixedSlot = int16_t(nSlot);
    if (m_nSlot < 0 || m_nSlot == m_nFixedSlot)
        return;
    // Registered elsewhere (its construction took a free slot): it moves, with its owner.
    const bool bOwn = GetSlotObject(m_nSlot) == this;
    // The owner must be read before UnregisterObject, which clears the whole slot.
    const uint8_t nOwner = bOwn ? GetSlotOwner(m_nSlot) : kPeerNone;
    if (bOwn)
        UnregisterObject(m_nSlot);
    // If the old slot was no longer this object's, it ends unregistered and takes the fixed slot
    // at the next Register or Reattach.
    m_nSlot = bOwn ? TakeSlot(nOwner) : int16_t(-1);
}

void NetworkObject::Unregister()
{
    if (m_nSlot < 0)
        return;
    UnregisterObject(m_nSlot);
    m_nSlot = -1;
}

uint8_t NetworkObject::GetOwner() const
{
    return m_nSlot >= 0 ? GetSlotOwner(m_nSlot) : kPeerNone;
}

bool NetworkObject::IsLocallyOwned() const
{
    // An unregistered object has no owner to respect, so it counts as local.
    return m_nSlot >= 0 ? IsSlotLocallyOwned(m_nSlot) : true;
}

// The mask bits are peer slots here, unlike GetPeerMask, which names players. Without a session
// nothing is written, but a registered object still gets AfterWrite, whatever bAfter says.
void NetworkObject::Send(uint32_t nPeerMask, bool bAfter)
{
    if (m_nSlot >= 0)
        SendObjectNow(m_nSlot, nPeerMask, bAfter);
}

void NetworkObject::RefuseRead()
{
    ++s_nRefusedReads;
}

uint32_t GetTakenReadCount()
{
    return s_nTakenReads;
}

uint32_t GetRefusedReadCount()
{
    return s_nRefusedReads;
}

// Called before the object's ReadEntry, so an update the object then refuses is in both counts.
void CountTakenRead()
{
    ++s_nTakenReads;
}

uint8_t GetCurrentSessionNumber()
{
    return s_nSessionNumber;
}

// Objects using the default GetSessionNumber change with it at once: received updates whose header
// carries another number are dropped, and 0 stops these objects from being written.
void SetCurrentSessionNumber(uint8_t nNumber)
{
    s_nSessionNumber = nNumber;
}

// Names belong to classes, so several objects may match, and the first is returned.
NetworkObject* FindNetworkObject(const char* pName)
{
    if (!pName)
        return nullptr;
    for (int32_t i = 0; i < kNetworkSlots; ++i)
        if (NetworkObject* pObject = GetSlotObject(i))
            if (std::strcmp(pObject->GetName(), pName) == 0)
                return pObject;
    return nullptr;
}

int32_t GetNetworkObjectCount()
{
    int32_t nCount = 0;
    for (int32_t i = 0; i < kNetworkSlots; ++i)
        nCount += GetSlotState(i) != e_SlotFree ? 1 : 0;
    return nCount;
}

} // namespace Network

uint8_t GetLocalPeerId()
{
    return s_nLocalPeer.load();
}

// Setting kPeerNone makes every slot count as locally owned and keeps SendObjectNow from writing
// to the peers.
void SetLocalPeerId(uint8_t nPeer)
{
    s_nLocalPeer.store(nPeer);
}

int32_t GetNetworkClientCount()
{
    return GetMaxPeers();
}
