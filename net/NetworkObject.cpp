// Replicated objects, in-memory streams and packed integers.
#include "net/NetworkObject.h"

#include "engine/foundation/debug/Log.h"
#include "net/NetworkLayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The network object table (main thread). Never destroyed: objects with static storage leave it from
// their destructors at exit, in any order.
std::vector<Network::NetworkObject*>& Objects()
{
    static auto* s_pObjects = new std::vector<Network::NetworkObject*>;
    return *s_pObjects;
}
Network::SNetworkSendRecord s_Send;   // main thread
uint8_t s_nLocalPeer = Network::kPeerNone; // main thread
} // namespace

namespace Network
{

CNetworkStream::CNetworkStream(uint32_t nCapacity) : m_nCapacity(nCapacity)
{
    m_Bytes.reserve(nCapacity);
}

bool CNetworkStream::Read(void* pOut, uint32_t nBytes)
{
    // Compared with what is left rather than adding nBytes to the position, so a huge count cannot
    // overflow. The subtraction in GetUnreadBytes cannot wrap either: the position never passes
    // the byte count.
    if (nBytes > GetUnreadBytes())
        return false;
    if (nBytes)
        std::memcpy(pOut, m_Bytes.data() + m_nReadPos, nBytes);
    m_nReadPos += nBytes;
    return true;
}

bool CNetworkStream::Peek(void* pOut, uint32_t nBytes) const
{
    if (nBytes > GetUnreadBytes())
        return false;
    // A zero-byte request succeeds without reaching memcpy, since an empty vector's data() may be
    // null.
    if (nBytes)
        std::memcpy(pOut, m_Bytes.data() + m_nReadPos, nBytes);
    return true;
}

bool CNetworkStream::Write(const void* pIn, uint32_t nBytes)
{
    // The unsigned subtraction relies on the size never exceeding the capacity; SetBytes raises
    // the capacity for that reason.
    if (nBytes > m_nCapacity - uint32_t(m_Bytes.size()))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(pIn);
    m_Bytes.insert(m_Bytes.end(), p, p + nBytes);
    return true;
}

void CNetworkStream::SetBytes(const std::vector<uint8_t>& bytes)
{
    m_Bytes = bytes;
    // A longer message widens the capacity and a shorter one leaves it alone, so room may remain
    // for appending after the loaded bytes.
    if (m_Bytes.size() > m_nCapacity)
        m_nCapacity = uint32_t(m_Bytes.size());
    m_nReadPos = 0;
}

// Zero magnitude bytes are left out wherever they stand, not just at the top. For example -300 has
// magnitude 0x012C and gives 83 2C 01, count 3; 65536 gives 04 01, count 2; 0 gives the flag byte
// alone.
uint32_t EncodePackedInt(int32_t nValue, uint8_t* pOut5)
{
    pOut5[0] = 0;
    uint32_t nMagnitude = uint32_t(nValue);
    if (nValue < 0)
    {
        pOut5[0] = 0x80;
        // Negated as unsigned so that the lowest int32 value, which has no positive counterpart,
        // is well defined: its magnitude is 0x80000000, packed as 88 80.
        nMagnitude = 0u - nMagnitude;
    }
    uint32_t n = 1;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t b = uint8_t(nMagnitude >> (8 * i));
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

// Takes the next magnitude byte only for a set flag bit, so flags 0x83 with 2C 01 rebuild 0x012C
// and return -300. The caller must supply as many bytes as PackedIntMagnitudeBytes counts; nothing
// is checked here.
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
    if (!stream.Peek(&nFlags, 1))
        return false;
    if (nFlags & 0x70)
    {
        LogPrintf("ReadPackedInt: malformed flag byte 0x%02X", nFlags);
        return false;
    }
    const uint32_t nBytes = PackedIntMagnitudeBytes(nFlags);
    // The flag byte has only been peeked at so far. Checking the whole length before consuming it
    // leaves the read position untouched on failure, and means the two reads below cannot fail.
    if (stream.GetUnreadBytes() < 1 + nBytes)
        return false;
    stream.Read(&nFlags, 1);
    uint8_t aMagnitude[4] = {};
    stream.Read(aMagnitude, nBytes);
    *pValue = DecodePackedInt(nFlags, aMagnitude);
    return true;
}

bool WritePackedInt(CNetworkStream& stream, int32_t nValue)
{
    uint8_t aBytes[5];
    return stream.Write(aBytes, EncodePackedInt(nValue, aBytes));
}

NetworkObject::NetworkObject(uint32_t nFlags, uint8_t nOwner) : m_nOwner(nOwner), m_bRegistered(false)
{
    // Compared as a whole value, not tested as a bit. Registration happens before the derived
    // constructor runs, so until construction ends a lookup by name sees the base class's
    // GetTypeName.
    if (nFlags == 1)
        Register(nOwner);
}

NetworkObject::~NetworkObject()
{
    if (m_bRegistered)
    {
        // Erasing keeps the remaining objects in registration order, which decides the match in
        // FindNetworkObject.
        std::vector<NetworkObject*>& objects = Objects();
        const auto it = std::find(objects.begin(), objects.end(), this);
        if (it != objects.end())
            objects.erase(it);
    }
    // Objects outside the table can be sent too, so this runs for them as well; otherwise the
    // record would keep a dangling pointer.
    if (s_Send.m_pLastObject == this)
        s_Send.m_pLastObject = nullptr;
}

void NetworkObject::Register(uint8_t nOwner)
{
    m_nOwner = nOwner;
    // Leaving here keeps an object from entering the table twice; the destructor removes a single
    // entry, so a second would dangle.
    if (m_bRegistered)
        return;
    m_bRegistered = true;
    Objects().push_back(this);
}

bool NetworkObject::IsLocallyOwned() const
{
    // Without a session the local id is 255, the same value as kPeerNone, so an object owned by
    // nobody also counts as locally owned then.
    return m_nOwner == kPeerUnassigned || m_nOwner == GetLocalPeerId();
}

bool NetworkObject::ReadData(CNetworkStream&, bool)
{
    return true;
}

bool NetworkObject::WriteData(CNetworkStream&, bool)
{
    return true;
}

void NetworkObject::Send(NetworkObject* pObject, uint32_t nChannelMask, int32_t)
{
    if (!pObject)
        return;
    ++pObject->m_nSendCount;
    ++s_Send.m_nSends;
    s_Send.m_pLastObject = pObject;
    s_Send.m_nLastChannelMask = nChannelMask;
}

int32_t GetNetworkObjectCount()
{
    return int32_t(Objects().size());
}

NetworkObject* FindNetworkObject(const char* pName)
{
    if (!pName)
        return nullptr;
    // When several objects share a type name, the one registered first is returned.
    for (NetworkObject* pObject : Objects())
        if (std::strcmp(pObject->GetTypeName(), pName) == 0)
            return pObject;
    return nullptr;
}

// This is the live table, not a copy: registering or destroying a registered object during a walk
// over it invalidates the iterators.
const std::vector<NetworkObject*>& GetNetworkObjects()
{
    return Objects();
}

const SNetworkSendRecord& GetNetworkSendRecord()
{
    return s_Send;
}

void ResetNetworkSendRecord()
{
    s_Send = SNetworkSendRecord{};
}

} // namespace Network

uint8_t GetLocalPeerId()
{
    return s_nLocalPeer;
}

void SetLocalPeerId(uint8_t nPeer)
{
    s_nLocalPeer = nPeer;
}

int32_t GetNetworkClientCount()
{
    return GetNetworkLayerRecord().nMaxPeers;
}
