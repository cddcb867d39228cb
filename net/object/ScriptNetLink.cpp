/*
 * Lets script objects take part in replication without being network objects themselves. The link
 * keeps one proxy per attached script object; the proxy answers the network layer's calls by
 * forwarding them to its object, wrapping the buffer in a CScriptNetMessage. Owner changes and
 * sends go the other way, from the script object through the link to the proxy.
 */
#include "net/object/ScriptNetLink.h"

#include <memory>
#include <unordered_map>

namespace Network
{

bool CScriptNetMessage::Read(void* pOut, uint32_t nBytes)
{
    // Reading zero bytes succeeds without touching the buffer, but still needs an input buffer.
    return m_pIn && (nBytes == 0 || m_pIn->Read(pOut, nBytes) == nBytes);
}

bool CScriptNetMessage::Write(const void* pIn, uint32_t nBytes)
{
    // Room is checked first, so a value that does not fit is refused before any of it is written.
    return m_pOut && nBytes <= m_pOut->GetFreeSpace() && m_pOut->Write(pIn, nBytes) == nBytes;
}

bool CScriptNetMessage::ReadPackedInt(int32_t* pValue)
{
    if (!m_pIn)
        return false;
    uint8_t nFlags = 0;
    if (m_pIn->GetMessageSize() < 1 || m_pIn->Read(&nFlags, 1) != 1)
        return false;
    uint8_t aMagnitude[4] = {};
    const uint32_t nBytes = PackedIntMagnitudeBytes(nFlags);
    // The first byte tells how many magnitude bytes follow. One with any bit of 0x70 set is
    // refused before they are read, and pValue stays untouched on each failure.
    if ((nFlags & 0x70) || m_pIn->Read(aMagnitude, nBytes) != nBytes)
        return false;
    *pValue = DecodePackedInt(nFlags, aMagnitude);
    return true;
}

bool CScriptNetMessage::WritePackedInt(int32_t nValue)
{
    uint8_t aBytes[5];
    return Write(aBytes, EncodePackedInt(nValue, aBytes));
}

uint32_t CScriptNetMessage::GetUnreadBytes() const
{
    return m_pIn ? m_pIn->GetMessageSize() : 0;
}

int32_t CScriptNetMessage::GetRoom() const
{
    return m_pOut ? int32_t(m_pOut->GetFreeSpace()) : 0;
}

namespace
{
// Stands for one script object in the network object table.
class CScriptNetProxy final : public NetworkObject
{
public:
    explicit CScriptNetProxy(CScriptNetObject* pObject) : NetworkObject(1, pObject->GetOwner()), m_pObject(pObject) {}

    bool WantsWrite() const override { return m_pObject->HasPendingData(); }
    const char* GetName() const override { return m_pObject->GetTypeName(); }
    void ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float, bool bFull) override
    {
        CScriptNetMessage message(in, nPeer);
        if (!m_pObject->ReadData(message, bFull))
            RefuseRead();
    }
    void WritePayload(INetworkBufferOut& out, uint8_t) override
    {
        CScriptNetMessage message(out);
        m_pObject->WriteData(message, false);
    }

private:
    // Not owned: the script object must be detached before it is destroyed, or the proxy would
    // call into freed memory.
    CScriptNetObject* m_pObject;
};

class CScriptNetLink final : public IScriptNetLink
{
public:
    void Attach(CScriptNetObject* pObject) override
    {
        // The lookup creates an empty entry for a new object, so attaching twice keeps the first
        // proxy.
        std::unique_ptr<NetworkObject>& pProxy = m_Proxies[pObject];
        if (!pProxy)
            pProxy = std::make_unique<CScriptNetProxy>(pObject);
    }
    void Detach(CScriptNetObject* pObject) override { m_Proxies.erase(pObject); }
    void OwnerChanged(CScriptNetObject* pObject) override
    {
        if (NetworkObject* pProxy = Find(pObject))
            pProxy->SetOwner(pObject->GetOwner());
    }
    void Send(CScriptNetObject* pObject) override
    {
        if (NetworkObject* pProxy = Find(pObject))
            pProxy->Send(kAllPeers, false);
    }
    // The leading colons select the global function; without them the method would call itself
    // without end.
    uint8_t GetLocalPeerId() const override { return ::GetLocalPeerId(); }
    int32_t GetClientCount() const override { return GetNetworkClientCount(); }

    NetworkObject* Find(const CScriptNetObject* pObject) const
    {
        // The cast only matches the map's key type; the object is not changed through it.
        const auto it = m_Proxies.find(const_cast<CScriptNetObject*>(pObject));
        return it == m_Proxies.end() ? nullptr : it->second.get();
    }

private:
    std::unordered_map<CScriptNetObject*, std::unique_ptr<NetworkObject>> m_Proxies;
};

// Never destroyed: the script objects held by statics detach from it at exit, in any order.
CScriptNetLink& Link()
{
    static CScriptNetLink* s_pLink = new CScriptNetLink();
    return *s_pLink;
}
} // namespace

IScriptNetLink& GetScriptNetLink()
{
    return Link();
}

NetworkObject* FindScriptNetProxy(const CScriptNetObject* pObject)
{
    return Link().Find(pObject);
}

} // namespace Network
