/*
 * Gives each attached script object a proxy in the network object table and passes messages
 * between them. Attach creates the proxy in one map keyed by the object's address; reads and
 * writes reaching it are wrapped as a CScriptNetMessage and handed to the object, while Send and
 * OwnerChanged go from object to proxy through Find. The proxy keeps a plain pointer, so an object
 * must be detached before it is destroyed.
 */
#include "net/ScriptNetLink.h"

#include <memory>
#include <unordered_map>

namespace Network
{
namespace
{
// Stands for one script object in the network object table.
class CScriptNetProxy final : public NetworkObject
{
public:
    // The owner is copied once here; later changes arrive through OwnerChanged.
    explicit CScriptNetProxy(CScriptNetObject* pObject) : NetworkObject(1, pObject->GetOwner()), m_pObject(pObject) {}

    bool HasPendingData() const override { return m_pObject->HasPendingData(); }
    const char* GetTypeName() const override { return m_pObject->GetTypeName(); }
    bool ReadData(CNetworkStream& stream, bool bFull) override
    {
        CScriptNetMessage message(stream);
        return m_pObject->ReadData(message, bFull);
    }
    bool WriteData(CNetworkStream& stream, bool bFull) override
    {
        CScriptNetMessage message(stream);
        return m_pObject->WriteData(message, bFull);
    }

private:
    CScriptNetObject* m_pObject;
};

class CScriptNetLink final : public IScriptNetLink
{
public:
    void Attach(CScriptNetObject* pObject) override
    {
        // operator[] adds an empty entry for a new object; a second Attach finds the proxy filled
        // and keeps it.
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
            NetworkObject::Send(pProxy, kAllChannels, 0);
    }
    // The leading :: picks the global function; without it the member would call itself.
    uint8_t GetLocalPeerId() const override { return ::GetLocalPeerId(); }
    int32_t GetClientCount() const override { return GetNetworkClientCount(); }

    NetworkObject* Find(const CScriptNetObject* pObject) const
    {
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
